#include "own_sound_server.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <thread>

namespace player_test {

OwnSoundServer::OwnSoundServer(std::string sinkName) : sink_(std::move(sinkName))
{
    char pattern[] = "/tmp/vell-own-server.XXXXXX";
    if (!mkdtemp(pattern))
        throw std::runtime_error("mkdtemp failed");
    folder_ = pattern;
    socket_ = folder_ + "/native";
    if (const char* previous = std::getenv("PULSE_SERVER")) {
        hadServer_ = true;
        previousServer_ = previous;
    }
    setenv("PULSE_SERVER", ("unix:" + socket_).c_str(), 1);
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

bool OwnSoundServer::Start()
{
    const std::string runtime = folder_ + "/runtime";
    std::filesystem::create_directories(runtime);
    pid_ = fork();
    if (pid_ == 0) {
        setenv("HOME", folder_.c_str(), 1);
        setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
        setenv("PULSE_RUNTIME_PATH", runtime.c_str(), 1);
        const std::string log = "--log-target=file:" + folder_ + "/server.log";
        const std::string protocol = "--load=module-native-protocol-unix socket=" + socket_;
        const std::string sink = "--load=module-null-sink sink_name=" + sink_ + " rate=48000 channels=2";
        execlp("pulseaudio", "pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1", "--disallow-exit",
               "--use-pid-file=no", log.c_str(), protocol.c_str(), sink.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    for (int i = 0; i < 100; ++i) {
        if (std::system("pactl info >/dev/null 2>&1") == 0)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

void OwnSoundServer::Kill()
{
    if (pid_ <= 0)
        return;
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
    unlink(socket_.c_str());
}

bool OwnSoundServer::Available()
{
    return std::system("command -v pulseaudio >/dev/null 2>&1 && command -v parec >/dev/null 2>&1") == 0;
}

}  // namespace player_test
