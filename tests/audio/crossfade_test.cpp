/*
 * Checks the crossfade ramp, the bookkeeping that lets a fade span several reads, and the buffer
 * types beneath them. Samples are interleaved 16-bit values, so a stereo frame is two shorts and
 * four bytes. CrossfadeHandler takes a FadeState by reference and records there how far a fade has
 * come, which is why the tests inspect the state between calls. Expected values are small enough
 * to work out by hand.
 */
#include <gtest/gtest.h>

#include <cfloat>
#include <vector>

#include "audio_errors.h"
#include "crossfade.h"

using namespace vell_audio;

namespace {
// Repeats each value once per channel, so an expected ramp is written as one number per frame:
// {1000, 750} in stereo becomes 1000, 1000, 750, 750.
std::vector<short> Frames(std::initializer_list<short> left, int channels = 2) {
    std::vector<short> out;
    for (short v : left)
        for (int c = 0; c < channels; ++c) out.push_back(v);
    return out;
}
std::vector<short> Constant(short v, int frames, int channels = 2) { return std::vector<short>(static_cast<size_t>(frames * channels), v); }
}  // namespace

// Frame i of n is a + (b - a) * i / n, so the last frame stays one step short of b: from 1000 to 0
// over 4 frames ends at 250, and the audio that follows supplies the 0.
TEST(Crossfade, rampsLinearlyFromTheFadeOutAndNeverReachesTheFadeInInFull) {
    struct Case {
        std::vector<short> a, b, expected;
        long long n;
        int channels;
    };
    const Case cases[] = {
        {Constant(1000, 4), Constant(0, 4), Frames({1000, 750, 500, 250}), 4, 2},
        {Constant(-3, 2), Constant(2, 2), Frames({-3, -1}), 2, 2},  // round(-0.5) = -1
        {Constant(0, 4, 1), Constant(400, 4, 1), Frames({0, 100, 200, 300}, 1), 4, 1},
        {Constant(100, 3, 6), Constant(-100, 3, 6), Frames({100, 33, -33}, 6), 3, 6},
    };
    for (const Case& c : cases) {
        // The filler appears in no expected ramp, so a sample left unwritten fails the comparison.
        std::vector<short> d(c.expected.size(), 12345);
        std::vector<short> a = c.a, b = c.b;
        DoCrossfade(a.data(), b.data(), d.data(), c.n, c.channels);
        EXPECT_EQ(d, c.expected) << "channels " << c.channels;
    }
    // A fade of zero frames must leave the destination as it was.
    std::vector<short> untouched = Constant(7, 2);
    std::vector<short> a = Constant(1, 2), b = Constant(2, 2);
    DoCrossfade(a.data(), b.data(), untouched.data(), 0);
    EXPECT_EQ(untouched, Constant(7, 2));
}

TEST(Crossfade, aFadeLongerThanItsReadGoesOnInTheNextReads) {
    // 441 frames of crossfade into reads of 300 frames.
    FadeState state;
    CrossfadeHandler handler(state);
    handler.SetBytesPerFrame(4);
    auto* fadeOut = reinterpret_cast<short*>(handler.GetFadeOutBufferDataWithSize(441));
    for (int i = 0; i < 441 * 2; ++i) fadeOut[i] = 4410;
    DspBuffer source("source");
    auto* in = reinterpret_cast<short*>(source.SetFrameCount(300));
    for (int i = 0; i < 600; ++i) in[i] = 0;

    std::vector<short> first(600, -1);
    // Both are in/out: the call lowers remaining and advances sourceFrame by the frames it faded.
    long long remaining = 300, sourceFrame = 0;
    EXPECT_EQ(handler.DoCrossfadeToBuffer(&remaining, &sourceFrame, 441, first.data(), source), 300);
    EXPECT_EQ(remaining, 0);
    EXPECT_TRUE(state.GetShouldDoPartialCrossfade());
    EXPECT_EQ(state.GetPartialFadeSampleIndex(), 300);
    EXPECT_EQ(first[0], 4410);
    // The ramp falls 4410 / 441 = 10 per frame.
    EXPECT_EQ(first[299 * 2], 4410 - 2990);  // ramp position 299 of 441

    std::vector<short> second(600, -1);
    // The caller starts these afresh for every read; only the state remembers that the fade
    // resumes at frame 300.
    remaining = 300;
    sourceFrame = 0;
    // 441 - 300 = 141 frames finish the fade, leaving 300 - 141 = 159 of the read.
    EXPECT_EQ(handler.DoCrossfadeToBuffer(&remaining, &sourceFrame, 441, second.data(), source), 141);
    EXPECT_EQ(remaining, 159);
    EXPECT_EQ(sourceFrame, 141);
    EXPECT_FALSE(state.GetShouldDoPartialCrossfade());
    EXPECT_EQ(second[0], 4410 - 3000);  // position 300
    EXPECT_EQ(second[140 * 2], 4410 - 4400);
    EXPECT_EQ(second[141 * 2], -1);  // the rest is the caller's plain copy
}

TEST(FadeState, shortLookAheadReadsShrinkTheCountUntilTheFadeFirst) {
    struct Case {
        long long actual, until, fadeOut;
    };
    // A short read takes from the frames before the fade first: 4000 - 441 = 3559. With only 400
    // frames nothing is left before the fade, which itself shrinks to 400. A full read of 4410
    // changes nothing.
    const Case cases[] = {{4000, 3559, 441}, {400, 0, 400}, {4410, 3969, 441}};
    for (const Case& c : cases) {
        FadeState state;
        state.SetCountOfSamplesUntilFade(SampleCountBase(3969, 1.0));
        state.SetFadeOutSampleCount(SampleCountBase(441, 1.0));
        state.AdjustForShortSampleCount(SampleCountBase(c.actual, 1.0), SampleCountBase(4410, 1.0));
        EXPECT_EQ(state.GetCountOfSamplesUntilFade().GetUnscaled(), c.until) << c.actual;
        EXPECT_EQ(state.GetFadeOutSampleCount().GetUnscaled(), c.fadeOut) << c.actual;
    }
    // Counts with different scales (1.0 and 1.5) cannot be compared, so the call throws.
    FadeState state;
    EXPECT_THROW(state.AdjustForShortSampleCount(SampleCountBase(1, 1.0), SampleCountBase(2, 1.5)),
                 SampleCountComparisonError);
}

TEST(BufferHandler, consumingTheWholeWindowReturnsItToItsInitialState) {
    BufferHandler handler;
    handler.SetStartSampleIndex(1000);
    handler.SetIsBuffered(true);
    handler.AddToBufferedSampleCount(500);
    handler.SetTempoScale(0.8);
    handler.SetPitchShift(3);
    handler.SetIsPadded(true);
    EXPECT_EQ(handler.GetNextReadSampleIndex(), 1500);
    // Consuming moves the start forward to 1000 + 200, leaving 300 frames buffered; consuming
    // those empties the window and resets tempo, pitch and padding too.
    handler.ReportConsumedSampleCount(200);
    EXPECT_EQ(handler.GetStartSampleIndex(), 1200);
    EXPECT_TRUE(handler.GetIsBuffered());
    handler.ReportConsumedSampleCount(300);
    EXPECT_FALSE(handler.GetIsBuffered());
    EXPECT_FALSE(handler.GetIsPadded());
    EXPECT_EQ(handler.GetTempoScale(), 1.0);
    EXPECT_EQ(handler.GetPitchShift(), 0);
    EXPECT_EQ(handler.GetStartSampleIndex(), 0);
    EXPECT_EQ(handler.GetNextReadSampleIndex(), 0);
    // A change of tempo by one epsilon is a change; the same factors are not.
    handler.SetTempoScale(1.25);
    // Doubles between 1 and 2 lie DBL_EPSILON apart, so this sum is a distinct value and the
    // comparison must be exact.
    EXPECT_TRUE(handler.GetDspHasChanged(1.25 + DBL_EPSILON * 2, 0));
    EXPECT_FALSE(handler.GetDspHasChanged(1.25, 0));
    EXPECT_TRUE(handler.GetDspHasChanged(1.25, 1));
}

TEST(DspBuffer, storageOnlyGrowsAndReserveKeepsIt) {
    DspBuffer buffer("test");
    buffer.SetBytesPerFrame(4);
    buffer.Reserve(441);
    EXPECT_EQ(buffer.GetCapacityFrameCount(), 441u);
    buffer.SetFrameCount(100);
    // A smaller reserve keeps the capacity but still drops the frame count from 100 to 0.
    buffer.Reserve(4);
    EXPECT_EQ(buffer.GetCapacityFrameCount(), 441u);
    EXPECT_EQ(buffer.GetFrameCount(), 0u);
    auto* data = reinterpret_cast<short*>(buffer.SetFrameCount(10));
    for (int i = 0; i < 20; ++i) data[i] = 9;
    // The argument is a frame index: frame 5 starts at short 10, so short 9 is the last one kept.
    buffer.ZeroFrom(5);
    EXPECT_EQ(data[9], 9);
    EXPECT_EQ(data[10], 0);
    buffer.ZeroFrom(10);  // at the frame count: nothing
    buffer.ZeroFrom(50);
    EXPECT_EQ(data[9], 9);
    EXPECT_EQ(buffer.GetData(0), reinterpret_cast<unsigned char*>(data));
}
