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
    // The frames the stream's last page says it holds; -1 when the file's tail
    // holds no page of the stream that gives a position.
    long long declaredFrames = -1;
};

// The most decoded audio one song may take as the engine holds it (16-bit PCM):
// about 3 h 22 min at 44.1 kHz stereo. A longer song would hold gigabytes of
// memory for one song and take minutes to decode.
inline constexpr long long kLargestSongPcmBytes = 2LL << 30;

// Reads only the headers of the Ogg Vorbis file at `path` (UTF-8) and its last
// page (from the file's tail): no audio is decoded, and a file of any size costs
// two small reads. Throws AudioSampleContentError when the file cannot be opened,
// OggVorbisDecodeError when it is not Ogg Vorbis.
VELL_AUDIO_EXPORT AudioFileFormat ProbeOggVorbisFile(const std::string& path);

// Empty when the length the file declares decodes within kLargestSongPcmBytes (or
// is not known); otherwise the reason, in words for the operator, to follow
// "cannot be played: " (no full stop).
VELL_AUDIO_EXPORT std::string SongTooLongReason(const AudioFileFormat& format);

// The reason for a song whose decode passed kLargestSongPcmBytes at
// `format.declaredFrames` frames, its true length not known: to follow "cannot be
// played: " (no full stop).
VELL_AUDIO_EXPORT std::string SongPastBoundReason(const AudioFileFormat& format);

// Empty when an output chain can play content of this format; otherwise the
// reason, in words for the operator. Any channel count from one up plays (mono
// on every output channel); the sound server mixes the rate to the device's.
VELL_AUDIO_EXPORT std::string UnplayableFormatReason(unsigned bitsPerChannel, unsigned channelCount,
                                                     unsigned sampleRateHz);

}  // namespace vell_audio
