// Filling one 100 ms stereo segment through the pitch-and-tempo filter with
// Rubber Band R3, against Rubber Band alone on the same frames in the same
// configuration. The two run alternately in rounds of segments (the order
// swapped every round); each round gives the ratio of the median fill times,
// filter / library. Reports, over all segments, median, p99.9 and maximum wall
// time per segment with the thread CPU time beside each, the ratio per pair
// (min, median, max) and the machine's load.
//
//   bench_audio_filter_fill [segments, default 3000] [segments per round, default 100]

#include <rubberband/RubberBandStretcher.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include "fake_player.h"
#include "paired_rounds.h"
#include "pitch_tempo_audio_filter.h"
#include "recording_output.h"
#include "test_signals.h"

using namespace vell_audio;
using namespace vell_audio_test;

namespace {

constexpr unsigned kRate = 48000;
constexpr int kSegment = 4800;

struct Figures {
    std::vector<double> wall, cpu;
    void Add(const Figures& other) {
        wall.insert(wall.end(), other.wall.begin(), other.wall.end());
        cpu.insert(cpu.end(), other.cpu.begin(), other.cpu.end());
    }
    // Wall and thread CPU time of each of `segments` fills.
    template <typename Fill>
    static Figures Timed(int segments, Fill fill) {
        Figures f;
        for (int s = 0; s < segments; ++s) {
            const double w0 = bench::WallSeconds(), c0 = bench::ThreadCpuSeconds();
            fill();
            f.wall.push_back(bench::WallSeconds() - w0);
            f.cpu.push_back(bench::ThreadCpuSeconds() - c0);
        }
        return f;
    }
};

// The filter as the output's fill thread drives it: read until the segment is full.
class FilterRun {
public:
    FilterRun(const std::vector<short>& song, double tempo, int halfSteps) : player_(song, 2) {
        player_.SetFactors(tempo, halfSteps);
        filter_.SetPlayer(&player_);
        filter_.SetOutput(new RecordingOutput(filter_, kRate, 2));
        Fill();  // the first read primes the kit; it is not counted
    }
    Figures Round(int segments) { return Figures::Timed(segments, [this] { Fill(); }); }

private:
    void Fill() {
        std::lock_guard<std::recursive_mutex> seek(filter_.GetSeekLock());
        long long done = 0;
        while (done < kSegment) {
            SampleCountBase count = filter_.GetNextReadSampleCount(SampleCountBase(kSegment - done, 1.0));
            if (count.GetScaled() <= 0) break;
            filter_.ReadSamples(&count, segment_.data() + done * 2);
            done += count.GetScaled();
        }
    }
    FakePlayer player_;
    PitchTempoAudioFilter filter_;
    std::vector<short> segment_ = std::vector<short>(kSegment * 2);
};

// Rubber Band alone: same options, same frames per segment, same chunking.
class LibraryRun {
    using RB = RubberBand::RubberBandStretcher;

public:
    LibraryRun(const std::vector<short>& song, double tempo, int halfSteps)
        : song_(song),
          rb_(kRate, 2,
              RB::OptionProcessRealTime | RB::OptionEngineFiner | RB::OptionThreadingNever | RB::OptionPitchHighQuality |
                  RB::OptionChannelsTogether,
              1.0 / tempo, std::pow(2.0, halfSteps / 12.0)),
          perSegment_(static_cast<long long>(std::llround(kSegment * tempo))) {
        rb_.setMaxProcessSize(1024);
        Fill();
    }
    Figures Round(int segments) { return Figures::Timed(segments, [this] { Fill(); }); }

private:
    void Fill() {
        float* in[2] = {l_.data(), r_.data()};
        float* out[2] = {ol_.data(), or_.data()};
        for (long long done = 0; done < perSegment_;) {
            const long long n = std::min<long long>(1024, perSegment_ - done);
            for (long long i = 0; i < n; ++i) {
                const size_t at = static_cast<size_t>(((position_ + i) % (song_.size() / 2)) * 2);
                l_[i] = song_[at] / 32768.0f;
                r_[i] = song_[at + 1] / 32768.0f;
            }
            rb_.process(in, static_cast<size_t>(n), false);
            int available;
            while ((available = rb_.available()) > 0) {
                const size_t got = rb_.retrieve(out, std::min(available, 65536));
                for (size_t i = 0; i < got; ++i) {
                    sink_[i * 2] = static_cast<short>(std::lrintf(std::clamp(ol_[i] * 32768.0f, -32768.0f, 32767.0f)));
                    sink_[i * 2 + 1] = static_cast<short>(std::lrintf(std::clamp(or_[i] * 32768.0f, -32768.0f, 32767.0f)));
                }
            }
            position_ += n;
            done += n;
        }
    }
    const std::vector<short>& song_;
    RB rb_;
    long long perSegment_;
    long long position_ = 0;
    std::vector<float> l_ = std::vector<float>(1024), r_ = std::vector<float>(1024);
    std::vector<float> ol_ = std::vector<float>(65536), or_ = std::vector<float>(65536);
    std::vector<short> sink_ = std::vector<short>(65536 * 2);
};

}  // namespace

int main(int argc, char** argv) {
    const int segments = argc > 1 ? std::atoi(argv[1]) : 3000;
    const int perRound = std::max(1, argc > 2 ? std::atoi(argv[2]) : 100);
    struct Config {
        double tempo;
        int halfSteps;
    };
    auto song = Sine(220, 0.3, 2, kRate, kRate * 30);
    const auto upper = Sine(523.25, 0.2, 2, kRate, kRate * 30);
    for (size_t i = 0; i < song.size(); ++i) song[i] = static_cast<short>(song[i] + upper[i]);
    const double segmentMs = kSegment * 1000.0 / kRate;
    for (Config c : {Config{0.9, 2}, Config{0.5, -6}, Config{2.0, 6}}) {
        // Long enough that the song never ends during the run.
        std::vector<short> longSong;
        const long long needed = static_cast<long long>((segments + 2) * kSegment * c.tempo) + kRate * 2;
        while (static_cast<long long>(longSong.size() / 2) < needed) longSong.insert(longSong.end(), song.begin(), song.end());
        const std::string loadBefore = bench::MachineLoad();
        LibraryRun library(longSong, c.tempo, c.halfSteps);
        FilterRun filter(longSong, c.tempo, c.halfSteps);
        Figures lib, fil;
        std::vector<double> ratios;
        for (int done = 0, round = 0; done < segments; done += perRound, ++round) {
            const int n = std::min(perRound, segments - done);
            Figures l, f;
            if (round % 2 == 0) {
                l = library.Round(n);
                f = filter.Round(n);
            } else {
                f = filter.Round(n);
                l = library.Round(n);
            }
            ratios.push_back(bench::Percentile(f.wall, 0.5) / bench::Percentile(l.wall, 0.5));
            lib.Add(l);
            fil.Add(f);
        }
        auto row = [&](const char* name, const Figures& f) {
            std::printf("  %-18s wall median %.2f ms (%.1f %% of the segment), p99.9 %.2f ms (%.1f %%), max %.2f ms;"
                        " thread CPU median %.2f ms, p99.9 %.2f ms, max %.2f ms\n",
                        name, bench::Percentile(f.wall, 0.5) * 1e3, bench::Percentile(f.wall, 0.5) * 1e3 / segmentMs * 100,
                        bench::Percentile(f.wall, 0.999) * 1e3, bench::Percentile(f.wall, 0.999) * 1e3 / segmentMs * 100,
                        bench::Percentile(f.wall, 1.0) * 1e3, bench::Percentile(f.cpu, 0.5) * 1e3,
                        bench::Percentile(f.cpu, 0.999) * 1e3, bench::Percentile(f.cpu, 1.0) * 1e3);
        };
        std::printf("tempo %.0f %% %+d half-steps, %d segments of 100 ms in rounds of %d (load before %s, after %s):\n",
                    c.tempo * 100, c.halfSteps, segments, perRound, loadBefore.c_str(), bench::MachineLoad().c_str());
        row("Rubber Band alone:", lib);
        row("filter fill:", fil);
        std::printf("  ");
        bench::PrintRatios("ratio filter / library (median fill of the round; target <= 1.20)", ratios);
    }
    return 0;
}
