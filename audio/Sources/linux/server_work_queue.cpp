/*
 * A single worker takes pieces from the front of a deque under the mutex and runs them unlocked;
 * one condition variable tells it of new work and tells waiters that it is idle.
 */
#include "server_work_queue.h"

#include <exception>

#include "../audio_diagnostics.h"
#include "../failure_lines.h"

namespace vell_audio {

ServerWorkQueue::ServerWorkQueue() : thread_([this] { Loop_(); }) {}

ServerWorkQueue::~ServerWorkQueue() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        quit_ = true;
        pieces_.clear();
    }
    changed_.notify_all();
    thread_.join();
}

void ServerWorkQueue::Post(std::function<void()> piece) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (quit_) return;
        pieces_.push_back(std::move(piece));
    }
    changed_.notify_all();
}

bool ServerWorkQueue::WaitUntilIdle(std::chrono::milliseconds bound) {
    // A piece that waited here would wait for itself and only run out the bound.
    if (IsOwnThread()) return true;
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, bound, [this] { return quit_ || (pieces_.empty() && !busy_); });
}

void ServerWorkQueue::Loop_() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        changed_.wait(lock, [this] { return quit_ || !pieces_.empty(); });
        if (quit_) return;
        std::function<void()> piece = std::move(pieces_.front());
        pieces_.pop_front();
        // Set under the same lock as the pop, so no waiter takes an empty deque for idle while the
        // piece has yet to run.
        busy_ = true;
        lock.unlock();
        // An exception leaving the thread's function would end the process.
        try {
            piece();
        } catch (const std::exception& e) {
            SayFailure(std::string("Work with the sound server failed: ") + e.what());
        } catch (...) {
            WriteLine("Work with the sound server failed.");
        }
        lock.lock();
        busy_ = false;
        changed_.notify_all();
    }
}

}  // namespace vell_audio
