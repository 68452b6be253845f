#include "audio_sample_output_impl.h"

#include <kit/log.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <stdexcept>

#include "../audio_diagnostics.h"
#include "../audio_format_check.h"
#include "../audio_errors.h"
#include "../audio_sample_content.h"
#include "notify/gui_dispatcher.h"

namespace vell_audio {

namespace {

constexpr double kSegmentDurationMs = 100.0;
constexpr long long kMinWaitUs = 1000;
constexpr long long kMaxWaitUs = 20000;
constexpr long long kTimingUpdateUs = 100000;
// A server that takes nothing from a playing stream for this long is said to be waited for.
constexpr long long kStallUs = 2000000;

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
                                             const char*)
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
    OpenDevice_("", PulseDevice::kConnectBound);
    StartThreads_();
}

AudioSampleOutputImpl::~AudioSampleOutputImpl() {
    try {
        if (GetOutputIsRunning()) Stop(true);
    } catch (const std::exception& e) {
        WriteLine(std::string("Stopping the output while closing failed: ") + e.what());
    }
    {
        std::lock_guard<std::recursive_mutex> guard(deviceMutex_);
        destructorBegun_ = true;
    }
    StopThreads_();
    if (stallSaid_) SayStall_(false);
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
        throw VELLAudioError(kit::LogSystemCallFailure(__FILE__, __LINE__, errno, "starting the audio threads"));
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
        ReleaseDevice_();
        OpenDevice_(sink_, PulseDevice::kAnswerWait);
        segmentsPlayed_ = 0;
    } catch (const std::exception& e) {
        WriteLine(std::string("Silencing the device failed: ") + e.what());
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
        bool wasPlaying = false;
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
            device_->Lock();
            const bool playing = streamPlaying_;
            if (playing) {
                if (!wasPlaying) {
                    lastReadIndex = -1;
                    progressAt = woke;
                }
                // A server that takes audio moves its read index; one that is
                // stalled answers nothing and its index stands.
                std::int64_t read = 0;
                if (device_->ReadIndex(&read) && read != lastReadIndex) {
                    lastReadIndex = read;
                    progressAt = woke;
                }
                // Fresh timing a few times a second keeps the interpolation
                // short; the server's own schedule leaves up to seconds between.
                if (woke - lastTimingRequest >= kTimingUpdateUs) {
                    device_->RequestTimingUpdate();
                    lastTimingRequest = woke;
                }
                // A segment is free once the server has taken it; the end of a
                // song only once it has been heard, so its last sound is not cut.
                const long long played = draining_ ? HeardBytesLocked_() : ConsumedBytesLocked_();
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
            const bool stalled = playing && woke - progressAt > kStallUs;
            if (stalled != stallSaid_) SayStall_(stalled);
            std::unique_lock<std::mutex> lock(wakeMutex_);
            if (playing) {
                plannedWake = NowUs() + waitUs;
                wakeCondition_.wait_for(lock, std::chrono::microseconds(waitUs), [this] {
                    return quit_.load() || failForTest_ == 2 || (serverLost_ && !serverLossReported_);
                });
            } else {
                // Nothing plays, so nothing is due: sleep until a start (or the
                // end) instead of waking the process fifty times a second.
                wakeCondition_.wait(lock, [this] {
                    return quit_.load() || failForTest_ == 2 || startSignal_.load() ||
                           (serverLost_ && !serverLossReported_);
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
    writeSegment_ = 0;
    writeOffset_ = 0;
    writtenBytes_ = 0;
    notifiedBytes_ = 0;
    notifiedSegments_ = 0;
    heardBytes_ = 0;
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
    const long long played = std::min(frames * bytesPerFrame_ - timeBaseBytes_, sinceStart * bytesPerFrame_);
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

void AudioSampleOutputImpl::SayStall_(bool stalled) {
    stallSaid_ = stalled;
    WriteLine(stalled ? "The sound server has taken no audio for two seconds; waiting for it."
                      : "The sound server takes audio again.");
    notify::guiDispatcher.SendSoundServerWaiting(stalled);
}

void AudioSampleOutputImpl::ReportServerLost_() {
    serverLossReported_ = true;
    {
        std::lock_guard<std::recursive_mutex> guard(deviceMutex_);
        // Dropped now: a server that wakes must not play what it held of it.
        device_->Drop();
        silence_ = true;
        draining_ = true;
        reconnectNeeded_ = true;
        device_->Lock();
        streamPlaying_ = false;
        device_->Unlock();
        std::lock_guard<std::mutex> queueGuard(queueMutex_);
        queueHead_ = queueSize_ = 0;
        ++ringGeneration_;
    }
    WriteLine("The connection to the sound server was lost; playback stopped.");
    if (GetOutputIsRunning() || GetOutputShouldRun()) OnDeviceFailed();
}

void AudioSampleOutputImpl::ReconnectIfLost_() {
    std::lock_guard<std::recursive_mutex> guard(deviceMutex_);
    if (!IsServerLost_()) return;
    // Throws VELLAudioError while the server is still away. Only a stream is
    // missing when the connection is up: the window's thread may ask for one.
    // A lost connection the player makes anew on its own thread (see
    // NeedsNewConnection); other callers wait for it here.
    device_->Lock();
    const bool connectionLost = device_->IsLost();
    device_->Unlock();
    ReleaseDevice_();
    OpenDevice_(sink_, connectionLost ? PulseDevice::kConnectBound : PulseDevice::kAnswerWait);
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
    }
    // Two segments now: the one the stream starts with and one ahead of it, so
    // the fill thread, which fills the last while the start goes on, is a
    // segment ahead of the stream from the first moment even through the
    // time-stretcher on a busy machine.
    constexpr int kFilledBeforeStart = 2;
    const long long generation = RingGeneration_();
    for (int i = 0; i < kFilledBeforeStart; ++i) FillSegment_(i, false, generation);
    std::lock_guard<std::mutex> guard(queueMutex_);
    for (int i = kFilledBeforeStart; i < kSegmentCount && queueSize_ < 8; ++i) {
        queue_[(queueHead_ + queueSize_) % 8] = i;
        ++queueSize_;
    }
    queueCondition_.notify_one();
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
    // Held to the uncork: a volume change or a stream our other threads open
    // meanwhile waits, and the start uncorks the stream that is there once
    // they are done, never one replaced under it.
    std::unique_lock<std::recursive_mutex> guard(deviceMutex_);
    // A lost connection is not made anew here: the uncork below then fails at once.
    if (!IsBufferUsable_() && !IsServerLost_()) SetOutputDeviceByUid("");
    silence_ = false;
    draining_ = false;
    std::exception_ptr failure;
    try {
        device_->SetCorked(false);
        device_->Lock();
        streamPlaying_ = true;
        device_->Unlock();
        std::lock_guard<std::mutex> wake(wakeMutex_);
        startSignal_ = true;
        wakeCondition_.notify_all();
    } catch (...) {
        failure = std::current_exception();
    }
    guard.unlock();
    OnActualPlaybackStart();
    if (failure) std::rethrow_exception(failure);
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
        // Without a server there is nothing to cork; the next fill reconnects.
        // A stop always stops: a server that fails it loses the connection,
        // which silences the stream as well.
        bool lost = IsServerLost_();
        if (!lost) {
            try {
                if (!IsBufferUsable_()) SetOutputDeviceByUid("");
                // A stream is corked until a start uncorks it; a stop that follows a
                // pause has nothing left to cork.
                device_->Lock();
                const bool uncorked = streamPlaying_;
                device_->Unlock();
                if (uncorked) device_->SetCorked(true);
            } catch (const VELLAudioError& e) {
                WriteLine(std::string("Stopping on a sound server that does not serve the stream: ") + e.what());
            }
            lost = IsServerLost_();
        }
        device_->Lock();
        if (!lost && streamPlaying_) {
            // What the server took before the cork sounds all the same (PipeWire's
            // graph plays out the period it holds; PulseAudio takes back what the
            // sink had not played, and its read index says so): the played clock
            // stops there.
            std::int64_t read = 0;
            if (device_->ReadIndex(&read))
                heardBytes_ = std::clamp<long long>(read - timeBaseBytes_, heardBytes_,
                                                    std::max(heardBytes_, writtenBytes_));
        }
        streamPlaying_ = false;
        device_->Unlock();
        silence_ = true;
        draining_ = true;
        if (reset) {
            segmentsPlayed_ = 0;
            {
                std::lock_guard<std::mutex> queueGuard(queueMutex_);
                queueHead_ = queueSize_ = 0;
            }
            if (!lost) {
                // A fresh stream rather than a flush: its played clock starts at
                // zero with nothing queued, which a flushed stream does not promise.
                // It replaces the old one once connected (see PulseDevice).
                try {
                    OpenDevice_(sink_, PulseDevice::kAnswerWait);
                } catch (const VELLAudioError& e) {
                    WriteLine(std::string("No fresh stream after the stop: ") + e.what());
                    lost = true;
                }
            }
            if (lost) reconnectNeeded_ = true;
        }
    }
    if (notify && GetOutputIsRunning()) OnActualPlaybackStop();
}

bool AudioSampleOutputImpl::IsServerLost_() {
    device_->Lock();
    const bool lost = device_->IsLost();
    device_->Unlock();
    return lost || reconnectNeeded_;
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

void AudioSampleOutputImpl::OpenDevice_(const std::string& sink, std::chrono::milliseconds bound) {
    pa_cvolume volume;
    const int attenuation = attenuation_.load();
    pa_cvolume_set(&volume, channelCount_,
                   attenuation <= -10000 ? PA_VOLUME_MUTED : pa_sw_volume_from_dB(attenuation / 100.0));
    device_->OpenStream(sink, sampleRateHz_, channelCount_, segmentBytes_, volume, bound, [this] {
        streamPlaying_ = false;
        ResetRingLocked_();
    });
    // A session manager may give a new stream the volume it last saw on any
    // stream of this program, over the one asked for at the connect (PipeWire's
    // does): the level is set again once the stream is there.
    if (!ApplyVolume_(attenuation)) WriteLine("Setting the level of the new playback stream failed.");
}

void AudioSampleOutputImpl::ReleaseDevice_() {
    if (device_) device_->CloseStream();
}

void AudioSampleOutputImpl::SetOutputDeviceByUid(const char* uid) {
    std::lock_guard<std::recursive_mutex> guard(deviceMutex_);
    std::string sink = uid ? uid : "";
    device_->Connect();
    if (!sink.empty() && device_->FindSink(sink).empty()) sink.clear();  // unknown: the default sink
    OpenDevice_(sink, PulseDevice::kAnswerWait);
    sink_ = sink;
}

std::string AudioSampleOutputImpl::GetSinkName() { return device_->SinkName(); }

bool AudioSampleOutputImpl::ApplyVolume_(int attenuation) {
    if (attenuation > 0) return false;  // above unity gain is refused
    pa_cvolume volume;
    pa_cvolume_set(&volume, channelCount_,
                   attenuation <= -10000 ? PA_VOLUME_MUTED : pa_sw_volume_from_dB(attenuation / 100.0));
    return device_->SetVolume(volume);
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
    // Without a server the level is kept and applied to the stream of the reconnect.
    if (!IsServerLost_()) {
        if (!IsBufferUsable_()) SetOutputDeviceByUid("");
        if (!ApplyVolume_(attenuation)) return false;
    }
    volume1_ = c1;
    volume2_ = c2;
    attenuation_ = attenuation;
    return true;
}

double AudioSampleOutputImpl::GetVolume(VolumeType type) {
    std::lock_guard<std::recursive_mutex> guard(deviceMutex_);
    if (type == VolumeTypeComponent1) return volume1_;
    if (type == VolumeTypeComponent2) return volume2_;
    return static_cast<double>(volume1_) * static_cast<double>(volume2_);
}

}  // namespace vell_audio
