#pragma once

// The small device layer under the output: one PulseAudio playback stream on
// libpulse's asynchronous API (pa_threaded_mainloop), client API only.
//
// The stream is created corked with buffer attributes of about three segments'
// target length and one segment's minimum request; the server may grant others,
// which are read back after connecting (GrantedAttributes). Timing is
// interpolated and monotonic: PlayedUsec tells what has really been heard and
// never goes back; before the server reports the stream started (after an
// uncork, and after a flush) nothing counts as heard. Callbacks (OnWritable,
// OnUnderflow, OnServerLost) run on the mainloop thread with the mainloop lock
// held. Methods
// marked "lock held" must be called between Lock and Unlock; the others take the
// lock themselves and wait for the server's answer, so they must not be called
// from a callback. Failures throw VELLAudioError with the step's text.
//
// Waits for the server are bounded by the caller: the output's own threads
// (see ServerWorkQueue) may wait up to kConnectBound, since a server that is
// slow but answers must get its stream and its level; a caller that must not
// wait (an uncork, a cork) waits kAnswerWait and leaves the request on its way.
// A server that has said nothing for the bound at a step of the connection's
// handshake is not answering (SoundServerNotAnswering); the bound starts again
// with every reply. A new stream is a request like any other: it is waited for
// until the server makes it or the client library gives it up (its own request
// bound, half a minute: a stall), however long a busy server takes, and it
// may answer nothing else meanwhile. On a connection that is up, a stream
// operation that fails (cork, uncork, write, flush, timing update, also the
// client library's own time-out of an unanswered one) means the server no
// longer serves it: the connection counts as lost (OnServerLost), and the next
// Connect makes a new one. A cork or an uncork left unanswered stays on its way
// and takes effect when the server answers. Only one timing update is asked
// for at a time: a stalled server must not find a pile of requests when it
// wakes (the client library has room for few of them, and once it is full
// every later request fails).
//
// A sink that sat idle renders far ahead of the clock (a PulseAudio null sink up
// to two seconds) and, once a stream asks it for a short latency, can rewind no
// more than that short latency: the first start there would wait out the rest.
// A stream that moves to another sink than before (a device switch), or an
// output's first stream on a sink asked for by name, therefore checks it: when
// nothing plays there and the sink holds well beyond what it is now configured
// for, the sink is suspended and resumed, which makes it render from the present
// again (what an idle-suspending server does anyway). PulseAudio servers only; a
// failure there is logged, never fatal.

#include <pulse/pulseaudio.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

namespace vell_audio {

class PulseDevice {
public:
    class Listener {
    public:
        virtual void OnWritable() = 0;
        virtual void OnUnderflow() = 0;
        // The connection to the server failed or ended, or the server no
        // longer serves it.
        virtual void OnServerLost() = 0;
        // The server ended the stream while the connection stays (its sink
        // went away with no other to move it to).
        virtual void OnStreamLost() = 0;
        // The server moved the stream to another sink (the one it played on went away).
        virtual void OnStreamMoved() = 0;
        // A sink was plugged in (or loaded).
        virtual void OnSinkAdded() = 0;

    protected:
        ~Listener() = default;
    };

    explicit PulseDevice(Listener& listener);
    ~PulseDevice();
    PulseDevice(const PulseDevice&) = delete;
    PulseDevice& operator=(const PulseDevice&) = delete;

    // The longest a call waits for the server's answer to a request on a
    // connection that is up (a round trip of a few ms, tens under heavy load).
    static constexpr std::chrono::milliseconds kAnswerWait{50};
    // The longest a connection may take: a loaded machine takes a connection
    // up to a few hundred ms. Only threads that may wait that long connect with
    // it (the player makes its outputs on a thread of its own).
    static constexpr std::chrono::milliseconds kConnectBound{2000};
    // A try to connect that failed holds every further try of the process off
    // for this long: Connect then fails at once with that try's error. Short,
    // so that the operator's first Play after the server is back plays; long
    // enough that a desk repeating Play without a server costs the window
    // little.
    static constexpr std::chrono::milliseconds kRetryHoldOff{250};

    // Starts the mainloop and connects to the server (once; again after a
    // loss) with a single try, so a caller never waits on a server that is not
    // there; see kRetryHoldOff. Throws SoundServerNotAnswering when the server
    // has left a step of the handshake unanswered for `bound`.
    void Connect(std::chrono::milliseconds bound = kConnectBound);
    // The name of the sink, or "" when the server knows no sink of that name
    // or has not answered within `bound`.
    std::string FindSink(const std::string& name, std::chrono::milliseconds bound = kAnswerWait);
    // Opens a stream on `sink` ("" = the server's default), corked and empty;
    // once it is connected it replaces the current one, and `replacedLocked`
    // runs with the lock held before anything can be written to it. Connecting
    // (when there is no connection) waits as Connect does with `bound`; the
    // stream is waited for until the server makes it (a busy PipeWire, or one
    // whose graph stands still, takes a stream long, and a busy PulseAudio
    // answers nothing meanwhile): SoundServerNotAnswering once the client
    // library gives it up, or CancelWaits, and the connection stays.
    void OpenStream(const std::string& sink, unsigned int rate, unsigned int channels, std::uint32_t segmentBytes,
                    const pa_cvolume& volume, std::chrono::milliseconds bound,
                    const std::function<void()>& replacedLocked = {});
    void CloseStream();
    // A stream under way is given up at once, and so is every one after (the
    // output that owns the device is going).
    void CancelWaits();
    // Corks or uncorks, then asks for fresh timing, waiting at most
    // kAnswerWait: one not answered by then stays on its way (false). A cork
    // that fails loses the connection, which silences the stream as well
    // (false); only a refused uncork throws.
    bool SetCorked(bool corked);
    void Flush();
    // Drops the stream and the connection after a loss (their pending
    // requests are cancelled); the next Connect makes new ones.
    void Drop();
    // False when refused or not answered within `bound` (then cancelled).
    bool SetVolume(const pa_cvolume& volume, std::chrono::milliseconds bound = kAnswerWait);
    // The server's own account of the stream's level and mute; false when it
    // gave none within `bound`.
    bool StreamLevel(pa_volume_t* level, bool* muted, std::chrono::milliseconds bound = kAnswerWait);
    bool Unmute(std::chrono::milliseconds bound = kAnswerWait);
    // Moves the stream to the sink of that name, as the server moves one; false
    // when refused or not answered within `bound`.
    bool MoveStreamTo(const std::string& sink, std::chrono::milliseconds bound = kAnswerWait);
    std::string SinkName();
    // What the operator calls a sink (its description; the name when it has
    // none or is not known within `bound`).
    std::string SinkDescription(const std::string& name, std::chrono::milliseconds bound = kAnswerWait);
    // Whether the server knows a sink at all within `bound`.
    bool HasAnySink(std::chrono::milliseconds bound = kAnswerWait);

    void Lock() { pa_threaded_mainloop_lock(mainloop_); }
    void Unlock() { pa_threaded_mainloop_unlock(mainloop_); }
    bool IsUsable() const;                  // lock held
    size_t WritableBytes() const;           // lock held
    bool Write(const void* data, size_t n); // lock held
    bool PlayedUsec(std::uint64_t* usec) const;  // lock held
    // How far ahead of what is heard the server has read the stream (the
    // sink's own buffer), from the last timing update.
    std::uint64_t SinkLatencyUsec() const;       // lock held
    // Asks the server for fresh timing without waiting for it, unless the
    // last request is still unanswered (lock held).
    void RequestTimingUpdate();
    bool HasStarted() const { return started_; } // lock held
    // The server ran out of the stream's audio and has not started it again
    // since (lock held): it waits until it holds its prebuffer once more.
    bool IsStarved() const { return starved_; }
    // When the server last answered a timing request of the current stream
    // (RequestTimingUpdate), in microseconds of the steady clock; 0 before
    // (lock held).
    std::int64_t LastTimingAnswerUsec() const { return lastTimingAnswerUsec_; }
    // When the server first reported the stream started, in microseconds of
    // the steady clock (lock held; valid once HasStarted).
    std::int64_t StartedAtUsec() const { return startedAtUsec_; }
    // True once the context or the stream has failed or ended (lock held).
    bool IsLost() const { return lost_; }
    pa_buffer_attr GrantedAttributes() const { return granted_; }  // lock held
    // Where the next byte written will play, in bytes since the stream began
    // (after a flush: where the flushed data began).
    bool WriteIndex(std::int64_t* bytes) const;  // lock held
    // How far the server has taken the stream, in the same bytes; after a
    // cork, from the server's word once the cork is done.
    bool ReadIndex(std::int64_t* bytes) const;  // lock held

private:
    // The server's answer to one request, kept by the caller that waits for
    // it: requests awaited at once from different threads (an uncork and a
    // volume change) never read each other's answer.
    struct Answer {
        pa_threaded_mainloop* mainloop = nullptr;
        int success = 0;
    };

    static void ContextState(pa_context* context, void* self);
    static void StreamState(pa_stream* stream, void* self);
    static void StreamWrite(pa_stream* stream, size_t bytes, void* self);
    static void StreamUnderflow(pa_stream* stream, void* self);
    static void StreamStarted(pa_stream* stream, void* self);
    static void StreamMoved(pa_stream* stream, void* self);
    static void ServerEvent(pa_context* context, pa_subscription_event_type_t type, std::uint32_t index, void* self);
    static void StreamOperationDone(pa_stream* stream, int success, void* self);
    static void TimingDone(pa_stream* stream, int success, void* self);
    static void ContextOperationDone(pa_context* context, int success, void* answer);
    static void OperationEnded(pa_operation* operation, void* mainloop);
    static void WakeWaiters(pa_mainloop_api* api, pa_time_event* event, const struct timeval* at, void* mainloop);

    using Deadline = std::chrono::steady_clock::time_point;
    static Deadline AnswerDeadline() { return std::chrono::steady_clock::now() + kAnswerWait; }
    // Waits until `done` holds or the deadline has passed (lock held); whether it holds.
    template <typename Done>
    bool WaitLocked(Deadline deadline, Done done);
    [[noreturn]] void Fail(const char* file, int line, const char* step);
    [[noreturn]] void Fail(const char* file, int line, const char* step, int code);
    // The context's last error, or no connection.
    int ErrorCode() const;
    // Waits for a context request made with `answer` as its callback's data
    // (lock held); 0 when the server did it, else the error code. One not
    // answered by the deadline is cancelled: PA_ERR_TIMEOUT.
    int Await(pa_operation* operation, const Answer& answer, Deadline deadline);
    // Waits for a stream request made with StreamOperationDone (lock held); 0
    // when the server did it, the error code when it refused it (the
    // connection is then lost), PA_ERR_TIMEOUT when it has not answered by the
    // deadline (the request stays on its way).
    int AwaitStream(pa_operation* operation, Deadline deadline);
    // Cork (or uncork), then fresh timing; 0 or the error code (lock held).
    int CorkLocked(bool corked, Deadline deadline);
    void DisconnectLocked();
    // 0 once connected, else the error code (PA_ERR_TIMEOUT: no reply within
    // `bound` of the one before).
    int ConnectOnceLocked(std::chrono::milliseconds bound);
    void ReportLossLocked();
    void DropStreamLocked();
    // The connection is lost: nothing of it may sound or be waited on again.
    void LoseConnectionLocked();
    void RealignIdleSinkLocked(std::uint32_t sinkIndex);

    Listener& listener_;
    pa_threaded_mainloop* mainloop_ = nullptr;
    pa_context* context_ = nullptr;
    pa_stream* stream_ = nullptr;
    bool mainloopRunning_ = false;
    bool mainloopThreadRaised_ = false;
    bool started_ = false;
    bool starved_ = false;
    std::int64_t startedAtUsec_ = 0;
    bool contextWasReady_ = false;
    bool streamWasReady_ = false;
    bool lost_ = false;
    bool waitsCancelled_ = false;
    int serverIsPulseAudio_ = -1;  // per connection: -1 not asked yet
    pa_operation* timingRequest_ = nullptr;  // our last timing update, while unanswered
    std::int64_t lastTimingAnswerUsec_ = 0;
    pa_buffer_attr granted_{};
};

}  // namespace vell_audio
