#pragma once

// Feeds the time-stretch wrapper for the filter: drops the kit's lead-in once
// after every reset and keeps processed frames that a read did not take (the
// leftovers) for the next read. Every input frame handed to GetProcessedSamples
// passes through the kit exactly once, and no processed frame is lost or
// repeated. No lock of its own: used on the thread that reads through the
// filter, under the player's seek lock.

#include "dsp_buffer.h"
#include "sample_count_base.h"
#include "ztx_dsp.h"

namespace vell_audio {

class AudioSampleOutputInterface;

class VELL_AUDIO_EXPORT DspHandler {
public:
    explicit DspHandler(TimeStretchKitFactory factory = {});

    void SetOutput(AudioSampleOutputInterface* output);
    void Reset();
    bool GetNeedsLatencySamples() const { return needsLatencySamples_; }
    long long GetInputLatencyFrameCount() const { return dsp_.GetLatencyFrameCount(); }
    // The smaller of wanted and what `input` frames yield with the leftovers.
    long long GetNextOutputSampleCount(long long input, long long wanted, long double t, int p) const;
    // The smallest input that, with the leftovers, yields the count's output frames.
    long long GetRequiredInputSampleCount(const SampleCountBase& count, int p) const;
    // Processes `input` frames of `in`; writes up to the count's output frames to
    // the start of `out` (sized to them by the caller); returns the frames written.
    long long GetProcessedSamples(long double t, int p, long long input, const SampleCountBase& count,
                                  DspBufferInterface& in, DspBufferInterface& out);

    long long GetLeftoverFrameCount() const { return leftoverFrames_; }
    const ZtxDsp& GetDsp() const { return dsp_; }

private:
    std::uint32_t GetByteCount(long long n) const { return static_cast<std::uint32_t>(n * bytesPerFrame_); }
    long long GetOutputLatencyFrameCount(long double t, int p) const;
    long long GetNextOutputAvailableSampleCount(long long input, long double t, int p) const;
    long long GetProcessedSamplesSkipOverLatency(long double t, int p, long long input, const SampleCountBase& count,
                                                 DspBufferInterface& in, DspBufferInterface& out);
    void TakeFromLeftovers(unsigned char* destination, long long frames);
    void AppendToLeftovers(const unsigned char* source, long long frames);

    ZtxDsp dsp_;
    DspBuffer intermediate_{"IntermediateBuffer"};
    DspBuffer leftover_{"LeftoverSampleBuffer"};
    unsigned char bytesPerFrame_ = 4;
    bool needsLatencySamples_ = true;
    long long leftoverFrames_ = 0;
    mutable bool searchBoundLogged_ = false;
};

}  // namespace vell_audio
