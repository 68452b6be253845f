#include "recording.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace player_test {

bool SinkRecorder::Available()
{
    return std::getenv("VELL_TEST_SINK") != nullptr && std::getenv("PULSE_SERVER") != nullptr &&
           std::system("command -v parec >/dev/null 2>&1") == 0;
}

PrivateSink::PrivateSink()
{
    static int counter = 0;
    name_ = "vell_player_test_" + std::to_string(getpid()) + "_" + std::to_string(++counter);
    std::string command = "pactl load-module module-null-sink sink_name=" + name_ + " rate=48000 channels=2";
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        throw std::runtime_error("pactl failed");
    char line[64] = {};
    if (std::fgets(line, sizeof line, pipe))
        module_ = std::atoi(line);
    if (pclose(pipe) != 0 || module_ < 0)
        throw std::runtime_error("cannot make the null sink " + name_);
}

PrivateSink::~PrivateSink()
{
    if (module_ >= 0)
        std::system(("pactl unload-module " + std::to_string(module_) + " >/dev/null 2>&1").c_str());
}

SinkRecorder::SinkRecorder(const std::string& sink)
{
    char pattern[] = "/tmp/vell-recording.XXXXXX";
    int fd = mkstemp(pattern);
    if (fd < 0)
        throw std::runtime_error("mkstemp failed");
    file_ = pattern;
    std::string device = sink + ".monitor";
    pid_ = fork();
    if (pid_ == 0) {
        dup2(fd, 1);
        int null = open("/dev/null", O_WRONLY);
        dup2(null, 2);
        execlp("parec", "parec", ("--device=" + device).c_str(), "--format=s16le", "--rate=48000", "--channels=2",
               "--raw", "--latency-msec=10", static_cast<char*>(nullptr));
        _exit(127);
    }
    close(fd);
    // Wait until bytes arrive: the monitor delivers silence as soon as parec records.
    for (int i = 0; i < 200; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        std::ifstream in(file_, std::ios::binary | std::ios::ate);
        if (in && in.tellg() > 0)
            return;
    }
}

SinkRecorder::~SinkRecorder()
{
    if (pid_ > 0)
        Stop();
    unlink(file_.c_str());
}

std::vector<short> SinkRecorder::Stop()
{
    if (pid_ > 0) {
        kill(pid_, SIGINT);
        int status = 0;
        waitpid(pid_, &status, 0);
        pid_ = -1;
    }
    std::ifstream in(file_, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<short> frames(bytes.size() / 2);
    std::memcpy(frames.data(), bytes.data(), frames.size() * 2);
    return frames;
}

namespace {

double Goertzel(const short* interleaved, size_t count, double frequency)
{
    double w = 2.0 * M_PI * frequency / 48000.0;
    double coefficient = 2.0 * std::cos(w);
    double s1 = 0, s2 = 0;
    for (size_t i = 0; i < count; ++i) {
        double x = (interleaved[2 * i] + interleaved[2 * i + 1]) * 0.5;
        double s = x + coefficient * s1 - s2;
        s2 = s1;
        s1 = s;
    }
    return s1 * s1 + s2 * s2 - coefficient * s1 * s2;
}

}  // namespace

std::vector<ToneRun> HeardTones(const std::vector<short>& frames, const std::vector<Tone>& candidates, double minSeconds)
{
    const size_t window = 960;  // 20 ms
    const size_t hop = 480;
    size_t total = frames.size() / 2;
    std::vector<ToneRun> runs;
    for (size_t start = 0; start + window <= total; start += hop) {
        const short* at = frames.data() + 2 * start;
        double energy = 0;
        for (size_t i = 0; i < window; ++i) {
            double x = (at[2 * i] + at[2 * i + 1]) * 0.5;
            energy += x * x;
        }
        std::string label;
        if (energy / window > 300.0 * 300.0) {  // louder than about -40 dBFS
            double best = 0;
            for (const auto& tone : candidates) {
                double power = Goertzel(at, window, tone.frequency);
                if (power > best) {
                    best = power;
                    label = tone.label;
                }
            }
            // A tone must hold most of the energy, else the window is a transition.
            if (best < 0.25 * energy * window / 2.0)
                label = "?";
        }
        double t = double(start) / 48000.0;
        if (!runs.empty() && runs.back().label == label)
            runs.back().duration = t + double(hop) / 48000.0 - runs.back().start;
        else
            runs.push_back({label, t, double(hop) / 48000.0});
    }
    // Drop short runs (crossfades, transitions) and join what they separated.
    std::vector<ToneRun> kept;
    for (const auto& run : runs) {
        if (run.duration < minSeconds || run.label == "?")
            continue;
        if (!kept.empty() && kept.back().label == run.label)
            kept.back().duration = run.start + run.duration - kept.back().start;
        else
            kept.push_back(run);
    }
    return kept;
}

std::vector<std::string> Labels(const std::vector<ToneRun>& runs)
{
    std::vector<std::string> labels;
    for (const auto& run : runs)
        if (!run.label.empty())
            labels.push_back(run.label);
    return labels;
}

std::string Describe(const std::vector<ToneRun>& runs)
{
    std::ostringstream out;
    for (const auto& run : runs)
        out << (run.label.empty() ? "-" : run.label) << "@" << run.start << "+" << run.duration << " ";
    return out.str();
}

}  // namespace player_test
