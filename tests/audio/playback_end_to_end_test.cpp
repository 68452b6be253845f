#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <thread>

#include "audio_engine.h"
#include "fake_player.h"
#include "ogg_writer.h"
#include "signal_analysis.h"
#include "sink_recorder.h"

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

class PlaybackEndToEnd : public ::testing::Test {
protected:
    void SetUp() override {
        if (TestSink().empty()) GTEST_SKIP() << "no test sound server (run through tools/test)";
    }

    // Plays `frames` through a real chain into the test sink and returns the recording.
    std::vector<short> PlayAndRecord(FakePlayer& player, int channels, int maxSeconds) {
        AudioSampleContent format;
        format.Assign(std::vector<unsigned char>(static_cast<size_t>(channels) * 2), static_cast<unsigned short>(channels),
                      kRate);
        std::unique_ptr<AudioSampleOutputInterface> chain(CreateAudioSampleOutput(format, player, ""));
        player.SetOutput(chain.get());
        chain->SetOutputDeviceByUid(TestSink().c_str());
        SinkRecorder recorder(TestSink(), dir_.file("recording.raw"), kRate, channels);
        chain->FillOutputBuffers();
        chain->Start();
        EXPECT_TRUE(player.WaitFor("NotifyOutputHasStopped", 1, maxSeconds * 1000)) << "playback did not end";
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        chain->PrepareForExit();
        chain.reset();
        return recorder.Stop();
    }

    TempDir dir_;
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

