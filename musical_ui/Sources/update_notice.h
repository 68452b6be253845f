#pragma once

// The "Files Were Updated" notice of the start-up, built from the download plan
// before the download starts. Plain function; any thread.

#include <QString>

#include <string>
#include <vector>

namespace vell::qt {

// The text of the "Files Were Updated" notice for a download plan's items: each
// item's file type and, for an edit log ("LOG"), its version. Empty when the
// plan is empty.
struct PlannedFile {
  std::string fileType;
  int major = 0;
  int minor = 0;
};
QString UpdateNoticeText(const std::vector<PlannedFile>& plan);

}  // namespace vell::qt
