#pragma once
// A unix-socket relay between the program and a sound server that hands each of
// the server's replies on a set time late, as a server that is slow but answers
// does on a busy machine; what the program sends goes on at once. The relay
// passes bytes only, so its clients must not ask for shared memory
// (ClientConfigWithoutSharedMemory).

#include <atomic>
#include <chrono>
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
    std::atomic<bool> quit_{false};
    std::thread thread_;
};

}  // namespace player_test
