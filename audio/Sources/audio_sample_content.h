#pragma once

// One song decoded to PCM in memory: interleaved signed 16-bit little-endian
// frames with their format. Made by CreateAudioSampleContent, owned by the
// caller. A loaded content never changes; Read and the accessors are const and
// may be called from several threads at once (Read copies, never allocates).
// A content loaded by LoadStreaming knows its format and length at once and
// decodes beside its reader (streamed_vorbis_decode.h): Read then waits for
// frames not decoded yet, and damage is found beside it too (WhenFound).

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "vell_audio_export.h"

namespace vell_audio {

class VELL_AUDIO_EXPORT AudioSampleContent {
public:
    AudioSampleContent() = default;
    AudioSampleContent(const AudioSampleContent&) = default;
    AudioSampleContent(AudioSampleContent&& other) noexcept;
    AudioSampleContent& operator=(const AudioSampleContent&) = default;
    AudioSampleContent& operator=(AudioSampleContent&& other) noexcept;

    unsigned char GetBitsPerChannel() const { return bitsPerChannel_; }
    unsigned short GetChannelCount() const { return channelCount_; }
    unsigned int GetSampleRateHz() const { return sampleRateHz_; }
    unsigned int GetSampleCount() const { return sampleCount_; }
    // Bytes of one frame.
    unsigned char GetBytesPerSample() const;
    // A song's audio starts at its first tick.
    unsigned int GetAudioStartOffsetTicks() const { return 0; }
    const std::string& GetSourcePath() const { return sourcePath_; }
    // Empty when the file's audio is whole (or, while it streams, no damage is
    // found yet); otherwise where it breaks off or is damaged, as
    // OggVorbisStreamVerdict::fault words. Decoded whole, the content holds what
    // decoded; streamed, what cannot be read there reads as silence and the rest
    // plays in its place.
    std::string GetDamage() const;
    // The frames of audio before that damage (the sample count for a content
    // decoded whole); -1 without damage.
    long long GetDamageFrame() const;
    // Empty while the song may play; otherwise why not (its audio holds more than
    // a song may take, found while it streams), to follow "cannot be played: ".
    std::string GetRefusal() const;
    // `tell` runs once when damage or a refusal is found: at once on the caller
    // when known already, else later on a thread of the decode (never for a
    // content with neither). It must not wait for anything the caller holds.
    void WhenFound(std::function<void()> tell) const;

    // Copies up to *frameCount frames from startFrame on into destination (which
    // has room for *frameCount frames); *frameCount becomes the frames copied.
    // Returns the bytes copied.
    unsigned int Read(long long startFrame, long long* frameCount, void* destination) const;

    // Reads and decodes the file at `path` (UTF-8), on up to `decodeThreads`
    // threads (see OggVorbisDecoder::UseThreads). Throws AudioSampleContentError
    // when the file cannot be opened, OggVorbisDecodeError when it cannot be decoded
    // (NoAudioError when no audio decodes from it).
    void Load(const std::string& path, int decodeThreads = 1);

    // Like Load, but where the stream is seekable and its last page gives its
    // length, it returns once the headers are read and decodes on a thread of its
    // own from `firstFrame` on (see AwaitFrame), its pages walked beside (see
    // WhenFound); other streams are decoded whole here, as Load does. Throws as
    // Load does, and SongTooLongError when the last page gives a length past the
    // bound.
    void LoadStreaming(const std::string& path, long long firstFrame, int decodeThreads = 1);
    // Waits until the frame is decoded (at once for a content decoded whole).
    void AwaitFrame(long long frame) const;
    // Reads, in this process, that had to wait for frames not decoded yet (a
    // jump into a part of a song still loading).
    static long long ReadsThatWaited();

    // Takes already decoded frames (for tools and tests that synthesise audio).
    void Assign(std::vector<unsigned char> frames, unsigned short channelCount, unsigned int sampleRateHz,
                const std::string& sourcePath = {});

private:
    static std::vector<unsigned char> ReadFile_(const std::string& path);
    void DecodeWhole_(const std::vector<unsigned char>& bytes, int decodeThreads);

    std::vector<unsigned char> frames_;
    std::shared_ptr<class StreamedVorbisDecode> streamed_;
    unsigned char bitsPerChannel_ = 0;
    unsigned short channelCount_ = 0;
    unsigned int sampleRateHz_ = 0;
    unsigned int sampleCount_ = 0;
    std::string sourcePath_;
    std::string damage_;
};

}  // namespace vell_audio
