/*
 * Turns the outcome of a download into the text that reports it. Each condition found in the
 * record adds a paragraph, in a fixed order: refused update, failed adoption, failed files,
 * withheld edit logs, and last what the next start will do. The paragraphs depend on one another,
 * so that a later one does not contradict or repeat an earlier one. With nothing to report the
 * text is empty.
 */
#include "download_end_message.h"

namespace vell_download {
namespace {

// A cause as a sentence of its own: it ends with a full stop.
std::string Sentence(std::string text) {
  while (!text.empty() && (text.back() == ' ' || text.back() == '\n')) text.pop_back();
  // "disk full \n" becomes "disk full.", while a cause ending in "!" or "?" keeps its own mark and
  // an empty one stays empty.
  if (!text.empty() && text.back() != '.' && text.back() != '!' && text.back() != '?') text += '.';
  return text;
}

void AddParagraph(std::string& text, const std::string& paragraph) {
  // The blank line goes in only between paragraphs, so whichever comes first starts the text.
  if (!text.empty()) text += "\n\n";
  text += paragraph;
}

}  // namespace

std::string DownloadEndMessage(const DownloadEnd& end) {
  std::string text;
  const bool updateRefused = !end.updateRefusal.empty();
  if (updateRefused)
    AddParagraph(text, "The show update was refused, and nothing of it was fetched: " + Sentence(end.updateRefusal) +
                           " The show stays as it was, and every start refuses the update while " +
                           end.updateRefusedWhile + ".");
  if (!end.adoptionFailure.empty())
    AddParagraph(text, "The show update arrived whole but could not be taken to its place: " +
                           Sentence(end.adoptionFailure) +
                           (end.adoptionResumes ? " Its record stays in the show folder, and the next start tries to "
                                                  "complete the update; until then the show may hold files of both "
                                                  "versions."
                                                : " The show stays as it was."));
  if (!end.failures.empty()) {
    // After a refusal the first paragraph has already said that the show stays as it was, so the
    // shorter heading is used.
    std::string paragraph = end.showUpdateWithheld && !updateRefused
                                ? "The show was not updated: its show data, score and songs stay as they were, "
                                  "because these files of the update did not arrive or were refused:"
                                : "These files did not arrive or were refused, and a copy already here stays in use:";
    for (const std::string& failure : end.failures) paragraph += "\n\n" + failure;
    // Claims that all the rest was stored only if the update was neither withheld nor failed in
    // adoption. Otherwise just the files outside the show's data are mentioned, if they were
    // stored, and edit logs are named among them only when none was withheld.
    if (!end.showUpdateWithheld && end.adoptionFailure.empty())
      paragraph += "\n\nEvery other file was stored.";
    else if (end.otherFilesStored)
      paragraph += std::string("\n\nThe files that are not part of the show's data (artwork") +
                   (end.logsWithheld.empty() ? ", edit logs" : "") + " and the like) were stored.";
    AddParagraph(text, paragraph);
  }
  if (!end.logsWithheld.empty()) {
    std::string paragraph = updateRefused
                                ? "These edit logs came with the update, so they were not fetched either:"
                                : "These edit logs came with the update and wait with it, so they were not stored "
                                  "either:";
    for (const std::string& log : end.logsWithheld) paragraph += "\n\"" + log + "\"";
    AddParagraph(text, paragraph);
  }
  // What the next start does, once: fetch again what may yet arrive, refuse again what was
  // refused for a reason that stays.
  const bool fetchedAgain = end.failuresFetchedAgain || (!end.adoptionFailure.empty() && !end.adoptionResumes) ||
                            (!end.logsWithheld.empty() && !updateRefused);
  // At most one closing paragraph is added. A failed adoption that does not resume counts as
  // fetched again, so with no files refused again it ends in "The next start tries again."; one
  // that resumes does not count, as its own paragraph already tells of the next start. Logs
  // withheld by a refused update do not count either.
  if (fetchedAgain && end.failuresRefusedAgain)
    AddParagraph(text, "The next start tries again; it refuses again the files refused before they were fetched, "
                       "for as long as the reason given stays.");
  else if (fetchedAgain)
    AddParagraph(text, "The next start tries again.");
  else if (end.failuresRefusedAgain)
    AddParagraph(text, "The next start refuses these files again for as long as the reason given stays.");
  return text;
}

}  // namespace vell_download
