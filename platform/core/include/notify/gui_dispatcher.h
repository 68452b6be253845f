#pragma once
// notify::guiDispatcher: reports from the audio engine and the player that the
// program must show to the user. SendUnrecoverablePlaybackError(text) may be
// called from any thread (engine threads included); it calls every subscriber
// synchronously on that thread, so a GUI subscriber must queue the text to its
// own thread (e.g. QMetaObject::invokeMethod with Qt::QueuedConnection).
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

    void SubscribeUnrecoverablePlaybackError(const void* target, ErrorCallback callback);
    void Unsubscribe(const void* target);
    // Returns the number of subscribers called.
    size_t SendUnrecoverablePlaybackError(const std::string& text);

private:
    struct Entry;
    std::mutex mutex_;
    std::vector<std::shared_ptr<Entry>> entries_;
};

extern GuiDispatcher guiDispatcher;

}  // namespace notify
