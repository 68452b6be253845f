#pragma once

// Writes Ogg Vorbis files for tests and benchmarks (libvorbisenc), and makes
// the synthetic signals they play.

#include <string>
#include <vector>

namespace vell_audio_test {

// Encodes interleaved 16-bit frames as an Ogg Vorbis file at the given quality
// (0.0 to 1.0). Throws std::runtime_error on failure.
void WriteOggVorbis(const std::string& path, const std::vector<short>& interleaved, int channels, int rate,
                    float quality = 0.6f);

// A sine of the given frequency and amplitude (0..1) on every channel.
std::vector<short> Sine(double frequency, double amplitude, int channels, int rate, long long frames);

// Frames numbered so every frame is recognisable: channel c of frame i holds
// (i mod 30000) + c, so a test can tell which song frame came out where.
std::vector<short> Ramp(int channels, long long frames);

// A temporary directory removed when the object dies.
class TempDir {
public:
    TempDir();
    ~TempDir();
    const std::string& path() const { return path_; }
    std::string file(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

}  // namespace vell_audio_test
