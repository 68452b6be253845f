#pragma once
// Records what the PulseAudio test sink plays (its monitor, through parec) and
// tells which known tone sounded when.

#include <string>
#include <vector>

namespace player_test {

class SinkRecorder {
public:
    // Starts parec on the monitor of $VELL_TEST_SINK; waits until it records.
    SinkRecorder();
    ~SinkRecorder();
    // Stops parec (SIGINT) and returns the recorded interleaved stereo frames (48 kHz).
    std::vector<short> Stop();

    static bool Available();  // a test sink and parec are there

private:
    std::string file_;
    int pid_ = -1;
};

struct Tone {
    std::string label;
    double frequency;
};

struct ToneRun {
    std::string label;  // "" for silence
    double start;       // seconds from the start of the recording
    double duration;
};

// The tones heard, in order: consecutive analysis windows of the same tone
// merged, runs shorter than minSeconds dropped and their neighbours joined.
std::vector<ToneRun> HeardTones(const std::vector<short>& frames, const std::vector<Tone>& candidates,
                                double minSeconds = 0.06);
// Only the labels of the runs that are not silence.
std::vector<std::string> Labels(const std::vector<ToneRun>& runs);
std::string Describe(const std::vector<ToneRun>& runs);

}  // namespace player_test
