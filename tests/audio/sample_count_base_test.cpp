/*
 * Pins the arithmetic of a count that holds a possibly fractional number of song frames together
 * with a scale, the song frames per output frame. Output frames go in through SetScaled, which
 * multiplies by the scale, and come back out of GetScaled, which divides by it. Fractions survive
 * adding, subtracting and rescaling; whole numbers appear when a count is read or compared. Two
 * counts combine only when their scales match, otherwise the operation throws.
 */
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>

#include "audio_errors.h"
#include "sample_count_base.h"

using vell_audio::SampleCountBase;
using vell_audio::SampleCountComparisonError;

// 441 output frames at scale 1.25 are 551.25 song frames: GetUnscaled reads 551, the exact value
// keeps the quarter, and GetScaled still gives 441.
TEST(SampleCountBase, setScaledStoresSongFramesAndSnapsNothingToExactZero) {
    struct Case {
        double scale;
        long long outputFrames;
        long long unscaled;
        long long scaled;
        double exactUnscaled;
    };
    const Case cases[] = {
        {1.25, 441, 551, 441, 551.25},
        {1.0, 0, 0, 0, 0.0},
        {0.4, 1, 0, 0, 0.0},  // 0.4 rounds to 0: stored as exactly 0
        {2.0, 3, 6, 3, 6.0},
        {0.5, 1, 1, 1, 0.5},  // 0.5 song frames round away from zero: kept
        {0.9, 4410, 3969, 4410, 3969.0},
    };
    for (const Case& c : cases) {
        SampleCountBase count(0, c.scale);
        count.SetScaled(c.outputFrames);
        EXPECT_EQ(count.GetUnscaled(), c.unscaled) << c.scale << " " << c.outputFrames;
        EXPECT_EQ(count.GetScaled(), c.scaled) << c.scale << " " << c.outputFrames;
        EXPECT_DOUBLE_EQ(static_cast<double>(count.GetUnscaledExact()), c.exactUnscaled);
        EXPECT_DOUBLE_EQ(static_cast<double>(count.GetScale()), c.scale);
    }
}

// 10 song frames at scale 2.0 make 10 / 2.0 = 5 output frames.
TEST(SampleCountBase, constructorTakesSongFramesNotOutputFrames) {
    SampleCountBase count(10, 2.0);
    EXPECT_EQ(count.GetUnscaled(), 10);
    EXPECT_EQ(count.GetScaled(), 5);
    SampleCountBase plain(7);
    EXPECT_EQ(plain.GetScale(), 1.0);
    EXPECT_EQ(plain.GetScaled(), 7);
}

namespace {
// A count of scale 1.0 holding song frames num / den (exact for den = 2).
SampleCountBase Fraction(long long num, long long den) {
    SampleCountBase c(num, 1.0);
    // At scale 1.0 the scaled count is num, so keeping it while the scale becomes 1 / den leaves
    // num / den song frames. SetScale then restores 1.0 without changing them: Fraction(9, 4)
    // holds 2.25.
    c.SetScalePreserveScaledSampleCount(1.0L / static_cast<long double>(den));
    c.SetScale(1.0);
    return c;
}
}  // namespace

TEST(SampleCountBase, comparisonsRoundHalvesAwayFromZero) {
    struct Case {
        SampleCountBase a, b;
        bool less, greater;
    };
    const Case cases[] = {
        {Fraction(12, 5), Fraction(13, 5), true, false},   // 2.4 < 2.6: 2 < 3
        {Fraction(5, 2), Fraction(17, 5), false, false},   // 2.5 vs 3.4: 3 and 3
        {Fraction(-5, 2), Fraction(-12, 5), true, false},  // -2.5 vs -2.4: -3 < -2
        {Fraction(7, 2), Fraction(17, 5), false, true},    // 3.5 vs 3.4: 4 > 3
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.a < c.b, c.less) << static_cast<double>(c.a.GetUnscaledExact());
        EXPECT_EQ(c.a > c.b, c.greater) << static_cast<double>(c.a.GetUnscaledExact());
    }
}

TEST(SampleCountBase, arithmeticKeepsFractionsAndTheFirstOperandsScale) {
    SampleCountBase a = Fraction(11, 2);  // 5.5
    SampleCountBase b = Fraction(9, 4);   // 2.25
    // Rounding the operands first would give 6 - 2 = 4 here.
    SampleCountBase d = a - b;
    EXPECT_DOUBLE_EQ(static_cast<double>(d.GetUnscaledExact()), 3.25);
    EXPECT_EQ(d.GetScale(), 1.0);
    a -= b;
    EXPECT_DOUBLE_EQ(static_cast<double>(a.GetUnscaledExact()), 3.25);
    a += b;
    a += b;
    EXPECT_DOUBLE_EQ(static_cast<double>(a.GetUnscaledExact()), 7.75);
}

TEST(SampleCountBase, scalesThatDifferByEpsilonOrMoreNeverMix) {
    const double base = 1.0;
    SampleCountBase a(10, base);
    // In double arithmetic 1.0 + DBL_EPSILON / 2 is a tie that rounds back to 1.0; 1.0 +
    // DBL_EPSILON is the next double up.
    SampleCountBase same(10, base + DBL_EPSILON / 2);
    SampleCountBase other(10, base + DBL_EPSILON);
    EXPECT_NO_THROW((void)(a < same));
    EXPECT_THROW((void)(a < other), SampleCountComparisonError);
    EXPECT_THROW((void)(a > other), SampleCountComparisonError);
    EXPECT_THROW((void)(a - other), SampleCountComparisonError);
    EXPECT_THROW(a += other, SampleCountComparisonError);
    // A refused -= must leave its left operand untouched, hence the exact comparison with a copy.
    SampleCountBase before = a;
    EXPECT_THROW(a -= other, SampleCountComparisonError);
    EXPECT_EQ(a.GetUnscaledExact(), before.GetUnscaledExact());
    try {
        (void)(a < other);
    } catch (const SampleCountComparisonError& e) {
        EXPECT_STREQ(e.what(), "Scale Mismatch. Comparison Invalid.");
    }
    // A NaN scale equals nothing, so such a count can't even be compared with itself.
    SampleCountBase nan(1, std::nan(""));
    EXPECT_THROW((void)(nan < nan), SampleCountComparisonError);
}

TEST(SampleCountBase, preservingTheScaledCountConvertsWithoutRounding) {
    SampleCountBase a(3, 1.0);
    a.SetScalePreserveScaledSampleCount(2.0);
    EXPECT_EQ(a.GetScale(), 2.0);
    EXPECT_DOUBLE_EQ(static_cast<double>(a.GetUnscaledExact()), 6.0);
    // 1 / 1.5 = 0.667 output frames, times 2.0 = 1.333 song frames; a scaled count rounded to 1
    // would give 2.
    SampleCountBase b(1, 1.5);
    b.SetScalePreserveScaledSampleCount(2.0);
    EXPECT_NEAR(static_cast<double>(b.GetUnscaledExact()), 4.0 / 3.0, 1e-12);
}
