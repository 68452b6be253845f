#pragma once
// A PulseAudio daemon of one test alone, with one null sink, on a socket in a
// folder of its own: a test that makes the sound server go away (and come
// back) does so without touching the server the other tests share. While it
// exists, PULSE_SERVER names it; the variable is put back when it goes.

#include <sys/types.h>

#include <string>

namespace player_test {

class OwnSoundServer {
public:
    explicit OwnSoundServer(std::string sinkName);
    ~OwnSoundServer();
    OwnSoundServer(const OwnSoundServer&) = delete;
    OwnSoundServer& operator=(const OwnSoundServer&) = delete;

    // Starts the daemon and waits until it answers; false when it does not.
    bool Start();
    // Ends the daemon at once, as a crash would.
    void Kill();
    const std::string& sinkName() const { return sink_; }

    // pulseaudio and parec are installed.
    static bool Available();

private:
    std::string sink_;
    std::string folder_;
    std::string socket_;
    std::string previousServer_;
    bool hadServer_ = false;
    pid_t pid_ = -1;
};

}  // namespace player_test
