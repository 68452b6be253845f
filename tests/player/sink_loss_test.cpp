// The output that plays goes away while the sound server stays (an interface
// unplugged): the connection is whole, so this is no lost server. With another
// output there the sound goes on there from where it stopped, and a notice that
// blocks nothing says once which output went away and where the sound went,
// and once the chosen output is plugged in again the sound goes back to it;
// with none, the player says there is no output, and Play plays once one is
// there. The server is this test's own, of the kind the test command runs; the
// outputs are null sinks loaded and unloaded on it, recorded from their monitors.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <mutex>
#include <sstream>
#include <thread>

#include "notify/gui_dispatcher.h"
#include "support/own_sound_server.h"
#include "player_test_support.h"

namespace {

using namespace player_test;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr const char* kFirst = "vell_sinkloss_first";  // the server's own sink
constexpr const char* kStage = "vell_sinkloss_stage";  // the output chosen, unloaded while it plays
constexpr const char* kStageDescription = "Stage_Left_Interface";
constexpr const char* kLater = "vell_sinkloss_later";  // plugged in once none is left

// What the engine tells the window, and the stops it asks for.
struct EngineProbe {
    EngineProbe()
    {
        notify::guiDispatcher.SubscribeOutputNotice(this, [this](const std::string& text) {
            std::lock_guard<std::mutex> lock(mutex);
            notices.push_back(text);
        });
        notify::guiDispatcher.SubscribeUnrecoverablePlaybackError(this, [this](const std::string& text) {
            std::lock_guard<std::mutex> lock(mutex);
            errors.push_back(text);
        });
    }
    ~EngineProbe() { notify::guiDispatcher.Unsubscribe(this); }
    std::vector<std::string> Notices()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return notices;
    }
    std::vector<std::string> Errors()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return errors;
    }
    std::mutex mutex;
    std::vector<std::string> notices;
    std::vector<std::string> errors;
};

std::string Output(const std::string& command)
{
    std::string out;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[512];
        while (fgets(buffer, sizeof buffer, pipe))
            out += buffer;
        pclose(pipe);
    }
    return out;
}

double FirstSoundSeconds(const std::vector<short>& frames)
{
    for (size_t i = 0; i < frames.size() / 2; ++i)
        if (std::abs(int(frames[2 * i])) > 1000)
            return double(i) / kRate;
    return -1;
}

class SinkLoss : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!OwnSoundServer::Available())
            GTEST_FAIL() << "this test starts a sound server of its own and needs its programs and parec";
        ASSERT_TRUE(server.Start()) << "the test's own sound server did not start";
        pactl = "pactl -s " + server.Address() + " ";
    }
    void TearDown() override
    {
        if (player)
            player->Shutdown();
        player.reset();
    }
    // Loads a null sink; its module's index, or -1.
    int LoadSink(const std::string& name, const std::string& description = {})
    {
        std::string command = pactl + "load-module module-null-sink sink_name=" + name + " rate=48000 channels=2";
        if (!description.empty())
            command += " sink_properties=device.description=" + description;
        const std::string index = Output(command + " 2>/dev/null");
        return index.empty() ? -1 : std::atoi(index.c_str());
    }
    // Unloads the module that made the sink of that name.
    bool UnloadSink(const std::string& name)
    {
        std::istringstream modules(Output(pactl + "list short modules"));
        for (std::string line; std::getline(modules, line);)
            if (line.find("module-null-sink") != std::string::npos &&
                line.find("sink_name=" + name) != std::string::npos)
                return std::system((pactl + "unload-module " + line.substr(0, line.find('\t')) + " >/dev/null 2>&1")
                                       .c_str()) == 0;
        return false;
    }
    void StartPlayer(const std::string& device)
    {
        vell::player::PlayerOptions options;
        options.outputDeviceUid = device;
        player = std::shared_ptr<Interface>(
            vell::CreatePlayer(show.folder(), show.dataFolder(), std::make_shared<OscProbe>(), options));
    }
    // Plays until a bar and a half has been heard; false when it did not play.
    bool PlayIntoTheSong()
    {
        player->Play();
        for (int waited = 0; player->GetTickIndex() < kTicksPerBar * 3 / 2 && waited < 8000; waited += 20)
            std::this_thread::sleep_for(20ms);
        return player->GetTickIndex() >= kTicksPerBar * 3 / 2;
    }

    OwnSoundServer server{kFirst};
    std::string pactl;
    TestShow show{{{"1", "One", 24, 0, 0, 2, true}}};
    NotificationLog log;
    EngineProbe engine;
    std::shared_ptr<Interface> player;
};

TEST_F(SinkLoss, theSoundGoesOnOnTheOtherOutputFromWhereItStoppedAndBackWhenTheChosenOneReturns)
{
    ASSERT_GE(LoadSink(kStage, kStageDescription), 0) << "the stage output could not be made";
    StartPlayer(kStage);
    SinkRecorder stage(kStage, 10, server.Address());
    ASSERT_TRUE(PlayIntoTheSong()) << "the song did not play";
    SinkRecorder other(kFirst, 10, server.Address());
    log.Clear();
    const unsigned before = player->GetTickIndex();
    ASSERT_TRUE(UnloadSink(kStage)) << "the stage output could not be taken away";
    // pactl takes a while to list the modules and unload one on a loaded
    // machine: the sound stood somewhere between the two readings when it went.
    const unsigned unloaded = player->GetTickIndex();
    std::this_thread::sleep_for(3000ms);
    EXPECT_TRUE(player->GetIsPlaying()) << "playback stopped when its output went away";
    const std::vector<short> heard = other.Stop();
    (void)stage.Stop();
    const size_t toldBeforeReturn = engine.Notices().size();

    // The chosen output is plugged in again: the sound goes back to it.
    ASSERT_GE(LoadSink(kStage, kStageDescription), 0) << "the stage output could not be made again";
    SinkRecorder back(kStage, 10, server.Address());
    std::this_thread::sleep_for(2500ms);
    EXPECT_TRUE(player->GetIsPlaying()) << "playback stopped when its output came back";
    player->Stop();
    std::this_thread::sleep_for(200ms);
    const double backAt = FirstSoundSeconds(back.Stop());
    EXPECT_GE(backAt, 0.0) << "the sound did not go back to the chosen output";
    EXPECT_LT(backAt, 1.5) << "the sound went back to the chosen output late";
    const auto allNotices = engine.Notices();
    ASSERT_EQ(allNotices.size(), toldBeforeReturn + 1) << "the return was not said exactly once";
    EXPECT_NE(allNotices.back().find("is back"), std::string::npos) << allNotices.back();
    EXPECT_NE(allNotices.back().find(kStageDescription), std::string::npos) << allNotices.back();

    const double heardFrom = HeardSweepStart(heard);
    ASSERT_GE(heardFrom, 0.0) << "nothing was heard on the output that is left";
    std::cout << "heard on the other output from " << heardFrom << " s of the song (the sound stood at "
              << before / 1920.0 << "-" << unloaded / 1920.0 << " s when its output went away), first sound "
              << FirstSoundSeconds(heard) << " s into the recording" << std::endl;
    EXPECT_GE(heardFrom, before / 1920.0 - 0.2) << "the sound went back before where it stopped";
    EXPECT_LE(heardFrom, unloaded / 1920.0 + 0.4) << "the sound did not go on from where it stopped";
    EXPECT_LT(FirstSoundSeconds(heard), 1.5) << "the sound came back late";

    const auto notices = engine.Notices();
    ASSERT_EQ(toldBeforeReturn, 1u) << "the change was not said exactly once";
    EXPECT_NE(notices[0].find(kStageDescription), std::string::npos) << notices[0];
    EXPECT_NE(notices[0].find("went away"), std::string::npos) << notices[0];
    EXPECT_TRUE(engine.Errors().empty()) << "a lost output was told as an error: " << engine.Errors().front();
    for (const auto& stop : log.Of(1))
        EXPECT_EQ(stop.text, "") << "playback was stopped with an error";
}

TEST_F(SinkLoss, withNoOutputLeftThePlayerSaysSoAndPlaysOnceOneIsThere)
{
    ASSERT_GE(LoadSink(kStage, kStageDescription), 0) << "the stage output could not be made";
    ASSERT_TRUE(UnloadSink(kFirst)) << "the server's own output could not be taken away";
    StartPlayer(kStage);
    ASSERT_TRUE(PlayIntoTheSong()) << "the song did not play";
    log.Clear();
    ASSERT_TRUE(UnloadSink(kStage)) << "the stage output could not be taken away";
    std::this_thread::sleep_for(300ms);
    if (!Output(pactl + "list short sinks").empty())
        GTEST_SKIP() << "this server keeps an output of its own when the last one goes: "
                     << Output(pactl + "list short sinks");

    ASSERT_TRUE(log.WaitFor(1, [](const Notification& n) { return !n.text.empty(); }, 4000))
        << "the player did not say that there is no output";
    const std::string said = log.Of(1).back().text;
    std::cout << "said: " << said << std::endl;
    EXPECT_NE(said.find("no sound output"), std::string::npos) << said;
    EXPECT_EQ(said.find("Unrecoverable"), std::string::npos) << said;
    EXPECT_EQ(said.find("connection"), std::string::npos) << said;
    EXPECT_FALSE(player->GetIsPlaying());

    // An output is plugged in: the next Play plays on it.
    ASSERT_GE(LoadSink(kLater), 0) << "the later output could not be made";
    std::system((pactl + "set-default-sink " + kLater + " >/dev/null 2>&1").c_str());
    SinkRecorder later(kLater, 10, server.Address());
    log.Clear();
    EXPECT_NO_THROW(player->Play());
    std::this_thread::sleep_for(2500ms);
    player->Stop();
    std::this_thread::sleep_for(200ms);
    const double heardAt = FirstSoundSeconds(later.Stop());
    EXPECT_GE(heardAt, 0.0) << "the Play after an output was there was not heard";
    for (const auto& failed : log.Of(22))
        ADD_FAILURE() << "the Play failed: " << failed.text;
}

}  // namespace
