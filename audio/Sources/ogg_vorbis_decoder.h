#pragma once

// Decodes an Ogg Vorbis stream held in memory into interleaved signed 16-bit
// little-endian PCM, through libvorbisfile with a read callback of our own (the
// stream is treated as not seekable). The caller keeps the bytes alive while the
// decoder lives. Runs on the calling thread (and the threads it is given); never
// on an audio thread.
// Decode reserves room for the whole song before it starts (from the frame count
// the stream's last page declares, bounded), so the frames are written in place
// once; the declared count never limits or pads what is decoded.
// Given more than one thread (UseThreads), Decode splits the song into frame
// ranges decoded at once on further handles on the same bytes, with the same
// result to the byte; it decodes from start to end wherever that cannot be
// assured (see ranged_vorbis_decode.h). Never give it threads while the song's
// decode competes with playback for the processor.
// Decode also goes through the stream's pages (ogg_vorbis_stream_check.h), since
// vorbisfile passes over damage without a word: a stream from which no audio
// decodes throws NoAudioError, and one whose audio breaks off or is damaged
// part-way decodes what it can and says where in Damage().

#include <memory>
#include <string>
#include <vector>

#include "vell_audio_export.h"

struct OggVorbis_File;

// Abstract decoder; decoders are used by value.
class VELL_AUDIO_EXPORT AudioDecoder {
public:
    virtual unsigned char BitsPerChannel() = 0;
    virtual unsigned short ChannelCount() = 0;
    virtual std::vector<unsigned char> Decode() = 0;
    virtual unsigned int SampleRateHz() = 0;
    virtual unsigned int SampleCount() = 0;

protected:
    ~AudioDecoder() = default;
};

namespace vell_audio {

// The memory the read callback serves.
struct ReadBuffer {
    const unsigned char* data = nullptr;  // not owned
    long long size = 0;
    long long position = 0;
};

class VELL_AUDIO_EXPORT OggVorbisDecoder : public AudioDecoder {
public:
    static const unsigned char TargetPCMBitsPerChannel_;

    // Opens the stream. Throws OggVorbisDecodeError when it is not Ogg Vorbis.
    OggVorbisDecoder(const unsigned char* data, long long size);
    OggVorbisDecoder(OggVorbisDecoder&&) noexcept;
    OggVorbisDecoder& operator=(OggVorbisDecoder&&) noexcept;
    OggVorbisDecoder(const OggVorbisDecoder&) = delete;
    OggVorbisDecoder& operator=(const OggVorbisDecoder&) = delete;
    ~OggVorbisDecoder();

    unsigned char BitsPerChannel() override { return bitsPerChannel_; }
    unsigned short ChannelCount() override { return channelCount_; }
    // Decodes the whole stream. Throws OggVorbisDecodeError on a broken stream,
    // NoAudioError when no audio decodes from it.
    std::vector<unsigned char> Decode() override;
    // After Decode: empty when the audio is whole; otherwise where it breaks off
    // or is damaged, a predicate for the operator (OggVorbisStreamVerdict::fault).
    const std::string& Damage() const { return damage_; }
    unsigned int SampleRateHz() override { return sampleRateHz_; }
    unsigned int SampleCount() override { return sampleCount_; }
    long long EstimatedPcmSize() const { return estimatedPcmSize_; }
    // How many threads the next Decode may use (1, the default: the calling thread only).
    void UseThreads(int count) { decodeThreads_ = count; }
    // How many frame ranges the last Decode decoded at once (1: from start to end).
    int RangesDecoded() const { return rangesDecoded_; }

    // The memory read callback (vorbisfile's read function).
    static size_t ReadCallback(void* destination, size_t itemSize, size_t itemCount, void* source);

private:
    std::vector<unsigned char> DecodeFrames_();

    struct StreamDeleter {
        void operator()(OggVorbis_File* file) const;
    };

    unsigned char bitsPerChannel_ = 16;
    unsigned short channelCount_ = 0;
    unsigned int sampleRateHz_ = 0;
    unsigned int sampleCount_ = 0;
    long long estimatedPcmSize_ = 0;
    long long declaredFrames_ = 0;   // the last page's frame count; 0 when unknown
    long long declaredPcmSize_ = 0;  // from the last page's frame count, bounded; 0 when unknown
    int decodeThreads_ = 1;
    int rangesDecoded_ = 0;
    std::string damage_;
    std::unique_ptr<OggVorbis_File, StreamDeleter> stream_;
    std::unique_ptr<ReadBuffer> readSource_;
};

}  // namespace vell_audio
