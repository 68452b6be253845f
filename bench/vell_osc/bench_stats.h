/*
 * Sorts a copy of the samples, reads percentiles off it by rank, and prints them in milliseconds
 * or microseconds.
 */
#pragma once
#include <algorithm>
#include <cstdio>
#include <vector>

// Percentiles of a sample of durations in microseconds.
struct Percentiles {
  double p50 = 0, p99 = 0, max = 0;
  size_t count = 0;
};

inline Percentiles ComputePercentiles(std::vector<double> us) {
  Percentiles p;
  p.count = us.size();
  if (us.empty()) return p;
  std::sort(us.begin(), us.end());
  // Takes the nearest rank, halves rounding up: for 4 samples p50 gives 1.5 + 0.5 = 2, the third
  // smallest. An empty sample must return earlier, since size() - 1 would wrap.
  auto at = [&](double q) { return us[std::min(us.size() - 1, size_t(q * double(us.size() - 1) + 0.5))]; };
  p.p50 = at(0.50);
  p.p99 = at(0.99);
  p.max = us.back();
  return p;
}

inline void PrintPercentiles(const char* what, const Percentiles& p) {
  std::printf("%-52s n=%zu  p50=%.3f ms  p99=%.3f ms  max=%.3f ms\n", what, p.count, p.p50 / 1000.0,
              p.p99 / 1000.0, p.max / 1000.0);
}

// For costs well below a millisecond.
inline void PrintPercentilesMicroseconds(const char* what, const Percentiles& p) {
  std::printf("%-52s n=%zu  p50=%.2f us  p99=%.2f us  max=%.2f us\n", what, p.count, p.p50, p.p99, p.max);
}
