#pragma once
// What the timeline and edit benchmarks share: a long song of 400 bars of four
// beats (a key, tempo and meter change every 10 bars, every third meter of three), events of every kind spread
// over it, a show folder holding such songs with their log, and the timing
// helpers both print with (milliseconds, nearest-rank percentiles, the load).

#include <QString>

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "cmn/vell_event.h"
#include "vell/show_data.h"

namespace bench_long_song {

using Clock = std::chrono::steady_clock;

constexpr uint32_t kTicksPerQuarter = 480;
constexpr uint32_t kTicksPerBar = 4 * kTicksPerQuarter;
constexpr int kBars = 400;
constexpr int kSampleRate = 48000;
// The OSC network every bench event names.
inline const std::string kNetworkId = "bench-net";

double Ms(Clock::duration d);
// The one-minute load average, -1 when it cannot be read.
double LoadAverage();
double Percentile(std::vector<double> values, double p);
double Median(std::vector<double> values);

template <typename Body>
double Time(Body&& body) {
  const auto start = Clock::now();
  body();
  return Ms(Clock::now() - start);
}

vell::ShowSong LongSong(const std::string& number);
// `count` events of every kind drawn, spread evenly over all bars but the last
// (which stays free for a bench's own events), ranges inside their own slot so
// that no two overlap.
std::vector<std::shared_ptr<cmn::VellEvent>> SpreadEvents(int count);
// A show folder (show data, silent audio, a log) of long songs: each song number
// with the number of events its log carries.
void WriteLongShow(const QString& folder, const std::string& showName,
                   const std::vector<std::pair<std::string, int>>& songs);

}  // namespace bench_long_song
