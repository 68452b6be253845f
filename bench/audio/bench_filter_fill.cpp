// Filling one 100 ms stereo segment through the pitch-and-tempo filter with
// Rubber Band R3, against Rubber Band alone on the same frames in the same
// configuration. Reports median, p99.9 and maximum wall time per segment, the
// maximum thread CPU time, and the ratio filter / library.

#include <rubberband/RubberBandStretcher.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "fake_player.h"
#include "pitch_tempo_audio_filter.h"
#include "recording_output.h"
#include "test_signals.h"

using namespace vell_audio;
using namespace vell_audio_test;

namespace {

constexpr unsigned kRate = 48000;
constexpr int kSegment = 4800;

double ThreadCpu() {
    timespec ts;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return ts.tv_sec + ts.tv_nsec * 1e-9;
}
double Wall() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec + ts.tv_nsec * 1e-9;
}
double Percentile(std::vector<double> v, double p) {
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, static_cast<size_t>(p * (v.size() - 1)))];
}

struct Figures {
    std::vector<double> wall, cpu;
    long long songFramesPerSegment = 0;
};

// The filter as the output's fill thread drives it: read until the segment is full.
Figures RunFilter(const std::vector<short>& song, double tempo, int halfSteps, int segments) {
    FakePlayer player(song, 2);
    player.SetFactors(tempo, halfSteps);
    PitchTempoAudioFilter filter;
    filter.SetPlayer(&player);
    auto* output = new RecordingOutput(filter, kRate, 2);
    filter.SetOutput(output);
    std::vector<short> segment(kSegment * 2);
    Figures f;
    for (int s = 0; s < segments + 1; ++s) {
        const double w0 = Wall(), c0 = ThreadCpu();
        std::lock_guard<std::recursive_mutex> seek(filter.GetSeekLock());
        long long done = 0;
        while (done < kSegment) {
            SampleCountBase count = filter.GetNextReadSampleCount(SampleCountBase(kSegment - done, 1.0));
            if (count.GetScaled() <= 0) break;
            filter.ReadSamples(&count, segment.data() + done * 2);
            done += count.GetScaled();
        }
        if (s > 0) {  // the first read primes the kit; it is measured by itself below
            f.wall.push_back(Wall() - w0);
            f.cpu.push_back(ThreadCpu() - c0);
        }
    }
    f.songFramesPerSegment = static_cast<long long>(std::llround(kSegment * tempo));
    return f;
}

// Rubber Band alone: same options, same frames per segment, same chunking.
Figures RunLibrary(const std::vector<short>& song, double tempo, int halfSteps, int segments) {
    using RB = RubberBand::RubberBandStretcher;
    RB rb(kRate, 2, RB::OptionProcessRealTime | RB::OptionEngineFiner | RB::OptionThreadingNever |
                        RB::OptionPitchHighQuality | RB::OptionChannelsTogether,
          1.0 / tempo, std::pow(2.0, halfSteps / 12.0));
    rb.setMaxProcessSize(1024);
    std::vector<float> l(1024), r(1024), ol(65536), orr(65536);
    float* in[2] = {l.data(), r.data()};
    float* out[2] = {ol.data(), orr.data()};
    const long long perSegment = static_cast<long long>(std::llround(kSegment * tempo));
    long long position = 0;
    Figures f;
    std::vector<short> sink(65536 * 2);
    for (int s = 0; s < segments + 1; ++s) {
        const double w0 = Wall(), c0 = ThreadCpu();
        for (long long done = 0; done < perSegment;) {
            const long long n = std::min<long long>(1024, perSegment - done);
            for (long long i = 0; i < n; ++i) {
                const size_t at = static_cast<size_t>(((position + i) % (song.size() / 2)) * 2);
                l[i] = song[at] / 32768.0f;
                r[i] = song[at + 1] / 32768.0f;
            }
            rb.process(in, static_cast<size_t>(n), false);
            int available;
            while ((available = rb.available()) > 0) {
                const size_t got = rb.retrieve(out, std::min(available, 65536));
                for (size_t i = 0; i < got; ++i) {
                    sink[i * 2] = static_cast<short>(std::lrintf(std::clamp(ol[i] * 32768.0f, -32768.0f, 32767.0f)));
                    sink[i * 2 + 1] = static_cast<short>(std::lrintf(std::clamp(orr[i] * 32768.0f, -32768.0f, 32767.0f)));
                }
            }
            position += n;
            done += n;
        }
        if (s > 0) {
            f.wall.push_back(Wall() - w0);
            f.cpu.push_back(ThreadCpu() - c0);
        }
    }
    return f;
}

}  // namespace

int main(int argc, char** argv) {
    const int segments = argc > 1 ? std::atoi(argv[1]) : 3000;
    struct Config {
        double tempo;
        int halfSteps;
    };
    auto song = Sine(220, 0.3, 2, kRate, kRate * 30);
    const auto upper = Sine(523.25, 0.2, 2, kRate, kRate * 30);
    for (size_t i = 0; i < song.size(); ++i) song[i] = static_cast<short>(song[i] + upper[i]);
    const double segmentSeconds = kSegment / static_cast<double>(kRate);
    for (Config c : {Config{0.9, 2}, Config{0.5, -6}, Config{2.0, 6}}) {
        // Long enough that the song never ends during the run.
        std::vector<short> longSong;
        const long long needed = static_cast<long long>(segments * kSegment * c.tempo) + kRate * 2;
        while (static_cast<long long>(longSong.size() / 2) < needed) longSong.insert(longSong.end(), song.begin(), song.end());
        const Figures lib = RunLibrary(longSong, c.tempo, c.halfSteps, segments);
        const Figures fil = RunFilter(longSong, c.tempo, c.halfSteps, segments);
        const double libMedian = Percentile(lib.wall, 0.5), filMedian = Percentile(fil.wall, 0.5);
        std::printf("tempo %.0f %% %+d half-steps, %d segments of 100 ms:\n", c.tempo * 100, c.halfSteps, segments);
        std::printf("  Rubber Band alone: median %.2f ms, p99.9 %.2f ms, max %.2f ms\n", libMedian * 1e3,
                    Percentile(lib.wall, 0.999) * 1e3, Percentile(lib.wall, 1.0) * 1e3);
        std::printf("  filter fill:       median %.2f ms (%.1f %% of the segment), p99.9 %.2f ms (%.1f %%), max %.2f ms, "
                    "max thread CPU %.2f ms\n",
                    filMedian * 1e3, filMedian / segmentSeconds * 100, Percentile(fil.wall, 0.999) * 1e3,
                    Percentile(fil.wall, 0.999) / segmentSeconds * 100, Percentile(fil.wall, 1.0) * 1e3,
                    Percentile(fil.cpu, 1.0) * 1e3);
        std::printf("  ratio filter / library (median): %.2f (target <= 1.20)\n", filMedian / libMedian);
    }
    return 0;
}
