#pragma once

// Where to cut an Ogg Vorbis file so that its audio breaks off at a page's end,
// for tests of songs whose audio is missing or damaged past some point.

#include <cstddef>
#include <cstdint>

namespace vell_test {

// The end of the last page of the `size` bytes at `data` whose position (the frames
// decoded up to its end) is at most `frames`: 0 keeps the header pages alone, whose
// position is 0. Stops at the first byte that does not begin a page.
inline size_t OggCutAfterFrames(const unsigned char* data, size_t size, long long frames) {
    size_t cut = 0;
    for (size_t at = 0; at + 27 <= size;) {
        if (data[at] != 'O' || data[at + 1] != 'g' || data[at + 2] != 'g' || data[at + 3] != 'S') break;
        const size_t segments = data[at + 26];
        size_t length = 27 + segments;
        for (size_t i = 0; i < segments && at + 27 + i < size; ++i) length += data[at + 27 + i];
        uint64_t position = 0;
        for (int i = 7; i >= 0; --i) position = (position << 8) | data[at + 6 + i];
        at += length;
        // -1: no packet ends on the page.
        if (position == UINT64_MAX) continue;
        if (static_cast<long long>(position) > frames) break;
        cut = at;
    }
    return cut;
}

// The first page of the `size` bytes at `data` after the audio reaches `frames`, on
// which a packet begins (none runs on into it from the page before): its offset and
// size, and the position of the page before it (where audio read up to it ends).
// {0, 0, 0} when there is none.
struct OggPageSpan {
    size_t at = 0;
    size_t size = 0;
    long long framesBefore = 0;
};
inline OggPageSpan OggPageAfterFrames(const unsigned char* data, size_t size, long long frames) {
    long long before = 0;
    for (size_t at = 0; at + 27 <= size;) {
        if (data[at] != 'O' || data[at + 1] != 'g' || data[at + 2] != 'g' || data[at + 3] != 'S') break;
        const size_t segments = data[at + 26];
        size_t length = 27 + segments;
        for (size_t i = 0; i < segments && at + 27 + i < size; ++i) length += data[at + 27 + i];
        uint64_t position = 0;
        for (int i = 7; i >= 0; --i) position = (position << 8) | data[at + 6 + i];
        const bool continued = (data[at + 5] & 1) != 0;
        if (at > 0 && before >= frames && !continued) return {at, length, before};
        if (position != UINT64_MAX) before = static_cast<long long>(position);
        at += length;
    }
    return {};
}

// Overwrites the body of the page at `span` (its header left as it is), so that its
// checksum fails and its audio cannot be read.
inline void OggDamagePage(unsigned char* data, const OggPageSpan& span) {
    const size_t body = 27 + data[span.at + 26];
    unsigned state = 99;
    for (size_t i = span.at + body; i < span.at + span.size; ++i) data[i] = static_cast<unsigned char>((state = state * 1103515245u + 12345u) >> 16);
}

}  // namespace vell_test
