#pragma once

// A unix socket that takes connections and never reads or answers them: a sound
// server that accepts a client and then says nothing, as a stuck one does.

#include <stdlib.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdio>
#include <stdexcept>
#include <string>

class SilentSoundServer {
 public:
  SilentSoundServer() {
    char folder[] = "/tmp/vell-silent-XXXXXX";
    if (!mkdtemp(folder)) throw std::runtime_error("the silent server has no folder");
    folder_ = folder;
    path_ = folder_ + "/silent";
    fd_ = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path_.c_str());
    if (bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(fd_, 128) != 0)
      throw std::runtime_error("the silent server could not listen");
  }
  ~SilentSoundServer() {
    close(fd_);
    unlink(path_.c_str());
    rmdir(folder_.c_str());
  }
  SilentSoundServer(const SilentSoundServer&) = delete;
  SilentSoundServer& operator=(const SilentSoundServer&) = delete;
  // "unix:<socket>", as PULSE_SERVER names it.
  std::string Address() const { return "unix:" + path_; }

 private:
  std::string folder_;
  std::string path_;
  int fd_ = -1;
};
