// A song change on the real player, heard at a private sink's monitor. The
// player is called as the window calls it (keys, clicks, OSC and MIDI all reach
// it on the GUI thread), so how long a call holds its caller is how long the
// window stalls for it. Round by round, the order swapped every round:
//   reference: Play of the current song, no change: how long the caller was
//              held, and Play to the first sound heard;
//   3 min / 20 min / 3 h 22 min: a change to a 3-minute or a 20-minute song,
//              or to a 3-minute or a 3 h 22 min 53 s song at 44.1 kHz (the
//              longest a song may be; the others are at 48 kHz, and a change of
//              rate makes a new output stream), with Play made right after it:
//              the longer of the two calls' holds, and the change to the first
//              sound heard, at the song's start; and the 20-minute song again
//              with its tempo at 200 % and at 50 % (an edit over the whole song).
//              The 3-minute song at the same rate is the reference of each long
//              one: each round's first sound of a long song less that round's of
//              its 3-minute song, against the goal of 150 ms.
//   away from 20 min: the change that leaves the 20-minute song (its audio let
//              go), its hold only.
// Then a jump 15 minutes into the 20-minute song right after its change (audio
// not decoded yet), counting the reads that had to wait for their audio, and
// the resident memory after the first change and after --changes changes (500
// unless given) at 5 a second, against the goal of 50 MiB.
// Then Next from the 20-minute song marked attacca (the song after it prepared
// beside) beside Next from the same song not marked, round by round, the order
// swapped every round: the caller's hold, against the goal of 5 ms.
// Then the start (the player made, as the program makes it before its window
// opens) on a show whose current song lasts 3 h 22 min 53 s (44.1 kHz stereo,
// just under the 2 GiB a song may take) beside the same show with a 3-minute
// song, each start in a process of its own, --start-rounds pairs (2 unless
// given), the order swapped every pair: how long the start held its caller,
// when the song was loaded, and the process's peak resident memory once the
// song's audio is in whole, against the goals of the short start + 1 s and
// 2.3 GiB. --start-minutes M makes the long song M minutes instead.
// It exits with status 2 when a goal is not met.
// Run with a sound server (tools/bench-shell, or tools/test's services):
//   build/bin/song_change_bench [--rounds N] [--changes N] [--start-rounds N] [--start-minutes M]
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "audio_sample_content.h"
#include "cl/events.h"
#include "paired_rounds.h"
#include "support/player_probe.h"
#include "support/recording.h"
#include "support/test_show.h"
#include "vell_player/ad2_audio_interface.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;
using namespace player_test;

constexpr double kSilence = 33;  // -60 dBFS
constexpr double kStallGoalMs = 50;
constexpr double kFirstSoundGoalMs = 150;
constexpr double kMemoryGoalMiB = 50;
constexpr double kAttaccaNextGoalMs = 5;
constexpr double kStartGoalExtraMs = 1000;
constexpr double kStartPeakGoalMiB = 2.3 * 1024;

double LoadAverage()
{
    std::ifstream in("/proc/loadavg");
    double load = 0;
    in >> load;
    return load;
}

double StatusMiB(const char* field)
{
    std::ifstream in("/proc/self/status");
    std::string line;
    const size_t length = std::strlen(field);
    while (std::getline(in, line))
        if (line.rfind(field, 0) == 0)
            return std::atof(line.c_str() + length) / 1024.0;
    return -1;
}

double ResidentMiB() { return StatusMiB("VmRSS:"); }

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

double Median(std::vector<double> values)
{
    if (values.empty())
        return NAN;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

double Max(const std::vector<double>& values)
{
    return values.empty() ? NAN : *std::max_element(values.begin(), values.end());
}

// One timed case: how long the caller was held, and the moment the sound was asked for.
struct Run {
    int kase;
    double heldMs;
    Clock::time_point asked;
    double load;
    int round;
};

// One start, in this process (the bench run again with --start-child): the player
// made on the show, as the program makes it while its window waits, then its first
// song loaded and decoded whole. Writes "<held ms> <loaded ms> <peak MiB>" to `result`.
int StartChild(const std::string& showFolder, const std::string& dataFolder, const std::string& sink,
               const std::string& result)
{
    vell::player::PlayerOptions options;
    options.outputDeviceUid = sink;
    NotificationLog log;
    const Clock::time_point asked = Clock::now();
    std::unique_ptr<Interface> player(vell::CreatePlayer(showFolder, dataFolder, nullptr, options));
    const double held = Ms(Clock::now() - asked);
    const bool loaded = log.WaitFor(15, {}, 600000);
    const double loadedMs = Ms(Clock::now() - asked);
    // The rest of the song's audio comes in beside: until the resident memory stops growing.
    double resident = ResidentMiB();
    for (int i = 0; i < 1200; ++i) {
        std::this_thread::sleep_for(500ms);
        const double now = ResidentMiB();
        if (now < resident + 2)
            break;
        resident = now;
    }
    const double peak = StatusMiB("VmHWM:");
    player->Shutdown();
    std::ofstream out(result);
    out << held << " " << (loaded ? loadedMs : NAN) << " " << peak << "\n";
    return 0;
}

struct StartFigures {
    double heldMs = NAN;
    double loadedMs = NAN;
    double peakMiB = NAN;
};

StartFigures RunStart(const char* self, const TestShow& show, const std::string& sink)
{
    const std::string result = show.dataFolder() + "/start-result.txt";
    std::remove(result.c_str());
    StartFigures figures;
    if (bench::RunDirect({self, "--start-child", show.folder(), show.dataFolder(), sink, result}) != 0)
        return figures;
    std::ifstream in(result);
    in >> figures.heldMs >> figures.loadedMs >> figures.peakMiB;
    return figures;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc == 6 && std::strcmp(argv[1], "--start-child") == 0)
        return StartChild(argv[2], argv[3], argv[4], argv[5]);
    int rounds = 4;
    int changes = 500;
    int startRounds = 2;
    double startMinutes = 12173.0 / 60;  // 3:22:53
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--rounds") == 0)
            rounds = std::atoi(argv[i + 1]);
        else if (std::strcmp(argv[i], "--changes") == 0)
            changes = std::atoi(argv[i + 1]);
        else if (std::strcmp(argv[i], "--start-rounds") == 0)
            startRounds = std::atoi(argv[i + 1]);
        else if (std::strcmp(argv[i], "--start-minutes") == 0)
            startMinutes = std::atof(argv[i + 1]);
    }
    if (!SinkRecorder::Available()) {
        std::fprintf(stderr, "song_change_bench needs a sound server, VELL_TEST_SINK and parec "
                             "(source tools/lib/services.sh; vell_start_services)\n");
        return 1;
    }
    PrivateSink sink;
    // Sweeps of 8 s repeated: 360 bars are 3 minutes, 2400 bars 20 minutes, and
    // 24,346 bars at 44.1 kHz 3 h 22 min 53 s, just within the 2 GiB a song may take.
    TestShow show({{"1", "Three minutes", 16, 0, 0, 2, true, 360},
                   {"2", "Twenty minutes", 16, 0, 0, 2, true, 2400},
                   {"3", "Home", 16, 0, 0, 2, true, 360},
                   {"4", "Three hours", 16, 0, 44100, 2, true, 24346},
                   {"5", "Twenty minutes at 200 %", 16, 0, 0, 2, true, 2400},
                   {"6", "Twenty minutes at 50 %", 16, 0, 0, 2, true, 2400},
                   {"7", "Three minutes at 44.1 kHz", 16, 0, 44100, 2, true, 360}});
    {
        CL::ChangeLog edits = TestShow::LogWith("5", {std::make_shared<CL::TempoScale>(0, 2401 * kTicksPerBar, "T", 2.0f)});
        edits.SongLogFor("6").Append(std::make_shared<CL::TempoScale>(0, 2401 * kTicksPerBar, "T", 0.5f));
        show.WriteLog(edits);
    }
    vell::player::PlayerOptions options;
    options.outputDeviceUid = sink.name();
    NotificationLog log;
    std::unique_ptr<Interface> player(vell::CreatePlayer(show.folder(), show.dataFolder(), nullptr, options));
    auto loaded = [&](const std::string& song) {
        return log.WaitFor(15, [&](const Notification& n) { return n.text == song; }, 60000);
    };
    // How long the change held its caller.
    auto goHome = [&] {
        log.Clear();
        const Clock::time_point asked = Clock::now();
        player->LoadSong("3");
        const double held = Ms(Clock::now() - asked);
        loaded("3");
        std::this_thread::sleep_for(1500ms);  // the song before is decoded and let go
        return held;
    };

    SinkRecorder recorder(sink.name(), 20);
    const Clock::time_point clickHeard = PlayCalibrationClick(sink.name());
    std::this_thread::sleep_for(300ms);
    goHome();

    const char* names[] = {"reference (no change)",      "change to 3 min",           "change to 20 min",
                           "change to 3 min, 44.1 kHz",  "change to 3 h 22 min, 44.1", "change to 20 min at 200 %",
                           "change to 20 min at 50 %",   "change away from 20 min"};
    const char* songOf[] = {"", "1", "2", "7", "4", "5", "6"};
    // The 3-minute song each long song is measured against (-1: none).
    const int referenceOf[] = {-1, -1, 1, -1, 3, 1, 1};
    constexpr int kAway = 7;
    std::vector<Run> runs;
    for (int round = 0; round < rounds; ++round) {
        for (int step = 0; step < kAway; ++step) {
            const int kase = round % 2 == 0 ? step : kAway - 1 - step;
            const double load = LoadAverage();
            double held = 0;
            const Clock::time_point asked = Clock::now();
            if (kase > 0) {
                player->LoadSong(songOf[kase]);
                held = Ms(Clock::now() - asked);
            }
            const Clock::time_point play = Clock::now();
            player->Play();
            held = std::max(held, Ms(Clock::now() - play));
            std::this_thread::sleep_for(800ms);
            player->Stop();
            runs.push_back({kase, held, kase > 0 ? asked : play, load, round});
            std::this_thread::sleep_for(400ms);
            if (kase > 0) {
                const double away = goHome();
                if (kase == 2)
                    runs.push_back({kAway, away, Clock::now(), load, round});
            }
        }
    }

    // A jump into audio not decoded yet, right after the change.
    const long long waitedBefore = vell_audio::AudioSampleContent::ReadsThatWaited();
    log.Clear();
    player->LoadSong("2");
    player->Play();
    std::this_thread::sleep_for(300ms);
    player->Seek(unsigned(1800) * kTicksPerBar);  // 15 minutes in
    std::this_thread::sleep_for(800ms);
    player->Stop();
    const long long jumpWaits = vell_audio::AudioSampleContent::ReadsThatWaited() - waitedBefore;
    std::this_thread::sleep_for(300ms);
    const std::vector<short> frames = recorder.Stop();

    const long long click = FindClick(frames);
    if (click < 0) {
        std::fprintf(stderr, "the calibration click was not recorded\n");
        return 1;
    }
    auto firstSoundMs = [&](Clock::time_point t) {
        const long long at = click + std::llround(std::chrono::duration<double>(t - clickHeard).count() * kRate);
        for (long long i = std::max(0LL, at); size_t(2 * i) < frames.size(); ++i)
            if (std::abs(double(frames[size_t(2 * i)])) > kSilence)
                return 1000.0 * double(i - at) / kRate;
        return double(NAN);
    };
    std::vector<double> held[kAway + 1], sound[kAway + 1];
    std::vector<double> soundByRound[kAway];
    for (auto& byRound : soundByRound)
        byRound.assign(size_t(rounds), NAN);
    double loadSum = 0;
    for (const Run& run : runs) {
        held[run.kase].push_back(run.heldMs);
        if (run.kase < kAway) {
            sound[run.kase].push_back(firstSoundMs(run.asked));
            soundByRound[run.kase][size_t(run.round)] = sound[run.kase].back();
        }
        loadSum += run.load;
    }
    bool allMet = true;
    std::printf("Song change: the caller's (the window's) longest hold and the first sound heard, %d rounds, "
                "mean load %.1f on %u cores\n",
                rounds, loadSum / double(std::max<size_t>(1, runs.size())), std::thread::hardware_concurrency());
    std::printf("%-24s %26s %30s\n", "case", "held ms (median / max)", "first sound ms (median / max)");
    for (int kase = 0; kase < kAway; ++kase)
        std::printf("%-24s %12.1f / %-12.1f %14.1f / %-14.1f\n", names[kase], Median(held[kase]), Max(held[kase]),
                    Median(sound[kase]), Max(sound[kase]));
    for (int kase = 1; kase < kAway; ++kase) {
        if (referenceOf[kase] >= 0)
            continue;
        const bool met = Max(held[kase]) <= kStallGoalMs;
        allMet = allMet && met;
        std::printf("%s: held %.1f x the reference's longest; goal held <= %.0f ms: %s\n", names[kase],
                    Max(held[kase]) / std::max(0.001, Max(held[0])), kStallGoalMs, met ? "met" : "not met");
    }
    for (int kase = 1; kase < kAway; ++kase) {
        if (referenceOf[kase] < 0)
            continue;
        // Each round's long song against that round's 3-minute song at its rate.
        const int reference = referenceOf[kase];
        std::vector<double> beyond;
        std::string perRound;
        for (int round = 0; round < rounds; ++round) {
            const double d = soundByRound[kase][size_t(round)] - soundByRound[reference][size_t(round)];
            beyond.push_back(std::isnan(d) ? 1e9 : d);
            char text[32];
            std::snprintf(text, sizeof text, "%s%+.0f", round == 0 ? "" : ", ", d);
            perRound += text;
        }
        const bool met = Max(held[kase]) <= kStallGoalMs && Max(beyond) <= kFirstSoundGoalMs;
        allMet = allMet && met;
        std::printf("%s: held %.1f x the reference's longest; first sound beyond %s's, round by "
                    "round: %s ms; goal held <= %.0f ms and sound <= 3 min + %.0f ms: %s\n",
                    names[kase], Max(held[kase]) / std::max(0.001, Max(held[0])), names[reference] + 10,
                    perRound.c_str(), kStallGoalMs, kFirstSoundGoalMs, met ? "met" : "not met");
    }
    allMet = allMet && Max(held[kAway]) <= kStallGoalMs;
    std::printf("%-24s %12.1f / %-12.1f; %.1f x the reference's longest; goal held <= %.0f ms: %s\n", names[kAway],
                Median(held[kAway]), Max(held[kAway]), Max(held[kAway]) / std::max(0.001, Max(held[0])), kStallGoalMs,
                Max(held[kAway]) <= kStallGoalMs ? "met" : "not met");
    std::printf("jump 15 min into the 20-minute song 0.3 s after its change: %lld reads waited for audio not yet "
                "decoded\n",
                jumpWaits);

    // Memory: many changes at 5 a second.
    double first = -1;
    const char* cycle[] = {"1", "2", "3"};
    const Clock::time_point start = Clock::now();
    for (int i = 0; i < changes; ++i) {
        player->LoadSong(cycle[i % 3]);
        std::this_thread::sleep_until(start + std::chrono::milliseconds(200 * (i + 1)));
        if (i == 0)
            first = ResidentMiB();
    }
    log.Clear();
    player->LoadSong("3");
    loaded("3");
    std::this_thread::sleep_for(2s);
    const double last = ResidentMiB();
    std::printf("resident memory after the first change %.0f MiB, after %d changes at 5 a second %.0f MiB "
                "(+%.0f MiB; goal <= %.0f MiB: %s), load %.1f\n",
                first, changes, last, last - first, kMemoryGoalMiB, last - first <= kMemoryGoalMiB ? "met" : "not met",
                LoadAverage());
    allMet = allMet && last - first <= kMemoryGoalMiB;

    // Next from the 20-minute song, marked attacca or not, once it is decoded and
    // (marked) the song after it prepared.
    std::vector<double> nextHeld[2];
    double nextLoad = 0;
    for (int round = 0; round < rounds; ++round) {
        for (int step = 0; step < 2; ++step) {
            const int marked = round % 2 == 0 ? step : 1 - step;
            player->SetAttacca("2", static_cast<unsigned char>(marked));
            log.Clear();
            player->LoadSong("2");
            loaded("2");
            std::this_thread::sleep_for(8s);  // decoded whole, the song after it prepared
            nextLoad += LoadAverage();
            const Clock::time_point asked = Clock::now();
            player->NextSong();
            nextHeld[marked].push_back(Ms(Clock::now() - asked));
            loaded("3");
            std::this_thread::sleep_for(1500ms);
        }
    }
    player->SetAttacca("2", 0);
    std::printf("Next from the 20-minute song, %d rounds, mean load %.1f\n", rounds,
                nextLoad / std::max(1, 2 * rounds));
    std::printf("%-24s %12.2f / %-12.2f\n", "not marked (reference)", Median(nextHeld[0]), Max(nextHeld[0]));
    std::printf("%-24s %12.2f / %-12.2f %.1f x the reference's longest; goal held <= %.0f ms: %s\n",
                "marked attacca", Median(nextHeld[1]), Max(nextHeld[1]),
                Max(nextHeld[1]) / std::max(0.001, Max(nextHeld[0])), kAttaccaNextGoalMs,
                Max(nextHeld[1]) <= kAttaccaNextGoalMs ? "met" : "not met");
    allMet = allMet && Max(nextHeld[1]) <= kAttaccaNextGoalMs;
    player->Shutdown();
    player.reset();

    // The start on a long current song beside the same on a 3-minute one, each in a process of its own.
    const int longBars = int(std::lround(startMinutes * 60 / kSecondsPerBar));
    TestShow longShow({{"1", "Long", 16, 0, 0, 2, true, longBars}, {"2", "Home", 16, 0, 0, 2, true, 360}}, 44100);
    TestShow shortShow({{"1", "Three minutes", 16, 0, 0, 2, true, 360}, {"2", "Home", 16, 0, 0, 2, true, 360}}, 44100);
    std::vector<StartFigures> starts[2];  // short, long
    std::vector<double> startLoads;
    for (int round = 0; round < startRounds; ++round) {
        startLoads.push_back(LoadAverage());
        bench::RunPair(
            round, [&] { starts[1].push_back(RunStart(argv[0], longShow, sink.name())); },
            [&] { starts[0].push_back(RunStart(argv[0], shortShow, sink.name())); });
    }
    double startLoad = 0;
    for (double load : startLoads)
        startLoad += load;
    std::printf("Start with the current song of %.0f min beside one of 3 min (44.1 kHz stereo), %d pairs, mean load "
                "%.1f:\n",
                startMinutes, startRounds, startLoad / std::max<size_t>(1, startLoads.size()));
    std::printf("%-8s %14s %14s %16s %14s\n", "pair", "held ms", "loaded ms", "peak MiB", "held - ref ms");
    double longestExtra = 0;
    double highestPeak = 0;
    for (int round = 0; round < startRounds; ++round) {
        const StartFigures& ref = starts[0][size_t(round)];
        const StartFigures& subject = starts[1][size_t(round)];
        const double extra = subject.heldMs - ref.heldMs;
        longestExtra = std::isnan(extra) ? INFINITY : std::max(longestExtra, extra);
        highestPeak = std::isnan(subject.peakMiB) ? INFINITY : std::max(highestPeak, subject.peakMiB);
        std::printf("%-8d %6.0f / %-6.0f %6.0f / %-6.0f %7.0f / %-7.0f %14.0f   (load %.1f)\n", round + 1,
                    subject.heldMs, ref.heldMs, subject.loadedMs, ref.loadedMs, subject.peakMiB, ref.peakMiB, extra,
                    startLoads[size_t(round)]);
    }
    std::printf("start on the long song: held at most %.0f ms beyond the 3-minute song's start (goal <= %.0f ms: "
                "%s), peak %.0f MiB (goal <= %.0f MiB: %s)\n",
                longestExtra, kStartGoalExtraMs, longestExtra <= kStartGoalExtraMs ? "met" : "not met", highestPeak,
                kStartPeakGoalMiB, highestPeak <= kStartPeakGoalMiB ? "met" : "not met");
    allMet = allMet && longestExtra <= kStartGoalExtraMs && highestPeak <= kStartPeakGoalMiB;
    if (!allMet)
        std::printf("a goal was not met\n");
    return allMet ? 0 : 2;
}
