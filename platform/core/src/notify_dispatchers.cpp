/*
 * Two dispatchers hand events to subscribers kept as shared entries in a list under a mutex.
 * Sending copies the entries first and calls them without the list lock, so a callback may itself
 * subscribe or unsubscribe. CallbackDispatcher picks entries by name, and its removals only mark
 * an entry dead. GuiDispatcher sorts by which callback is set, and its Unsubscribe also waits for
 * a running call to end.
 */
#include <algorithm>
#include <atomic>

#include "notify/callback_dispatcher.h"
#include "notify/gui_dispatcher.h"

namespace notify {

CallbackDispatcher callbackDispatcher;
GuiDispatcher guiDispatcher;

struct CallbackDispatcher::Entry {
    const void* target;
    std::string name;
    Callback callback;
    // Atomic because Notify reads it without holding mutex_, while the removals write it.
    std::atomic<bool> alive{true};
};

void CallbackDispatcher::AddCallback(const void* target, const std::string& name, Callback callback) {
    auto entry = std::make_shared<Entry>();
    entry->target = target;
    entry->name = name;
    entry->callback = std::move(callback);
    std::lock_guard<std::mutex> lock(mutex_);
    entries_.push_back(std::move(entry));
}

// Does not wait for a callback that Notify is already running on another thread, so the target
// must outlive such a call.
void CallbackDispatcher::RemoveCallbacksForTarget(const void* target) {
    std::lock_guard<std::mutex> lock(mutex_);
    // Marked dead as well as erased, because a Notify under way holds its own references to the
    // entries.
    for (auto& entry : entries_)
        if (entry->target == target) entry->alive = false;
    std::erase_if(entries_, [&](const auto& entry) { return entry->target == target; });
}

void CallbackDispatcher::RemoveCallback(const void* target, const std::string& name) {
    std::lock_guard<std::mutex> lock(mutex_);
    for (auto& entry : entries_)
        if (entry->target == target && entry->name == name) entry->alive = false;
    std::erase_if(entries_, [&](const auto& entry) { return entry->target == target && entry->name == name; });
}

// Runs the matching callbacks on the calling thread in the order they were added and returns how
// many ran.
size_t CallbackDispatcher::Notify(const std::string& name, void* payload) {
    std::vector<std::shared_ptr<Entry>> matching;
    {
        // Held only while copying: the mutex is not recursive, so a callback that adds or removes
        // an entry would otherwise deadlock.
        std::lock_guard<std::mutex> lock(mutex_);
        for (const auto& entry : entries_)
            if (entry->name == name) matching.push_back(entry);
    }
    size_t called = 0;
    for (const auto& entry : matching) {
        // A callback run earlier in this Notify may have removed this one.
        if (!entry->alive) continue;
        entry->callback(payload);
        ++called;
    }
    return called;
}

size_t CallbackDispatcher::CallbackCount(const std::string& name) const {
    std::lock_guard<std::mutex> lock(mutex_);
    return static_cast<size_t>(std::count_if(entries_.begin(), entries_.end(),
                                             [&](const auto& entry) { return entry->name == name; }));
}

struct GuiDispatcher::Entry {
    const void* target;
    ErrorCallback callback;  // one of the three is set
    WaitingCallback waitingCallback;
    ErrorCallback outputNoticeCallback;
    std::recursive_mutex running;  // held while the callback runs
    // Guarded by `running`, not by the dispatcher's mutex_, so it need not be atomic.
    bool alive = true;
};

void GuiDispatcher::SubscribeUnrecoverablePlaybackError(const void* target, ErrorCallback callback) {
    auto entry = std::make_shared<Entry>();
    entry->target = target;
    entry->callback = std::move(callback);
    std::lock_guard<std::mutex> lock(mutex_);
    entries_.push_back(std::move(entry));
}

void GuiDispatcher::SubscribeSoundServerWaiting(const void* target, WaitingCallback callback) {
    auto entry = std::make_shared<Entry>();
    entry->target = target;
    entry->waitingCallback = std::move(callback);
    std::lock_guard<std::mutex> lock(mutex_);
    entries_.push_back(std::move(entry));
}

void GuiDispatcher::SubscribeOutputNotice(const void* target, ErrorCallback callback) {
    auto entry = std::make_shared<Entry>();
    entry->target = target;
    entry->outputNoticeCallback = std::move(callback);
    std::lock_guard<std::mutex> lock(mutex_);
    entries_.push_back(std::move(entry));
}

// Once this returns, no other thread is running a callback of this target and none will start one.
void GuiDispatcher::Unsubscribe(const void* target) {
    std::vector<std::shared_ptr<Entry>> removed;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        for (auto& entry : entries_)
            if (entry->target == target) removed.push_back(entry);
        std::erase_if(entries_, [&](const auto& entry) { return entry->target == target; });
    }
    // The list lock is released by now. A running callback may need mutex_ itself, and waiting for
    // it with mutex_ held would deadlock.
    for (auto& entry : removed) {
        // Waits for a call running on another thread; re-entrant from inside the callback.
        std::lock_guard<std::recursive_mutex> running(entry->running);
        entry->alive = false;
    }
}

// Counts the subscribers for which `call` returns true. One that subscribes during the pass is
// first reached by the next send.
size_t GuiDispatcher::CallEach(const std::function<bool(Entry&)>& call) {
    std::vector<std::shared_ptr<Entry>> subscribers;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        subscribers = entries_;
    }
    size_t called = 0;
    for (auto& entry : subscribers) {
        std::lock_guard<std::recursive_mutex> running(entry->running);
        // Tested under `running`, so an Unsubscribe on another thread either comes first and
        // prevents the call or waits until it ends.
        if (entry->alive && call(*entry)) ++called;
    }
    return called;
}

size_t GuiDispatcher::SendUnrecoverablePlaybackError(const std::string& text) {
    return CallEach([&](Entry& entry) {
        // Entries of the other kinds are passed over uncounted: with two error subscribers and one
        // notice subscriber the result is 2.
        if (!entry.callback) return false;
        entry.callback(text);
        return true;
    });
}

size_t GuiDispatcher::SendOutputNotice(const std::string& text) {
    return CallEach([&](Entry& entry) {
        if (!entry.outputNoticeCallback) return false;
        entry.outputNoticeCallback(text);
        return true;
    });
}

size_t GuiDispatcher::SendSoundServerWaiting(bool waiting) {
    return CallEach([&](Entry& entry) {
        if (!entry.waitingCallback) return false;
        entry.waitingCallback(waiting);
        return true;
    });
}

}  // namespace notify
