#pragma once

// Which tempo scale began at which song position, so that the output's play
// position (output frames) can be turned back into song frames. The fill thread
// registers the tempo scale of every read; player threads map positions at any
// time. Every operation holds the object's recursive mutex for its whole run;
// registering does not allocate until more changes than the reserve accumulate.

#include <cstdint>
#include <mutex>
#include <ostream>
#include <vector>

#include "vell_audio_export.h"

namespace vell_audio {

class VELL_AUDIO_EXPORT TempoScaleChanges {
public:
    struct Change {
        long long songIndex;
        double tempoScale;
    };

    TempoScaleChanges();
    ~TempoScaleChanges();

    // True when the change was stored or updated.
    bool RegisterTempoScale(long long songIndex, long double scale);
    // The song frame that output frame scaledIndex corresponds to.
    long long GetUnscaledSampleCount(long long scaledIndex) const;
    // Back to a song position after a failed read: changes after it are removed.
    void RecoveryReset(unsigned int songIndex);
    void Reset();

    std::vector<Change> GetChanges() const;

private:
    struct ReferencePoint {
        std::uint64_t changesIndex_ = 0;
        long long unscaledSampleIndex_ = 0;
        long long scaledSampleIndex_ = 0;
        double tempoScale_ = 1.0;

        void AdvanceTo(long long scaledIndex);
        void Apply(const Change& change, long long scaledIndex);
        void Write(std::ostream& out) const;
    };

    long long GetUnscaledSampleCount_(long long scaledIndex, bool retried) const;
    void UpdateReferencePoint_(long long scaledIndex) const;
    bool IsEmpty() const { return changes_.empty(); }
    void WriteChangesDiagnostic(std::ostream& out) const;

    mutable std::recursive_mutex lock_;
    std::vector<Change> changes_;
    mutable ReferencePoint reference_;
};

}  // namespace vell_audio
