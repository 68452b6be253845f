/*
 * Lists the PulseAudio server's sinks synchronously, on the caller's thread. GetOutputDevices
 * builds a throwaway main loop and context, turns the loop by hand until OnSink has marked the end
 * of the list, and returns what was gathered. A failed connection or a server that takes too long
 * gives an empty list, not an error.
 */
#include "vell_player/device_control.h"

#include <pulse/pulseaudio.h>

#include <chrono>

namespace vell::audio {

namespace {

// One listing: a private main loop, a context, the sink list, then disconnect.
struct SinkListing {
    pa_mainloop* loop = nullptr;
    pa_context* context = nullptr;
    std::vector<AudioDevice> devices;
    bool done = false;

    static void OnSink(pa_context*, const pa_sink_info* info, int eol, void* self)
    {
        auto* listing = static_cast<SinkListing*>(self);
        // PulseAudio passes a positive eol after the last sink and a negative one on an error;
        // both end the wait, so an error returns the sinks gathered so far.
        if (eol != 0 || info == nullptr) {
            listing->done = true;
            return;
        }
        std::string name = info->name ? info->name : "";
        std::string description = info->description ? info->description : name;
        if (!name.empty())
            listing->devices.emplace_back(description, name);
    }
};

}  // namespace

std::vector<AudioDevice> DeviceControl::GetOutputDevices()
{
    SinkListing listing;
    listing.loop = pa_mainloop_new();
    if (listing.loop == nullptr)
        return {};
    pa_mainloop_api* api = pa_mainloop_get_api(listing.loop);
    listing.context = pa_context_new(api, "vell device list");
    if (listing.context == nullptr) {
        pa_mainloop_free(listing.loop);
        return {};
    }
    pa_operation* operation = nullptr;
    // NOAUTOSPAWN keeps a mere listing from starting a server where none runs.
    if (pa_context_connect(listing.context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) >= 0) {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(80);
        while (!listing.done && std::chrono::steady_clock::now() < deadline) {
            pa_context_state_t state = pa_context_get_state(listing.context);
            if (state == PA_CONTEXT_FAILED || state == PA_CONTEXT_TERMINATED)
                break;
            // The request needs a ready context, and the null test keeps later turns from asking
            // again and listing each sink twice.
            if (state == PA_CONTEXT_READY && operation == nullptr)
                operation = pa_context_get_sink_info_list(listing.context, &SinkListing::OnSink, &listing);
            // Poll with a short timeout so the deadline holds even when the server is silent.
            if (pa_mainloop_prepare(listing.loop, 10 * 1000) < 0 || pa_mainloop_poll(listing.loop) < 0 ||
                pa_mainloop_dispatch(listing.loop) < 0)
                break;
        }
    }
    // Cancelled before the teardown so that OnSink is not called again with a pointer to the local
    // listing.
    if (operation != nullptr) {
        pa_operation_cancel(operation);
        pa_operation_unref(operation);
    }
    pa_context_disconnect(listing.context);
    pa_context_unref(listing.context);
    pa_mainloop_free(listing.loop);
    if (!listing.done)
        return {};
    return listing.devices;
}

}  // namespace vell::audio
