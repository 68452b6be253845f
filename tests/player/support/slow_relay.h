#pragma once
// A unix-socket relay between the program and a sound server that hands each of
// the server's replies on a set time late, as a server that is slow but answers
// does on a busy machine; what the program sends goes on at once. It may also
// hold back the reply to a request for a new playback stream: either that reply
// alone, as a server that answers everything else at once but takes long to
// make a stream (PipeWire's layer), or that reply and every one after it, as a
// PulseAudio server does whose main loop waits on a device while it makes the
// stream and answers nothing meanwhile.
// It can also tell the test the moment a playback stream's uncork has gone on
// to the server.
// The relay passes the protocol's packets unchanged, so its clients must not
// ask for shared memory (ClientConfig).

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

namespace player_test {

class SlowRelay {
public:
    // `serverAddress` as PULSE_SERVER names it ("unix:<socket>").
    explicit SlowRelay(const std::string& serverAddress);
    ~SlowRelay();
    SlowRelay(const SlowRelay&) = delete;
    SlowRelay& operator=(const SlowRelay&) = delete;

    // How late each reply of the server goes on from now on.
    void SetDelay(std::chrono::milliseconds delay) { delayMs_ = delay.count(); }
    // How long the reply to each request for a playback stream is held back
    // from now on (on top of the delay); later replies pass it, or with
    // `holdsEverything` wait behind it.
    void SetStreamDelay(std::chrono::milliseconds delay, bool holdsEverything = false)
    {
        holdsEverything_ = holdsEverything;
        streamDelayMs_ = delay.count();
    }
    // How late the reply to each request to suspend or resume a sink goes on
    // from now on (on top of the delay), every later reply behind it: a server
    // whose main loop waits for the sink's own thread, slow on a busy machine.
    void SetSuspendDelay(std::chrono::milliseconds delay) { suspendDelayMs_ = delay.count(); }
    // Calls `call` on the relay's own thread each time an uncork of a playback
    // stream has gone on to the server (none: nothing is called).
    void CallOnUncork(std::function<void()> call)
    {
        std::lock_guard<std::mutex> guard(onUncorkMutex_);
        onUncork_ = std::move(call);
    }
    // "unix:<socket>" of the relay.
    std::string Address() const { return "unix:" + socket_; }
    // A client configuration file (PULSE_CLIENTCONFIG) without shared memory.
    const std::string& ClientConfig() const { return clientConfig_; }

private:
    void Loop_();

    std::string target_;
    std::string folder_;
    std::string socket_;
    std::string clientConfig_;
    int listener_ = -1;
    int wakePipe_[2] = {-1, -1};
    std::atomic<long long> delayMs_{0};
    std::atomic<long long> streamDelayMs_{0};
    std::atomic<long long> suspendDelayMs_{0};
    std::atomic<bool> holdsEverything_{false};
    std::atomic<bool> quit_{false};
    std::mutex onUncorkMutex_;
    std::function<void()> onUncork_;
    std::thread thread_;
};

}  // namespace player_test
