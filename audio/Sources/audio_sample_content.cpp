#include "audio_sample_content.h"

#include <cstdio>
#include <cstring>
#include <memory>

#include "audio_errors.h"
#include "ogg_vorbis_decoder.h"

namespace vell_audio {

AudioSampleContent::AudioSampleContent(AudioSampleContent&& other) noexcept { *this = std::move(other); }

AudioSampleContent& AudioSampleContent::operator=(AudioSampleContent&& other) noexcept {
    if (this == &other) return *this;
    frames_ = std::move(other.frames_);
    sourcePath_ = std::move(other.sourcePath_);
    damage_ = std::move(other.damage_);
    bitsPerChannel_ = other.bitsPerChannel_;
    channelCount_ = other.channelCount_;
    sampleRateHz_ = other.sampleRateHz_;
    sampleCount_ = other.sampleCount_;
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
    return static_cast<unsigned char>(bitsPerChannel_ / 8 * channelCount_);
}

unsigned int AudioSampleContent::Read(long long startFrame, long long* frameCount, void* destination) const {
    if (startFrame < 0 || *frameCount <= 0 || startFrame >= static_cast<long long>(sampleCount_)) {
        *frameCount = 0;
        return 0;
    }
    const long long left = static_cast<long long>(sampleCount_) - startFrame;
    if (*frameCount > left) *frameCount = left;
    const size_t frameBytes = GetBytesPerSample();
    const size_t bytes = static_cast<size_t>(*frameCount) * frameBytes;
    std::memcpy(destination, frames_.data() + static_cast<size_t>(startFrame) * frameBytes, bytes);
    return static_cast<unsigned int>(bytes);
}

void AudioSampleContent::Load(const std::string& path, int decodeThreads) {
    sourcePath_ = path;
    std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(path.c_str(), "rb"), &std::fclose);
    char message[4096];
    if (!file) {
        std::snprintf(message, sizeof message, "Error opening audio file %s.", path.c_str());
        throw AudioSampleContentError(message);
    }
    std::vector<unsigned char> bytes;
    bool readFailed = std::fseek(file.get(), 0, SEEK_END) != 0;
    const long size = readFailed ? -1 : std::ftell(file.get());
    readFailed = readFailed || size < 0 || std::fseek(file.get(), 0, SEEK_SET) != 0;
    if (!readFailed) {
        bytes.resize(static_cast<size_t>(size));
        readFailed = std::fread(bytes.data(), 1, bytes.size(), file.get()) != bytes.size();
    }
    if (readFailed) {
        std::snprintf(message, sizeof message, "Error opening audio file %s.", path.c_str());
        throw AudioSampleContentError(message);
    }
    file.reset();

    OggVorbisDecoder decoder(bytes.data(), static_cast<long long>(bytes.size()));
    decoder.UseThreads(decodeThreads);
    frames_ = decoder.Decode();
    bitsPerChannel_ = decoder.BitsPerChannel();
    channelCount_ = decoder.ChannelCount();
    sampleRateHz_ = decoder.SampleRateHz();
    sampleCount_ = decoder.SampleCount();
    damage_ = decoder.Damage();
}

void AudioSampleContent::Assign(std::vector<unsigned char> frames, unsigned short channelCount,
                                unsigned int sampleRateHz, const std::string& sourcePath) {
    bitsPerChannel_ = 16;
    channelCount_ = channelCount;
    sampleRateHz_ = sampleRateHz;
    const size_t frameBytes = static_cast<size_t>(channelCount) * 2;
    sampleCount_ = frameBytes == 0 ? 0 : static_cast<unsigned int>(frames.size() / frameBytes);
    frames.resize(static_cast<size_t>(sampleCount_) * frameBytes);
    frames_ = std::move(frames);
    sourcePath_ = sourcePath;
    damage_.clear();
}

}  // namespace vell_audio
