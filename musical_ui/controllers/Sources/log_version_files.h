#pragma once

// Edit-log version files of a show folder. A log file's name ends in "-", the
// major number, ".", the minor number and ".logdata" (Finale-3.7.logdata has the
// version text "3.7"). Versions are read from each file's own name, exactly:
// "13.7" is never taken for "3.7", and folder names play no part.
//
// Plain functions over the file system; any thread. Errors of the folder walk
// throw std::filesystem::filesystem_error.

#include <optional>
#include <string>
#include <vector>

namespace vell::qt {

struct LogFileVersion {
  int major = 0;
  int minor = 0;
  auto operator<=>(const LogFileVersion&) const = default;
};

// The version text of a log file name ("Finale-3.7.logdata" gives "3.7"); empty
// when the name is not of that form.
std::string LogVersionText(const std::string& fileName);
// The version a log file name carries, when it carries one.
std::optional<LogFileVersion> LogVersionOfFileName(const std::string& fileName);
// The highest version among the folder's log files (every entry named as one, so
// that a new version never takes the name of something already there), when there is one.
std::optional<LogFileVersion> NewestLocalLogVersion(const std::string& folder);
// The file name of the folder's log file whose version text is exactly
// versionText; empty when there is none.
std::string LocalLogFileOfVersion(const std::string& folder, const std::string& versionText);
// The names of the folder's kept-aside logs ("<log>.kept-<stamp>", vell::KeepFileAside),
// sorted; none when the folder cannot be read.
std::vector<std::string> KeptAsideLogFiles(const std::string& folder);
// The kept-aside logs last modified after the log `inUseFileName` (every one when it is
// empty), sorted: edits moved aside for a fetched version that never took their place,
// as when the program ended between the keep-aside and the adopt rename. A copy kept
// aside by a fetch that completed is older than the fetched log in use.
std::vector<std::string> KeptAsideLogsNewerThan(const std::string& folder, const std::string& inUseFileName);

}  // namespace vell::qt
