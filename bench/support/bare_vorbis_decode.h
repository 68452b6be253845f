#pragma once
// The reference of the decode benchmarks: a whole Ogg Vorbis file decoded with
// libvorbisfile alone into memory, in this process, as 16-bit little-endian
// interleaved samples (the form the engine holds), into a buffer sized once from
// the stream's own frame count. Nothing else runs around it, so a subject timed
// in the same process against it pays for nothing but its own work.

#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <string>
#include <vector>

namespace bench {

// The frames decoded; -1 when the file cannot be opened as Ogg Vorbis or is broken.
inline long long BareVorbisDecode(const std::string& path) {
    OggVorbis_File file;
    if (ov_fopen(path.c_str(), &file) != 0) return -1;
    const vorbis_info* info = ov_info(&file, -1);
    const long long frames = ov_pcm_total(&file, -1);
    if (!info || info->channels <= 0 || frames < 0) {
        ov_clear(&file);
        return -1;
    }
    const size_t frameBytes = 2 * static_cast<size_t>(info->channels);
    std::vector<char> pcm(static_cast<size_t>(frames) * frameBytes);
    size_t filled = 0;
    int section = 0;
    while (filled < pcm.size()) {
        const long got = ov_read(&file, pcm.data() + filled, static_cast<int>(std::min<size_t>(pcm.size() - filled, 1 << 20)),
                                 0, 2, 1, &section);
        if (got < 0) {
            ov_clear(&file);
            return -1;
        }
        if (got == 0) break;
        filled += static_cast<size_t>(got);
    }
    ov_clear(&file);
    return static_cast<long long>(filled / frameBytes);
}

}  // namespace bench
