// Preloaded into a program under test (LD_PRELOAD), it makes the system calls on one
// file fail as a file system or a full disk makes them fail, while the program's own
// code stays as it ships. The file is the one whose last path component is
// $VELL_FAIL_FILE_NAME:
// - flock on it fails with the error number in $VELL_FAIL_FLOCK_ERRNO (ENOLCK, as on a
//   network file system without a lock manager);
// - opening it to create it, while it does not exist, fails with the error number in
//   $VELL_FAIL_CREATE_ERRNO (ENOSPC, as on a full disk).
// Every other call goes to the C library unchanged.

// The C library's checked inline "open" would stand in the way of this one.
#undef _FORTIFY_SOURCE

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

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

}  // extern "C"
