#include "streamed_vorbis_decode.h"

#include "audio_format_check.h"
#include "ogg_vorbis_stream_check.h"
#include "vorbis_pcm_read.h"

#include <sys/mman.h>
#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <system_error>

namespace vell_audio {

namespace {

// About a third of a second at 44.1 kHz: what a jump into undecoded audio waits for.
constexpr long long kBlockFrames = 1 << 14;
constexpr int kWordBytes = 2;
// How far back a seek's misplaced landing can reach before a page's position
// shows it: a few pages, well within these blocks.
constexpr long long kMisplacedBlocks = 4;
// A multiple of any page size; a slice unmaps in about a millisecond.
constexpr size_t kReleaseSliceBytes = size_t{4} << 20;

std::atomic<long long> readsThatWaited{0};

}  // namespace

StreamedVorbisDecode::StreamedVorbisDecode(const std::string& path, int channels, unsigned rateHz, long long frames,
                                           long long firstFrame)
    : path_(path),
      channels_(channels),
      rateHz_(rateHz),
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
    if (walker_.joinable()) walker_.join();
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
    long long sinceSeek = 0;  // the first of the blocks read on from the last seek
    bool walking = false;
    while (!stop_.load(std::memory_order_relaxed) && !refused_.load(std::memory_order_relaxed)) {
        const long long block = NextBlock_(next);
        if (block < 0) break;
        const long long start = block * kBlockFrames;
        const long long end = std::min(frames_, start + kBlockFrames);
        bool ok = opened;
        if (ok && at != start) {
            ok = ov_pcm_seek(&file, start) == 0;
            sinceSeek = block;
        }
        ok = ok && ReadVorbisPcmExactly(&file, buffer_ + start * frameBytes_, (end - start) * frameBytes_, &stop_);
        if (stop_.load(std::memory_order_relaxed)) break;
        // A seek whose run-up crossed damage lands on audio later than the pages
        // say; a page's position a little further on shows it. The blocks read
        // since that seek are then silence, never another place.
        if (ok && end < frames_ && ov_pcm_tell(&file) != end) {
            const long long first = std::max(sinceSeek, block - kMisplacedBlocks);
            std::memset(buffer_ + first * kBlockFrames * frameBytes_, 0,
                        static_cast<size_t>((end - first * kBlockFrames) * frameBytes_));
            // The blocks before this one were handed over already: they are
            // handed over again, so that a read that finds them ready from now
            // on (a seek back there, long after) sees the silence written here.
            for (long long silenced = first; silenced < block; ++silenced)
                ready_[size_t(silenced)].store(true, std::memory_order_release);
            ok = false;
        }
        // A block that does not decode reads as silence; the next one seeks afresh.
        at = ok ? end : -1;
        MarkReady_(block);
        next = block + 1;
        if (!walking) {
            // The first sound is in: the walk through every page goes on beside.
            walking = true;
            try {
                walker_ = std::thread([this] { Walk_(); });
            } catch (const std::system_error&) {
                walking = false;
            }
        }
        if (!ok) BlockFailed_();
    }
    if (opened) ov_clear(&file);
    // Every block is read (or none could be), and no thread was had for the walk.
    if (!walking && !stop_.load(std::memory_order_relaxed)) Walk_();
    finished_.store(true, std::memory_order_release);
    progress_.fetch_add(1, std::memory_order_release);
    progress_.notify_all();
}

void StreamedVorbisDecode::Walk_() {
    OggVorbisStreamVerdict verdict;
    try {
        verdict = CheckOggVorbisFile(path_, &stop_);
    } catch (const std::exception&) {
        verdict.stopped = true;  // the file is gone: the blocks read as they can
    }
    Judge_(verdict);
    bool again = false;
    {
        std::lock_guard<std::mutex> lock(findingMutex_);
        walked_ = true;
        again = failedBeforeWalked_ && damage_.empty() && refusal_.empty() && !walkedAgain_;
        walkedAgain_ = walkedAgain_ || again;
    }
    if (!again) return;
    try {
        Judge_(CheckOggVorbisFile(path_, &stop_));
    } catch (const std::exception&) {
    }
}

void StreamedVorbisDecode::BlockFailed_() {
    {
        std::lock_guard<std::mutex> lock(findingMutex_);
        if (!damage_.empty() || !refusal_.empty() || walkedAgain_) return;
        if (!walked_) {
            failedBeforeWalked_ = true;  // the walk under way tells it
            return;
        }
        walkedAgain_ = true;
    }
    // The file passed its walk and a block no longer decodes: it changed since.
    try {
        Judge_(CheckOggVorbisFile(path_, &stop_));
    } catch (const std::exception&) {
    }
}

void StreamedVorbisDecode::Judge_(const OggVorbisStreamVerdict& verdict) {
    if (verdict.stopped) return;
    AudioFileFormat held;
    held.channelCount = static_cast<unsigned short>(channels_);
    held.sampleRateHz = rateHz_;
    // A last page that understates what the packets hold bounds nothing.
    held.declaredFrames = std::max(frames_, verdict.framesInPackets);
    std::function<void()> tell;
    {
        std::lock_guard<std::mutex> lock(findingMutex_);
        if (!damage_.empty() || !refusal_.empty()) return;
        if (std::string tooLong = SongTooLongReason(held); !tooLong.empty()) {
            refusal_ = std::move(tooLong);
            refused_ = true;
        } else if (!verdict.audioWhole && !verdict.fault.empty()) {
            damage_ = verdict.fault;
            damageFrame_ = verdict.framesBeforeFault;
        } else {
            return;
        }
        if (tell_ && !told_) {
            told_ = true;
            tell = tell_;
        }
    }
    if (tell) tell();
}

std::string StreamedVorbisDecode::Damage() const {
    std::lock_guard<std::mutex> lock(findingMutex_);
    return damage_;
}

long long StreamedVorbisDecode::DamageFrame() const {
    std::lock_guard<std::mutex> lock(findingMutex_);
    return damageFrame_;
}

std::string StreamedVorbisDecode::Refusal() const {
    std::lock_guard<std::mutex> lock(findingMutex_);
    return refusal_;
}

void StreamedVorbisDecode::WhenFound(std::function<void()> tell) {
    {
        std::lock_guard<std::mutex> lock(findingMutex_);
        if (told_) return;
        if (damage_.empty() && refusal_.empty()) {
            tell_ = std::move(tell);
            return;
        }
        told_ = true;
    }
    if (tell) tell();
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
