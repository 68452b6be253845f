#pragma once
// What a test hears from a player: its notifications (through a real
// notify::EventObserver registered for every kind, ids 0 to 21), the OSC
// events it hands to its callback, and what the window is told of waiting for
// the sound server.

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "cl/events.h"
#include "notify/event_observer.h"
#include "vell_player/player_osc_callback.h"

namespace player_test {

struct Notification {
    int id;
    int value;
    std::string text;
    std::chrono::steady_clock::time_point at;
};

class NotificationLog {
public:
    NotificationLog();
    std::vector<Notification> All();
    std::vector<Notification> Of(int id);
    // Waits until a notification of `id` satisfies `match` (any when null); true when it came.
    bool WaitFor(int id, std::function<bool(const Notification&)> match = {}, int timeoutMs = 5000);
    void Clear();

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<Notification> log_;
    notify::EventObserver observer_;
};

struct OscCall {
    bool executed;  // else enqueued (or dropped)
    std::string message;
    unsigned delayMs;
    std::chrono::steady_clock::time_point at;
    bool dropped = false;  // the held events were dropped here
};

class OscProbe : public vell::PlayerOscCallback {
public:
    void ExecuteEvent(CL::Osc& osc, unsigned int delayMs) override;
    void EnqueueOscCommand(CL::Osc& osc, unsigned int delayMs) override;
    void DropQueuedOscCommands() override;
    void SetPort(unsigned short port) override;
    std::vector<OscCall> Calls();
    unsigned short port = 0;

private:
    std::mutex mutex_;
    std::vector<OscCall> calls_;
};

// What the player and the engine tell the window about waiting for the sound
// server ("Waiting for the sound server…"), and when.
class WaitingProbe {
public:
    using Clock = std::chrono::steady_clock;
    WaitingProbe();
    ~WaitingProbe();
    WaitingProbe(const WaitingProbe&) = delete;
    WaitingProbe& operator=(const WaitingProbe&) = delete;
    // When `waiting` was first said at or after `from`; nullopt when it was not within `within`.
    std::optional<Clock::time_point> WaitFor(bool waiting, Clock::time_point from, std::chrono::milliseconds within);
    // What was said last (false when nothing was).
    bool Last();

private:
    std::mutex mutex_;
    std::vector<std::pair<Clock::time_point, bool>> said_;
};

}  // namespace player_test
