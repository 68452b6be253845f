/*
 * Keeps the running fractional output position from which each call's whole frame count is taken,
 * and leaves the stretching itself to ProcessExact.
 */
#include "time_stretch_kit.h"

#include <cmath>

namespace vell_audio {

TimeStretchKit::~TimeStretchKit() = default;

long long TimeStretchKit::LatencyOutputCount(double timeFactor) const {
    return FloorFrames(static_cast<long double>(latencyFrames_) * timeFactor);
}

long long TimeStretchKit::ExactOutputCount(double timeFactor, long long inputFrames) const {
    if (inputFrames <= 0) return 0;
    const long double after = accumulator_ + static_cast<long double>(inputFrames) * timeFactor;
    // From a reset at factor 1.5, single input frames give 1, then 2 output frames: floor(1.5) -
    // 0, then floor(3.0) - floor(1.5).
    return FloorFrames(after) - FloorFrames(accumulator_);
}

// A bound for sizing buffers that holds whatever fraction has accumulated, so it needs no
// instance.
long long TimeStretchKit::MaxOutputCount(double timeFactor, long long inputFrames) {
    if (inputFrames <= 0) return 0;
    return static_cast<long long>(std::ceil(static_cast<long double>(inputFrames) * timeFactor)) + 1;
}

long long TimeStretchKit::Process(double timeFactor, double pitchFactor, const short* in, short* out,
                                  long long frames) {
    if (frames <= 0) return 0;
    const long long outputFrames = ExactOutputCount(timeFactor, frames);
    // The count is fixed before the accumulator moves, so it equals what ExactOutputCount told the
    // caller beforehand.
    ProcessExact(timeFactor, pitchFactor, in, frames, out, outputFrames, firstSinceReset_);
    firstSinceReset_ = false;
    accumulator_ += static_cast<long double>(frames) * timeFactor;
    return outputFrames;
}

void TimeStretchKit::Reset() {
    accumulator_ = 0;
    firstSinceReset_ = true;
    ResetImpl();
}

}  // namespace vell_audio
