#pragma once
// notify::guiDispatcher: reports from the audio engine and the player that the
// program must show to the user. SendUnrecoverablePlaybackError(text),
// SendSoundServerWaiting(waiting) and SendOutputNotice(text) may be called from any thread (engine threads
// included); each calls every subscriber of its kind synchronously on that
// thread, so a GUI subscriber must queue the report to its own thread (e.g.
// QMetaObject::invokeMethod with Qt::QueuedConnection).
// Subscribers unsubscribe in their destructor; Unsubscribe waits for a running
// call of that subscriber to finish. Thread safe.
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace notify {

class GuiDispatcher {
public:
    using ErrorCallback = std::function<void(const std::string& text)>;
    using WaitingCallback = std::function<void(bool waiting)>;

    void SubscribeUnrecoverablePlaybackError(const void* target, ErrorCallback callback);
    // Playback waits for a stalled sound server (true), or sound flows again (false).
    void SubscribeSoundServerWaiting(const void* target, WaitingCallback callback);
    // The output that played went away and the sound went on elsewhere (or
    // could not): said once, for a notice that blocks nothing.
    void SubscribeOutputNotice(const void* target, ErrorCallback callback);
    // Ends every subscription of the target.
    void Unsubscribe(const void* target);
    // Each returns the number of subscribers called.
    size_t SendUnrecoverablePlaybackError(const std::string& text);
    size_t SendSoundServerWaiting(bool waiting);
    size_t SendOutputNotice(const std::string& text);

private:
    struct Entry;
    // Calls `call` for every live subscriber; counts those it says it called.
    size_t CallEach(const std::function<bool(Entry&)>& call);
    std::mutex mutex_;
    std::vector<std::shared_ptr<Entry>> entries_;
};

extern GuiDispatcher guiDispatcher;

}  // namespace notify
