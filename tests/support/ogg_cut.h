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

}  // namespace vell_test
