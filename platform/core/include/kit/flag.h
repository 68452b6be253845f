#pragma once
// kit::Flag: a named handshake flag between threads. Raise() sets it and
// records the raising thread; Clear() resets it and wakes every waiter; Wait()
// returns at once when the flag is clear or was raised by the calling thread,
// otherwise blocks until it is cleared. All operations are thread safe; they
// take a short internal mutex and never allocate.
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

namespace kit {

class Flag {
public:
    explicit Flag(std::string name);
    Flag(const Flag&) = delete;
    Flag& operator=(const Flag&) = delete;

    const std::string& Name() const { return name_; }
    void Raise();
    void Clear();
    bool IsRaised() const;
    // True when raised by a thread other than the caller.
    bool IsRaisedByOtherThread() const;
    void Wait() const;
    // Like Wait, but gives up after `timeoutMs`; true when the wait ended because the flag is clear.
    bool WaitFor(unsigned timeoutMs) const;

private:
    const std::string name_;
    mutable std::mutex mutex_;
    mutable std::condition_variable cleared_;
    bool raised_ = false;
    std::thread::id raisedBy_;
};

}  // namespace kit
