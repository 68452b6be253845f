/*
 * Generates interleaved test signals and manages a scratch directory whose lifetime follows its
 * object. Both generators compute each sample from its frame number alone, so the same arguments
 * give the same data.
 */
#include "test_signals.h"

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>

namespace vell_audio_test {

std::vector<short> Sine(double frequency, double amplitude, int channels, int rate, long long frames) {
    std::vector<short> out(static_cast<size_t>(frames * channels));
    for (long long i = 0; i < frames; ++i) {
        // Amplitude 1 peaks at 32767, the largest short; a higher value would not fit.
        const double v = amplitude * 32767.0 * std::sin(2.0 * M_PI * frequency * static_cast<double>(i) / rate);
        for (int c = 0; c < channels; ++c) out[static_cast<size_t>(i * channels + c)] = static_cast<short>(std::lround(v));
    }
    return out;
}

std::vector<short> Ramp(int channels, long long frames) {
    std::vector<short> out(static_cast<size_t>(frames * channels));
    for (long long i = 0; i < frames; ++i)
        for (int c = 0; c < channels; ++c) out[static_cast<size_t>(i * channels + c)] = static_cast<short>(i % 30000 + c);
    return out;
}

TempDir::TempDir() {
    char pattern[] = "/tmp/vell-audio-test.XXXXXX";
    // mkdtemp replaces the X characters in place, so the pattern must be a writable array.
    const char* made = mkdtemp(pattern);
    if (!made) throw std::runtime_error("mkdtemp failed");
    path_ = made;
}

TempDir::~TempDir() {
    std::error_code ignored;
    // The error_code overload reports failure without throwing, which a destructor must not do.
    std::filesystem::remove_all(path_, ignored);
}

}  // namespace vell_audio_test
