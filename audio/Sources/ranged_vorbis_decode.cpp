#include "ranged_vorbis_decode.h"

#include "vorbis_pcm_read.h"

#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <latch>
#include <thread>

#if defined(__linux__)
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace vell_audio {

namespace {

// Below this a range costs more in opening its handle and thread than it saves.
constexpr long long kShortestRangeFrames = 1 << 16;
// Each range after the first also decodes these frames before its start; they
// must equal the end of the range before, or the ranges do not line up.
constexpr long long kSeamFrames = 64;
constexpr int kWordBytes = 2;

struct MemorySource {
    const unsigned char* data = nullptr;
    long long size = 0;
    long long position = 0;
};

size_t ReadMemory(void* destination, size_t itemSize, size_t itemCount, void* source) {
    auto* memory = static_cast<MemorySource*>(source);
    const unsigned long long wanted = static_cast<unsigned long long>(itemSize) * itemCount;
    const long long left = std::max(0LL, memory->size - memory->position);
    const size_t n = static_cast<size_t>(std::min<unsigned long long>(wanted, static_cast<unsigned long long>(left)));
    std::memcpy(destination, memory->data + memory->position, n);
    memory->position += static_cast<long long>(n);
    return n;
}

int SeekMemory(void* source, ogg_int64_t offset, int whence) {
    auto* memory = static_cast<MemorySource*>(source);
    long long base = 0;
    if (whence == SEEK_CUR) base = memory->position;
    else if (whence == SEEK_END) base = memory->size;
    else if (whence != SEEK_SET) return -1;
    if (offset > memory->size - base || base + offset < 0) return -1;
    memory->position = base + offset;
    return 0;
}

long TellMemory(void* source) { return static_cast<long>(static_cast<MemorySource*>(source)->position); }

// A seekable vorbisfile handle on the bytes; stays where it was made (vorbisfile
// keeps a pointer to its source).
class SeekableStream {
public:
    SeekableStream(const unsigned char* data, long long size) : source_{data, size, 0} {
        ov_callbacks callbacks{};
        callbacks.read_func = &ReadMemory;
        callbacks.seek_func = &SeekMemory;
        callbacks.tell_func = &TellMemory;
        // vorbisfile clears the handle itself when the open fails.
        opened_ = ov_open_callbacks(&source_, &file_, nullptr, 0, callbacks) == 0;
    }
    ~SeekableStream() {
        if (opened_) ov_clear(&file_);
    }
    SeekableStream(const SeekableStream&) = delete;
    SeekableStream& operator=(const SeekableStream&) = delete;

    bool Opened() const { return opened_; }
    OggVorbis_File* File() { return &file_; }

private:
    MemorySource source_;
    OggVorbis_File file_{};
    bool opened_ = false;
};

bool AtEnd(OggVorbis_File* file) {
    char scratch[4096];
    int bitstream = 0;
    return ov_read(file, scratch, sizeof scratch, 0, kWordBytes, 1, &bitstream) == 0;
}

// Fresh memory is cleared by the kernel on its first touch, which on virtual
// machines costs more than decoding it. Each thread faults in its own range
// ahead of the buffer's own clearing; the contents are left as they are.
void FaultIn(unsigned char* data, long long bytes) {
#if defined(__linux__) && defined(MADV_POPULATE_WRITE)
    const auto pageSize = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
    const uintptr_t begin = (reinterpret_cast<uintptr_t>(data) + pageSize - 1) & ~(pageSize - 1);
    const uintptr_t end = (reinterpret_cast<uintptr_t>(data) + static_cast<uintptr_t>(bytes)) & ~(pageSize - 1);
    if (end > begin) madvise(reinterpret_cast<void*>(begin), end - begin, MADV_POPULATE_WRITE);  // a hint only
#else
    (void)data;
    (void)bytes;
#endif
}

struct Range {
    long long first = 0;  // frames
    long long end = 0;
    std::vector<unsigned char> seam;  // the frames just before `first`, as this range decoded them
    bool ok = false;
};

// The buffer is sized once every thread has faulted in its range (`faulted`),
// and written once it is sized (`sized`).
struct BufferSteps {
    std::latch faulted;
    std::latch sized{1};
};

// Decodes one range after the first on a handle of its own.
void DecodeRange(const unsigned char* data, long long size, int channels, long rate, bool last, Range& range,
                 unsigned char* pcm, BufferSteps& steps) {
    const long long frameBytes = static_cast<long long>(channels) * kWordBytes;
    FaultIn(pcm + range.first * frameBytes, (range.end - range.first) * frameBytes);
    steps.faulted.count_down();
    SeekableStream stream(data, size);
    if (!stream.Opened()) return;
    const vorbis_info* info = ov_info(stream.File(), -1);
    if (info == nullptr || info->channels != channels || info->rate != rate) return;
    if (ov_pcm_seek(stream.File(), range.first - kSeamFrames) != 0) return;
    if (!ReadVorbisPcmExactly(stream.File(), range.seam.data(), kSeamFrames * frameBytes)) return;
    steps.sized.wait();
    if (!ReadVorbisPcmExactly(stream.File(), pcm + range.first * frameBytes, (range.end - range.first) * frameBytes)) return;
    range.ok = !last || AtEnd(stream.File());
}

}  // namespace

int DecodeInRanges(const unsigned char* data, long long size, int channels, long rate, long long declaredFrames,
                   int threads, std::vector<unsigned char>& pcm) {
    if (threads < 2 || channels <= 0 || declaredFrames <= 0) return 0;
    const int count = static_cast<int>(std::min<long long>(threads, declaredFrames / kShortestRangeFrames));
    if (count < 2) return 0;

    SeekableStream first(data, size);
    if (!first.Opened() || !ov_seekable(first.File()) || ov_streams(first.File()) != 1) return 0;
    const vorbis_info* info = ov_info(first.File(), -1);
    if (info == nullptr || info->channels != channels || info->rate != rate) return 0;
    // The frame count vorbisfile worked out (from the granule positions) must be
    // the one the last page declares: a stream that starts after frame 0 or ends
    // in a page the reader did not take is decoded from start to end.
    const long long frames = ov_pcm_total(first.File(), -1);
    if (frames != declaredFrames) return 0;
    const long long frameBytes = static_cast<long long>(channels) * kWordBytes;
    if (frames > static_cast<long long>(pcm.capacity()) / frameBytes) return 0;
    unsigned char* const buffer = pcm.data();  // sized below within its capacity: it stays where it is

    std::vector<Range> ranges(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        ranges[size_t(i)].first = frames * i / count;
        ranges[size_t(i)].end = frames * (i + 1) / count;
        if (i > 0) ranges[size_t(i)].seam.resize(static_cast<size_t>(kSeamFrames * frameBytes));
    }
    BufferSteps steps{std::latch(count)};
    std::vector<std::thread> workers;
    bool started = true;
    try {
        for (int i = 1; i < count; ++i)
            workers.emplace_back(DecodeRange, data, size, channels, rate, i == count - 1, std::ref(ranges[size_t(i)]),
                                 buffer, std::ref(steps));
    } catch (const std::system_error&) {
        // No thread to be had: the threads made finish, then the plain decode runs.
        started = false;
        steps.faulted.count_down(static_cast<std::ptrdiff_t>(count - 1 - workers.size()));
    }
    FaultIn(buffer, ranges[0].end * frameBytes);
    steps.faulted.arrive_and_wait();
    pcm.resize(static_cast<size_t>(frames * frameBytes));
    steps.sized.count_down();
    ranges[0].ok = started && ReadVorbisPcmExactly(first.File(), buffer, ranges[0].end * frameBytes);
    for (std::thread& worker : workers) worker.join();
    if (!started) return 0;

    for (size_t i = 0; i < ranges.size(); ++i) {
        if (!ranges[i].ok) return 0;
        if (i == 0) continue;
        const unsigned char* before = pcm.data() + (ranges[i].first - kSeamFrames) * frameBytes;
        if (std::memcmp(before, ranges[i].seam.data(), ranges[i].seam.size()) != 0) return 0;
    }
    return count;
}

}  // namespace vell_audio
