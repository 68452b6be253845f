/*
 * Checks how TempoScaleChanges turns output frame counts into song frames, and which registered
 * changes it keeps. The tests register scales at song positions, then compare mapped counts or the
 * list from GetChanges. Lookups move an internal reference, so the order of lookups and
 * registrations is part of what is tested.
 */
#include <gtest/gtest.h>

#include "tempo_scale_changes.h"

using vell_audio::TempoScaleChanges;

TEST(TempoScaleChanges, mapsOutputFramesBackToSongFrames) {
    TempoScaleChanges map;
    EXPECT_EQ(map.GetUnscaledSampleCount(1234), 1234);  // nothing registered: tempo 1.0
    map.Reset();
    map.RegisterTempoScale(0, 1.25);
    map.RegisterTempoScale(5000, 0.8);
    struct Case {
        long long scaled, unscaled;
    };
    // At 1.25, 4000 output frames use up the 5000 song frames before the change. The next 100 at
    // 0.8 add 80, giving 5080, and 1000 add 800, giving 5800.
    const Case cases[] = {{0, 0}, {2000, 2500}, {4000, 5000}, {4100, 5080}, {5000, 5800}};
    for (const Case& c : cases) EXPECT_EQ(map.GetUnscaledSampleCount(c.scaled), c.unscaled) << c.scaled;
    // Going back to an earlier frame walks again from the start.
    EXPECT_EQ(map.GetUnscaledSampleCount(2000), 2500);
    EXPECT_EQ(map.GetUnscaledSampleCount(4100), 5080);
}

TEST(TempoScaleChanges, registeringKeepsOneChangePerTempoAndTheLaterScaleAtOnePosition) {
    TempoScaleChanges map;
    EXPECT_TRUE(map.RegisterTempoScale(0, 1.0));
    EXPECT_TRUE(map.RegisterTempoScale(5000, 0.8));
    // The scale equals the one already in force, so nothing is added.
    EXPECT_FALSE(map.RegisterTempoScale(7000, 0.8));
    EXPECT_TRUE(map.RegisterTempoScale(7000, 1.1));
    // Same position, new scale: 1.2 replaces 1.1, which leaves three entries.
    EXPECT_TRUE(map.RegisterTempoScale(7000, 1.2));
    const auto changes = map.GetChanges();
    ASSERT_EQ(changes.size(), 3u);
    EXPECT_EQ(changes[2].songIndex, 7000);
    EXPECT_DOUBLE_EQ(changes[2].tempoScale, 1.2);
}

TEST(TempoScaleChanges, recoveryResetKeepsChangesUpToThePositionAndRegistrationBehindTheReferenceResets) {
    TempoScaleChanges map;
    map.RegisterTempoScale(0, 1.0);
    map.RegisterTempoScale(5000, 0.8);
    map.RegisterTempoScale(5001, 1.5);
    // The change at exactly 5000 survives and the one at 5001 is dropped.
    map.RecoveryReset(5000);
    auto changes = map.GetChanges();
    ASSERT_EQ(changes.size(), 2u);
    EXPECT_EQ(changes[1].songIndex, 5000);
    // Move the reference forward, then register behind it.
    map.RegisterTempoScale(9000, 2.0);
    // Song frame 9000 is reached at output frame 10000 (5000 at 1.0, then 4000 / 0.8), so this
    // lookup passes the last change.
    EXPECT_GT(map.GetUnscaledSampleCount(20000), 9000);
    map.RegisterTempoScale(3000, 1.5);
    changes = map.GetChanges();
    // The changes at 5000 and 9000 are gone, while the first one still maps frames before 3000 at
    // tempo 1.0.
    ASSERT_EQ(changes.size(), 2u);
    EXPECT_EQ(changes[1].songIndex, 3000);
    EXPECT_EQ(map.GetUnscaledSampleCount(2000), 2000);
}

TEST(TempoScaleChanges, anUnrecoverableMappingWritesTheDiagnosticAndAnswersZero) {
    TempoScaleChanges map;
    const long long indices[] = {100, 200, 300, 400, 500, 50};  // the last one goes backwards
    const double scales[] = {2.0, 1.0, 2.0, 1.0, 2.0, 1.0};
    // No lookup has moved the reference yet, so the backward index 50 is stored and the error
    // appears only when mapping.
    for (int i = 0; i < 6; ++i) map.RegisterTempoScale(indices[i], scales[i]);
    // The diagnostic goes to standard output, so capture must begin before the lookup.
    testing::internal::CaptureStdout();
    EXPECT_EQ(map.GetUnscaledSampleCount(10000), 0);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("[Error] TempoScaleChanges::GetUnscaledSampleCount(10000) unable to recover from "
                       "ReferenceStateError: This TempoScaleChange does not have an increasing sample index."),
              std::string::npos)
        << out;
    // The list runs from newest to oldest and stops at five, so the change at 100 is counted but
    // not shown.
    const std::string listed = "\n  changes_.size() = 6\n  last 5 TempoScaleChanges:\n    TempoScaleChange(50, 1)\n"
                               "    TempoScaleChange(500, 2)\n    TempoScaleChange(400, 1)\n    TempoScaleChange(300, 2)\n"
                               "    TempoScaleChange(200, 1)\n";
    EXPECT_NE(out.find(listed), std::string::npos) << out;
    EXPECT_NE(out.find("\n  References:\n    changesIndex_ = "), std::string::npos);
}
