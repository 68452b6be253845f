#pragma once

// Decodes one Ogg Vorbis file into its PCM buffer on a thread of its own, a
// block at a time, reading only the pages it needs: first the block where playback starts, then on
// ahead to the song's end, then round to what lies before the start. A reader
// that reaches a block not decoded yet asks for it and waits for it (without a
// lock): the decode goes there next, so a jump waits one block's decode, never
// plays silence or another place.
//
// Once the first block is in, a second thread walks the whole file's pages
// (ogg_vorbis_stream_check.h), so the first sound never waits for that walk. What
// it finds is told once (WhenFound): damage part-way, where a block that does not
// decode reads as silence and the blocks after it decode on; or audio that holds
// more than a song may take whatever the last page says, which ends the decode.
// A block that stops decoding after the walk passed the file (the file cut short
// or overwritten meanwhile) has the file walked again, so the break is told in
// the words the next load would use.
//
// The buffer is anonymous memory of its own, so all of it goes back to the
// system when the decode is deleted, whatever the allocator keeps. The file is
// held open: one replaced meanwhile (renamed over) is still read whole. Deleting
// the decode stops both threads within a page.

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace vell_audio {

struct OggVorbisStreamVerdict;

class StreamedVorbisDecode {
public:
    // The file must hold a seekable single Ogg Vorbis stream of `frames` frames
    // (by its last page) of `channels` 16-bit channels at `rateHz`. Throws
    // std::bad_alloc when the buffer cannot be had.
    StreamedVorbisDecode(const std::string& path, int channels, unsigned rateHz, long long frames, long long firstFrame);
    ~StreamedVorbisDecode();
    StreamedVorbisDecode(const StreamedVorbisDecode&) = delete;
    StreamedVorbisDecode& operator=(const StreamedVorbisDecode&) = delete;

    // Copies `count` frames from `start` on (within the song) into `destination`,
    // waiting for blocks not decoded yet. Never allocates, locks or reads a file.
    void Read(long long start, long long count, void* destination) const;
    // Waits until the frame's block is decoded (or the decode stopped).
    void AwaitFrame(long long frame) const;

    // Where the audio breaks off or is damaged, as OggVorbisStreamVerdict::fault
    // words; empty while none is known. Any thread.
    std::string Damage() const;
    // The frames of audio before that damage; -1 while none is known.
    long long DamageFrame() const;
    // Why the song cannot be played (its audio holds more than a song may take),
    // to follow "cannot be played: "; empty while none is known. Any thread.
    std::string Refusal() const;
    // `tell` runs once when damage or a refusal is found: on a thread of the
    // decode, or at once on the caller when it is known already. It must not wait
    // for anything the decode's owner holds.
    void WhenFound(std::function<void()> tell);

    // Reads, in this process, that had to wait for a block not decoded yet.
    static long long ReadsThatWaited();

private:
    void Run_();
    void Walk_();
    void Judge_(const OggVorbisStreamVerdict& verdict);
    void BlockFailed_();
    long long NextBlock_(long long from);
    void Await_(long long block) const;
    void MarkReady_(long long block);

    std::string path_;
    int channels_ = 0;
    unsigned rateHz_ = 0;
    int frameBytes_ = 0;
    long long frames_ = 0;
    long long firstFrame_ = 0;
    long long blockCount_ = 0;
    unsigned char* buffer_ = nullptr;
    size_t bufferBytes_ = 0;
    std::unique_ptr<std::atomic<bool>[]> ready_;
    mutable std::atomic<long long> requested_{-1};
    std::atomic<int> progress_{0};
    std::atomic<bool> stop_{false};
    std::atomic<bool> refused_{false};
    std::atomic<bool> finished_{false};
    std::thread thread_;
    std::thread walker_;  // started by the decode's thread, joined after it

    mutable std::mutex findingMutex_;
    std::string damage_;
    long long damageFrame_ = -1;
    std::string refusal_;
    std::function<void()> tell_;
    bool told_ = false;
    bool walked_ = false;          // the first walk has judged the file
    bool failedBeforeWalked_ = false;
    bool walkedAgain_ = false;
};

}  // namespace vell_audio
