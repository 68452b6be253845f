#pragma once
// The reference of the decode benchmarks: a whole Ogg Vorbis file decoded with
// libvorbisfile alone into memory, in this process, as 16-bit little-endian
// interleaved samples (the form the engine holds), into one buffer sized once
// from the stream's own frame count and given the engine's huge-page advice
// (vell_audio::AdviseHugePages), as the engine's own buffer is; the buffer is
// not cleared first, each page is first touched by the decode that fills it.
// With more than one thread the song is split into as many equal frame ranges,
// each decoded on its own thread from its own handle on the file (vorbisfile
// seeks to the exact frame), as the engine splits a song it loads while nothing
// plays. The buffer goes back to the caller, who drops it after the clock stops,
// as the engine's content is dropped.

#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "huge_page_advice.h"

namespace bench {

struct BareDecode {
    long long frames = -1;  // -1 when the file cannot be opened as Ogg Vorbis or is broken
    std::unique_ptr<char[]> pcm;
};

namespace bare_detail {

// Reads exactly `bytes` from where the handle stands; false on an error or an early end.
inline bool ReadExactly(OggVorbis_File* file, char* out, size_t bytes) {
    int section = 0;
    while (bytes > 0) {
        const long got = ov_read(file, out, static_cast<int>(std::min<size_t>(bytes, 1 << 20)), 0, 2, 1, &section);
        if (got <= 0) return false;
        out += got;
        bytes -= static_cast<size_t>(got);
    }
    return true;
}

}  // namespace bare_detail

inline BareDecode BareVorbisDecode(const std::string& path, int threads = 1) {
    BareDecode result;
    OggVorbis_File file;
    if (ov_fopen(path.c_str(), &file) != 0) return result;
    const vorbis_info* info = ov_info(&file, -1);
    const long long frames = ov_pcm_total(&file, -1);
    if (!info || info->channels <= 0 || frames <= 0) {
        ov_clear(&file);
        return result;
    }
    const size_t frameBytes = 2 * static_cast<size_t>(info->channels);
    const size_t bytes = static_cast<size_t>(frames) * frameBytes;
    result.pcm.reset(new char[bytes]);
    vell_audio::AdviseHugePages(result.pcm.get(), bytes);
    const int count = std::max(1, threads);
    std::vector<char> ok(static_cast<size_t>(count), 0);
    auto range = [&](int i, OggVorbis_File* handle) {
        const long long first = frames * i / count, end = frames * (i + 1) / count;
        if (i > 0 && ov_pcm_seek(handle, first) != 0) return;
        ok[size_t(i)] = bare_detail::ReadExactly(handle, result.pcm.get() + size_t(first) * frameBytes,
                                                 size_t(end - first) * frameBytes);
    };
    std::vector<std::thread> workers;
    for (int i = 1; i < count; ++i)
        workers.emplace_back([&, i] {
            OggVorbis_File own;
            if (ov_fopen(path.c_str(), &own) != 0) return;
            range(i, &own);
            ov_clear(&own);
        });
    range(0, &file);
    for (std::thread& worker : workers) worker.join();
    ov_clear(&file);
    if (std::find(ok.begin(), ok.end(), 0) == ok.end()) result.frames = frames;
    return result;
}

}  // namespace bench
