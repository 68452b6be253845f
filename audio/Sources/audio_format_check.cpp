#include "audio_format_check.h"

#include <pulse/sample.h>
#include <vorbis/vorbisfile.h>

#include <cstdio>

#include "audio_errors.h"

namespace vell_audio {

AudioFileFormat ProbeOggVorbisFile(const std::string& path) {
    FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) throw AudioSampleContentError("Error opening audio file " + path + ".");
    OggVorbis_File stream;
    // A partial open reads the three header packets and no audio.
    if (ov_test(file, &stream, nullptr, 0) != 0) {
        std::fclose(file);  // ov_test leaves a file it refused to the caller
        throw OggVorbisDecodeError("The file " + path + " is not an Ogg Vorbis stream.");
    }
    AudioFileFormat format;
    if (const vorbis_info* info = ov_info(&stream, -1)) {
        format.channelCount = info->channels > 0 ? static_cast<unsigned short>(info->channels) : 0;
        format.sampleRateHz = info->rate > 0 ? static_cast<unsigned int>(info->rate) : 0;
    }
    ov_clear(&stream);  // closes the file
    return format;
}

std::string UnplayableFormatReason(unsigned bitsPerChannel, unsigned channelCount, unsigned sampleRateHz) {
    if (bitsPerChannel != 16)
        return "The audio has " + std::to_string(bitsPerChannel) + " bits per channel; only 16 can be played.";
    if (channelCount < 1 || channelCount > PA_CHANNELS_MAX)
        return "The audio has " + std::to_string(channelCount) + " channels; 1 to " + std::to_string(PA_CHANNELS_MAX) +
               " can be played.";
    if (sampleRateHz < 8000 || sampleRateHz > PA_RATE_MAX)
        return "The audio's sample rate of " + std::to_string(sampleRateHz) + " Hz cannot be played.";
    return {};
}

}  // namespace vell_audio
