// The player's recovery operations as the audio engine calls them after a
// failed read: on the real player of a generated show, through its read face.
#include <gtest/gtest.h>

#include <vector>

#include "audio_errors.h"
#include "cl/events.h"
#include "player_core.h"
#include "player_face.h"
#include "player_test_support.h"

namespace {

using namespace player_test;
using vell::player::PlayerCore;
using vell::player::PlayerFace;

constexpr long long kFramesPerBar = kRate / 2;

// Pulls `frames` frames the way the engine's fill does: loop events, grant, read.
long long Pull(PlayerFace& face, long long frames)
{
    std::vector<short> buffer(4800 * 2);
    long long total = 0;
    while (total < frames) {
        face.ProcessLoopEventsAtCurrentTickIndex();
        vell_audio::SampleCountBase count =
            face.GetNextReadSampleCount(vell_audio::SampleCountBase(std::min<long long>(4800, frames - total)));
        if (count.GetUnscaled() == 0)
            break;
        face.ReadSamples(&count, buffer.data());
        if (count.GetUnscaled() == 0)
            break;
        total += count.GetUnscaled();
    }
    return total;
}

struct RecoveryShow {
    RecoveryShow() : show({{"1", "One", 4}})
    {
        // An endless vamp over bars 2 and 3: recovery must never count as a pass nor wrap.
        show.WriteLog(TestShow::LogWith("1", {std::make_shared<CL::Vamp>(BarTick(2), BarTick(4), "V", 0)}));
        if (SinkRecorder::Available()) {
            sink = std::make_unique<PrivateSink>();
            options.outputDeviceUid = sink->name();
        }
        core = std::make_unique<PlayerCore>(show.folder(), show.dataFolder(), nullptr, options);
        EXPECT_TRUE(log.WaitFor(15, {}, 20000)) << "the song was never loaded";
        face = std::make_unique<PlayerFace>(*core);
    }
    ~RecoveryShow() { core->Shutdown(); }
    NotificationLog log;
    TestShow show;
    std::unique_ptr<PrivateSink> sink;
    vell::player::PlayerOptions options;
    std::unique_ptr<PlayerCore> core;
    std::unique_ptr<PlayerFace> face;
};

TEST(PlayerRecovery, recoveryRestoresTheReadPositionAndAdvanceStepsATenthOfASecondOn)
{
    REQUIRE_TEST_SINK();
    RecoveryShow player;
    PlayerFace& face = *player.face;
    // Into the vamp's second pass: bar 1, bars 2-3, then half of bar 2 again.
    ASSERT_EQ(Pull(face, 3 * kFramesPerBar + kFramesPerBar / 2), 3 * kFramesPerBar + kFramesPerBar / 2);
    const long long failedAt = face.GetSampleIndex();
    ASSERT_EQ(failedAt, kFramesPerBar + kFramesPerBar / 2) << "the vamp did not loop";

    Pull(face, 1000);  // the failed read had moved on
    face.ResetForRecovery(failedAt, 0);
    EXPECT_EQ(face.GetSampleIndex(), failedAt);
    face.ResetForRecoveryAdvance(failedAt, 0);
    EXPECT_EQ(face.GetSampleIndex(), failedAt + kRate / 10);

    // Reading goes on from there and the vamp still loops: recovery took no pass.
    Pull(face, 3 * kFramesPerBar - (failedAt + kRate / 10) + 1000);
    EXPECT_EQ(face.GetSampleIndex(), kFramesPerBar + 1000);
}

TEST(PlayerRecovery, recoveryAtTheEndOfTheSongThrowsInsteadOfLooping)
{
    REQUIRE_TEST_SINK();
    RecoveryShow player;
    PlayerFace& face = *player.face;
    const long long end = 4 * kFramesPerBar;
    player.core->Seek(BarTick(4) + kTicksPerBar - 100);  // the last 0.05 s, after the vamp
    const long long nearEnd = face.GetSampleIndex();
    ASSERT_GT(nearEnd, 3 * kFramesPerBar);

    EXPECT_THROW(face.ResetForRecoveryAdvance(nearEnd, 0), RecoveryReachedEndOfSong);
    EXPECT_EQ(face.GetSampleIndex(), nearEnd) << "a refused recovery leaves the position alone";
    EXPECT_THROW(face.ResetForRecovery(end, 0), RecoveryReachedEndOfSong);
    EXPECT_THROW(face.ResetForRecovery(end + 12345, 0), RecoveryReachedEndOfSong);
    EXPECT_EQ(face.GetSampleIndex(), nearEnd);
    // Just inside the end it is still a recovery.
    face.ResetForRecovery(end - 1, 0);
    EXPECT_EQ(face.GetSampleIndex(), end - 1);
}

}  // namespace
