#pragma once

// The time-stretch wrapper: DspInterface, the abstract time-stretch engine, and
// ZtxDsp, which owns one kit instance (Rubber Band unless a test hands in
// another kit) and calls it under a recursive mutex, so a reload or reset from
// another thread never meets a running process call.
//
// Tempo scale t (1.0 recorded tempo, above 1.0 faster) and transposition p
// (half-steps) become the kit's time factor 1 / t and pitch factor 2^(p / 12).
// Counts are in frames; input frames are song frames, output frames go to the
// device. ProcessSamples never blocks on anything but the wrapper's own lock
// and never allocates.

#include <memory>
#include <mutex>

#include "time_stretch_kit.h"
#include "vell_audio_export.h"

namespace vell_audio {

class AudioSampleOutputInterface;

class VELL_AUDIO_EXPORT DspInterface {
public:
    virtual ~DspInterface();
    virtual long long GetConvertibleScaledSampleCount(unsigned int input, long long* output, long double t, int p,
                                                      long double* factorOut) = 0;
    virtual long long GetLatencyFrameCount() const = 0;
    virtual long long GetScaledSampleCount(long double t, int p, long long n) const = 0;
    virtual long long GetUnscaledSampleCount(long double t, int p, long long n, long double* factorOut) const = 0;
    virtual long long ProcessSamples(long double t, int p, long long n, void* in, void* out) const = 0;
    virtual void ReloadDsp(const AudioSampleOutputInterface* output) = 0;
    virtual void Reset(bool b) = 0;
};

class VELL_AUDIO_EXPORT ZtxDsp : public DspInterface {
public:
    explicit ZtxDsp(const AudioSampleOutputInterface* output, TimeStretchKitFactory factory = {});
    ~ZtxDsp() override;

    static long double TempoScaleToDurationMultiplier(long double t);
    static long double PitchShiftHalfStepsToFrequencyMultiplier(int p);

    // Searches stay within this many steps; at the bound the closest count wins.
    static constexpr int kMaxSearchSteps = 64;

    long long GetConvertibleScaledSampleCount(unsigned int input, long long* output, long double t, int p,
                                              long double* factorOut) override;
    long long GetLatencyFrameCount() const override { return latencyFrames_; }
    long long GetScaledSampleCount(long double t, int p, long long n) const override;
    long long GetUnscaledSampleCount(long double t, int p, long long n, long double* factorOut) const override;
    long long ProcessSamples(long double t, int p, long long n, void* in, void* out) const override;
    void ReloadDsp(const AudioSampleOutputInterface* output) override;
    void Reset(bool b) override;

    // Output frames of the lead-in after a reset at tempo scale t: exactly what
    // the first process call after a reset puts before the audio.
    long long GetLatencyOutputFrameCount(long double t) const;
    unsigned int GetBytesPerFrame() const { return bytesPerFrame_; }
    bool HasInstance() const { return kit_ != nullptr; }
    long long GetKitUnderflowFrames() const;

protected:
    long long GetMaxOutputBufferFramesRequired(long double t, int p, long long n) const;

private:
    mutable std::recursive_mutex lock_;
    std::unique_ptr<TimeStretchKit> kit_;
    unsigned int bytesPerFrame_ = 4;
    long long latencyFrames_ = 0;
    TimeStretchKitFactory factory_;
    mutable bool searchBoundLogged_ = false;
};

}  // namespace vell_audio
