/*
 * Sorts the items of a download plan into event log and everything else, and words the notice by
 * which of the two occurred.
 */
#include "update_notice.h"

namespace vell::qt {

QString UpdateNoticeText(const std::vector<PlannedFile>& plan) {
  bool logUpdated = false;
  bool showFilesUpdated = false;
  QString version;
  for (const PlannedFile& item : plan) {
    if (item.fileType == "LOG") {
      // With several LOG items the last one's version is named; major 2 and minor 5 give "2.5".
      version = QString::number(item.major) + "." + QString::number(item.minor);
      logUpdated = true;
    } else {
      showFilesUpdated = true;
    }
  }
  if (logUpdated && showFilesUpdated)
    return "The event log has been updated to version " + version +
           " and the show files have been repaired or updated to the latest version.";
  if (logUpdated) return "The event log has been updated to version " + version + ".";
  if (showFilesUpdated) return "The show files have been repaired or updated to the latest version.";
  return {};
}

}  // namespace vell::qt
