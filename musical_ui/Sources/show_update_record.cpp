/*
 * Completes a show update that an earlier start left half done, and keeps the current-show record
 * in step with the names the update brings. Leftover temporaries are cleared first, then
 * vell_download does the work and calls back with the names, which go to the record on disk and to
 * the caller's copy. The outcome is tested from an unusable journal down to full success, and the
 * first case that fits gives the start message.
 */
#include "show_update_record.h"

#include <filesystem>
#include <iostream>

#include "show_file_names.h"
#include "vell/file_helpers.h"

namespace vell::qt {

namespace {

// A cause as a sentence of its own: it ends with a full stop.
std::string Sentence(std::string text) {
  if (!text.empty() && text.back() != '.') text += '.';
  return text;
}

// Two files a and b give "a", "b" with the quotes included; an empty list gives an empty text.
std::string QuotedList(const std::vector<std::string>& files) {
  std::string text;
  for (const std::string& file : files) text += (text.empty() ? "\"" : ", \"") + file + "\"";
  return text;
}

// The temporaries of the current-show record that a program killed while writing it left
// (vell::WriteBinaryFile's "current_show.json.tmp-XXXXXX"); one a writer holds stays.
void RemoveCurrentShowRecordTemporaries() {
  const std::filesystem::path record = vell::CurrentShowFilePath();
  vell::RemoveLeftTemporaries(record.parent_path().string(), {record.filename().string()});
}

}  // namespace

vell_download::KeepShowNames KeepNamesInCurrentShowRecord(const CurrentShow& record) {
  // The record is captured by value, so the callback can be kept after the caller's record is gone
  // or changed. Names that already match return early, which saves rewriting the file.
  return [record](const std::string& customerName, const std::string& showName) {
    if (record.customer_name == customerName && record.show_name == showName) return;
    CurrentShow renamed = record;
    renamed.customer_name = customerName;
    renamed.show_name = showName;
    vell::WriteCurrentShow(renamed);
    std::cout << "The current show is now named \"" << showName << "\" of \"" << customerName
              << "\", as the web service names it." << std::endl;
  };
}

StartMessage FinishInterruptedShowUpdate(CurrentShow& record) {
  RemoveCurrentShowRecordTemporaries();
  const auto keep = KeepNamesInCurrentShowRecord(record);
  const vell_download::InterruptedShowUpdate found = vell_download::FinishInterruptedShowUpdate(
      record.show_folder, [&](const std::string& customerName, const std::string& showName) {
        // The disk is written first: if that throws, the caller's record keeps its old names and
        // does not run ahead of the file.
        keep(customerName, showName);
        record.customer_name = customerName;
        record.show_name = showName;
      });
  if (!found.found) return {};
  const std::string stopped = "An earlier start was stopped while it took a show update from the web service to its "
                              "place in the show folder.";
  if (!found.failure.empty())
    return {"Show Update Incomplete",
            stopped + " Its record (" + vell::networking::kShowUpdateJournalFileName +
                " in the show folder) cannot be used: " + Sentence(found.failure) +
                " It was left as it is, and the show's files may be of two versions: remove the record, and "
                "the next start with the web service fetches the files that differ from the service's.",
            1};
  // Must come before the test of unfinished, which this case also uses for its text. In the other
  // order the operator would be told that the next start tries again, although the folder cannot
  // take the files.
  if (found.folderCannotTakeIt)
    return {"Show Update Incomplete",
            stopped + " It cannot be completed in the show folder: " + Sentence(found.unfinished) +
                " Nothing more of it was moved, and the show's files may be of two versions. Its record (" +
                vell::networking::kShowUpdateJournalFileName + " in the show folder) stays: a start completes the "
                "update once the show folder is on a file system that can replace files.",
            1};
  if (!found.unfinished.empty())
    return {"Show Update Incomplete",
            stopped + " It could not be completed now: " + Sentence(found.unfinished) + " Its record (" +
                vell::networking::kShowUpdateJournalFileName + " in the show folder) is sound and stays, and the "
                "next start tries again to complete the update; until then the show's files may be of two versions.",
            1};
  // Reached only when nothing is left unfinished, so the missing files are all there is to report.
  if (!found.lost.empty())
    return {"Show Update Incomplete",
            stopped + " It has been completed but for these files, which went missing meanwhile: " +
                QuotedList(found.lost) + ". The show may mix their earlier version with the update until the "
                "next start with the web service fetches them again.",
            1};
  // What remains is an update that was found and reported no failure, no unfinished part and no
  // lost file.
  return {"Show Update Completed",
          stopped + " The update has now been completed, so the show opens on it whole.", 2};
}

}  // namespace vell::qt
