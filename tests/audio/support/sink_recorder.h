#pragma once

// Records the test sink's monitor with parec while a test plays into the sink,
// and reads the recording back as interleaved 16-bit frames. parec is stopped
// with SIGINT so the file is complete.

#include <string>
#include <sys/types.h>
#include <vector>

namespace vell_audio_test {

// The sink the tests play into (VELL_TEST_SINK), or "" when no test server runs.
std::string TestSink();

class SinkRecorder {
public:
    SinkRecorder(const std::string& sink, const std::string& path, int rate, int channels);
    ~SinkRecorder();
    // Stops recording and returns what was recorded.
    std::vector<short> Stop();

private:
    pid_t pid_ = -1;
    std::string path_;
};

}  // namespace vell_audio_test
