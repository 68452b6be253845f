// Player figures: song load to ready against a bare libvorbisfile decode of the
// same file into memory (bare_vorbis_decode.h: a buffer with the engine's
// huge-page advice, on as many threads as the player's decode of a song loaded
// while nothing plays), both in this process (side by side, round by round with
// the order swapped every round, a ratio per pair and the load beside it),
// Play() to the first advance of the played clock, the time a volume call or a
// playhead query spends in the player while it plays through the time-stretch
// path, and processor use while stopped.
// Run with a PulseAudio server (tools/test's services, or the user's session).
#include <sys/resource.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <thread>
#include <tuple>
#include <vector>
#include <algorithm>

#include "cl/events.h"
#include "ogg_writer.h"
#include "bare_vorbis_decode.h"
#include "paired_rounds.h"
#include "audio_engine.h"
#include "support/test_show.h"
#include "vell_player/ad2_audio_interface.h"

namespace {

using Clock = std::chrono::steady_clock;

double Ms(Clock::duration d)
{
    return std::chrono::duration<double, std::milli>(d).count();
}

// Three minutes of stereo material that is not trivial to encode: chords and noise.
void WriteLongSong(const std::string& path)
{
    const int rate = player_test::kRate;
    const long long frames = 180LL * rate;
    std::vector<short> pcm(size_t(frames * 2));
    std::mt19937 random(1);
    std::uniform_real_distribution<double> noise(-1.0, 1.0);
    for (long long i = 0; i < frames; ++i) {
        double t = double(i) / rate;
        double chord = std::sin(2 * M_PI * 220 * t) + 0.6 * std::sin(2 * M_PI * 277.2 * t) + 0.4 * std::sin(2 * M_PI * 329.6 * t);
        double left = 0.2 * chord + 0.05 * noise(random);
        double right = 0.2 * chord * std::cos(t) + 0.05 * noise(random);
        pcm[size_t(2 * i)] = short(std::lround(left * 32767 * 0.8));
        pcm[size_t(2 * i + 1)] = short(std::lround(right * 32767 * 0.8));
    }
    vell_test::WriteOggVorbis(path, pcm, 2, rate);
}

double MedianOf(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

}  // namespace

int main()
{
    player_test::TestShow show({{"1", "Short", 2}, {"2", "Long", 2}});
    const std::string longSong = show.folder() + "/data/song2.ogg";
    WriteLongSong(longSong);

    // 1. Song load against a bare decode of the same file, alternately round by
    //    round; a ratio per pair. The song loaded before is the short one, so
    //    every round loads (and decodes) the long one afresh. Nothing plays, so
    //    the player decodes on DecodeThreadsWhileSilent threads: the bare decode
    //    takes as many.
    constexpr double kLoadTarget = 1.10;
    const int threads = vell_audio::DecodeThreadsWhileSilent();
    auto player = vell::CreatePlayer(show.folder(), show.dataFolder(), nullptr);
    std::printf("song load and bare decode on %d decode thread%s each; machine load before: %s\n", threads,
                threads == 1 ? "" : "s", bench::MachineLoad().c_str());
    std::vector<double> reference, loads, ratios;
    for (int round = 0; round < 7; ++round) {
        double ref = 0, load = 0;
        auto runBare = [&] {
            auto start = Clock::now();
            const bench::BareDecode decoded = bench::BareVorbisDecode(longSong, threads);
            ref = Ms(Clock::now() - start);
            if (decoded.frames <= 0) {
                std::fprintf(stderr, "the bare decode failed\n");
                std::exit(1);
            }
        };
        auto runLoad = [&] {
            player->LoadSong("1");
            auto start = Clock::now();
            player->LoadSong("2");
            load = Ms(Clock::now() - start);
        };
        bench::RunPair(round, runBare, runLoad);
        reference.push_back(ref);
        loads.push_back(load);
        ratios.push_back(load / ref);
        std::printf("round %d: load %.1f ms, bare decode %.1f ms, ratio %.2f; load %s\n", round + 1, load, ref,
                    load / ref, bench::MachineLoad().c_str());
    }
    bench::PrintRatios("song load / bare decode", ratios);
    const double loadRatio = bench::Percentile(ratios, 0.5);
    std::printf("load 3-minute song: median %.1f ms (bare decode into a buffer with the engine's huge-page advice, "
                "median %.1f ms; %d decode thread%s each); load / bare decode median %.2f per pair (target <= %.2f): "
                "%s; load %s\n",
                MedianOf(loads), MedianOf(reference), threads, threads == 1 ? "" : "s", loadRatio, kLoadTarget,
                loadRatio <= kLoadTarget ? "met" : "MISSED", bench::MachineLoad().c_str());

    // 2. Play() to the first advance of the played clock.
    auto firstAdvance = [&](bool stretched) {
        std::vector<double> samples, returns;
        for (int i = 0; i < 7; ++i) {
            player->Stop();
            player->Seek(0);
            unsigned before = player->GetTickIndex();
            auto start = Clock::now();
            player->Play();
            returns.push_back(Ms(Clock::now() - start));
            while (player->GetTickIndex() == before && Clock::now() - start < std::chrono::seconds(2))
                std::this_thread::sleep_for(std::chrono::microseconds(200));
            samples.push_back(Ms(Clock::now() - start));
        }
        player->Stop();
        std::printf("Play() to first clock advance%s: median %.1f ms (limit 50 ms; Play() itself returns after %.1f ms)\n",
                    stretched ? " at 80%, +2 half-steps (time-stretch path)" : " at 100%, 0 half-steps",
                    MedianOf(samples), MedianOf(returns));
    };
    firstAdvance(false);
    CL::ChangeLog log = player_test::TestShow::LogWith(
        "2", {std::make_shared<CL::TempoScale>(0, 1000000, "T", 0.8), std::make_shared<CL::Transpose>(0, 1000000, "P", 2)});
    show.WriteLog(log, 1, 1);
    player->SetChangelogFilename("Test-1.1.logdata");
    firstAdvance(true);

    // 3. Control calls while the fill thread works: 2000 volume calls and
    //    playhead queries at 1 kHz while the time-stretched song plays.
    {
        auto percentiles = [](std::vector<double> v) {
            std::sort(v.begin(), v.end());
            return std::make_tuple(v[v.size() / 2], v[v.size() * 99 / 100], v.back());
        };
        std::vector<double> volume, tick;
        player->Stop();
        player->Seek(0);
        player->Play();
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        for (int i = 0; i < 2000; ++i) {
            auto start = Clock::now();
            player->SetVolume(i % 2 ? 0.9 : 1.0);
            auto between = Clock::now();
            (void)player->GetTickIndex();
            auto end = Clock::now();
            volume.push_back(Ms(between - start));
            tick.push_back(Ms(end - between));
            std::this_thread::sleep_until(start + std::chrono::milliseconds(1));
        }
        player->Stop();
        auto [v50, v99, vmax] = percentiles(volume);
        auto [t50, t99, tmax] = percentiles(tick);
        std::printf("SetVolume while playing (time-stretch path): p50 %.3f ms, p99 %.3f ms, max %.3f ms\n", v50, v99, vmax);
        std::printf("GetTickIndex while playing (time-stretch path): p50 %.3f ms, p99 %.3f ms, max %.3f ms\n", t50, t99, tmax);
    }

    // 4. Processor use while stopped.
    rusage before{}, after{};
    getrusage(RUSAGE_SELF, &before);
    std::this_thread::sleep_for(std::chrono::seconds(30));
    getrusage(RUSAGE_SELF, &after);
    auto seconds = [](const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
    double used = seconds(after.ru_utime) - seconds(before.ru_utime) + seconds(after.ru_stime) - seconds(before.ru_stime);
    std::printf("processor while stopped: %.3f %% of one core over 30 s (limit 0.5 %%)\n", used / 30.0 * 100.0);
    player->Shutdown();
    return 0;
}
