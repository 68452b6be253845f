#pragma once

// The linear crossfade of the engine, its fade state, the window of song frames
// fed to the time-stretch kit ahead of what has played (BufferHandler), and the
// fade-out and fade-in buffers (CrossfadeHandler). All used on the thread that
// reads through the filter; no locks, no allocation for a standard fade (the
// buffers get room for 441 frames as soon as the frame size is known).
//
// Frames are signed 16-bit with any number of channels; the functions without a
// channel count take two channels.

#include <cstdint>

#include "dsp_buffer.h"
#include "sample_count_base.h"
#include "vell_audio_export.h"

namespace vell_audio {

// The fade chosen for one read of the filter.
enum FadeMode : int {
    FadeModeNone = 0,
    FadeModeSeekWhileStopped = 1,
    FadeModeSeekWhileStoppedJumpNext = 2,
    FadeModeSeekWhileStoppedNewFactors = 3,
    FadeModeLookAhead = 4,
    FadeModePostJump = 5,
    FadeModeDspChange = 6,
};

// The look-ahead modes, shared by the filter and FadeState.
inline bool IsLookAheadFadeMode(int mode) { return mode == FadeModeSeekWhileStoppedJumpNext || mode == FadeModeLookAhead; }

// One frame of 16-bit stereo audio.
struct VELL_AUDIO_EXPORT AudioFrame {
    std::int16_t first = 0;
    std::int16_t second = 0;
};

// d[i] = round(a[i] (1 - i/n) + b[i] i/n) for i in 0..n-1: the first frame is
// pure a, b is never reached in full.
VELL_AUDIO_EXPORT void DoCrossfade(void* fadeOut, void* fadeIn, void* destination, long long n);
VELL_AUDIO_EXPORT void DoCrossfade(void* fadeOut, void* fadeIn, void* destination, long long n, int channels);
// The same ramp over `total` frames, for ramp positions start..end-1 only; the
// three buffers are addressed from their first frame.
VELL_AUDIO_EXPORT void DoPartialCrossfade(void* fadeOut, void* fadeIn, void* destination, long long total,
                                          long long start, long long end);
VELL_AUDIO_EXPORT void DoPartialCrossfade(void* fadeOut, void* fadeIn, void* destination, long long total,
                                          long long start, long long end, int channels);

class VELL_AUDIO_EXPORT FadeState {
public:
    int GetFadeMode() const { return mode_; }
    void SetFadeMode(int mode) { mode_ = mode; }
    SampleCountBase& GetFadeInSampleCount() { return fadeInCount_; }
    const SampleCountBase& GetFadeInSampleCount() const { return fadeInCount_; }
    void SetFadeInSampleCount(const SampleCountBase& c) { fadeInCount_ = c; }
    const SampleCountBase& GetFadeOutSampleCount() const { return fadeOutCount_; }
    void SetFadeOutSampleCount(const SampleCountBase& c) { fadeOutCount_ = c; }
    const SampleCountBase& GetCountOfSamplesUntilFade() const { return countUntilFade_; }
    void SetCountOfSamplesUntilFade(const SampleCountBase& c) { countUntilFade_ = c; }
    long double GetFadeInTempoScale() const { return fadeInTempoScale_; }
    void SetFadeInTempoScale(long double t) { fadeInTempoScale_ = static_cast<double>(t); }
    int GetFadeInPitchShiftHalfSteps() const { return fadeInHalfSteps_; }
    void SetFadeInPitchShiftHalfSteps(int p) { fadeInHalfSteps_ = p; }
    long long GetFadeInSampleIndex() const { return fadeInSampleIndex_; }
    void SetFadeInSampleIndex(long long i) { fadeInSampleIndex_ = i; }
    bool GetShouldFadeIn() const { return shouldFadeIn_; }
    void SetShouldFadeIn(bool b) { shouldFadeIn_ = b; }
    bool GetShouldDoPartialCrossfade() const { return partialRunning_; }
    void SetShouldDoPartialCrossfade(bool b) { partialRunning_ = b; }
    long long GetPartialFadeSampleIndex() const { return partialFadeIndex_; }
    void SetPartialFadeSampleIndex(long long i) { partialFadeIndex_ = i; }
    long long GetTotalFadeSampleCount() const { return totalFadeCount_; }
    void SetTotalFadeSampleCount(long long n) { totalFadeCount_ = n; }
    bool GetFadeInToDspUsedFadeIn() const { return fadeInUsedDsp_; }
    void SetFadeInToDspUsedFadeIn(bool b) { fadeInUsedDsp_ = b; }

    bool GetIsLookAhead() const { return IsLookAheadFadeMode(mode_); }
    bool GetShouldDoFade() const;
    bool GetFadeInNeedsDsp() const;
    void SetScaledCountOfSamplesUntilFade(long long n) { countUntilFade_.SetScaled(n); }
    void UpdateFadeInSampleCount();
    void UpdateFadeOutSampleCount();
    void ResetFullFade();
    void ResetPartialFade();
    void AdjustForShortSampleCount(const SampleCountBase& actual, const SampleCountBase& requested);

private:
    int mode_ = FadeModeNone;
    long long fadeInSampleIndex_ = 0;
    SampleCountBase fadeInCount_{0, 1.0};
    SampleCountBase fadeOutCount_{0, 1.0};
    SampleCountBase countUntilFade_{0, 1.0};
    double fadeInTempoScale_ = 1.0;
    int fadeInHalfSteps_ = 0;
    bool partialRunning_ = false;
    long long partialFadeIndex_ = 0;
    long long totalFadeCount_ = 0;
    bool shouldFadeIn_ = false;
    bool fadeInUsedDsp_ = true;
};

class VELL_AUDIO_EXPORT BufferHandler {
public:
    long long GetNextReadSampleIndex() const { return nextReadIndex_; }
    long long GetStartSampleIndex() const { return startIndex_; }
    SampleCountBase GetSampleCount() const { return buffered_; }
    long long GetUnscaledSampleCount() const { return buffered_.GetUnscaled(); }
    long double GetTempoScale() const { return tempoScale_; }
    int GetPitchShift() const { return halfSteps_; }
    bool GetIsBuffered() const { return isBuffered_; }
    bool GetIsPadded() const { return isPadded_; }
    void SetIsPadded(bool b) { isPadded_ = b; }
    void SetPitchShift(int p) { halfSteps_ = p; }
    void SetTempoScale(long double t);
    void SetStartSampleIndex(long long i);
    void SetIsBuffered(bool b);
    void AddToBufferedSampleCount(long long n);
    void ReportConsumedSampleCount(long long n);
    bool GetDspHasChanged(long double t, int p) const;
    void VerifyLastConsumedSampleCount(long long) {}
    long long GetLastConsumedSampleCount() const { return lastConsumed_; }

private:
    void Clear() { *this = BufferHandler(); }

    long long nextReadIndex_ = 0;
    long long startIndex_ = 0;
    long long lastConsumed_ = 0;
    SampleCountBase buffered_{0, 1.0};
    double tempoScale_ = 1.0;
    int halfSteps_ = 0;
    bool isBuffered_ = false;
    bool isPadded_ = false;
};

class VELL_AUDIO_EXPORT CrossfadeHandler {
public:
    explicit CrossfadeHandler(FadeState& fadeState);
    CrossfadeHandler(CrossfadeHandler&&) noexcept;
    CrossfadeHandler(const CrossfadeHandler&) = delete;
    CrossfadeHandler& operator=(const CrossfadeHandler&) = delete;
    ~CrossfadeHandler();

    void SetBytesPerFrame(unsigned char bytesPerFrame);
    unsigned char GetBytesPerFrame() const { return bytesPerFrame_; }
    int GetChannelCount() const { return bytesPerFrame_ / 2; }
    DspBufferInterface& GetFadeOutBuffer() { return fadeOut_; }
    DspBufferInterface& GetFadeInBuffer() { return fadeIn_; }
    unsigned char* GetFadeOutBufferData() { return fadeOut_.GetData(0); }
    unsigned char* GetFadeOutBufferDataWithSize(long long n) { return fadeOut_.GetData(n); }
    unsigned char* GetFadeInBufferDataWithSize(long long n) { return fadeIn_.GetData(n); }
    std::uint32_t GetFadeOutBufferFrameCount() const { return fadeOut_.GetFrameCount(); }
    std::uint32_t GetFadeInBufferFrameCount() const { return fadeIn_.GetFrameCount(); }
    void SetFadeOutBufferFrameCount(long long n) { fadeOut_.SetFrameCountOnly(n); }
    void SetFadeInBufferFrameCount(long long n) { fadeIn_.SetFrameCountOnly(n); }
    void SetFadeOutBufferToDefaultSize() { fadeOut_.Reserve(4); }
    void FillFadeOutBufferWithZeros();
    void FillFadeInBufferWithZeros();
    void DoCrossfade(unsigned char* destination, long long n);
    long long DoCrossfadeToBuffer(long long* remaining, long long* sourceFrame, long long total, void* destination,
                                  DspBufferInterface& source);

private:
    DspBuffer fadeOut_{"FadeOutBuffer"};
    DspBuffer fadeIn_{"FadeInBuffer"};
    unsigned char bytesPerFrame_ = 4;
    FadeState& fadeState_;
};

}  // namespace vell_audio
