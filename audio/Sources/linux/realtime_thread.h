#pragma once

// A thread for the engine's audio work: real-time priority (SCHED_FIFO) where
// the system allows it, silently normal priority otherwise, and a stack large
// enough for the libraries it calls (512 KiB). Joined, never killed.

#include <pthread.h>

#include <functional>
#include <string>

namespace vell_audio {

class RealtimeThread {
public:
    static constexpr size_t kStackBytes = 512 * 1024;

    RealtimeThread() = default;
    RealtimeThread(const RealtimeThread&) = delete;
    RealtimeThread& operator=(const RealtimeThread&) = delete;
    ~RealtimeThread();

    // Starts `body` on a new thread; false when no thread could be made.
    bool Start(std::function<void()> body, const std::string& name, int priorityBelowMax);
    void Join();
    bool Joinable() const { return started_; }
    bool IsRealtime() const { return realtime_; }

private:
    static void* Entry(void* self);

    pthread_t thread_{};
    bool started_ = false;
    bool realtime_ = false;
    std::function<void()> body_;
    std::string name_;
};

// Raises the calling thread to real-time priority when allowed; true when it did.
bool TryMakeCurrentThreadRealtime(int priorityBelowMax);

}  // namespace vell_audio
