/*
 * Runs parec as a child process that writes a sink's monitor to a raw file, then loads that file
 * as 16-bit samples. The constructor returns once enough audio has reached the file or the wait
 * runs out. Stop ends the child before reading, and the destructor calls it if the test has not.
 */
#include "sink_recorder.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <thread>

namespace vell_audio_test {

std::string TestSink() {
    const char* sink = std::getenv("VELL_TEST_SINK");
    return sink ? sink : "";
}

SinkRecorder::SinkRecorder(const std::string& sink, const std::string& path, int rate, int channels) : path_(path) {
    const std::string device = sink + ".monitor";
    const std::string rateArg = "--rate=" + std::to_string(rate);
    const std::string channelsArg = "--channels=" + std::to_string(channels);
    const std::string deviceArg = "--device=" + device;
    pid_ = fork();
    if (pid_ == 0) {
        execlp("parec", "parec", deviceArg.c_str(), "--format=s16le", rateArg.c_str(), channelsArg.c_str(),
               "--latency-msec=20", "--raw", path.c_str(), static_cast<char*>(nullptr));
        // Reached only when exec fails; _exit keeps the child from running the parent's exit
        // handlers or flushing its copied buffers.
        _exit(127);
    }
    if (pid_ < 0) throw std::runtime_error("cannot start parec");
    // Playing starts only once parec records: the file grows from then on.
    for (int i = 0; i < 500; ++i) {
        std::ifstream in(path, std::ios::binary | std::ios::ate);
        // A tenth of a second must be on disk: 17640 bytes at 44100 Hz stereo. After 500 tries,
        // about five seconds, the constructor returns anyway.
        if (in && in.tellg() >= static_cast<std::streamoff>(rate / 10 * channels * 2)) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

SinkRecorder::~SinkRecorder() {
    if (pid_ > 0) Stop();
}

std::vector<short> SinkRecorder::Stop() {
    if (pid_ > 0) {
        kill(pid_, SIGINT);
        int status = 0;
        // Waiting for the child to exit ensures that its last writes are in the file before it is
        // read.
        waitpid(pid_, &status, 0);
        // Clearing the pid means a second Stop only reads the file again.
        pid_ = -1;
    }
    std::ifstream in(path_, std::ios::binary);
    std::vector<char> bytes{std::istreambuf_iterator<char>(in), {}};
    std::vector<short> frames(bytes.size() / 2);
    std::memcpy(frames.data(), bytes.data(), frames.size() * 2);
    return frames;
}

}  // namespace vell_audio_test
