#pragma once
// The text that ends a start-up download in which files failed or were refused: every
// such file with its cause, what that meant for the show, and what the next start does
// about it, said once and only where it will. Plain function; any thread.

#include <string>
#include <vector>

namespace vell_download {

struct DownloadEnd {
  // One line per file, in the order they were decided: "\"name\": cause."
  std::vector<std::string> failures;
  // Among them, files the next start fetches again (a transfer that failed, a file our
  // checks refused once it arrived) ...
  bool failuresFetchedAgain = false;
  // ... and files refused before they were fetched (for their names, their listed size,
  // what stands in their place), which the next start refuses again while that holds.
  bool failuresRefusedAgain = false;
  // A file of the show update (show data, score, songs) failed or was refused, so none
  // of the update was taken and the show stays as it was.
  bool showUpdateWithheld = false;
  // Files outside the show update (artwork, edit logs, others) that arrived were stored.
  bool otherFilesStored = false;
  // The show update was refused whole before anything of it was fetched: why (sentences),
  // and while what holds every start refuses it.
  std::string updateRefusal;
  std::string updateRefusedWhile;
  // Why the show update, all of which arrived and was accepted, could not be taken to
  // its place; empty when it was (or was not to be).
  std::string adoptionFailure;
  // The update's record stayed behind, so the next start tries to complete the update.
  bool adoptionResumes = false;
  // Edit logs that came beside the update and, as it was not taken, were not stored.
  std::vector<std::string> logsWithheld;
};

std::string DownloadEndMessage(const DownloadEnd& end);

}  // namespace vell_download
