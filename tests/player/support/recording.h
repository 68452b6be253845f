#pragma once
// Records what the PulseAudio test sink plays (its monitor, through parec) and
// tells which known tone sounded when.

#include <chrono>
#include <string>
#include <vector>

namespace player_test {

// A null sink of this test alone (so tests that run at the same time never hear
// each other), made on the test server and removed again.
class PrivateSink {
public:
    PrivateSink();
    ~PrivateSink();
    const std::string& name() const { return name_; }

private:
    std::string name_;
    int module_ = -1;
};

class SinkRecorder {
public:
    // Starts parec on the monitor of the sink; waits until it records. A
    // latency of 0 leaves parec at its default (a long buffer, which the
    // server may answer by raising the sink's latency for every client).
    // `server`: the server's address when it is not PULSE_SERVER's.
    explicit SinkRecorder(const std::string& sink, int latencyMs = 10, const std::string& server = {});
    ~SinkRecorder();
    // Stops parec (SIGINT) and returns the recorded interleaved stereo frames (48 kHz).
    std::vector<short> Stop();

    static bool Available();  // a test sink and parec are there

private:
    std::string file_;
    int pid_ = -1;
};

// Plays a short click on `sink` from a bare client of the sound server and
// returns when its first frame is heard, from the client's own latency report;
// with FindClick it ties a recording's frames to the clock.
std::chrono::steady_clock::time_point PlayCalibrationClick(const std::string& sink);
// Index of the first frame at or after `from` louder than half of full scale; -1 when none.
long long FindClick(const std::vector<short>& frames, long long from = 0);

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

// Where in a sweep song (SongSpec::sweep) the first sound of a recording
// began, in seconds of the song, told by the sweep's frequency a tenth of a
// second after it; -1 when nothing sounds or the sound is too short to tell.
double HeardSweepStart(const std::vector<short>& frames);

// Where in a sweep song each 20 ms of a recording was, in seconds of the song
// (-1 where it is silent or too short to tell), and when in the recording.
struct SweepPoint {
    double at;
    double song;
};
std::vector<SweepPoint> SweepTrack(const std::vector<short>& frames);

// The level of a steady tone in a recording: the median RMS of its 20 ms
// windows that are not silent (short clicks over the tone fall out of the
// median); 0 when fewer than ten windows sound.
double ToneLevel(const std::vector<short>& frames);

}  // namespace player_test
