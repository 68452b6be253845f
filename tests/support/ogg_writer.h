#pragma once

// Writes Ogg Vorbis files for tests and benchmarks of every module (libvorbisenc).

#include <string>
#include <vector>

namespace vell_test {

// Encodes interleaved 16-bit frames as an Ogg Vorbis file at the given quality
// (0.0 to 1.0). Throws std::runtime_error when the encoder refuses the format or
// the file cannot be written.
void WriteOggVorbis(const std::string& path, const std::vector<short>& interleaved, int channels, int rate,
                    float quality = 0.6f);

// Writes a whole Ogg Vorbis song of about `bytes` bytes (within a few pages)
// without encoding all of it: a clip of music is encoded once (stereo, 48 kHz,
// at `quality`) and its audio packets are repeated, each page's position counted on,
// to the size; the last page ends the stream. For benchmarks of large songs. Throws
// std::runtime_error when a file cannot be written or read.
void WriteLongOggVorbis(const std::string& path, long long bytes, float quality = 0.4f);

// The same with a clip of the caller's (interleaved 16-bit frames), encoded once
// and repeated to about `frames` frames: a long song whose sound the caller knows.
void WriteRepeatedOggVorbis(const std::string& path, const std::vector<short>& clip, int channels, int rate,
                            long long frames);

// Writes a whole Ogg Vorbis song of silence, cheaply whatever its length (a few
// bytes a packet): a second of silence is encoded once and repeated to about
// `frames` frames, and the last page gives exactly `frames` as its position (or
// `lastPosition`, a position that need not be true, when that is 0 or more).
void WriteSilentOggVorbis(const std::string& path, long long frames, int channels, int rate,
                          long long lastPosition = -1);

}  // namespace vell_test
