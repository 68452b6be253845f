// A soak into the test sink (source tools/lib/services.sh; vell_start_services):
// a real chain plays for ten minutes (or the seconds given) while the tempo,
// the transposition, seeks and vamps keep changing and every core but one is
// kept busy. Reports underflows (counted only while the output should run and
// is not draining), the resident memory over the run, and every stall of the
// process longer than 150 ms next to any underflow.

#include <sched.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <random>
#include <thread>
#include <vector>

#include "audio_engine.h"
#include "fake_player.h"
#include "linux/audio_sample_output_impl.h"
#include "pitch_tempo_audio_filter.h"
#include "sink_recorder.h"
#include "test_signals.h"

using namespace vell_audio;
using namespace vell_audio_test;
using Clock = std::chrono::steady_clock;

namespace {

// The second field of statm counts resident pages, so the page size in KiB scales it: with
// 4096-byte pages, 1000 pages give 4000 KiB.
long ResidentKiB() {
    std::ifstream statm("/proc/self/statm");
    long size = 0, resident = 0;
    statm >> size >> resident;
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

}  // namespace

int main(int argc, char** argv) {
    const int seconds = argc > 1 ? std::atoi(argv[1]) : 600;
    constexpr unsigned kRate = 48000;
    const std::string sink = TestSink();
    if (sink.empty()) {
        std::fprintf(stderr, "no test sound server: source tools/lib/services.sh; vell_start_services\n");
        return 2;
    }
    auto song = Sine(220, 0.3, 2, kRate, kRate * 120);
    const auto upper = Sine(330, 0.2, 2, kRate, kRate * 120);
    for (size_t i = 0; i < song.size(); ++i) song[i] = static_cast<short>(song[i] + upper[i]);
    // Two interleaved shorts make one frame, so positions and seek targets below are in frames:
    // 120 s gives 5,760,000.
    const long long songFrames = static_cast<long long>(song.size() / 2);
    FakePlayer player(song, 2);

    // Every core but one busy.
    std::atomic<bool> stop{false};
    std::vector<std::thread> busy;
    // hardware_concurrency may return 0; the floor of 1 keeps the unsigned cores - 1 printed below
    // from wrapping.
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    for (unsigned i = 0; i + 1 < cores; ++i)
        busy.emplace_back([&] {
            // volatile keeps the compiler from dropping the additions, whose result nobody reads.
            volatile unsigned long x = 0;
            while (!stop) x = x + 1;
        });

    // Stall watch: a thread that wakes every 10 ms and notes how late it is.
    std::atomic<long long> worstStallUs{0};
    std::vector<std::pair<double, double>> stalls;  // (time s, stall ms)
    std::mutex stallsMutex;
    const auto start = Clock::now();
    std::thread watch([&] {
        auto next = Clock::now();
        while (!stop) {
            next += std::chrono::milliseconds(10);
            std::this_thread::sleep_until(next);
            const long long late = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - next).count();
            // Only this thread writes the maximum, so a plain compare and store is enough; the
            // main thread just reads it.
            if (late > worstStallUs) worstStallUs = late;
            if (late > 150000) {
                std::lock_guard<std::mutex> g(stallsMutex);
                stalls.push_back({std::chrono::duration<double>(Clock::now() - start).count(), late / 1000.0});
            }
            // Restarts the schedule from now, so one stall is noted once. Without it, a 200 ms
            // stall would be followed by catch-up wakes 190, 180, 170 and 160 ms late, each listed
            // as a stall of its own.
            if (late > 0) next = Clock::now();
        }
    });

    AudioSampleContent format;
    format.Assign(std::vector<unsigned char>(4), 2, kRate);
    std::unique_ptr<AudioSampleOutputInterface> chain(CreateAudioSampleOutput(format, player, ""));
    player.SetOutput(chain.get());
    chain->SetOutputDeviceByUid(sink.c_str());
    auto* output = dynamic_cast<AudioSampleOutputImpl*>(static_cast<PitchTempoAudioFilter*>(chain.get())->GetOutput());
    std::printf("threads real-time: %s; %u busy threads\n", output->ThreadsAreRealtime() ? "yes" : "no", cores - 1);
    chain->FillOutputBuffers();
    chain->Start();

    // The fixed seed gives the same sequence of random numbers in every run, though the song
    // positions they act on still depend on timing.
    std::mt19937 random(12345);
    long warmRss = 0;
    long long lastUnderflows = 0;
    int actions = 0;
    while (std::chrono::duration<double>(Clock::now() - start).count() < seconds) {
        std::this_thread::sleep_for(std::chrono::milliseconds(700 + random() % 1300));
        const double now = std::chrono::duration<double>(Clock::now() - start).count();
        const long long position = player.Position();
        // Goes back to second 1 once the output no longer should run or fewer than 10 s of song
        // remain, so the soak keeps playing whatever the last action did.
        if (!chain->GetOutputShouldRun() || position > songFrames - kRate * 10) {
            player.Seek(kRate, true);
        } else {
            switch (random() % 4) {
            case 0: {
                // Tempo runs from 0.80 to 1.20 in steps of 0.01, half-steps from -3 to 3. The cast
                // comes before the subtraction because an unsigned 0 - 3 would wrap.
                const double tempo = 0.8 + (random() % 41) / 100.0;
                const int halfSteps = static_cast<int>(random() % 7) - 3;
                player.SetFactorsFrom(position + kRate / 2, tempo, halfSteps);
                break;
            }
            case 1:
                // Lands between second 1 and just under second 101 of the 120, clear of the last
                // 10 s that trigger the restart above.
                player.Seek(kRate + static_cast<long long>(random() % static_cast<unsigned>(songFrames - kRate * 20)), true);
                break;
            case 2:
                player.SetVamp(position + kRate, position + kRate * 3, 1 + static_cast<int>(random() % 2));
                break;
            default:
                player.SetFactorsFrom(position + kRate / 2, 1.0, 0);
                break;
            }
        }
        ++actions;
        // Taken once, after 20 s, so start-up allocations don't count as growth; a shorter run
        // leaves it at 0.
        if (warmRss == 0 && now > 20) warmRss = ResidentKiB();
        const long long underflows = output->GetUnderflowCount();
        // The count is polled once per action, so the printed time can trail the underflow by
        // about 2 s, and the stall beside it is the longest of the whole run so far.
        if (underflows != lastUnderflows) {
            std::printf("%.1f s: underflow (total %lld); longest stall so far %.1f ms\n", now, underflows,
                        worstStallUs.load() / 1000.0);
            lastUnderflows = underflows;
        }
    }
    const long endRss = ResidentKiB();
    // Read while the chain still exists, since output points into it and the teardown follows.
    const long long underflows = output->GetUnderflowCount();
    chain->Stop(true);
    chain->PrepareForExit();
    chain.reset();
    // The busy threads spin until the chain is gone, so the load covers the whole playback. Every
    // thread must be joined before main returns, as destroying a joinable std::thread terminates
    // the process.
    stop = true;
    for (auto& t : busy) t.join();
    watch.join();
    std::printf("soak of %d s, %d changes (tempo/transposition, seeks, vamps)\n", seconds, actions);
    std::printf("underflows: %lld\n", underflows);
    std::printf("resident memory: %ld KiB after warm-up, %ld KiB at the end (%+ld KiB)\n", warmRss, endRss,
                endRss - warmRss);
    std::printf("longest stall of the process: %.1f ms\n", worstStallUs.load() / 1000.0);
    // The watch thread has been joined, so the list can be read without its mutex.
    for (auto& s : stalls) std::printf("  stall over 150 ms at %.1f s: %.1f ms\n", s.first, s.second);
    return underflows == 0 ? 0 : 1;
}
