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
// A sink that sat idle renders far ahead of the clock (a PulseAudio null sink up
// to two seconds) and, once a stream asks it for a short latency, can rewind no
// more than that short latency: the first start there would wait out the rest.
// A stream that moves to another sink than before (a device switch; not the
// first stream of an output) therefore checks it: when nothing
// plays there and the sink holds well beyond what it is now configured for, the
// sink is suspended and resumed, which makes it render from the present again
// (what an idle-suspending server does anyway). PulseAudio servers only; a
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
        // The connection to the server or the stream failed or ended.
        virtual void OnServerLost() = 0;

    protected:
        ~Listener() = default;
    };

    explicit PulseDevice(Listener& listener);
    ~PulseDevice();
    PulseDevice(const PulseDevice&) = delete;
    PulseDevice& operator=(const PulseDevice&) = delete;

    // A try to connect that failed holds every further try of the process off
    // for this long: Connect then fails at once with that try's error.
    static constexpr std::chrono::milliseconds kRetryHoldOff{1000};

    // Starts the mainloop and connects to the server (once; again after a
    // loss) with a single try, so a caller never waits on a server that is not
    // there; see kRetryHoldOff.
    void Connect();
    // The name of the sink, or "" when the server knows no sink of that name.
    std::string FindSink(const std::string& name);
    // Opens a stream on `sink` ("" = the server's default), corked and empty;
    // once it is connected it replaces the current one, and `replacedLocked`
    // runs with the lock held before anything can be written to it.
    void OpenStream(const std::string& sink, unsigned int rate, unsigned int channels, std::uint32_t segmentBytes,
                    const pa_cvolume& volume, const std::function<void()>& replacedLocked = {});
    void CloseStream();
    void SetCorked(bool corked);
    void Flush();
    bool SetVolume(const pa_cvolume& volume);
    std::string SinkName();

    void Lock() { pa_threaded_mainloop_lock(mainloop_); }
    void Unlock() { pa_threaded_mainloop_unlock(mainloop_); }
    bool IsUsable() const;                  // lock held
    size_t WritableBytes() const;           // lock held
    bool Write(const void* data, size_t n); // lock held
    bool PlayedUsec(std::uint64_t* usec) const;  // lock held
    // How far ahead of what is heard the server has read the stream (the
    // sink's own buffer), from the last timing update.
    std::uint64_t SinkLatencyUsec() const;       // lock held
    // Asks the server for fresh timing without waiting for it (lock held).
    void RequestTimingUpdate();
    bool HasStarted() const { return started_; } // lock held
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
    static void OperationDone(pa_stream* stream, int success, void* answer);
    static void ContextOperationDone(pa_context* context, int success, void* answer);
    static void OperationEnded(pa_operation* operation, void* mainloop);

    [[noreturn]] void Fail(const char* file, int line, const char* step);
    [[noreturn]] void Fail(const char* file, int line, const char* step, int code);
    // The context's last error, or no connection.
    int ErrorCode() const;
    // Waits for the operation made with `answer` as its callback's data (lock
    // held); 0 when the server did it, else the error code.
    int Await(pa_operation* operation, const Answer& answer);
    // Cork (or uncork), then fresh timing; 0 or the error code (lock held).
    int CorkLocked(bool corked);
    void DisconnectLocked();
    bool ConnectOnceLocked();
    void ReportLossLocked();
    void DropStreamLocked();
    void RealignIdleSinkLocked(std::uint32_t sinkIndex);

    Listener& listener_;
    pa_threaded_mainloop* mainloop_ = nullptr;
    pa_context* context_ = nullptr;
    pa_stream* stream_ = nullptr;
    bool mainloopRunning_ = false;
    bool mainloopThreadRaised_ = false;
    bool started_ = false;
    std::int64_t startedAtUsec_ = 0;
    bool contextWasReady_ = false;
    bool streamWasReady_ = false;
    bool lost_ = false;
    int serverIsPulseAudio_ = -1;  // per connection: -1 not asked yet
    pa_buffer_attr granted_{};
};

}  // namespace vell_audio
