/*
 * A mutex-guarded flag that remembers which thread raised it: the waits block other threads until
 * Clear, while the raising thread passes straight through and so cannot wait for itself.
 */
#include <chrono>

#include "kit/flag.h"

namespace kit {

Flag::Flag(std::string name) : name_(std::move(name)) {}

void Flag::Raise() {
    std::lock_guard<std::mutex> lock(mutex_);
    raised_ = true;
    raisedBy_ = std::this_thread::get_id();
}

void Flag::Clear() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        raised_ = false;
        raisedBy_ = std::thread::id();
    }
    // Notified after the lock is released, so a woken waiter can take the mutex at once.
    cleared_.notify_all();
}

bool Flag::IsRaised() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return raised_;
}

bool Flag::IsRaisedByOtherThread() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return raised_ && raisedBy_ != std::this_thread::get_id();
}

void Flag::Wait() const {
    std::unique_lock<std::mutex> lock(mutex_);
    const auto self = std::this_thread::get_id();
    cleared_.wait(lock, [&] { return !raised_ || raisedBy_ == self; });
}

// Returns false when the time runs out with the flag still raised by another thread.
bool Flag::WaitFor(unsigned timeoutMs) const {
    std::unique_lock<std::mutex> lock(mutex_);
    const auto self = std::this_thread::get_id();
    return cleared_.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                             [&] { return !raised_ || raisedBy_ == self; });
}

}  // namespace kit
