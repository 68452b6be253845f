#include "recording.h"

#include "test_show.h"

#include <pulse/error.h>
#include <pulse/context.h>
#include <pulse/mainloop.h>
#include <pulse/stream.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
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
    // Sinks are made from several threads at once (rounds that play side by
    // side): two alike names would not fail but give the second sink a
    // suffixed name, and both players would play on the first one.
    static std::atomic<int> counter{0};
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

SinkRecorder::SinkRecorder(const std::string& sink, int latencyMs, const std::string& server)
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
        if (!server.empty())
            setenv("PULSE_SERVER", server.c_str(), 1);
        std::string deviceArg = "--device=" + device;
        std::string latencyArg = "--latency-msec=" + std::to_string(latencyMs);
        if (latencyMs > 0)
            execlp("parec", "parec", deviceArg.c_str(), "--format=s16le", "--rate=48000", "--channels=2", "--raw",
                   latencyArg.c_str(), static_cast<char*>(nullptr));
        else
            execlp("parec", "parec", deviceArg.c_str(), "--format=s16le", "--rate=48000", "--channels=2", "--raw",
                   static_cast<char*>(nullptr));
        _exit(127);
    }
    close(fd);
    // Wait until bytes arrive: the monitor delivers silence as soon as parec
    // records (at the default latency, a long buffer later).
    for (int i = 0; i < 600; ++i) {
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
        // A recorder stuck on a server that no longer answers is ended all the
        // same: the test reads what it recorded, never waits on it for good.
        int status = 0;
        bool ended = false;
        for (int i = 0; i < 300 && !ended; ++i) {
            ended = waitpid(pid_, &status, WNOHANG) != 0;
            if (!ended)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        if (!ended) {
            kill(pid_, SIGKILL);
            waitpid(pid_, &status, 0);
        }
        pid_ = -1;
    }
    std::ifstream in(file_, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<short> frames(bytes.size() / 2);
    std::memcpy(frames.data(), bytes.data(), frames.size() * 2);
    return frames;
}

namespace {

// A bare playback client on the test server that plays one buffer and says when
// its first frame is heard. It sends its audio over the socket, as the program
// does: a server that maps a client's memory may abort when the client leaves
// while a recorder of the monitor still holds blocks of it.
class ClickClient {
public:
    explicit ClickClient(const std::string& sink)
    {
        loop_ = pa_mainloop_new();
        pa_proplist* properties = pa_proplist_new();
        pa_proplist_sets(properties, PA_PROP_CONTEXT_FORCE_DISABLE_SHM, "yes");
        context_ = pa_context_new_with_proplist(pa_mainloop_get_api(loop_), "vell test click", properties);
        pa_proplist_free(properties);
        if (pa_context_connect(context_, nullptr, PA_CONTEXT_NOFLAGS, nullptr) < 0)
            Fail("the test sound server cannot be reached for a click");
        RunUntil([&] { return Ready(pa_context_get_state(context_)); }, "connecting for a click");

        pa_sample_spec spec{PA_SAMPLE_S16LE, 48000, 2};
        stream_ = pa_stream_new(context_, "click", &spec, nullptr);
        pa_buffer_attr attr{};
        attr.maxlength = uint32_t(-1);
        attr.tlength = 48 * 10 * 4;  // 10 ms
        attr.prebuf = uint32_t(-1);
        attr.minreq = uint32_t(-1);
        attr.fragsize = uint32_t(-1);
        const auto flags = pa_stream_flags_t(PA_STREAM_INTERPOLATE_TIMING | PA_STREAM_AUTO_TIMING_UPDATE);
        if (!stream_ || pa_stream_connect_playback(stream_, sink.c_str(), &attr, flags, nullptr, nullptr) < 0)
            Fail("the click's stream cannot be made");
        RunUntil([&] { return Ready(pa_stream_get_state(stream_)); }, "making the click's stream");
    }
    ~ClickClient()
    {
        if (stream_) {
            pa_stream_disconnect(stream_);
            pa_stream_unref(stream_);
        }
        pa_context_disconnect(context_);
        pa_context_unref(context_);
        pa_mainloop_free(loop_);
    }

    // Plays `frames` and returns when the first of them is heard.
    std::chrono::steady_clock::time_point Play(const std::vector<short>& frames)
    {
        if (pa_stream_write(stream_, frames.data(), frames.size() * 2, nullptr, 0, PA_SEEK_RELATIVE) < 0)
            Fail("writing the click failed");
        pa_usec_t latency = 0;
        int negative = 0;
        RunUntil([&] { return pa_stream_get_latency(stream_, &latency, &negative) == 0; }, "asking the click's latency");
        const auto asked = std::chrono::steady_clock::now();
        if (negative)
            latency = 0;
        bool drained = false;
        pa_operation_unref(pa_stream_drain(
            stream_, [](pa_stream*, int, void* done) { *static_cast<bool*>(done) = true; }, &drained));
        RunUntil([&] { return drained; }, "playing the click");
        // The last frame written is heard `latency` after it was asked.
        const auto lastFrame = std::chrono::microseconds((frames.size() / 2) * 1000000LL / 48000);
        return asked + std::chrono::microseconds(latency) - lastFrame;
    }

private:
    static bool Ready(pa_context_state_t state)
    {
        if (state == PA_CONTEXT_FAILED || state == PA_CONTEXT_TERMINATED)
            throw std::runtime_error("the test sound server dropped the click's connection");
        return state == PA_CONTEXT_READY;
    }
    static bool Ready(pa_stream_state_t state)
    {
        if (state == PA_STREAM_FAILED || state == PA_STREAM_TERMINATED)
            throw std::runtime_error("the test sound server dropped the click's stream");
        return state == PA_STREAM_READY;
    }
    // Runs the main loop until `done`; a server that has not answered in 10 s
    // fails the click (the context's last error would be some earlier
    // request's, not the cause), which its caller reports.
    template <typename Done>
    void RunUntil(Done done, const char* what)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline)
                throw std::runtime_error(std::string("the test sound server did not answer ") + what + " within 10 s");
            if (pa_mainloop_iterate(loop_, 0, nullptr) < 0)
                Fail(std::string("the click's main loop failed ") + what);
            if (!done())
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    [[noreturn]] void Fail(const std::string& what)
    {
        throw std::runtime_error(what + ": " + pa_strerror(pa_context_errno(context_)));
    }

    pa_mainloop* loop_ = nullptr;
    pa_context* context_ = nullptr;
    pa_stream* stream_ = nullptr;
};

}  // namespace

std::chrono::steady_clock::time_point PlayCalibrationClick(const std::string& sink)
{
    // 20 ms of silence, 5 ms of click, 30 ms of silence.
    const int before = 960, click = 240, after = 1440;
    std::vector<short> frames(size_t(before + click + after) * 2, 0);
    for (int i = before; i < before + click; ++i)
        frames[size_t(i) * 2] = frames[size_t(i) * 2 + 1] = (i / 12) % 2 ? 30000 : -30000;
    ClickClient client(sink);
    // The buffer's first frame is heard at the returned time; the click begins `before` frames later.
    return client.Play(frames) + std::chrono::microseconds(before * 1000000LL / 48000);
}

long long FindClick(const std::vector<short>& frames, long long from)
{
    for (size_t i = size_t(std::max(0LL, from)); i < frames.size() / 2; ++i)
        if (std::abs(int(frames[2 * i])) > 16000)
            return (long long)i;
    return -1;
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

namespace {

// The pitch of the left channel over `count` frames from `from`, by its rising
// zero crossings; -1 where fewer than three fall in them.
double CrossingFrequency(const std::vector<short>& frames, long long from, long long count)
{
    std::vector<double> crossings;
    for (long long i = from + 1; i < from + count && size_t(2 * i) < frames.size(); ++i) {
        const double a = frames[size_t(2 * (i - 1))], b = frames[size_t(2 * i)];
        if (a < 0 && b >= 0)
            crossings.push_back(double(i - 1) + (-a) / (b - a));
    }
    if (crossings.size() < 3)
        return -1;
    return double(crossings.size() - 1) / ((crossings.back() - crossings.front()) / kRate);
}

}  // namespace

double HeardSweepStart(const std::vector<short>& frames)
{
    long long sound = -1;
    for (size_t i = 0; i < frames.size() / 2 && sound < 0; ++i)
        if (std::abs(int(frames[2 * i])) > 1000)
            sound = (long long)i;
    if (sound < 0)
        return -1;
    // Past the first moments, which a new stream's fade-in may shape.
    const double frequency = CrossingFrequency(frames, sound + kRate / 10, kRate / 25);
    return frequency < 0 ? -1 : SweepSecondsAt(frequency) - 0.1;
}

std::vector<SweepPoint> SweepTrack(const std::vector<short>& frames)
{
    constexpr long long kStep = kRate / 50;  // 20 ms
    std::vector<SweepPoint> track;
    const long long total = (long long)frames.size() / 2;
    for (long long w = 0; w + kStep <= total; w += kStep) {
        double energy = 0;
        for (long long i = w; i < w + kStep; ++i)
            energy += double(frames[size_t(2 * i)]) * frames[size_t(2 * i)];
        double song = -1;
        if (std::sqrt(energy / kStep) >= 1000) {
            const double frequency = CrossingFrequency(frames, w, kStep);
            if (frequency >= 0)
                song = SweepSecondsAt(frequency);
        }
        track.push_back({double(w) / kRate, song});
    }
    return track;
}

double ToneLevel(const std::vector<short>& frames)
{
    std::vector<double> levels;
    const size_t window = 960;
    for (size_t start = 0; start + window <= frames.size() / 2; start += window) {
        double sum = 0;
        for (size_t i = start; i < start + window; ++i) {
            const double mono = (frames[2 * i] + frames[2 * i + 1]) / 2.0;
            sum += mono * mono;
        }
        const double rms = std::sqrt(sum / double(window));
        if (rms > 20)
            levels.push_back(rms);
    }
    if (levels.size() < 10)
        return 0;
    std::nth_element(levels.begin(), levels.begin() + long(levels.size() / 2), levels.end());
    return levels[levels.size() / 2];
}

}  // namespace player_test
