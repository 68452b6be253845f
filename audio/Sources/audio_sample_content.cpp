/*
 * Holds one song's 16-bit PCM and serves it by frame range from either of two sources. Load
 * decodes the whole file into frames_, while LoadStreaming normally sets up a StreamedVorbisDecode
 * that supplies frames as it works; Assign takes finished PCM. A non-null streamed_ decides the
 * source for reads and for damage reports, so each way of filling the object must set or reset it
 * along with the format fields.
 */
#include "audio_sample_content.h"

#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>

#include <vorbis/vorbisfile.h>

#include "audio_errors.h"
#include "audio_format_check.h"
#include "ogg_vorbis_decoder.h"
#include "ogg_vorbis_stream_check.h"
#include "streamed_vorbis_decode.h"

namespace vell_audio {

AudioSampleContent::AudioSampleContent(AudioSampleContent&& other) noexcept { *this = std::move(other); }

AudioSampleContent& AudioSampleContent::operator=(AudioSampleContent&& other) noexcept {
    // Without this, a self-move would go on to clear the object's own data below.
    if (this == &other) return *this;
    frames_ = std::move(other.frames_);
    streamed_ = std::move(other.streamed_);
    sourcePath_ = std::move(other.sourcePath_);
    damage_ = std::move(other.damage_);
    bitsPerChannel_ = other.bitsPerChannel_;
    channelCount_ = other.channelCount_;
    sampleRateHz_ = other.sampleRateHz_;
    sampleCount_ = other.sampleCount_;
    // The zeroed count makes Read on the moved-from object return 0 frames. streamed_ needs no
    // reset, because a moved-from shared_ptr is null.
    other.frames_.clear();
    other.sourcePath_.clear();
    other.damage_.clear();
    other.bitsPerChannel_ = 0;
    other.channelCount_ = 0;
    other.sampleRateHz_ = 0;
    other.sampleCount_ = 0;
    return *this;
}

unsigned char AudioSampleContent::GetBytesPerSample() const {
    // The size of one frame across all channels: 16 / 8 * 2 gives 4 for stereo.
    return static_cast<unsigned char>(bitsPerChannel_ / 8 * channelCount_);
}

// Reports the frames delivered through *frameCount and returns the bytes. Near the end the request
// is cut: in a stereo song of 1,000 frames, asking for 100 at frame 990 delivers 10 frames and
// returns 40.
unsigned int AudioSampleContent::Read(long long startFrame, long long* frameCount, void* destination) const {
    if (startFrame < 0 || *frameCount <= 0 || startFrame >= static_cast<long long>(sampleCount_)) {
        *frameCount = 0;
        return 0;
    }
    const long long left = static_cast<long long>(sampleCount_) - startFrame;
    if (*frameCount > left) *frameCount = left;
    const size_t frameBytes = GetBytesPerSample();
    const size_t bytes = static_cast<size_t>(*frameCount) * frameBytes;
    // The range is already cut to the song's length here, so the streamed decode is not asked for
    // frames past the end.
    if (streamed_) {
        streamed_->Read(startFrame, *frameCount, destination);
        return static_cast<unsigned int>(bytes);
    }
    std::memcpy(destination, frames_.data() + static_cast<size_t>(startFrame) * frameBytes, bytes);
    return static_cast<unsigned int>(bytes);
}

std::vector<unsigned char> AudioSampleContent::ReadFile_(const std::string& path) {
    std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(path.c_str(), "rb"), &std::fclose);
    char message[4096];
    if (!file) {
        std::snprintf(message, sizeof message, "Error opening audio file %s.", path.c_str());
        throw AudioSampleContentError(message);
    }
    std::vector<unsigned char> bytes;
    bool readFailed = std::fseek(file.get(), 0, SEEK_END) != 0;
    const long size = readFailed ? -1 : std::ftell(file.get());
    // The short-circuit keeps the first failure and skips the later seeks, so size is used only
    // when it is valid.
    readFailed = readFailed || size < 0 || std::fseek(file.get(), 0, SEEK_SET) != 0;
    if (!readFailed) {
        bytes.resize(static_cast<size_t>(size));
        // A short read counts as failure. An empty file passes, since 0 bytes were wanted, and is
        // left for the decoder to judge.
        readFailed = std::fread(bytes.data(), 1, bytes.size(), file.get()) != bytes.size();
    }
    if (readFailed) {
        std::snprintf(message, sizeof message, "Error opening audio file %s.", path.c_str());
        throw AudioSampleContentError(message);
    }
    return bytes;
}

void AudioSampleContent::DecodeWhole_(const std::vector<unsigned char>& bytes, int decodeThreads) {
    OggVorbisDecoder decoder(bytes.data(), static_cast<long long>(bytes.size()));
    // The thread count has to be set before Decode, and the format and damage are read from the
    // decoder after it.
    decoder.UseThreads(decodeThreads);
    frames_ = decoder.Decode();
    bitsPerChannel_ = decoder.BitsPerChannel();
    channelCount_ = decoder.ChannelCount();
    sampleRateHz_ = decoder.SampleRateHz();
    sampleCount_ = decoder.SampleCount();
    damage_ = decoder.Damage();
}

void AudioSampleContent::Load(const std::string& path, int decodeThreads) {
    sourcePath_ = path;
    // Drops any earlier streamed song, which Read would otherwise prefer to frames_.
    streamed_.reset();
    DecodeWhole_(ReadFile_(path), decodeThreads);
}

// Uses the streamed decode when the headers give a usable length, and falls back to decoding the
// whole file when they do not. A declared length over the memory bound is refused before any audio
// is decoded.
void AudioSampleContent::LoadStreaming(const std::string& path, long long firstFrame, int decodeThreads) {
    sourcePath_ = path;
    streamed_.reset();
    // The headers and the last page tell the format and length; the decode
    // starts at once, and the walk through every page that judges the stream
    // follows its first block, beside it.
    long long frames = 0;
    int channels = 0;
    long rate = 0;
    {
        OggVorbis_File file{};
        if (ov_fopen(path.c_str(), &file) == 0) {
            const vorbis_info* info = ov_info(&file, -1);
            // Files that cannot be seeked or that chain several streams leave frames at 0 and so
            // take the whole decode; a chained stream may change channels or rate partway, which
            // one set of format fields cannot describe.
            if (info != nullptr && ov_seekable(&file) && ov_streams(&file) == 1 && info->channels > 0 && info->rate > 0) {
                // May be negative on error, which the test for frames <= 0 below also sends to the
                // whole decode.
                frames = ov_pcm_total(&file, -1);
                channels = info->channels;
                rate = info->rate;
            }
            ov_clear(&file);
        }
    }
    AudioFileFormat declared;
    declared.channelCount = static_cast<unsigned short>(channels);
    declared.sampleRateHz = static_cast<unsigned int>(rate);
    declared.declaredFrames = frames;
    if (std::string tooLong = SongTooLongReason(declared); frames > 0 && !tooLong.empty())
        throw SongTooLongError(tooLong);
    // The upper limit keeps the cast to sampleCount_ below from losing bits. A file that did not
    // open also arrives here, with 0 frames, and ReadFile_ reports it if it cannot be opened there
    // either.
    if (frames <= 0 || frames > static_cast<long long>(std::numeric_limits<unsigned int>::max())) {
        // Decoded whole, which says what is wrong with it.
        DecodeWhole_(ReadFile_(path), decodeThreads);
        return;
    }
    streamed_ = std::make_shared<StreamedVorbisDecode>(path, channels, static_cast<unsigned>(rate), frames, firstFrame);
    frames_.clear();
    bitsPerChannel_ = 16;
    channelCount_ = static_cast<unsigned short>(channels);
    sampleRateHz_ = static_cast<unsigned int>(rate);
    // This is the declared length, not the number of frames decoded so far.
    sampleCount_ = static_cast<unsigned int>(frames);
    damage_.clear();
}

std::string AudioSampleContent::GetDamage() const { return streamed_ ? streamed_->Damage() : damage_; }

// For a song held whole, -1 means no damage; otherwise the answer is the end of the decoded
// frames.
long long AudioSampleContent::GetDamageFrame() const {
    if (streamed_) return streamed_->DamageFrame();
    return damage_.empty() ? -1 : static_cast<long long>(sampleCount_);
}

std::string AudioSampleContent::GetRefusal() const { return streamed_ ? streamed_->Refusal() : std::string(); }

// With a whole song the damage is already known, so tell runs at once on the caller's thread, and
// not at all when there is none.
void AudioSampleContent::WhenFound(std::function<void()> tell) const {
    if (streamed_)
        streamed_->WhenFound(std::move(tell));
    else if (!damage_.empty() && tell)
        tell();
}

void AudioSampleContent::AwaitFrame(long long frame) const {
    // A song held whole has all its frames in memory, so there is nothing to wait for.
    if (streamed_) streamed_->AwaitFrame(frame);
}

long long AudioSampleContent::ReadsThatWaited() { return StreamedVorbisDecode::ReadsThatWaited(); }

// Takes 16-bit interleaved PCM and replaces whatever the object held, streamed or whole.
void AudioSampleContent::Assign(std::vector<unsigned char> frames, unsigned short channelCount,
                                unsigned int sampleRateHz, const std::string& sourcePath) {
    bitsPerChannel_ = 16;
    channelCount_ = channelCount;
    sampleRateHz_ = sampleRateHz;
    const size_t frameBytes = static_cast<size_t>(channelCount) * 2;
    sampleCount_ = frameBytes == 0 ? 0 : static_cast<unsigned int>(frames.size() / frameBytes);
    // Cuts off a trailing partial frame so that the buffer matches sampleCount_, which Read relies
    // on: 1,003 bytes of stereo make 250 frames and keep 1,000 bytes. Zero channels leave an empty
    // song.
    frames.resize(static_cast<size_t>(sampleCount_) * frameBytes);
    frames_ = std::move(frames);
    streamed_.reset();
    sourcePath_ = sourcePath;
    damage_.clear();
}

}  // namespace vell_audio
