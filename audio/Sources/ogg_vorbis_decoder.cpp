#include "ogg_vorbis_decoder.h"

#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <new>
#include <system_error>
#include <thread>

#include "audio_diagnostics.h"
#include "audio_format_check.h"
#include "audio_errors.h"
#include "huge_page_advice.h"
#include "ogg_vorbis_stream_check.h"
#include "ranged_vorbis_decode.h"

namespace vell_audio {

const unsigned char OggVorbisDecoder::TargetPCMBitsPerChannel_ = 16;

namespace {

constexpr long kReadChunkBytes = 0xFFFFF;
// The most the decoder reserves on the strength of what a file claims.
constexpr long long kLargestSizeHint = 1LL << 30;

// The size the PCM vector starts with, from the stream's bitrates; 0 when the
// stream gives no usable estimate (decoding then grows the vector as it goes).
long long EstimatePcmSize(const vorbis_info& info, long long fileSize) {
    long bitrate = info.bitrate_nominal;
    if (info.bitrate_lower == info.bitrate_upper && info.bitrate_lower != 0 && info.bitrate_lower != -1) {
        bitrate = info.bitrate_lower;
    }
    if (bitrate <= 0 || info.rate <= 0 || info.channels <= 0) return 0;
    const double bits =
        std::ceil(static_cast<double>(fileSize) * 8.0 / static_cast<double>(bitrate) * info.rate * info.channels * 16.0);
    if (bits <= 0 || bits > std::numeric_limits<int>::max()) return 0;
    const int t = static_cast<int>(bits);
    return (static_cast<long long>(t) - t % 32768 + 32768) / 8;
}

// The frame count the stream's last page declares (its granule position), or 0
// when the bytes end in no readable page. Vorbis pages carry the number of
// frames decoded up to their end, so for an ordinary file starting at 0 this is
// the song's length, known before decoding starts.
long long LastPageGranuleFrames(const unsigned char* data, long long size) {
    constexpr long long kHeaderBytes = 27;
    constexpr long long kLargestPage = kHeaderBytes + 255 + 255 * 255;
    const long long stop = std::max(0LL, size - kLargestPage - kHeaderBytes);
    for (long long at = size - kHeaderBytes; at >= stop; --at) {
        const unsigned char* page = data + at;
        if (page[0] != 'O' || page[1] != 'g' || page[2] != 'g' || page[3] != 'S' || page[4] != 0) continue;
        uint64_t granule = 0;
        for (int i = 7; i >= 0; --i) granule = (granule << 8) | page[6 + i];
        // -1 marks a page on which no packet ends; look further back.
        if (granule == UINT64_MAX) continue;
        return granule > static_cast<uint64_t>(std::numeric_limits<long long>::max()) ? 0 : static_cast<long long>(granule);
    }
    return 0;
}

}  // namespace

void OggVorbisDecoder::StreamDeleter::operator()(OggVorbis_File* file) const {
    ov_clear(file);
    delete file;
}

size_t OggVorbisDecoder::ReadCallback(void* destination, size_t itemSize, size_t itemCount, void* source) {
    auto* buffer = static_cast<ReadBuffer*>(source);
    const long long remaining = buffer->size - buffer->position;
    if (remaining < 0) return static_cast<size_t>(-1);
    if (remaining == 0) {
        buffer->position += 1;  // a later call reports the error value
        return 0;
    }
    const unsigned long long wanted = static_cast<unsigned long long>(itemSize) * itemCount;
    const size_t n = static_cast<size_t>(std::min<unsigned long long>(wanted, static_cast<unsigned long long>(remaining)));
    std::memcpy(destination, buffer->data + buffer->position, n);
    buffer->position += static_cast<long long>(n);
    return n;
}

OggVorbisDecoder::OggVorbisDecoder(const unsigned char* data, long long size)
    : stream_(nullptr), readSource_(std::make_unique<ReadBuffer>(ReadBuffer{data, size, 0})) {
    auto* file = new OggVorbis_File;
    std::memset(file, 0, sizeof(*file));
    ov_callbacks callbacks{};
    callbacks.read_func = &OggVorbisDecoder::ReadCallback;

    static const char* const step = "opening Ogg Vorbis stream";
    LogAttempt(__FILE__, __LINE__, step);
    const int result = ov_open_callbacks(readSource_.get(), file, nullptr, 0, callbacks);
    if (result != 0) {
        // vorbisfile clears the stream itself when the open fails.
        delete file;
        const std::string message = FormatStepError(__FILE__, __LINE__, result, step);
        WriteLine("[ERROR] " + message);
        throw OggVorbisDecodeError(message);
    }
    stream_.reset(file);
    LogSuccess(__FILE__, __LINE__, step);

    const vorbis_info* info = ov_info(file, -1);
    if (info == nullptr || info->channels <= 0 || info->rate <= 0) {
        throw OggVorbisDecodeError("Corrupt header or invalid Vorbis file handle (OV_EINVAL).");
    }
    channelCount_ = static_cast<unsigned short>(info->channels);
    sampleRateHz_ = static_cast<unsigned int>(info->rate);
    bitsPerChannel_ = TargetPCMBitsPerChannel_;
    estimatedPcmSize_ = EstimatePcmSize(*info, size);
    declaredFrames_ = LastPageGranuleFrames(data, size);
    declaredPcmSize_ = std::min(declaredFrames_, kLargestSizeHint) * channelCount_ * (TargetPCMBitsPerChannel_ / 8);
}

OggVorbisDecoder::OggVorbisDecoder(OggVorbisDecoder&&) noexcept = default;
OggVorbisDecoder& OggVorbisDecoder::operator=(OggVorbisDecoder&&) noexcept = default;
OggVorbisDecoder::~OggVorbisDecoder() = default;

std::vector<unsigned char> OggVorbisDecoder::Decode() {
    // The walk through the pages costs about a hundredth of the decode; where the
    // decode may take threads, it runs beside it, so a load waits no longer for it.
    OggVorbisStreamVerdict verdict;
    const auto walk = [this, &verdict] {
        try {
            verdict = CheckOggVorbisStream(readSource_->data, readSource_->size);
        } catch (const std::exception&) {
            verdict.audioWhole = true;  // not known: the decode alone decides
        }
    };
    std::thread walker;
    if (decodeThreads_ > 1) {
        try {
            walker = std::thread(walk);
        } catch (const std::system_error&) {
            // No thread to be had: the walk follows the decode.
        }
    }
    std::vector<unsigned char> pcm;
    try {
        pcm = DecodeFrames_();
    } catch (...) {
        if (walker.joinable()) walker.join();
        throw;
    }
    if (walker.joinable())
        walker.join();
    else
        walk();
    if (sampleCount_ == 0)
        throw NoAudioError(verdict.fault.empty() || verdict.audioWhole ? "holds no audio after its headers" : verdict.fault);
    damage_ = verdict.audioWhole ? std::string() : verdict.fault;
    if (!damage_.empty()) WriteLine("[WARN] The stream " + damage_ + ".");
    return pcm;
}

std::vector<unsigned char> OggVorbisDecoder::DecodeFrames_() {
    std::vector<unsigned char> pcm;
    // Room for the whole song up front, so the frames are written once, in
    // place, and never moved by a reallocation. The last page's count is only
    // a hint (a hostile file may claim anything), so it is bounded; decoding
    // still grows the vector past it when the stream holds more.
    const long long hint = std::min(std::max(estimatedPcmSize_, declaredPcmSize_), kLargestSizeHint);
    try {
        pcm.reserve(static_cast<size_t>(hint + kReadChunkBytes));
        AdviseHugePages(pcm.data(), pcm.capacity());
    } catch (const std::bad_alloc&) {
        // No room for the hint; the vector grows as the frames come.
    }
    rangesDecoded_ = DecodeInRanges(readSource_->data, readSource_->size, channelCount_, static_cast<long>(sampleRateHz_),
                                    declaredFrames_, decodeThreads_, pcm);
    if (rangesDecoded_ > 1) {
        sampleCount_ = static_cast<unsigned int>(pcm.size() / (static_cast<size_t>(channelCount_) * 2));
        return pcm;
    }
    rangesDecoded_ = 1;
    pcm.resize(static_cast<size_t>(estimatedPcmSize_));
    bitsPerChannel_ = TargetPCMBitsPerChannel_;
    const int wordSize = bitsPerChannel_ / 8;
    unsigned long long total = 0;
    for (;;) {
        if (pcm.size() < total + kReadChunkBytes) pcm.resize(total + kReadChunkBytes);
        int bitstream = 0;
        const long result = ov_read(stream_.get(), reinterpret_cast<char*>(pcm.data() + total),
                                    static_cast<int>(kReadChunkBytes), 0, wordSize, 1, &bitstream);
        if (result > 0) {
            total += static_cast<unsigned long long>(result);
            // Whatever the last page said, the decode stops at what a song may take.
            if (total > static_cast<unsigned long long>(kLargestSongPcmBytes)) {
                AudioFileFormat held;
                held.channelCount = channelCount_;
                held.sampleRateHz = sampleRateHz_;
                held.declaredFrames = static_cast<long long>(total / (static_cast<unsigned long long>(wordSize) * channelCount_));
                throw SongTooLongError(SongPastBoundReason(held));
            }
            continue;
        }
        switch (result) {
        case 0: {
            pcm.resize(total);
            const unsigned long long frameBytes = static_cast<unsigned long long>(wordSize) * channelCount_;
            sampleCount_ = static_cast<unsigned int>(total / frameBytes);
            pcm.resize(static_cast<size_t>(sampleCount_) * frameBytes);  // never a partial frame
            return pcm;
        }
        case OV_HOLE:
            WriteLine("[WARN] Interruption in Vorbis data (OV_HOLE).");
            break;
        case OV_EBADLINK:
            throw OggVorbisDecodeError("Invalid bit stream reading Vorbis data (OV_EBADLINK).");
        case OV_EINVAL:
            throw OggVorbisDecodeError("Corrupt header or invalid Vorbis file handle (OV_EINVAL).");
        default:
            // Any other negative result would loop for ever; it is a broken stream.
            throw OggVorbisDecodeError(FormatStepError(__FILE__, __LINE__, static_cast<int>(result), "reading Vorbis data"));
        }
    }
}

}  // namespace vell_audio
