/*
 * Blends two runs of 16-bit frames along a linear ramp and keeps the state that lets one ramp span
 * several reads. FadeState holds the fade lengths and the position of an unfinished ramp;
 * CrossfadeHandler refers to it, and reads and advances it while blending its fade-out frames into
 * a source. BufferHandler stands apart from both and tracks a window of song frames that grows at
 * its read end and shrinks at its start.
 */
#include "crossfade.h"

#include <cfloat>
#include <cmath>
#include <cstring>

namespace vell_audio {

namespace {

// For x from 0 to 1 the result lies between a and b, so the cast cannot overflow: 100 and 200 at x
// = 0.25 give 75 + 50 = 125.
inline std::int16_t Mix(std::int16_t a, std::int16_t b, double x) {
    const double v = std::round(a * (1.0 - x) + b * x);  // halves away from zero
    return static_cast<std::int16_t>(v);
}

}  // namespace

void DoPartialCrossfade(void* fadeOut, void* fadeIn, void* destination, long long total, long long start,
                        long long end, int channels) {
    if (total <= 0 || end <= start) return;
    auto* a = static_cast<const std::int16_t*>(fadeOut);
    auto* b = static_cast<const std::int16_t*>(fadeIn);
    auto* d = static_cast<std::int16_t*>(destination);
    const double step = 1.0 / static_cast<double>(total);
    // position sets the weight while i addresses the buffers, so callers pass pointers already
    // moved to the slice. With total 4, start 2 and end 4, frames 0 and 1 are mixed at 0.5 and
    // 0.75.
    for (long long position = start, i = 0; position < end; ++position, ++i) {
        const double x = static_cast<double>(position) * step;
        for (int c = 0; c < channels; ++c) d[i * channels + c] = Mix(a[i * channels + c], b[i * channels + c], x);
    }
}

void DoPartialCrossfade(void* fadeOut, void* fadeIn, void* destination, long long total, long long start,
                        long long end) {
    DoPartialCrossfade(fadeOut, fadeIn, destination, total, start, end, 2);
}

void DoCrossfade(void* fadeOut, void* fadeIn, void* destination, long long n, int channels) {
    DoPartialCrossfade(fadeOut, fadeIn, destination, n, 0, n, channels);
}

void DoCrossfade(void* fadeOut, void* fadeIn, void* destination, long long n) {
    DoCrossfade(fadeOut, fadeIn, destination, n, 2);
}

// --- FadeState

bool FadeState::GetShouldDoFade() const {
    // In this mode fadeInUsedDsp_ alone decides, even with a partial crossfade running; in the
    // others a running one keeps the fade alive after the mode is back to none.
    if (mode_ == FadeModeSeekWhileStoppedNewFactors) return fadeInUsedDsp_;
    return mode_ != FadeModeNone || partialRunning_;
}

bool FadeState::GetFadeInNeedsDsp() const {
    return std::fabs(fadeInTempoScale_ - 1.0) >= DBL_EPSILON || fadeInHalfSteps_ != 0;
}

void FadeState::UpdateFadeInSampleCount() {
    fadeInCount_ = SampleCountBase::FromScaled(fadeOutCount_.GetScaled(), fadeInTempoScale_);
    // FromScaled gives output frames x scale song frames: the fade-in gets as many
    // output frames as the fade-out.
}

void FadeState::UpdateFadeOutSampleCount() {
    const double scale = static_cast<double>(fadeOutCount_.GetScale());
    fadeOutCount_ = SampleCountBase::FromScaled(fadeInCount_.GetScaled(), scale);
}

// Leaves the fade-out count and the partial-fade fields alone, so a ramp cut off by the end of a
// read can go on in the next.
void FadeState::ResetFullFade() {
    mode_ = FadeModeNone;
    fadeInSampleIndex_ = 0;
    fadeInCount_ = SampleCountBase(0, 1.0);
    countUntilFade_ = SampleCountBase(0, 1.0);
    fadeInTempoScale_ = 1.0;
    fadeInHalfSteps_ = 0;
    shouldFadeIn_ = false;
}

void FadeState::ResetPartialFade() {
    partialRunning_ = false;
    partialFadeIndex_ = 0;
    totalFadeCount_ = 0;
}

// Takes the song frames a short read did not deliver off the count until the fade, then off the
// fade-out. At scale 1 with 300 of 400 frames read, a count of 250 becomes 150; a count of 40
// becomes 0, and the other 60 cut a 441-frame fade-out to 381, with the fade-in resized to match.
void FadeState::AdjustForShortSampleCount(const SampleCountBase& actual, const SampleCountBase& requested) {
    if (!(actual < requested)) return;
    const SampleCountBase shortBy = requested - actual;
    SampleCountBase until = countUntilFade_;
    until.SetScalePreserveScaledSampleCount(actual.GetScale());
    SampleCountBase left = until - shortBy;
    if (left.GetUnscaled() >= 0) {
        countUntilFade_ = left;
        return;
    }
    // The count until the fade cannot absorb the shortfall: the fade-out keeps
    // only the song frames of the read after it.
    countUntilFade_ = SampleCountBase(0, actual.GetScale());
    SampleCountBase fadeOut = fadeOutCount_;
    fadeOut.SetScalePreserveScaledSampleCount(actual.GetScale());
    fadeOut += left;  // left is negative: the part of the shortfall not absorbed
    if (fadeOut.GetUnscaled() <= 0) fadeOut = SampleCountBase(0, actual.GetScale());
    fadeOutCount_ = fadeOut;
    UpdateFadeInSampleCount();
}

// --- BufferHandler

void BufferHandler::SetTempoScale(long double t) {
    tempoScale_ = static_cast<double>(t);
    buffered_.SetScale(t);
}

// Starts an empty window at i. The count's scale drops back to 1.0 while tempoScale_ stays, so
// SetTempoScale has to follow for the count to carry the tempo.
void BufferHandler::SetStartSampleIndex(long long i) {
    nextReadIndex_ = i;
    startIndex_ = i;
    buffered_ = SampleCountBase(0, 1.0);
}

void BufferHandler::SetIsBuffered(bool b) {
    if (!b) {
        Clear();
        return;
    }
    isBuffered_ = true;
}

void BufferHandler::AddToBufferedSampleCount(long long n) {
    nextReadIndex_ += n;
    buffered_.AddToUnscaledSampleCount(n);
}

void BufferHandler::ReportConsumedSampleCount(long long n) {
    startIndex_ += n;
    lastConsumed_ = n;
    buffered_.AddToUnscaledSampleCount(-n);
    // An emptied window resets the whole object: indexes, tempo, pitch, flags and the last
    // consumed count return to their defaults.
    if (buffered_.GetUnscaled() <= 0) Clear();
}

bool BufferHandler::GetDspHasChanged(long double t, int p) const {
    return std::fabs(static_cast<double>(t) - tempoScale_) >= DBL_EPSILON || p != halfSteps_;
}

// --- CrossfadeHandler

CrossfadeHandler::CrossfadeHandler(FadeState& fadeState) : fadeState_(fadeState) {}

CrossfadeHandler::CrossfadeHandler(CrossfadeHandler&& other) noexcept
    : fadeOut_(std::move(other.fadeOut_)), fadeIn_(std::move(other.fadeIn_)), bytesPerFrame_(other.bytesPerFrame_),
      fadeState_(other.fadeState_) {}

CrossfadeHandler::~CrossfadeHandler() = default;

void CrossfadeHandler::SetBytesPerFrame(unsigned char bytesPerFrame) {
    bytesPerFrame_ = bytesPerFrame;
    fadeOut_.SetBytesPerFrame(bytesPerFrame);
    fadeIn_.SetBytesPerFrame(bytesPerFrame);
    // Reserve turns frames into bytes with the size set just above: 441 frames of 4 bytes take
    // 1764 bytes.
    fadeOut_.Reserve(441);
    fadeIn_.Reserve(441);
}

void CrossfadeHandler::FillFadeOutBufferWithZeros() {
    const long long n = fadeState_.GetFadeOutSampleCount().GetScaled();
    fadeOut_.SetFrameCount(n);
    fadeOut_.ZeroFrom(0);
}

void CrossfadeHandler::FillFadeInBufferWithZeros() {
    const long long n = fadeState_.GetFadeInSampleCount().GetScaled();
    fadeIn_.SetFrameCount(n);
    fadeIn_.ZeroFrom(0);
}

void CrossfadeHandler::DoCrossfade(unsigned char* destination, long long n) {
    vell_audio::DoCrossfade(fadeOut_.GetData(0), fadeIn_.GetData(0), destination, n, GetChannelCount());
}

// A ramp of 441 frames with room for 256 writes positions 0 to 255 and stores 256; the next call
// with room for 256 writes the last 185, clears the flag and leaves 71 in remaining. The fade-out
// buffer must keep its frames until then.
long long CrossfadeHandler::DoCrossfadeToBuffer(long long* remaining, long long* sourceFrame, long long total,
                                                void* destination, DspBufferInterface& source) {
    const long long b = *remaining;
    long long written = 0;
    const int channels = GetChannelCount();
    if (fadeState_.GetShouldDoPartialCrossfade()) {
        // While a ramp runs, the stored total is used and the total argument ignored, so the slope
        // does not change midway.
        const long long index = fadeState_.GetPartialFadeSampleIndex();
        const long long left = fadeState_.GetTotalFadeSampleCount() - index;
        long long end;
        if (b < left) {
            end = index + b;
            written = b;
        } else {
            end = index + left;
            written = left;
            fadeState_.SetShouldDoPartialCrossfade(false);
        }
        DoPartialCrossfade(fadeOut_.GetDataAt(index), source.GetDataAt(*sourceFrame), destination,
                           fadeState_.GetTotalFadeSampleCount(), index, end, channels);
        if (fadeState_.GetShouldDoPartialCrossfade()) fadeState_.SetPartialFadeSampleIndex(end);
    } else if (b < total) {
        fadeState_.SetTotalFadeSampleCount(total);
        DoPartialCrossfade(fadeOut_.GetDataAt(0), source.GetDataAt(*sourceFrame), destination, total, 0, b, channels);
        fadeState_.SetShouldDoPartialCrossfade(true);
        fadeState_.SetPartialFadeSampleIndex(b);
        written = b;
    } else {
        vell_audio::DoCrossfade(fadeOut_.GetDataAt(0), source.GetDataAt(*sourceFrame), destination, total, channels);
        written = total;
    }
    *sourceFrame += written;
    *remaining = b - written;
    return written;
}

}  // namespace vell_audio

