#pragma once

// Whether an Ogg Vorbis stream holds its audio to its end, judged by going
// through every byte of it: every byte lies in a page whose checksum holds, the
// pages belong to one stream and none is missing, the last one marks the
// stream's end, the headers are ones the decoder accepts and every audio packet
// passes the decoder's first stage (its type, mode and window flags). The later
// stages of decoding a packet (floor, residue, transform, overlap, output) never
// refuse a packet that passed the first one, so they are not run: a stream that
// passes decodes to its end, at a small fraction of a decode's cost.
//
// vorbisfile itself passes over bytes that are not pages, pages that fail their
// checksum and packets it cannot decode without a word, so a decode alone cannot
// tell a whole song from one that breaks off.
//
// Any thread but the audio threads; nothing is shared between calls.

#include <atomic>
#include <string>

#include "vell_audio_export.h"

namespace vell_audio {

struct OggVorbisStreamVerdict {
    // Empty when the stream is whole; otherwise what is wrong with it, as a
    // predicate for the operator ("holds no audio after its headers"), to follow
    // "it" or "its audio file".
    std::string fault;
    // Whether the audio ran whole up to the page that marks the stream's end
    // (something after that end leaves the audio whole, though not the file).
    bool audioWhole = false;
    // The frames of audio that decode before the fault; all of them when the
    // audio is whole.
    long long framesBeforeFault = 0;
    // The frames the audio packets walked through hold, whatever the last page's
    // position says (a decode gives them all).
    long long framesInPackets = 0;
    unsigned channelCount = 0;
    unsigned sampleRateHz = 0;
    // The walk was told to stop before the end: nothing above is known.
    bool stopped = false;
};

// The `size` bytes at `data`, one whole file.
VELL_AUDIO_EXPORT OggVorbisStreamVerdict CheckOggVorbisStream(const unsigned char* data, long long size);

// The file at `path` (UTF-8), read in pieces, so memory stays small whatever its
// size. Throws AudioSampleContentError when the file cannot be opened or read.
// When `stop` becomes true the walk ends within a page and says it stopped.
VELL_AUDIO_EXPORT OggVorbisStreamVerdict CheckOggVorbisFile(const std::string& path,
                                                            const std::atomic<bool>* stop = nullptr);

}  // namespace vell_audio
