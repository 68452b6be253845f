#pragma once
// TL::BarsBeats: one bar-and-beat position of a song, a 16-byte plain record
// copied and compared as bytes: tick (uint32, bytes 0-3), bar label (8 bytes,
// 4-11, NUL-padded, not NUL-terminated when 8 long), beat number within the bar
// (uint32, 12-15; 1 marks a bar start). Ticks count from the song's start.
#include <cstdint>
#include <cstring>
#include <ostream>
#include <string>

#include <QMetaType>

#include "kit/cout_buffer.h"

namespace TL {

struct BarsBeats {
    static constexpr unsigned char evt_code = 'b';
    static constexpr size_t kMaxLabelBytes = 8;

    uint32_t tick = 0;
    char bar[kMaxLabelBytes] = {};
    uint32_t beat = 0;

    BarsBeats() = default;
    // Throws std::invalid_argument when `label` is longer than 8 bytes.
    BarsBeats(uint32_t tickValue, const std::string& label, uint32_t beatNumber);

    // The bar's label ("12A"); empty for a default record.
    std::string bar_number() const;
    bool IsBarStart() const { return beat == 1; }

    // "tick=<t> bar=<label> beat=<b>", no line end.
    void WriteString(std::ostream& out) const;
    void WriteString(kit::CoutBuffer& out) const;

    bool operator==(const BarsBeats& other) const { return std::memcmp(this, &other, sizeof(BarsBeats)) == 0; }
    bool operator!=(const BarsBeats& other) const { return !(*this == other); }
};
static_assert(sizeof(BarsBeats) == 16, "BarsBeats is a 16-byte record");

}  // namespace TL

Q_DECLARE_METATYPE(TL::BarsBeats)
