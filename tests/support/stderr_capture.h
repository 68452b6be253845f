#pragma once

// Captures what the process writes to standard error (file descriptor 2), or to another file
// descriptor such as standard output (1), between construction and Text(), so that tests can
// check the exact report of a failure.

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

class StderrCapture {
 public:
  explicit StderrCapture(int fd = 2) : fd_(fd) {
    char name[] = "/tmp/vell-stderr-XXXXXX";
    const int file = mkstemp(name);
    path_ = name;
    FlushAll();
    saved_ = dup(fd_);
    dup2(file, fd_);
    close(file);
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
      FlushAll();
      dup2(saved_, fd_);
      close(saved_);
      saved_ = -1;
    }
  }
  static void FlushAll() {
    std::cout.flush();
    std::cerr.flush();
    std::fflush(nullptr);
  }
  int fd_;
  std::string path_;
  int saved_ = -1;
};
