#include "streamed_vorbis_decode.h"

#include "vorbis_pcm_read.h"

#include <sys/mman.h>
#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <cstring>
#include <new>

namespace vell_audio {

namespace {

// About a third of a second at 44.1 kHz: what a jump into undecoded audio waits for.
constexpr long long kBlockFrames = 1 << 14;
constexpr int kWordBytes = 2;
// A multiple of any page size; a slice unmaps in about a millisecond.
constexpr size_t kReleaseSliceBytes = size_t{4} << 20;

std::atomic<long long> readsThatWaited{0};

}  // namespace

StreamedVorbisDecode::StreamedVorbisDecode(const std::string& path, int channels, long long frames,
                                           long long firstFrame)
    : path_(path),
      frameBytes_(channels * kWordBytes),
      frames_(frames),
      firstFrame_(std::clamp<long long>(firstFrame, 0, std::max(0LL, frames - 1))),
      blockCount_((frames + kBlockFrames - 1) / kBlockFrames) {
    bufferBytes_ = static_cast<size_t>(std::max(1LL, frames_ * frameBytes_));
    void* memory = mmap(nullptr, bufferBytes_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (memory == MAP_FAILED) throw std::bad_alloc();
    buffer_ = static_cast<unsigned char*>(memory);
    ready_ = std::make_unique<std::atomic<bool>[]>(static_cast<size_t>(blockCount_));
    try {
        thread_ = std::thread([this] { Run_(); });
    } catch (...) {
        munmap(buffer_, bufferBytes_);
        throw;
    }
}

StreamedVorbisDecode::~StreamedVorbisDecode() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    // A long song's audio goes back in slices: one unmap of a few hundred MB holds
    // the process's address space for tens of ms, and every allocation the
    // window's thread makes meanwhile waits for it.
    for (size_t at = 0; at < bufferBytes_; at += kReleaseSliceBytes) {
        munmap(buffer_ + at, std::min(kReleaseSliceBytes, bufferBytes_ - at));
        std::this_thread::yield();
    }
}

long long StreamedVorbisDecode::ReadsThatWaited() { return readsThatWaited.load(std::memory_order_relaxed); }

void StreamedVorbisDecode::MarkReady_(long long block) {
    ready_[size_t(block)].store(true, std::memory_order_release);
    progress_.fetch_add(1, std::memory_order_release);
    progress_.notify_all();
}

long long StreamedVorbisDecode::NextBlock_(long long from) {
    const long long asked = requested_.exchange(-1);
    if (asked >= 0 && asked < blockCount_ && !ready_[size_t(asked)].load(std::memory_order_acquire)) return asked;
    for (long long i = 0; i < blockCount_; ++i) {
        const long long block = (from + i) % blockCount_;
        if (!ready_[size_t(block)].load(std::memory_order_relaxed)) return block;
    }
    return -1;
}

void StreamedVorbisDecode::Run_() {
    OggVorbis_File file{};
    bool opened = ov_fopen(path_.c_str(), &file) == 0;
    if (opened) {
        const vorbis_info* info = ov_info(&file, -1);
        // Another file put in its place since it was judged is not read as this one.
        if (info == nullptr || info->channels * kWordBytes != frameBytes_ || ov_pcm_total(&file, -1) != frames_) {
            ov_clear(&file);
            opened = false;
        }
    }
    long long at = opened ? 0 : -1;
    long long next = firstFrame_ / kBlockFrames;
    while (!stop_.load(std::memory_order_relaxed)) {
        const long long block = NextBlock_(next);
        if (block < 0) break;
        const long long start = block * kBlockFrames;
        const long long end = std::min(frames_, start + kBlockFrames);
        bool ok = opened;
        if (ok && at != start) ok = ov_pcm_seek(&file, start) == 0;
        ok = ok && ReadVorbisPcmExactly(&file, buffer_ + start * frameBytes_, (end - start) * frameBytes_);
        // A block that does not decode reads as silence; the next one seeks afresh.
        at = ok ? end : -1;
        MarkReady_(block);
        next = block + 1;
    }
    if (opened) ov_clear(&file);
    finished_.store(true, std::memory_order_release);
    progress_.fetch_add(1, std::memory_order_release);
    progress_.notify_all();
}

void StreamedVorbisDecode::Await_(long long block) const {
    for (;;) {
        const int seen = progress_.load(std::memory_order_acquire);
        if (ready_[size_t(block)].load(std::memory_order_acquire) || finished_.load(std::memory_order_acquire)) return;
        requested_.store(block);
        progress_.wait(seen, std::memory_order_acquire);
    }
}

void StreamedVorbisDecode::AwaitFrame(long long frame) const {
    if (frame < 0 || frame >= frames_) return;
    Await_(frame / kBlockFrames);
}

void StreamedVorbisDecode::Read(long long start, long long count, void* destination) const {
    if (count <= 0) return;
    bool waited = false;
    for (long long block = start / kBlockFrames; block <= (start + count - 1) / kBlockFrames; ++block) {
        if (ready_[size_t(block)].load(std::memory_order_acquire)) continue;
        waited = true;
        Await_(block);
    }
    if (waited) readsThatWaited.fetch_add(1, std::memory_order_relaxed);
    std::memcpy(destination, buffer_ + start * frameBytes_, static_cast<size_t>(count * frameBytes_));
}

}  // namespace vell_audio
