#pragma once

// A deterministic time-stretch kit for tests: plain linear resampling of the
// input delayed by a set latency, ignoring the pitch factor. It keeps the kit
// contract exactly (exact output counts, floor(L r) frames of lead-in), so the
// chain can be checked frame by frame: at time factor 1 the output is the input
// delayed by L frames, sample for sample.

#include <vector>

#include "time_stretch_kit.h"

namespace vell_audio_test {

class ResamplingTestKit : public vell_audio::TimeStretchKit {
public:
    ResamplingTestKit(unsigned int channels, long long latency);

    static vell_audio::TimeStretchKitFactory Factory(long long latency);

    int processCalls = 0;
    long long framesIn = 0;

protected:
    void ProcessExact(double timeFactor, double pitchFactor, const short* in, long long frames, short* out,
                      long long outputFrames, bool firstSinceReset) override;
    void ResetImpl() override;

private:
    unsigned int channels_;
    std::vector<short> stream_;   // the delayed input stream from streamStart_ on
    long long streamStart_ = 0;   // index of stream_[0] in the delayed stream
    long long fed_ = 0;           // delayed-stream frames fed so far (latency + input)
    long double accumulator_ = 0; // output position at the start of the next call
};

}  // namespace vell_audio_test
