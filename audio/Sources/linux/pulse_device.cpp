#include "pulse_device.h"

#include <kit/log.h>

#include "../audio_errors.h"
#include "realtime_thread.h"

namespace vell_audio {

namespace {

// Logs the attempt and success of one step, as every system call of the engine.
struct LoggedStep {
    LoggedStep(const char* file, int line, const char* text) : file_(file), line_(line), text_(text) {
        kit::LogFilter(kit::LogAttempt, file_, line_, text_, false);
    }
    void Succeeded() const { kit::LogFilter(kit::LogSuccess, file_, line_, text_, false); }
    const char* file_;
    int line_;
    const char* text_;
};

struct SinkLookup {
    pa_threaded_mainloop* mainloop;
    std::string name;
    bool done = false;
};

}  // namespace

PulseDevice::PulseDevice(Listener& listener) : listener_(listener) {}

PulseDevice::~PulseDevice() {
    if (mainloop_ == nullptr) return;
    if (mainloopRunning_) Lock();
    if (stream_) {
        pa_stream_set_write_callback(stream_, nullptr, nullptr);
        pa_stream_set_underflow_callback(stream_, nullptr, nullptr);
        pa_stream_set_state_callback(stream_, nullptr, nullptr);
        pa_stream_disconnect(stream_);
        pa_stream_unref(stream_);
        stream_ = nullptr;
    }
    DisconnectLocked();
    if (mainloopRunning_) {
        Unlock();
        pa_threaded_mainloop_stop(mainloop_);
    }
    pa_threaded_mainloop_free(mainloop_);
}

void PulseDevice::Fail(const char* file, int line, const char* step) {
    const int code = context_ ? pa_context_errno(context_) : PA_ERR_CONNECTIONREFUSED;
    const std::string message = kit::LogSystemCallFailure(file, line, code, step);
    throw VELLAudioError(message);
}

void PulseDevice::ContextState(pa_context*, void* self) {
    pa_threaded_mainloop_signal(static_cast<PulseDevice*>(self)->mainloop_, 0);
}

void PulseDevice::StreamState(pa_stream*, void* self) {
    pa_threaded_mainloop_signal(static_cast<PulseDevice*>(self)->mainloop_, 0);
}

void PulseDevice::StreamWrite(pa_stream*, size_t, void* self) {
    auto* device = static_cast<PulseDevice*>(self);
    if (!device->mainloopThreadRaised_) {
        device->mainloopThreadRaised_ = true;
        TryMakeCurrentThreadRealtime(3);
    }
    device->listener_.OnWritable();
}

void PulseDevice::StreamUnderflow(pa_stream*, void* self) { static_cast<PulseDevice*>(self)->listener_.OnUnderflow(); }

void PulseDevice::OperationDone(pa_stream*, int success, void* self) {
    auto* device = static_cast<PulseDevice*>(self);
    device->lastSuccess_ = success;
    pa_threaded_mainloop_signal(device->mainloop_, 0);
}

void PulseDevice::ContextOperationDone(pa_context*, int success, void* self) {
    auto* device = static_cast<PulseDevice*>(self);
    device->lastSuccess_ = success;
    pa_threaded_mainloop_signal(device->mainloop_, 0);
}

bool PulseDevice::Await(pa_operation* operation) {
    if (operation == nullptr) return false;
    lastSuccess_ = 0;
    while (pa_operation_get_state(operation) == PA_OPERATION_RUNNING) pa_threaded_mainloop_wait(mainloop_);
    const bool done = pa_operation_get_state(operation) == PA_OPERATION_DONE;
    pa_operation_unref(operation);
    return done && lastSuccess_ != 0;
}

void PulseDevice::DisconnectLocked() {
    if (context_) {
        pa_context_set_state_callback(context_, nullptr, nullptr);
        pa_context_disconnect(context_);
        pa_context_unref(context_);
        context_ = nullptr;
    }
}

void PulseDevice::Connect() {
    if (mainloop_ == nullptr) {
        LoggedStep step(__FILE__, __LINE__, "starting the sound server main loop");
        mainloop_ = pa_threaded_mainloop_new();
        if (mainloop_ == nullptr || pa_threaded_mainloop_start(mainloop_) < 0) Fail(__FILE__, __LINE__, step.text_);
        mainloopRunning_ = true;
        step.Succeeded();
    }
    Lock();
    if (context_ && pa_context_get_state(context_) == PA_CONTEXT_READY) {
        Unlock();
        return;
    }
    DisconnectLocked();
    LoggedStep step(__FILE__, __LINE__, "connecting to the sound server");
    context_ = pa_context_new(pa_threaded_mainloop_get_api(mainloop_), "vell audio");
    bool ok = context_ != nullptr;
    if (ok) {
        pa_context_set_state_callback(context_, &PulseDevice::ContextState, this);
        ok = pa_context_connect(context_, nullptr, PA_CONTEXT_NOFLAGS, nullptr) >= 0;
    }
    while (ok) {
        const pa_context_state_t state = pa_context_get_state(context_);
        if (state == PA_CONTEXT_READY) break;
        if (!PA_CONTEXT_IS_GOOD(state)) ok = false;
        else pa_threaded_mainloop_wait(mainloop_);
    }
    if (!ok) {
        Unlock();
        Fail(__FILE__, __LINE__, step.text_);
    }
    Unlock();
    step.Succeeded();
}

std::string PulseDevice::FindSink(const std::string& name) {
    if (name.empty()) return {};
    Lock();
    SinkLookup lookup{mainloop_, {}};
    auto callback = [](pa_context*, const pa_sink_info* info, int eol, void* data) {
        auto* result = static_cast<SinkLookup*>(data);
        if (eol == 0 && info != nullptr) result->name = info->name;
        if (eol != 0) {
            result->done = true;
            pa_threaded_mainloop_signal(result->mainloop, 0);
        }
    };
    pa_operation* operation = pa_context_get_sink_info_by_name(context_, name.c_str(), callback, &lookup);
    if (operation) {
        while (!lookup.done && pa_operation_get_state(operation) == PA_OPERATION_RUNNING)
            pa_threaded_mainloop_wait(mainloop_);
        pa_operation_unref(operation);
    }
    Unlock();
    return lookup.name;
}

void PulseDevice::OpenStream(const std::string& sink, unsigned int rate, unsigned int channels,
                             std::uint32_t segmentBytes, const pa_cvolume& volume) {
    Connect();
    Lock();
    LoggedStep create(__FILE__, __LINE__, "creating the playback stream");
    pa_sample_spec spec{};
    spec.format = PA_SAMPLE_S16LE;
    spec.rate = rate;
    spec.channels = static_cast<std::uint8_t>(channels);
    pa_channel_map map;
    pa_channel_map_init_extend(&map, spec.channels, PA_CHANNEL_MAP_DEFAULT);
    stream_ = pa_stream_new(context_, "playback", &spec, &map);
    if (stream_ == nullptr) {
        Unlock();
        Fail(__FILE__, __LINE__, create.text_);
    }
    create.Succeeded();
    pa_stream_set_state_callback(stream_, &PulseDevice::StreamState, this);
    pa_stream_set_write_callback(stream_, &PulseDevice::StreamWrite, this);
    pa_stream_set_underflow_callback(stream_, &PulseDevice::StreamUnderflow, this);

    LoggedStep connect(__FILE__, __LINE__, "connecting the playback stream");
    pa_buffer_attr attr{};
    attr.maxlength = segmentBytes * 4;
    attr.tlength = segmentBytes * 3;
    attr.prebuf = segmentBytes;
    attr.minreq = segmentBytes;
    attr.fragsize = static_cast<std::uint32_t>(-1);
    const auto flags = static_cast<pa_stream_flags_t>(PA_STREAM_START_CORKED | PA_STREAM_INTERPOLATE_TIMING |
                                                      PA_STREAM_AUTO_TIMING_UPDATE | PA_STREAM_ADJUST_LATENCY |
                                                      PA_STREAM_NOT_MONOTONIC);
    bool ok = pa_stream_connect_playback(stream_, sink.empty() ? nullptr : sink.c_str(), &attr, flags, &volume,
                                         nullptr) >= 0;
    while (ok) {
        const pa_stream_state_t state = pa_stream_get_state(stream_);
        if (state == PA_STREAM_READY) break;
        if (!PA_STREAM_IS_GOOD(state)) ok = false;
        else pa_threaded_mainloop_wait(mainloop_);
    }
    if (!ok) {
        pa_stream_set_write_callback(stream_, nullptr, nullptr);
        pa_stream_set_underflow_callback(stream_, nullptr, nullptr);
        pa_stream_set_state_callback(stream_, nullptr, nullptr);
        pa_stream_unref(stream_);
        stream_ = nullptr;
        Unlock();
        Fail(__FILE__, __LINE__, connect.text_);
    }
    Unlock();
    connect.Succeeded();
}

void PulseDevice::CloseStream() {
    if (mainloop_ == nullptr) return;
    Lock();
    if (stream_) {
        pa_stream_set_write_callback(stream_, nullptr, nullptr);
        pa_stream_set_underflow_callback(stream_, nullptr, nullptr);
        pa_stream_set_state_callback(stream_, nullptr, nullptr);
        pa_stream_disconnect(stream_);
        pa_stream_unref(stream_);
        stream_ = nullptr;
    }
    Unlock();
}

void PulseDevice::SetCorked(bool corked) {
    LoggedStep step(__FILE__, __LINE__, corked ? "corking the playback stream" : "uncorking the playback stream");
    Lock();
    const bool ok = stream_ && Await(pa_stream_cork(stream_, corked ? 1 : 0, &PulseDevice::OperationDone, this));
    Unlock();
    if (!ok) Fail(__FILE__, __LINE__, step.text_);
    step.Succeeded();
}

void PulseDevice::Flush() {
    LoggedStep step(__FILE__, __LINE__, "flushing the playback stream");
    Lock();
    bool ok = stream_ && Await(pa_stream_flush(stream_, &PulseDevice::OperationDone, this));
    // The played clock must know about the flush before anyone reads it.
    if (ok) ok = Await(pa_stream_update_timing_info(stream_, &PulseDevice::OperationDone, this));
    Unlock();
    if (!ok) Fail(__FILE__, __LINE__, step.text_);
    step.Succeeded();
}

bool PulseDevice::SetVolume(const pa_cvolume& volume) {
    LoggedStep step(__FILE__, __LINE__, "setting the stream volume");
    Lock();
    const bool ok = stream_ && context_ &&
                    Await(pa_context_set_sink_input_volume(context_, pa_stream_get_index(stream_), &volume,
                                                           &PulseDevice::ContextOperationDone, this));
    Unlock();
    if (ok) step.Succeeded();
    return ok;
}

std::string PulseDevice::SinkName() {
    Lock();
    std::string name;
    if (stream_ && pa_stream_get_state(stream_) == PA_STREAM_READY) {
        const char* device = pa_stream_get_device_name(stream_);
        if (device) name = device;
    }
    Unlock();
    return name;
}

bool PulseDevice::IsUsable() const {
    return context_ && stream_ && pa_context_get_state(context_) == PA_CONTEXT_READY &&
           pa_stream_get_state(stream_) == PA_STREAM_READY;
}

size_t PulseDevice::WritableBytes() const {
    if (!IsUsable()) return 0;
    const size_t n = pa_stream_writable_size(stream_);
    return n == static_cast<size_t>(-1) ? 0 : n;
}

bool PulseDevice::Write(const void* data, size_t n) {
    return IsUsable() && pa_stream_write(stream_, data, n, nullptr, 0, PA_SEEK_RELATIVE) == 0;
}

bool PulseDevice::PlayedUsec(std::uint64_t* usec) const {
    if (!IsUsable()) return false;
    pa_usec_t time = 0;
    if (pa_stream_get_time(stream_, &time) < 0) return false;
    *usec = time;
    return true;
}

}  // namespace vell_audio

namespace vell_audio {

bool PulseDevice::WriteIndex(std::int64_t* bytes) const {
    if (!IsUsable()) return false;
    const pa_timing_info* timing = pa_stream_get_timing_info(stream_);
    if (timing == nullptr || timing->write_index_corrupt) return false;
    *bytes = timing->write_index;
    return true;
}

}  // namespace vell_audio
