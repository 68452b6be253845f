/*
 * Keeps what a player reports, in the order it arrives and stamped with the steady clock, so that
 * a test can check both order and timing afterwards. Callbacks append to a list under the probe's
 * mutex; the readers take the same mutex and hand out copies or single values, so a test can go
 * through a result while more arrives. NotificationLog wakes its waiter through a condition
 * variable, while WaitingProbe looks again every 20 ms.
 */
#include "player_probe.h"

#include <thread>

#include "notify/gui_dispatcher.h"

namespace player_test {

NotificationLog::NotificationLog()
{
    observer_.SetCallbackFunc(
        [this](int id, int value, const char* text, void*) {
            std::lock_guard<std::mutex> lock(mutex_);
            // A null text is stored as an empty string, since a std::string must not be built from
            // a null pointer.
            log_.push_back({id, value, text ? text : "", std::chrono::steady_clock::now()});
            changed_.notify_all();
        },
        nullptr);
    for (int id = 0; id < int(notify::PlayerNotification::Count); ++id)
        observer_.Register(static_cast<notify::PlayerNotification>(id), id);
}

std::vector<Notification> NotificationLog::All()
{
    std::lock_guard<std::mutex> lock(mutex_);
    return log_;
}

std::vector<Notification> NotificationLog::Of(int id)
{
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<Notification> out;
    for (const auto& n : log_)
        if (n.id == id)
            out.push_back(n);
    return out;
}

// Entries logged before the call count too, because the scan starts at index 0. `match` runs with
// the mutex held, so it must not call back into this log.
bool NotificationLog::WaitFor(int id, std::function<bool(const Notification&)> match, int timeoutMs)
{
    std::unique_lock<std::mutex> lock(mutex_);
    size_t seen = 0;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        for (; seen < log_.size(); ++seen)
            if (log_[seen].id == id && (!match || match(log_[seen])))
                return true;
        // The lock is taken again before a timeout is returned, so an entry may have slipped in by
        // then; hence one last scan.
        if (changed_.wait_until(lock, deadline) == std::cv_status::timeout) {
            for (; seen < log_.size(); ++seen)
                if (log_[seen].id == id && (!match || match(log_[seen])))
                    return true;
            return false;
        }
    }
}

void NotificationLog::Clear()
{
    std::lock_guard<std::mutex> lock(mutex_);
    log_.clear();
}

void OscProbe::ExecuteEvent(CL::Osc& osc, unsigned int delayMs)
{
    std::lock_guard<std::mutex> lock(mutex_);
    calls_.push_back({true, osc.osc_properties().Message(), delayMs, std::chrono::steady_clock::now()});
}

void OscProbe::EnqueueOscCommand(CL::Osc& osc, unsigned int delayMs)
{
    std::lock_guard<std::mutex> lock(mutex_);
    calls_.push_back({false, osc.osc_properties().Message(), delayMs, std::chrono::steady_clock::now()});
}

void OscProbe::DropQueuedOscCommands()
{
    std::lock_guard<std::mutex> lock(mutex_);
    // A drop joins the same list as the calls, so its position tells which commands were enqueued
    // before it.
    calls_.push_back({false, std::string(), 0, std::chrono::steady_clock::now(), true});
}

void OscProbe::SetPort(unsigned short value)
{
    port = value;
}

std::vector<OscCall> OscProbe::Calls()
{
    std::lock_guard<std::mutex> lock(mutex_);
    return calls_;
}

WaitingProbe::WaitingProbe()
{
    notify::guiDispatcher.SubscribeSoundServerWaiting(this, [this](bool waiting) {
        std::lock_guard<std::mutex> lock(mutex_);
        said_.push_back({Clock::now(), waiting});
    });
}

WaitingProbe::~WaitingProbe() { notify::guiDispatcher.Unsubscribe(this); }

// Returns the recorded time, not when the poll noticed it: said 5 ms after `from` and seen at 20
// ms, it gives 5 ms. With `within` at zero the list is still checked once.
std::optional<WaitingProbe::Clock::time_point> WaitingProbe::WaitFor(bool waiting, Clock::time_point from,
                                                                     std::chrono::milliseconds within)
{
    const auto end = Clock::now() + within;
    for (;;) {
        {
            // The inner scope frees the mutex before the sleep, so the subscriber can append
            // meanwhile.
            std::lock_guard<std::mutex> lock(mutex_);
            for (const auto& [at, value] : said_)
                if (at >= from && value == waiting)
                    return at;
        }
        if (Clock::now() >= end)
            return std::nullopt;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

bool WaitingProbe::Last()
{
    std::lock_guard<std::mutex> lock(mutex_);
    return !said_.empty() && said_.back().second;
}

}  // namespace player_test
