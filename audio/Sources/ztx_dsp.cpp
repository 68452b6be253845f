/*
 * Translates tempo and transposition into kit factors and works out how many input frames match
 * how many output frames. Processing and exact counts go through the one kit under the lock, and
 * both depend on the fraction the kit carries from earlier calls. The two searches at the end only
 * ask for counts and never advance the kit, so their answers hold until the next process call,
 * reset or reload.
 */
#include "ztx_dsp.h"

#include <cmath>
#include <cstdlib>

#include "audio_diagnostics.h"
#include "audio_sample_output_interface.h"

namespace vell_audio {

DspInterface::~DspInterface() = default;

ZtxDsp::ZtxDsp(const AudioSampleOutputInterface* output, TimeStretchKitFactory factory)
    : factory_(factory ? std::move(factory) : TimeStretchKitFactory(&MakeRubberBandKit)) {
    ReloadDsp(output);
}

ZtxDsp::~ZtxDsp() = default;

long double ZtxDsp::TempoScaleToDurationMultiplier(long double t) { return 1.0L / t; }

// 12 half-steps give 2.0, and -12 give 0.5.
long double ZtxDsp::PitchShiftHalfStepsToFrequencyMultiplier(int p) { return std::pow(2.0L, p / 12.0L); }

void ZtxDsp::ReloadDsp(const AudioSampleOutputInterface* output) {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    // The old kit goes before the new one is made. If the factory throws, no kit remains and the
    // processing and exact count calls return 0.
    kit_.reset();
    if (output == nullptr) {
        bytesPerFrame_ = 4;
        latencyFrames_ = 0;
        return;
    }
    kit_ = factory_(output->GetSampleRateHz(), output->GetChannelCount());
    bytesPerFrame_ = output->GetBytesPerSample();
    latencyFrames_ = kit_->LatencyFrames();
}

// Predicts what ProcessSamples returns next for the same t and n; transposition does not change
// the count.
long long ZtxDsp::GetScaledSampleCount(long double t, int, long long n) const {
    if (n == 0) return 0;
    std::lock_guard<std::recursive_mutex> guard(lock_);
    if (!kit_) return 0;
    return kit_->ExactOutputCount(static_cast<double>(TempoScaleToDurationMultiplier(t)), n);
}

long long ZtxDsp::GetLatencyOutputFrameCount(long double t) const {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    if (!kit_) return 0;
    return kit_->LatencyOutputCount(static_cast<double>(TempoScaleToDurationMultiplier(t)));
}

long long ZtxDsp::ProcessSamples(long double t, int p, long long n, void* in, void* out) const {
    if (n == 0) return 0;
    std::lock_guard<std::recursive_mutex> guard(lock_);
    if (!kit_) return 0;
    return kit_->Process(static_cast<double>(TempoScaleToDurationMultiplier(t)),
                         static_cast<double>(PitchShiftHalfStepsToFrequencyMultiplier(p)), static_cast<const short*>(in),
                         static_cast<short*>(out), n);
}

void ZtxDsp::Reset(bool) {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    if (kit_) kit_->Reset();
}

long long ZtxDsp::GetKitUnderflowFrames() const {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    return kit_ ? kit_->UnderflowFrames() : 0;
}

// Works without a kit, as the bound depends on t and n alone.
long long ZtxDsp::GetMaxOutputBufferFramesRequired(long double t, int, long long n) const {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    return TimeStretchKit::MaxOutputCount(static_cast<double>(TempoScaleToDurationMultiplier(t)), n);
}

// Finds an input count k, and a tempo scale close to t, that yield exactly n output frames. For t
// = 1.5 and n = 101, k is 152 and the scale becomes 152 / 101, which usually fits at once; the
// loop handles the cases where the kit's carried fraction shifts the count.
long long ZtxDsp::GetUnscaledSampleCount(long double t, int p, long long n, long double* factorOut) const {
    if (n == 0) return 0;
    long long k = std::llround(static_cast<double>(n * t));
    if (k == 0) return 0;
    long double d = static_cast<long double>(k) / static_cast<long double>(n);
    long double step = 0.001L;
    enum class Move { None, Up, Down } last = Move::None;
    long long bestK = k;
    long double bestD = d;
    long long bestError = -1;
    bool found = false;
    for (int i = 0; i < kMaxSearchSteps; ++i) {
        const long long s = GetScaledSampleCount(d, p, k);
        const long long error = std::llabs(s - n);
        // Strictly less, so among equally close tries the earliest, nearest to the requested
        // tempo, is kept.
        if (bestError < 0 || error < bestError) {
            bestError = error;
            bestK = k;
            bestD = d;
        }
        if (s == n) {
            found = true;
            break;
        }
        // Too few output frames call for a slower tempo. At the lower limit of 0.5 the scale can
        // give no more, so an input frame is added instead.
        if (s < n) {
            if (d <= 0.5L) {
                k += 1;
                d = 0.5L;
            } else {
                // Halving the step when the direction turns lets the search close in rather than
                // jump back and forth.
                if (last == Move::Up) step /= 2;
                d = std::max(d / (1 + step), 0.5L);
                last = Move::Down;
            }
        } else {
            if (d >= 2.0L) {
                k -= 1;
                d = 2.0L;
            } else {
                if (last == Move::Down) step /= 2;
                d = std::min(d * (1 + step), 2.0L);
                last = Move::Up;
            }
        }
    }
    if (!found && !searchBoundLogged_) {
        searchBoundLogged_ = true;
        WriteLine("ZtxDsp::GetUnscaledSampleCount: no input count gives exactly " + std::to_string(n) +
                  " output frames; taking the closest.");
    }
    // The early returns of 0 above leave factorOut untouched.
    if (factorOut) *factorOut = bestD;
    return bestK;
}

long long ZtxDsp::GetConvertibleScaledSampleCount(unsigned int input, long long* output, long double t, int p,
                                                  long double* factorOut) {
    *output = GetScaledSampleCount(t, p, input);
    enum class Move { None, Up, Down } last = Move::None;
    for (int i = 0; i < kMaxSearchSteps && *output != 0; ++i) {
        // Asks how much input the candidate output needs, and moves the candidate by one frame
        // towards the given input.
        const long long u = GetUnscaledSampleCount(t, p, *output, factorOut);
        if (u == static_cast<long long>(input)) break;
        if (u < static_cast<long long>(input)) {
            if (last == Move::Down) break;
            *output += 1;
            last = Move::Up;
        } else {
            *output -= 1;
            // When no output count needs exactly the input, both directions settle on the smaller
            // one. After a reset, t = 1.5 with 100 input frames starts at 66, which needs 99; 67
            // needs 101, so the result goes back to 66.
            if (last == Move::Up) break;
            last = Move::Down;
        }
    }
    return *output;
}

}  // namespace vell_audio
