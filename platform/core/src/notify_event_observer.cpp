/*
 * Delivers player notifications to observers, each of which registers the kinds it wants with an
 * id and sets one callback for them all. An observer's state lives in a shared Impl that is also
 * listed in a registry, so a post under way can still hold it while the observer is destroyed.
 * registryMutex guards the list, and each Impl's `running` mutex guards its state and its calls.
 */
#include <algorithm>
#include <array>
#include <mutex>
#include <vector>

#include "notify/event_observer.h"

namespace notify {

struct EventObserver::Impl {
    std::recursive_mutex running;  // held while the callback runs and while it is replaced
    CallbackFunc callback;
    void* user = nullptr;
    // Both arrays are indexed by the numeric value of the kind, so Count must stay greater than
    // the value of each real kind.
    std::array<int, static_cast<size_t>(PlayerNotification::Count)> ids{};
    // Kept apart from ids because any int, 0 included, may be a registered id.
    std::array<bool, static_cast<size_t>(PlayerNotification::Count)> registered{};
    bool alive = true;
};

namespace {
std::mutex registryMutex;
// Built on first use, so an observer with static storage in another source file can register
// during program start.
std::vector<std::shared_ptr<EventObserver::Impl>>& Registry() {
    static std::vector<std::shared_ptr<EventObserver::Impl>> observers;
    return observers;
}
}  // namespace

EventObserver::EventObserver() : impl_(std::make_shared<Impl>()) {
    std::lock_guard<std::mutex> lock(registryMutex);
    Registry().push_back(impl_);
}

// Leaves the registry first, so that later posts no longer find it, and then waits for a callback
// running on another thread. The user pointer is therefore not used by that thread after
// destruction.
EventObserver::~EventObserver() {
    {
        std::lock_guard<std::mutex> lock(registryMutex);
        std::erase(Registry(), impl_);
    }
    // registryMutex is no longer held here: a running callback may create an observer, which needs
    // that mutex, and waiting for it with both would deadlock.
    std::lock_guard<std::recursive_mutex> running(impl_->running);
    // A post that copied the registry earlier still holds this Impl and skips it because of this.
    impl_->alive = false;
    impl_->callback = nullptr;
}

// Callback and user pointer change under one lock, so a post never pairs the new callback with the
// old pointer.
void EventObserver::SetCallbackFunc(CallbackFunc callback, void* user) {
    std::lock_guard<std::recursive_mutex> running(impl_->running);
    impl_->callback = std::move(callback);
    impl_->user = user;
}

void EventObserver::Register(PlayerNotification kind, int id) {
    const auto index = static_cast<size_t>(kind);
    // A negative kind turns into a huge index in the cast and is ignored here too.
    if (index >= impl_->ids.size()) return;
    std::lock_guard<std::recursive_mutex> running(impl_->running);
    // Registering a kind again replaces its id.
    impl_->ids[index] = id;
    impl_->registered[index] = true;
}

// These wrappers only fix the kind. The id comes back as the callback's first argument, which is
// how one callback tells the kinds apart.
void EventObserver::RegisterPlaybackStarted(int id) { Register(PlayerNotification::PlaybackStarted, id); }
void EventObserver::RegisterPlaybackStopped(int id) { Register(PlayerNotification::PlaybackStopped, id); }
void EventObserver::RegisterPlaybackPaused(int id) { Register(PlayerNotification::PlaybackPaused, id); }
void EventObserver::RegisterPlaybackFading(int id) { Register(PlayerNotification::PlaybackFading, id); }
void EventObserver::RegisterStatusFlowControl(int id) { Register(PlayerNotification::StatusFlowControl, id); }
void EventObserver::RegisterKey(int id) { Register(PlayerNotification::Key, id); }
void EventObserver::RegisterTempo(int id) { Register(PlayerNotification::Tempo, id); }
void EventObserver::RegisterMeter(int id) { Register(PlayerNotification::Meter, id); }
void EventObserver::RegisterTransposition(int id) { Register(PlayerNotification::Transposition, id); }
void EventObserver::RegisterTempoScale(int id) { Register(PlayerNotification::TempoScale, id); }
void EventObserver::RegisterBarBeat(int id) { Register(PlayerNotification::BarBeat, id); }
void EventObserver::RegisterMarker(int id) { Register(PlayerNotification::Marker, id); }
void EventObserver::RegisterPageNum(int id) { Register(PlayerNotification::PageNum, id); }
void EventObserver::RegisterPlayhead(int id) { Register(PlayerNotification::Playhead, id); }
void EventObserver::RegisterSongTitle(int id) { Register(PlayerNotification::SongTitle, id); }
void EventObserver::RegisterSongLoaded(int id) { Register(PlayerNotification::SongLoaded, id); }
void EventObserver::RegisterLearnedMIDICommand(int id) { Register(PlayerNotification::LearnedMIDICommand, id); }
void EventObserver::RegisterMIDICommandCanceled(int id) { Register(PlayerNotification::MIDICommandCanceled, id); }
void EventObserver::RegisterMidiNotification(int id) { Register(PlayerNotification::MidiNotification, id); }
void EventObserver::RegisterVampOn(int id) { Register(PlayerNotification::VampOn, id); }
void EventObserver::RegisterVampOff(int id) { Register(PlayerNotification::VampOff, id); }
void EventObserver::RegisterStatusVolume(int id) { Register(PlayerNotification::StatusVolume, id); }
void EventObserver::RegisterPlayFailed(int id) { Register(PlayerNotification::PlayFailed, id); }
void EventObserver::RegisterSongNotice(int id) { Register(PlayerNotification::SongNotice, id); }

// Calls the observers on the posting thread and returns how many were called. The text pointer is
// passed on unchanged.
int PostPlayerNotification(PlayerNotification kind, int value, const char* text) {
    const auto index = static_cast<size_t>(kind);
    if (index >= static_cast<size_t>(PlayerNotification::Count)) return 0;
    std::vector<std::shared_ptr<EventObserver::Impl>> observers;
    {
        std::lock_guard<std::mutex> lock(registryMutex);
        observers = Registry();
    }
    int called = 0;
    for (auto& observer : observers) {
        std::lock_guard<std::recursive_mutex> running(observer->running);
        if (!observer->alive || !observer->registered[index] || !observer->callback) continue;
        observer->callback(observer->ids[index], value, text, observer->user);
        ++called;
    }
    return called;
}

}  // namespace notify
