// The sound server stalls while a song plays (its processes stopped, as a stuck
// driver or a suspended session leaves them) and then goes on. The server is this
// test's own, of the kind the test command runs (PulseAudio or PipeWire); the
// player is the real one and what it plays is recorded from the sink's monitor.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "notify/gui_dispatcher.h"
#include "support/own_sound_server.h"
#include "player_test_support.h"

namespace {

using namespace player_test;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr const char* kSink = "vell_stall_sink";

// A song playing on this test's own server, with what the engine says of waiting for it.
class ServerStall : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!OwnSoundServer::Available())
            GTEST_FAIL() << "this test starts a sound server of its own and needs its programs and parec";
        ASSERT_TRUE(server.Start()) << "the test's own sound server did not start";
        vell::player::PlayerOptions options;
        options.outputDeviceUid = kSink;
        player = std::shared_ptr<Interface>(
            vell::CreatePlayer(show.folder(), show.dataFolder(), std::make_shared<OscProbe>(), options));
        // Until half a bar has been heard: an idle sink may take its render-ahead to sound.
        player->Play();
        std::this_thread::sleep_for(1500ms);
        for (int waited = 0; player->GetTickIndex() <= kTicksPerBar / 2 && waited < 4000; waited += 20)
            std::this_thread::sleep_for(20ms);
        ASSERT_GT(player->GetTickIndex(), kTicksPerBar / 2) << "the song did not play";
    }
    void TearDown() override
    {
        if (player)
            player->Shutdown();
    }

    OwnSoundServer server{kSink};
    WaitingProbe waiting;
    TestShow show{{{"1", "One", 24, 0, 0, 2, true}}};
    std::shared_ptr<Interface> player;
};

// The server stands still for 40 s, longer than the client library waits for an
// answer: the connection it leaves is one the server no longer serves. Once it
// goes on, Play plays again, from where the sound stopped.
TEST_F(ServerStall, afterALongStallPlayIsHeardFromWhereTheSoundStopped)
{
    const auto stalled = Clock::now();
    server.Stall();
    const auto said = waiting.WaitFor(true, stalled, 8s);
    EXPECT_TRUE(said) << "the stall was not said";
    // A second after the server last took audio, which may be a timing update (0.1 s) before the stall.
    if (said)
        EXPECT_GE(*said - stalled, 800ms) << "a stall is said only once it has lasted a second";
    const unsigned kept = player->GetTickIndex();
    std::this_thread::sleep_until(stalled + 40s);
    server.Resume();
    // The wait ends, whether playback went on or stopped on a connection the server no longer serves.
    if (said)
        EXPECT_TRUE(waiting.WaitFor(false, *said, 5s)) << "the wait was never said to be over";
    std::this_thread::sleep_for(500ms);

    SinkRecorder recorder(kSink);
    if (player->GetIsPlaying())
        EXPECT_NO_THROW(player->Stop()) << "Stop failed after the server went on";
    const auto asked = Clock::now();
    EXPECT_NO_THROW(player->Play()) << "Play failed after the server went on";
    EXPECT_LT(Clock::now() - asked, 100ms) << "Play held its caller";
    std::this_thread::sleep_for(1500ms);
    player->Stop();
    std::this_thread::sleep_for(200ms);
    const double heardAt = HeardSweepStart(recorder.Stop());
    ASSERT_GE(heardAt, 0.0) << "nothing was heard after the server went on";
    // The sound stopped where the server stopped taking it, at most the queued
    // audio and the sink's buffer past the playhead shown when the stall was said.
    EXPECT_NEAR(heardAt, kept / 1920.0, 0.5) << "playing did not go on from where the sound stopped";
}

// A short stall: the song goes on by itself once the server does, and the wait
// is said and unsaid.
TEST_F(ServerStall, aShortStallIsSaidAndTheSongGoesOnByItself)
{
    const auto stalled = Clock::now();
    server.Stall();
    ASSERT_TRUE(waiting.WaitFor(true, stalled, 8s)) << "the stall was not said";
    const unsigned held = player->GetTickIndex();
    std::this_thread::sleep_until(stalled + 5s);
    EXPECT_EQ(player->GetTickIndex(), held) << "the playhead moved while nothing was heard";
    const auto resumed = Clock::now();
    server.Resume();
    // Recorded from once the server goes on: a recorder started during the
    // stall waits for sound that never comes, and lengthens the stall.
    SinkRecorder recorder(kSink);
    EXPECT_TRUE(waiting.WaitFor(false, resumed, 3s)) << "the wait was not said to be over when sound flowed again";
    std::this_thread::sleep_for(1500ms);
    EXPECT_TRUE(player->GetIsPlaying());
    EXPECT_GT(player->GetTickIndex(), held + kTicksPerBar) << "the playhead did not go on";
    player->Stop();
    EXPECT_GE(HeardSweepStart(recorder.Stop()), 0.0) << "nothing was heard once the server went on";
}

// The stream's level and mute as the server has them (pactl's account of the
// one playback stream on this test's own server): its level in dB and whether
// it is muted; false when none is listed.
bool ServerLevel(const OwnSoundServer& server, double* dB, bool* muted)
{
    std::string out;
    if (FILE* pipe = popen(("pactl -s " + server.Address() + " list sink-inputs 2>/dev/null").c_str(), "r")) {
        char buffer[512];
        while (fgets(buffer, sizeof buffer, pipe))
            out += buffer;
        pclose(pipe);
    }
    const size_t mute = out.find("Mute: ");
    const size_t volume = out.find("Volume: ");
    if (mute == std::string::npos || volume == std::string::npos)
        return false;
    *muted = out.compare(mute + 6, 3, "yes") == 0;
    const size_t unit = out.find(" dB", volume);
    const size_t slash = out.rfind('/', unit);
    if (unit == std::string::npos || slash == std::string::npos || slash < volume)
        return false;
    *dB = std::strtod(out.c_str() + slash + 1, nullptr);
    return true;
}

// The server stops for a moment every few seconds while a song plays at half
// level: between the stalls the song is heard at the level it had before
// them, and the server's own account of the stream is the player's level,
// unmuted, every time.
TEST(ManyStalls, theSongIsHeardAtThePlayersLevelBetweenEveryStall)
{
    if (!OwnSoundServer::Available())
        GTEST_FAIL() << "this test starts a sound server of its own and needs its programs and parec";
    OwnSoundServer server(kSink);
    ASSERT_TRUE(server.Start()) << "the test's own sound server did not start";
    TestShow show({{"1", "One", 160, 0, 0, 2, false}});
    vell::player::PlayerOptions options;
    options.outputDeviceUid = kSink;
    std::shared_ptr<Interface> player(
        vell::CreatePlayer(show.folder(), show.dataFolder(), std::make_shared<OscProbe>(), options));
    player->SetVolume(0.5);  // -6.02 dB: a level the server restores on its own would show
    player->Play();
    for (int waited = 0; player->GetTickIndex() <= kTicksPerBar && waited < 6000; waited += 20)
        std::this_thread::sleep_for(20ms);
    ASSERT_GT(player->GetTickIndex(), kTicksPerBar) << "the song did not play";
    double before = 0;
    {
        SinkRecorder recorder(kSink, 10);
        std::this_thread::sleep_for(1500ms);
        before = ToneLevel(recorder.Stop());
    }
    ASSERT_GT(before, 0.0) << "the song was not heard before the stalls";
    for (int stall = 1; stall <= 8; ++stall) {
        SCOPED_TRACE("after stall " + std::to_string(stall));
        server.Stall();
        std::this_thread::sleep_for(1500ms);
        server.Resume();
        std::this_thread::sleep_for(1000ms);
        double dB = 0;
        bool muted = true;
        EXPECT_TRUE(ServerLevel(server, &dB, &muted)) << "the server lists no playback stream";
        EXPECT_FALSE(muted) << "the server has the stream muted";
        EXPECT_NEAR(dB, -6.02, 0.3) << "the server has the stream at another level";
        SinkRecorder recorder(kSink, 10);
        std::this_thread::sleep_for(1500ms);
        const double level = ToneLevel(recorder.Stop());
        EXPECT_NEAR(level, before, before * 0.3) << "heard at " << level << " against " << before << " before";
        ASSERT_TRUE(player->GetIsPlaying()) << "playback stopped";
    }
    player->Shutdown();
}

}  // namespace

namespace {

// Whether the recording sounds within its first `within`, and from when.
double FirstSoundSeconds(const std::vector<short>& frames)
{
    for (size_t i = 0; i < frames.size() / 2; ++i)
        if (std::abs(int(frames[2 * i])) > 1000)
            return double(i) / kRate;
    return -1;
}

// The longest silence in a recording after its first sound, in seconds (10 ms windows).
double LongestSilenceAfterFirstSound(const std::vector<short>& frames)
{
    constexpr size_t kWindow = kRate / 100;
    double longest = 0, silent = 0;
    bool sounded = false;
    for (size_t w = 0; (w + kWindow) * 2 <= frames.size(); w += kWindow) {
        int peak = 0;
        for (size_t i = w; i < w + kWindow; ++i)
            peak = std::max(peak, std::abs(int(frames[2 * i])));
        if (peak > 1000) {
            sounded = true;
            silent = 0;
        } else if (sounded) {
            silent += 0.01;
            longest = std::max(longest, silent);
        }
    }
    return longest;
}

// PipeWire's graph stalls while its layer for the program's kind of client
// answers on: the wait is said from the first silent second; once the graph
// goes on, the song is heard again by itself within two seconds, breaks off
// no more after that, and is still heard half a minute later. Short stalls,
// and one longer than the client library waits for an answer.
class GraphStall : public ::testing::TestWithParam<std::chrono::seconds> {};

TEST_P(GraphStall, theSongIsHeardAgainByItselfAndStaysHeard)
{
    if (!OwnSoundServer::Available())
        GTEST_FAIL() << "this test starts a sound server of its own and needs its programs and parec";
    OwnSoundServer server(kSink);
    if (!server.IsPipeWire())
        GTEST_SKIP() << "a graph of its own is PipeWire's";
    ASSERT_TRUE(server.Start()) << "the test's own sound server did not start";
    const std::chrono::seconds stall = GetParam();
    WaitingProbe waiting;
    // Long enough to play through the stall and half a minute after it.
    TestShow show({{"1", "One", 160, 0, 0, 2, false}});
    vell::player::PlayerOptions options;
    options.outputDeviceUid = kSink;
    std::shared_ptr<Interface> player(
        vell::CreatePlayer(show.folder(), show.dataFolder(), std::make_shared<OscProbe>(), options));
    player->Play();
    std::this_thread::sleep_for(1500ms);
    for (int waited = 0; player->GetTickIndex() <= kTicksPerBar && waited < 4000; waited += 20)
        std::this_thread::sleep_for(20ms);
    ASSERT_GT(player->GetTickIndex(), kTicksPerBar) << "the song did not play";

    const auto stalled = Clock::now();
    server.StallGraph();
    const auto said = waiting.WaitFor(true, stalled, stall);
    std::this_thread::sleep_until(stalled + stall);
    EXPECT_TRUE(said) << "the stall was not said";
    if (said)
        EXPECT_LT(*said - stalled, 1500ms) << "the stall was said only after the first silent second";
    const unsigned held = player->GetTickIndex();
    const auto resumed = Clock::now();
    server.Resume();
    {
        // Recorded from once the graph goes on: a recorder started during the
        // stall waits for sound that the stalled graph never delivers, and the
        // stall would last that much longer than asked.
        SinkRecorder recorder(kSink, 10);
        std::this_thread::sleep_until(resumed + 7s);
        const std::vector<short> frames = recorder.Stop();
        const double heardAt = FirstSoundSeconds(frames);
        EXPECT_GE(heardAt, 0.0) << "not heard again once the graph went on";
        EXPECT_LT(heardAt, 2.0) << "heard again only " << heardAt << " s after the graph went on";
        const double gap = LongestSilenceAfterFirstSound(frames);
        std::cout << "heard again " << heardAt << " s after the graph went on; the longest silence after that "
                  << gap << " s" << std::endl;
        EXPECT_LE(gap, 0.3) << "the song broke off for " << gap << " s after it was heard again";
    }
    EXPECT_TRUE(waiting.WaitFor(false, stalled, 1s)) << "the wait was not said to be over";
    std::this_thread::sleep_until(resumed + 30s);
    SinkRecorder later(kSink, 10);
    const unsigned before = player->GetTickIndex();
    std::this_thread::sleep_for(1000ms);
    EXPECT_GT(ToneLevel(later.Stop()), 0.0) << "silent again half a minute after the stall";
    EXPECT_TRUE(player->GetIsPlaying());
    EXPECT_GT(player->GetTickIndex(), before) << "the playhead stood still";
    EXPECT_GT(before, held + 20 * kTicksPerBar) << "the song did not go on after the stall";
    player->Shutdown();
}

INSTANTIATE_TEST_SUITE_P(OfTheDaemon, GraphStall, ::testing::Values(std::chrono::seconds(3), std::chrono::seconds(5), std::chrono::seconds(40)),
                         [](const ::testing::TestParamInfo<std::chrono::seconds>& info) {
                             return std::to_string(info.param.count()) + "s";
                         });

}  // namespace
