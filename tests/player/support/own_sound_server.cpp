#include "support/own_sound_server.h"

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <thread>

namespace player_test {

namespace {

bool Exists(const std::string& path)
{
    struct stat info;
    return stat(path.c_str(), &info) == 0;
}

}  // namespace

OwnSoundServer::OwnSoundServer(std::string sinkName) : sink_(std::move(sinkName))
{
    const char* kind = std::getenv("VELL_SOUND_SERVER");
    pipeWire_ = kind != nullptr && std::string(kind) == "pipewire";
    char pattern[] = "/tmp/vell-own-server.XXXXXX";
    if (!mkdtemp(pattern))
        throw std::runtime_error("mkdtemp failed");
    folder_ = pattern;
    // The server listens on a socket of its own; clients reach it through a link
    // made once it serves its sink (see Start).
    serverSocket_ = pipeWire_ ? folder_ + "/runtime/pulse/native" : folder_ + "/server-native";
    socket_ = folder_ + "/native";
    if (const char* previous = std::getenv("PULSE_SERVER")) {
        hadServer_ = true;
        previousServer_ = previous;
    }
    setenv("PULSE_SERVER", Address().c_str(), 1);
}

OwnSoundServer::~OwnSoundServer()
{
    Kill();
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
    if (hadServer_)
        setenv("PULSE_SERVER", previousServer_.c_str(), 1);
    else
        unsetenv("PULSE_SERVER");
}

pid_t OwnSoundServer::Spawn(const std::vector<std::string>& command, const std::string& log)
{
    const std::string runtime = folder_ + "/runtime";
    const pid_t pid = fork();
    if (pid == 0) {
        setenv("HOME", folder_.c_str(), 1);
        setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
        setenv("PULSE_RUNTIME_PATH", (runtime + "/pulse").c_str(), 1);
        setenv("XDG_CONFIG_HOME", (folder_ + "/config").c_str(), 1);
        setenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + runtime + "/bus").c_str(), 1);
        unsetenv("PULSE_SERVER");
        if (!log.empty())
            if (FILE* out = freopen(log.c_str(), "a", stdout))
                dup2(fileno(out), STDERR_FILENO);
        std::vector<char*> argv;
        for (const std::string& word : command)
            argv.push_back(const_cast<char*>(word.c_str()));
        argv.push_back(nullptr);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    if (pid > 0)
        pids_.push_back(pid);
    return pid;
}

bool OwnSoundServer::Succeeds(const std::string& command, std::chrono::steady_clock::time_point deadline)
{
    // Each call is ended by the deadline: a server that accepts the connection
    // and never answers would hold the client library's own half-minute bound,
    // again at every try.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0)
        return false;
    const std::string bounded = "timeout -s KILL " + std::to_string(std::max<long long>(left.count(), 100) / 1000.0) +
                                " sh -c '" + command + "' >/dev/null 2>&1";
    return std::system(bounded.c_str()) == 0;
}

bool OwnSoundServer::RetryUntil(const std::string& command, std::chrono::steady_clock::time_point deadline)
{
    while (std::chrono::steady_clock::now() < deadline) {
        if (Succeeds(command, deadline))
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

bool OwnSoundServer::Fail(const std::string& why)
{
    failure_ = why;
    // What the server's own programs said, for the failure's reader.
    for (const char* log : {"server.log", "pipewire.log", "wireplumber.log", "pipewire-pulse.log"}) {
        std::ifstream in(folder_ + "/" + log);
        std::vector<std::string> lines;
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        if (lines.empty())
            continue;
        failure_ += std::string("\n") + log + ", its last lines:";
        for (size_t i = lines.size() > 5 ? lines.size() - 5 : 0; i < lines.size(); ++i)
            failure_ += "\n  " + lines[i];
    }
    return false;
}

bool OwnSoundServer::Start(std::chrono::seconds bound, const std::function<void(const std::string&)>& beforeClients)
{
    failure_.clear();
    const auto deadline = std::chrono::steady_clock::now() + bound;
    const std::string within = std::to_string(bound.count()) + " s";
    const std::string runtime = folder_ + "/runtime";
    std::filesystem::create_directories(runtime);
    chmod(runtime.c_str(), 0700);
    if (pipeWire_ ? !StartPipeWire(deadline, within) : !StartPulseAudio(deadline, within))
        return false;
    if (beforeClients)
        beforeClients("unix:" + serverSocket_);
    unlink(socket_.c_str());
    if (symlink(serverSocket_.c_str(), socket_.c_str()) != 0)
        return Fail("the clients' socket could not be linked to the server's");
    return true;
}

bool OwnSoundServer::StartPulseAudio(std::chrono::steady_clock::time_point deadline, const std::string& within)
{
    const std::string log = "--log-target=file:" + folder_ + "/server.log";
    const std::string protocol = "--load=module-native-protocol-unix socket=" + serverSocket_;
    const std::string sink = "--load=module-null-sink sink_name=" + sink_ + " rate=48000 channels=2";
    const pid_t pid = Spawn({"pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1", "--disallow-exit",
                             "--use-pid-file=no", log, protocol, sink},
                            "");
    if (pid < 0)
        return Fail("pulseaudio could not be started");
    serving_ = {pid};
    // PulseAudio loads its sink before it takes a client.
    if (!RetryUntil("pactl -s unix:" + serverSocket_ + " info", deadline))
        return Fail("the PulseAudio server did not answer within " + within);
    return true;
}

bool OwnSoundServer::StartPipeWire(std::chrono::steady_clock::time_point deadline, const std::string& within)
{
    const std::string runtime = folder_ + "/runtime";
    // The same period as the shared PipeWire of the test command (see tools/lib/services.sh).
    const std::string config = folder_ + "/config/pipewire/pipewire.conf.d";
    std::filesystem::create_directories(config);
    std::ofstream(config + "/50-test-period.conf") << "context.properties = {\n  default.clock.min-quantum = 1024\n}\n";
    // A server killed before leaves its sockets: each step below waits for its
    // own socket to appear, so the old ones go first (else the session manager
    // and the PulseAudio layer may start before the daemon listens, and fail).
    for (const char* name : {"bus", "pipewire-0", "pipewire-0.lock", "pipewire-0-manager", "pipewire-0-manager.lock"})
        unlink((runtime + "/" + name).c_str());
    Spawn({"dbus-daemon", "--session", "--nofork", "--address=unix:path=" + runtime + "/bus"}, folder_ + "/dbus.log");
    for (int i = 0; i < 100 && std::chrono::steady_clock::now() < deadline && !Exists(runtime + "/bus"); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    const pid_t graph = Spawn({"pipewire"}, folder_ + "/pipewire.log");
    for (int i = 0; i < 100 && std::chrono::steady_clock::now() < deadline && !Exists(runtime + "/pipewire-0"); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    Spawn({"wireplumber"}, folder_ + "/wireplumber.log");
    const pid_t pulse = Spawn({"pipewire-pulse"}, folder_ + "/pipewire-pulse.log");
    if (graph < 0 || pulse < 0)
        return Fail("PipeWire could not be started");
    serving_ = {pulse, graph};
    // pipewire-pulse answers before the sink is loaded: only this start speaks
    // to it until then.
    const std::string pactl = "pactl -s unix:" + serverSocket_ + " ";
    if (!RetryUntil(pactl + "info", deadline))
        return Fail("PipeWire's PulseAudio layer did not answer within " + within);
    if (!Succeeds(pactl + "load-module module-null-sink sink_name=" + sink_ + " rate=48000 channels=2", deadline))
        return Fail("PipeWire's PulseAudio layer made no null sink within " + within);
    // The session manager links new streams to the sink once it knows it, and
    // takes a default only once it runs: on a loaded machine that can be a while
    // after the server answers, which refuses the default until then.
    if (!RetryUntil(pactl + "list short sinks | grep -q " + sink_ + " && " + pactl + "set-default-sink " + sink_,
                    deadline))
        return Fail("PipeWire took no default sink within " + within + ": its session manager did not answer");
    return true;
}

void OwnSoundServer::Stall()
{
    for (pid_t pid : serving_)
        kill(pid, SIGSTOP);
}

void OwnSoundServer::StallGraph()
{
    if (!pipeWire_)
        return Stall();
    if (serving_.size() > 1)
        kill(serving_[1], SIGSTOP);
}

void OwnSoundServer::Resume()
{
    // The graph first, then what speaks to the clients.
    for (auto it = serving_.rbegin(); it != serving_.rend(); ++it)
        kill(*it, SIGCONT);
}

void OwnSoundServer::Kill()
{
    for (auto it = pids_.rbegin(); it != pids_.rend(); ++it) {
        kill(*it, SIGKILL);
        waitpid(*it, nullptr, 0);
    }
    pids_.clear();
    serving_.clear();
    unlink(socket_.c_str());
    unlink(serverSocket_.c_str());
}

bool OwnSoundServer::Available()
{
    const char* kind = std::getenv("VELL_SOUND_SERVER");
    if (kind != nullptr && std::string(kind) == "pipewire")
        return std::system("for p in pipewire pipewire-pulse wireplumber dbus-daemon parec; do "
                           "command -v $p >/dev/null 2>&1 || exit 1; done") == 0;
    return std::system("command -v pulseaudio >/dev/null 2>&1 && command -v parec >/dev/null 2>&1") == 0;
}

}  // namespace player_test
