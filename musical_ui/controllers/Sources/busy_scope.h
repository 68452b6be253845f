#pragma once

// Holds a busy flag while a web request waits in its local event loop, so that a
// second click cannot run the same path inside the first, and runs `onEnd` when
// the scope ends (the main controller then carries out a close that came meanwhile).
// GUI thread only.

#include <functional>
#include <utility>

namespace vell::qt {

class BusyScope {
 public:
  BusyScope(bool& flag, std::function<void()> onEnd) : flag_(flag), onEnd_(std::move(onEnd)) { flag_ = true; }
  ~BusyScope() {
    flag_ = false;
    onEnd_();
  }
  BusyScope(const BusyScope&) = delete;
  BusyScope& operator=(const BusyScope&) = delete;

 private:
  bool& flag_;
  std::function<void()> onEnd_;
};

}  // namespace vell::qt
