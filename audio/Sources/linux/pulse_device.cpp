#include "pulse_device.h"

#include <kit/log.h>

#include <sys/time.h>

#include <chrono>
#include <mutex>

#include "../audio_errors.h"
#include "../failure_lines.h"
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

// The step of a connection or a request the server left unanswered.
const char* const kNotAnswering = "waiting for the sound server to answer";

struct SinkLookup {
    pa_threaded_mainloop* mainloop;
    std::string name;
    bool done = false;
};

struct SinkState {
    pa_threaded_mainloop* mainloop;
    bool found = false;
    pa_sink_state_t state = PA_SINK_INVALID_STATE;
    pa_usec_t latency = 0;
    pa_usec_t configured = 0;
    bool done = false;
};

struct ServerLookup {
    pa_threaded_mainloop* mainloop;
    std::string name;
    bool done = false;
};

// The last connection try that failed, for every device of the process: they
// all reach the same server, so what one found holds for the others.
class FailedTry {
public:
    // The error of a try that failed less than the hold-off ago, else 0.
    int HeldError() {
        std::lock_guard<std::mutex> guard(mutex_);
        if (code_ != 0 && std::chrono::steady_clock::now() - at_ >= PulseDevice::kRetryHoldOff) code_ = 0;
        return code_;
    }
    void Record(int code) {
        std::lock_guard<std::mutex> guard(mutex_);
        code_ = code != 0 ? code : PA_ERR_CONNECTIONREFUSED;
        at_ = std::chrono::steady_clock::now();
    }
    void Clear() {
        std::lock_guard<std::mutex> guard(mutex_);
        code_ = 0;
    }

private:
    std::mutex mutex_;
    std::chrono::steady_clock::time_point at_;
    int code_ = 0;
};

FailedTry& LastFailedTry() {
    static FailedTry failed;
    return failed;
}

}  // namespace

PulseDevice::PulseDevice(Listener& listener) : listener_(listener) {}

PulseDevice::~PulseDevice() {
    if (mainloop_ == nullptr) return;
    if (mainloopRunning_) Lock();
    LoseConnectionLocked();
    if (mainloopRunning_) {
        Unlock();
        pa_threaded_mainloop_stop(mainloop_);
    }
    pa_threaded_mainloop_free(mainloop_);
}

void PulseDevice::DropStreamLocked() {
    if (timingRequest_) {
        pa_operation_cancel(timingRequest_);
        pa_operation_unref(timingRequest_);
        timingRequest_ = nullptr;
    }
    if (stream_ == nullptr) return;
    pa_stream_set_write_callback(stream_, nullptr, nullptr);
    pa_stream_set_underflow_callback(stream_, nullptr, nullptr);
    pa_stream_set_started_callback(stream_, nullptr, nullptr);
    pa_stream_set_moved_callback(stream_, nullptr, nullptr);
    pa_stream_set_state_callback(stream_, nullptr, nullptr);
    if (PA_STREAM_IS_GOOD(pa_stream_get_state(stream_))) pa_stream_disconnect(stream_);
    pa_stream_unref(stream_);
    stream_ = nullptr;
    started_ = false;
    starved_ = false;
}

void PulseDevice::LoseConnectionLocked() {
    DropStreamLocked();
    DisconnectLocked();
}

void PulseDevice::Drop() {
    if (mainloop_ == nullptr) return;
    Lock();
    lost_ = true;
    LoseConnectionLocked();
    Unlock();
}

int PulseDevice::ErrorCode() const { return context_ ? pa_context_errno(context_) : PA_ERR_CONNECTIONREFUSED; }

void PulseDevice::Fail(const char* file, int line, const char* step) { Fail(file, line, step, ErrorCode()); }

void PulseDevice::Fail(const char* file, int line, const char* step, int code) {
    // Said once, by whoever handles it, with what it meant there.
    throw VELLAudioError(kit::FormatCallFailure(file, line, code, step));
}

void PulseDevice::ReportLossLocked() {
    if (lost_) return;
    lost_ = true;
    listener_.OnServerLost();
}

void PulseDevice::ContextState(pa_context* context, void* self) {
    auto* device = static_cast<PulseDevice*>(self);
    const pa_context_state_t state = pa_context_get_state(context);
    // Only a connection that was up can be lost; a failed connect is Connect's to report.
    if ((state == PA_CONTEXT_FAILED || state == PA_CONTEXT_TERMINATED) && device->contextWasReady_)
        device->ReportLossLocked();
    if (state == PA_CONTEXT_READY) device->contextWasReady_ = true;
    pa_threaded_mainloop_signal(device->mainloop_, 0);
}

void PulseDevice::StreamState(pa_stream* stream, void* self) {
    auto* device = static_cast<PulseDevice*>(self);
    const pa_stream_state_t state = pa_stream_get_state(stream);
    if ((state == PA_STREAM_FAILED || state == PA_STREAM_TERMINATED) && stream == device->stream_ &&
        device->streamWasReady_) {
        // A connection that is still up lost only its stream: the sink went.
        if (device->context_ && pa_context_get_state(device->context_) == PA_CONTEXT_READY && !device->lost_)
            device->listener_.OnStreamLost();
        else
            device->ReportLossLocked();
    }
    pa_threaded_mainloop_signal(device->mainloop_, 0);
}

void PulseDevice::StreamStarted(pa_stream*, void* self) {
    auto* device = static_cast<PulseDevice*>(self);
    // Again after an underrun: the first report is the one the clock counts from.
    if (!device->started_)
        device->startedAtUsec_ = std::chrono::duration_cast<std::chrono::microseconds>(
                                     std::chrono::steady_clock::now().time_since_epoch())
                                     .count();
    device->started_ = true;
    device->starved_ = false;
}

void PulseDevice::StreamMoved(pa_stream* stream, void* self) {
    auto* device = static_cast<PulseDevice*>(self);
    if (stream == device->stream_) device->listener_.OnStreamMoved();
}

void PulseDevice::StreamWrite(pa_stream*, size_t, void* self) {
    auto* device = static_cast<PulseDevice*>(self);
    if (!device->mainloopThreadRaised_) {
        device->mainloopThreadRaised_ = true;
        TryMakeCurrentThreadRealtime(3);
    }
    device->listener_.OnWritable();
}

void PulseDevice::StreamUnderflow(pa_stream*, void* self) {
    auto* device = static_cast<PulseDevice*>(self);
    device->starved_ = true;
    device->listener_.OnUnderflow();
}

void PulseDevice::StreamOperationDone(pa_stream* stream, int success, void* self) {
    auto* device = static_cast<PulseDevice*>(self);
    // Refused, or not answered before the client library gave up on it: the
    // server no longer serves this stream. Only the current stream's requests
    // count; a replaced stream's are cancelled with it.
    if (success == 0 && stream == device->stream_) device->ReportLossLocked();
    pa_threaded_mainloop_signal(device->mainloop_, 0);
}

void PulseDevice::TimingDone(pa_stream* stream, int success, void* self) {
    auto* device = static_cast<PulseDevice*>(self);
    if (success != 0 && stream == device->stream_)
        device->lastTimingAnswerUsec_ = std::chrono::duration_cast<std::chrono::microseconds>(
                                            std::chrono::steady_clock::now().time_since_epoch())
                                            .count();
    StreamOperationDone(stream, success, self);
}

void PulseDevice::ContextOperationDone(pa_context*, int success, void* answer) {
    auto* own = static_cast<Answer*>(answer);
    own->success = success;
    pa_threaded_mainloop_signal(own->mainloop, 0);
}

void PulseDevice::OperationEnded(pa_operation*, void* mainloop) {
    pa_threaded_mainloop_signal(static_cast<pa_threaded_mainloop*>(mainloop), 0);
}

void PulseDevice::WakeWaiters(pa_mainloop_api*, pa_time_event*, const struct timeval*, void* mainloop) {
    pa_threaded_mainloop_signal(static_cast<pa_threaded_mainloop*>(mainloop), 0);
}

template <typename Done>
bool PulseDevice::WaitLocked(Deadline deadline, Done done) {
    pa_mainloop_api* api = pa_threaded_mainloop_get_api(mainloop_);
    pa_time_event* wake = nullptr;
    while (!done()) {
        if (deadline == Deadline::max()) {
            // No bound: woken by whatever settles it.
            pa_threaded_mainloop_wait(mainloop_);
            continue;
        }
        const auto left = std::chrono::duration_cast<std::chrono::microseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) break;
        // The main loop's timer wakes this wait at the deadline if nothing else does.
        timeval at{};
        gettimeofday(&at, nullptr);
        pa_timeval_add(&at, static_cast<pa_usec_t>(left.count()));
        if (wake == nullptr) wake = api->time_new(api, &at, &PulseDevice::WakeWaiters, mainloop_);
        else api->time_restart(wake, &at);
        pa_threaded_mainloop_wait(mainloop_);
    }
    if (wake != nullptr) api->time_free(wake);
    return done();
}

int PulseDevice::Await(pa_operation* operation, const Answer& answer, Deadline deadline) {
    // Refused before anything was sent: the context says why.
    if (operation == nullptr) return ErrorCode();
    // Woken whenever it ends: one cancelled because its stream closed has no answer to wait for.
    pa_operation_set_state_callback(operation, &PulseDevice::OperationEnded, mainloop_);
    const bool ended =
        WaitLocked(deadline, [operation] { return pa_operation_get_state(operation) != PA_OPERATION_RUNNING; });
    // Not answered: cancelled, so the answer never reaches the caller's record once it is gone.
    if (!ended) pa_operation_cancel(operation);
    const bool done = pa_operation_get_state(operation) == PA_OPERATION_DONE;
    pa_operation_set_state_callback(operation, nullptr, nullptr);
    pa_operation_unref(operation);
    if (!ended) return PA_ERR_TIMEOUT;
    if (!done) return PA_ERR_KILLED;
    return answer.success != 0 ? 0 : ErrorCode();
}

int PulseDevice::AwaitStream(pa_operation* operation, Deadline deadline) {
    if (operation == nullptr) {
        // Refused by the client library itself (a stream it no longer serves).
        const int code = ErrorCode();
        ReportLossLocked();
        return code != 0 ? code : PA_ERR_BADSTATE;
    }
    pa_operation_set_state_callback(operation, &PulseDevice::OperationEnded, mainloop_);
    const bool ended =
        WaitLocked(deadline, [operation] { return pa_operation_get_state(operation) != PA_OPERATION_RUNNING; });
    const bool done = pa_operation_get_state(operation) == PA_OPERATION_DONE;
    // Left on its way when unanswered: its answer still reaches StreamOperationDone.
    pa_operation_set_state_callback(operation, nullptr, nullptr);
    pa_operation_unref(operation);
    if (!ended) return PA_ERR_TIMEOUT;
    if (!done) return PA_ERR_KILLED;
    return lost_ ? (ErrorCode() != 0 ? ErrorCode() : PA_ERR_CONNECTIONTERMINATED) : 0;
}

void PulseDevice::DisconnectLocked() {
    if (context_) {
        pa_context_set_state_callback(context_, nullptr, nullptr);
        pa_context_set_subscribe_callback(context_, nullptr, nullptr);
        pa_context_disconnect(context_);
        pa_context_unref(context_);
        context_ = nullptr;
    }
    contextWasReady_ = false;
    serverIsPulseAudio_ = -1;
}

int PulseDevice::ConnectOnceLocked(std::chrono::milliseconds bound) {
    DisconnectLocked();
    // Our audio reaches the server as bytes on the socket, never as blocks of
    // our own shared memory: a PulseAudio server frees what it mapped of a
    // connection's memory when the connection closes, while its sink thread
    // may still drop blocks of it (a recorder of the sink's monitor holds
    // them), and that race crashes the server, silencing every program on it.
    pa_proplist* properties = pa_proplist_new();
    pa_proplist_sets(properties, PA_PROP_CONTEXT_FORCE_DISABLE_SHM, "yes");
    context_ = pa_context_new_with_proplist(pa_threaded_mainloop_get_api(mainloop_), "vell audio", properties);
    pa_proplist_free(properties);
    if (context_ == nullptr) return PA_ERR_INTERNAL;
    pa_context_set_state_callback(context_, &PulseDevice::ContextState, this);
    // No autospawn: a server that went away is the operator's to bring back,
    // not a second one of ours to start behind their back.
    const bool started = pa_context_connect(context_, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) >= 0;
    // Each step of the handshake is one reply of the server; the bound is on
    // the silence before each, never on the whole: a server that answers every
    // step late (a loaded one, or seven programs connecting at once) connects.
    auto settled = [this] {
        const pa_context_state_t state = pa_context_get_state(context_);
        return state == PA_CONTEXT_READY || !PA_CONTEXT_IS_GOOD(state);
    };
    for (pa_context_state_t seen = pa_context_get_state(context_); started && !settled();
         seen = pa_context_get_state(context_)) {
        if (!WaitLocked(std::chrono::steady_clock::now() + bound,
                        [&] { return pa_context_get_state(context_) != seen; }))
            return PA_ERR_TIMEOUT;
    }
    if (started && pa_context_get_state(context_) == PA_CONTEXT_READY) return 0;
    const int code = ErrorCode();
    return code != 0 ? code : PA_ERR_CONNECTIONREFUSED;
}

void PulseDevice::Connect(std::chrono::milliseconds bound) {
    if (mainloop_ != nullptr) {
        Lock();
        if (context_ && pa_context_get_state(context_) == PA_CONTEXT_READY && !lost_) {
            Unlock();
            return;
        }
        // A stream of a lost connection is dead; a new one is opened after connecting.
        DropStreamLocked();
        Unlock();
    }
    LoggedStep step(__FILE__, __LINE__, "connecting to the sound server");
    if (const int held = LastFailedTry().HeldError()) {
        if (held == PA_ERR_TIMEOUT)
            throw SoundServerNotAnswering(kit::FormatCallFailure(__FILE__, __LINE__, held, kNotAnswering));
        Fail(__FILE__, __LINE__, step.text_, held);
    }
    if (mainloop_ == nullptr) {
        LoggedStep start(__FILE__, __LINE__, "starting the sound server main loop");
        mainloop_ = pa_threaded_mainloop_new();
        if (mainloop_ == nullptr || pa_threaded_mainloop_start(mainloop_) < 0) Fail(__FILE__, __LINE__, start.text_);
        mainloopRunning_ = true;
        start.Succeeded();
    }
    Lock();
    if (const int code = ConnectOnceLocked(bound)) {
        // A connection left half made would still answer later: none is kept.
        DisconnectLocked();
        LastFailedTry().Record(code);
        Unlock();
        if (code == PA_ERR_TIMEOUT)
            throw SoundServerNotAnswering(kit::FormatCallFailure(__FILE__, __LINE__, code, kNotAnswering));
        Fail(__FILE__, __LINE__, step.text_, code);
    }
    LastFailedTry().Clear();
    lost_ = false;
    // Sinks plugged in later are heard of: the output chosen may come back.
    pa_context_set_subscribe_callback(context_, &PulseDevice::ServerEvent, this);
    if (pa_operation* subscribed = pa_context_subscribe(context_, PA_SUBSCRIPTION_MASK_SINK, nullptr, nullptr))
        pa_operation_unref(subscribed);
    Unlock();
    step.Succeeded();
}

void PulseDevice::ServerEvent(pa_context*, pa_subscription_event_type_t type, std::uint32_t, void* self) {
    auto* device = static_cast<PulseDevice*>(self);
    if ((type & PA_SUBSCRIPTION_EVENT_FACILITY_MASK) == PA_SUBSCRIPTION_EVENT_SINK &&
        (type & PA_SUBSCRIPTION_EVENT_TYPE_MASK) == PA_SUBSCRIPTION_EVENT_NEW)
        device->listener_.OnSinkAdded();
}

std::string PulseDevice::FindSink(const std::string& name, std::chrono::milliseconds bound) {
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
    pa_operation* operation =
        context_ ? pa_context_get_sink_info_by_name(context_, name.c_str(), callback, &lookup) : nullptr;
    if (operation) {
        // Unanswered: cancelled (the lookup on this stack is then never written), and the sink counts as unknown.
        if (!WaitLocked(std::chrono::steady_clock::now() + bound, [&] {
                return lookup.done || pa_operation_get_state(operation) != PA_OPERATION_RUNNING;
            }))
            pa_operation_cancel(operation);
        pa_operation_unref(operation);
    }
    Unlock();
    return lookup.name;
}

void PulseDevice::OpenStream(const std::string& sink, unsigned int rate, unsigned int channels,
                             std::uint32_t segmentBytes, const pa_cvolume& volume, std::chrono::milliseconds bound,
                             const std::function<void()>& replacedLocked) {
    // A server that is slow but answers gets its stream, however long it takes
    // to make one.
    Connect(bound);
    Lock();
    LoggedStep create(__FILE__, __LINE__, "creating the playback stream");
    pa_sample_spec spec{};
    spec.format = PA_SAMPLE_S16LE;
    spec.rate = rate;
    spec.channels = static_cast<std::uint8_t>(channels);
    pa_channel_map map;
    pa_channel_map_init_extend(&map, spec.channels, PA_CHANNEL_MAP_DEFAULT);
    pa_stream* fresh = pa_stream_new(context_, "playback", &spec, &map);
    if (fresh == nullptr) {
        Unlock();
        Fail(__FILE__, __LINE__, create.text_);
    }
    create.Succeeded();
    pa_stream_set_state_callback(fresh, &PulseDevice::StreamState, this);

    LoggedStep connect(__FILE__, __LINE__, "connecting the playback stream");
    pa_buffer_attr attr{};
    attr.maxlength = segmentBytes * 4;
    attr.tlength = segmentBytes * 3;
    attr.prebuf = segmentBytes;
    attr.minreq = segmentBytes;
    attr.fragsize = static_cast<std::uint32_t>(-1);
    // The played clock is interpolated between timing updates but monotonic:
    // the playhead follows it and must never step back.
    const auto flags = static_cast<pa_stream_flags_t>(PA_STREAM_START_CORKED | PA_STREAM_INTERPOLATE_TIMING |
                                                      PA_STREAM_AUTO_TIMING_UPDATE | PA_STREAM_ADJUST_LATENCY);
    bool ok = pa_stream_connect_playback(fresh, sink.empty() ? nullptr : sink.c_str(), &attr, flags, &volume,
                                         nullptr) >= 0;
    // A stream being made is a request the server has not answered yet: it is
    // waited for however long the server takes. The client library ends it
    // (PA_ERR_TIMEOUT) when the server has left it unanswered for its own
    // request bound, which is a stall; a lost connection fails it at once.
    const bool settled = !ok || WaitLocked(Deadline::max(), [this, fresh] {
        const pa_stream_state_t state = pa_stream_get_state(fresh);
        return waitsCancelled_ || state == PA_STREAM_READY || !PA_STREAM_IS_GOOD(state);
    }) && !waitsCancelled_;
    ok = ok && settled && pa_stream_get_state(fresh) == PA_STREAM_READY;
    if (!ok) {
        const int code = settled ? ErrorCode() : PA_ERR_TIMEOUT;
        pa_stream_set_state_callback(fresh, nullptr, nullptr);
        if (PA_STREAM_IS_GOOD(pa_stream_get_state(fresh))) pa_stream_disconnect(fresh);
        pa_stream_unref(fresh);
        if (!settled || code == PA_ERR_TIMEOUT) {
            // The connection stays: a busy server answers the next try, and one
            // that no longer serves it fails a request in flight in time. A
            // stream the client library gave up waiting for is the same.
            Unlock();
            throw SoundServerNotAnswering(kit::FormatCallFailure(__FILE__, __LINE__, code, kNotAnswering));
        }
        Unlock();
        Fail(__FILE__, __LINE__, connect.text_, code);
    }
    // The new stream is connected before the old one goes: while a sink has no
    // stream asking for a short latency it renders far ahead (a null sink up to
    // two seconds), and a stream that starts later cannot rewind past that.
    const std::uint32_t freshSink = pa_stream_get_device_index(fresh);
    const std::uint32_t formerSink = stream_ ? pa_stream_get_device_index(stream_) : PA_INVALID_INDEX;
    const bool moved = formerSink != PA_INVALID_INDEX ? freshSink != formerSink : !sink.empty();
    if (moved && freshSink != PA_INVALID_INDEX)
        RealignIdleSinkLocked(freshSink);
    DropStreamLocked();
    stream_ = fresh;
    started_ = false;
    starved_ = false;
    lastTimingAnswerUsec_ = 0;
    streamWasReady_ = true;
    if (replacedLocked) replacedLocked();
    pa_stream_set_write_callback(stream_, &PulseDevice::StreamWrite, this);
    pa_stream_set_underflow_callback(stream_, &PulseDevice::StreamUnderflow, this);
    pa_stream_set_started_callback(stream_, &PulseDevice::StreamStarted, this);
    pa_stream_set_moved_callback(stream_, &PulseDevice::StreamMoved, this);
    // What the server granted may differ from what was asked (PipeWire rounds
    // to its own quanta); writes are sized to what the stream can take.
    if (const pa_buffer_attr* granted = pa_stream_get_buffer_attr(stream_)) granted_ = *granted;
    Unlock();
    connect.Succeeded();
    kit::LogFilter(kit::LogSuccess, __FILE__, __LINE__,
                   ("granted stream buffer: maxlength " + std::to_string(granted_.maxlength) + ", tlength " +
                    std::to_string(granted_.tlength) + ", prebuf " + std::to_string(granted_.prebuf) + ", minreq " +
                    std::to_string(granted_.minreq))
                       .c_str(),
                   false);
}

void PulseDevice::RealignIdleSinkLocked(std::uint32_t sinkIndex) {
    if (serverIsPulseAudio_ < 0) {
        // PipeWire's PulseAudio layer names itself "PulseAudio (on PipeWire ...)";
        // its graph does not render ahead of an idle sink.
        ServerLookup server{mainloop_, {}};
        auto callback = [](pa_context*, const pa_server_info* info, void* data) {
            auto* result = static_cast<ServerLookup*>(data);
            if (info != nullptr && info->server_name != nullptr) result->name = info->server_name;
            result->done = true;
            pa_threaded_mainloop_signal(result->mainloop, 0);
        };
        if (pa_operation* operation = pa_context_get_server_info(context_, callback, &server)) {
            if (!WaitLocked(AnswerDeadline(), [&] {
                    return server.done || pa_operation_get_state(operation) != PA_OPERATION_RUNNING;
                }))
                pa_operation_cancel(operation);
            pa_operation_unref(operation);
        }
        serverIsPulseAudio_ = server.name == "pulseaudio" ? 1 : 0;
    }
    if (serverIsPulseAudio_ != 1) return;

    SinkState sink{mainloop_};
    auto callback = [](pa_context*, const pa_sink_info* info, int eol, void* data) {
        auto* result = static_cast<SinkState*>(data);
        if (eol == 0 && info != nullptr) {
            result->found = true;
            result->state = info->state;
            result->latency = info->latency;
            result->configured = info->configured_latency;
        }
        if (eol != 0) {
            result->done = true;
            pa_threaded_mainloop_signal(result->mainloop, 0);
        }
    };
    if (pa_operation* operation = pa_context_get_sink_info_by_index(context_, sinkIndex, callback, &sink)) {
        if (!WaitLocked(AnswerDeadline(), [&] {
                return sink.done || pa_operation_get_state(operation) != PA_OPERATION_RUNNING;
            }))
            pa_operation_cancel(operation);
        pa_operation_unref(operation);
    }
    // Only a sink nobody plays on: a suspend would cut what others play. A sink
    // holding no more than about what it is configured for is left alone.
    constexpr pa_usec_t kMarginUsec = 10000;
    if (!sink.found || sink.state != PA_SINK_IDLE || sink.latency <= 2 * sink.configured + kMarginUsec) return;

    LoggedStep step(__FILE__, __LINE__, "realigning the idle sink with the present");
    Answer suspend{mainloop_}, resume{mainloop_};
    // Both are sent before either answer is awaited: the server takes a client's
    // requests in order, so the resume follows the suspend however late the
    // server answers. A suspend left without its resume (its answer only late)
    // would leave the sink suspended by hand, silent for every stream on it.
    pa_operation* suspending =
        pa_context_suspend_sink_by_index(context_, sinkIndex, 1, &PulseDevice::ContextOperationDone, &suspend);
    pa_operation* resuming =
        pa_context_suspend_sink_by_index(context_, sinkIndex, 0, &PulseDevice::ContextOperationDone, &resume);
    const Deadline deadline = AnswerDeadline();
    int code = Await(suspending, suspend, deadline);
    const int resumed = Await(resuming, resume, deadline);
    if (code == 0) code = resumed;
    if (code == 0) {
        step.Succeeded();
    } else if (code != PA_ERR_TIMEOUT) {
        // One only slow to answer does both later: not a failure.
        SayFailure("[ERROR] " + kit::FormatCallFailure(__FILE__, __LINE__, code, step.text_));
    }
}

void PulseDevice::CancelWaits() {
    if (mainloop_ == nullptr) return;
    Lock();
    waitsCancelled_ = true;
    pa_threaded_mainloop_signal(mainloop_, 0);
    Unlock();
}

void PulseDevice::CloseStream() {
    if (mainloop_ == nullptr) return;
    Lock();
    DropStreamLocked();
    Unlock();
}

int PulseDevice::CorkLocked(bool corked, Deadline deadline) {
    if (stream_ == nullptr || lost_) return PA_ERR_BADSTATE;  // no stream is open
    if (const int error =
            AwaitStream(pa_stream_cork(stream_, corked ? 1 : 0, &PulseDevice::StreamOperationDone, this), deadline))
        return error;
    // Interpolation must start from the server's word at the uncork, not from
    // a timing update taken while the stream stood still; after a cork, the
    // read index must be where the server stopped taking the stream.
    return AwaitStream(pa_stream_update_timing_info(stream_, &PulseDevice::StreamOperationDone, this), deadline);
}

bool PulseDevice::SetCorked(bool corked) {
    LoggedStep step(__FILE__, __LINE__, corked ? "corking the playback stream" : "uncorking the playback stream");
    Lock();
    const int error = CorkLocked(corked, AnswerDeadline());
    if (error == PA_ERR_TIMEOUT) {
        // On its way: a busy server does it when it gets to it (before anything
        // sent later), and one that never answers is a stall the output reports,
        // or a connection lost once the client library gives up on the request.
        // Only slow: nothing failed, so nothing is said.
        Unlock();
        return false;
    }
    if (error != 0 && corked) {
        // A stream that could not be silenced must never sound again: the
        // connection goes, and the next start makes a new one.
        ReportLossLocked();
        LoseConnectionLocked();
        Unlock();
        SayFailure("[ERROR] " + kit::FormatCallFailure(__FILE__, __LINE__, error, step.text_));
        return false;
    }
    Unlock();
    if (error != 0) Fail(__FILE__, __LINE__, step.text_, error);
    step.Succeeded();
    return true;
}

void PulseDevice::Flush() {
    LoggedStep step(__FILE__, __LINE__, "flushing the playback stream");
    Lock();
    const Deadline deadline = AnswerDeadline();
    int error = PA_ERR_BADSTATE;
    if (stream_ != nullptr && !lost_)
        error = AwaitStream(pa_stream_flush(stream_, &PulseDevice::StreamOperationDone, this), deadline);
    started_ = false;
    starved_ = false;
    // The played clock must know about the flush before anyone reads it.
    if (error == 0)
        error = AwaitStream(pa_stream_update_timing_info(stream_, &PulseDevice::StreamOperationDone, this), deadline);
    if (error == PA_ERR_TIMEOUT) {
        // What was to be flushed could still sound: the connection goes.
        ReportLossLocked();
        LoseConnectionLocked();
    }
    Unlock();
    if (error != 0) Fail(__FILE__, __LINE__, step.text_, error);
    step.Succeeded();
}

bool PulseDevice::SetVolume(const pa_cvolume& volume, std::chrono::milliseconds bound) {
    LoggedStep step(__FILE__, __LINE__, "setting the stream volume");
    Lock();
    Answer answer{mainloop_};
    const bool ok = stream_ && context_ && !lost_ &&
                    Await(pa_context_set_sink_input_volume(context_, pa_stream_get_index(stream_), &volume,
                                                           &PulseDevice::ContextOperationDone, &answer),
                          answer, std::chrono::steady_clock::now() + bound) == 0;
    Unlock();
    if (ok) step.Succeeded();
    return ok;
}

bool PulseDevice::StreamLevel(pa_volume_t* level, bool* muted, std::chrono::milliseconds bound) {
    struct Lookup {
        pa_threaded_mainloop* mainloop;
        bool found = false;
        bool done = false;
        pa_volume_t level = PA_VOLUME_INVALID;
        bool muted = false;
    };
    Lock();
    Lookup lookup{mainloop_};
    auto callback = [](pa_context*, const pa_sink_input_info* info, int eol, void* data) {
        auto* result = static_cast<Lookup*>(data);
        if (eol == 0 && info != nullptr) {
            result->found = true;
            result->level = pa_cvolume_max(&info->volume);
            result->muted = info->mute != 0;
        }
        if (eol != 0) {
            result->done = true;
            pa_threaded_mainloop_signal(result->mainloop, 0);
        }
    };
    pa_operation* operation =
        stream_ && context_ && !lost_
            ? pa_context_get_sink_input_info(context_, pa_stream_get_index(stream_), callback, &lookup)
            : nullptr;
    if (operation) {
        if (!WaitLocked(std::chrono::steady_clock::now() + bound, [&] {
                return lookup.done || pa_operation_get_state(operation) != PA_OPERATION_RUNNING;
            }))
            pa_operation_cancel(operation);
        pa_operation_unref(operation);
    }
    Unlock();
    if (!lookup.found) return false;
    *level = lookup.level;
    *muted = lookup.muted;
    return true;
}

bool PulseDevice::Unmute(std::chrono::milliseconds bound) {
    Lock();
    Answer answer{mainloop_};
    const bool ok = stream_ && context_ && !lost_ &&
                    Await(pa_context_set_sink_input_mute(context_, pa_stream_get_index(stream_), 0,
                                                         &PulseDevice::ContextOperationDone, &answer),
                          answer, std::chrono::steady_clock::now() + bound) == 0;
    Unlock();
    return ok;
}

bool PulseDevice::MoveStreamTo(const std::string& sink, std::chrono::milliseconds bound) {
    Lock();
    Answer answer{mainloop_};
    const bool ok = stream_ && context_ && !lost_ &&
                    Await(pa_context_move_sink_input_by_name(context_, pa_stream_get_index(stream_), sink.c_str(),
                                                             &PulseDevice::ContextOperationDone, &answer),
                          answer, std::chrono::steady_clock::now() + bound) == 0;
    Unlock();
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

std::string PulseDevice::SinkDescription(const std::string& name, std::chrono::milliseconds bound) {
    if (name.empty()) return name;
    struct Lookup {
        pa_threaded_mainloop* mainloop;
        std::string description;
        bool done = false;
    };
    Lock();
    Lookup lookup{mainloop_, {}};
    auto callback = [](pa_context*, const pa_sink_info* info, int eol, void* data) {
        auto* result = static_cast<Lookup*>(data);
        if (eol == 0 && info != nullptr && info->description != nullptr) result->description = info->description;
        if (eol != 0) {
            result->done = true;
            pa_threaded_mainloop_signal(result->mainloop, 0);
        }
    };
    pa_operation* operation =
        context_ && !lost_ ? pa_context_get_sink_info_by_name(context_, name.c_str(), callback, &lookup) : nullptr;
    if (operation) {
        // Unanswered: cancelled, so the lookup on this stack is never written.
        if (!WaitLocked(std::chrono::steady_clock::now() + bound, [&] {
                return lookup.done || pa_operation_get_state(operation) != PA_OPERATION_RUNNING;
            }))
            pa_operation_cancel(operation);
        pa_operation_unref(operation);
    }
    Unlock();
    return lookup.description.empty() ? name : lookup.description;
}

bool PulseDevice::HasAnySink(std::chrono::milliseconds bound) {
    struct Lookup {
        pa_threaded_mainloop* mainloop;
        bool found = false;
        bool done = false;
    };
    Lock();
    Lookup lookup{mainloop_};
    auto callback = [](pa_context*, const pa_sink_info* info, int eol, void* data) {
        auto* result = static_cast<Lookup*>(data);
        if (eol == 0 && info != nullptr) result->found = true;
        if (eol != 0) {
            result->done = true;
            pa_threaded_mainloop_signal(result->mainloop, 0);
        }
    };
    pa_operation* operation = context_ && !lost_ ? pa_context_get_sink_info_list(context_, callback, &lookup) : nullptr;
    if (operation) {
        if (!WaitLocked(std::chrono::steady_clock::now() + bound, [&] {
                return lookup.done || pa_operation_get_state(operation) != PA_OPERATION_RUNNING;
            }))
            pa_operation_cancel(operation);
        pa_operation_unref(operation);
    }
    Unlock();
    return lookup.found;
}

bool PulseDevice::IsUsable() const {
    return !lost_ && context_ && stream_ && pa_context_get_state(context_) == PA_CONTEXT_READY &&
           pa_stream_get_state(stream_) == PA_STREAM_READY;
}

size_t PulseDevice::WritableBytes() const {
    if (!IsUsable()) return 0;
    const size_t n = pa_stream_writable_size(stream_);
    return n == static_cast<size_t>(-1) ? 0 : n;
}

bool PulseDevice::Write(const void* data, size_t n) {
    if (!IsUsable()) return false;
    if (pa_stream_write(stream_, data, n, nullptr, 0, PA_SEEK_RELATIVE) == 0) return true;
    ReportLossLocked();
    return false;
}

bool PulseDevice::PlayedUsec(std::uint64_t* usec) const {
    if (!IsUsable()) return false;
    pa_usec_t time = 0;
    if (pa_stream_get_time(stream_, &time) < 0) return false;
    *usec = time;
    return true;
}

void PulseDevice::RequestTimingUpdate() {
    if (!IsUsable()) return;
    if (timingRequest_ != nullptr) {
        if (pa_operation_get_state(timingRequest_) == PA_OPERATION_RUNNING) return;
        pa_operation_unref(timingRequest_);
        timingRequest_ = nullptr;
    }
    timingRequest_ = pa_stream_update_timing_info(stream_, &PulseDevice::TimingDone, this);
    if (timingRequest_ == nullptr) ReportLossLocked();
}

std::uint64_t PulseDevice::SinkLatencyUsec() const {
    if (!IsUsable()) return 0;
    const pa_timing_info* timing = pa_stream_get_timing_info(stream_);
    return timing ? timing->sink_usec : 0;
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

bool PulseDevice::ReadIndex(std::int64_t* bytes) const {
    if (!IsUsable()) return false;
    const pa_timing_info* timing = pa_stream_get_timing_info(stream_);
    if (timing == nullptr || timing->read_index_corrupt) return false;
    *bytes = timing->read_index;
    return true;
}

}  // namespace vell_audio
