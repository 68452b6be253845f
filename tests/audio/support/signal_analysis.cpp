/*
 * Measures recorded samples with plain scans over one channel of doubles. Channel pulls that
 * channel out of interleaved frames, and the other functions take its result. The ranges given to
 * Frequency and LargestStep are clamped to the signal, so a caller may pass bounds beyond its
 * ends.
 */
#include "signal_analysis.h"

#include <algorithm>
#include <cmath>

namespace vell_audio_test {

std::vector<double> Channel(const std::vector<short>& interleaved, int channels, int channel) {
    // The division drops an incomplete last frame: five stereo shorts give two values.
    std::vector<double> out(interleaved.size() / static_cast<size_t>(channels));
    for (size_t i = 0; i < out.size(); ++i) out[i] = interleaved[i * static_cast<size_t>(channels) + static_cast<size_t>(channel)];
    return out;
}

std::pair<long long, long long> SoundingRange(const std::vector<double>& signal, double threshold) {
    long long first = -1, last = -1;
    for (size_t i = 0; i < signal.size(); ++i) {
        // Quiet gaps inside the sound do not split the range: 0, 5, 0, 7, 0 with threshold 1 gives
        // {1, 4}.
        if (std::fabs(signal[i]) > threshold) {
            if (first < 0) first = static_cast<long long>(i);
            last = static_cast<long long>(i) + 1;
        }
    }
    return {first, last};
}

double Frequency(const std::vector<double>& signal, int rate, long long from, long long to) {
    // The loop looks back one sample, so it cannot start at index 0.
    from = std::max<long long>(from, 1);
    to = std::min<long long>(to, static_cast<long long>(signal.size()));
    double firstCrossing = -1, lastCrossing = -1;
    long long crossings = 0;
    for (long long i = from; i < to; ++i) {
        const double a = signal[static_cast<size_t>(i - 1)], b = signal[static_cast<size_t>(i)];
        if (a < 0 && b >= 0) {
            // The crossing is placed between samples: -1 at index 9 and 3 at index 10 give 9.25.
            const double position = static_cast<double>(i - 1) + (-a) / (b - a);
            if (firstCrossing < 0) firstCrossing = position;
            lastCrossing = position;
            ++crossings;
        }
    }
    if (crossings < 2) return 0;
    // Crossings enclose one period fewer than their number: 11 crossings spread over 1000 samples
    // at 44100 Hz give 441 Hz.
    return static_cast<double>(crossings - 1) * rate / (lastCrossing - firstCrossing);
}

double LargestStep(const std::vector<double>& signal, long long from, long long to) {
    double largest = 0;
    from = std::max<long long>(from, 0);
    // Each step reads the following sample, so the end stays one short of the size. An empty
    // signal gives -1 here, and the result is 0.
    to = std::min<long long>(to, static_cast<long long>(signal.size()) - 1);
    for (long long i = from; i < to; ++i)
        largest = std::max(largest, std::fabs(signal[static_cast<size_t>(i + 1)] - signal[static_cast<size_t>(i)]));
    return largest;
}

}  // namespace vell_audio_test
