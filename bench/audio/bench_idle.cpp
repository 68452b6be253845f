// What a stopped output costs: a real chain on the test sink (source
// tools/lib/services.sh; vell_start_services) plays a moment, stops, and then
// sits idle; the process's CPU time and wake-ups are measured over the idle
// time (30 s, or the seconds given), first after a stop and then for an output
// that never started. Target: below 0.5 % of one core.

#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <thread>

#include "audio_engine.h"
#include "fake_player.h"
#include "sink_recorder.h"
#include "test_signals.h"

using namespace vell_audio;
using namespace vell_audio_test;
using Clock = std::chrono::steady_clock;

namespace {

struct Usage {
    double cpuSeconds;
    long contextSwitches;
};

Usage Now() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
    return {seconds(usage.ru_utime) + seconds(usage.ru_stime), usage.ru_nvcsw + usage.ru_nivcsw};
}

void MeasureIdle(const char* what, int seconds) {
    const Usage before = Now();
    const auto start = Clock::now();
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    const double wall = std::chrono::duration<double>(Clock::now() - start).count();
    const Usage after = Now();
    std::printf("%s: %.3f %% of one core, %.1f context switches a second over %.1f s (target < 0.5 %%)\n", what,
                100.0 * (after.cpuSeconds - before.cpuSeconds) / wall,
                static_cast<double>(after.contextSwitches - before.contextSwitches) / wall, wall);
}

}  // namespace

int main(int argc, char** argv) {
    const int seconds = argc > 1 ? std::atoi(argv[1]) : 30;
    constexpr unsigned kRate = 48000;
    const std::string sink = TestSink();
    if (sink.empty()) {
        std::fprintf(stderr, "no test sound server: source tools/lib/services.sh; vell_start_services\n");
        return 2;
    }
    FakePlayer player(Sine(440, 0.3, 2, kRate, kRate * 5), 2);
    AudioSampleContent format;
    format.Assign(std::vector<unsigned char>(4), 2, kRate);
    {
        std::unique_ptr<AudioSampleOutputInterface> chain(CreateAudioSampleOutput(format, player, ""));
        player.SetOutput(chain.get());
        chain->SetOutputDeviceByUid(sink.c_str());
        chain->FillOutputBuffers();
        chain->Start();
        std::this_thread::sleep_for(std::chrono::seconds(2));
        chain->Stop(true);
        MeasureIdle("stopped after playing", seconds);
        chain->PrepareForExit();
    }
    std::unique_ptr<AudioSampleOutputInterface> fresh(CreateAudioSampleOutput(format, player, ""));
    player.SetOutput(fresh.get());
    fresh->SetOutputDeviceByUid(sink.c_str());
    MeasureIdle("never started", seconds);
    fresh->PrepareForExit();
    return 0;
}
