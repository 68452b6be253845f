/*
 * Converts between song frames and output frames by keeping one fractional song-frame value and
 * dividing by the scale on demand. Changes work on the unrounded value, while the integer readers
 * and the comparisons round it. Operations on two counts check first that their scales agree.
 */
#include "sample_count_base.h"

#include <cfloat>
#include <cmath>

#include "audio_errors.h"

namespace vell_audio {

SampleCountBase::SampleCountBase(long long count) : unscaled_(static_cast<double>(count)) {}

SampleCountBase::SampleCountBase(long long count, long double scale)
    : scale_(static_cast<double>(scale)), unscaled_(static_cast<double>(count)) {}

long long SampleCountBase::Round(long double value) {
    return static_cast<long long>(std::llround(static_cast<double>(value)));
}

long long SampleCountBase::GetUnscaled() const { return Round(unscaled_); }

// For example, 1000 song frames at scale 1.5 are 666.67 output frames, read as 667.
long long SampleCountBase::GetScaled() const { return Round(unscaled_ / scale_); }

void SampleCountBase::SetScalePreserveScaledSampleCount(long double scale) {
    // Must run before scale_ is replaced, as it needs the old one: 1500 song frames at 1.5 are
    // 1000 output frames, so at 2.0 they become 2000.
    unscaled_ = unscaled_ / scale_ * static_cast<double>(scale);
    scale_ = static_cast<double>(scale);
}

void SampleCountBase::SetScaled(long long outputFrames) {
    unscaled_ = static_cast<double>(outputFrames) * scale_;
    // A remainder that reads as zero is made exactly zero, so it cannot add up later: 1 output
    // frame at scale 0.4 stores 0, but at 0.5 it stores 0.5.
    if (Round(unscaled_) == 0) unscaled_ = 0.0;
}

SampleCountBase SampleCountBase::FromScaled(long long outputFrames, long double scale) {
    SampleCountBase count(0, scale);
    count.SetScaled(outputFrames);
    return count;
}

void SampleCountBase::ThrowIfScaleMismatch(const SampleCountBase& other) const {
    // Written so that a scale that is not a number never matches.
    if (!(std::fabs(scale_ - other.scale_) < DBL_EPSILON)) {
        throw SampleCountComparisonError("Scale Mismatch. Comparison Invalid.");
    }
}

SampleCountBase SampleCountBase::operator-(const SampleCountBase& other) const {
    ThrowIfScaleMismatch(other);
    // The bool only selects the private constructor that keeps the fraction; the public ones take
    // whole frames.
    return SampleCountBase(static_cast<long double>(unscaled_ - other.unscaled_), scale_, true);
}

SampleCountBase& SampleCountBase::operator-=(const SampleCountBase& other) {
    ThrowIfScaleMismatch(other);
    unscaled_ -= other.unscaled_;
    return *this;
}

SampleCountBase& SampleCountBase::operator+=(const SampleCountBase& other) {
    ThrowIfScaleMismatch(other);
    unscaled_ += other.unscaled_;
    return *this;
}

// Compares what GetUnscaled would return, so 10.2 and 10.4 are neither less nor greater than each
// other, while 10.4 is less than 10.6.
bool SampleCountBase::operator<(const SampleCountBase& other) const {
    ThrowIfScaleMismatch(other);
    return Round(unscaled_) < Round(other.unscaled_);
}

bool SampleCountBase::operator>(const SampleCountBase& other) const {
    ThrowIfScaleMismatch(other);
    return Round(unscaled_) > Round(other.unscaled_);
}

}  // namespace vell_audio
