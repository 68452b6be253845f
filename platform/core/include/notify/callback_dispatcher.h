#pragma once
// notify::callbackDispatcher: the process-wide, synchronous dispatcher through
// which controllers that do not know each other exchange selection and state
// by name. Notify(name, payload) calls every callback registered under that
// name at once, on the caller's thread, in registration order. A callback may
// add or remove callbacks (its own included) while a Notify runs: callbacks
// removed meanwhile are not called any more, callbacks added meanwhile are
// first called by the next Notify. Every subscriber removes its callbacks with
// RemoveCallbacksForTarget(this) in its destructor. Thread safe; the internal
// lock is never held while a callback runs.
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace notify {

class CallbackDispatcher {
public:
    using Callback = std::function<void(void*)>;

    void AddCallback(const void* target, const std::string& name, Callback callback);
    void RemoveCallbacksForTarget(const void* target);
    void RemoveCallback(const void* target, const std::string& name);
    // Calls the subscribers of `name` with `payload`; returns how many were called.
    size_t Notify(const std::string& name, void* payload);
    size_t CallbackCount(const std::string& name) const;

private:
    struct Entry;
    mutable std::mutex mutex_;
    std::vector<std::shared_ptr<Entry>> entries_;
};

extern CallbackDispatcher callbackDispatcher;

// Names used through the dispatcher (payloads in brackets).
namespace names {
inline const std::string editModelUpdatedSelectedVellEvent = "editModelUpdatedSelectedVellEvent";  // null
inline const std::string editModelChangeLogNeedsSave = "editModelChangeLogNeedsSave";              // bool*
inline const std::string editModelChangeLogNeedsUpload = "editModelChangeLogNeedsUpload";          // bool*
inline const std::string editControllerMarkerListSelected = "editControllerMarkerListSelected";    // {unsigned tick; bool playing}*
inline const std::string editControllerShowEditor = "editControllerShowEditor";                    // null
inline const std::string vellEventWidgetSelected = "vellEventWidgetSelected";                      // const cmn::VellEvent**
inline const std::string EVT_CHANGE_LOG_PANEL_SELECTED = "EVT_CHANGE_LOG_PANEL_SELECTED";          // int* row
inline const std::string EVT_MARKER_PANEL_SELECTED = "EVT_MARKER_PANEL_SELECTED";                  // int* row
}  // namespace names

// Payload of editControllerMarkerListSelected: the chosen marker's tick and
// whether the player was playing.
struct MarkerListSelection {
    unsigned int tick = 0;
    bool playing = false;
};

}  // namespace notify
