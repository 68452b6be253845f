#pragma once

// A count of audio frames together with the tempo scale it was taken under.
//
// The unscaled reading is in song frames (frames of the decoded song), the
// scaled reading in output frames (after time-stretching): unscaled = scaled x
// scale; a scale above 1.0 plays faster. The value is stored once, fractional,
// and only the readers and comparisons round (to nearest, halves away from zero),
// so a count never drifts when it is converted back and forth.
//
// Plain value type: no allocation, no locking, real-time safe. Arithmetic and
// comparison of counts whose scales differ by DBL_EPSILON or more throw
// SampleCountComparisonError.

#include "vell_audio_export.h"

namespace vell_audio {

class VELL_AUDIO_EXPORT SampleCountBase {
public:
    SampleCountBase() = default;
    SampleCountBase(long long count);  // NOLINT: a plain frame count converts implicitly
    SampleCountBase(long long count, long double scale);

    SampleCountBase(const SampleCountBase&) = default;
    SampleCountBase(SampleCountBase&&) = default;
    SampleCountBase& operator=(const SampleCountBase&) = default;
    SampleCountBase& operator=(SampleCountBase&&) = default;

    long double GetScale() const { return scale_; }
    long long GetUnscaled() const;
    long long GetScaled() const;
    // The stored song frames without rounding.
    long double GetUnscaledExact() const { return unscaled_; }

    void SetScale(long double scale) { scale_ = scale; }
    void SetScalePreserveScaledSampleCount(long double scale);
    void SetScaled(long long outputFrames);
    void SetUnscaled(long long songFrames) { unscaled_ = static_cast<long double>(songFrames); }
    void AddToUnscaledSampleCount(long long songFrames) { unscaled_ += static_cast<long double>(songFrames); }

    SampleCountBase operator-(const SampleCountBase& other) const;
    SampleCountBase& operator-=(const SampleCountBase& other);
    SampleCountBase& operator+=(const SampleCountBase& other);
    bool operator<(const SampleCountBase& other) const;
    bool operator>(const SampleCountBase& other) const;

    // A count of scale `scale` holding `outputFrames` output frames (SetScaled rule).
    static SampleCountBase FromScaled(long long outputFrames, long double scale);
    // Rounds to the nearest integer, halves away from zero.
    static long long Round(long double value);

private:
    SampleCountBase(long double unscaled, long double scale, bool) : scale_(scale), unscaled_(unscaled) {}
    void ThrowIfScaleMismatch(const SampleCountBase& other) const;

    double scale_ = 1.0;
    double unscaled_ = 0.0;
};

}  // namespace vell_audio
