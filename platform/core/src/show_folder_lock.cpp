#include "vell/show_folder_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace vell {

ShowFolderLock::ShowFolderLock(const std::string& showFolder) {
    const std::string path = showFolder + "/" + kShowFolderLockFileName;
    fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
    // A lock file that exists in a folder we may not write still takes the lock.
    if (fd_ < 0 && (errno == EACCES || errno == EROFS)) fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd_ < 0) {
        reason_ = path + ": " + std::strerror(errno);
        return;
    }
    if (::flock(fd_, LOCK_EX | LOCK_NB) == 0) {
        state_ = State::Held;
        return;
    }
    const int error = errno;
    ::close(fd_);
    fd_ = -1;
    if (error == EWOULDBLOCK) {
        state_ = State::HeldElsewhere;
    } else {
        reason_ = path + ": " + std::strerror(error);
    }
}

ShowFolderLock::~ShowFolderLock() {
    if (fd_ >= 0) ::close(fd_);
}

}  // namespace vell
