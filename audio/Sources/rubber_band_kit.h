#pragma once

// The product's time-stretch kit: Rubber Band in real-time mode with the R3
// engine (finer engine, high-quality pitch, channels together, no threads of
// its own), kept to the TimeStretchKit contract.
//
// Rubber Band delivers its output in blocks and with a start delay of its own.
// The kit pads its start as the library asks, drops the library's start delay,
// and puts floor(L x time factor) frames of silence in front of the output,
// where L, the latency, is a fixed bound above the library's start delay and
// block jitter over tempo 50-200 % and -6..+6 half-steps. So the output for
// input frame 0 starts exactly after the lead-in the wrapper skips, and every
// process call can hand out its exact output count from what the library has
// produced. Input is fed in chunks of at most kChunkFrames; nothing allocates
// after construction.

#include <memory>
#include <vector>

#include "time_stretch_kit.h"

namespace RubberBand {
class RubberBandStretcher;
}

namespace vell_audio {

class VELL_AUDIO_EXPORT RubberBandKit : public TimeStretchKit {
public:
    static constexpr long long kChunkFrames = 1024;

    RubberBandKit(unsigned int sampleRateHz, unsigned int channelCount);
    ~RubberBandKit() override;

    static long long LatencyForRate(unsigned int sampleRateHz);

    // Rubber Band's own start delay (output frames) at the factors last used.
    long long LibraryStartDelay() const;

protected:
    void ProcessExact(double timeFactor, double pitchFactor, const short* in, long long frames, short* out,
                      long long outputFrames, bool firstSinceReset) override;
    void ResetImpl() override;

private:
    void SetFactors(double timeFactor, double pitchFactor);
    void Feed(const float* const* planar, long long frames);
    void Collect();
    void PushSilence(long long frames);
    long long PopTo(short* out, long long frames);

    unsigned int channels_;
    std::unique_ptr<RubberBand::RubberBandStretcher> stretcher_;
    std::vector<float> inPlanar_;
    std::vector<float*> inPointers_;
    std::vector<float> outPlanar_;
    std::vector<float*> outPointers_;
    std::vector<short> fifo_;  // interleaved frames, a ring
    long long fifoCapacity_ = 0;
    long long fifoHead_ = 0;
    long long fifoFrames_ = 0;
    long long dropFrames_ = 0;
    double timeFactor_ = 1.0;
    double pitchFactor_ = 1.0;
};

}  // namespace vell_audio
