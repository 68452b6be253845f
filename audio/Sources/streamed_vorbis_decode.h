#pragma once

// Decodes one Ogg Vorbis file into its PCM buffer on a thread of its own, a
// block at a time, reading only the pages it needs: first the block where playback starts, then on
// ahead to the song's end, then round to what lies before the start. A reader
// that reaches a block not decoded yet asks for it and waits for it (without a
// lock): the decode goes there next, so a jump waits one block's decode, never
// plays silence or another place.
//
// The buffer is anonymous memory of its own, so all of it goes back to the
// system when the decode is deleted, whatever the allocator keeps. The file is
// held open: one replaced meanwhile (renamed over) is still read whole; a block
// that cannot be read reads as silence.

#include <atomic>
#include <memory>
#include <string>
#include <thread>

namespace vell_audio {

class StreamedVorbisDecode {
public:
    // The file must hold a seekable single Ogg Vorbis stream of `frames` frames
    // of `channels` 16-bit channels (the caller checked it). Throws
    // std::bad_alloc when the buffer cannot be had.
    StreamedVorbisDecode(const std::string& path, int channels, long long frames, long long firstFrame);
    ~StreamedVorbisDecode();
    StreamedVorbisDecode(const StreamedVorbisDecode&) = delete;
    StreamedVorbisDecode& operator=(const StreamedVorbisDecode&) = delete;

    // Copies `count` frames from `start` on (within the song) into `destination`,
    // waiting for blocks not decoded yet. Never allocates, locks or reads a file.
    void Read(long long start, long long count, void* destination) const;
    // Waits until the frame's block is decoded (or the decode stopped).
    void AwaitFrame(long long frame) const;

    // Reads, in this process, that had to wait for a block not decoded yet.
    static long long ReadsThatWaited();

private:
    void Run_();
    long long NextBlock_(long long from);
    void Await_(long long block) const;
    void MarkReady_(long long block);

    std::string path_;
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
    std::atomic<bool> finished_{false};
    std::thread thread_;
};

}  // namespace vell_audio
