// "Play() to first heard sample", heard at the sink's monitor: the real player
// on a generated show beside a bare libpulse client that writes a click with the
// player's buffer settings (a tenth of a second a segment: three segments'
// target length, one segment's prebuffer and minimum request) to the same
// private sink. Reference and player take turns round by round; each pair gives
// a difference (player - reference). Cases: 100 % and 80 % with two half-steps
// up, each from a fresh load and on a restart (Stop, half a second, Play).
// Run with a sound server (tools/test's services, or the user's session):
//   build/bin/first_sound_bench [rounds]
#include <pulse/error.h>
#include <pulse/simple.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "cl/events.h"
#include "support/recording.h"
#include "support/test_show.h"
#include "vell_player/ad2_audio_interface.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;
using namespace player_test;

// A tenth of a second in frames. The buffer sizes below are in bytes, hence the factor 4: two
// channels of two bytes each.
constexpr int kSegmentFrames = kRate / 10;

// Reads the first field, the one-minute average; it stays 0 if the file cannot be read.
double LoadAverage()
{
    std::ifstream in("/proc/loadavg");
    double load = 0;
    in >> load;
    return load;
}

// The reference: a bare client with the player's buffer settings; returns the
// moment just before its first frame was handed over.
Clock::time_point ReferenceClick(const std::string& sink)
{
    pa_sample_spec spec{PA_SAMPLE_S16LE, uint32_t(kRate), 2};
    pa_buffer_attr attr{};
    attr.maxlength = kSegmentFrames * 4 * 4;
    attr.tlength = kSegmentFrames * 4 * 3;
    // Playback starts once one segment is queued. The click is two segments long, so the write
    // passes this mark by itself.
    attr.prebuf = kSegmentFrames * 4;
    attr.minreq = kSegmentFrames * 4;
    // The value -1 leaves the choice to the server; this field matters only for recording streams.
    attr.fragsize = uint32_t(-1);
    int error = 0;
    pa_simple* client = pa_simple_new(nullptr, "first sound reference", PA_STREAM_PLAYBACK, sink.c_str(), "click",
                                      &spec, nullptr, &attr, &error);
    if (client == nullptr) {
        std::fprintf(stderr, "the reference cannot reach the sound server: %s\n", pa_strerror(error));
        std::exit(1);
    }
    std::vector<short> frames(size_t(kSegmentFrames) * 2 * 2);
    // The sine starts at zero but rises at once: at 48000 Hz the second frame is already about
    // 921, well above the threshold of 33 that firstSound uses.
    for (size_t i = 0; i < frames.size() / 2; ++i)
        frames[2 * i] = frames[2 * i + 1] = short(16000 * std::sin(2 * M_PI * 440.0 * double(i) / kRate));
    // Taken after the connection is made, so connecting does not count towards the reference's
    // delay.
    const auto called = Clock::now();
    pa_simple_write(client, frames.data(), frames.size() * 2, &error);
    // Waits until the click has been played; freeing the stream straight after the write could cut
    // it off.
    pa_simple_drain(client, &error);
    pa_simple_free(client);
    return called;
}

// Results of one case in milliseconds. The three vectors run in parallel, with one entry per pair.
struct Figures {
    std::vector<double> ours, reference, difference;
};

// Nearest-rank percentile on a sorted copy. With 10 values, p = 0.95 gives int(8.55 + 0.5) = 9,
// the largest, and p = 0.5 gives index 5, the sixth. Without values the result is NAN.
double Percentile(std::vector<double> values, double p)
{
    if (values.empty())
        return NAN;
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, size_t(p * double(values.size() - 1) + 0.5))];
}

}  // namespace

int main(int argc, char** argv)
{
    const int rounds = argc > 1 ? std::atoi(argv[1]) : 10;
    if (!SinkRecorder::Available()) {
        std::fprintf(stderr, "first_sound_bench needs a sound server, VELL_TEST_SINK and parec "
                             "(source tools/lib/services.sh; vell_start_services)\n");
        return 1;
    }
    PrivateSink sink;
    TestShow show({{"1", "Plain", 24, 0, 0, 2, true}, {"2", "Stretched", 24, 0, 0, 2, true}});
    CL::ChangeLog log;
    // Both changes span ticks 0 to 24 bars and make song 2 the "80 % +2" case. The log is written
    // before the player is created on the same folders.
    CL::SongLog& stretched = log.SongLogFor("2");
    stretched.Append(std::make_shared<CL::TempoScale>(0, kTicksPerBar * 24, "T", 0.8));
    stretched.Append(std::make_shared<CL::Transpose>(0, kTicksPerBar * 24, "P", 2));
    show.WriteLog(log);
    vell::player::PlayerOptions options;
    options.outputDeviceUid = sink.name();
    std::unique_ptr<Interface> player(vell::CreatePlayer(show.folder(), show.dataFolder(), nullptr, options));

    // Started before the calibration click and stopped after the last round, so one recording
    // holds every sound and a single click is enough to place them all.
    SinkRecorder recorder(sink.name(), 20);
    const Clock::time_point clickHeard = PlayCalibrationClick(sink.name());
    std::this_thread::sleep_for(300ms);

    // One timed start of sound. Calls are stored strictly as reference, then player, and the
    // evaluation below relies on that order; kase indexes both names and figures.
    struct Call {
        int kase;
        bool reference;
        Clock::time_point at;
        double load;
    };
    std::vector<Call> calls;
    const char* names[] = {"100 %, fresh load", "100 %, restart", "80 % +2, fresh load", "80 % +2, restart"};
    for (int round = 0; round < rounds; ++round) {
        for (int kase = 0; kase < 4; ++kase) {
            // Braced initialisers are evaluated left to right, so the load is read after the
            // reference click has finished.
            calls.push_back({kase, true, ReferenceClick(sink.name()), LoadAverage()});
            std::this_thread::sleep_for(400ms);
            const bool restart = kase % 2 == 1;
            // Cases 0 and 1 use song 1, cases 2 and 3 song 2; the odd ones are restarts. Case 3 is
            // therefore the stretched song, restarted.
            player->LoadSong(kase < 2 ? "1" : "2");
            if (restart) {
                player->Play();
                std::this_thread::sleep_for(1000ms);
                player->Stop();
            }
            // Both kinds of case wait here. For a restart it also lets the sound of the first run
            // fade, so that it is not taken for the start being measured.
            std::this_thread::sleep_for(500ms);
            // Taken before the call, so the time spent inside Play() counts, just as the reference
            // counts its write.
            const auto at = Clock::now();
            player->Play();
            calls.push_back({kase, false, at, LoadAverage()});
            std::this_thread::sleep_for(600ms);
            player->Stop();
            std::this_thread::sleep_for(400ms);
        }
    }
    // Gives the last sounds time to reach the recorder before it stops.
    std::this_thread::sleep_for(300ms);
    const std::vector<short> frames = recorder.Stop();
    player->Shutdown();

    // The click's frame in the recording ties the steady clock to frame numbers; without it no
    // call could be placed.
    const long long click = FindClick(frames);
    if (click < 0) {
        std::fprintf(stderr, "the calibration click was not recorded\n");
        return 1;
    }
    // Turns a clock time into a frame number: a call 2 s after clickHeard lies 2 * kRate frames
    // after the click.
    auto frameAt = [&](Clock::time_point t) {
        return click + std::llround(std::chrono::duration<double>(t - clickHeard).count() * kRate);
    };
    auto firstSound = [&](Clock::time_point t) {
        // The search begins 50 ms before the call, which leaves room for a small error in the
        // calibration; a result can therefore be slightly negative. Samples are interleaved, so 2
        // * i is the left one of frame i.
        const long long from = std::max(0LL, frameAt(t) - kRate / 20);
        for (long long i = from; size_t(2 * i) < frames.size(); ++i)
            if (std::abs(int(frames[size_t(2 * i)])) > 33)  // -60 dBFS
                return 1000.0 * double(i - frameAt(t)) / kRate;
        return double(NAN);
    };
    Figures figures[4];
    double loadSum = 0;
    // Steps by pairs: k is the reference and k + 1 the player's call of the same case.
    for (size_t k = 0; k + 1 < calls.size(); k += 2) {
        const double reference = firstSound(calls[k].at);
        const double ours = firstSound(calls[k + 1].at);
        Figures& f = figures[calls[k].kase];
        f.reference.push_back(reference);
        f.ours.push_back(ours);
        // Positive when the player was heard later: 95 ms against 80 ms gives 15.
        f.difference.push_back(ours - reference);
        loadSum += calls[k].load + calls[k + 1].load;
    }
    std::printf("Play() to first heard sample at the sink's monitor, %d rounds, mean load %.1f on %u cores\n", rounds,
                loadSum / double(calls.size()), std::thread::hardware_concurrency());
    std::printf("%-22s %24s %24s %32s\n", "case", "player ms (med/p95)", "reference ms (med/p95)",
                "difference ms (min/med/p95/max)");
    for (int kase = 0; kase < 4; ++kase) {
        const Figures& f = figures[kase];
        // Percentile with p = 0.0 and p = 1.0 picks the first and last sorted value, which gives
        // the minimum and maximum.
        std::printf("%-22s %11.1f / %-10.1f %11.1f / %-10.1f %7.1f / %6.1f / %6.1f / %6.1f\n", names[kase],
                    Percentile(f.ours, 0.5), Percentile(f.ours, 0.95), Percentile(f.reference, 0.5),
                    Percentile(f.reference, 0.95), Percentile(f.difference, 0.0), Percentile(f.difference, 0.5),
                    Percentile(f.difference, 0.95), Percentile(f.difference, 1.0));
    }
    return 0;
}
