// The sound server goes away in the middle of a song and comes back: the player
// stops and says so once, keeps its place, refuses to play at once while the
// server is away, and plays on from its place once it is back. The server is this test's
// own PulseAudio daemon, killed and started again; the player is the real one.
#include <gtest/gtest.h>

#include <dirent.h>

#include <atomic>
#include <iostream>
#include <memory>
#include <mutex>
#include <thread>

#include "notify/gui_dispatcher.h"
#include "support/own_sound_server.h"
#include "player_test_support.h"

namespace {

using namespace player_test;
using namespace std::chrono_literals;

constexpr const char* kSink = "vell_loss_sink";

int ThreadCount()
{
    int count = 0;
    if (DIR* tasks = opendir("/proc/self/task")) {
        while (dirent* entry = readdir(tasks))
            count += entry->d_name[0] != '.';
        closedir(tasks);
    }
    return count;
}

// The notices that say where the sound went ("Sound Output Changed").
struct OutputNoticeProbe {
    OutputNoticeProbe()
    {
        notify::guiDispatcher.SubscribeOutputNotice(this, [this](const std::string& text) {
            std::lock_guard<std::mutex> lock(mutex);
            notices.push_back(text);
        });
    }
    ~OutputNoticeProbe() { notify::guiDispatcher.Unsubscribe(this); }
    std::vector<std::string> Notices()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return notices;
    }
    std::mutex mutex;
    std::vector<std::string> notices;
};

struct ErrorProbe {
    ErrorProbe()
    {
        notify::guiDispatcher.SubscribeUnrecoverablePlaybackError(this, [this](const std::string& text) {
            if (text == "Unrecoverable error in audio.")
                ++count;
        });
    }
    ~ErrorProbe() { notify::guiDispatcher.Unsubscribe(this); }
    std::atomic<int> count{0};
};

TEST(ServerLoss, thePlayerStopsSaysSoOnceKeepsItsPlaceAndPlaysOnWhenTheServerIsBack)
{
    if (!OwnSoundServer::Available())
        GTEST_FAIL() << "this test starts a sound server of its own and needs pulseaudio and parec";
    const int threadsBefore = ThreadCount();
    {
        OwnSoundServer server(kSink);
        ASSERT_TRUE(server.Start()) << "the test's own sound server did not start: " << server.StartFailure();
        ErrorProbe errors;
        vell::player::PlayerOptions options;
        options.outputDeviceUid = kSink;
        TestShow show({{"1", "One", 24, 0, 0, 2, true}});
        NotificationLog log;
        std::shared_ptr<Interface> player(
            vell::CreatePlayer(show.folder(), show.dataFolder(), std::make_shared<OscProbe>(), options));

        player->Play();
        // Two seconds of play, and at least half a bar heard: an idle sink may
        // take its render-ahead to sound.
        std::this_thread::sleep_for(2000ms);
        for (int waited = 0; player->GetTickIndex() <= 1920u / 2 && waited < 4000; waited += 20)
            std::this_thread::sleep_for(20ms);
        const unsigned beforeLoss = player->GetTickIndex();
        ASSERT_GT(beforeLoss, 1920u / 2) << "the song did not play";
        log.Clear();
        const auto lost = std::chrono::steady_clock::now();
        server.Kill();

        ASSERT_TRUE(log.WaitFor(1, {}, 1000)) << "no stopped notification within 1 s of the loss";
        EXPECT_LT(std::chrono::steady_clock::now() - lost, 1s);
        for (int i = 0; i < 100 && errors.count == 0; ++i)
            std::this_thread::sleep_for(10ms);
        EXPECT_FALSE(player->GetIsPlaying());
        const unsigned kept = player->GetTickIndex();
        // Within what the sink and the stream held when the server died.
        EXPECT_NEAR(double(kept), double(beforeLoss), 1920.0 * 0.5) << "the position was not kept";
        std::this_thread::sleep_for(500ms);
        EXPECT_EQ(errors.count, 1) << "the loss must be reported exactly once";
        // The window hears the stop, and the error with the kept position.
        const auto stops = log.Of(1);
        ASSERT_FALSE(stops.empty());
        EXPECT_EQ(stops.back().text, "Unrecoverable error in audio.");
        EXPECT_EQ(unsigned(stops.back().value), kept);

        // While the server is away, Play returns at once and waits for it, and the
        // window is told so at once: its output tries the refused connection again,
        // as a server being restarted takes none for some seconds. Found absent for
        // good, the Play is told failed through the player's report, never thrown at
        // its caller, the wait unsaid; it never shows playing.
        WaitingProbe waiting;
        log.Clear();
        const auto failed = std::chrono::steady_clock::now();
        EXPECT_NO_THROW(player->Play()) << "a Play without a server threw at its caller";
        EXPECT_LT(std::chrono::steady_clock::now() - failed, 200ms) << "Play waited for the server";
        EXPECT_FALSE(player->GetIsPlaying());
        EXPECT_TRUE(waiting.WaitFor(true, failed, 1000ms)) << "the Play's wait for the server was not said at once";
        EXPECT_TRUE(log.WaitFor(22, [](const Notification& n) { return !n.text.empty(); }, 15000))
            << "the failed Play was not reported";
        const auto toldAfter = std::chrono::steady_clock::now() - failed;
        EXPECT_GT(toldAfter, 9s) << "the Play gave the server up before a restart could bring it back";
        EXPECT_LT(toldAfter, 13s) << "the failed Play was reported late";
        EXPECT_FALSE(waiting.Last()) << "the wait was still said after the Play failed";
        EXPECT_FALSE(player->GetIsPlaying());
        EXPECT_TRUE(log.Of(0).empty()) << "playback was reported started without a server";
        EXPECT_EQ(player->GetTickIndex(), kept);

        ASSERT_TRUE(server.Start()) << "the test's own sound server did not start again: " << server.StartFailure();
        // A failed try holds the next one off for a moment: a Play after that connects.
        std::this_thread::sleep_for(300ms);
        SinkRecorder recorder(kSink);
        const auto call = std::chrono::steady_clock::now();
        ASSERT_NO_THROW(player->Play()) << "Play did not reconnect";
        // The new connection is made off the caller's thread: playing within a
        // moment is what the operator sees.
        bool playing = player->GetIsPlaying();
        for (int waited = 0; !playing && waited < 3000; waited += 20) {
            std::this_thread::sleep_for(20ms);
            playing = player->GetIsPlaying();
        }
        EXPECT_TRUE(playing) << "not playing within 3 s of the Play";
        std::this_thread::sleep_until(call + 1500ms);
        player->Stop();
        std::this_thread::sleep_for(200ms);
        const std::vector<short> frames = recorder.Stop();
        // Heard again, from the kept place: the sweep's first second goes on from there.
        const double heardAt = HeardSweepStart(frames);
        ASSERT_GE(heardAt, 0.0) << "nothing was heard after the server came back";
        EXPECT_NEAR(heardAt, kept / 1920.0, 0.15) << "playing did not go on from the kept place";

        player->Shutdown();
    }
    // Every thread the player and the engine started has ended.
    int threadsAfter = ThreadCount();
    for (int i = 0; i < 100 && threadsAfter > threadsBefore; ++i) {
        std::this_thread::sleep_for(10ms);
        threadsAfter = ThreadCount();
    }
    EXPECT_EQ(threadsAfter, threadsBefore);
}

// The operator presses Play while the server is away, just before it takes
// connections again or some seconds before (a restart of PipeWire's daemon,
// session manager and PulseAudio layer takes that long on a busy machine): the
// Play waits for it instead of failing, the window told so, and plays once the
// server answers, from where the sound stopped. The server comes back with the
// output chosen, as it went: the sound goes on there, never elsewhere first (an
// output that comes after its server is SinkLoss's case). The Play is timed
// from when the server takes connections, not from the start of its programs,
// whose length a loaded machine decides; its recorder runs before then, so it
// hears the Play's first sound.
TEST(ServerLoss, aPlayMadeWhileTheServerComesBackPlaysOnceItAnswers)
{
    if (!OwnSoundServer::Available())
        GTEST_FAIL() << "this test starts a sound server of its own and needs its programs and parec";
    struct Case {
        const char* name;
        std::chrono::milliseconds playBeforeConnections;
    };
    for (const Case& row : {Case{"Play 50 ms before the server takes connections", 50ms},
                            Case{"Play 3 s before the server takes connections", 3000ms}}) {
        SCOPED_TRACE(row.name);
        OwnSoundServer server(kSink);
        ASSERT_TRUE(server.Start()) << "the test's own sound server did not start: " << server.StartFailure();
        vell::player::PlayerOptions options;
        options.outputDeviceUid = kSink;
        TestShow show({{"1", "One", 24, 0, 0, 2, true}});
        NotificationLog log;
        WaitingProbe waiting;
        OutputNoticeProbe outputs;
        std::shared_ptr<Interface> player(
            vell::CreatePlayer(show.folder(), show.dataFolder(), std::make_shared<OscProbe>(), options));
        player->Play();
        for (int waited = 0; player->GetTickIndex() <= 1920u && waited < 6000; waited += 20)
            std::this_thread::sleep_for(20ms);
        ASSERT_GT(player->GetTickIndex(), 1920u) << "the song did not play";
        server.Kill();
        ASSERT_TRUE(log.WaitFor(1, [](const Notification& n) { return !n.text.empty(); }, 2000))
            << "the loss was not reported";
        const unsigned kept = player->GetTickIndex();
        std::this_thread::sleep_for(500ms);

        log.Clear();
        std::unique_ptr<SinkRecorder> recorder;
        const bool started = server.Start(OwnSoundServer::kStartBound, [&](const std::string& address) {
            recorder = std::make_unique<SinkRecorder>(kSink, 10, address);
            const auto played = std::chrono::steady_clock::now();
            EXPECT_NO_THROW(player->Play()) << "the Play threw at its caller";
            EXPECT_TRUE(waiting.WaitFor(true, played, 1000ms)) << "the Play's wait for the server was not said at once";
            std::this_thread::sleep_until(played + row.playBeforeConnections);
            EXPECT_FALSE(player->GetIsPlaying()) << "shown playing without a server";
        });
        ASSERT_TRUE(started) << "the test's own sound server did not start again: " << server.StartFailure();
        for (int waited = 0; !player->GetIsPlaying() && waited < 3000; waited += 20)
            std::this_thread::sleep_for(20ms);
        std::this_thread::sleep_for(1500ms);
        const bool stillWaiting = waiting.Last();
        player->Stop();
        std::this_thread::sleep_for(200ms);
        for (const auto& failed : log.Of(22))
            ADD_FAILURE() << "the Play made while the server came back failed: " << failed.text;
        EXPECT_FALSE(stillWaiting) << "the wait was still said while the Play played";
        for (const auto& notice : outputs.Notices())
            ADD_FAILURE() << "the sound went elsewhere though the output chosen came back with the server: " << notice;
        const double heardAt = HeardSweepStart(recorder->Stop());
        ASSERT_GE(heardAt, 0.0) << "the Play made while the server came back was not heard";
        std::cout << "heard from " << heardAt << " s of the song, kept at " << kept / 1920.0 << " s" << std::endl;
        EXPECT_NEAR(heardAt, kept / 1920.0, 0.15) << "playing did not go on from the kept place";
        player->Shutdown();
    }
}

}  // namespace
