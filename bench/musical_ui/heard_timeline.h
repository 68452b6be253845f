#pragma once
// A recording of a null sink's monitor tied to the steady clock by a click played
// into it (player_test::PlayCalibrationClick), so a bench can tell when, after a
// moment of its own, the user heard something start or stop.

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <vector>

#include "support/recording.h"

namespace bench_heard {

class HeardTimeline {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr int kRate = 48000;

  HeardTimeline(std::vector<short> frames, Clock::time_point clickHeard)
      : frames_(std::move(frames)), click_(player_test::FindClick(frames_)), clickHeard_(clickHeard) {}
  bool Valid() const { return click_ >= 0; }

  // Milliseconds from `at` to the start of the first 20 ms of silence at or after it.
  double SilenceAfterMs(Clock::time_point at) const {
    const long long run = kRate / 50;
    long long quiet = 0;
    for (long long frame = FrameAt(at); frame >= 0 && frame < Count(); ++frame) {
      quiet = Silent(frame) ? quiet + 1 : 0;
      if (quiet == run) return MsBetween(at, frame - run + 1);
    }
    return -1;
  }
  // Milliseconds from `at` to the first sound at or after it.
  double SoundAfterMs(Clock::time_point at) const {
    for (long long frame = FrameAt(at); frame >= 0 && frame < Count(); ++frame)
      if (!Silent(frame)) return MsBetween(at, frame);
    return -1;
  }
  // Whether something sounded in the 100 ms before `at`.
  bool SoundingBefore(Clock::time_point at) const {
    const long long end = FrameAt(at);
    for (long long frame = std::max(0LL, end - kRate / 10); frame < std::min(end, Count()); ++frame)
      if (!Silent(frame)) return true;
    return false;
  }

 private:
  long long Count() const { return static_cast<long long>(frames_.size() / 2); }
  bool Silent(long long frame) const {
    return std::abs(frames_[2 * frame]) <= 4 && std::abs(frames_[2 * frame + 1]) <= 4;
  }
  long long FrameAt(Clock::time_point t) const {
    return click_ + std::chrono::duration_cast<std::chrono::microseconds>(t - clickHeard_).count() * kRate / 1000000;
  }
  double MsBetween(Clock::time_point at, long long frame) const { return (frame - FrameAt(at)) * 1000.0 / kRate; }

  std::vector<short> frames_;
  long long click_;
  Clock::time_point clickHeard_;
};

}  // namespace bench_heard
