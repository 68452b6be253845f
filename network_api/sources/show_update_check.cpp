/*
 * Tries out whether a show folder can take an update. CheckShowUpdate first measures the show
 * data's file name, then has small probe files made, flushed and renamed over each other in every
 * folder it collects. The first obstacle found is returned as a reason with a second text beside
 * it, and an empty result means none was found.
 */
#include "show_update_check.h"

#include "show_file_names.h"
#include "vell/show_data.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <set>
#include <vector>

namespace fs = std::filesystem;

namespace vell_download {
namespace {

// A file of the program's own in `folder`, one byte long; empty when it cannot be made.
std::string MakeProbeFile(const fs::path& folder, int* fd) {
  // The probe's name fits IsDownloadTemporaryName, so one left behind by a killed program is
  // recognisable as the program's own. mkstemps writes the chosen letters into `path` itself.
  std::string path = (folder / (std::string(".update-check") + vell::networking::kDownloadTemporaryTemplate)).string();
  // mkstemps keeps the ".tmp" after the six X.
  *fd = ::mkstemps(path.data(), 4);
  if (*fd < 0) return {};
  if (::write(*fd, "x", 1) != 1) {
    ::close(*fd);
    ::unlink(path.c_str());
    *fd = -1;
    // A failed probe leaves neither file nor open descriptor, and the -1 keeps the caller from
    // closing it again.
    return {};
  }
  // From here the caller must close the descriptor and remove the file.
  return path;
}

}  // namespace

std::string ShowNamesRefusal(const fs::path& showFolder, const std::string& customerName, const std::string& showName) {
  const std::string name = vell::ShowFileBaseName(customerName, showName) + ".showdata";
  const long limit = ::pathconf(showFolder.c_str(), _PC_NAME_MAX);
  // pathconf gives -1 on an error or when there is no limit, and 255 then stands in. With 255, a
  // base name of 246 bytes just fits beside the 9 of ".showdata".
  const std::size_t longest = limit > 0 ? static_cast<std::size_t>(limit) : 255;
  if (name.size() <= longest) return {};
  constexpr std::size_t kShown = 80;
  return "the service names the show so that its show data would be named \"" + name.substr(0, kShown) +
         "...\", " + std::to_string(name.size()) + " bytes long, more than the " + std::to_string(longest) +
         " bytes a file name may have in the show folder.";
}

std::string FolderUpdateRefusal(const fs::path& folder) {
  int first = -1, second = -1;
  // A folder where no file can be made now (its permissions, a full disk) says nothing of
  // its file system: the update itself then fails there, and says why.
  const std::string from = MakeProbeFile(folder, &first);
  if (from.empty()) return {};
  std::string refusal;
  if (::fsync(first) != 0)
    refusal = "the folder \"" + folder.string() + "\" cannot take updates: its file system refuses to flush a file to "
              "disk (" + std::strerror(errno) + "), as some network and FUSE file systems do.";
  ::close(first);
  // The second probe is made only after a successful flush; if it cannot be made, the rename goes
  // untested and nothing is refused.
  const std::string to = refusal.empty() ? MakeProbeFile(folder, &second) : std::string();
  if (second >= 0) ::close(second);
  if (refusal.empty() && !to.empty() && std::rename(from.c_str(), to.c_str()) != 0)
    refusal = "the folder \"" + folder.string() + "\" cannot take updates: its file system refuses to rename a file "
              "over another (" + std::strerror(errno) + "), as some network and FUSE file systems do.";
  ::unlink(from.c_str());
  // After a successful rename only `to` is left, and the unlink of `from` fails without harm;
  // after a refused one both files are still there to remove.
  if (!to.empty()) ::unlink(to.c_str());
  return refusal;
}

ShowUpdateRefusal CheckShowUpdate(const fs::path& showFolder, const std::string& customerName,
                                  const std::string& showName, const std::vector<std::string>& targets) {
  if (std::string why = ShowNamesRefusal(showFolder, customerName, showName); !why.empty())
    return {std::move(why), "the service names the show so"};
  // A set, so that targets sharing a folder do not have it probed again.
  std::set<fs::path> folders{showFolder};
  for (const std::string& target : targets) {
    const fs::path place = showFolder / target;
    std::error_code error;
    // Only a target that already exists adds its folder. symlink_status does not follow links, so
    // a dangling link counts as existing, and a failed look-up counts as absent instead of
    // throwing.
    if (fs::exists(fs::symlink_status(place, error))) folders.insert(place.parent_path());
  }
  for (const fs::path& folder : folders)
    if (std::string why = FolderUpdateRefusal(folder); !why.empty())
      return {std::move(why), "the show folder stays on that file system"};
  return {};
}

}  // namespace vell_download
