#pragma once

// One thread that does an output's work with the sound server, one piece after
// another in the order asked: the threads that command the output (the window's
// above all) hand a piece over and go on at once, however long the server takes
// to answer it. A piece may wait for the server as long as the connection bound
// allows; it never runs under a lock a commanding thread takes.

#include <condition_variable>
#include <chrono>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace vell_audio {

class ServerWorkQueue {
public:
    ServerWorkQueue();
    // Finishes the piece under way and drops those not begun.
    ~ServerWorkQueue();
    ServerWorkQueue(const ServerWorkQueue&) = delete;
    ServerWorkQueue& operator=(const ServerWorkQueue&) = delete;

    void Post(std::function<void()> piece);
    // Whether every piece posted so far is done within `bound`.
    bool WaitUntilIdle(std::chrono::milliseconds bound);
    // True on the queue's own thread.
    bool IsOwnThread() const { return std::this_thread::get_id() == thread_.get_id(); }

private:
    void Loop_();

    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<std::function<void()>> pieces_;
    bool busy_ = false;
    bool quit_ = false;
    std::thread thread_;
};

}  // namespace vell_audio
