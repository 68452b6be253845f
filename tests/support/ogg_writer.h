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

}  // namespace vell_test
