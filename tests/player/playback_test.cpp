// The real player playing generated songs into the PulseAudio test sink; the
// recording tells which bars sounded, in which order, how long and at what pitch.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <thread>

#include "cl/events.h"
#include "player_test_support.h"

namespace {

using namespace player_test;
using namespace std::chrono_literals;

std::shared_ptr<cmn::VellEvent> Vamp(int fromBar, int toBar, int count)
{
    return std::make_shared<CL::Vamp>(BarTick(fromBar), BarTick(toBar), "V", count);
}

TEST(Playback, editLogShapesWhatIsHeard)
{
    REQUIRE_TEST_SINK();
    struct Case {
        const char* name;
        std::vector<std::shared_ptr<cmn::VellEvent>> events;
        std::vector<int> bars;
    } cases[] = {
        {"plain song", {}, {1, 2, 3, 4, 5, 6}},
        // A count says how often the passage is repeated: it plays once more.
        {"vamp repeated once plays its range twice", {Vamp(3, 5, 1)}, {1, 2, 3, 4, 3, 4, 5, 6}},
        {"cut removes its range", {std::make_shared<CL::Cut>(BarTick(2), BarTick(5), "C")}, {1, 5, 6}},
        {"repeat with count one plays its range twice",
         {std::make_shared<CL::Repeat>(BarTick(2), BarTick(4), "R", 1)},
         {1, 2, 3, 2, 3, 4, 5, 6}},
        {"repeat with count two plays its range three times",
         {std::make_shared<CL::Repeat>(BarTick(2), BarTick(4), "R", 2)},
         {1, 2, 3, 2, 3, 2, 3, 4, 5, 6}},
        {"cut to the end ends the song", {std::make_shared<CL::Cut>(BarTick(5), BarTick(7), "C")}, {1, 2, 3, 4}},
    };
    for (const auto& c : cases) {
        Session session({{"1", "One", 6}});
        session.show.WriteLog(TestShow::LogWith("1", c.events));
        session.Open();
        auto runs = PlayThrough(session, BarTones(1, 6));
        EXPECT_EQ(Labels(runs), Bars(0, c.bars)) << c.name << ": " << Describe(runs);
    }
}

TEST(Playback, endlessVampLoopsUntilAdvanceAndThenPlaysOn)
{
    REQUIRE_TEST_SINK();
    Session session({{"1", "One", 5}});
    session.show.WriteLog(TestShow::LogWith("1", {Vamp(2, 3, 0)}));
    session.Open();
    SinkRecorder recorder(session.sink->name());
    session.player->Play();
    ASSERT_TRUE(session.log.WaitFor(19, {}, 3000)) << "vamp on was not reported";
    std::this_thread::sleep_for(2600ms);  // five passes of half a second
    session.player->Continue();
    ASSERT_TRUE(session.log.WaitFor(1, {}, 10000));
    auto runs = HeardTones(recorder.Stop(), BarTones(1, 5));
    auto labels = Labels(runs);
    // Consecutive passes of the one-bar vamp merge into one long run of bar 2.
    ASSERT_EQ(labels, Bars(0, {1, 2, 3, 4, 5})) << Describe(runs);
    auto vamp = std::find_if(runs.begin(), runs.end(), [](const ToneRun& r) { return r.label == Bar(0, 2); });
    EXPECT_GT(vamp->duration, 2.4) << Describe(runs);
    EXPECT_TRUE(session.log.WaitFor(20, {}, 100)) << "vamp off was not reported";
}

TEST(Playback, caesuraHoldsUntilAdvance)
{
    REQUIRE_TEST_SINK();
    Session session({{"1", "One", 5}});
    auto caesura = std::make_shared<CL::Caesura>(BarTick(3), "N");
    auto sibling = std::make_shared<CL::Caesura>(BarTick(4), "N2");
    sibling->SetVersionTarget(1);  // the sibling product's: not honoured here
    session.show.WriteLog(TestShow::LogWith("1", {caesura, sibling}));
    session.Open();
    SinkRecorder recorder(session.sink->name());
    session.player->Play();
    ASSERT_TRUE(session.log.WaitFor(4, [](const Notification& n) { return n.text == "Caesura"; }, 5000));
    EXPECT_FALSE(session.player->GetIsPlaying());
    std::this_thread::sleep_for(1500ms);
    session.player->Continue();
    ASSERT_TRUE(session.log.WaitFor(1, {}, 10000));
    auto runs = HeardTones(recorder.Stop(), BarTones(1, 5));
    ASSERT_EQ(Labels(runs), Bars(0, {1, 2, 3, 4, 5})) << Describe(runs);
    // Between bar 2 and bar 3 there is a silence of about the hold.
    size_t third = 0;
    while (third < runs.size() && runs[third].label != Bar(0, 3))
        ++third;
    ASSERT_GT(third, 0u);
    const ToneRun& second = *std::find_if(runs.begin(), runs.end(), [](const ToneRun& r) { return r.label == Bar(0, 2); });
    double gap = runs[third].start - (second.start + second.duration);
    EXPECT_GT(gap, 1.2) << Describe(runs);
}

TEST(Playback, transpositionAndTempoScaleAreHeardOnTheirRangesOnly)
{
    REQUIRE_TEST_SINK();
    Session session({{"1", "One", 6}});
    session.show.WriteLog(TestShow::LogWith(
        "1", {std::make_shared<CL::Transpose>(BarTick(2), BarTick(3), "P", 2),
              std::make_shared<CL::TempoScale>(BarTick(4), BarTick(6), "T", 0.8)}));
    session.Open();
    auto runs = PlayThrough(session, BarTones(1, 6, {0, 2}));
    std::vector<std::string> expected = {Bar(0, 1), Bar(0, 2, 2), Bar(0, 3), Bar(0, 4), Bar(0, 5), Bar(0, 6)};
    ASSERT_EQ(Labels(runs), expected) << Describe(runs);
    auto duration = [&](const std::string& label) {
        for (const auto& run : runs)
            if (run.label == label)
                return run.duration;
        return 0.0;
    };
    EXPECT_NEAR(duration(Bar(0, 3)), 0.5, 0.08) << Describe(runs);
    EXPECT_NEAR(duration(Bar(0, 4)), 0.625, 0.08) << Describe(runs);
    EXPECT_NEAR(duration(Bar(0, 5)), 0.625, 0.08) << Describe(runs);
}

// The start of a stretched song is cued while the player stands still; a song
// loaded afterwards (Play at once, before it is cued itself) sounds as itself
// from its first bar, never with the cued start of the song before it.
TEST(Playback, aSongLoadedAfterTheStartWasCuedPlaysItsOwnFirstBar)
{
    REQUIRE_TEST_SINK();
    CL::ChangeLog log;
    for (const char* song : {"1", "2"}) {
        CL::SongLog& songLog = log.SongLogFor(song);
        songLog.Append(std::make_shared<CL::TempoScale>(0, BarTick(5), "T", 0.8));
        songLog.Append(std::make_shared<CL::Transpose>(0, BarTick(5), "P", 2));
    }
    Session session({{"1", "One", 4}, {"2", "Two", 4}});
    session.show.WriteLog(log);
    session.Open();
    std::this_thread::sleep_for(1000ms);  // song 1's start is cued meanwhile
    SinkRecorder recorder(session.sink->name());
    session.player->LoadSong("2");
    session.player->Play();
    std::this_thread::sleep_for(1500ms);
    session.player->Stop();
    const auto runs = HeardTones(recorder.Stop(), BarTones(2, 4, {2}));
    const auto labels = Labels(runs);
    ASSERT_FALSE(labels.empty()) << "nothing was heard";
    EXPECT_EQ(labels.front(), Bar(1, 1, 2)) << Describe(runs);
    for (int bar = 1; bar <= 4; ++bar)
        EXPECT_EQ(std::count(labels.begin(), labels.end(), Bar(0, bar, 2)), 0) << Describe(runs);
}

// A song whose file is at another rate than the show's, or mono, plays on its
// own clock: the playhead keeps to what is heard, a vamp loops at its bar, and
// a mono file sounds on both output channels.
TEST(Playback, aSongAtItsOwnRateOrInMonoKeepsThePlayheadWithWhatIsHeard)
{
    REQUIRE_TEST_SINK();
    struct Case {
        const char* name;
        int fileRate;
        int channels;
    } cases[] = {
        {"44.1 kHz stereo in a 48 kHz show", 44100, 2},
        {"48 kHz mono", 0, 1},
        {"44.1 kHz mono", 44100, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SongSpec spec{"1", "One", 12};
        spec.fileRate = c.fileRate;
        spec.channels = c.channels;
        Session session({spec});
        session.show.WriteLog(TestShow::LogWith("1", {Vamp(10, 11, 1)}));
        session.Open();
        SinkRecorder recorder(session.sink->name());
        const auto recordStart = std::chrono::steady_clock::now();
        std::vector<std::pair<double, unsigned>> playhead;  // seconds since the recording began, tick
        session.player->Play();
        const auto deadline = recordStart + 12s;
        auto since = [&](std::chrono::steady_clock::time_point t) {
            return std::chrono::duration<double>(t - recordStart).count();
        };
        while (std::chrono::steady_clock::now() < deadline && session.player->GetIsPlaying()) {
            const auto before = std::chrono::steady_clock::now();
            const unsigned tick = session.player->GetTickIndex();
            const auto after = std::chrono::steady_clock::now();
            // A reading the scheduler held up says little about when it was taken.
            if (after - before < 2ms)
                playhead.emplace_back((since(before) + since(after)) / 2, tick);
            std::this_thread::sleep_for(5ms);
        }
        std::this_thread::sleep_for(150ms);
        const std::vector<short> frames = recorder.Stop();
        const auto runs = HeardTones(frames, BarTones(1, 12));
        // The two passes of the vamp's bar merge into one run of a second.
        ASSERT_EQ(Labels(runs), Bars(0, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12})) << Describe(runs);
        auto run = [&](int bar) {
            return *std::find_if(runs.begin(), runs.end(), [&](const ToneRun& r) { return r.label == Bar(0, bar); });
        };
        EXPECT_NEAR(run(10).duration, 1.0, 0.06) << "the vamp loops at its bar: " << Describe(runs);

        // Where the playhead stood when each bar was heard to begin, against the
        // bar's own time: the offset must not drift over the 3.5 s from bars 3-5
        // to bars 8-10 (a song played on the wrong clock drifts by 8 %). Medians
        // of three bars take out the recording's own jitter.
        auto offsetAt = [&](int bar) {
            const double t = run(bar).start;
            auto after = std::lower_bound(playhead.begin(), playhead.end(), std::make_pair(t, 0u));
            if (after == playhead.begin() || after == playhead.end())
                return 1e9;
            auto before = after - 1;
            const double share = (t - before->first) / (after->first - before->first);
            const double tick = before->second + share * (double(after->second) - double(before->second));
            return tick / kTicksPerBar * kSecondsPerBar - (bar - 1) * kSecondsPerBar;
        };
        auto median = [](std::vector<double> v) {
            std::sort(v.begin(), v.end());
            return v[v.size() / 2];
        };
        ASSERT_NEAR(run(10).start - run(3).start, 3.5, 0.03) << Describe(runs);
        const double early = median({offsetAt(3), offsetAt(4), offsetAt(5)});
        const double late = median({offsetAt(8), offsetAt(9), offsetAt(10)});
        EXPECT_NEAR(late, early, 0.04) << "the playhead ran off what was heard over 3.5 s";

        // Both output channels carry the song.
        double left = 0, right = 0;
        for (size_t i = 0; i + 1 < frames.size(); i += 2) {
            left += double(frames[i]) * frames[i];
            right += double(frames[i + 1]) * frames[i + 1];
        }
        ASSERT_GT(left, 0.0);
        EXPECT_NEAR(right / left, 1.0, 0.1);
    }
}

// A sound server's session manager may keep the last volume it saw on a stream
// of a program and give it to the program's next stream, over the volume that
// stream asked for (PipeWire's does, by the program's name). Every Stop makes
// the player a fresh stream: it plays at this player's level, not at the one
// another player of the same program set last.
TEST(Playback, aStopAndPlayKeepThePlayersLevelWhateverAnotherPlayerSetLast)
{
    REQUIRE_TEST_SINK();
    struct Case {
        const char* name;
        double own;
        double other;
    } cases[] = {
        {"this player at full level, another at -12 dB", 1.0, 0.25},
        {"this player at -12 dB, another at full level", 0.25, 1.0},
    };
    const auto heard = [](Session& session, std::chrono::milliseconds length) {
        SinkRecorder recorder(session.sink->name());
        std::this_thread::sleep_for(length);
        return ToneLevel(recorder.Stop());
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Session session({{"1", "One", 16}});
        session.Open();
        session.player->Play();
        ASSERT_TRUE(session.log.WaitFor(0));
        std::this_thread::sleep_for(300ms);  // a start may take the sink's latency to sound
        const double full = heard(session, 800ms);
        ASSERT_GT(full, 300) << "the song is not heard";
        session.player->SetVolume(c.own);

        // The other player's levels are the last any stream of the program had:
        // it sets them when it opens, then its own volume.
        Session other({{"1", "One", 4}});
        other.Open();
        other.player->SetVolume(c.other);
        std::this_thread::sleep_for(300ms);

        session.log.Clear();
        session.player->Stop();
        session.player->Play();
        ASSERT_TRUE(session.log.WaitFor(0));
        std::this_thread::sleep_for(300ms);
        EXPECT_NEAR(20 * std::log10(heard(session, 800ms) / full), 20 * std::log10(c.own), 1.5);
    }
}

TEST(Playback, attaccaOneRunsOnIntoTheNextSongAndTwoSkipsIt)
{
    REQUIRE_TEST_SINK();
    Session session({{"1", "One", 3, 1}, {"2", "Two", 3, 2}, {"3", "Three", 3, 0}});
    session.Open();
    auto runs = PlayThrough(session, BarTones(3, 3));
    std::vector<std::string> expected = {Bar(0, 1), Bar(0, 2), Bar(0, 3), Bar(2, 1), Bar(2, 2), Bar(2, 3)};
    EXPECT_EQ(Labels(runs), expected) << Describe(runs);
    EXPECT_EQ(session.player->GetCurrentSongNumber(), "3");
    EXPECT_TRUE(session.log.WaitFor(15, [](const Notification& n) { return n.text == "3"; }, 100));
    // No gap where the songs meet.
    for (size_t i = 1; i < runs.size(); ++i)
        if (!runs[i].label.empty() && !runs[i - 1].label.empty())
            EXPECT_LT(runs[i].start - (runs[i - 1].start + runs[i - 1].duration), 0.05) << Describe(runs);
}

TEST(Playback, oscEventsReachTheCallbackAtTheirTickWithTheirDelayOncePerPass)
{
    REQUIRE_TEST_SINK();
    Session session({{"1", "One", 5}});
    session.show.WriteLog(TestShow::LogWith(
        "1", {std::make_shared<CL::Osc>(0, "O0", CL::OscProperties("/cue/start", "")),
              std::make_shared<CL::Osc>(BarTick(3) + 240, "O1", CL::OscProperties("/cue/vamp", "")),
              std::make_shared<CL::Osc>(BarTick(5), "O2", CL::OscProperties("/cue/end", "")), Vamp(3, 4, 1)}));
    session.Open();
    auto loaded = session.osc->Calls();
    ASSERT_EQ(loaded.size(), 1u) << "the event at the start tick is held for the program";
    EXPECT_FALSE(loaded[0].executed);
    EXPECT_EQ(loaded[0].message, "/cue/start");

    PlayThrough(session, BarTones(1, 5));
    auto starts = session.log.Of(0);
    ASSERT_FALSE(starts.empty());
    auto started = starts.front().at;
    std::vector<OscCall> executed;
    for (const auto& call : session.osc->Calls())
        if (call.executed)
            executed.push_back(call);
    ASSERT_EQ(executed.size(), 3u);
    EXPECT_EQ(executed[0].message, "/cue/vamp");
    EXPECT_EQ(executed[1].message, "/cue/vamp");
    EXPECT_EQ(executed[2].message, "/cue/end");
    // Due time = when the call came + its delay; the song plays from `started`.
    auto due = [&](const OscCall& call) {
        return std::chrono::duration<double>(call.at - started).count() + call.delayMs / 1000.0;
    };
    // Bar 3 + a quarter bar = 1.125 s; the second pass a bar later; bar 5 after three bars and a pass.
    EXPECT_NEAR(due(executed[0]), 1.125, 0.25);
    EXPECT_NEAR(due(executed[1]) - due(executed[0]), 0.5, 0.08);
    EXPECT_NEAR(due(executed[2]) - due(executed[0]), 1.375, 0.08);
}

}  // namespace
