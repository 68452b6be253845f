/*
 * Stretches audio by linear interpolation over a stream that starts with the latency's worth of
 * zero frames. Each ProcessExact call appends its input, computes the requested output frames from
 * stream positions, then advances the output position and drops old input. stream_, streamStart_,
 * fed_ and accumulator_ carry over between calls and must change together; ResetImpl restores all
 * four.
 */
#include "resampling_test_kit.h"

#include <cmath>

namespace vell_audio_test {

ResamplingTestKit::ResamplingTestKit(unsigned int channels, long long latency)
    : TimeStretchKit(latency), channels_(channels) {
    ResetImpl();
}

vell_audio::TimeStretchKitFactory ResamplingTestKit::Factory(long long latency) {
    return [latency](unsigned int, unsigned int channels) {
        return std::unique_ptr<vell_audio::TimeStretchKit>(new ResamplingTestKit(channels, latency));
    };
}

void ResamplingTestKit::ResetImpl() {
    stream_.assign(static_cast<size_t>(LatencyFrames()) * channels_, 0);
    streamStart_ = 0;
    fed_ = LatencyFrames();
    accumulator_ = 0;
}

void ResamplingTestKit::ProcessExact(double timeFactor, double, const short* in, long long frames, short* out,
                                     long long outputFrames, bool) {
    ++processCalls;
    framesIn += frames;
    // Output frame j of this call sits at delayed-stream position
    // inputBase + (j - accumulator) / timeFactor, where inputBase is the input
    // position (in the undelayed input) at the start of the call.
    const long long inputBase = fed_ - LatencyFrames();
    stream_.insert(stream_.end(), in, in + frames * channels_);
    fed_ += frames;
    const long long firstOut = FloorFrames(accumulator_);
    for (long long m = 0; m < outputFrames; ++m) {
        // With time factor 2, base 0 and accumulator 0, output frame 3 falls at position 1.5,
        // halfway between stream frames 1 and 2.
        const long double x = inputBase + (static_cast<long double>(firstOut + m) - accumulator_) / timeFactor;
        long long x0 = static_cast<long long>(std::floor(x));
        const double frac = static_cast<double>(x - x0);
        for (unsigned c = 0; c < channels_; ++c) {
            auto sample = [&](long long index) -> double {
                long long i = index - streamStart_;
                // Positions before the kept stream read as silence, and positions past its end
                // repeat the last frame.
                if (i < 0) return 0.0;
                if (i >= static_cast<long long>(stream_.size() / channels_)) i = static_cast<long long>(stream_.size() / channels_) - 1;
                return stream_[static_cast<size_t>(i * channels_ + c)];
            };
            // A whole-number position skips the second sample, so the input value passes through
            // unchanged.
            const double v = sample(x0) * (1.0 - frac) + (frac > 0 ? sample(x0 + 1) * frac : 0.0);
            out[m * channels_ + c] = static_cast<short>(std::lround(v));
        }
    }
    // The unrounded length is added, so fractions of a frame carry into the next call instead of
    // being lost.
    accumulator_ += static_cast<long double>(frames) * timeFactor;
    // Keep a few frames before the next call's first position.
    const long long keepFrom = fed_ - LatencyFrames() - frames - 4;
    // With latency 10 and 100 frames per call, the first call gives -4 and erases nothing; the
    // second gives 96, while the next call starts from 200.
    if (keepFrom > streamStart_) {
        stream_.erase(stream_.begin(), stream_.begin() + (keepFrom - streamStart_) * channels_);
        streamStart_ = keepFrom;
    }
}

}  // namespace vell_audio_test
