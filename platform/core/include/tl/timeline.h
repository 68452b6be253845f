#pragma once
// TL::Timeline: the musical timeline of one song, each list in tick order:
//   keys   (TL::KeySignature: tick, mode (0 major, 1 minor), sharps/flats),
//   tempos (TL::Tempo: tick, microseconds per quarter note),
//   meters (TL::Meter: tick, numerator, denominator).
// Keys::keyNameFromSig(entry.sharpsFlats, entry.mode) names a key entry, i.e.
// (second number, first number). Plain values; not thread safe.
#include <cstdint>
#include <vector>

namespace TL {

struct KeySignature {
    uint32_t tick = 0;
    uint16_t mode = 0;        // 0 major, 1 minor
    int16_t sharpsFlats = 0;  // +sharps / -flats
    bool operator==(const KeySignature&) const = default;
};

struct Tempo {
    uint32_t tick = 0;
    uint32_t microsecondsPerQuarter = 500000;

    // Beats per minute for a beat of `clocksPerBeat` MIDI clocks (24 per quarter
    // note): bpm(24) is quarter notes per minute, bpm(36) dotted quarters.
    double bpm(unsigned clocksPerBeat = 24) const;
    static Tempo FromBpm(uint32_t tick, double quarterNotesPerMinute);
    bool operator==(const Tempo&) const = default;
};

struct Meter {
    uint32_t tick = 0;
    uint8_t numerator = 4;
    uint8_t denominator = 4;
    bool operator==(const Meter&) const = default;
};

class Timeline {
public:
    Timeline() = default;
    Timeline(std::vector<KeySignature> keys, std::vector<Tempo> tempos, std::vector<Meter> meters)
        : keys_(std::move(keys)), tempos_(std::move(tempos)), meters_(std::move(meters)) {}

    const std::vector<KeySignature>& GetKeys() const { return keys_; }
    const std::vector<Tempo>& GetTempos() const { return tempos_; }
    const std::vector<Meter>& GetMeters() const { return meters_; }

    // The entry in force at `tick` (the last one at or before it; the first
    // entry when the tick lies before all); null when the list is empty.
    const KeySignature* KeyAt(uint32_t tick) const;
    const Tempo* TempoAt(uint32_t tick) const;
    const Meter* MeterAt(uint32_t tick) const;

private:
    std::vector<KeySignature> keys_;
    std::vector<Tempo> tempos_;
    std::vector<Meter> meters_;
};

}  // namespace TL
