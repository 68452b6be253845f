#pragma once

// Captures what the process writes to standard error (file descriptor 2) between
// construction and Text(), so that tests can check the exact report of a failure.

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

class StderrCapture {
 public:
  StderrCapture() {
    char name[] = "/tmp/vell-stderr-XXXXXX";
    const int fd = mkstemp(name);
    path_ = name;
    std::fflush(stderr);
    saved_ = dup(2);
    dup2(fd, 2);
    close(fd);
  }
  ~StderrCapture() {
    Restore();
    unlink(path_.c_str());
  }
  // Stops capturing and returns everything captured.
  std::string Text() {
    Restore();
    std::ifstream file(path_);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
  }

 private:
  void Restore() {
    if (saved_ >= 0) {
      std::fflush(stderr);
      dup2(saved_, 2);
      close(saved_);
      saved_ = -1;
    }
  }
  std::string path_;
  int saved_ = -1;
};
