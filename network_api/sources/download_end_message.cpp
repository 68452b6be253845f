#include "download_end_message.h"

namespace vell_download {

std::string DownloadEndMessage(const DownloadEnd& end) {
  std::string text;
  if (!end.adoptionFailure.empty())
    text = "The show update arrived whole but could not be taken to its place: " + end.adoptionFailure +
           (end.adoptionResumes ? " The next start completes it." : " The show stays as it was.");
  if (!end.failures.empty()) {
    if (!text.empty()) text += "\n\n";
    text += end.showUpdateWithheld
                ? "The show was not updated: its show data, score and songs stay as they were, because these "
                  "files of the update did not arrive or were refused:"
                : "These files did not arrive or were refused, and a copy already here stays in use:";
    for (const std::string& failure : end.failures) text += "\n\n" + failure;
    if (!end.showUpdateWithheld && end.adoptionFailure.empty())
      text += "\n\nEvery other file was stored.";
    else if (end.otherFilesStored)
      text += std::string("\n\nThe files that are not part of the show's data (artwork") +
              (end.logsWithheld.empty() ? ", edit logs" : "") + " and the like) were stored.";
  }
  if (!end.logsWithheld.empty()) {
    text += "\n\nThese edit logs came with the update and wait with it, so they were not stored either:";
    for (const std::string& log : end.logsWithheld) text += "\n\"" + log + "\"";
  }
  return text + "\n\nThe next start tries again.";
}

}  // namespace vell_download
