#pragma once

// The output that plays on a PulseAudio sink: a looping ring of three segments
// of rate/10 frames, a notification per segment once the server has taken it
// from the stream (the played clock plus the sink's own latency; while
// draining, once it has really been heard; while the server has run out of
// audio, by what it took), and two threads of its own at real-time priority where allowed:
// the notification thread queues each played segment, the fill thread refills
// it from the player (or with silence while draining) and stops the device once
// the last segment filled with audio has played. While the stream is stopped
// both threads sleep until they are needed; neither polls.
//
// The ring behaves as a queue over its three slots: the server is handed a slot
// only once it has been refilled since it last played, so stale audio never
// plays; if a refill were late the stream would underflow (counted) instead.
// Each write is sized to what the stream can take, so the server's buffer never
// overflows whatever it granted.
//
// The played clock (GetElapsedSampleCount) counts what has been heard: nothing
// before the server reports the stream started, no more than the time since
// that report, never more than was written, and never less than it said
// before, until the next reset. Once a stop has corked the stream it stands
// where the server stopped taking audio, which is where the sound ends.
//
// A start leaves the whole ring to the fill thread (the first read after a stop
// may decode for a while, which the caller must not wait for); the output's
// own thread uncorks the stream once two segments are filled, so a start
// through the time-stretcher does not wait for the whole ring either.
//
// Lock order (outermost first; add the base class's order in front): the device
// mutex; the PulseAudio mainloop lock (ring state: ready slots, write cursor,
// played clock); the played-queue mutex. The fill thread holds none of them
// while it fills a segment. Threads never allocate once started.
//
// A failure that ends one of the two threads stops and silences the device,
// reports the stop to the player, and sends "Unrecoverable error in audio.";
// from then on FillOutputBuffers and Start throw VELLAudioError, so the player
// makes a new output instead of trusting this one.
//
// The server's part of every command (the cork of a stop, the new stream after
// it and its level, the uncork of a start, a level, a device switch) is done on
// a thread of the output's own (ServerWorkQueue), in the order asked, waiting
// for a server that is slow but answers as long as a connection may take: the
// thread that commands (the window's) never waits on the server beyond a
// stop's short look at where its cork ended the sound. A stop is silent at
// once on this side: the ring hands nothing more to the stream, and the new
// stream it asks for takes what a start fills meanwhile.
//
// When the sound server goes away (its connection or the stream fails or ends,
// or a request on it fails, see PulseDevice), the notification thread reports
// it the same way, once, drops the connection and keeps the played clock where
// it was. The next FillOutputBuffers (the player's own thread, never an audio
// thread) connects again and opens a new stream; while the server is still
// away it throws VELLAudioError, after one try or, within
// PulseDevice::kRetryHoldOff of a try that failed, at once. NeedsNewConnection
// tells the player beforehand, so that it makes a new output on a thread that
// may wait for the server instead. The constructor waits for its connection up
// to PulseDevice::kConnectBound, and leaves the first stream to the output's
// thread.
//
// A server that takes nothing from the playing stream for a second (stalled),
// or has not taken up a start for two seconds (its stream still being made),
// is said through notify::guiDispatcher
// (SendSoundServerWaiting), and said again once it takes audio or playback stops.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "../audio_sample_output.h"
#include "pulse_device.h"
#include "realtime_thread.h"
#include "server_work_queue.h"

namespace vell_audio {

class AudioSampleContent;

class VELL_AUDIO_EXPORT AudioSampleOutputImpl : public AudioSampleOutput, private PulseDevice::Listener {
public:
    static constexpr int kSegmentCount = 3;

    // Connects to the server, then makes the stream on the sink named by the
    // uid (unknown or empty: the server's default) on the output's own thread.
    // Throws VELLAudioError when the format cannot be played or the server
    // cannot be reached (SoundServerNotAnswering: it took the connection and
    // said nothing for PulseDevice::kConnectBound).
    AudioSampleOutputImpl(const AudioSampleContent& content, AudioPlayerOutputInterface& player, const char* deviceUid);
    ~AudioSampleOutputImpl() override;

    unsigned int GetSampleRateHz() const override { return sampleRateHz_; }
    unsigned char GetChannelCount() const override { return channelCount_; }
    unsigned char GetBitsPerChannel() const override { return 16; }
    unsigned char GetBytesPerSample() const override { return bytesPerFrame_; }
    bool SetVolume(double volume, VolumeType type) override;
    using AudioSampleOutputInterface::SetVolume;
    double GetVolume(VolumeType type) override;
    using AudioSampleOutputInterface::GetVolume;
    // A sink name; empty or unknown means the server's default sink.
    void SetOutputDeviceByUid(const char* uid) override;
    bool NeedsNewConnection() override;
    bool StartIsUnheard() override;

    long long GetElapsedSampleCountImpl() const override;
    void DoOutputEnqueueBuffer(VellAudioBuffer& buffer) override;
    void DoOutputFillBuffers() override;
    void DoOutputPause() override;
    void DoOutputReset() override;
    void DoOutputStart() override;
    void StopAudioOutputQueue(bool wait) override;

    // For diagnostics, tests and benchmarks.
    std::uint32_t GetSegmentBytes() const { return segmentBytes_; }
    std::uint32_t GetNotificationPosition(int segment) const { return (segment + 1) * segmentBytes_ - 1; }
    std::string GetSinkName();
    int GetAttenuation() const { return attenuation_.load(); }
    long long GetUnderflowCount() const { return underflows_.load(); }
    long long GetSegmentsPlayed() const { return segmentsPlayed_.load(); }
    // Longest time the notification thread was kept from running beyond its
    // planned wake-up, in microseconds (stalls of the process).
    long long GetLongestStallMicroseconds() const { return longestStallUs_.load(); }
    bool ThreadsAreRealtime() const { return fillThread_.IsRealtime() && notificationThread_.IsRealtime(); }
    // Makes one of the two threads fail as a broken device would (tests only).
    void FailThreadForTest(bool fillThread);

    // Attenuation in hundredths of a decibel for a linear gain: 2000 log10(gain)
    // truncated, -10000 for silence.
    static int AttenuationFor(double gain);

private:
    void OnWritable() override;
    void OnUnderflow() override;
    void OnServerLost() override;
    void OnStreamLost() override;
    void OnStreamMoved() override;
    void OnSinkAdded() override;
    // The output's own thread: the chosen sink is there again while the stream
    // plays elsewhere: the stream moves back to it, and the operator is told.
    void ReturnToChosenSink_();
    // The output's own thread: the sink that played went away with the stream;
    // a stream on the chosen sink, else the default, plays on from where the
    // sound stopped (`command` still playing), and the operator is told.
    void RecoverLostSink_(long long command);
    // The output's own thread: the server moved the stream to another sink.
    void SayStreamMoved_();
    // Notes the sink the stream now plays on (its description looked up only
    // when it changed) and returns the one before.
    std::pair<std::string, std::string> NotePlayingSink_();
    std::string PlayingSinkText_();
    void ReportServerLost_();
    // Tells the operator that playback waits for the server, or no longer does.
    void SayStall_(bool stalled, bool playing);
    void ReconnectIfLost_();

    // `bound`: how long the caller may wait for the server (PulseDevice).
    // A stream made for `resumeCommand` (>= 0) while it still plays goes on
    // from where the sound stopped (RewindRingLocked_).
    void OpenDevice_(const std::string& sink, std::chrono::milliseconds bound, long long resumeCommand = -1);
    // The output's own thread: a new stream for one the server no longer feeds.
    void RemakeFlowlessStream_(long long command);
    void RewindRingLocked_();
    // The output's own thread: the uncork of the start asked for as `command`,
    // unless a stop came since.
    void StartOnServer_(long long command);
    // The output's own thread: waits until the fill thread has filled the
    // start's first segments, then hands the start over (StartIsUnheard turns
    // false); false when a stop or the end came first.
    bool AwaitFilledForStart_(long long command);
    // The output's own thread: the new stream the ring waits for, if it does;
    // false when the server gave none (reconnectNeeded_).
    bool MakeAwaitedStream_();
    void ReleaseDevice_();
    // Fills a slot for the ring of `generation`; dropped if the ring was reset meanwhile.
    void FillSegment_(int index, bool silence, long long generation);
    long long RingGeneration_();
    void StopDevice_(bool reset, bool notify);
    bool IsBufferUsable_();
    void ResetRingLocked_();
    void PumpLocked_();
    long long HeardBytesLocked_() const;
    long long ConsumedBytesLocked_() const;
    void StartThreads_();
    void ThrowIfFailed_() const;
    void StopThreads_();
    void FillThreadLoop_();
    void NotificationThreadLoop_();
    void OnThreadFailed_(const char* which);
    bool ApplyVolume_(int attenuation, std::chrono::milliseconds bound);
    // The output's own thread: reads the stream's level and mute as the server
    // has them and sets the player's again where they differ (a server or its
    // session manager may restore another level on a stream made anew, or
    // after a stall). `when` says for the line written if it did.
    void KeepLevelOnServer_(const char* when);

    mutable std::recursive_mutex deviceMutex_;
    unsigned int sampleRateHz_;
    unsigned char channelCount_;
    unsigned char bytesPerFrame_;
    bool silence_ = true;                           // (d)
    std::atomic<bool> draining_{true};              // mirrors silence_ for the notification thread
    std::atomic<long long> segmentsPlayed_{0};
    std::uint32_t segmentBytes_;
    int lastEnqueued_ = 0;                          // (d)
    bool destructorBegun_ = false;                  // (d)
    float volume1_ = 1.0f;
    float volume2_ = 1.0f;
    std::atomic<int> attenuation_{0};
    std::vector<std::unique_ptr<VellAudioBufferImpl>> staging_;

    // Played queue: segment indices that finished playing, waiting to be refilled.
    std::mutex queueMutex_;
    std::condition_variable queueCondition_;
    int queue_[8] = {};
    int queueHead_ = 0;
    int queueSize_ = 0;
    long long ringGeneration_ = 0;  // under the queue mutex; a reset starts a new one

    // Ring state, under the mainloop lock.
    std::vector<unsigned char> ring_;
    bool ready_[kSegmentCount] = {};
    int writeSegment_ = 0;
    std::uint32_t writeOffset_ = 0;
    long long writtenBytes_ = 0;
    long long notifiedBytes_ = 0;
    long long notifiedSegments_ = 0;
    mutable long long heardBytes_ = 0;  // the played clock's last word; it never goes back
    long long clockOffsetBytes_ = 0;    // heard when the current stream began
    long long catchUpBytes_ = 0;        // heard while the clock stood before a starved stream's restart
    std::int64_t timeBaseBytes_ = 0;
    bool streamPlaying_ = false;
    bool uncorkAsked_ = false;         // a start since the last stop
    std::int64_t startAskedUs_ = 0;    // when it was asked (steady clock)
    bool startHandedOver_ = false;     // that start's segments are filled and its uncork is asked
    int filledSinceReset_ = 0;         // segments the fill thread filled for the ring there is
    bool awaitingFreshStream_ = false; // nothing goes to the stream there is; a new one is on its way
    long long commandGeneration_ = 0;  // a stop starts a new one

    std::unique_ptr<PulseDevice> device_;
    std::unique_ptr<ServerWorkQueue> serverWork_;
    std::atomic<bool> levelPending_{false};
    std::atomic<bool> levelUnset_{false};  // the last new stream's level was not set
    std::atomic<bool> remakeAsked_{false};
    std::atomic<bool> streamReplaced_{false};
    std::mutex sinkMutex_;
    std::string sink_;  // the sink asked for; "" = the default (under sinkMutex_)
    // The sink the stream plays on, and what the operator calls it (under playingSinkMutex_).
    std::mutex playingSinkMutex_;
    std::string playingSink_;
    std::string playingSinkDescription_;
    std::atomic<bool> sinkLost_{false};     // set on the mainloop thread, handled by the notification thread
    std::atomic<bool> streamMoved_{false};  // the same
    std::atomic<bool> sinkAdded_{false};    // the same
    std::string Sink_();
    RealtimeThread fillThread_;
    RealtimeThread notificationThread_;
    std::atomic<bool> quit_{false};
    std::atomic<bool> threadFailed_{false};
    std::atomic<bool> serverLost_{false};      // set on the mainloop thread, reported by the notification thread
    std::atomic<bool> serverLossReported_{false};
    std::atomic<bool> reconnectNeeded_{false};
    std::atomic<bool> stallSaid_{false};  // written by the notification thread, then by the destructor
    std::atomic<int> failForTest_{0};
    std::mutex wakeMutex_;
    std::condition_variable wakeCondition_;
    std::atomic<bool> startSignal_{false};  // set under wakeMutex_ when the stream starts playing
    std::atomic<long long> underflows_{0};
    std::atomic<long long> longestStallUs_{0};
};

}  // namespace vell_audio
