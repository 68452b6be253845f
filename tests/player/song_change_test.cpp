// A song change returns at once whatever the song's length: the real player on
// a show whose second song lasts 20 minutes (a sweep, repeated), played into a
// private sink and heard at its monitor.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <functional>
#include <string>
#include <thread>

#include "player_test_support.h"

namespace {

using namespace player_test;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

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

}  // namespace
