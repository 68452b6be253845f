#pragma once

// What the engine can play, and a look at a song file's format without decoding
// it: the player checks every song of a show when it opens the show, so a song
// it cannot play is known before the performance reaches it.
//
// Both functions may be called from any thread except the audio threads (the
// probe reads the file's first pages).

#include <string>

#include "vell_audio_export.h"

namespace vell_audio {

struct AudioFileFormat {
    unsigned short channelCount = 0;
    unsigned int sampleRateHz = 0;
};

// Reads only the headers of the Ogg Vorbis file at `path` (UTF-8). Throws
// AudioSampleContentError when the file cannot be opened, OggVorbisDecodeError
// when it is not Ogg Vorbis.
VELL_AUDIO_EXPORT AudioFileFormat ProbeOggVorbisFile(const std::string& path);

// Empty when an output chain can play content of this format; otherwise the
// reason, in words for the operator. Any channel count from one up plays (mono
// on every output channel); the sound server mixes the rate to the device's.
VELL_AUDIO_EXPORT std::string UnplayableFormatReason(unsigned bitsPerChannel, unsigned channelCount,
                                                     unsigned sampleRateHz);

}  // namespace vell_audio
