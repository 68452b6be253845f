#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <string>
#include <utility>

#include <notify/gui_dispatcher.h>
#include <memory>
#include <thread>

#include "audio_engine.h"
#include "fake_player.h"
#include "linux/audio_sample_output_impl.h"
#include "pitch_tempo_audio_filter.h"
#include "signal_analysis.h"
#include "sink_recorder.h"
#include "test_signals.h"

using namespace vell_audio;
using namespace vell_audio_test;

namespace {

constexpr int kRate = 48000;

// Half a second of silence in front: a sink that has just woken up may drop
// what reaches it first (its monitor does not see a rewind), which is not the
// engine's doing.
std::vector<short> LeadIn(std::vector<short> frames, int channels) {
    frames.insert(frames.begin(), static_cast<size_t>(kRate / 2 * channels), 0);
    return frames;
}

// A 16-bit stereo chain at the test rate that reads from the player.
std::unique_ptr<AudioSampleOutputInterface> StereoChain(FakePlayer& player, const char* device = "") {
    AudioSampleContent format;
    format.Assign(std::vector<unsigned char>(4), 2, kRate);
    return std::unique_ptr<AudioSampleOutputInterface>(CreateAudioSampleOutput(format, player, device));
}

// The device output at the end of a chain.
AudioSampleOutputImpl* DeviceOutput(AudioSampleOutputInterface* chain) {
    return dynamic_cast<AudioSampleOutputImpl*>(static_cast<PitchTempoAudioFilter*>(chain)->GetOutput());
}

class PlaybackEndToEnd : public ::testing::Test {
protected:
    void SetUp() override {
        if (TestSink().empty()) GTEST_SKIP() << "no test sound server (run through tools/test)";
        // A sink of this test's own, so tests running side by side never hear each other.
        sink_ = "vell_audio_e2e_" + std::to_string(getpid());
        const std::string command =
            "pactl load-module module-null-sink sink_name=" + sink_ + " rate=48000 channels=2";
        if (FILE* pipe = popen(command.c_str(), "r")) {
            char line[64] = {};
            if (fgets(line, sizeof line, pipe)) module_ = std::atoi(line);
            pclose(pipe);
        }
        ASSERT_GT(module_, 0) << "cannot load a null sink";
    }
    void TearDown() override {
        if (module_ > 0) std::system(("pactl unload-module " + std::to_string(module_)).c_str());
    }

    // Plays `frames` through a real chain into the test sink and returns the recording.
    std::vector<short> PlayAndRecord(FakePlayer& player, int channels, int maxSeconds) {
        AudioSampleContent format;
        format.Assign(std::vector<unsigned char>(static_cast<size_t>(channels) * 2), static_cast<unsigned short>(channels),
                      kRate);
        std::unique_ptr<AudioSampleOutputInterface> chain(CreateAudioSampleOutput(format, player, ""));
        player.SetOutput(chain.get());
        chain->SetOutputDeviceByUid(sink_.c_str());
        SinkRecorder recorder(sink_, dir_.file("recording.raw"), kRate, channels);
        chain->FillOutputBuffers();
        chain->Start();
        EXPECT_TRUE(player.WaitFor("NotifyOutputHasStopped", 1, maxSeconds * 1000)) << "playback did not end";
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        chain->PrepareForExit();
        chain.reset();
        return recorder.Stop();
    }

    TempDir dir_;
    std::string sink_;
    int module_ = 0;
};

}  // namespace

TEST_F(PlaybackEndToEnd, aSongPlaysToItsLastFrame) {
    const long long frames = kRate * 2 + 1234;  // ends in the middle of a segment
    FakePlayer player(LeadIn(Sine(440, 0.5, 2, kRate, frames), 2), 2);
    const auto recording = PlayAndRecord(player, 2, 10);
    const auto left = Channel(recording, 2, 0);
    const auto range = SoundingRange(left, 300);
    ASSERT_GE(range.first, 0) << "nothing was heard";
    // The whole song, tail included, within a few frames.
    EXPECT_NEAR(static_cast<double>(range.second - range.first), static_cast<double>(frames), 48.0);
    EXPECT_NEAR(Frequency(left, kRate, range.first + 100, range.second - 100), 440.0, 0.5);
    EXPECT_EQ(player.Count("NotifyApproachingStop"), 1);
    EXPECT_EQ(player.Count("PauseAndClearApproachingStop"), 1);
}


namespace {

// Plays `player` through a real chain into the test sink while `during` runs
// on the test thread (given the chain), and returns the recording.
std::vector<short> PlayWith(FakePlayer& player, int channels, const TempDir& dir, int maxSeconds,
                            const std::function<void(AudioSampleOutputInterface&)>& during,
                            const std::string& sink) {
    AudioSampleContent format;
    format.Assign(std::vector<unsigned char>(static_cast<size_t>(channels) * 2), static_cast<unsigned short>(channels),
                  kRate);
    std::unique_ptr<AudioSampleOutputInterface> chain(CreateAudioSampleOutput(format, player, ""));
    player.SetOutput(chain.get());
    chain->SetOutputDeviceByUid(sink.c_str());
    SinkRecorder recorder(sink, dir.file("recording.raw"), kRate, 2);
    chain->FillOutputBuffers();
    chain->Start();
    if (during) during(*chain);
    EXPECT_TRUE(player.WaitFor("NotifyOutputHasStopped", 1, maxSeconds * 1000)) << "playback did not end";
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    chain->PrepareForExit();
    chain.reset();
    return recorder.Stop();
}

}  // namespace

TEST_F(PlaybackEndToEnd, twoHalfStepsUpTurnA440IntoB494) {
    FakePlayer player(LeadIn(Sine(440, 0.5, 2, kRate, kRate * 3), 2), 2);
    player.SetFactors(1.0, 2);
    const auto left = Channel(PlayWith(player, 2, dir_, 15, nullptr, sink_), 2, 0);
    const auto range = SoundingRange(left, 1000);
    ASSERT_GE(range.first, 0);
    const double f = Frequency(left, kRate, range.first + kRate / 2, range.second - kRate / 2);
    EXPECT_NEAR(f, 493.88, 493.88 * 0.005);
}

TEST_F(PlaybackEndToEnd, atTempoEightyPercentATenSecondPassageTakesTwelveAndAHalfSeconds) {
    FakePlayer player(LeadIn(Sine(440, 0.5, 2, kRate, kRate * 10), 2), 2);
    player.SetFactors(0.8, 0);
    const auto left = Channel(PlayWith(player, 2, dir_, 30, nullptr, sink_), 2, 0);
    const auto range = SoundingRange(left, 1000);
    ASSERT_GE(range.first, 0);
    EXPECT_NEAR(static_cast<double>(range.second - range.first) / kRate, 12.5, 0.125);
    // Time-stretching keeps the pitch.
    EXPECT_NEAR(Frequency(left, kRate, range.first + kRate, range.second - kRate), 440.0, 440.0 * 0.005);
}

TEST_F(PlaybackEndToEnd, aSeekWhilePlayingAndAVampJumpLeaveNoClick) {
    // A 440 Hz sine at half scale changes by at most 2 pi 440 / 48000 x 16384 =
    // 944 from one sample to the next; a 441-frame crossfade between two phases
    // adds at most 32768 / 441 = 75. A jump without a fade steps by up to 32767.
    const double bound = 944 + 75 + 100;
    for (double tempo : {1.0, 0.9}) {
        FakePlayer player(LeadIn(Sine(440, 0.5, 2, kRate, kRate * 4), 2), 2);
        player.SetFactors(tempo, 0);
        const long long lead = kRate / 2;
        player.SetVamp(lead + kRate * 2 + 37, lead + kRate * 3 - 11, 1);  // a non-matching phase at the jump
        const auto left = Channel(PlayWith(player, 2, dir_, 20, [&](AudioSampleOutputInterface&) {
                                      std::this_thread::sleep_for(std::chrono::milliseconds(1300));
                                      player.Seek(lead + kRate + 1234, true);
                                  }, sink_),
                                  2, 0);
        const auto range = SoundingRange(left, 1000);
        ASSERT_GE(range.first, 0);
        EXPECT_LT(LargestStep(left, range.first + 100, range.second - 100), bound) << "tempo " << tempo;
        EXPECT_EQ(player.Count("Seek"), 1);
    }
}

TEST_F(PlaybackEndToEnd, aMonoSongPlaysWithItsOwnFrameSize) {
    // Frame sizes other than stereo are checked frame by frame in the chain tests;
    // here a mono song goes all the way into the stereo sink.
    for (int channels : {1}) {
        const long long frames = kRate + 777;
        FakePlayer player(LeadIn(Sine(440, 0.5, channels, kRate, frames), channels), channels);
        const auto recording = PlayWith(player, channels, dir_, 10, nullptr, sink_);
        const auto first = Channel(recording, 2, 0);  // the sink's own layout
        const auto range = SoundingRange(first, 300);
        ASSERT_GE(range.first, 0) << channels;
        EXPECT_NEAR(static_cast<double>(range.second - range.first), static_cast<double>(frames), 48.0) << channels;
        EXPECT_NEAR(Frequency(first, kRate, range.first + 100, range.second - 100), 440.0, 1.0);
    }
}

TEST_F(PlaybackEndToEnd, aFillThatProducesNothingNeverReplaysOldAudio) {
    // After PrepareForExit every fill produces nothing: what follows must be
    // silence, never the segments heard before.
    // Values that never fall within the song: a replayed segment would fall.
    std::vector<short> ramp(static_cast<size_t>(kRate * 4 * 2));
    for (size_t i = 0; i < ramp.size(); ++i) ramp[i] = static_cast<short>(1000 + i / 16);
    FakePlayer player(LeadIn(ramp, 2), 2);
    std::unique_ptr<AudioSampleOutputInterface> chain = StereoChain(player);
    player.SetOutput(chain.get());
    chain->SetOutputDeviceByUid(sink_.c_str());
    SinkRecorder recorder(sink_, dir_.file("recording.raw"), kRate, 2);
    chain->FillOutputBuffers();
    chain->Start();
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    chain->PrepareForExit();
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));
    chain.reset();
    const auto left = Channel(recorder.Stop(), 2, 0);
    const auto range = SoundingRange(left, 500);
    ASSERT_GE(range.first, 0);
    // Every heard frame follows the one before: the ramp never goes back.
    for (long long i = range.first + 1; i < range.second; ++i) {
        if (left[static_cast<size_t>(i)] == 0) continue;
        ASSERT_GE(left[static_cast<size_t>(i)], left[static_cast<size_t>(i - 1)] - 1) << i;
    }
    EXPECT_LT(range.second - range.first, kRate * 2);  // about 1.5 s of audio, then silence
}

TEST_F(PlaybackEndToEnd, aFailedEngineThreadStopsTheDeviceTellsEveryoneAndRefusesToStartAgain) {
    struct Catcher {
        Catcher() {
            notify::guiDispatcher.SubscribeUnrecoverablePlaybackError(this, [this](const std::string& t) {
                std::lock_guard<std::mutex> g(m);
                texts.push_back(t);
            });
        }
        ~Catcher() { notify::guiDispatcher.Unsubscribe(this); }
        std::mutex m;
        std::vector<std::string> texts;
    } errors;
    for (bool fillThread : {true, false}) {
        FakePlayer player(LeadIn(Sine(440, 0.5, 2, kRate, kRate * 6), 2), 2);
        std::unique_ptr<AudioSampleOutputInterface> chain = StereoChain(player);
        player.SetOutput(chain.get());
        chain->FillOutputBuffers();
        chain->Start();
        std::this_thread::sleep_for(std::chrono::milliseconds(400));
        auto* output = DeviceOutput(chain.get());
        ASSERT_NE(output, nullptr);
        output->FailThreadForTest(fillThread);
        ASSERT_TRUE(player.WaitFor("NotifyOutputHasStopped", 1, 5000));
        EXPECT_EQ(player.Count("PauseAndClearApproachingStop"), 1);
        EXPECT_FALSE(chain->GetOutputIsRunning());
        EXPECT_FALSE(chain->GetOutputShouldRun());
        // This output is done for: the player is told to make a new one.
        EXPECT_THROW(chain->FillOutputBuffers(), VELLAudioError);
        EXPECT_THROW(chain->Start(), VELLAudioError);
    }
    std::lock_guard<std::mutex> g(errors.m);
    ASSERT_EQ(errors.texts.size(), 2u);
    EXPECT_EQ(errors.texts[0], "Unrecoverable error in audio.");
}

TEST_F(PlaybackEndToEnd, segmentsAreATenthOfASecondWithANotificationAtTheEndOfEach) {
    struct Case {
        unsigned rate;
        std::uint32_t bytes;
    };
    for (Case c : {Case{44100, 17640}, Case{48000, 19200}, Case{96000, 38400}}) {
        FakePlayer player(std::vector<short>(2, 0), 2);
        AudioSampleContent format;
        format.Assign(std::vector<unsigned char>(4), 2, c.rate);
        AudioSampleOutputImpl output(format, player, "");
        EXPECT_EQ(output.GetSegmentBytes(), c.bytes);
        EXPECT_EQ(output.GetNotificationPosition(0), c.bytes - 1);
        EXPECT_EQ(output.GetNotificationPosition(2), 3 * c.bytes - 1);
        EXPECT_EQ(output.GetSampleRateHz(), c.rate);
    }
    FakePlayer player(std::vector<short>(2, 0), 2);
    AudioSampleContent eightBit;
    EXPECT_THROW(AudioSampleOutputImpl(eightBit, player, ""), VELLAudioError);  // no format at all
}

TEST_F(PlaybackEndToEnd, volumesCombineAndMapToAttenuation) {
    FakePlayer player(std::vector<short>(2, 0), 2);
    std::unique_ptr<AudioSampleOutputInterface> chain = StereoChain(player);
    auto* output = DeviceOutput(chain.get());
    struct Step {
        double volume;
        VolumeType type;
        bool ok;
        double c1, c2;
        int attenuation;
    };
    const Step steps[] = {
        {0.5, VolumeTypeComponent1, true, 0.5, 1.0, -602},
        {0.0, VolumeTypeComponent1, true, 0.0, 1.0, -10000},
        {2.0, VolumeTypeComponent1, false, 0.0, 1.0, -10000},  // above unity: refused, nothing changes
        {0.5, VolumeTypeComponent2, true, 0.0, 0.5, -10000},
        {0.25, VolumeTypeCombined, true, 0.5, 0.5, -1204},      // component 1 = x / component 2
        {0.0, VolumeTypeComponent2, true, 0.5, 0.0, -10000},
        {0.8, VolumeTypeCombined, true, 0.8, 1.0, -193},        // component 2 was 0: it becomes 1
        {1.5, VolumeTypeCombined, false, 0.8, 1.0, -193},
    };
    for (const Step& s : steps) {
        EXPECT_EQ(chain->SetVolume(s.volume, s.type), s.ok) << s.volume << " " << s.type;
        EXPECT_NEAR(chain->GetVolume(VolumeTypeComponent1), s.c1, 1e-6);
        EXPECT_NEAR(chain->GetVolume(VolumeTypeComponent2), s.c2, 1e-6);
        EXPECT_NEAR(chain->GetVolume(VolumeTypeCombined), s.c1 * s.c2, 1e-6);
        EXPECT_EQ(output->GetAttenuation(), s.attenuation);
    }
    EXPECT_TRUE(chain->SetVolume(1.0));  // no type: component 1
    EXPECT_DOUBLE_EQ(chain->GetVolume(), 1.0);
}

// The player's levels thread sets the fade level at every step of a fade while
// Play starts the stream on the player's own thread: each call waits for the
// server's answer to its own request (the uncork, the volume) and never takes
// the other's, which made a start fail as "Error 16 uncorking the playback
// stream" (the server had answered yes) and a volume look refused.
TEST_F(PlaybackEndToEnd, startsAndVolumeChangesAtOnceEachGetTheirOwnAnswer) {
    FakePlayer player(LeadIn(Sine(440, 0.5, 2, kRate, kRate * 60), 2), 2);
    std::unique_ptr<AudioSampleOutputInterface> chain = StereoChain(player);
    player.SetOutput(chain.get());
    chain->SetOutputDeviceByUid(sink_.c_str());
    std::atomic<bool> done{false};
    std::atomic<int> volumeCalls{0}, refused{0};
    // Steps five times as close as a fade's.
    std::thread levels([&] {
        for (int i = 0; !done; ++i) {
            if (!chain->SetVolume(i % 2 ? 0.5 : 0.25, VolumeTypeComponent2)) ++refused;
            ++volumeCalls;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    });
    int failed = 0;
    std::string firstFailure;
    for (int round = 0; round < 40; ++round) {
        try {
            chain->FillOutputBuffers();
            chain->Start();
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            chain->Stop(true);
        } catch (const std::exception& e) {
            if (failed++ == 0) firstFailure = e.what();
        }
    }
    done = true;
    levels.join();
    EXPECT_EQ(failed, 0) << "starts failed, the first with: " << firstFailure;
    EXPECT_EQ(refused.load(), 0) << "of " << volumeCalls.load() << " volume changes";
    EXPECT_GT(volumeCalls.load(), 40) << "the volume hardly changed during the starts";
}

TEST_F(PlaybackEndToEnd, anUnknownOrEmptyDeviceMeansTheDefaultSink) {
    FakePlayer player(std::vector<short>(2, 0), 2);
    std::unique_ptr<AudioSampleOutputInterface> chain = StereoChain(player, "not-used-yet");
    auto* output = DeviceOutput(chain.get());
    EXPECT_EQ(output->GetSinkName(), TestSink());  // the test sink is the default
    chain->SetOutputDeviceByUid("no-such-sink");
    EXPECT_EQ(output->GetSinkName(), TestSink());
    chain->SetOutputDeviceByUid(nullptr);
    EXPECT_EQ(output->GetSinkName(), TestSink());
    chain->SetOutputDeviceByUid(TestSink().c_str());
    EXPECT_EQ(output->GetSinkName(), TestSink());
}

TEST_F(PlaybackEndToEnd, deletingAPlayingChainStopsItBeforeReturning) {
    FakePlayer player(LeadIn(Sine(440, 0.5, 2, kRate, kRate * 10), 2), 2);
    std::unique_ptr<AudioSampleOutputInterface> chain = StereoChain(player);
    player.SetOutput(chain.get());
    chain->FillOutputBuffers();
    chain->Start();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    chain.reset();
    const size_t calls = player.Calls().size();
    EXPECT_EQ(player.Count("NotifyOutputHasStopped"), 1);
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    EXPECT_EQ(player.Calls().size(), calls);  // nothing calls the player afterwards
}

TEST_F(PlaybackEndToEnd, aStoppedChainPlaysAgainAfterFillAndStart) {
    FakePlayer player(LeadIn(Sine(440, 0.5, 2, kRate, kRate * 10), 2), 2);
    std::unique_ptr<AudioSampleOutputInterface> chain = StereoChain(player);
    player.SetOutput(chain.get());
    auto* output = DeviceOutput(chain.get());
    for (int round = 0; round < 3; ++round) {
        chain->FillOutputBuffers();
        chain->Start();
        // A fresh stream starts within the sink's latency: a null sink that had
        // nothing to play renders up to two seconds ahead, and the played clock
        // counts only what is heard. Give it three and a half.
        for (int i = 0; i < 350 && output->GetSegmentsPlayed() < 8; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        EXPECT_GE(output->GetSegmentsPlayed(), 8) << "round " << round;
        EXPECT_GT(chain->GetElapsedSampleCount(), kRate / 2) << "round " << round;
        EXPECT_TRUE(chain->Stop(true));
        EXPECT_EQ(output->GetSegmentsPlayed(), 0);
    }
    EXPECT_EQ(output->GetUnderflowCount(), 0);
}

// A stop that comes while the fill thread is still reading a segment (a slow,
// stretched read) leaves nothing of that read for the next start: the restart
// plays on from where the player stands, never back.
TEST_F(PlaybackEndToEnd, aStopWhileASegmentIsBeingFilledLeavesNothingStaleForTheNextStart) {
    // Values that only rise: a segment of an older read would fall.
    std::vector<short> ramp(static_cast<size_t>(kRate * 8 * 2));
    for (size_t i = 0; i < ramp.size(); ++i) ramp[i] = static_cast<short>(1000 + i / 32);
    FakePlayer player(LeadIn(ramp, 2), 2);
    std::unique_ptr<AudioSampleOutputInterface> chain = StereoChain(player);
    player.SetOutput(chain.get());
    chain->SetOutputDeviceByUid(sink_.c_str());
    SinkRecorder recorder(sink_, dir_.file("recording.raw"), kRate, 2);
    // A start fills its first segments on the caller's thread and leaves the
    // last to the fill thread: the stop comes while the fill thread reads it.
    const std::thread::id caller = std::this_thread::get_id();
    std::mutex mutex;
    std::condition_variable fillThreadReads;
    bool reading = false;
    player.SetOnRead(
        [&] {
            if (std::this_thread::get_id() == caller) return;
            std::lock_guard<std::mutex> lock(mutex);
            reading = true;
            fillThreadReads.notify_all();
        },
        std::chrono::milliseconds(60));
    for (int round = 0; round < 3; ++round) {
        {
            std::lock_guard<std::mutex> lock(mutex);
            reading = false;
        }
        chain->FillOutputBuffers();
        chain->Start();
        std::this_thread::sleep_for(std::chrono::milliseconds(900));
        std::unique_lock<std::mutex> lock(mutex);
        reading = false;
        ASSERT_TRUE(fillThreadReads.wait_for(lock, std::chrono::seconds(2), [&] { return reading; }));
        lock.unlock();
        EXPECT_TRUE(chain->Stop(true)) << "round " << round;
    }
    chain->FillOutputBuffers();
    chain->Start();
    std::this_thread::sleep_for(std::chrono::milliseconds(2500));
    chain->PrepareForExit();
    chain.reset();
    const auto left = Channel(recorder.Stop(), 2, 0);
    const auto range = SoundingRange(left, 500);
    ASSERT_GE(range.first, 0);
    for (long long i = range.first + 1; i < range.second; ++i) {
        if (left[static_cast<size_t>(i)] == 0 || left[static_cast<size_t>(i - 1)] == 0) continue;
        ASSERT_GE(left[static_cast<size_t>(i)], left[static_cast<size_t>(i - 1)] - 1)
            << "the ramp went back at " << double(i - range.first) / kRate << " s";
    }
}

namespace {

// The sink's own word on what it holds ahead of the clock and what it is
// configured for, in microseconds, from the server's sink list; -1 when absent.
std::pair<long long, long long> SinkLatency(const std::string& sink) {
    std::pair<long long, long long> result{-1, -1};
    FILE* pipe = popen("LC_ALL=C pactl list sinks", "r");
    if (!pipe) return result;
    char line[512];
    bool ours = false;
    while (fgets(line, sizeof line, pipe)) {
        const std::string text(line);
        if (text.rfind("Sink #", 0) == 0) ours = false;
        if (text.find("Name: " + sink + "\n") != std::string::npos) ours = true;
        long long latency = 0, configured = 0;
        if (ours && std::sscanf(line, " Latency: %lld usec, configured %lld usec", &latency, &configured) == 2)
            result = {latency, configured};
    }
    pclose(pipe);
    return result;
}

}  // namespace

// A sink nobody used renders far ahead of the clock; once our stream asks for a
// short latency it could rewind no more than that, and the first Play there
// would wait out the rest. Reaching it brings it back to the present, whether
// the output is made on it or moves to it.
struct IdleSinkCase {
    const char* name;
    bool askedForWhenMade;  // the output's first stream is made on the sink, by name
};

class IdleSink : public PlaybackEndToEnd, public ::testing::WithParamInterface<IdleSinkCase> {};

TEST_P(IdleSink, holdsNoSilenceAheadOnceReached) {
    long long ahead = -1;
    for (int i = 0; i < 60 && ahead < 400000; ++i) {
        ahead = SinkLatency(sink_).first;
        if (ahead < 400000) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    if (ahead < 400000) GTEST_SKIP() << "this sound server keeps no silence ahead of an idle sink";

    FakePlayer player(LeadIn(Sine(440, 0.5, 2, kRate, kRate), 2), 2);
    std::unique_ptr<AudioSampleOutputInterface> chain =
        StereoChain(player, GetParam().askedForWhenMade ? sink_.c_str() : "");
    if (!GetParam().askedForWhenMade) chain->SetOutputDeviceByUid(sink_.c_str());
    EXPECT_EQ(DeviceOutput(chain.get())->GetSinkName(), sink_);
    const auto [latency, configured] = SinkLatency(sink_);
    EXPECT_GE(configured, 0);
    EXPECT_LT(latency, 250000) << "the sink still holds what it rendered while idle (configured " << configured
                               << " usec)";
}

INSTANTIATE_TEST_SUITE_P(Ways, IdleSink,
                         ::testing::Values(IdleSinkCase{"askedForWhenTheOutputIsMade", true},
                                           IdleSinkCase{"chosenAfterwards", false}),
                         [](const ::testing::TestParamInfo<IdleSinkCase>& info) { return info.param.name; });
