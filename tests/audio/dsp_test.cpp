#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <numeric>
#include <random>

#include "dsp_handler.h"
#include "resampling_test_kit.h"
#include "rubber_band_kit.h"
#include "ztx_dsp.h"
#include "linux/audio_sample_output_impl.h"

using namespace vell_audio;
using vell_audio_test::ResamplingTestKit;

namespace {

// An output face with a format and nothing else, to size kits and handlers.
class FormatOnly : public AudioSampleOutputInterface {
public:
    FormatOnly(unsigned rate, unsigned char channels) : rate_(rate), channels_(channels) {}
    void FillOutputBuffers() override {}
    long long GetElapsedSampleCount() const override { return 0; }
    unsigned int GetSampleRateHz() const override { return rate_; }
    bool GetOutputShouldRun() const override { return false; }
    void Pause() override {}
    void ResetOutput() override {}
    void Start() override {}
    bool Stop(bool) override { return true; }
    kit::Flag& SetAndRetrieveSeekFlag() override { throw std::logic_error("no flag"); }
    void PrepareForExit() override {}
    bool GetOutputIsRunning() const override { return false; }
    bool IsCompatibleWithContent(const AudioSampleContent&, std::string&) const override { return true; }
    unsigned char GetChannelCount() const override { return channels_; }
    unsigned char GetBitsPerChannel() const override { return 16; }
    unsigned char GetBytesPerSample() const override { return static_cast<unsigned char>(channels_ * 2); }

private:
    unsigned rate_;
    unsigned char channels_;
};

}  // namespace

TEST(ZtxDsp, convertsTempoAndTranspositionIntoTheKitsFactors) {
    EXPECT_DOUBLE_EQ(static_cast<double>(ZtxDsp::TempoScaleToDurationMultiplier(0.8)), 1.25);
    EXPECT_NEAR(static_cast<double>(ZtxDsp::PitchShiftHalfStepsToFrequencyMultiplier(2)), 1.122462, 1e-6);
    EXPECT_NEAR(static_cast<double>(ZtxDsp::PitchShiftHalfStepsToFrequencyMultiplier(-12)), 0.5, 1e-12);
}

TEST(ZtxDsp, zeroFramesNeverReachTheKitAndSearchesFindExactCounts) {
    FormatOnly format(44100, 2);
    ZtxDsp dsp(&format, ResamplingTestKit::Factory(100));
    EXPECT_EQ(dsp.GetScaledSampleCount(0.8, 0, 0), 0);
    EXPECT_EQ(dsp.ProcessSamples(0.8, 0, 0, nullptr, nullptr), 0);
    long double factor = 0;
    EXPECT_EQ(dsp.GetUnscaledSampleCount(1.0, 0, 4410, &factor), 4410);
    EXPECT_EQ(factor, 1.0L);
    EXPECT_EQ(dsp.GetUnscaledSampleCount(3.0, 0, 100, &factor), 300);
    EXPECT_EQ(factor, 3.0L);
    // Every search ends, and with an exact count whenever one exists.
    for (double t : {0.5, 0.73, 0.9, 1.1, 1.37, 2.0}) {
        for (long long n : {1LL, 7LL, 441LL, 4410LL}) {
            const long long k = dsp.GetUnscaledSampleCount(t, 0, n, &factor);
            EXPECT_EQ(dsp.GetScaledSampleCount(factor, 0, k), n) << t << " " << n;
            long long output = 0;
            dsp.GetConvertibleScaledSampleCount(static_cast<unsigned>(n), &output, t, 0, &factor);
            EXPECT_GE(output, 0);
        }
    }
}

TEST(DspHandler, dropsTheLatencyOnceAndLosesNoProcessedFrame) {
    // Reads of changing sizes, some smaller than what the kit gives: every frame
    // the kit produces must come out once, in order, after the lead-in.
    FormatOnly format(44100, 1);
    constexpr long long kLatency = 300;
    DspHandler handler(ResamplingTestKit::Factory(kLatency));
    handler.SetOutput(&format);
    const double t = 1.0;
    std::vector<short> song(40000);
    std::iota(song.begin(), song.end(), 1);
    DspBuffer in("in"), out("out");
    in.SetBytesPerFrame(2);
    out.SetBytesPerFrame(2);
    std::vector<short> produced;
    long long fed = 0;
    std::mt19937 random(7);
    bool first = true;
    while (fed + 3000 < static_cast<long long>(song.size())) {
        const long long wanted = 50 + static_cast<long long>(random() % 1500);
        const long long input = first ? handler.GetRequiredInputSampleCount(SampleCountBase(wanted, t), 0)
                                      : 1 + static_cast<long long>(random() % 2000);  // sometimes far more than wanted
        std::memcpy(in.SetFrameCount(input), song.data() + fed, static_cast<size_t>(input) * 2);
        out.SetFrameCount(wanted);
        const long long got = handler.GetProcessedSamples(t, 0, input, SampleCountBase(wanted, t), in, out);
        EXPECT_LE(got, wanted);
        auto* data = reinterpret_cast<short*>(out.GetDataAt(0));
        produced.insert(produced.end(), data, data + got);
        fed += input;
        first = false;
    }
    EXPECT_FALSE(handler.GetNeedsLatencySamples());
    // Identity kit: produced frames are the song from its first frame, none lost or repeated.
    ASSERT_GT(produced.size(), 10000u);
    for (size_t i = 0; i < produced.size(); ++i) ASSERT_EQ(produced[i], song[i]) << i;
    EXPECT_EQ(static_cast<long long>(produced.size()) + handler.GetLeftoverFrameCount(), fed - kLatency);
}

TEST(DspHandler, requiredInputIsTheSmallestThatYieldsTheWantedFrames) {
    FormatOnly format(48000, 2);
    DspHandler handler(ResamplingTestKit::Factory(512));
    handler.SetOutput(&format);
    for (double t : {0.5, 0.8, 0.9, 1.0, 1.3, 2.0}) {
        const SampleCountBase count = SampleCountBase::FromScaled(4800, t);
        const long long d = handler.GetRequiredInputSampleCount(count, 0);
        EXPECT_GE(handler.GetNextOutputSampleCount(d, 1 << 30, t, 0), 4800) << t;
        // Within one frame of the smallest (the search starts from the count itself).
        EXPECT_LT(handler.GetNextOutputSampleCount(d - 2, 1 << 30, t, 0), 4800) << t;
    }
}

// The product's kit over the grid of tempi and transpositions a show uses: the
// fixed latency must cover Rubber Band's start delay and block jitter, so the
// kit never makes up output, and the audio must land where the wrapper expects.
TEST(RubberBandKit, latencyBoundHoldsOverTheTempoAndTranspositionGrid) {
    for (unsigned rate : {44100u, 96000u}) {  // 48 kHz shares 44.1 kHz's block sizes
        for (double tempo : {0.5, 1.0, 2.0}) {
            for (int halfSteps : {-6, 0, 6}) {
                RubberBandKit kit(rate, 2);
                const double timeFactor = 1.0 / tempo;
                const double pitch = std::pow(2.0, halfSteps / 12.0);
                const long long chunk = rate / 10;
                std::vector<short> in(static_cast<size_t>(chunk * 4 * 2), 0);
                std::vector<short> out;
                std::vector<short> buffer;
                // One click at a known input frame after a stretch of silence.
                const long long clickAt = rate / 2;
                long long fed = 0;
                for (int i = 0; i < 25; ++i) {
                    const long long n = chunk + (i % 3) * 777;
                    std::fill(in.begin(), in.end(), 0);
                    if (clickAt >= fed && clickAt < fed + n)
                        for (int c = 0; c < 2; ++c) in[static_cast<size_t>((clickAt - fed) * 2 + c)] = 30000;
                    const long long expected = kit.ExactOutputCount(timeFactor, n);
                    buffer.resize(static_cast<size_t>(expected * 2));
                    EXPECT_EQ(kit.Process(timeFactor, pitch, in.data(), buffer.data(), n), expected);
                    out.insert(out.end(), buffer.begin(), buffer.end());
                    fed += n;
                }
                EXPECT_EQ(kit.UnderflowFrames(), 0) << rate << " " << tempo << " " << halfSteps;
                EXPECT_GE(kit.LatencyOutputCount(timeFactor), kit.LibraryStartDelay());
                // Where the click comes out, once the lead-in is skipped: within
                // 25 ms (Rubber Band places transients to about 20 ms).
                const long long skip = kit.LatencyOutputCount(timeFactor);
                long long peak = 0;
                for (size_t i = static_cast<size_t>(skip * 2); i < out.size(); i += 2)
                    if (std::abs(out[i]) > std::abs(out[static_cast<size_t>(peak * 2)])) peak = static_cast<long long>(i / 2);
                const double expectedAt = skip + clickAt * timeFactor;
                EXPECT_NEAR(static_cast<double>(peak), expectedAt, rate * 0.025)
                    << rate << " " << tempo << " " << halfSteps;
            }
        }
    }
}

TEST(AudioSampleOutputImpl, attenuationIsHundredthsOfADecibelTruncated) {
    struct Case {
        double gain;
        int attenuation;
    };
    const Case cases[] = {{1.0, 0}, {0.5, -602}, {0.0, -10000}, {0.1, -2000}, {2.0, 602}, {-1.0, -10000}};
    for (const Case& c : cases) EXPECT_EQ(AudioSampleOutputImpl::AttenuationFor(c.gain), c.attenuation) << c.gain;
}
