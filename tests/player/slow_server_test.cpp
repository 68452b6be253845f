// The sound server is slow but answers: each of its replies reaches the program
// late, through a relay in between. Every Play after a Stop is heard, nothing
// says the server does not answer, and neither Stop nor Play holds its caller
// (the window's thread) while the server takes its time. The server is this
// test's own, of the kind the test command runs; the player is the real one,
// and what it plays is recorded from the sink's monitor, straight from the server.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include "support/own_sound_server.h"
#include "support/slow_relay.h"
#include "player_test_support.h"

namespace {

using namespace player_test;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr const char* kSink = "vell_slow_sink";

double Milliseconds(Clock::duration d)
{
    return std::chrono::duration<double, std::milli>(d).count();
}

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0.0 : values[values.size() / 2];
}

// When the sound first sounds in a recording, in seconds; -1 when never.
double FirstSoundSeconds(const std::vector<short>& frames)
{
    for (size_t i = 0; i < frames.size() / 2; ++i)
        if (std::abs(int(frames[2 * i])) > 1000)
            return double(i) / kRate;
    return -1;
}

class SlowServer : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!OwnSoundServer::Available())
            GTEST_FAIL() << "this test starts a sound server of its own and needs its programs and parec";
        ASSERT_TRUE(server.Start()) << "the test's own sound server did not start";
        relay = std::make_unique<SlowRelay>(server.Address());
        // The program reaches the server through the relay only; the recorder straight.
        setenv("PULSE_CLIENTCONFIG", relay->ClientConfig().c_str(), 1);
        setenv("PULSE_SERVER", relay->Address().c_str(), 1);
    }
    // The player makes its output as it comes, on the server as the relay has it by then.
    void StartPlayer(const std::string& device = kSink)
    {
        vell::player::PlayerOptions options;
        options.outputDeviceUid = device;
        player = std::shared_ptr<Interface>(
            vell::CreatePlayer(show.folder(), show.dataFolder(), std::make_shared<OscProbe>(), options));
    }
    void TearDown() override
    {
        if (player)
            player->Shutdown();
        player.reset();
        relay.reset();
        unsetenv("PULSE_CLIENTCONFIG");
    }

    // A server that answers, however slowly, is never said not to answer.
    void ExpectNothingSaysItDoesNotAnswer()
    {
        for (const auto& said : log.All())
            EXPECT_EQ(said.text.find("does not answer"), std::string::npos) << said.text;
    }
    // A Play on a server that answers never fails, nor ends in an error.
    void ExpectNoFailureSaid()
    {
        for (const auto& said : log.All())
            EXPECT_TRUE((said.id != 1 && said.id != 22) || said.text.empty())
                << "the player said (" << said.id << "): " << said.text;
    }
    void HearEveryPlayThroughSlowStreams(bool holdsEverything);
    // Prints how long each Stop and each Play held its caller.
    static void PrintHolds(const std::vector<double>& stops, const std::vector<double>& plays)
    {
        std::cout << "Stops held the caller";
        for (double held : stops)
            std::cout << " " << held << " ms";
        std::cout << "; Plays";
        for (double held : plays)
            std::cout << " " << held << " ms";
    }

    OwnSoundServer server{kSink};
    std::unique_ptr<SlowRelay> relay;
    TestShow show{{{"1", "One", 80, 0, 0, 2, false}}};
    NotificationLog log;
    std::shared_ptr<Interface> player;
};

TEST_F(SlowServer, everyPlayAfterAStopIsHeardAndNeitherHoldsItsCaller)
{
    // What the program writes meanwhile: a request that was only slow is no failure.
    testing::internal::CaptureStdout();
    StartPlayer();
    // Each reply of the server this late; two Plays each, the first after a Stop
    // at the delay before.
    const std::chrono::milliseconds delays[] = {30ms, 100ms, 250ms};
    std::vector<double> stops, plays;
    for (const auto delay : delays) {
        relay->SetDelay(delay);
        for (int round = 0; round < 2; ++round) {
            SCOPED_TRACE("replies " + std::to_string(delay.count()) + " ms late, Play " + std::to_string(round + 1));
            SinkRecorder recorder(kSink, 10, server.Address());
            log.Clear();
            auto asked = Clock::now();
            EXPECT_NO_THROW(player->Play()) << "Play failed on a server that answers";
            plays.push_back(Milliseconds(Clock::now() - asked));
            // Heard within a handful of the server's round trips.
            std::this_thread::sleep_for(1200ms + 8 * delay);
            EXPECT_TRUE(player->GetIsPlaying());
            asked = Clock::now();
            player->Stop();
            stops.push_back(Milliseconds(Clock::now() - asked));
            std::this_thread::sleep_for(150ms + delay);
            EXPECT_GT(ToneLevel(recorder.Stop()), 0.0) << "the Play was not heard";
            ExpectNothingSaysItDoesNotAnswer();
        }
    }
    const std::string written = testing::internal::GetCapturedStdout();
    size_t slowSaidAsErrors = 0;
    for (size_t at = written.find("Error 8"); at != std::string::npos; at = written.find("Error 8", at + 1))
        ++slowSaidAsErrors;
    EXPECT_EQ(slowSaidAsErrors, 0u) << "requests that were only slow were written as errors:\n" << written;
    PrintHolds(stops, plays);
    std::cout << std::endl;
    // Every round trip the server takes is the output's own thread's to wait
    // for, and so is the first read of the song after a Stop (a decoder seek,
    // which a loaded machine makes take a while): the caller only hands over.
    EXPECT_LT(Median(stops), 50.0) << "Stop held its caller (median of " << stops.size() << ")";
    EXPECT_LT(Median(plays), 50.0) << "Play held its caller (median of " << plays.size() << ")";
}


// The server takes long to make a stream: the output's first stream, and the
// new one every Stop asks for. A server that answers is never given up on,
// however long a stream takes: every Play is heard once its stream is there,
// and neither Play nor Stop waits for it. `holdsEverything`: the server answers
// nothing else meanwhile either (a PulseAudio server whose main loop waits on a
// device), else it answers everything else at once (PipeWire's layer).
void SlowServer::HearEveryPlayThroughSlowStreams(bool holdsEverything)
{
    // The first of them is how long the first stream of all takes.
    const std::chrono::milliseconds streamDelays[] = {3000ms, 1500ms};
    relay->SetStreamDelay(streamDelays[0], holdsEverything);
    StartPlayer();
    std::vector<double> stops, plays, heard;
    for (const auto streamDelay : streamDelays) {
        relay->SetStreamDelay(streamDelay, holdsEverything);
        for (int round = 0; round < 2; ++round) {
            SCOPED_TRACE("a stream takes " + std::to_string(streamDelay.count()) + " ms" +
                         (holdsEverything ? ", nothing else answered meanwhile" : "") + ", Play " +
                         std::to_string(round + 1));
            // Long enough to hear the stream's delay, a few round trips and some of the song.
            SinkRecorder recorder(kSink, 10, server.Address());
            log.Clear();
            auto asked = Clock::now();
            EXPECT_NO_THROW(player->Play()) << "Play failed on a server that answers";
            plays.push_back(Milliseconds(Clock::now() - asked));
            std::this_thread::sleep_for(streamDelay + 2500ms);
            asked = Clock::now();
            player->Stop();
            stops.push_back(Milliseconds(Clock::now() - asked));
            std::this_thread::sleep_for(200ms);
            const double heardAt = FirstSoundSeconds(recorder.Stop());
            heard.push_back(heardAt);
            EXPECT_GE(heardAt, 0.0) << "the Play was not heard";
            EXPECT_LT(heardAt, double(streamDelay.count()) / 1000 + 1.5) << "heard only " << heardAt << " s after Play";
            ExpectNothingSaysItDoesNotAnswer();
            ExpectNoFailureSaid();
        }
    }
    PrintHolds(stops, plays);
    std::cout << "; heard";
    for (double at : heard)
        std::cout << " " << at << " s";
    std::cout << " after Play" << std::endl;
    EXPECT_LT(Median(stops), 50.0) << "Stop held its caller (median of " << stops.size() << ")";
    EXPECT_LT(Median(plays), 50.0) << "Play held its caller (median of " << plays.size() << ")";
}

TEST_F(SlowServer, aServerSlowToMakeEachStreamIsHeardAtEveryPlay)
{
    HearEveryPlayThroughSlowStreams(false);
}

TEST_F(SlowServer, aServerThatAnswersNothingWhileItMakesAStreamIsHeardAtEveryPlay)
{
    HearEveryPlayThroughSlowStreams(true);
}

// Every reply of the server a second late, from the first connection on: the
// handshake alone takes seconds, each of its steps a second, as a client that
// waits for each reply in turn tolerates. The first Play, made at once, and
// every Play after a Stop are heard, and nothing says the server does not answer.
TEST_F(SlowServer, aServerThatAnswersEveryStepASecondLateIsConnectedAndHeard)
{
    relay->SetDelay(1000ms);
    StartPlayer();
    std::vector<double> stops, plays, heard;
    for (int round = 0; round < 4; ++round) {
        SCOPED_TRACE("replies a second late, Play " + std::to_string(round + 1));
        SinkRecorder recorder(kSink, 10, server.Address());
        log.Clear();
        auto asked = Clock::now();
        EXPECT_NO_THROW(player->Play()) << "Play failed on a server that answers";
        plays.push_back(Milliseconds(Clock::now() - asked));
        // The first Play connects (three replies), finds the sink, makes the
        // stream and sets its level; a later one waits for the stream its Stop
        // asked for. Each step is a reply, a second each.
        std::this_thread::sleep_for(round == 0 ? 9000ms : 6000ms);
        asked = Clock::now();
        player->Stop();
        stops.push_back(Milliseconds(Clock::now() - asked));
        std::this_thread::sleep_for(1200ms);
        const double heardAt = FirstSoundSeconds(recorder.Stop());
        heard.push_back(heardAt);
        EXPECT_GE(heardAt, 0.0) << "the Play was not heard";
        ExpectNothingSaysItDoesNotAnswer();
        ExpectNoFailureSaid();
    }
    PrintHolds(stops, plays);
    std::cout << "; heard";
    for (double at : heard)
        std::cout << " " << at << " s";
    std::cout << " after Play" << std::endl;
    EXPECT_LT(Median(stops), 50.0) << "Stop held its caller (median of " << stops.size() << ")";
    // The first Play waits up to 50 ms for the output being made (the player's
    // bound for that wait, which this connection's seconds outlast); the Plays
    // after a Stop only hand over.
    EXPECT_LT(Median({plays.begin() + 1, plays.end()}), 50.0)
        << "Play held its caller (median of " << plays.size() - 1 << " after a Stop)";
}

// The sink's state and what it holds ahead of the clock (microseconds), from
// the server's own sink list; an empty state when the sink is not there.
struct SinkNow {
    std::string state;
    long long ahead = -1;
};

SinkNow ReadSink(const std::string& serverAddress, const std::string& sink)
{
    SinkNow now;
    FILE* pipe = popen(("LC_ALL=C PULSE_SERVER=" + serverAddress + " pactl list sinks 2>/dev/null").c_str(), "r");
    if (!pipe)
        return now;
    char line[512];
    bool ours = false;
    std::string state;  // the state of the sink being read, which comes before its name
    while (fgets(line, sizeof line, pipe)) {
        const std::string text(line);
        if (text.rfind("Sink #", 0) == 0)
            ours = false;
        char word[64] = {};
        if (std::sscanf(line, " State: %63s", word) == 1)
            state = word;
        if (text.find("Name: " + sink + "\n") != std::string::npos) {
            ours = true;
            now.state = state;
        }
        long long latency = 0, configured = 0;
        if (ours && std::sscanf(line, " Latency: %lld usec, configured %lld usec", &latency, &configured) == 2)
            now.ahead = latency;
    }
    pclose(pipe);
    return now;
}

// The output's first stream on an idle sink that holds silence rendered far
// ahead brings the sink back to the present (a suspend and a resume of it).
// Through a server slow to carry out a suspend (its answer 200 ms late), the
// sink is not left suspended, and the Play is heard there.
TEST_F(SlowServer, anIdleSinkReachedThroughASlowServerIsNotLeftSilent)
{
    SinkNow idle;
    for (int i = 0; i < 60 && idle.ahead < 400000; ++i) {
        idle = ReadSink(server.Address(), kSink);
        if (idle.ahead < 400000)
            std::this_thread::sleep_for(50ms);
    }
    if (idle.ahead < 400000)
        GTEST_SKIP() << "this sound server keeps no silence ahead of an idle sink";
    relay->SetSuspendDelay(200ms);
    StartPlayer();
    // The output is made and its requests answered, however late.
    std::this_thread::sleep_for(2500ms);
    const SinkNow made = ReadSink(server.Address(), kSink);
    EXPECT_NE(made.state, "SUSPENDED") << "the sink was left suspended";
    SinkRecorder recorder(kSink, 10, server.Address());
    log.Clear();
    EXPECT_NO_THROW(player->Play());
    std::this_thread::sleep_for(2000ms);
    player->Stop();
    std::this_thread::sleep_for(250ms);
    EXPECT_GT(ToneLevel(recorder.Stop()), 0.0) << "the Play was not heard (the sink was " << made.state << ")";
    ExpectNoFailureSaid();
}

// A seek made right after a Play, while the server still makes the stream the
// Play waits for: the first sound heard is the new place, not first what was
// read at the old one. Every bar sounds a tone of its own.
TEST_F(SlowServer, aSeekWhileAPlayWaitsForItsStreamIsHeardFromTheNewPlaceFirst)
{
    constexpr auto kStreamDelay = 1500ms;
    relay->SetStreamDelay(kStreamDelay);
    StartPlayer();
    // Heard once, so that every Play below follows a Stop, whose new stream is
    // slow. The relay's first connection is now and then refused while the
    // server settles (error 1): this Play is tried until it is taken.
    bool taken = false;
    for (int tries = 0; tries < 20 && !taken; ++tries) {
        try {
            player->Play();
            taken = true;
        } catch (const std::exception& e) {
            std::cout << "the first Play was refused: " << e.what() << std::endl;
            std::this_thread::sleep_for(300ms);
        }
    }
    ASSERT_TRUE(taken) << "no Play was taken in 6 s";
    std::this_thread::sleep_for(kStreamDelay + 1000ms);
    player->Stop();
    // Forward from where the Stop left it (a bar or two in), then back.
    const int seekToBars[] = {21, 5};
    for (const int bar : seekToBars) {
        SCOPED_TRACE("seek to bar " + std::to_string(bar));
        SinkRecorder recorder(kSink, 10, server.Address());
        log.Clear();
        EXPECT_NO_THROW(player->Play()) << "Play failed on a server that answers";
        const auto asked = Clock::now();
        player->Seek(unsigned(bar - 1) * kTicksPerBar);
        const double seekHeldMs = Milliseconds(Clock::now() - asked);
        std::this_thread::sleep_for(kStreamDelay + 1200ms);
        player->Stop();
        std::this_thread::sleep_for(200ms);
        const auto runs = HeardTones(recorder.Stop(), BarTones(1, 30));
        std::cout << "the seek held its caller " << seekHeldMs << " ms; heard " << Describe(runs) << std::endl;
        const auto labels = Labels(runs);
        ASSERT_FALSE(labels.empty()) << "the Play was not heard";
        EXPECT_EQ(labels.front(), Bar(0, bar)) << "the first sound heard was not the new place: " << Describe(runs);
        ExpectNothingSaysItDoesNotAnswer();
    }
}

// The program makes its output before it applies the saved one. A server slow
// enough that the first stream is still being made when the saved output is
// chosen must still play on the output chosen, not on the server's default.
TEST_F(SlowServer, anOutputChosenWhileTheFirstIsBeingMadeIsTheOneHeard)
{
    constexpr const char* kChosen = "vell_slow_chosen";
    const std::string pactl = "pactl -s " + server.Address() + " ";
    ASSERT_EQ(std::system((pactl + "load-module module-null-sink sink_name=" + kChosen + " >/dev/null").c_str()), 0);
    ASSERT_EQ(std::system((pactl + "set-default-sink " + kSink).c_str()), 0);
    relay->SetDelay(250ms);
    StartPlayer("");
    player->SetOutputDeviceUid(kChosen);
    SinkRecorder chosen(kChosen, 10, server.Address());
    SinkRecorder theDefault(kSink, 10, server.Address());
    log.Clear();
    EXPECT_NO_THROW(player->Play()) << "Play failed on a server that answers";
    // Connecting, the first stream and then one on the output chosen take many
    // of the server's round trips.
    std::this_thread::sleep_for(8000ms);
    player->Stop();
    std::this_thread::sleep_for(400ms);
    const std::vector<short> heard = chosen.Stop();
    std::cout << "heard on the output chosen " << FirstSoundSeconds(heard) << " s after Play" << std::endl;
    EXPECT_GT(ToneLevel(heard), 0.0) << "nothing was heard on the output chosen";
    EXPECT_EQ(ToneLevel(theDefault.Stop()), 0.0) << "the song was heard on the server's default output";
    ExpectNothingSaysItDoesNotAnswer();
}

}  // namespace
