/*
 * Turns an output frame position into a song frame by walking a list of tempo changes in song
 * order. Registering appends to that list, and a query moves a cached reference point (song
 * position, output position, scale in force, next change to look at) forward through it, then
 * extrapolates from there. Rising queries therefore cost only the changes not yet passed. A query
 * that the reference cannot serve throws inside, and is tried once more from position zero.
 */
#include "tempo_scale_changes.h"

#include <cmath>
#include <sstream>

#include "audio_diagnostics.h"
#include "audio_errors.h"

namespace vell_audio {

namespace {
constexpr size_t kReservedChanges = 16384;

long long RoundHalfAway(long double v) { return std::llround(static_cast<double>(v)); }
}  // namespace

TempoScaleChanges::TempoScaleChanges() { changes_.reserve(kReservedChanges); }

TempoScaleChanges::~TempoScaleChanges() = default;

bool TempoScaleChanges::RegisterTempoScale(long long songIndex, long double scale) {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    // A position before the part already mapped means the song went back, so the later changes are
    // dropped and the reference starts over. A negative position counts as 0.
    if (songIndex < reference_.unscaledSampleIndex_) RecoveryReset(static_cast<unsigned int>(songIndex < 0 ? 0 : songIndex));
    const double s = static_cast<double>(scale);
    // Compared as double, the type that is stored, so registering the scale of every read adds an
    // entry only when it differs: 1.25 at 0 and again at 4096 leaves one entry.
    if (!changes_.empty() && s == changes_.back().tempoScale) return false;
    // Two scales at one position collapse into the later one, since a stretch of no frames has
    // nothing to map.
    if (!changes_.empty() && songIndex == changes_.back().songIndex) {
        changes_.back().tempoScale = s;
        return true;
    }
    changes_.push_back({songIndex, s});
    return true;
}

long long TempoScaleChanges::GetUnscaledSampleCount(long long scaledIndex) const {
    return GetUnscaledSampleCount_(scaledIndex, false);
}

// Moves the reference within the current scale. The song advance is rounded into the reference, so
// later queries build on whole frames: 3 output frames at scale 0.5 advance the song by 2.
void TempoScaleChanges::ReferencePoint::AdvanceTo(long long scaledIndex) {
    if (scaledIndex < scaledSampleIndex_) throw ReferenceStateError("newScaledSampleIndex is less than the reference.");
    if (scaledIndex != scaledSampleIndex_) {
        unscaledSampleIndex_ += RoundHalfAway(static_cast<long double>(scaledIndex - scaledSampleIndex_) * tempoScale_);
        scaledSampleIndex_ = scaledIndex;
    }
}

void TempoScaleChanges::ReferencePoint::Write(std::ostream& out) const {
    out << "\n  References:\n    changesIndex_ = " << changesIndex_ << "\n    unscaledSampleIndex_ = "
        << unscaledSampleIndex_ << "\n    scaledSampleIndex_ = " << scaledSampleIndex_
        << "\n    tempoScale_ = " << tempoScale_;
}

// Brings the reference to the last change that begins at or before scaledIndex; AdvanceTo covers
// the rest. With 1.0 from 0 and 2.0 from song frame 48000, output frame 50000 puts the reference
// at 48000/48000, and the remaining 2000 output frames make song frame 52000.
void TempoScaleChanges::UpdateReferencePoint_(long long scaledIndex) const {
    if (changes_.empty()) return;
    // With every change passed there is nothing to scan, and the indexing below would run off the
    // end. A query behind the reference is then caught by AdvanceTo, which throws and so brings on
    // the retry from zero.
    if (reference_.changesIndex_ == changes_.size()) return;
    if (scaledIndex < reference_.scaledSampleIndex_ || reference_.changesIndex_ > changes_.size()) {
        reference_ = ReferencePoint();
    }
    if (changes_[reference_.changesIndex_].songIndex < reference_.unscaledSampleIndex_) reference_ = ReferencePoint();
    size_t i = reference_.changesIndex_;
    for (; i < changes_.size(); ++i) {
        const Change& change = changes_[i];
        // A change right at the reference only replaces the scale; this is how a change at song
        // frame 0 takes effect.
        if (change.songIndex == reference_.unscaledSampleIndex_) {
            reference_.tempoScale_ = change.tempoScale;
            continue;
        }
        if (change.songIndex < reference_.unscaledSampleIndex_) {
            throw ReferenceStateError("This TempoScaleChange does not have an increasing sample index.");
        }
        // The output frame where this change begins, reached at the scale in force before it.
        const long long c = reference_.scaledSampleIndex_ +
                            RoundHalfAway(static_cast<long double>(change.songIndex - reference_.unscaledSampleIndex_) /
                                          reference_.tempoScale_);
        // The change begins after the queried frame, so i stays on it and the next query resumes
        // here.
        if (c > scaledIndex) break;
        reference_.unscaledSampleIndex_ = change.songIndex;
        reference_.scaledSampleIndex_ = c;
        reference_.tempoScale_ = change.tempoScale;
    }
    reference_.changesIndex_ = i;
}

long long TempoScaleChanges::GetUnscaledSampleCount_(long long scaledIndex, bool retried) const {
    std::unique_lock<std::recursive_mutex> guard(lock_);
    try {
        UpdateReferencePoint_(scaledIndex);
        reference_.AdvanceTo(scaledIndex);
        return reference_.unscaledSampleIndex_;
    } catch (const ReferenceStateError& error) {
        if (!retried) {
            reference_ = ReferencePoint();
            // The retry takes the lock again itself, so another thread may get in between; it
            // reads the list and reference afresh.
            guard.unlock();
            return GetUnscaledSampleCount_(scaledIndex, true);
        }
        std::ostringstream line;
        line << "[Error] TempoScaleChanges::GetUnscaledSampleCount(" << scaledIndex
             << ") unable to recover from ReferenceStateError: " << error.what();
        reference_.Write(line);
        WriteChangesDiagnostic(line);
        WriteLine(line.str());
        // A second failure, such as for a negative scaledIndex, is logged and answered with 0; the
        // fresh reference keeps the bad state from the next query.
        reference_ = ReferencePoint();
        return 0;
    }
}

// Lists the newest change first. It reads the list without locking, so the caller must hold the
// lock.
void TempoScaleChanges::WriteChangesDiagnostic(std::ostream& out) const {
    out << "\n  changes_.size() = " << changes_.size() << "\n  last 5 TempoScaleChanges:";
    for (size_t k = 0; k < 5 && k < changes_.size(); ++k) {
        const Change& change = changes_[changes_.size() - 1 - k];
        out << "\n    " << "TempoScaleChange(" << change.songIndex << ", " << change.tempoScale << ")";
    }
}

void TempoScaleChanges::RecoveryReset(unsigned int songIndex) {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    reference_ = ReferencePoint();
    // A change exactly at songIndex stays, because it still governs the frames from there on.
    std::erase_if(changes_, [songIndex](const Change& c) { return c.songIndex > static_cast<long long>(songIndex); });
}

void TempoScaleChanges::Reset() {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    reference_ = ReferencePoint();
    // Clearing keeps the reserved capacity, so registering after a reset still need not allocate.
    changes_.clear();
}

std::vector<TempoScaleChanges::Change> TempoScaleChanges::GetChanges() const {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    return changes_;
}

}  // namespace vell_audio
