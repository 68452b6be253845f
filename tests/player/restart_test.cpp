// Every way of starting again sounds at once and stays continuous, and the
// playhead follows what is heard: the real player plays a sweep (its frequency
// tells the position in the song) into a private sink, recorded at its monitor
// once by a recorder with a short buffer and once by one at parec's default
// latency, which makes the server raise the sink's latency for every client.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <iostream>
#include <sstream>
#include <string>
#include <thread>

#include "cl/events.h"
#include "player_test_support.h"

namespace {

using namespace player_test;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr int kBars = 24;                    // 12 s a song
constexpr double kTicksPerSecond = 1920.0;   // 480 ticks a quarter, four quarters a second
constexpr double kSilence = 32768.0 / 1000;  // -60 dBFS

double SecondsBetween(Clock::time_point from, Clock::time_point to)
{
    return std::chrono::duration<double>(to - from).count();
}

// The rising zero crossings of the left channel in [from, to), in frames.
std::vector<double> RisingCrossings(const std::vector<short>& frames, long long from, long long to)
{
    std::vector<double> crossings;
    for (long long i = std::max(1LL, from); i < to && size_t(2 * i) < frames.size(); ++i) {
        double a = frames[size_t(2 * (i - 1))], b = frames[size_t(2 * i)];
        if (a < 0 && b >= 0)
            crossings.push_back(double(i - 1) + (-a) / (b - a));
    }
    return crossings;
}

double Median(std::vector<double> values)
{
    std::nth_element(values.begin(), values.begin() + values.size() / 2, values.end());
    return values[values.size() / 2];
}

// Frequency of the left channel in [from, to), by its median cycle: where a
// restart joins the sweep at another phase, the cycle cut there is no cycle of
// the sweep, and an average over the window would count it as a jump of a
// fifth of a second in the song.
double FrequencyAt(const std::vector<short>& frames, long long from, long long to)
{
    const std::vector<double> crossings = RisingCrossings(frames, from, to);
    if (crossings.size() < 3)
        return 0;
    std::vector<double> cycles;
    for (size_t k = 1; k < crossings.size(); ++k)
        cycles.push_back(crossings[k] - crossings[k - 1]);
    return kRate / Median(cycles);
}

// How far the song the sweep tells is ahead of the recording's own time in
// [from, to), a song played at 100 %: the median over its cycles.
double SongAheadOfRecording(const std::vector<short>& frames, long long from, long long to)
{
    const std::vector<double> crossings = RisingCrossings(frames, from, to);
    std::vector<double> ahead;
    for (size_t k = 1; k < crossings.size(); ++k)
        ahead.push_back(SweepSecondsAt(kRate / (crossings[k] - crossings[k - 1])) -
                        (crossings[k] + crossings[k - 1]) / 2 / kRate);
    return ahead.empty() ? 0 : Median(ahead);
}

// Seconds of quiet runs of 1 ms or more in [from, to).
double QuietSeconds(const std::vector<short>& frames, long long from, long long to)
{
    long long run = 0, quiet = 0;
    for (long long i = std::max(0LL, from); i < to && size_t(2 * i) < frames.size(); ++i) {
        run = std::abs(double(frames[size_t(2 * i)])) <= kSilence ? run + 1 : 0;
        if (run == kRate / 1000)
            quiet += run;
        else if (run > kRate / 1000)
            ++quiet;
    }
    return double(quiet) / kRate;
}

// The first frame of the first quiet run of 5 ms (more than a zero crossing)
// in [from, to); -1 when there is none.
long long FirstSilence(const std::vector<short>& frames, long long from, long long to)
{
    long long quietRun = 0;
    for (long long i = std::max(0LL, from); i < to && size_t(2 * i) < frames.size(); ++i) {
        quietRun = std::abs(double(frames[size_t(2 * i)])) <= kSilence ? quietRun + 1 : 0;
        if (quietRun >= kRate / 200)
            return i - quietRun + 1;
    }
    return -1;
}

// Where the song a load stopped ends in a recording that also holds the next
// song from its start. A recorder with a long buffer places the call only
// roughly, and the stopped song's last moments can seem to come after it; its
// sweep is far above the new song's first, which tells the two apart: the end
// is the silence after its last cycle faster than `slowest` Hz, or that
// cycle's end where the next song follows without a silence.
long long EndOfTheStoppedSong(const std::vector<short>& frames, long long from, long long to, double slowest)
{
    const long long longestCycle = std::llround(kRate / slowest);
    long long previous = -1;
    for (long long i = std::max(1LL, from); i < to && size_t(2 * i) < frames.size(); ++i) {
        if (!(frames[size_t(2 * (i - 1))] < 0 && frames[size_t(2 * i)] >= 0))
            continue;
        if (previous >= 0 && i - previous > longestCycle) {
            const long long silence = FirstSilence(frames, previous, i);
            return silence >= 0 ? silence : previous;
        }
        previous = i;
    }
    return from;
}

// A run of frames below -60 dBFS of 30 ms or more.
struct Gap {
    long long at;
    long long length;
};

std::vector<Gap> GapsOf(const std::vector<short>& frames, long long from, long long to)
{
    std::vector<Gap> gaps;
    long long quiet = 0;
    for (long long i = std::max(0LL, from); i <= to; ++i) {
        const bool silent = i < to && size_t(2 * i) < frames.size() && std::abs(double(frames[size_t(2 * i)])) <= kSilence;
        if (silent) {
            ++quiet;
            continue;
        }
        if (quiet >= kRate * 30 / 1000)
            gaps.push_back({i - quiet, quiet});
        quiet = 0;
    }
    return gaps;
}

// PipeWire's graph on a loaded machine now and then misses a cycle, whatever
// plays through it: one period of silence at the sink. While the recorder at
// parec's default latency records, that period is 2048 frames (42.7 ms), over
// the 30 ms allowed here; at the 1024 frames of the short recorder it is under.
// One such period is the server's; a longer gap, or a second one, is ours.
bool ServerMissedAPeriod(const Gap& gap, int recorderLatencyMs)
{
    const char* server = std::getenv("VELL_SOUND_SERVER");
    const long long period = recorderLatencyMs > 0 ? 1024 : 2048;
    return server != nullptr && std::string(server) == "pipewire" && gap.length <= period + kRate / 1000;
}

struct Tick {
    Clock::time_point at;
    unsigned tick;
};

struct Shape {
    const char* name;
    double tempo;
    int halfSteps;
    // How soon the first sound must come. Through the time-stretcher the first
    // segment costs the stretcher's whole look-ahead (some 0.3 s of the song),
    // which a loaded machine takes well over 0.1 s to compute; a start that
    // comes a while after a stop finds that done (cued) while it stood still.
    double firstSound;
    double firstSoundCued;
    // From when on the sweep heard is compared with the playhead. The
    // time-stretcher's start is left out: its first half second still holds a
    // jump in the song of up to 0.3 s, which is the stretcher's own.
    double compareFrom;
};

struct RestartCase {
    const char* name;
    bool caesura;           // the show has a caesura at bar 5 of song 1
    bool interruptsSound;   // the call stops the sound that plays and starts it again
    bool cued;              // the call comes long enough after the stop for the start to be cued
    // Everything before the call: the song is loaded and stopped.
    std::function<void(Session&)> before;
    // The call after which the sound must come.
    std::function<void(Session&)> call;
    bool loadsWhilePlaying = false;  // the song is loaded while another plays
};

std::shared_ptr<cmn::VellEvent> WholeSong(bool tempo, const Shape& shape)
{
    const unsigned end = BarTick(kBars + 1);
    if (tempo)
        return std::make_shared<CL::TempoScale>(0, end, "T", shape.tempo);
    return std::make_shared<CL::Transpose>(0, end, "P", shape.halfSteps);
}

CL::ChangeLog LogFor(const Shape& shape, bool caesura)
{
    CL::ChangeLog log;
    for (const char* song : {"1", "2"}) {
        CL::SongLog& songLog = log.SongLogFor(song);
        if (shape.tempo != 1.0)
            songLog.Append(WholeSong(true, shape));
        if (shape.halfSteps != 0)
            songLog.Append(WholeSong(false, shape));
    }
    if (caesura)
        log.SongLogFor("1").Append(std::make_shared<CL::Caesura>(BarTick(5), "N"));
    return log;
}

// Plays one case and checks what was heard against the call and the playhead.
void Check(const RestartCase& c, const Shape& shape, int recorderLatencyMs)
{
    std::ostringstream where;
    where << c.name << " at " << shape.name << ", recorder "
          << (recorderLatencyMs > 0 ? std::to_string(recorderLatencyMs) + " ms" : "at parec's default latency");
    SCOPED_TRACE(where.str());

    Session session({{"1", "One", kBars, 0, 0, 2, true}, {"2", "Two", kBars, 0, 0, 2, true}});
    session.show.WriteLog(LogFor(shape, c.caesura));
    session.Open();
    SinkRecorder recorder(session.sink->name(), recorderLatencyMs);
    // The recorder's own delay: a click from a bare client, heard at a known moment.
    const Clock::time_point clickHeard = PlayCalibrationClick(session.sink->name());

    c.before(session);
    const Clock::time_point called = Clock::now();
    c.call(session);
    std::vector<Tick> ticks;
    while (Clock::now() - called < 3400ms) {
        ticks.push_back({Clock::now(), session.player->GetTickIndex()});
        std::this_thread::sleep_for(10ms);
    }
    // The 3 s checked after the first sound end before the Stop below, however
    // late within its bound that sound came (through the time-stretcher, half
    // a second). With the long-buffered recorder the sound found may be up to
    // its lead late: the song plays on so the 3 s after it are still sound.
    const double latestSound = c.cued ? shape.firstSoundCued : shape.firstSound;
    std::this_thread::sleep_until(called + std::chrono::duration_cast<Clock::duration>(
                                               std::chrono::duration<double>(latestSound + 3.2)));
    if (recorderLatencyMs <= 0)
        std::this_thread::sleep_for(2500ms);
    session.player->Stop();
    // A recorder at the default latency hands over what it heard in long blocks.
    std::this_thread::sleep_for(recorderLatencyMs > 0 ? 200ms : 2500ms);
    const std::vector<short> frames = recorder.Stop();

    const long long click = FindClick(frames);
    ASSERT_GE(click, 0) << "the calibration click was not recorded";
    // Frame i of the recording was heard at clickHeard + (i - click) / rate.
    auto frameAt = [&](Clock::time_point t) { return click + std::llround(SecondsBetween(clickHeard, t) * kRate); };
    const long long callFrame = frameAt(called);
    const long long total = (long long)frames.size() / 2;
    ASSERT_LT(callFrame, total);

    // The sound the call starts: for a call that interrupts the sound that
    // plays, the first sound after the silence it leaves; after a load while
    // playing, the first sound after the end of the song the load stopped.
    const double shift = std::pow(2.0, shape.halfSteps / 12.0);
    long long from = std::max(0LL, callFrame);
    if (c.loadsWhilePlaying) {
        // The stopped song played two seconds, at least 1.2 s of its sweep; the
        // new one starts at the sweep's start, well below its 0.6 s.
        from = EndOfTheStoppedSong(frames, std::max(0LL, callFrame - kRate / 2), std::min(total, callFrame + kRate),
                                   SweepFrequencyAt(0.6) * shift);
    } else if (c.interruptsSound) {
        const long long silence = FirstSilence(frames, from, std::min(total, from + kRate));
        if (silence >= 0)
            from = silence;
    }
    long long sound = -1;
    for (long long i = from; i < total && sound < 0; ++i)
        if (std::abs(double(frames[size_t(2 * i)])) > kSilence)
            sound = i;
    ASSERT_GE(sound, 0) << "nothing was heard after the call";
    // A recorder with a long buffer makes the null sink render far ahead of the
    // time the server reports as played, for the click's client and ours alike
    // but not by the same amount: there the click places the recording only to
    // within that lead, so the moment of the first sound and the sweep's offset
    // are checked with the short recorder, and continuity and the sweep's pace
    // with both.
    const bool calibrated = recorderLatencyMs > 0;
    if (calibrated)
        EXPECT_LE(double(sound - callFrame) / kRate, c.cued ? shape.firstSoundCued : shape.firstSound)
            << "the sound came late";
    // A restart of the sound that plays goes on from where that sound really
    // ended: nothing heard twice, and no more skipped than a start's gap.
    // Read where the recording places the call and the sweep runs at its pace.
    if (calibrated && c.interruptsSound && shape.tempo == 1.0 && shape.halfSteps == 0) {
        const double before = SongAheadOfRecording(frames, callFrame - kRate * 4 / 10, callFrame - kRate / 10);
        const double after = SongAheadOfRecording(frames, callFrame + kRate * 4 / 10, callFrame + kRate * 8 / 10);
        const double again = before - after - QuietSeconds(frames, callFrame - kRate / 10, callFrame + kRate * 4 / 10);
        EXPECT_LE(again, 0.005) << again << " s of the song was heard twice";
        EXPECT_LE(-again, 0.030) << -again << " s of the song was skipped";
    }

    // No gap of 30 ms or more below -60 dBFS in the 3 s after the sound begins,
    // but for one period that PipeWire's graph missed (see ServerMissedAPeriod).
    ASSERT_GE(total, sound + 3 * kRate) << "the recording ends early";
    const std::vector<Gap> gaps = GapsOf(frames, sound, sound + 3 * kRate);
    const bool serversOwn = gaps.size() == 1 && ServerMissedAPeriod(gaps[0], recorderLatencyMs);
    if (serversOwn)
        std::cout << "PipeWire's graph missed a period " << double(gaps[0].at - sound) / kRate
                  << " s after the sound began (" << where.str() << ")" << std::endl;
    for (const Gap& gap : gaps) {
        EXPECT_TRUE(serversOwn) << "a gap of " << double(gap.length) / kRate << " s at "
                                << double(gap.at - sound) / kRate << " s after the sound began";
    }

    // The playhead only moves forward after the call, and the sweep heard at
    // each moment is where the playhead says (within 50 ms of the song). Where
    // the graph missed a period there is no sweep to read.
    std::vector<std::pair<double, double>> errors;  // (seconds after the sound began, heard - playhead)
    const double soundSeconds = double(sound - click) / kRate;
    for (size_t k = 0; k < ticks.size(); ++k) {
        if (k > 0)
            EXPECT_GE(ticks[k].tick, ticks[k - 1].tick) << "the playhead went back at " << k * 10 << " ms";
        const long long at = frameAt(ticks[k].at);
        const double afterSound = double(at - click) / kRate - soundSeconds;
        if (afterSound < shape.compareFrom || afterSound > 3.0 || at + 960 >= total)
            continue;
        if (serversOwn && at + 960 > gaps[0].at && at - 960 < gaps[0].at + gaps[0].length)
            continue;
        const double heard = FrequencyAt(frames, at - 960, at + 960) / shift;
        if (heard <= 0)
            continue;
        errors.push_back({afterSound, SweepSecondsAt(heard) - ticks[k].tick / kTicksPerSecond});
    }
    ASSERT_GT(errors.size(), 120u) << "too few moments to compare";
    double offset = 0;
    if (!calibrated) {
        std::vector<double> sorted;
        for (const auto& e : errors)
            sorted.push_back(e.second);
        std::nth_element(sorted.begin(), sorted.begin() + sorted.size() / 2, sorted.end());
        offset = sorted[sorted.size() / 2];
    }
    double worst = 0, worstAt = 0;
    for (const auto& [at, error] : errors)
        if (std::abs(error - offset) > std::abs(worst)) {
            worst = error - offset;
            worstAt = at;
        }
    EXPECT_LE(std::abs(worst), 0.050) << "the sweep heard was " << worst * 1000 << " ms of the song away from the "
                                      << "playhead, " << worstAt << " s after the sound began";
}

void PlayFor(Session& session, std::chrono::milliseconds time)
{
    session.player->Play();
    std::this_thread::sleep_for(time);
}

const RestartCase kCases[] = {
    {"Stop, then Play after 0.2 s", false, false, true,
     [](Session& s) {
         PlayFor(s, 2000ms);
         s.player->Stop();
         std::this_thread::sleep_for(200ms);
     },
     [](Session& s) { s.player->Play(); }},
    {"Stop, then Play after 0.5 s", false, false, true,
     [](Session& s) {
         PlayFor(s, 2000ms);
         s.player->Stop();
         std::this_thread::sleep_for(500ms);
     },
     [](Session& s) { s.player->Play(); }},
    // What a second play command does to the song that plays.
    {"Stop and Play at once while playing", false, true, false, [](Session& s) { PlayFor(s, 3000ms); },
     [](Session& s) {
         s.player->Stop();
         s.player->Play();
     }},
    {"Play at once after a load", false, false, false, [](Session& s) { s.player->LoadSong("2"); },
     [](Session& s) { s.player->Play(); }},
    {"a caesura released after 0.3 s", true, false, false,
     [](Session& s) {
         s.player->Play();
         ASSERT_TRUE(s.log.WaitFor(4, [](const Notification& n) { return n.text == "Caesura"; }, 5000));
         std::this_thread::sleep_for(300ms);
     },
     [](Session& s) { s.player->Continue(); }},
    // The song's load (its decoding) is timed apart: the call is the Play after it.
    {"another song loaded while one plays, then played", false, false, false,
     [](Session& s) {
         PlayFor(s, 2000ms);
         s.player->LoadSong("2");
     },
     [](Session& s) { s.player->Play(); }, true},
};

const Shape kShapes[] = {{"100 %", 1.0, 0, 0.100, 0.100, 0.1}, {"80 % and two half-steps up", 0.8, 2, 0.500, 0.150, 0.5}};

class Restart : public ::testing::TestWithParam<size_t> {};

TEST_P(Restart, soundsAtOnceStaysContinuousAndMatchesThePlayhead)
{
    REQUIRE_TEST_SINK();
    const RestartCase& c = kCases[GetParam()];
    for (const Shape& shape : kShapes) {
        for (int latency : {20, 0})
            Check(c, shape, latency);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, Restart, ::testing::Range<size_t>(0, std::size(kCases)),
                         [](const ::testing::TestParamInfo<size_t>& info) {
                             std::string name;
                             for (const char* p = kCases[info.param].name; *p; ++p)
                                 name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
                             return name;
                         });

}  // namespace
