#include "vell/show_folder_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace vell {

namespace {

// What stands at the lock file's place when it is not a regular file.
std::string EntryKind(mode_t mode) {
    if (S_ISDIR(mode)) return "a folder";
    if (S_ISLNK(mode)) return "a symbolic link";
    if (S_ISFIFO(mode)) return "a FIFO";
    return "not a regular file";
}

// The file system takes no locks at all: removing the lock file would change nothing.
bool LockingUnsupported(int error) {
    return error == ENOLCK || error == ENOTSUP || error == EOPNOTSUPP || error == EINVAL;
}

bool DiskFull(int error) { return error == ENOSPC || error == EDQUOT; }

// The system failed, not the lock file: the disk, or the program's own resources.
bool SystemFailure(int error) { return error == EIO || error == ENOMEM || error == EMFILE || error == ENFILE; }

}  // namespace

ShowFolderLock::ShowFolderLock(const std::string& showFolder) {
    const std::string path = showFolder + "/" + kShowFolderLockFileName;
    struct stat entry {};
    const bool exists = ::lstat(path.c_str(), &entry) == 0;
    if (exists && !S_ISREG(entry.st_mode)) {
        Refuse_(path, "it is " + EntryKind(entry.st_mode));
        return;
    }
    fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
    int openError = errno;
    // A lock file we may not write (a read-only file system) still takes the lock.
    if (fd_ < 0 && exists && (openError == EACCES || openError == EROFS)) {
        fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
        openError = errno;
    }
    if (fd_ < 0) {
        // Only a read-only (or missing) folder without a lock file leaves the show unlocked:
        // nothing can be written there. A full disk cannot take the lock file, nor could it
        // take another program's. Any other failure (an immutable lock file, another user's,
        // one made meanwhile as something else) keeps the show shut.
        if (!exists && (openError == EACCES || openError == EROFS || openError == ENOENT))
            Fail_(State::Unavailable, path, openError);
        else if (!exists && DiskFull(openError))
            Fail_(State::NoRoom, path, openError);
        else if (SystemFailure(openError))
            Fail_(State::Failed, path, openError);
        else
            Refuse_(path, std::strerror(openError));
        return;
    }
    if (::flock(fd_, LOCK_EX | LOCK_NB) == 0) {
        state_ = State::Held;
        return;
    }
    const int error = errno;
    ::close(fd_);
    fd_ = -1;
    if (error == EWOULDBLOCK)
        state_ = State::HeldElsewhere;
    else if (LockingUnsupported(error))
        Fail_(State::Unsupported, path, error);
    else if (DiskFull(error))
        Fail_(State::NoRoom, path, error);
    else
        // The lock file opened as a regular file: what failed is the system's locking.
        Fail_(State::Failed, path, error);
}

ShowFolderLock::~ShowFolderLock() {
    if (fd_ >= 0) ::close(fd_);
}

void ShowFolderLock::Fail_(State state, const std::string& path, int error) {
    state_ = state;
    cause_ = std::strerror(error);
    reason_ = path + ": " + cause_;
}

void ShowFolderLock::Refuse_(const std::string& path, const std::string& why) {
    state_ = State::Refused;
    cause_ = why;
    reason_ = "the lock file " + path + " cannot be used: " + why;
}

}  // namespace vell
