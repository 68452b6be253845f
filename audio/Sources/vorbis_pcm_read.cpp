/*
 * Fills the caller's buffer by repeated ov_read calls, checking the stop flag before each one.
 */
#include "vorbis_pcm_read.h"

#include <algorithm>

namespace vell_audio {

namespace {
constexpr int kWordBytes = 2;
constexpr int kReadBytes = 1 << 16;
}  // namespace

bool ReadVorbisPcmExactly(OggVorbis_File* file, unsigned char* out, long long bytes, const std::atomic<bool>* stop) {
    while (bytes > 0) {
        if (stop != nullptr && stop->load(std::memory_order_relaxed)) return false;
        int bitstream = 0;
        const int wanted = static_cast<int>(std::min<long long>(bytes, kReadBytes));
        // ov_read may deliver fewer bytes than asked, so the loop advances by what came. On
        // failure, the part already written stays in the buffer.
        const long got = ov_read(file, reinterpret_cast<char*>(out), wanted, 0, kWordBytes, 1, &bitstream);
        if (got <= 0 || bitstream != 0) return false;
        out += got;
        bytes -= got;
    }
    return true;
}

}  // namespace vell_audio
