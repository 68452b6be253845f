#include "audio_sample_output_impl.h"

#include <kit/log.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <thread>

#include "../audio_diagnostics.h"
#include "../audio_format_check.h"
#include "../audio_errors.h"
#include "../failure_lines.h"
#include "../audio_sample_content.h"
#include "notify/gui_dispatcher.h"

namespace vell_audio {

namespace {

constexpr double kSegmentDurationMs = 100.0;
constexpr long long kMinWaitUs = 1000;
constexpr long long kMaxWaitUs = 20000;
constexpr long long kTimingUpdateUs = 100000;
// A server that takes nothing from a playing stream for this long is said to be
// waited for: a second of silence is already heard as a fault.
constexpr long long kStallUs = 1000000;
// A start the server has not taken up for this long is said to be waited for.
constexpr long long kStartWaitSaidUs = 2000000;
// How long a stream may go on taking no audio while the server answers its
// timing requests, before it is made anew; the remake itself takes a few round
// trips, so the sound is back within about a second.
constexpr long long kFlowlessUs = 700000;
// A remake that took longer than this was made on a graph that stood still.
constexpr long long kFlowlessAfterStallUs = 1000000;
// How long a stop waits for the server's word on where its cork stopped the
// stream; the window's thread may wait no longer.
constexpr std::chrono::milliseconds kStopWaitsForCork{20};

// The cork of a stop as the output's thread saw it answered.
struct CorkReport {
    std::mutex mutex;
    std::condition_variable changed;
    bool done = false;
    bool answered = false;
    std::int64_t readIndex = 0;
};

void CheckFormat(const AudioSampleContent& content) {
    const std::string why =
        UnplayableFormatReason(content.GetBitsPerChannel(), content.GetChannelCount(), content.GetSampleRateHz());
    if (!why.empty()) throw VELLAudioError(why);
}

std::int64_t NowUs() {
    return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

}  // namespace

int AudioSampleOutputImpl::AttenuationFor(double gain) {
    if (gain > 0) return static_cast<int>(2000.0 * std::log10(gain));  // truncated toward zero
    return -10000;
}

AudioSampleOutputImpl::AudioSampleOutputImpl(const AudioSampleContent& content, AudioPlayerOutputInterface& player,
                                             const char* deviceUid)
    : AudioSampleOutput(player),
      sampleRateHz_((CheckFormat(content), content.GetSampleRateHz())),
      channelCount_(static_cast<unsigned char>(content.GetChannelCount())),
      bytesPerFrame_(content.GetBytesPerSample()),
      segmentBytes_(content.GetSampleRateHz() / static_cast<unsigned>(1000 / kSegmentDurationMs) *
                    content.GetBytesPerSample()) {
    for (int i = 0; i < kSegmentCount; ++i) {
        staging_.push_back(std::make_unique<VellAudioBufferImpl>(segmentBytes_, static_cast<std::uint8_t>(i)));
    }
    ring_.assign(static_cast<size_t>(segmentBytes_) * kSegmentCount, 0);
    device_.reset(new PulseDevice(static_cast<PulseDevice::Listener&>(*this)));
    device_->Connect(PulseDevice::kConnectBound);
    serverWork_ = std::make_unique<ServerWorkQueue>();
    // The first stream is made as every later one is: on the output's own
    // thread, for as long as the server answers; what is filled meanwhile and a
    // start wait for it there.
    device_->Lock();
    awaitingFreshStream_ = true;
    device_->Unlock();
    const std::string wanted = deviceUid ? deviceUid : "";
    serverWork_->Post([this, wanted] {
        // Kept while it is not there: the default plays meanwhile (OpenDevice_),
        // and the stream moves to it once it is plugged in.
        {
            std::lock_guard<std::mutex> guard(sinkMutex_);
            sink_ = wanted;
        }
        MakeAwaitedStream_();
    });
    StartThreads_();
}

AudioSampleOutputImpl::~AudioSampleOutputImpl() {
    try {
        if (GetOutputIsRunning()) Stop(true);
    } catch (const std::exception& e) {
        SayFailure(std::string("Stopping the output while closing failed: ") + e.what());
    }
    {
        std::lock_guard<std::recursive_mutex> guard(deviceMutex_);
        destructorBegun_ = true;
    }
    StopThreads_();
    // A stream the server is still making is not waited for.
    device_->CancelWaits();
    serverWork_.reset();
    if (stallSaid_) SayStall_(false, false);
    ReleaseDevice_();
    device_.reset();
}

// --- threads

void AudioSampleOutputImpl::StartThreads_() {
    quit_ = false;
    threadFailed_ = false;
    if (!fillThread_.Start([this] { FillThreadLoop_(); }, "vell-audio-fill", 2) ||
        !notificationThread_.Start([this] { NotificationThreadLoop_(); }, "vell-audio-notify", 1)) {
        StopThreads_();
        throw VELLAudioError(kit::FormatCallFailure(__FILE__, __LINE__, errno, "starting the audio threads"));
    }
}

void AudioSampleOutputImpl::StopThreads_() {
    quit_ = true;
    {
        std::lock_guard<std::mutex> guard(queueMutex_);
        queueCondition_.notify_all();
    }
    {
        std::lock_guard<std::mutex> guard(wakeMutex_);
        wakeCondition_.notify_all();
    }
    fillThread_.Join();
    notificationThread_.Join();
}

void AudioSampleOutputImpl::FailThreadForTest(bool fillThread) {
    failForTest_ = fillThread ? 1 : 2;
    {
        std::lock_guard<std::mutex> guard(queueMutex_);
        queueCondition_.notify_all();
    }
    std::lock_guard<std::mutex> guard(wakeMutex_);
    wakeCondition_.notify_all();
}

void AudioSampleOutputImpl::OnThreadFailed_(const char* which) {
    if (threadFailed_.exchange(true)) return;  // the first failure reports; the other thread just ends
    quit_ = true;
    {
        std::lock_guard<std::mutex> guard(queueMutex_);
        queueHead_ = queueSize_ = 0;
        queueCondition_.notify_all();
    }
    {
        std::lock_guard<std::mutex> guard(wakeMutex_);
        wakeCondition_.notify_all();
    }
    WriteLine(std::string("The audio ") + which + " thread ended; playback stopped.");
    // Silence the device so it can never loop what it last held.
    try {
        std::lock_guard<std::recursive_mutex> guard(deviceMutex_);
        silence_ = true;
        draining_ = true;
        device_->Lock();
        streamPlaying_ = false;
        std::memset(ring_.data(), 0, ring_.size());
        device_->Unlock();
        // Closed, never made anew here: this output is not used again (a new
        // one is made), and a stream the server is slow to make must not hold
        // this thread, which the destructor joins.
        ReleaseDevice_();
        segmentsPlayed_ = 0;
    } catch (const std::exception& e) {
        SayFailure(std::string("Silencing the device failed: ") + e.what());
    }
    OnDeviceFailed();
}

void AudioSampleOutputImpl::FillThreadLoop_() {
    try {
        for (;;) {
            int index;
            long long generation;
            {
                std::unique_lock<std::mutex> lock(queueMutex_);
                queueCondition_.wait(lock, [this] { return quit_ || queueSize_ > 0 || failForTest_ == 1; });
                if (failForTest_ == 1) {
                    failForTest_ = 0;
                    throw std::runtime_error("fill thread failure for test");
                }
                if (quit_) return;
                index = queue_[queueHead_];
                generation = ringGeneration_;
                queueHead_ = (queueHead_ + 1) % 8;
                --queueSize_;
            }
            int last;
            bool silence;
            {
                std::lock_guard<std::recursive_mutex> guard(deviceMutex_);
                last = lastEnqueued_;
                silence = silence_;
                std::lock_guard<std::mutex> queueGuard(queueMutex_);
                if (generation != ringGeneration_) continue;  // the ring was reset meanwhile
            }
            if (index == last) {
                StopDevice_(false, true);  // everything filled has played
            } else {
                FillSegment_(index, silence, generation);
            }
        }
    } catch (const std::exception& e) {
        VellLogException(e.what(), __FILE__, __LINE__);
        OnThreadFailed_("fill");
    } catch (...) {
        VellLogException("Unknown exception.", __FILE__, __LINE__);
        OnThreadFailed_("fill");
    }
}

void AudioSampleOutputImpl::NotificationThreadLoop_() {
    try {
        std::int64_t plannedWake = NowUs();
        std::int64_t lastTimingRequest = 0;
        // Where the server last took audio from the stream, and when.
        std::int64_t lastReadIndex = -1;
        std::int64_t progressAt = plannedWake;
        std::int64_t replacedAt = 0;  // when the stream was last made anew while playing
        bool wasPlaying = false;
        bool flowed = false;  // the stream has taken audio since the start
        for (;;) {
            const std::int64_t woke = NowUs();
            const long long late = woke - plannedWake;
            if (late > longestStallUs_.load()) longestStallUs_ = late;
            if (failForTest_ == 2) {
                failForTest_ = 0;
                throw std::runtime_error("notification thread failure for test");
            }
            // Cleared before the stream's state is read, so a start from now on
            // is either seen below or wakes the wait.
            startSignal_ = false;
            long long waitUs = kMaxWaitUs;
            if (serverLost_ && !serverLossReported_) ReportServerLost_();
            if (sinkLost_.exchange(false)) {
                device_->Lock();
                const long long command = commandGeneration_;
                device_->Unlock();
                serverWork_->Post([this, command] { RecoverLostSink_(command); });
            }
            if (streamMoved_.exchange(false)) serverWork_->Post([this] { SayStreamMoved_(); });
            if (sinkAdded_.exchange(false)) serverWork_->Post([this] { ReturnToChosenSink_(); });
            SayFailuresIfDue();
            device_->Lock();
            const bool playing = streamPlaying_;
            // A start the server has not taken up yet (its stream still being
            // made, or its uncork on its way): waited for, and said once it
            // takes as long as a stall.
            const bool awaitingStart = uncorkAsked_ && !playing;
            const std::int64_t startAskedAt = startAskedUs_;
            if (playing) {
                if (!wasPlaying) {
                    lastReadIndex = -1;
                    progressAt = woke;
                    flowed = false;
                }
                // A stream made anew starts its own read index: no progress
                // yet, and it gets its own time to take audio.
                if (streamReplaced_.exchange(false)) {
                    lastReadIndex = -1;
                    replacedAt = woke;
                }
                // A server that takes audio moves its read index; one that is
                // stalled answers nothing and its index stands.
                std::int64_t read = 0;
                if (device_->ReadIndex(&read) && read != lastReadIndex) {
                    flowed = flowed || lastReadIndex != -1;
                    if (lastReadIndex != -1) progressAt = woke;
                    lastReadIndex = read;
                }
                // A stream that took audio and now takes none while the server
                // answers its timing requests (answered since the audio stopped)
                // is one the server no longer feeds (PipeWire's graph after a
                // stall of its own): it is made anew, from where the sound stopped.
                const std::int64_t flowSince = std::max(progressAt, replacedAt);
                if (flowed && !remakeAsked_ && woke - flowSince > kFlowlessUs &&
                    device_->LastTimingAnswerUsec() > flowSince + kTimingUpdateUs &&
                    woke - device_->LastTimingAnswerUsec() < kFlowlessAfterStallUs) {
                    remakeAsked_ = true;
                    const long long command = commandGeneration_;
                    serverWork_->Post([this, command] { RemakeFlowlessStream_(command); });
                }
                // Fresh timing a few times a second keeps the interpolation
                // short; the server's own schedule leaves up to seconds between.
                if (woke - lastTimingRequest >= kTimingUpdateUs) {
                    device_->RequestTimingUpdate();
                    lastTimingRequest = woke;
                }
                // A segment is free once the server has taken it; the end of a
                // song only once it has been heard, so its last sound is not cut.
                long long played = draining_ ? HeardBytesLocked_() : ConsumedBytesLocked_();
                // A server that ran out of audio plays again only once it holds
                // its prebuffer, and meanwhile the played clock stands, short
                // of what was heard when the program learnt of the start only
                // after the server had run out (a loaded machine): what the
                // server took has sounded and is free, or nothing more would be
                // written and the server would wait for good. The clock goes on
                // from there too, or every slot would be freed that much late
                // and the stream would run short again and again.
                if (device_->IsStarved() && device_->ReadIndex(&read)) {
                    const long long taken = std::min<long long>(read - timeBaseBytes_, writtenBytes_);
                    played = std::max(played, taken);
                    const long long inSink = static_cast<long long>(static_cast<long double>(device_->SinkLatencyUsec()) *
                                                                    sampleRateHz_ / 1000000.0L) *
                                             bytesPerFrame_;
                    const long long behind = taken - inSink - HeardBytesLocked_();
                    if (behind > 0) {
                        catchUpBytes_ += behind;
                        heardBytes_ += behind;
                    }
                }
                const long long limit = std::min(played, writtenBytes_);
                while (notifiedBytes_ + segmentBytes_ <= limit) {
                    const int index = static_cast<int>(notifiedSegments_ % kSegmentCount);
                    ++notifiedSegments_;
                    notifiedBytes_ += segmentBytes_;
                    ++segmentsPlayed_;
                    std::lock_guard<std::mutex> guard(queueMutex_);
                    if (queueSize_ < 8) {
                        queue_[(queueHead_ + queueSize_) % 8] = index;
                        ++queueSize_;
                    }
                    queueCondition_.notify_one();
                }
                const long long left = notifiedBytes_ + segmentBytes_ - played;
                const double bytesPerUs = static_cast<double>(sampleRateHz_) * bytesPerFrame_ / 1e6;
                waitUs = std::clamp(static_cast<long long>(left / bytesPerUs) + 500, kMinWaitUs, kMaxWaitUs);
            }
            wasPlaying = playing;
            device_->Unlock();
            const bool stalled =
                (playing && woke - progressAt > kStallUs) || (awaitingStart && woke - startAskedAt > kStartWaitSaidUs);
            if (stalled != stallSaid_) SayStall_(stalled, playing || awaitingStart);
            std::unique_lock<std::mutex> lock(wakeMutex_);
            if (playing || awaitingStart) {
                plannedWake = NowUs() + waitUs;
                wakeCondition_.wait_for(lock, std::chrono::microseconds(waitUs), [this] {
                    return quit_.load() || failForTest_ == 2 || (serverLost_ && !serverLossReported_) ||
                           sinkLost_.load() || streamMoved_.load() || sinkAdded_.load();
                });
            } else {
                // Nothing plays, so nothing is due: sleep until a start (or the
                // end) instead of waking the process fifty times a second.
                wakeCondition_.wait(lock, [this] {
                    return quit_.load() || failForTest_ == 2 || startSignal_.load() ||
                           (serverLost_ && !serverLossReported_) || sinkLost_.load() || streamMoved_.load() ||
                           sinkAdded_.load();
                });
                plannedWake = NowUs();
            }
            if (quit_) return;
        }
    } catch (const std::exception& e) {
        VellLogException(e.what(), __FILE__, __LINE__);
        OnThreadFailed_("notification");
    } catch (...) {
        VellLogException("Unknown exception.", __FILE__, __LINE__);
        OnThreadFailed_("notification");
    }
}

// --- ring

void AudioSampleOutputImpl::ResetRingLocked_() {
    // Notifications of the old ring must never reach the fill thread: a stale
    // one could stop the new playback as if its last segment had played.
    {
        std::lock_guard<std::mutex> guard(queueMutex_);
        queueHead_ = queueSize_ = 0;
        ++ringGeneration_;
    }
    for (bool& r : ready_) r = false;
    filledSinceReset_ = 0;
    writeSegment_ = 0;
    writeOffset_ = 0;
    writtenBytes_ = 0;
    notifiedBytes_ = 0;
    notifiedSegments_ = 0;
    heardBytes_ = 0;
    clockOffsetBytes_ = 0;
    catchUpBytes_ = 0;
    // The played clock counts from where the first byte written from now on
    // will play; after a flush the server may move its read position back, so
    // the time at the flush would be the wrong origin.
    std::int64_t index = 0;
    timeBaseBytes_ = device_->WriteIndex(&index) ? index : 0;
}

long long AudioSampleOutputImpl::HeardBytesLocked_() const {
    // Until the server says the stream started, its clock may still stand on
    // the timing of a stream that was idle: nothing counts as heard yet. A
    // stopped stream's clock stands where the stop left it.
    std::uint64_t now = 0;
    if (!streamPlaying_ || !device_->HasStarted() || !device_->PlayedUsec(&now)) return heardBytes_;
    const long long frames = static_cast<long long>(static_cast<long double>(now) * sampleRateHz_ / 1000000.0L);
    // A server may count a whole period of its graph as played the moment it
    // takes it, and say nothing of the time that period takes to sound
    // (PipeWire's PulseAudio layer reports no sink latency): since the stream
    // started, no more can have been heard than the time that has passed.
    const long long sinceStart = static_cast<long long>(static_cast<long double>(NowUs() - device_->StartedAtUsec()) *
                                                        sampleRateHz_ / 1000000.0L);
    const long long played =
        std::min(frames * bytesPerFrame_ - timeBaseBytes_, sinceStart * bytesPerFrame_ + clockOffsetBytes_) +
        catchUpBytes_;
    heardBytes_ = std::clamp(played, heardBytes_, std::max(heardBytes_, writtenBytes_));
    return heardBytes_;
}

long long AudioSampleOutputImpl::ConsumedBytesLocked_() const {
    const long long heard = HeardBytesLocked_();
    const long long frames =
        static_cast<long long>(static_cast<long double>(device_->SinkLatencyUsec()) * sampleRateHz_ / 1000000.0L);
    return std::min(heard + frames * bytesPerFrame_, writtenBytes_);
}

void AudioSampleOutputImpl::PumpLocked_() {
    // Hand over refilled slots as far as the stream can take them now; the rest
    // goes at the server's next request. A request that arrives before a slot
    // is ready is not repeated, but what it asked for stays writable, so the
    // refill that makes the slot ready writes it here.
    if (awaitingFreshStream_) return;  // the stream it is for is not there yet
    while (ready_[writeSegment_]) {
        const size_t n = std::min<size_t>(segmentBytes_ - writeOffset_, device_->WritableBytes() / bytesPerFrame_ *
                                                                             bytesPerFrame_);
        if (n == 0) return;
        const unsigned char* data = ring_.data() + static_cast<size_t>(writeSegment_) * segmentBytes_ + writeOffset_;
        if (!device_->Write(data, n)) return;
        writtenBytes_ += static_cast<long long>(n);
        writeOffset_ += static_cast<std::uint32_t>(n);
        if (writeOffset_ < segmentBytes_) continue;
        ready_[writeSegment_] = false;
        writeSegment_ = (writeSegment_ + 1) % kSegmentCount;
        writeOffset_ = 0;
    }
}

void AudioSampleOutputImpl::OnWritable() { PumpLocked_(); }

void AudioSampleOutputImpl::OnServerLost() {
    // Mainloop thread, lock held: only note it and wake the notification thread,
    // which reports it outside the server's lock.
    serverLost_ = true;
    std::lock_guard<std::mutex> guard(wakeMutex_);
    wakeCondition_.notify_all();
}

void AudioSampleOutputImpl::OnStreamLost() {
    // Mainloop thread, lock held: the notification thread hands it on.
    sinkLost_ = true;
    std::lock_guard<std::mutex> guard(wakeMutex_);
    wakeCondition_.notify_all();
}

void AudioSampleOutputImpl::OnStreamMoved() {
    streamMoved_ = true;
    std::lock_guard<std::mutex> guard(wakeMutex_);
    wakeCondition_.notify_all();
}

void AudioSampleOutputImpl::OnSinkAdded() {
    sinkAdded_ = true;
    std::lock_guard<std::mutex> guard(wakeMutex_);
    wakeCondition_.notify_all();
}

void AudioSampleOutputImpl::ReturnToChosenSink_() {
    const std::string chosen = Sink_();
    if (chosen.empty() || NeedsNewConnection() || !IsBufferUsable_()) return;
    const std::string now = device_->SinkName();
    if (now.empty() || now == chosen || device_->FindSink(chosen, PulseDevice::kConnectBound).empty()) return;
    if (!device_->MoveStreamTo(chosen, PulseDevice::kConnectBound)) {
        SayFailure("Moving the playback stream back to \"" + chosen + "\" failed.");
        return;
    }
    // Named as the operator knows it; the stream's own word on its sink may
    // still be the one before until the server reports the move.
    const std::string notice =
        "The output \"" + device_->SinkDescription(chosen, PulseDevice::kConnectBound) + "\" is back; the sound goes on there.";
    NotePlayingSink_();
    WriteLine(notice);
    notify::guiDispatcher.SendOutputNotice(notice);
}

std::pair<std::string, std::string> AudioSampleOutputImpl::NotePlayingSink_() {
    std::pair<std::string, std::string> before;
    {
        std::lock_guard<std::mutex> guard(playingSinkMutex_);
        before = {playingSink_, playingSinkDescription_};
    }
    const std::string now = device_->SinkName();
    if (!now.empty() && now != before.first) {
        const std::string description = device_->SinkDescription(now);
        std::lock_guard<std::mutex> guard(playingSinkMutex_);
        playingSink_ = now;
        playingSinkDescription_ = description;
    }
    return before;
}

std::string AudioSampleOutputImpl::PlayingSinkText_() {
    std::lock_guard<std::mutex> guard(playingSinkMutex_);
    return playingSinkDescription_.empty() ? playingSink_ : playingSinkDescription_;
}

void AudioSampleOutputImpl::RecoverLostSink_(long long command) {
    const std::string gone = PlayingSinkText_();
    auto stillPlaying = [this, command] {
        device_->Lock();
        const bool wanted = commandGeneration_ == command && streamPlaying_;
        device_->Unlock();
        return wanted;
    };
    const bool playing = stillPlaying();
    WriteLine("The output \"" + gone + "\" went away" + (playing ? " while it played." : "."));
    try {
        // The chosen sink when it is there (it may have come back under its
        // name), else the server's default.
        const std::string chosen = Sink_();
        const std::string target = chosen.empty() ? chosen : device_->FindSink(chosen, PulseDevice::kConnectBound);
        if (playing) {
            OpenDevice_(target, PulseDevice::kConnectBound, command);
            if (stillPlaying()) device_->SetCorked(false);
        } else {
            // The next start plays on the stream made now, from its start.
            device_->Lock();
            awaitingFreshStream_ = true;
            device_->Unlock();
            OpenDevice_(target, PulseDevice::kConnectBound);
        }
        const std::string now = PlayingSinkText_();
        const std::string notice = "The output \"" + gone + "\" went away; the sound " +
                                   (playing ? "goes on" : "will play") + " on \"" + now + "\".";
        WriteLine(notice);
        notify::guiDispatcher.SendOutputNotice(notice);
    } catch (const VELLAudioError& e) {
        SayFailure(std::string("No output to play on after \"") + gone + "\" went away: " + e.what());
        const std::string notice = "There is no sound output: \"" + gone +
                                   "\" went away and no other output is there. Play plays once an output is there.";
        notify::guiDispatcher.SendOutputNotice(notice);
        if (playing && stillPlaying()) {
            device_->Lock();
            uncorkAsked_ = false;
            device_->Unlock();
            OnDeviceFailed(kNoOutputText);
        }
    }
}

void AudioSampleOutputImpl::SayStreamMoved_() {
    const auto [before, beforeDescription] = NotePlayingSink_();
    const std::string now = PlayingSinkText_();
    if (before.empty() || before == device_->SinkName()) return;
    // Moved by whoever chose to (another program's mixer) while its sink is
    // there: nothing went away.
    if (!device_->FindSink(before, PulseDevice::kConnectBound).empty()) return;
    const std::string gone = beforeDescription.empty() ? before : beforeDescription;
    const std::string notice = "The output \"" + gone + "\" went away; the sound goes on on \"" + now + "\".";
    WriteLine(notice);
    notify::guiDispatcher.SendOutputNotice(notice);
}

void AudioSampleOutputImpl::SayStall_(bool stalled, bool playing) {
    stallSaid_ = stalled;
    // A stall over: the server's account of the stream's level is checked.
    if (!stalled && playing && serverWork_) serverWork_->Post([this] { KeepLevelOnServer_("after a stall"); });
    WriteLine(stalled   ? "The sound server has taken no audio for a second; waiting for it."
              : playing ? "The sound server takes audio again."
                        : "No longer waiting for the sound server: playback stopped.");
    notify::guiDispatcher.SendSoundServerWaiting(stalled);
}

void AudioSampleOutputImpl::ReportServerLost_() {
    serverLossReported_ = true;
    // Lost in the middle of a stall that was said: the server stopped answering
    // for good. The wait is over before the operator is told so.
    const bool stoppedAnswering = stallSaid_;
    if (stoppedAnswering) SayStall_(false, false);
    {
        std::lock_guard<std::recursive_mutex> guard(deviceMutex_);
        // Dropped now: a server that wakes must not play what it held of it.
        device_->Drop();
        silence_ = true;
        draining_ = true;
        reconnectNeeded_ = true;
        device_->Lock();
        streamPlaying_ = false;
        uncorkAsked_ = false;
        startHandedOver_ = false;
        awaitingFreshStream_ = false;  // the reconnect starts a ring of its own
        device_->Unlock();
        std::lock_guard<std::mutex> queueGuard(queueMutex_);
        queueHead_ = queueSize_ = 0;
        ++ringGeneration_;
    }
    WriteLine(stoppedAnswering ? "The sound server stopped answering; playback stopped."
                               : "The connection to the sound server was lost; playback stopped.");
    if (GetOutputIsRunning() || GetOutputShouldRun())
        OnDeviceFailed(stoppedAnswering ? kServerStoppedAnsweringText : kUnrecoverableText);
}

void AudioSampleOutputImpl::ReconnectIfLost_() {
    std::lock_guard<std::recursive_mutex> guard(deviceMutex_);
    // Only a stream missing on a connection that is up is the start's to make,
    // on the output's own thread (StartOnServer_).
    if (!NeedsNewConnection()) return;
    // Throws VELLAudioError while the server is still away. A lost connection
    // the player makes anew on its own thread (see NeedsNewConnection); other
    // callers wait for it here.
    ReleaseDevice_();
    OpenDevice_(Sink_(), PulseDevice::kConnectBound);
    reconnectNeeded_ = false;
    serverLost_ = false;
    serverLossReported_ = false;
    segmentsPlayed_ = 0;
}

void AudioSampleOutputImpl::OnUnderflow() {
    // Only an underflow while audio should flow counts; a drain ends in one.
    std::unique_lock<std::recursive_mutex> guard(deviceMutex_, std::try_to_lock);
    const bool draining = guard.owns_lock() ? silence_ : true;
    if (streamPlaying_ && GetOutputShouldRun() && !draining) ++underflows_;
}

long long AudioSampleOutputImpl::RingGeneration_() {
    std::lock_guard<std::mutex> guard(queueMutex_);
    return ringGeneration_;
}

void AudioSampleOutputImpl::FillSegment_(int index, bool silence, long long generation) {
    if (index < 0 || index >= static_cast<int>(staging_.size())) throw std::out_of_range("segment index");
    VellAudioBufferImpl& buffer = *staging_[static_cast<size_t>(index)];
    std::uint32_t written = 0;
    if (!silence) {
        // A fill that produces nothing must not replay the previous audio.
        buffer.SetUsedByteCount(0);
        FillOutputBuffer(buffer);
        written = std::min(buffer.GetUsedByteCount(), segmentBytes_);
    }
    std::memset(buffer.GetData() + written, 0, segmentBytes_ - written);
    device_->Lock();
    // A stop may have reset the ring while this segment was filled (a stretched
    // segment takes a good part of its own length): the slot then belongs to the
    // next start, and what was read here would play there as a stale segment.
    if (RingGeneration_() == generation) {
        std::memcpy(ring_.data() + static_cast<size_t>(index) * segmentBytes_, buffer.GetData(), segmentBytes_);
        ready_[index] = true;
        ++filledSinceReset_;
        PumpLocked_();
    }
    device_->Unlock();
}

// --- device operations

void AudioSampleOutputImpl::DoOutputEnqueueBuffer(VellAudioBuffer& buffer) {
    std::lock_guard<std::recursive_mutex> guard(deviceMutex_);
    lastEnqueued_ = static_cast<VellAudioBufferImpl&>(buffer).GetSegmentIndex();
}

void AudioSampleOutputImpl::ThrowIfFailed_() const {
    // A device thread has ended: this output cannot be trusted again.
    if (threadFailed_) {
        throw VELLAudioError("The audio output stopped after an internal failure; a new output must be made.");
    }
}

void AudioSampleOutputImpl::DoOutputFillBuffers() {
    ThrowIfFailed_();
    ReconnectIfLost_();
    {
        std::lock_guard<std::recursive_mutex> guard(deviceMutex_);
        silence_ = false;
        draining_ = false;
        lastEnqueued_ = -1;  // nothing filled for this start yet
    }
    device_->Lock();
    filledSinceReset_ = 0;
    device_->Unlock();
    // The fill thread fills the ring in order; the start uncorks once the first
    // two are there (StartOnServer_).
    std::lock_guard<std::mutex> guard(queueMutex_);
    for (int i = 0; i < kSegmentCount && queueSize_ < 8; ++i) {
        queue_[(queueHead_ + queueSize_) % 8] = i;
        ++queueSize_;
    }
    queueCondition_.notify_one();
}

bool AudioSampleOutputImpl::AwaitFilledForStart_(long long command) {
    // The segment the stream starts with and one ahead of it, so the fill
    // thread is a segment ahead of the stream from the first moment even
    // through the time-stretcher on a busy machine.
    constexpr int kFilledBeforeStart = 2;
    for (;;) {
        device_->Lock();
        const bool filled = filledSinceReset_ >= kFilledBeforeStart;
        const bool wanted = commandGeneration_ == command;
        if (wanted && filled) startHandedOver_ = true;
        device_->Unlock();
        if (!wanted || quit_ || threadFailed_) return false;
        if (filled) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

void AudioSampleOutputImpl::DoOutputStart() {
    {
        std::lock_guard<std::recursive_mutex> guard(deviceMutex_);
        if (destructorBegun_) {
            WriteLine(std::string("Warning: ") + "vell_audio::AudioSampleOutputQueue::Play" +
                      " after destructor has begun. " + __FILE__ + " " + std::to_string(__LINE__));
            return;
        }
    }
    ThrowIfFailed_();
    {
        std::lock_guard<std::recursive_mutex> guard(deviceMutex_);
        silence_ = false;
        draining_ = false;
        device_->Lock();
        const long long command = commandGeneration_;
        uncorkAsked_ = true;
        startAskedUs_ = NowUs();
        device_->Unlock();
        {
            // The notification thread watches how long the server takes to it.
            std::lock_guard<std::mutex> wake(wakeMutex_);
            startSignal_ = true;
            wakeCondition_.notify_all();
        }
        // The uncork follows whatever the server still has to do for the
        // stop before (a new stream, its level), on the output's own thread.
        serverWork_->Post([this, command] { StartOnServer_(command); });
    }
    OnActualPlaybackStart();
}

void AudioSampleOutputImpl::StartOnServer_(long long command) {
    auto stillWanted = [this, command] {
        device_->Lock();
        const bool wanted = commandGeneration_ == command;
        device_->Unlock();
        return wanted;
    };
    if (!stillWanted()) return;  // stopped again before the server got to it
    try {
        if (NeedsNewConnection())
            throw VELLAudioError("The connection to the sound server was lost before the start.");
        if (!MakeAwaitedStream_() || !IsBufferUsable_()) {
            // No stream after the stop, or it has gone since: one more try.
            device_->Lock();
            awaitingFreshStream_ = true;
            device_->Unlock();
            if (!MakeAwaitedStream_())
                throw SoundServerNotAnswering("The sound server made no playback stream for the start.");
        }
        // Not heard at a level the server restored: the player's is set first.
        if (levelUnset_ && ApplyVolume_(attenuation_.load(), PulseDevice::kConnectBound)) levelUnset_ = false;
        if (!AwaitFilledForStart_(command)) return;
        device_->SetCorked(false);
    } catch (const VELLAudioError& e) {
        SayFailure(std::string("Starting playback failed: ") + e.what());
        const bool notAnswering = dynamic_cast<const SoundServerNotAnswering*>(&e) != nullptr;
        device_->Lock();
        if (commandGeneration_ == command) uncorkAsked_ = false;  // no longer waited for
        device_->Unlock();
        const char* why = notAnswering                                           ? kServerStoppedAnsweringText
                          : !NeedsNewConnection() && !device_->HasAnySink() ? kNoOutputText
                                                                              : kUnrecoverableText;
        if (stillWanted() && (GetOutputIsRunning() || GetOutputShouldRun())) OnDeviceFailed(why);
        return;
    }
    device_->Lock();
    if (commandGeneration_ == command) streamPlaying_ = true;
    device_->Unlock();
    std::lock_guard<std::mutex> wake(wakeMutex_);
    startSignal_ = true;
    wakeCondition_.notify_all();
}

bool AudioSampleOutputImpl::MakeAwaitedStream_() {
    device_->Lock();
    const bool awaited = awaitingFreshStream_;
    device_->Unlock();
    if (!awaited) return true;
    if (NeedsNewConnection()) {
        reconnectNeeded_ = true;
        return false;
    }
    try {
        OpenDevice_(Sink_(), PulseDevice::kConnectBound);
    } catch (const VELLAudioError& e) {
        // Closing gives up a stream under way: nothing to tell then.
        if (!quit_) SayFailure(std::string("No fresh stream after the stop: ") + e.what());
        reconnectNeeded_ = true;
        return false;
    }
    reconnectNeeded_ = false;
    return true;
}

void AudioSampleOutputImpl::DoOutputPause() {
    if (GetOutputIsRunning()) StopDevice_(false, false);
}

void AudioSampleOutputImpl::DoOutputReset() { StopDevice_(true, true); }

void AudioSampleOutputImpl::StopAudioOutputQueue(bool wait) {
    if (wait) {
        StopDevice_(true, true);
    } else {
        std::lock_guard<std::recursive_mutex> guard(deviceMutex_);
        silence_ = true;
        draining_ = true;
    }
}

void AudioSampleOutputImpl::StopDevice_(bool reset, bool notify) {
    {
        std::lock_guard<std::recursive_mutex> guard(deviceMutex_);
        // Silent at once on this side: nothing more is handed to the server,
        // and a start not yet done on the server is dropped. The cork and a
        // new stream are the output's thread's to do.
        device_->Lock();
        ++commandGeneration_;
        // A start not handed over yet never uncorks now (its command is over).
        const bool wasPlaying = uncorkAsked_ && startHandedOver_;
        uncorkAsked_ = false;
        startHandedOver_ = false;
        const long long heard = HeardBytesLocked_();
        const std::int64_t base = timeBaseBytes_;
        const long long written = writtenBytes_;
        streamPlaying_ = false;
        device_->Unlock();
        silence_ = true;
        draining_ = true;
        // A stream is corked until a start uncorks it; a stop that follows a
        // pause has nothing left to cork. The cork is waited for a moment:
        // what the server took before it sounds all the same (PipeWire's graph
        // plays out the period it holds; PulseAudio takes back what the sink
        // had not played, and its read index says so), so the played clock
        // stops there; a server slower than that leaves it where it was heard.
        if (wasPlaying) {
            auto corked = std::make_shared<CorkReport>();
            serverWork_->Post([this, corked] {
            bool answered = false;
            std::int64_t read = 0;
            if (!NeedsNewConnection()) {
                try {
                    answered = device_->SetCorked(true);
                } catch (const VELLAudioError& e) {
                    SayFailure(std::string("Stopping on a sound server that does not serve the stream: ") + e.what());
                }
                device_->Lock();
                answered = answered && device_->ReadIndex(&read);
                device_->Unlock();
            }
            std::lock_guard<std::mutex> lock(corked->mutex);
            corked->done = true;
            corked->answered = answered;
            corked->readIndex = read;
            corked->changed.notify_all();
            });
            std::unique_lock<std::mutex> lock(corked->mutex);
            corked->changed.wait_for(lock, kStopWaitsForCork, [&] { return corked->done; });
            if (corked->answered) {
                device_->Lock();
                if (!streamPlaying_ && timeBaseBytes_ == base)
                    heardBytes_ = std::clamp<long long>(corked->readIndex - base, heard, std::max(heard, written));
                device_->Unlock();
            }
        }
        if (reset) {
            segmentsPlayed_ = 0;
            // A fresh stream rather than a flush: its played clock starts at
            // zero with nothing queued, which a flushed stream does not promise.
            // The ring waits for it (nothing goes to the old stream), and the
            // output's thread makes it; a start after the stop follows it there.
            device_->Lock();
            ResetRingLocked_();
            awaitingFreshStream_ = true;
            device_->Unlock();
            serverWork_->Post([this] { MakeAwaitedStream_(); });
        }
    }
    if (notify && GetOutputIsRunning()) OnActualPlaybackStop();
}

bool AudioSampleOutputImpl::IsBufferUsable_() {
    device_->Lock();
    const bool usable = device_->IsUsable();
    device_->Unlock();
    return usable;
}

long long AudioSampleOutputImpl::GetElapsedSampleCountImpl() const {
    // The played clock is ring state, kept under the mainloop lock alone: the
    // device mutex is not taken, so the clock never waits for a volume change
    // or a stop that holds it across a round trip to the server.
    device_->Lock();
    const long long played = HeardBytesLocked_();
    device_->Unlock();
    return played / bytesPerFrame_;
}

// --- device selection and volume

bool AudioSampleOutputImpl::NeedsNewConnection() {
    device_->Lock();
    const bool lost = device_->IsLost();
    device_->Unlock();
    return lost;
}

bool AudioSampleOutputImpl::StartIsUnheard() {
    device_->Lock();
    const bool unheard = uncorkAsked_ && !startHandedOver_;
    device_->Unlock();
    return unheard;
}

void AudioSampleOutputImpl::RemakeFlowlessStream_(long long command) {
    auto stillWanted = [this, command] {
        device_->Lock();
        const bool wanted = commandGeneration_ == command && streamPlaying_;
        device_->Unlock();
        return wanted;
    };
    if (stillWanted() && !NeedsNewConnection()) {
        WriteLine("The sound server answers but takes no audio from the playback stream; making it anew.");
        try {
            // While PipeWire's graph stands still its layer for our kind of
            // client answers but makes no stream; one it finishes only once the
            // graph goes on takes audio that is never heard. Such a stream is
            // made once more at once, on the graph that now runs.
            const auto asked = std::chrono::steady_clock::now();
            OpenDevice_(Sink_(), PulseDevice::kConnectBound, command);
            if (std::chrono::steady_clock::now() - asked > std::chrono::microseconds(kFlowlessAfterStallUs) &&
                stillWanted())
                OpenDevice_(Sink_(), PulseDevice::kConnectBound, command);
            if (stillWanted()) device_->SetCorked(false);
        } catch (const VELLAudioError& e) {
            SayFailure(std::string("Making the playback stream anew failed: ") + e.what());
        }
    }
    remakeAsked_ = false;
}

void AudioSampleOutputImpl::RewindRingLocked_() {
    // What the old stream took and never sounded is in the ring still (a slot
    // is refilled only once the server has taken it): the new stream gets it
    // again, from where the sound stopped.
    const long long from = std::clamp(std::max(heardBytes_, notifiedBytes_), notifiedBytes_, writtenBytes_) /
                           bytesPerFrame_ * bytesPerFrame_;
    for (long long start = from / segmentBytes_ * segmentBytes_; start < writtenBytes_; start += segmentBytes_)
        ready_[(start / segmentBytes_) % kSegmentCount] = true;
    writeSegment_ = static_cast<int>((from / segmentBytes_) % kSegmentCount);
    writeOffset_ = static_cast<std::uint32_t>(from % segmentBytes_);
    writtenBytes_ = from;
    heardBytes_ = from;
    clockOffsetBytes_ = from;
    catchUpBytes_ = 0;
    std::int64_t index = 0;
    timeBaseBytes_ = (device_->WriteIndex(&index) ? index : 0) - from;
    streamReplaced_ = true;
    PumpLocked_();
}

void AudioSampleOutputImpl::OpenDevice_(const std::string& sink, std::chrono::milliseconds bound,
                                        long long resumeCommand) {
    pa_cvolume volume;
    const int attenuation = attenuation_.load();
    pa_cvolume_set(&volume, channelCount_,
                   attenuation <= -10000 ? PA_VOLUME_MUTED : pa_sw_volume_from_dB(attenuation / 100.0));
    const auto replaced = [this, resumeCommand] {
        if (resumeCommand >= 0 && commandGeneration_ == resumeCommand && streamPlaying_ && !awaitingFreshStream_) {
            RewindRingLocked_();
            return;
        }
        streamPlaying_ = false;
        if (awaitingFreshStream_) {
            // The ring was reset for this stream and has held back what was
            // filled since: it plays from the new stream's start.
            awaitingFreshStream_ = false;
            std::int64_t index = 0;
            timeBaseBytes_ = device_->WriteIndex(&index) ? index : 0;
            clockOffsetBytes_ = 0;
            catchUpBytes_ = 0;
            PumpLocked_();
        } else {
            ResetRingLocked_();
        }
    };
    try {
        device_->OpenStream(sink, sampleRateHz_, channelCount_, segmentBytes_, volume, bound, replaced);
    } catch (const SoundServerNotAnswering&) {
        throw;
    } catch (const VELLAudioError&) {
        // The chosen output is not there (unplugged): the server's default
        // plays, as for a device the server does not know.
        if (sink.empty() || NeedsNewConnection() || !device_->FindSink(sink, bound).empty()) throw;
        device_->OpenStream({}, sampleRateHz_, channelCount_, segmentBytes_, volume, bound, replaced);
    }
    // A session manager may give a new stream the volume it last saw on any
    // stream of this program, over the one asked for at the connect (PipeWire's
    // does): the level is set again once the stream is there, before a start
    // can uncork it, and on the output's own thread waited for as long as a
    // connection.
    // A level asked for while the stream was made is the one it plays at.
    levelUnset_ = !ApplyVolume_(attenuation, bound) ||
                  (attenuation_.load() != attenuation && !ApplyVolume_(attenuation_.load(), bound));
    NotePlayingSink_();
    if (levelUnset_) SayFailure("Setting the level of the new playback stream failed.");
    else KeepLevelOnServer_("once it was made");
}

void AudioSampleOutputImpl::ReleaseDevice_() {
    if (device_) device_->CloseStream();
}

void AudioSampleOutputImpl::SetOutputDeviceByUid(const char* uid) {
    std::lock_guard<std::recursive_mutex> guard(deviceMutex_);
    const std::string wanted = uid ? uid : "";
    // The new stream is made on the output's own thread; until it is there the
    // ring holds back what is filled for it, as after a stop.
    device_->Lock();
    ResetRingLocked_();
    streamPlaying_ = false;
    awaitingFreshStream_ = true;
    device_->Unlock();
    serverWork_->Post([this, wanted] {
        const std::string sink = wanted;
        try {
            device_->Connect();
        } catch (const VELLAudioError& e) {
            SayFailure(std::string("Choosing the output device waits for the sound server: ") + e.what());
        }
        {
            std::lock_guard<std::mutex> guard(sinkMutex_);
            sink_ = sink;
        }
        // A stop asked for before this choice may have made its stream here
        // meanwhile, on the device chosen before: that one goes too.
        if (sink.empty() || device_->SinkName() != sink) {
            device_->Lock();
            awaitingFreshStream_ = true;
            device_->Unlock();
        }
        MakeAwaitedStream_();
    });
}

std::string AudioSampleOutputImpl::Sink_() {
    std::lock_guard<std::mutex> guard(sinkMutex_);
    return sink_;
}

std::string AudioSampleOutputImpl::GetSinkName() {
    serverWork_->WaitUntilIdle(4 * PulseDevice::kConnectBound);
    return device_->SinkName();
}

bool AudioSampleOutputImpl::ApplyVolume_(int attenuation, std::chrono::milliseconds bound) {
    if (attenuation > 0) return false;  // above unity gain is refused
    pa_cvolume volume;
    pa_cvolume_set(&volume, channelCount_,
                   attenuation <= -10000 ? PA_VOLUME_MUTED : pa_sw_volume_from_dB(attenuation / 100.0));
    return device_->SetVolume(volume, bound);
}

bool AudioSampleOutputImpl::SetVolume(double x, VolumeType type) {
    std::lock_guard<std::recursive_mutex> guard(deviceMutex_);
    float c1 = volume1_;
    float c2 = volume2_;
    switch (type) {
    case VolumeTypeCombined:
        if (c2 == 0.0f) {
            // The combined volume cannot be split over a silent second component.
            c2 = 1.0f;
            c1 = static_cast<float>(x);
        } else {
            c1 = static_cast<float>(x / c2);
        }
        break;
    case VolumeTypeComponent1:
        c1 = static_cast<float>(x);
        break;
    case VolumeTypeComponent2:
        c2 = static_cast<float>(x);
        break;
    default:
        return false;
    }
    const int attenuation = AttenuationFor(static_cast<double>(c1) * static_cast<double>(c2));
    if (attenuation > 0) return false;
    volume1_ = c1;
    volume2_ = c2;
    attenuation_ = attenuation;
    // Set on the server by the output's own thread, the latest level once for
    // however many asked meanwhile; a stream made later gets it as it is made,
    // and without a server the stream of the reconnect does.
    if (!levelPending_.exchange(true)) {
        serverWork_->Post([this] {
            levelPending_ = false;
            if (NeedsNewConnection() || !IsBufferUsable_()) return;
            if (!ApplyVolume_(attenuation_.load(), PulseDevice::kConnectBound))
                SayFailure("Setting the level of the playback stream failed.");
        });
    }
    return true;
}

void AudioSampleOutputImpl::KeepLevelOnServer_(const char* when) {
    if (NeedsNewConnection() || !IsBufferUsable_()) return;
    pa_volume_t level = PA_VOLUME_INVALID;
    bool muted = false;
    if (!device_->StreamLevel(&level, &muted, PulseDevice::kConnectBound)) return;
    const int attenuation = attenuation_.load();
    const pa_volume_t wanted = attenuation <= -10000 ? PA_VOLUME_MUTED : pa_sw_volume_from_dB(attenuation / 100.0);
    // Within what the server's volume steps round to.
    const bool levelKept = level + PA_VOLUME_NORM / 200 >= wanted && level <= wanted + PA_VOLUME_NORM / 200;
    if (levelKept && !muted) return;
    SayFailure(std::string("The sound server had the playback stream ") + (muted ? "muted" : "") +
               (muted && !levelKept ? " and " : "") +
               (levelKept ? "" : "at " + std::to_string(100.0 * level / PA_VOLUME_NORM) + " %") + " " + when +
               "; the player's level is set again.");
    if (muted) device_->Unmute(PulseDevice::kConnectBound);
    if (!levelKept) ApplyVolume_(attenuation, PulseDevice::kConnectBound);
}

double AudioSampleOutputImpl::GetVolume(VolumeType type) {
    std::lock_guard<std::recursive_mutex> guard(deviceMutex_);
    if (type == VolumeTypeComponent1) return volume1_;
    if (type == VolumeTypeComponent2) return volume2_;
    return static_cast<double>(volume1_) * static_cast<double>(volume2_);
}

}  // namespace vell_audio
