/*
 * Judges Ogg Vorbis bytes without turning them into sound: bytes go into libogg's page finder,
 * pages into its packet assembler, and packets through libvorbis's header parser or its tracking
 * stage, from which the frames they would give are counted. Both entry points feed a StreamWalk in
 * pieces through Take and then ask Finish for the verdict. The walk keeps its first fault, and
 * from then on Take only counts bytes. Finish needs those counts to tell a file cut short from one
 * with bytes after its stream.
 */
#include "ogg_vorbis_stream_check.h"

#include <ogg/ogg.h>
#include <vorbis/codec.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>

#include "audio_errors.h"

namespace vell_audio {

namespace {

constexpr size_t kPieceBytes = 1 << 16;

// Minutes and seconds to a tenth: 3,969,000 frames at 44,100 Hz are 90 s, written as 1:30.0. A
// rate of 0 gives 0:00.0 instead of a division by zero.
std::string PlayingTime(long long frames, unsigned rate) {
    const double seconds = rate > 0 ? static_cast<double>(frames) / rate : 0.0;
    const long long minutes = static_cast<long long>(seconds / 60.0);
    char text[48];
    std::snprintf(text, sizeof text, "%lld:%04.1f", minutes, seconds - 60.0 * static_cast<double>(minutes));
    return text;
}

// Goes through a stream page by page as its bytes come, and stops at the first fault.
class StreamWalk {
public:
    explicit StreamWalk(const std::atomic<bool>* stop = nullptr) : stop_(stop) {
        ogg_sync_init(&sync_);
        vorbis_info_init(&info_);
        vorbis_comment_init(&comment_);
    }
    ~StreamWalk() {
        // The block and the decoder state exist only once the third header was accepted. They go
        // before info_, which the decoder state points to.
        if (audioReady_) {
            vorbis_block_clear(&block_);
            vorbis_dsp_clear(&dsp_);
        }
        if (streamReady_) ogg_stream_clear(&stream_);
        vorbis_comment_clear(&comment_);
        vorbis_info_clear(&info_);
        ogg_sync_clear(&sync_);
    }
    StreamWalk(const StreamWalk&) = delete;
    StreamWalk& operator=(const StreamWalk&) = delete;

    void Take(const unsigned char* bytes, size_t count) {
        // Counted even once the walk is over, since Finish measures what follows the end page from
        // it.
        taken_ += static_cast<long long>(count);
        if (ended_ || !verdict_.fault.empty()) return;
        char* buffer = ogg_sync_buffer(&sync_, static_cast<long>(count));
        if (buffer == nullptr) {
            Fail("does not open as Ogg Vorbis audio");
            return;
        }
        std::memcpy(buffer, bytes, count);
        ogg_sync_wrote(&sync_, static_cast<long>(count));
        ogg_page page;
        for (;;) {
            if (Stopped()) return;
            // libogg answers with a page's size, 0 when it needs more bytes, or minus the number
            // of bytes it passed over: -40 adds 40 to both counters below.
            const long found = ogg_sync_pageseek(&sync_, &page);
            if (found == 0) return;
            if (found < 0) {
                // Bytes that are not a page, or a page whose checksum fails: the
                // walk goes on to the next page only to say how many.
                skipped_ -= found;
                consumed_ -= found;
                continue;
            }
            // The first good page after a gap only settles how long the gap was; it is not taken.
            if (skipped_ > 0) {
                EndSkip();
                return;
            }
            // Advanced before the page is taken, because TakePage copies it as the offset where
            // the stream ends.
            consumed_ += found;
            if (!TakePage(page)) return;
        }
    }

    bool Stopped() const { return stop_ != nullptr && stop_->load(std::memory_order_relaxed); }

    OggVorbisStreamVerdict Finish() {
        if (Stopped()) {
            OggVorbisStreamVerdict stopped;
            stopped.stopped = true;
            return stopped;
        }
        if (!verdict_.fault.empty()) return verdict_;
        if (skipped_ > 0) {
            // Bytes still waiting in libogg belong to the gap too: with 1,000 taken, 900 consumed
            // and 50 skipped, 150 are reported.
            skipped_ += taken_ - consumed_;
            EndSkip();
        } else if (ended_) {
            // Whatever follows the page that ends the stream is no part of the song.
            if (const long long after = taken_ - endOffset_; after > 0)
                verdict_.fault = "holds " + std::to_string(after) + " bytes after the end of its audio stream";
        } else {
            // Bytes taken but not consumed are the start of an unfinished page. An empty input
            // also comes here and, with no headers read, is reported as not opening.
            Damaged(taken_ > consumed_ ? "the file ends inside a page" : "the file ends before the page that ends its stream",
                    true);
        }
        return verdict_;
    }

private:
    // False once the walk has stopped.
    bool TakePage(ogg_page& page) {
        if (!streamReady_) {
            if (!ogg_page_bos(&page)) return Fail("does not open as Ogg Vorbis audio");
            ogg_stream_init(&stream_, ogg_page_serialno(&page));
            streamReady_ = true;
        }
        if (ogg_stream_pagein(&stream_, &page) != 0)
            return Damaged("pages of another stream are mixed in there");
        ogg_packet packet;
        for (;;) {
            // A packet that continues on the next page stays in stream_ and gives 0 here until its
            // remainder arrives; a negative answer means a gap in the page sequence.
            const int got = ogg_stream_packetout(&stream_, &packet);
            if (got == 0) break;
            if (got < 0) return Damaged("pages are missing there");
            if (!TakePacket(packet)) return false;
        }
        if (ogg_page_eos(&page)) {
            if (headers_ < 3) return Fail("does not open as Ogg Vorbis audio");
            // The last page's position says where the audio ends: the last
            // block may hold more frames than the song.
            const ogg_int64_t end = ogg_page_granulepos(&page);
            // Kept before the trim below: packets holding 100,352 frames with an end position of
            // 100,000 leave 100,352 here and 100,000 in framesBeforeFault. A position of -1 (no
            // packet ends on the page) trims nothing.
            verdict_.framesInPackets = verdict_.framesBeforeFault;
            if (end >= 0 && end < verdict_.framesBeforeFault) verdict_.framesBeforeFault = end;
            if (verdict_.framesBeforeFault == 0) return Damaged("its last page ends the stream there");
            verdict_.audioWhole = true;
            ended_ = true;
            endOffset_ = consumed_;
            // False without a fault: ended_ tells Finish that the walk got to the stream's end.
            return false;
        }
        return true;
    }

    bool TakePacket(ogg_packet& packet) {
        // A Vorbis stream opens with three header packets; the decoder state needs the setup in
        // the third, so it is created only then.
        if (headers_ < 3) {
            if (vorbis_synthesis_headerin(&info_, &comment_, &packet) != 0) return Fail("does not open as Ogg Vorbis audio");
            if (++headers_ < 3) return true;
            if (info_.channels <= 0 || info_.rate <= 0 || vorbis_synthesis_init(&dsp_, &info_) != 0)
                return Fail("does not open as Ogg Vorbis audio");
            vorbis_block_init(&dsp_, &block_);
            audioReady_ = true;
            verdict_.channelCount = static_cast<unsigned>(info_.channels);
            verdict_.sampleRateHz = static_cast<unsigned>(info_.rate);
            return true;
        }
        // An empty audio packet is allowed and carries no audio.
        if (packet.bytes == 0) return true;
        if (vorbis_synthesis_trackonly(&block_, &packet) != 0) return Damaged("a packet there does not decode");
        const long blockSize = vorbis_packet_blocksize(&info_, &packet);
        if (blockSize <= 0) return Damaged("a packet there does not decode");
        // Each block after the first completes the overlap with the one before.
        if (previousBlock_ > 0) verdict_.framesBeforeFault += previousBlock_ / 4 + blockSize / 4;
        previousBlock_ = blockSize;
        return true;
    }

    void EndSkip() { Damaged(std::to_string(skipped_) + " bytes there do not read as Ogg pages"); }

    // The stream's beginning is not Ogg Vorbis.
    bool Fail(const std::string& fault) {
        if (verdict_.fault.empty()) verdict_.fault = fault;
        return false;
    }

    // Audio broke off or is damaged where the walk stands.
    bool Damaged(const std::string& detail, bool atTheEnd = false) {
        if (headers_ < 3) return Fail("does not open as Ogg Vorbis audio");
        const std::string where = verdict_.framesBeforeFault == 0
                                      ? std::string("holds no audio after its headers")
                                      : (atTheEnd ? "breaks off after " : "is damaged after ") +
                                            PlayingTime(verdict_.framesBeforeFault, verdict_.sampleRateHz) + " of audio";
        return Fail(where + " (" + detail + ")");
    }

    const std::atomic<bool>* stop_ = nullptr;
    ogg_sync_state sync_;
    ogg_stream_state stream_{};
    vorbis_info info_;
    vorbis_comment comment_;
    vorbis_dsp_state dsp_{};
    vorbis_block block_{};
    bool streamReady_ = false;
    bool audioReady_ = false;
    int headers_ = 0;
    long previousBlock_ = 0;
    long long taken_ = 0;
    long long consumed_ = 0;  // bytes of pages taken and of bytes skipped
    long long skipped_ = 0;   // bytes skipped since the last page
    bool ended_ = false;
    long long endOffset_ = 0;
    OggVorbisStreamVerdict verdict_;
};

}  // namespace

OggVorbisStreamVerdict CheckOggVorbisStream(const unsigned char* data, long long size) {
    StreamWalk walk;
    // 150,000 bytes go in as 65,536, 65,536 and 18,928; a size of 0 feeds nothing and gets the
    // verdict of a stream that does not open.
    for (long long at = 0; at < size; at += static_cast<long long>(kPieceBytes))
        walk.Take(data + at, static_cast<size_t>(std::min<long long>(static_cast<long long>(kPieceBytes), size - at)));
    return walk.Finish();
}

OggVorbisStreamVerdict CheckOggVorbisFile(const std::string& path, const std::atomic<bool>* stop) {
    std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(path.c_str(), "rb"), &std::fclose);
    if (!file) throw AudioSampleContentError("Error opening audio file " + path + ".");
    StreamWalk walk(stop);
    std::unique_ptr<unsigned char[]> piece(new unsigned char[kPieceBytes]);
    for (;;) {
        if (walk.Stopped()) break;
        const size_t got = std::fread(piece.get(), 1, kPieceBytes, file.get());
        if (got > 0) walk.Take(piece.get(), got);
        if (got < kPieceBytes) break;
    }
    // A short read means the end of the file or an error. An error has to throw here, or the
    // unread rest would be judged as audio that breaks off.
    if (std::ferror(file.get())) throw AudioSampleContentError("Error reading audio file " + path + ".");
    return walk.Finish();
}

}  // namespace vell_audio
