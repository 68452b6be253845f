// A song change returns at once whatever the song's length: the real player on
// a show whose second song lasts 20 minutes (a sweep, repeated), played into a
// private sink and heard at its monitor.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <string>
#include <thread>
#include <utility>

#include "ogg_cut.h"
#include "player_test_support.h"

namespace {

using namespace player_test;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

constexpr int kLongBars = 2400;              // 20 minutes
constexpr int kShortBars = 360;              // 3 minutes
constexpr double kSilence = 32768.0 / 1000;  // -60 dBFS
constexpr double kCallBoundMs = 100;         // what the window may wait for a call
constexpr double kFirstSoundBoundS = 0.15;   // a Play right after the change, beyond the same for a 3-minute song

double MsSince(Clock::time_point from) { return std::chrono::duration<double, std::milli>(Clock::now() - from).count(); }

// Song 2 lasts `bars` bars (a sweep, repeated).
std::vector<SongSpec> Songs(int bars = kLongBars)
{
    return {{"1", "One", 8}, {"2", "Two", 16, 0, 0, 2, true, bars}, {"3", "Three", 8}};
}

bool IsSongTwo(const Notification& n) { return n.text == "2"; }

// Opens the show and plays song 1 for half a second, as a show does before a change.
void PlaySongOneAWhile(Session& session)
{
    session.Open();
    session.player->Play();
    ASSERT_TRUE(session.log.WaitFor(0, {}, 5000)) << "song 1 did not start";
    std::this_thread::sleep_for(500ms);
}

struct ChangeWay {
    const char* name;
    // Changes to song 2, of `bars` bars.
    std::function<void(Interface&, int bars)> change;
    // Where in song 2 playback starts.
    std::function<unsigned(int bars)> startTick;
};

// Where in the sweep the first sound after `from` began, and that sound's level.
struct Heard {
    long long sound = -1;  // frame of the recording
    double sweepSeconds = -1;
    double level = 0;
};

Heard HeardAfter(const std::vector<short>& frames, long long from)
{
    Heard heard;
    const long long total = (long long)frames.size() / 2;
    for (long long i = std::max(0LL, from); i < total && heard.sound < 0; ++i)
        if (std::abs(double(frames[size_t(2 * i)])) > kSilence)
            heard.sound = i;
    if (heard.sound < 0)
        return heard;
    const std::vector<short> rest(frames.begin() + 2 * heard.sound, frames.end());
    heard.sweepSeconds = HeardSweepStart(rest);
    heard.level = ToneLevel(rest);
    return heard;
}

// A recording of the session's sink, its frames tied to the clock by a click.
class TimedRecording {
public:
    explicit TimedRecording(const Session& session)
        : recorder_(session.sink->name()), clickHeard_(PlayCalibrationClick(session.sink->name()))
    {
    }
    // Stops the recording; false when the click was not heard in it.
    bool Stop()
    {
        frames_ = recorder_.Stop();
        click_ = FindClick(frames_);
        return click_ >= 0;
    }
    // What was first heard at or after `t`.
    Heard After(Clock::time_point t) const { return HeardAfter(frames_, FrameAt(t)); }
    const std::vector<short>& Frames() const { return frames_; }
    // Seconds from `t` to what `heard` began with.
    double SecondsTo(const Heard& heard, Clock::time_point t) const { return double(heard.sound - FrameAt(t)) / kRate; }

private:
    long long FrameAt(Clock::time_point t) const
    {
        return click_ + std::llround(std::chrono::duration<double>(t - clickHeard_).count() * kRate);
    }
    SinkRecorder recorder_;
    Clock::time_point clickHeard_;
    std::vector<short> frames_;
    long long click_ = -1;
};

// On a fresh show with song 2 of `bars` bars: the change `way` makes and a Play at
// once, until the song plays. `called` is when the change was asked.
void ChangeAndPlay(Session& session, const ChangeWay& way, int bars, Clock::time_point& called)
{
    session.Open();
    ASSERT_EQ(session.player->GetCurrentSongNumber(), "1");
    session.log.Clear();
    called = Clock::now();
    way.change(*session.player, bars);
    const double changeMs = MsSince(called);
    session.player->Play();
    const double playMs = MsSince(called);
    EXPECT_LT(changeMs, kCallBoundMs) << "the song change held its caller";
    EXPECT_LT(playMs - changeMs, kCallBoundMs) << "the Play held its caller";
    EXPECT_EQ(session.player->GetCurrentSongNumber(), "2");
    EXPECT_TRUE(session.log.WaitFor(15, IsSongTwo, 10000)) << "the song was never loaded";
    ASSERT_TRUE(session.log.WaitFor(0, {}, 10000)) << "the Play never started";
}

// Every way a song changes returns at once, the song is current at once (its
// title said as loading) and then loaded, and a Play made right after it is
// heard at the song's place and level, as soon as after the same change to a
// 3-minute song: a loaded machine delays the start of a song's decode and its
// first sound alike whatever the song's length, while a song decoded further
// than its first moments before it plays comes later the longer it is.
TEST(SongChange, ToATwentyMinuteSongReturnsAtOnceAndPlaysSoon)
{
    REQUIRE_TEST_SINK();
    const std::vector<ChangeWay> ways = {
        {"LoadSong", [](Interface& p, int) { p.LoadSong("2"); }, [](int) { return 0u; }},
        {"NextSong", [](Interface& p, int) { p.NextSong(); }, [](int) { return 0u; }},
        // Half way in: ten minutes into the long song.
        {"LoadSongAtTime", [](Interface& p, int bars) { p.LoadSongAtTime("2", BarTick(bars / 2 + 3)); },
         [](int bars) { return BarTick(bars / 2 + 3); }},
    };
    for (const ChangeWay& way : ways) {
        SCOPED_TRACE(way.name);
        double shortLatency = 0;
        {
            SCOPED_TRACE("the 3-minute song");
            Session session(Songs(kShortBars));
            TimedRecording recording(session);
            Clock::time_point called;
            ASSERT_NO_FATAL_FAILURE(ChangeAndPlay(session, way, kShortBars, called));
            std::this_thread::sleep_for(500ms);
            session.player->Stop();
            ASSERT_TRUE(recording.Stop()) << "the calibration click was not recorded";
            const Heard heard = recording.After(called);
            ASSERT_GE(heard.sound, 0) << "nothing was heard after the change and Play";
            shortLatency = recording.SecondsTo(heard, called);
        }
        Session session(Songs());
        TimedRecording recording(session);
        Clock::time_point called;
        ASSERT_NO_FATAL_FAILURE(ChangeAndPlay(session, way, kLongBars, called));
        const auto titles = session.log.Of(14);
        ASSERT_FALSE(titles.empty());
        EXPECT_EQ(titles.front().text, "Two");
        EXPECT_EQ(titles.back().value, 0) << "the title still says loading once loaded";
        std::this_thread::sleep_for(1500ms);
        session.player->Stop();
        // The same place played again once the song is there: what the change should have played.
        std::this_thread::sleep_for(1500ms);
        session.player->Seek(way.startTick(kLongBars));
        const Clock::time_point replayed = Clock::now();
        session.player->Play();
        std::this_thread::sleep_for(1500ms);
        session.player->Stop();
        std::this_thread::sleep_for(200ms);
        ASSERT_TRUE(recording.Stop()) << "the calibration click was not recorded";

        const Heard changed = recording.After(called);
        const Heard again = recording.After(replayed);
        ASSERT_GE(changed.sound, 0) << "nothing was heard after the change and Play";
        ASSERT_GE(again.sound, 0) << "nothing was heard when the place was played again";
        const double latency = recording.SecondsTo(changed, called);
        EXPECT_LE(latency, shortLatency + kFirstSoundBoundS)
            << "the first sound came late (after the same change to a 3-minute song it came after " << shortLatency
            << " s)";
        EXPECT_NEAR(changed.sweepSeconds, again.sweepSeconds, 0.25) << "it began at another place";
        EXPECT_NEAR(changed.level, again.level, 0.1 * again.level) << "it sounds at another level";
        EXPECT_GT(again.level, 0.2 * 32767) << "the song is not heard at its level";
    }
}

// Stop, Pause and a seek made while the song loads act at once: nothing sounds
// after them, not even when the load they came during ends; a later change takes
// over from a load under way, and stops as a change does.
TEST(SongChange, StopPauseAndAnotherChangeDuringTheLoadActAtOnce)
{
    REQUIRE_TEST_SINK();
    struct Case {
        const char* name;
        std::function<void(Interface&)> during;
        std::string loadedSong;
    };
    const std::vector<Case> cases = {
        {"Stop", [](Interface& p) { p.Stop(); }, "2"},
        {"Pause", [](Interface& p) { p.Pause(false); }, "2"},
        {"change to song 3", [](Interface& p) { p.LoadSong("3"); }, "3"},
        {"the same change again", [](Interface& p) { p.LoadSong("2"); }, "2"},
        {"Seek", [](Interface& p) { p.Seek(BarTick(3)); }, "2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Session session(Songs());
        ASSERT_NO_FATAL_FAILURE(PlaySongOneAWhile(session));
        session.log.Clear();
        const Clock::time_point called = Clock::now();
        session.player->LoadSong("2");
        session.player->Play();
        c.during(*session.player);
        EXPECT_LT(MsSince(called), 3 * kCallBoundMs) << "the calls held their caller";
        // What the program asks before a Fade or a Pause toggle.
        EXPECT_FALSE(session.player->GetIsPlaying()) << "still playing to the program after the " << c.name;
        const Clock::time_point after = Clock::now();
        SinkRecorder recorder(session.sink->name());
        ASSERT_TRUE(session.log.WaitFor(15, [&](const Notification& n) { return n.text == c.loadedSong; }, 10000));
        EXPECT_GE(MsSince(after), 0.0);
        std::this_thread::sleep_for(1000ms);
        const std::vector<short> frames = recorder.Stop();
        double loudest = 0;
        for (short s : frames)
            loudest = std::max(loudest, std::abs(double(s)));
        EXPECT_LT(loudest, kSilence) << "sound after the " << c.name;
        EXPECT_FALSE(session.player->GetIsPlaying());
        EXPECT_EQ(session.player->GetCurrentSongNumber(), c.loadedSong);
    }
}

// A Pause made while the Play waits for the new song's audio pauses that song
// where it would have started: nothing sounds once it is loaded, the program
// sees it paused (so the pause toggle's next press plays), and Play plays it.
TEST(SongChange, APauseMadeWhileThePlayWaitsForTheLoadIsAPause)
{
    REQUIRE_TEST_SINK();
    Session session(Songs());
    ASSERT_NO_FATAL_FAILURE(PlaySongOneAWhile(session));
    session.log.Clear();
    session.player->LoadSong("2");
    session.player->Play();
    session.player->Pause(false);
    EXPECT_TRUE(session.player->GetIsPaused()) << "a Pause during the load left the song stopped, not paused";
    EXPECT_FALSE(session.player->GetIsPlaying());
    ASSERT_TRUE(session.log.WaitFor(15, [](const Notification& n) { return n.text == "2"; }, 10000));
    const auto loudest = [](const std::vector<short>& frames) {
        double level = 0;
        for (short s : frames)
            level = std::max(level, std::abs(double(s)));
        return level;
    };
    {
        SinkRecorder recorder(session.sink->name());
        std::this_thread::sleep_for(800ms);
        EXPECT_LT(loudest(recorder.Stop()), kSilence) << "sound while paused";
    }
    EXPECT_TRUE(session.player->GetIsPaused());
    SinkRecorder recorder(session.sink->name());
    session.player->Play();
    std::this_thread::sleep_for(1500ms);
    EXPECT_TRUE(session.player->GetIsPlaying());
    EXPECT_GT(loudest(recorder.Stop()), kSilence) << "Play after the Pause was not heard";
}

// A Fade made while the Play waits for the new song's audio fades that song out:
// the program fades only what it is told is playing, so the waiting Play counts
// as playing; the song comes in on the fade's way down, is silent at its end, and
// the fade's end is reported as after any fade (the program then cues the next song).
TEST(SongChange, AFadeMadeWhileThePlayWaitsForTheLoadFadesThatSongOut)
{
    REQUIRE_TEST_SINK();
    constexpr double kFadeSeconds = 2.0;
    Session session(Songs());
    ASSERT_NO_FATAL_FAILURE(PlaySongOneAWhile(session));
    SinkRecorder recorder(session.sink->name());
    const Clock::time_point clickHeard = PlayCalibrationClick(session.sink->name());

    session.player->LoadSong("2");
    session.player->Play();
    EXPECT_TRUE(session.player->GetIsPlaying()) << "a Play waiting for the song's audio is not playing to the program";
    std::atomic<bool> faded{false};
    // As the window's Fade does: only what plays is faded.
    const Clock::time_point fadeAsked = Clock::now();
    if (session.player->GetIsPlaying())
        session.player->Fade([&faded] { faded = true; }, float(kFadeSeconds));
    const Clock::time_point until = Clock::now() + 10s;
    while (!faded && Clock::now() < until)
        std::this_thread::sleep_for(10ms);
    EXPECT_TRUE(faded) << "the fade never ended";
    EXPECT_TRUE(session.player->GetIsFaded());
    std::this_thread::sleep_for(800ms);
    const std::vector<short> frames = recorder.Stop();

    const long long click = FindClick(frames);
    ASSERT_GE(click, 0) << "the calibration click was not recorded";
    const auto frameAt = [&](Clock::time_point t) {
        return click + std::llround(std::chrono::duration<double>(t - clickHeard).count() * kRate);
    };
    const auto loudest = [&](long long from, long long to) {
        double level = 0;
        for (long long i = std::max(0LL, from); i < std::min(to, (long long)frames.size() / 2); ++i)
            level = std::max(level, std::abs(double(frames[size_t(2 * i)])));
        return level;
    };
    const Heard heard = HeardAfter(frames, frameAt(fadeAsked));
    ASSERT_GE(heard.sound, 0) << "the new song was never heard";
    EXPECT_LE(double(heard.sound - frameAt(fadeAsked)) / kRate, kFadeSeconds / 2) << "the song came in late";
    const long long fadeEnd = frameAt(fadeAsked) + std::llround(kFadeSeconds * kRate);
    const double early = loudest(heard.sound, heard.sound + kRate / 5);
    const double late = loudest(fadeEnd - kRate / 2, fadeEnd - kRate / 4);
    EXPECT_GT(early, 0.2 * 32767) << "the song did not come in at its level less the fade so far";
    EXPECT_LT(late, 0.6 * early) << "the level did not go down with the fade";
    EXPECT_LT(loudest(fadeEnd + kRate / 4, (long long)frames.size() / 2), kSilence) << "sound after the fade's end";
}

// Next from a long song marked attacca returns as at once as from one not marked:
// the song after it, prepared beside while the long one is current, becomes current
// by a swap of pointers, and the long song's audio (40 minutes) is let go beside
// the caller; and while the song after is still being prepared (its 40-minute file
// being read), Next leaves that preparation to end on its own and loads the song
// beside, never waiting for it.
TEST(SongChange, NextFromALongSongMarkedAttaccaReturnsAsAtOnceAsFromOneNotMarked)
{
    REQUIRE_TEST_SINK();
    constexpr int kRounds = 3;
    constexpr int kFortyMinutes = 2 * kLongBars;  // its audio takes 460 MB, which takes a while to free
    constexpr double kNextBoundMs = 20;           // the goal is 5 ms; the rest is for a loaded machine
    struct Case {
        const char* name;
        int firstBars;
        int secondBars;
        std::chrono::seconds before;  // from the first song's load to Next
    } cases[] = {
        {"the long song decoded, the song after it prepared", kFortyMinutes, kShortBars, 6s},
        {"the song after it (40 minutes) still being prepared", kShortBars, kFortyMinutes, 0s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<double> held[2];  // not marked, marked
        for (int round = 0; round < kRounds; ++round) {
            for (int marked : {round % 2, 1 - round % 2}) {
                SCOPED_TRACE(marked ? "marked attacca" : "not marked");
                Session session({{"1", "One", 16, (unsigned char)marked, 0, 2, true, c.firstBars},
                                 {"2", "Two", 16, 0, 0, 2, true, c.secondBars},
                                 {"3", "Three", 8}});
                session.Open();
                ASSERT_TRUE(session.log.WaitFor(15, [](const Notification& n) { return n.text == "1"; }, 10000));
                std::this_thread::sleep_for(c.before);
                const Clock::time_point called = Clock::now();
                session.player->NextSong();
                held[marked].push_back(MsSince(called));
                EXPECT_EQ(session.player->GetCurrentSongNumber(), "2");
                ASSERT_TRUE(session.log.WaitFor(15, IsSongTwo, 20000)) << "song 2 was never loaded";
                session.log.Clear();
                session.player->Play();
                EXPECT_TRUE(session.log.WaitFor(0, {}, 5000)) << "song 2 did not start";
                session.player->Stop();
            }
        }
        const auto longest = [](const std::vector<double>& v) { return *std::max_element(v.begin(), v.end()); };
        std::cout << c.name << ": Next held its caller up to " << longest(held[1])
                  << " ms from the song marked attacca, " << longest(held[0]) << " ms from the song not marked"
                  << std::endl;
        EXPECT_LT(longest(held[1]), kNextBoundMs) << "Next from the song marked attacca held its caller";
        EXPECT_LT(longest(held[0]), kNextBoundMs) << "Next from the song not marked held its caller";
    }
}

}  // namespace

namespace {

constexpr double kClipSeconds = 8.0;  // song 2's sweep: 16 bars, repeated

// The first sound heard from `from` on, and the first silence of at least 50 ms after
// it, and where the sound comes back after that silence (frames of the recording; -1 when none).
struct Gap {
    long long sound = -1;
    long long silence = -1;
    long long back = -1;
};

Gap FirstGap(const std::vector<short>& frames, long long from)
{
    Gap gap;
    const long long total = (long long)frames.size() / 2;
    auto loud = [&](long long i) { return std::abs(double(frames[size_t(2 * i)])) > kSilence; };
    long long i = std::max(0LL, from);
    while (i < total && !loud(i))
        ++i;
    if (i >= total)
        return gap;
    gap.sound = i;
    for (long long quiet = 0; i < total; ++i) {
        quiet = loud(i) ? 0 : quiet + 1;
        if (quiet == kRate / 20) {
            gap.silence = i - quiet + 1;
            break;
        }
    }
    for (; gap.silence >= 0 && i < total; ++i)
        if (loud(i)) {
            gap.back = i;
            break;
        }
    return gap;
}

// Damages the first page of the file after `seconds` of audio; returns where the
// audio before it ends and where its own audio ends, in seconds.
std::pair<double, double> DamagePageAfter(const std::string& path, double seconds)
{
    std::string bytes;
    {
        std::ifstream in(path, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), {});
    }
    auto* data = reinterpret_cast<unsigned char*>(bytes.data());
    const vell_test::OggPageSpan span = vell_test::OggPageAfterFrames(data, bytes.size(), std::llround(seconds * kRate));
    if (span.size == 0)
        return {-1, -1};
    uint64_t own = 0;
    for (int i = 7; i >= 0; --i)
        own = (own << 8) | data[span.at + 6 + i];
    vell_test::OggDamagePage(data, span);
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
    return {double(span.framesBefore) / kRate, double(own) / kRate};
}

// The place heard over frames [from, to) of a recording, told by the sweep's own
// pitch: its place in the clip less the recording's own time, which stays the
// same while the song plays at its own pace (a silence it plays on through
// included), and moves by what it skips or plays again. The median of the 20 ms
// windows that tell it, so a click or a window across the clip's wrap is not
// taken for a move; -1 when fewer than five tell it.
double HeardOffset(const std::vector<SweepPoint>& track, long long from, long long to)
{
    std::vector<double> offsets;
    for (const SweepPoint& point : track) {
        const long long at = std::llround(point.at * kRate);
        if (point.song < 0 || at < from || at + kRate / 50 > to)
            continue;
        // Each offset taken within half a clip of the first, so that the median
        // does not straddle the wrap.
        double offset = std::fmod(point.song - (point.at + 0.01), kClipSeconds);
        if (!offsets.empty())
            offset = offsets.front() + std::remainder(offset - offsets.front(), kClipSeconds);
        offsets.push_back(offset);
    }
    if (offsets.size() < 5)
        return -1;
    std::nth_element(offsets.begin(), offsets.begin() + long(offsets.size() / 2), offsets.end());
    const double median = std::fmod(offsets[offsets.size() / 2], kClipSeconds);
    return median < 0 ? median + kClipSeconds : median;
}

// The first frame of the sound that runs on to `end` with no silence of 50 ms.
long long SoundStart(const std::vector<short>& frames, long long end)
{
    long long start = end;
    for (long long i = end - 1, quiet = 0; i >= 0 && quiet < kRate / 20; --i) {
        if (std::abs(double(frames[size_t(2 * i)])) > kSilence) {
            start = i;
            quiet = 0;
        } else {
            ++quiet;
        }
    }
    return start;
}

unsigned TickAtSeconds(double seconds) { return unsigned(std::llround(seconds * kRate / 25)); }

bool IsNoticeOfSongTwo(const Notification& n) { return n.text.rfind("Song 2 \"Two\": its audio file ", 0) == 0; }

}  // namespace

// A page damaged half way through the 20-minute song holds nothing back: a Play
// right after the change is heard as soon as after the same change to a 3-minute
// song (the walk that finds the damage goes on beside), the song plays on past the
// damage, silent only over the stretch that cannot be read and then at its own
// place, and the damage is told once, as a notice that names where, with no stop.
TEST(SongChange, ADamagedPageHalfWayThroughALongSongHoldsNothingBackAndIsToldOnce)
{
    REQUIRE_TEST_SINK();
    const ChangeWay loadSong{"LoadSong", [](Interface& p, int) { p.LoadSong("2"); }, [](int) { return 0u; }};
    double shortLatency = 0;
    {
        SCOPED_TRACE("the 3-minute song");
        Session session(Songs(kShortBars));
        TimedRecording recording(session);
        Clock::time_point called;
        ASSERT_NO_FATAL_FAILURE(ChangeAndPlay(session, loadSong, kShortBars, called));
        std::this_thread::sleep_for(500ms);
        session.player->Stop();
        ASSERT_TRUE(recording.Stop()) << "the calibration click was not recorded";
        const Heard heard = recording.After(called);
        ASSERT_GE(heard.sound, 0) << "nothing was heard after the change and Play";
        shortLatency = recording.SecondsTo(heard, called);
    }
    Session session(Songs());
    const std::string file = session.show.folder() + "/data/song2.ogg";
    // The sweep encodes into long pages: this one holds about 1.3 s.
    const auto [damageAt, damageEnds] = DamagePageAfter(file, 600.0);
    ASSERT_GT(damageAt, 599.0);
    TimedRecording recording(session);
    Clock::time_point called;
    ASSERT_NO_FATAL_FAILURE(ChangeAndPlay(session, loadSong, kLongBars, called));
    std::this_thread::sleep_for(1000ms);
    session.player->Stop();
    // The Stop's last sound reaches the sink after the call: heard out before the
    // Play, so that it is not taken for the Play's first sound.
    std::this_thread::sleep_for(500ms);
    const double from = damageAt - 3.0;
    session.player->Seek(TickAtSeconds(from));
    const Clock::time_point across = Clock::now();
    session.player->Play();
    std::this_thread::sleep_for(8000ms);
    EXPECT_TRUE(session.player->GetIsPlaying()) << "the song stopped at the damage";
    session.player->Stop();
    std::this_thread::sleep_for(200ms);
    ASSERT_TRUE(recording.Stop()) << "the calibration click was not recorded";

    const Heard changed = recording.After(called);
    ASSERT_GE(changed.sound, 0) << "nothing was heard after the change and Play";
    EXPECT_LE(recording.SecondsTo(changed, called), shortLatency + kFirstSoundBoundS)
        << "the first sound came late (after the same change to a 3-minute song it came after " << shortLatency << " s)";

    // Where the song is heard is read from the sweep on each side of the silence,
    // never counted in frames across the play: a loaded sound server drops
    // periods from a recording, and such a count runs late by each.
    const Heard played = recording.After(across);
    ASSERT_GE(played.sound, 0) << "nothing was heard from 3 s before the damage";
    const Gap gap = FirstGap(recording.Frames(), played.sound);
    ASSERT_GE(gap.silence, 0) << "no silence over the damage";
    ASSERT_GE(gap.back, 0) << "the song did not play on past the damage";
    // The Play's first sound, found back from the silence (the clock's frame for
    // the Play may fall inside it, late by the periods dropped before it).
    const long long start = SoundStart(recording.Frames(), gap.silence);
    const std::vector<SweepPoint> track = SweepTrack(recording.Frames());
    const double atStart = HeardOffset(track, start + kRate / 10, start + kRate * 7 / 20);
    const double before = HeardOffset(track, gap.silence - kRate / 4, gap.silence - kRate / 50);
    const double after = HeardOffset(track, gap.back + kRate / 10, gap.back + kRate * 7 / 20);
    ASSERT_GE(atStart, 0) << "the song was not heard for a quarter of a second after the Play";
    ASSERT_GE(before, 0) << "the song was not heard for a quarter of a second before the silence";
    ASSERT_GE(after, 0) << "the song was not heard for a quarter of a second after the silence";
    // The repeated clip lasts a little less than its 8 s (its first and last
    // packets are left out), so the sweep's place is tied to the song's where the
    // Play starts, at `from`; the frames counted from there only pick the clip.
    const double counted = double(gap.silence - start) / kRate;
    const double swept = before + double(gap.silence) / kRate - (atStart + double(start) / kRate);
    const double silentFrom = from + counted + std::remainder(swept - counted, kClipSeconds);
    const double moved = std::remainder(after - before, kClipSeconds);
    const double backAt = silentFrom + double(gap.back - gap.silence) / kRate + moved;
    std::cout << "silent from " << silentFrom << " s to " << backAt << " s of the song (damage " << damageAt << "-"
              << damageEnds << " s); the place after it " << moved << " s from the song's time" << std::endl;
    EXPECT_NEAR(silentFrom, damageAt, 0.5) << "the silence is not where the damage is";
    // Silence over what cannot be read, to the next block whose place is sure (a
    // block is a third of a second; a seek run up through the damage is let go).
    EXPECT_LT(backAt, damageEnds + 1.5) << "silent far past the damaged stretch, from " << silentFrom << " s";
    // The song plays on through the silence at its own pace: the place heard after
    // it is where the place before it and the time between put it.
    EXPECT_LT(std::abs(moved), 0.15) << "after the damage the song is not at its own place: it moved by " << moved
                                     << " s against the song's time across the silence";

    const auto notices = session.log.Of(23);
    ASSERT_EQ(notices.size(), 1u) << "the damage is told once";
    const std::string& said = notices.front().text;
    char where[32];
    std::snprintf(where, sizeof where, "%d:%04.1f", int(damageAt / 60), damageAt - 60 * int(damageAt / 60));
    EXPECT_EQ(said.rfind(std::string("Song 2 \"Two\": its audio file is damaged after ") + where + " of audio (", 0), 0u)
        << said;
    EXPECT_NE(said.find("; it plays on, silent where its audio cannot be read."), std::string::npos) << said;
    EXPECT_NE(said.find("File: data/song2.ogg"), std::string::npos) << said;
    for (const Notification& stop : session.log.Of(1))
        EXPECT_EQ(stop.text, "") << "a stop said something";
}

// The 20-minute song's file is cut to 40 % while it plays: a jump past the cut plays
// silence, and the break is told as the decode reaches it, in the words the song's
// next load says.
TEST(SongChange, ASongFileCutShortWhileItPlaysIsToldWhereItBreaksOff)
{
    REQUIRE_TEST_SINK();
    Session session(Songs());
    const std::string file = session.show.folder() + "/data/song2.ogg";
    session.Open();
    session.player->LoadSong("2");
    session.player->Play();
    ASSERT_TRUE(session.log.WaitFor(0, {}, 10000)) << "the Play never started";
    std::this_thread::sleep_for(500ms);
    fs::resize_file(file, fs::file_size(file) * 2 / 5);
    SinkRecorder recorder(session.sink->name());
    session.player->Seek(TickAtSeconds(15 * 60));
    ASSERT_TRUE(session.log.WaitFor(23, IsNoticeOfSongTwo, 10000)) << "the break was never told";
    std::this_thread::sleep_for(1000ms);
    EXPECT_TRUE(session.player->GetIsPlaying());
    const std::vector<short> heard = recorder.Stop();
    const std::vector<short> last(heard.end() - std::min<size_t>(heard.size(), 2 * kRate / 2), heard.end());
    EXPECT_LT(ToneLevel(last), kSilence) << "past the cut is not silence";
    const std::string told = session.log.Of(23).back().text;
    EXPECT_NE(told.find("its audio file breaks off after "), std::string::npos) << told;
    EXPECT_EQ(session.log.Of(23).size(), 1u);

    session.player->Stop();
    session.player->LoadSong("1");
    session.log.Clear();
    session.player->LoadSong("2");
    ASSERT_TRUE(session.log.WaitFor(23, IsNoticeOfSongTwo, 10000)) << "the next load told nothing";
    EXPECT_EQ(session.log.Of(23).back().text, told) << "the next load says it otherwise";
}
