#pragma once

// Measurements on recorded audio: where the sound starts and ends, its
// frequency (zero crossings, interpolated), and the largest sample-to-sample
// step (a click).

#include <vector>

namespace vell_audio_test {

// One channel of interleaved frames.
std::vector<double> Channel(const std::vector<short>& interleaved, int channels, int channel);
// First and one-past-last index whose magnitude exceeds the threshold; {-1,-1} when none.
std::pair<long long, long long> SoundingRange(const std::vector<double>& signal, double threshold);
// Frequency in Hz from the rising zero crossings between from and to.
double Frequency(const std::vector<double>& signal, int rate, long long from, long long to);
// Largest |x[i+1] - x[i]| between from and to.
double LargestStep(const std::vector<double>& signal, long long from, long long to);

}  // namespace vell_audio_test
