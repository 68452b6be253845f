#pragma once

// The time-stretch and pitch-shift kit behind ZtxDsp: interleaved signed 16-bit
// frames in and out, a fixed latency per sample rate, and an exact output count.
//
// Contract every kit keeps:
// - Exact output count: n input frames at time factor r give
//   floor(a + n r) - floor(a) output frames, where a is the sum of n_i r_i over
//   every process call since the last reset (a fractional accumulator), so
//   ExactOutputCount predicts the next Process exactly.
// - Latency: the output lags the input by LatencyFrames() input frames, i.e. the
//   first floor(L r) output frames after a reset are lead-in (silence) and the
//   output for input frame 0 follows them.
// - Process never blocks, never allocates after construction, clips to 16 bits
//   and never works in place.
// Not thread-safe: ZtxDsp serialises every call under its lock.

#include <cmath>
#include <functional>
#include <memory>

#include "vell_audio_export.h"

namespace vell_audio {

class VELL_AUDIO_EXPORT TimeStretchKit {
public:
    explicit TimeStretchKit(long long latencyFrames) : latencyFrames_(latencyFrames) {}
    virtual ~TimeStretchKit();

    long long LatencyFrames() const { return latencyFrames_; }
    // Output frames of the lead-in that follows a reset at this time factor.
    long long LatencyOutputCount(double timeFactor) const;
    long long ExactOutputCount(double timeFactor, long long inputFrames) const;
    static long long MaxOutputCount(double timeFactor, long long inputFrames);
    // Whole output frames up to a fractional output position; a hair of slack
    // keeps 300 x (1/3) at 100, and every count in the engine uses this rule.
    static long long FloorFrames(long double position) {
        return static_cast<long long>(std::floor(position + 1e-7L));
    }

    // Processes `frames` input frames into `out` (room for ExactOutputCount
    // frames); returns the frames written, always ExactOutputCount.
    long long Process(double timeFactor, double pitchFactor, const short* in, short* out, long long frames);
    void Reset();

    // Output frames the kit had to make up with silence because the stretcher had
    // not produced them yet (0 when the latency bound holds).
    long long UnderflowFrames() const { return underflowFrames_; }

protected:
    virtual void ProcessExact(double timeFactor, double pitchFactor, const short* in, long long frames, short* out,
                              long long outputFrames, bool firstSinceReset) = 0;
    virtual void ResetImpl() = 0;

    long long underflowFrames_ = 0;

private:
    long long latencyFrames_;
    long double accumulator_ = 0;
    bool firstSinceReset_ = true;
};

using TimeStretchKitFactory = std::function<std::unique_ptr<TimeStretchKit>(unsigned int sampleRateHz,
                                                                             unsigned int channelCount)>;

// The kit of the product: Rubber Band, real-time mode, R3 engine.
VELL_AUDIO_EXPORT std::unique_ptr<TimeStretchKit> MakeRubberBandKit(unsigned int sampleRateHz, unsigned int channelCount);

}  // namespace vell_audio
