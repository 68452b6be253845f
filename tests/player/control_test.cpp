// Creating and ending players, the transport's state and notifications, MIDI
// learning and MIDI transport, fades, control calls that never wait on the
// transport, and seeks racing with the fill thread.
#include <gtest/gtest.h>

#include <dirent.h>
#include <unistd.h>

#include <filesystem>
#include <map>

#include <atomic>
#include <cmath>
#include <condition_variable>
#include <future>
#include <mutex>
#include <fstream>
#include <iostream>
#include <random>
#include <thread>

#include "cl/change_log.h"
#include "cl/events.h"
#include "notify/gui_dispatcher.h"
#include "tl/timeline_sequence.h"
#include "player_test_support.h"
#include "vell_player/midi.h"
#include "vell_player/player_notifications.h"

namespace {

using namespace player_test;
using namespace std::chrono_literals;

int ThreadCount()
{
    int count = 0;
    if (DIR* dir = opendir("/proc/self/task")) {
        while (dirent* entry = readdir(dir))
            if (entry->d_name[0] != '.')
                ++count;
        closedir(dir);
    }
    return count;
}

// The names of the process's threads, for the failure message.
std::string ThreadNames()
{
    std::string names;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/task")) {
        std::ifstream comm(entry.path() / "comm");
        std::string name;
        std::getline(comm, name);
        names += "\"" + name + "\" ";
    }
    return names;
}

TEST(PlayerLifetime, createPlayerMakesThePlayerAndShutdownLeavesNoThreadRunning)
{
    REQUIRE_TEST_SINK();
    // A runtime may start a helper thread with the first thread of the process
    // (ThreadSanitizer does): one made and ended first lets it count in `before`.
    std::thread([] {}).join();
    int before = ThreadCount();
    {
        Session session({{"1", "One", 4, 1}, {"2", "Two", 4}});
        session.Open();
        EXPECT_EQ(session.player->GetCurrentSongNumber(), "1");
        EXPECT_EQ(session.player->GetSongNamesBySongNumber().begin()->second, "One");
        session.player->Play();
        ASSERT_TRUE(session.log.WaitFor(0));
        std::this_thread::sleep_for(300ms);
        EXPECT_GT(ThreadCount(), before);
        session.player->Shutdown();
        EXPECT_EQ(ThreadCount(), before) << "a thread outlived Shutdown: " << ThreadNames();
        EXPECT_THROW(session.player->Play(), std::logic_error);
        session.player->Shutdown();  // a second time does nothing
        session.player.reset();
    }
    EXPECT_EQ(ThreadCount(), before) << ThreadNames();
}

TEST(PlayerLifetime, brokenShowsAreRefusedWithClearErrors)
{
    {
        TestShow show({{"1", "One", 2}});
        std::filesystem::remove(show.folder() + "/test.showdata");
        try {
            vell::CreatePlayer(show.folder(), show.dataFolder(), nullptr);
            FAIL() << "a show without show data loaded";
        } catch (const std::runtime_error& e) {
            EXPECT_NE(std::string(e.what()).find(".showdata"), std::string::npos) << e.what();
        }
    }
    {
        TestShow show({{"1", "One", 2}});
        std::ofstream(show.folder() + "/Test-2.0.logdata")
            << R"({"format": "vell-logdata", "formatVersion": [99, 0], "logVersion": [2, 0], "updateTime": 0})";
        EXPECT_THROW(vell::CreatePlayer(show.folder(), show.dataFolder(), nullptr), CL::ChangeLogVersionError);
    }
    {
        TestShow show({{"1", "One", 2}});
        std::ofstream(show.folder() + "/Test-2.0.logdata") << "{ not json";
        EXPECT_THROW(vell::CreatePlayer(show.folder(), show.dataFolder(), nullptr), std::exception);
    }
    {
        // A song's missing audio does not refuse the show: the song says why it cannot play.
        TestShow show({{"1", "One", 2}});
        std::filesystem::remove(show.folder() + "/data/song1.ogg");
        std::unique_ptr<Interface> player;
        ASSERT_NO_THROW(player = vell::CreatePlayer(show.folder(), show.dataFolder(), nullptr));
        EXPECT_NE(player->GetSongProblem().find("data/song1.ogg"), std::string::npos) << player->GetSongProblem();
        player->Shutdown();
    }
}

// A file the engine cannot play is found when the show opens, not when the
// performance reaches it; the show opens and loading that song names the file.
TEST(PlayerLifetime, aSongFileTheEngineCannotPlayIsFoundAtOpenAndNamedWhenLoaded)
{
    REQUIRE_TEST_SINK();
    // The damaged song: a later one, and the first, which the show opens on all the same.
    const struct {
        const char* number;
        const char* title;
    } cases[] = {{"2", "Two"}, {"1", "One"}};
    for (const auto& damaged : cases) {
        SCOPED_TRACE(std::string("song ") + damaged.number);
        const std::string file = std::string("song") + damaged.number + ".ogg";
        const std::string named = std::string("Song ") + damaged.number + " \"" + damaged.title + "\"";
        Session session({{"1", "One", 4}, {"2", "Two", 4}, {"3", "Three", 4}});
        {
            std::ofstream bytes(session.show.folder() + "/data/" + file, std::ios::binary | std::ios::trunc);
            bytes << "RIFF\x24\0\0\0WAVEfmt this is no Vorbis stream";
        }
        testing::internal::CaptureStderr();
        ASSERT_NO_THROW(session.Open()) << "a song the engine cannot play never refuses the show";
        const std::string said = testing::internal::GetCapturedStderr();
        EXPECT_NE(said.find(file), std::string::npos) << "the check at opening names the file: " << said;
        EXPECT_EQ(session.player->GetCurrentSongNumber(), "1");
        if (std::string(damaged.number) == "1") {
            // Current without audio: the problem is there for the window to show once.
            const std::string problem = session.player->GetSongProblem();
            EXPECT_NE(problem.find(named), std::string::npos) << problem;
            EXPECT_NE(problem.find(file), std::string::npos) << problem;
            EXPECT_THROW(session.player->Play(), std::runtime_error);
            EXPECT_FALSE(session.player->GetIsPlaying());
        } else {
            EXPECT_EQ(session.player->GetSongProblem(), "");
            try {
                session.player->LoadSong(damaged.number);
                ADD_FAILURE() << "the song loaded";
            } catch (const std::runtime_error& e) {
                const std::string text = e.what();
                EXPECT_NE(text.find(named), std::string::npos) << text;
                EXPECT_NE(text.find(file), std::string::npos) << text;
            }
            EXPECT_EQ(session.player->GetCurrentSongNumber(), damaged.number) << "current, without audio";
        }
        session.player->LoadSong("3");
        EXPECT_EQ(session.player->GetSongProblem(), "");
        session.player->Play();
        EXPECT_TRUE(session.log.WaitFor(0, {}, 2000)) << "the other songs play";
    }
}

TEST(PlayerNotifications, loadSeekAndVolumeReportWhatTheBannerShows)
{
    REQUIRE_TEST_SINK();
    Session session({{"1", "One", 8}, {"2", "Two", 4}});
    session.Open();
    session.log.Clear();
    session.player->LoadSong("2");
    EXPECT_TRUE(session.log.WaitFor(14, [](const Notification& n) { return n.text == "Song 2" || n.text == "Two"; }, 100));
    EXPECT_TRUE(session.log.WaitFor(15, [](const Notification& n) { return n.text == "2"; }, 100));
    EXPECT_TRUE(session.log.WaitFor(10, [](const Notification& n) { return n.text == "000101"; }, 100));
    session.player->LoadSong("1");
    session.log.Clear();
    session.player->Seek(BarTick(3) + kTicksPerBeat);
    EXPECT_TRUE(session.log.WaitFor(10, [](const Notification& n) { return n.text == "000302"; }, 100));
    EXPECT_TRUE(session.log.WaitFor(13, [](const Notification& n) { return n.value == int(BarTick(3) + kTicksPerBeat); }, 100));
    session.player->Seek(BarTick(5));
    EXPECT_TRUE(session.log.WaitFor(12, [](const Notification& n) { return n.value == 2; }, 100)) << "page 2 begins at bar 5";
    EXPECT_TRUE(session.log.WaitFor(7, [](const Notification& n) { return n.text == "2/4"; }, 100));
    session.player->SetVolume(0.5, 1);
    EXPECT_TRUE(session.log.WaitFor(21, [](const Notification& n) { return n.value == 500; }, 100));
    EXPECT_DOUBLE_EQ(session.player->GetVolume(), 0.5);
    // Ticks the transport asks for outside the song are clamped.
    session.player->Seek(0xFFFFFF00u);
    EXPECT_LE(session.player->GetTickIndex(), 8 * kTicksPerBar);
    EXPECT_TRUE(session.player->SeekToBar("7"));
    EXPECT_EQ(session.player->GetTickIndex(), BarTick(7));
    EXPECT_FALSE(session.player->SeekToBar("99"));
    EXPECT_EQ(session.player->LookupPage(2), std::make_pair(std::string("1"), BarTick(5)));
    EXPECT_THROW(session.player->LookupPage(99), std::out_of_range);
}

TEST(PlayerNotifications, playheadIsReportedAtLeastTwentyTimesASecondWhilePlaying)
{
    REQUIRE_TEST_SINK();
    Session session({{"1", "One", 6}});
    session.Open();
    SinkRecorder recorder(session.sink->name());
    session.log.Clear();
    session.player->Play();
    std::this_thread::sleep_for(1000ms);
    session.player->Stop();
    auto playheads = session.log.Of(13);
    ASSERT_GE(playheads.size(), 20u);
    for (size_t i = 1; i < playheads.size(); ++i)
        EXPECT_GE(playheads[i].value, playheads[i - 1].value - 1);
    EXPECT_NEAR(playheads.back().value, 1.0 / kSecondsPerBar * kTicksPerBar, 300);
}

TEST(PlayerTransport, fadeCallsItsCallbackOnceAndAcceptsAStopFromInside)
{
    REQUIRE_TEST_SINK();
    Session session({{"1", "One", 8}});
    session.Open();
    session.player->Play();
    ASSERT_TRUE(session.log.WaitFor(0));
    std::atomic<int> calls{0};
    auto player = session.player;
    session.player->Fade([&calls, player] {
        ++calls;
        EXPECT_TRUE(player->GetIsFaded());
        player->Stop();
    }, 0.3f);
    EXPECT_TRUE(session.log.WaitFor(3, [](const Notification& n) { return n.value == 300; }, 100));
    ASSERT_TRUE(session.log.WaitFor(1, {}, 3000));
    std::this_thread::sleep_for(200ms);
    EXPECT_EQ(calls.load(), 1);
    EXPECT_FALSE(session.player->GetIsPlaying());
    EXPECT_FALSE(session.player->GetIsFaded());
}

// Whatever stops the output tells the window so: a song change while playing,
// paused or held, and the reload of the current song after a new log.
TEST(PlayerTransport, everySongChangeThatStopsTheOutputReportsStopped)
{
    REQUIRE_TEST_SINK();
    struct Case {
        const char* name;
        std::function<void(Interface&)> before;
        std::function<void(Interface&)> change;
        std::string song;
    } cases[] = {
        {"next song while playing", [](Interface&) {}, [](Interface& p) { p.NextSong(); }, "3"},
        {"previous song while playing", [](Interface&) {}, [](Interface& p) { p.PrevSong(); }, "1"},
        {"next song while paused", [](Interface& p) { p.Pause(false); }, [](Interface& p) { p.NextSong(); }, "3"},
        {"reloading the current song while paused", [](Interface& p) { p.Pause(false); },
         [](Interface& p) { p.LoadSong("2"); }, "2"},
        {"another song while fading", [](Interface& p) { p.Fade({}, 5.0f); },
         [](Interface& p) { p.LoadSong("1"); }, "1"},
    };
    Session session({{"1", "One", 8}, {"2", "Two", 8}, {"3", "Three", 8}});
    session.Open();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        session.log.Clear();
        session.player->LoadSong("2");
        session.player->Play();
        ASSERT_TRUE(session.log.WaitFor(0));
        c.before(*session.player);
        session.log.Clear();
        c.change(*session.player);
        EXPECT_TRUE(session.log.WaitFor(1, {}, 2000)) << "no stopped notification";
        EXPECT_TRUE(session.player->IsStopped());
        EXPECT_FALSE(session.player->GetIsFaded());
        EXPECT_EQ(session.player->GetCurrentSongNumber(), c.song);
        // From the stop, Play starts the new song.
        session.log.Clear();
        session.player->Play();
        EXPECT_TRUE(session.log.WaitFor(0, {}, 2000));
        EXPECT_TRUE(session.player->GetIsPlaying());
        session.player->Stop();
    }
    // A load while stopped reports no stop: nothing stopped.
    session.log.Clear();
    session.player->LoadSong("3");
    ASSERT_TRUE(session.log.WaitFor(15));
    EXPECT_TRUE(session.log.Of(1).empty());
}

// Stop keeps the place (Play goes on from it); the transport's Stop returns to
// the song's start and drops the cues held for the old place before it holds
// those of the start.
TEST(PlayerTransport, stopKeepsThePlaceAndTheTransportsStopReturnsToTheStart)
{
    REQUIRE_TEST_SINK();
    Session session({{"1", "One", 8}});
    session.show.WriteLog(TestShow::LogWith(
        "1", {std::make_shared<CL::Osc>(0, "O0", CL::OscProperties("/cue/start", "")),
              std::make_shared<CL::Osc>(BarTick(4), "O4", CL::OscProperties("/cue/four", ""))}));
    session.Open();
    session.player->Seek(BarTick(3));
    session.player->Play();
    ASSERT_TRUE(session.log.WaitFor(0));
    // The playhead counts what was heard: a sink that was idle may take a moment to sound.
    for (int i = 0; i < 300 && session.player->GetTickIndex() <= BarTick(3) + 200; ++i)
        std::this_thread::sleep_for(10ms);
    session.player->Stop();
    const unsigned kept = session.player->GetTickIndex();
    EXPECT_GT(kept, BarTick(3));
    session.log.Clear();
    session.player->Play();
    ASSERT_TRUE(session.log.WaitFor(0));
    EXPECT_EQ(unsigned(session.log.Of(0).front().value), kept) << "Play goes on from where Stop left it";

    session.player->Stop();
    session.player->Seek(BarTick(4));  // stopped on the cue: it is held
    session.log.Clear();
    session.player->StopAndReturnToStart();
    EXPECT_EQ(session.player->GetTickIndex(), 0u);
    EXPECT_TRUE(session.log.WaitFor(13, [](const Notification& n) { return n.value == 0; }, 1000));
    EXPECT_TRUE(session.log.Of(1).empty()) << "nothing was playing";
    std::vector<std::string> sequence;
    for (const auto& call : session.osc->Calls())
        sequence.push_back(call.dropped ? "drop" : (call.executed ? "sent " : "held ") + call.message);
    const std::vector<std::string> tail = {"held /cue/four", "drop", "held /cue/start"};
    ASSERT_GE(sequence.size(), tail.size());
    EXPECT_EQ(std::vector<std::string>(sequence.end() - 3, sequence.end()), tail);

    // While playing: stopped first, then the start.
    session.player->Seek(BarTick(2));
    session.player->Play();
    ASSERT_TRUE(session.log.WaitFor(0));
    session.log.Clear();
    session.player->StopAndReturnToStart();
    EXPECT_TRUE(session.log.WaitFor(1, {}, 1000));
    EXPECT_FALSE(session.player->GetIsPlaying());
    EXPECT_EQ(session.player->GetTickIndex(), 0u);
}

// Play from the playhead (OSC's Play on the current song): while the song plays
// on at full level the output is left running and nothing reports a stop; a fade
// in progress is ended by the stop and play it still makes; stopped, it plays
// from where Stop left it.
TEST(PlayerTransport, playFromThePlayheadLeavesPlainPlayingAloneAndStopsAndPlaysOtherwise)
{
    REQUIRE_TEST_SINK();
    Session session({{"1", "One", 8}});
    session.Open();
    session.player->Play();
    ASSERT_TRUE(session.log.WaitFor(0));
    session.log.Clear();
    session.player->PlayFromPlayhead();
    std::this_thread::sleep_for(300ms);
    EXPECT_TRUE(session.log.Of(1).empty()) << "plain playing was stopped";
    EXPECT_TRUE(session.log.Of(0).empty()) << "plain playing was started again";
    EXPECT_TRUE(session.player->GetIsPlaying());

    std::atomic<int> fadeEnded{0};
    session.player->Fade([&] { ++fadeEnded; }, 0.6f);
    std::this_thread::sleep_for(100ms);
    session.log.Clear();
    session.player->PlayFromPlayhead();
    EXPECT_TRUE(session.log.WaitFor(1, {}, 1000)) << "a fade in progress is not ended";
    EXPECT_TRUE(session.log.WaitFor(0, {}, 1000));
    std::this_thread::sleep_for(1000ms);
    EXPECT_EQ(fadeEnded.load(), 0) << "the fade ran on after the stop";
    EXPECT_FALSE(session.player->GetIsFaded());
    EXPECT_TRUE(session.player->GetIsPlaying());

    session.player->Stop();
    const unsigned kept = session.player->GetTickIndex();
    session.log.Clear();
    session.player->PlayFromPlayhead();
    ASSERT_TRUE(session.log.WaitFor(0));
    EXPECT_EQ(unsigned(session.log.Of(0).front().value), kept) << "stopped, it plays from where Stop left it";
    EXPECT_TRUE(session.player->GetIsPlaying());
}

TEST(PlayerTransport, anUnrecoverableAudioErrorStopsPlaybackAndIsReported)
{
    REQUIRE_TEST_SINK();
    Session session({{"1", "One", 8}});
    session.Open();
    session.player->Play();
    ASSERT_TRUE(session.log.WaitFor(0));
    notify::guiDispatcher.SendUnrecoverablePlaybackError("Unrecoverable error in audio.");
    EXPECT_TRUE(session.log.WaitFor(1, [](const Notification& n) { return n.text == "Unrecoverable error in audio."; }, 2000));
    EXPECT_FALSE(session.player->GetIsPlaying());
}

TEST(PlayerMidi, learningReportsTheMessageAndLearnedMessagesDriveTheTransport)
{
    REQUIRE_TEST_SINK();
    auto midi = std::make_shared<vell::midi::InProcessMidiSystem>(std::vector<std::string>{"Pad", "Keys"});
    vell::player::PlayerOptions options;
    options.midiSystem = midi;
    Session session({{"1", "One", 8}}, options);
    session.Open();
    auto& player = *session.player;
    ASSERT_EQ(player.GetMidiSources().size(), 2u);
    EXPECT_EQ(player.GetMidiSources()[1].GetSourceName(), "Keys");
    EXPECT_FALSE(player.HasMidiSource());
    player.SetMidiSource(0);
    EXPECT_TRUE(player.HasMidiSource());
    EXPECT_EQ(player.GetConnectedSourceIndex(), 0);
    EXPECT_THROW(player.SetMidiSource(5), std::out_of_range);

    // Learning another command cancels the first.
    player.LearnMidiCommand(midi_commands::Play);
    player.LearnMidiCommand(midi_commands::Stop);
    EXPECT_TRUE(session.log.WaitFor(17, [](const Notification& n) { return n.value == midi_commands::Play; }, 500));
    EXPECT_TRUE(player.IsMidiCommandLearning(midi_commands::Stop));
    midi->Send("Pad", {0xB2, 7, 127});  // control change 7 on channel 3
    EXPECT_TRUE(session.log.WaitFor(16, [](const Notification& n) {
        return n.value == vell::player::LearnedMidiValue(midi_commands::Stop, 0xB2, 7);
    }));
    EXPECT_TRUE(session.log.WaitFor(18, {}, 100));
    player.LearnMidiCommand(midi_commands::Play);
    midi->Send("Pad", {0x90, 60, 100});
    ASSERT_TRUE(session.log.WaitFor(16, [](const Notification& n) { return ((n.value >> 16) & 0xFF) == midi_commands::Play; }));
    auto learned = player.GetLearnedCommands();
    EXPECT_EQ(learned[midi_commands::Play], (midi_commands::LearnedCommand{0x90, 0, 60}));
    EXPECT_EQ(learned[midi_commands::Stop], (midi_commands::LearnedCommand{0xB0, 2, 7}));

    session.log.Clear();
    midi->Send("Pad", {0x90, 61, 100});  // another note: nothing
    midi->Send("Pad", {0x90, 60, 0});    // velocity 0 is a note off: nothing
    midi->Flush();
    std::this_thread::sleep_for(100ms);
    EXPECT_FALSE(player.GetIsPlaying());
    midi->Send("Pad", {0x90, 60, 90});
    EXPECT_TRUE(session.log.WaitFor(0, {}, 2000)) << "a learned note starts playback";
    // An idle sink may take its render-ahead to sound: wait for the playhead to move.
    for (int waited = 0; player.GetTickIndex() == 0 && waited < 4000; waited += 20)
        std::this_thread::sleep_for(20ms);
    EXPECT_GT(player.GetTickIndex(), 0u);
    midi->Send("Pad", {0xB2, 7, 1});
    EXPECT_TRUE(session.log.WaitFor(1, {}, 2000)) << "a learned controller stops it";
    EXPECT_TRUE(session.log.WaitFor(13, [](const Notification& n) { return n.value == 0; }, 2000))
        << "and the playhead goes back to the start";
    // A position read a moment before the return may still be on its way.
    for (int waited = 0; player.GetTickIndex() != 0 && waited < 2000; waited += 20)
        std::this_thread::sleep_for(20ms);
    EXPECT_EQ(player.GetTickIndex(), 0u);

    // Learned commands outlive the player.
    session.player->Shutdown();
    auto again = vell::CreatePlayer(session.show.folder(), session.show.dataFolder(), nullptr, options);
    EXPECT_EQ(again->GetLearnedCommands(), learned);
    EXPECT_THROW(again->SetMidiCommand(midi_commands::Play, 0x95, 0, 60), std::invalid_argument);
    again->Shutdown();
}

TEST(PlayerMidi, withoutASequencerTheAlsaListIsEmptyAndNothingFails)
{
    TestShow show({{"1", "One", 2}});
    auto player = vell::CreatePlayer(show.folder(), show.dataFolder(), nullptr);
    auto sources = player->GetMidiSources();
    if (access("/dev/snd/seq", R_OK | W_OK) != 0) {
        EXPECT_TRUE(sources.empty());
        EXPECT_THROW(player->SetMidiSource(0), std::out_of_range);
    }
    EXPECT_FALSE(player->HasMidiSource());
    player->Shutdown();
}

TEST(PlayerStress, seeksInALoopWhileShortSongsEndAndCaesurasStopNeverDeadlock)
{
    REQUIRE_TEST_SINK();
    Session session({{"1", "One", 2}, {"2", "Two", 2}});
    session.show.WriteLog(TestShow::LogWith("1", {std::make_shared<CL::Caesura>(kTicksPerBeat, "N"),
                                                  std::make_shared<CL::Caesura>(BarTick(2), "N2")}));
    session.Open();
    auto player = session.player;
    std::atomic<bool> done{false};
    std::atomic<int> seeks{0};
    std::thread seeker([&] {
        std::mt19937 random(7);
        while (!done) {
            player->Seek(random() % (2 * kTicksPerBar + 200));
            ++seeks;
            std::this_thread::sleep_for(std::chrono::milliseconds(random() % 15));
        }
    });
    auto deadline = std::chrono::steady_clock::now() + 6s;
    while (std::chrono::steady_clock::now() < deadline) {
        player->Play();
        std::this_thread::sleep_for(120ms);
        player->Continue();
        std::this_thread::sleep_for(80ms);
        if (std::chrono::steady_clock::now() > deadline - 3s)
            player->Stop();
    }
    done = true;
    seeker.join();
    // A seek waits neither for a start's stream nor for the end of a song or a
    // caesura to be heard, so the seeker keeps to its own pace (some 800 in 6 s,
    // on two busy cores as well); seeks held by the server make far fewer.
    std::cout << "seeks made in 6 s: " << seeks.load() << std::endl;
    EXPECT_GT(seeks.load(), 400);
    // Still responsive: a plain play of the end of the song finishes.
    player->Stop();
    player->Seek(BarTick(2) + 600);
    session.log.Clear();
    player->Play();
    EXPECT_TRUE(session.log.WaitFor(1, {}, 5000));
}

// An OSC receiver that holds the first enqueued event on the calling thread
// until released: the player enqueues it from inside a song load, with the
// load's locks held.
class HeldOscReceiver : public vell::PlayerOscCallback {
public:
    void ExecuteEvent(CL::Osc&, unsigned int) override {}
    void EnqueueOscCommand(CL::Osc&, unsigned int) override
    {
        std::unique_lock<std::mutex> lock(mutex_);
        if (!armed_ || held_)
            return;
        held_ = true;
        changed_.notify_all();
        changed_.wait_for(lock, 20s, [this] { return released_; });
    }
    void DropQueuedOscCommands() override {}
    void SetPort(unsigned short) override {}
    void Arm()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        armed_ = true;
    }
    bool WaitUntilHeld()
    {
        std::unique_lock<std::mutex> lock(mutex_);
        return changed_.wait_for(lock, 10s, [this] { return held_; });
    }
    void Release()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        released_ = true;
        changed_.notify_all();
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool armed_ = false;
    bool held_ = false;
    bool released_ = false;
};

TEST(PlayerControl, volumeFadesAndStatusAnswerWhileASongLoadHoldsThePlayer)
{
    REQUIRE_TEST_SINK();
    TestShow show({{"1", "One", 8}, {"2", "Two", 8}});
    show.WriteLog(TestShow::LogWith("2", {std::make_shared<CL::Osc>(0, "O0", CL::OscProperties("/cue/start", ""))}));
    PrivateSink sink;
    vell::player::PlayerOptions options;
    options.outputDeviceUid = sink.name();
    auto receiver = std::make_shared<HeldOscReceiver>();
    std::shared_ptr<Interface> player(vell::CreatePlayer(show.folder(), show.dataFolder(), receiver, options));
    NotificationLog log;
    player->Play();
    ASSERT_TRUE(log.WaitFor(0));
    receiver->Arm();
    std::thread loader([player] { player->LoadSong("2"); });
    ASSERT_TRUE(receiver->WaitUntilHeld()) << "the load did not reach its start event";

    // The load is still inside the player: every control call of a show must
    // answer all the same.
    auto controls = std::async(std::launch::async, [player] {
        player->SetVolume(0.25);
        EXPECT_DOUBLE_EQ(player->GetVolume(), 0.25);
        player->FadeTo([] {}, 0.05f, 0.5f);
        player->CancelFade();
        player->Fade({}, 0.05f);
        player->CancelFade();
        EXPECT_FALSE(player->GetIsPlaying());
        EXPECT_TRUE(player->IsStopped());
        EXPECT_FALSE(player->GetIsFaded());
        EXPECT_EQ(player->GetCurrentSongNumber(), "2");
        EXPECT_EQ(player->GetTickIndex(), 0u);
    });
    const bool answered = controls.wait_for(10s) == std::future_status::ready;
    receiver->Release();
    loader.join();
    ASSERT_TRUE(answered) << "a control call waited for the load to finish";
    controls.get();
    EXPECT_TRUE(log.WaitFor(21, [](const Notification& n) { return n.value == 250; }, 100));
    EXPECT_TRUE(log.WaitFor(3, [](const Notification& n) { return n.value == 50; }, 100));
    EXPECT_THROW(player->FadeTo({}, std::nanf(""), 0.5f), std::invalid_argument);
    EXPECT_THROW(player->SetVolume(std::nan("")), std::invalid_argument);
    player->Shutdown();
}

// Root mean square of the recorded frames in [from, to) seconds after the sound began.
double LevelAfterOnset(const std::vector<short>& frames, double from, double to)
{
    size_t onset = 0;
    while (onset < frames.size() && std::abs(int(frames[onset])) < 1000)
        ++onset;
    onset -= onset % 2;
    size_t first = onset + size_t(from * kRate) * 2, last = std::min(frames.size(), onset + size_t(to * kRate) * 2);
    double sum = 0;
    for (size_t i = first; i < last; ++i)
        sum += double(frames[i]) * frames[i];
    return last > first ? std::sqrt(sum / double(last - first)) : 0.0;
}

TEST(PlayerControl, volumeAndFadeLevelsSetWhilePlayingAreHeardAtOnce)
{
    REQUIRE_TEST_SINK();
    Session session({{"1", "One", 8}});
    session.Open();
    SinkRecorder recorder(session.sink->name());
    session.player->Play();
    ASSERT_TRUE(session.log.WaitFor(0));
    std::this_thread::sleep_for(800ms);
    session.player->SetVolume(0.25);
    std::this_thread::sleep_for(800ms);
    session.player->FadeTo({}, 0.05f, 0.5f);
    std::this_thread::sleep_for(800ms);
    session.player->Stop();
    auto frames = recorder.Stop();
    // Full level, then a quarter of it (-12 dB), then half of that, each within the sink's latency.
    double full = LevelAfterOnset(frames, 0.2, 0.6);
    double quarter = LevelAfterOnset(frames, 1.2, 1.5);
    double eighth = LevelAfterOnset(frames, 2.0, 2.3);
    ASSERT_GT(full, 3000.0) << "nothing was heard";
    EXPECT_NEAR(quarter / full, 0.25, 0.04);
    EXPECT_NEAR(eighth / full, 0.125, 0.03);
}

TEST(PlayerFindings, editsThePlayerCannotTakeAsSavedAreMendedAndNamed)
{
    REQUIRE_TEST_SINK();
    Session session({{"1", "One", 8}, {"2", "Two", 8}});
    // 2/4 bars take 1, 2, 4, 6 or 8 clicks.
    session.show.WriteLog(TestShow::LogWith(
        "1", {std::make_shared<CL::Click>(BarTick(2), BarTick(4), "K7", 7),
              std::make_shared<CL::Click>(BarTick(5), BarTick(6), "K4", 4),
              std::make_shared<CL::Click>(BarTick(6), BarTick(7), "K0", 0),
              std::make_shared<CL::TempoScale>(BarTick(1), BarTick(2), "T", 3.0f)}));
    session.Open();
    auto& player = *session.player;
    EXPECT_EQ(player.GetClickValues(0, BarTick(8)), (std::vector<int>{1, 2, 4, 6, 8}));

    const std::string clicks = player.GetModifiedClickEditLog();
    EXPECT_NE(clicks.find("K7"), std::string::npos) << clicks;
    EXPECT_NE(clicks.find("7 clicks per bar changed to 6"), std::string::npos) << clicks;
    EXPECT_NE(clicks.find("K0"), std::string::npos) << clicks;
    EXPECT_NE(clicks.find("0 clicks per bar changed to 1"), std::string::npos) << clicks;
    EXPECT_EQ(clicks.find("K4"), std::string::npos) << "an allowed count is left alone: " << clicks;
    EXPECT_NE(player.GetTempoScaleWarnings().find("300% played at 200%"), std::string::npos);

    // The click grid uses the mended count: bars 2 and 3 in six clicks each.
    auto grid = player.GetBarsBeats("1", false);
    int clicksInBar2 = 0;
    for (const auto& record : grid.Records())
        if (record.tick >= BarTick(2) && record.tick < BarTick(3))
            ++clicksInBar2;
    EXPECT_EQ(clicksInBar2, 6);

    // A log without such edits has nothing to say.
    session.show.WriteLog(TestShow::LogWith("2", {std::make_shared<CL::Click>(BarTick(2), BarTick(4), "K8", 8)}), 1, 1);
    player.SetChangelogFilename("Test-1.1.logdata");
    EXPECT_EQ(player.GetModifiedClickEditLog(), "");
    EXPECT_EQ(player.GetTempoScaleWarnings(), "");
    EXPECT_EQ(player.GetInvertedLoopEventCount(), 0);
}

TEST(PlayerOutputPaths, pathsAreHeldByIdChangedRemovedAndKeptWithTheSavedLog)
{
    REQUIRE_TEST_SINK();
    Session session({{"1", "One", 2}});
    session.Open();
    auto& player = *session.player;
    EXPECT_TRUE(player.GetOutputPathMap().empty());
    player.onAddOutputhPath(CL::OutputPath("p1", "Stage left", "sink.a", "Sink A"));
    player.onAddOutputhPath(CL::OutputPath("p2", "Stage right", "sink.b", "Sink B"));
    player.onAddOutputhPath(CL::OutputPath("p1", "Pit", "sink.c", "Sink C"));  // same id: a change
    player.onRemoveOutputhPath(CL::OutputPath("p2", "", ""));
    player.onRemoveOutputhPath(CL::OutputPath("p9", "", ""));  // unknown: nothing
    std::map<std::string, CL::OutputPath> expected{{"p1", CL::OutputPath("p1", "Pit", "sink.c", "Sink C")}};
    EXPECT_EQ(player.GetOutputPathMap(), expected);

    const std::string saved = player.SaveChangelog(1, 5);
    player.Shutdown();
    auto again = vell::CreatePlayer(session.show.folder(), session.show.dataFolder(), nullptr);
    EXPECT_EQ(again->GetChangelogFilename(), saved);
    ASSERT_EQ(again->GetOutputPathMap().size(), 1u);
    EXPECT_EQ(again->GetOutputPathMap().at("p1").GetName(), "Pit");
    EXPECT_EQ(again->GetOutputPathMap().at("p1").GetDeviceId(), "sink.c");
    again->Shutdown();
}

}  // namespace
