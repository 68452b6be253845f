// Preloaded into a program under test (LD_PRELOAD), it makes the system calls on one
// file fail as a file system or a full disk makes them fail, while the program's own
// code stays as it ships. The file is the one whose last path component is
// $VELL_FAIL_FILE_NAME:
// - flock on it fails with the error number in $VELL_FAIL_FLOCK_ERRNO (ENOLCK, as on a
//   network file system without a lock manager);
// - opening it to create it, while it does not exist, fails with the error number in
//   $VELL_FAIL_CREATE_ERRNO (ENOSPC, as on a full disk).
// Under the folder $VELL_FAIL_FOLDER (any file in it or below it), as on some network and
// FUSE file systems:
// - a rename (rename, renameat, renameat2 without RENAME_NOREPLACE) onto a name that is
//   taken fails with the error number in $VELL_FAIL_RENAME_OVER_ERRNO (EPERM);
// - fsync and fdatasync fail with the error number in $VELL_FAIL_FSYNC_ERRNO (EPERM).
// The variables are read at each call, so a test may set them once its folder exists.
// Every other call goes to the C library unchanged.

// The C library's checked inline "open" would stand in the way of this one.
#undef _FORTIFY_SOURCE

#include <dlfcn.h>
#include <stdio.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// The error number set for the call, or 0.
int ErrnoFromEnvironment(const char* variable) {
  const char* text = std::getenv(variable);
  return text ? std::atoi(text) : 0;
}

bool IsTheFile(const char* path) {
  const char* name = std::getenv("VELL_FAIL_FILE_NAME");
  if (!name || !*name || !path) return false;
  const char* slash = std::strrchr(path, '/');
  return std::strcmp(slash ? slash + 1 : path, name) == 0;
}

bool DescriptorIsTheFile(int fd) {
  char link[64];
  char path[4096];
  std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  const ssize_t length = ::readlink(link, path, sizeof path - 1);
  if (length <= 0) return false;
  path[length] = '\0';
  return IsTheFile(path);
}

// The path as the system resolves it, for a path given to a call relative to `dirfd`.
std::string FullPath(int dirfd, const char* path) {
  if (!path) return {};
  if (path[0] == '/') return path;
  char base[4096];
  if (dirfd == AT_FDCWD) {
    if (!::getcwd(base, sizeof base)) return path;
  } else {
    char link[64];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", dirfd);
    const ssize_t length = ::readlink(link, base, sizeof base - 1);
    if (length <= 0) return path;
    base[length] = '\0';
  }
  return std::string(base) + "/" + path;
}

bool InFailingFolder(const std::string& path) {
  const char* folder = std::getenv("VELL_FAIL_FOLDER");
  if (!folder || !*folder) return false;
  const std::string prefix = std::string(folder) + "/";
  return path.compare(0, prefix.size(), prefix) == 0;
}

bool DescriptorInFailingFolder(int fd) {
  char link[64];
  char path[4096];
  std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  const ssize_t length = ::readlink(link, path, sizeof path - 1);
  if (length <= 0) return false;
  path[length] = '\0';
  return InFailingFolder(path);
}

// The error a rename onto a taken name fails with there, or 0.
int RenameOverError(int toDirfd, const char* to) {
  const int error = ErrnoFromEnvironment("VELL_FAIL_RENAME_OVER_ERRNO");
  if (error == 0) return 0;
  const std::string target = FullPath(toDirfd, to);
  struct stat entry {};
  return InFailingFolder(target) && ::lstat(target.c_str(), &entry) == 0 ? error : 0;
}

bool CreationFails(const char* path, int flags) {
  struct stat entry {};
  return (flags & O_CREAT) && ErrnoFromEnvironment("VELL_FAIL_CREATE_ERRNO") != 0 && IsTheFile(path) &&
         ::lstat(path, &entry) != 0;
}

template <typename Function>
Function Next(const char* name) {
  return reinterpret_cast<Function>(::dlsym(RTLD_NEXT, name));
}

template <typename Open>
int OpenOrFail(const char* name, const char* path, int flags, va_list arguments) {
  const mode_t mode = (flags & (O_CREAT | O_TMPFILE)) ? static_cast<mode_t>(va_arg(arguments, int)) : 0;
  if (CreationFails(path, flags)) {
    errno = ErrnoFromEnvironment("VELL_FAIL_CREATE_ERRNO");
    return -1;
  }
  return Next<Open>(name)(path, flags, mode);
}

}  // namespace

extern "C" {

int flock(int fd, int operation) {
  const int error = ErrnoFromEnvironment("VELL_FAIL_FLOCK_ERRNO");
  if (error != 0 && DescriptorIsTheFile(fd)) {
    errno = error;
    return -1;
  }
  return Next<int (*)(int, int)>("flock")(fd, operation);
}

int open(const char* path, int flags, ...) {
  va_list arguments;
  va_start(arguments, flags);
  const int fd = OpenOrFail<int (*)(const char*, int, ...)>("open", path, flags, arguments);
  va_end(arguments);
  return fd;
}

int open64(const char* path, int flags, ...) {
  va_list arguments;
  va_start(arguments, flags);
  const int fd = OpenOrFail<int (*)(const char*, int, ...)>("open64", path, flags, arguments);
  va_end(arguments);
  return fd;
}

int rename(const char* from, const char* to) {
  if (const int error = RenameOverError(AT_FDCWD, to)) {
    errno = error;
    return -1;
  }
  return Next<int (*)(const char*, const char*)>("rename")(from, to);
}

int renameat(int fromDirfd, const char* from, int toDirfd, const char* to) {
  if (const int error = RenameOverError(toDirfd, to)) {
    errno = error;
    return -1;
  }
  return Next<int (*)(int, const char*, int, const char*)>("renameat")(fromDirfd, from, toDirfd, to);
}

int renameat2(int fromDirfd, const char* from, int toDirfd, const char* to, unsigned int flags) {
  if (!(flags & RENAME_NOREPLACE))
    if (const int error = RenameOverError(toDirfd, to)) {
      errno = error;
      return -1;
    }
  return Next<int (*)(int, const char*, int, const char*, unsigned int)>("renameat2")(fromDirfd, from, toDirfd, to,
                                                                                     flags);
}

int fsync(int fd) {
  const int error = ErrnoFromEnvironment("VELL_FAIL_FSYNC_ERRNO");
  if (error != 0 && DescriptorInFailingFolder(fd)) {
    errno = error;
    return -1;
  }
  return Next<int (*)(int)>("fsync")(fd);
}

int fdatasync(int fd) {
  const int error = ErrnoFromEnvironment("VELL_FAIL_FSYNC_ERRNO");
  if (error != 0 && DescriptorInFailingFolder(fd)) {
    errno = error;
    return -1;
  }
  return Next<int (*)(int)>("fdatasync")(fd);
}

}  // extern "C"
