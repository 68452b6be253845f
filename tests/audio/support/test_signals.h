#pragma once

// The synthetic signals the engine's tests and benchmarks play, the Ogg Vorbis
// writer they encode them with, and a temporary directory for the files.

#include <string>
#include <vector>

#include "ogg_writer.h"

namespace vell_audio_test {

using vell_test::WriteOggVorbis;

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
