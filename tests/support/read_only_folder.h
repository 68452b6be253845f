#pragma once
// A folder that cannot be written while the guard lives, also when the tests run as
// root: its mode becomes r-x, and the calling thread (and the threads it starts
// meanwhile) lose the capabilities that let root write regardless of the mode.
// Capabilities are a thread's own, so other threads of the test program keep theirs.
// The folder's mode and the capabilities come back when the guard goes.

#include <linux/capability.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <string>

namespace vell::testing {

class ReadOnlyFolder {
 public:
  explicit ReadOnlyFolder(std::string path) : path_(std::move(path)) {
    struct stat status {};
    if (::stat(path_.c_str(), &status) == 0) mode_ = status.st_mode & 07777;
    ::chmod(path_.c_str(), 0555);
    header_.version = _LINUX_CAPABILITY_VERSION_3;
    header_.pid = 0;
    if (::syscall(SYS_capget, &header_, saved_) != 0) return;
    __user_cap_data_struct reduced[2] = {saved_[0], saved_[1]};
    for (int capability : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH, CAP_FOWNER})
      reduced[capability / 32].effective &= ~(1u << (capability % 32));
    dropped_ = ::syscall(SYS_capset, &header_, reduced) == 0;
  }
  ~ReadOnlyFolder() {
    if (dropped_) ::syscall(SYS_capset, &header_, saved_);
    ::chmod(path_.c_str(), mode_);
  }
  ReadOnlyFolder(const ReadOnlyFolder&) = delete;
  ReadOnlyFolder& operator=(const ReadOnlyFolder&) = delete;

  // True when a file can no longer be made in the folder (the guard took effect).
  bool Holds() const {
    const std::string probe = path_ + "/.read-only-probe";
    if (::mkdir(probe.c_str(), 0700) != 0) return true;
    ::rmdir(probe.c_str());
    return false;
  }

 private:
  std::string path_;
  mode_t mode_ = 0755;
  __user_cap_header_struct header_ {};
  __user_cap_data_struct saved_[2] {};
  bool dropped_ = false;
};

}  // namespace vell::testing
