#pragma once
// A sound server of one test alone, with one null sink, on a socket in a folder
// of its own: a test that makes the sound server go away (and come back), or
// stall, does so without touching the server the other tests share. It is of
// the kind the shared one is (VELL_SOUND_SERVER, set by the test command):
// a PulseAudio daemon, or PipeWire (pipewire, wireplumber and pipewire-pulse on
// a session bus of their own). Its clients reach it only once it serves its
// sink: a player waiting for it never starts on another output, nor before a
// test's recorder of the sink runs. While it exists, PULSE_SERVER names it; the
// variable is put back when it goes. Only the processes it started are ever
// signalled, by their ids.

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace player_test {

class OwnSoundServer {
public:
    explicit OwnSoundServer(std::string sinkName);
    ~OwnSoundServer();
    OwnSoundServer(const OwnSoundServer&) = delete;
    OwnSoundServer& operator=(const OwnSoundServer&) = delete;

    // Starts the server and waits until it answers, at most `bound` in all;
    // false when it does not, with StartFailure saying which step did not
    // answer and what the server's programs last logged. `beforeClients` runs
    // once the server serves its sink and before any client can reach it, with
    // the server's address (a recorder started there hears a client's first sound).
    static constexpr std::chrono::seconds kStartBound{30};
    bool Start(std::chrono::seconds bound = kStartBound,
               const std::function<void(const std::string& address)>& beforeClients = {});
    const std::string& StartFailure() const { return failure_; }
    // Ends the server at once, as a crash would.
    void Kill();
    // Stops the processes that serve clients (SIGSTOP), as a stuck server or a
    // suspended session does, and lets them go on (SIGCONT).
    void Stall();
    void Resume();
    // Stops only the graph that moves the audio (PipeWire's daemon), while what
    // speaks to the clients answers on; the whole server on PulseAudio.
    void StallGraph();
    const std::string& sinkName() const { return sink_; }
    bool IsPipeWire() const { return pipeWire_; }
    // The processes Stall stops.
    const std::vector<pid_t>& ServingProcesses() const { return serving_; }
    // "unix:<socket>", as PULSE_SERVER names it.
    std::string Address() const { return "unix:" + socket_; }

    // The programs of the server and parec are installed.
    static bool Available();

private:
    pid_t Spawn(const std::vector<std::string>& command, const std::string& log);
    bool StartPulseAudio(std::chrono::steady_clock::time_point deadline, const std::string& bound);
    bool StartPipeWire(std::chrono::steady_clock::time_point deadline, const std::string& bound);
    // Runs a shell command, ended at the deadline; whether it succeeded in time.
    static bool Succeeds(const std::string& command, std::chrono::steady_clock::time_point deadline);
    static bool RetryUntil(const std::string& command, std::chrono::steady_clock::time_point deadline);
    bool Fail(const std::string& why);

    std::string sink_;
    std::string folder_;
    std::string socket_;        // the clients' (a link to the server's)
    std::string serverSocket_;  // where the server listens
    std::string previousServer_;
    bool hadServer_ = false;
    bool pipeWire_ = false;
    std::string failure_;
    std::vector<pid_t> pids_;     // in the order they started
    std::vector<pid_t> serving_;  // those a stall stops
};

}  // namespace player_test
