#pragma once
// Whether a show folder can take a show update at all, asked before anything of the update
// is fetched or moved: an update that could only be taken in part would leave the show of
// two versions, and one that can never be taken would be fetched again at every start.
//
// Plain functions over the file system; any thread.

#include <filesystem>
#include <string>
#include <vector>

namespace vell_download {

// Why a show update cannot be taken, and until when every start refuses it; empty `why`
// when it can.
struct ShowUpdateRefusal {
  std::string why;        // one or more sentences
  std::string refusedWhile;  // "the service names the show so", ...
};

// Why names whose show data file name is longer than the show folder's file system allows
// can give no show data there; empty when they can.
std::string ShowNamesRefusal(const std::filesystem::path& showFolder, const std::string& customerName,
                             const std::string& showName);

// Why `folder` cannot take an update: its file system refuses to flush a file to disk or to
// rename a file over another (as some network and FUSE file systems do), tried on two files
// of the program's own there ("<name>.download-XXXXXX.tmp", which a start tidies away if the
// program is killed meanwhile). Empty when it can, and when no file can be made there now
// (its permissions, a full disk), which says nothing of its file system.
std::string FolderUpdateRefusal(const std::filesystem::path& folder);

// The update of `showFolder` under the given names, whose files go to `targets` (relative
// to the show folder): refused for the names, or for a folder that must replace a file and
// cannot (the show folder itself always, as the update's record is flushed there).
ShowUpdateRefusal CheckShowUpdate(const std::filesystem::path& showFolder, const std::string& customerName,
                                  const std::string& showName, const std::vector<std::string>& targets);

}  // namespace vell_download
