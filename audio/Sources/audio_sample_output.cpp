/*
 * Moves PCM from the player into device segments and keeps starts, stops, pauses and seeks from
 * overlapping. A fill runs from FillOutputBuffer into a loop of retried read steps until the
 * segment is full or the music ends; the segment is then enqueued, and an end or a caesura asks
 * for a draining stop. Start and Stop raise a flag and hand over to the device, and the playback
 * reports clear that flag again. handshakeMutex_ makes checking and raising a flag one step, while
 * the booleans under stateMutex_ decide whether a fill may run.
 */
#include "audio_sample_output.h"

#include <kit/flag.h>
#include <kit/log.h>
#include <notify/gui_dispatcher.h>

#include <cmath>
#include <cstring>
#include <stdexcept>

#include "audio_diagnostics.h"
#include "audio_errors.h"
#include "audio_sample_content.h"

namespace vell_audio {

namespace {
// Compared with > before the counter goes up, so six recoveries are tried: the seventh failure in
// one read step finds the counter at 6 and is thrown on.
constexpr int kMaxRecoveries = 5;
constexpr unsigned kSeekLooksAgainMs = 2;
}  // namespace

VellAudioBuffer::~VellAudioBuffer() = default;

// The trailing () zeroes the new array, so a segment holds silence until something is written to
// it. The capacity is in bytes, not frames.
VellAudioBufferImpl::VellAudioBufferImpl(std::uint32_t capacity, std::uint8_t segmentIndex)
    : data_(new unsigned char[capacity]()), capacity_(capacity), segmentIndex_(segmentIndex) {}

AudioSampleOutput::AudioSampleOutput(AudioPlayerOutputInterface& player)
    : player_(player),
      startingFlag_(std::make_unique<kit::Flag>("audioSampleOutputStartingFlag")),
      stoppingFlag_(std::make_unique<kit::Flag>("audioSampleOutputStoppingFlag")),
      seekFlag_(std::make_unique<kit::Flag>("audioSampleOutputSeekFlag")) {}

// Defined here because the header only forward-declares kit::Flag, and unique_ptr needs the
// complete type to delete it.
AudioSampleOutput::~AudioSampleOutput() = default;

// --- state flags, each read or written under the state mutex

#define VELL_STATE_ACCESSORS(Getter, Setter, field)                       \
    bool AudioSampleOutput::Getter() const {                              \
        std::lock_guard<std::recursive_mutex> guard(stateMutex_);         \
        return field;                                                     \
    }                                                                     \
    void AudioSampleOutput::Setter(bool b) {                              \
        std::lock_guard<std::recursive_mutex> guard(stateMutex_);         \
        field = b;                                                        \
    }

// Each accessor locks for one field only, so two calls in a row may see different moments. Code
// that needs several fields to agree takes stateMutex_ once around all of them, as Stop and
// OnActualPlaybackStop do.
VELL_STATE_ACCESSORS(GetIsBuffered, SetIsBuffered, buffered_)
VELL_STATE_ACCESSORS(IsResetting, SetIsResetting, resetting_)
VELL_STATE_ACCESSORS(GetIsStopping, SetIsStopping, stopping_)
VELL_STATE_ACCESSORS(GetNotifyOnStop, SetNotifyOnStop, notifyOnStop_)
VELL_STATE_ACCESSORS(GetOutputIsRunning, SetOutputIsRunning, running_)
VELL_STATE_ACCESSORS(GetOutputShouldRun, SetOutputShouldRun, shouldRun_)
VELL_STATE_ACCESSORS(GetStopIsAsynchronous, SetStopIsAsynchronous, stopIsAsynchronous_)
#undef VELL_STATE_ACCESSORS

bool AudioSampleOutput::GetFillAllowed() const {
    std::lock_guard<std::recursive_mutex> guard(stateMutex_);
    return fillAllowed_;
}

// Asked at the start of a fill, before each read attempt and again before enqueuing, so a stop, a
// reset or PrepareForExit takes effect in the middle of a segment.
bool AudioSampleOutput::GetFillOutputBufferCannotRun_() const {
    std::lock_guard<std::recursive_mutex> guard(stateMutex_);
    return stopping_ || resetting_ || !fillAllowed_;
}

// --- handshakes

void AudioSampleOutput::Handshake(kit::Flag& first, kit::Flag& second, kit::Flag& raise, bool drain) {
    for (;;) {
        // Wait holding nothing; then check and raise as one step.
        first.Wait();
        second.Wait();
        std::lock_guard<std::mutex> guard(handshakeMutex_);
        // Another thread may have raised either flag between the waits and the lock, so both are
        // checked again and the waiting starts over. A flag this thread raised itself does not
        // hold it back, which lets a callback that holds the stopping flag go on to start
        // playback.
        if (first.IsRaisedByOtherThread() || second.IsRaisedByOtherThread()) continue;
        raise.Raise();
        if (&raise == stoppingFlag_.get()) drainUnderWay_ = drain;
        return;
    }
}

void AudioSampleOutput::Start() {
    Handshake(*seekFlag_, *stoppingFlag_, *startingFlag_);
    // When the output already runs, the flag is cleared here. Otherwise it stays raised past the
    // return, until OnActualPlaybackStart or a failure clears it, so stops and seeks from other
    // threads wait for the start to take hold.
    if (GetOutputIsRunning()) {
        startingFlag_->Clear();
    } else {
        SetOutputShouldRun(true);
        SetIsBuffered(false);
    }
    try {
        DoOutputStart();
    } catch (...) {
        startingFlag_->Clear();
        throw;
    }
    bool drain = false;
    {
        std::lock_guard<std::recursive_mutex> guard(stateMutex_);
        std::swap(drain, drainOnStart_);
    }
    // A caesura or the song's end met while the segments were filled before
    // the start: what was filled plays, then the output drains to a stop as it
    // does when it meets them while running.
    if (drain) Stop(false);
}

void AudioSampleOutput::CutDrainUnderWay_() {
    {
        std::lock_guard<std::mutex> guard(handshakeMutex_);
        // The block ends before the calls below because OnActualPlaybackStop locks handshakeMutex_
        // itself, and that mutex is not recursive.
        if (!drainUnderWay_ || !stoppingFlag_->IsRaised()) return;
    }
    // Silent now rather than once the server has played what was queued (which
    // may wait for a new stream); the stop is reported once, by whichever of
    // this and the fill's own end of the drain comes first.
    DoOutputPause();
    OnActualPlaybackStop();
}

void AudioSampleOutput::Pause() {
    // Must come before the handshake, which would otherwise wait on the stopping flag until the
    // drain had played out.
    CutDrainUnderWay_();
    Handshake(*seekFlag_, *stoppingFlag_, *startingFlag_);
    try {
        DoOutputPause();
    } catch (...) {
        startingFlag_->Clear();
        throw;
    }
    startingFlag_->Clear();
}

kit::Flag& AudioSampleOutput::SetAndRetrieveSeekFlag() {
    // A drain (a song's end or a caesura met by a fill) lasts until the server
    // has played what was queued, which may mean waiting for a new stream: a
    // seek does not wait for it, it only moves where reading goes on.
    for (;;) {
        startingFlag_->Wait();
        {
            std::lock_guard<std::mutex> guard(handshakeMutex_);
            // Checked and raised under the mutex Handshake uses, so no start or stop can slip in
            // between. A stopping flag that stands for a drain is let through; one raised for a
            // waiting stop is not.
            if (!startingFlag_->IsRaisedByOtherThread() &&
                (drainUnderWay_ || !stoppingFlag_->IsRaisedByOtherThread())) {
                seekFlag_->Raise();
                return *seekFlag_;
            }
        }
        // A drain may begin meanwhile: look again now and then.
        stoppingFlag_->WaitFor(kSeekLooksAgainMs);
    }
}

bool AudioSampleOutput::Stop(bool wait) {
    if (wait) CutDrainUnderWay_();
    // With the flag already raised a stop is under way, so no second one is issued; a waiting
    // caller only waits for the first to finish.
    if (!stoppingFlag_->IsRaised()) {
        Handshake(*seekFlag_, *startingFlag_, *stoppingFlag_, !wait);
        {
            std::lock_guard<std::recursive_mutex> guard(stateMutex_);
            // A fill's stop before the output runs is one of the segments
            // filled for the start: the start drains (see Start).
            if (wait)
                drainOnStart_ = false;
            else if (fillAllowed_ && !running_)
                drainOnStart_ = true;
            // Cleared even when the output is not running, so the remaining segments of a fill
            // before the start are skipped and FillOutputBuffers must run before anything is read
            // again.
            shouldRun_ = false;
            fillAllowed_ = false;
        }
        // Nothing is playing, so no stop report will come to clear the flag; it is cleared here.
        if (!GetOutputIsRunning()) {
            stoppingFlag_->Clear();
            return true;
        }
        {
            std::lock_guard<std::recursive_mutex> guard(stateMutex_);
            // Set before the device is told, because OnActualPlaybackStop reads
            // stopIsAsynchronous_ and may run as soon as the queue stops. stopping_ also turns
            // away further fills while queued segments play out.
            stopping_ = true;
            stopIsAsynchronous_ = !wait;
        }
        try {
            StopAudioOutputQueue(wait);
        } catch (...) {
            SetIsStopping(false);
            stoppingFlag_->Clear();
            throw;
        }
    }
    if (wait) stoppingFlag_->Wait();
    // After Stop(false) this is usually false, since the queued audio is still playing when the
    // call returns.
    return !GetOutputIsRunning();
}

void AudioSampleOutput::ResetOutput() {
    // Keeps fills out while the device is rewound; it is lowered on failure too, or no later fill
    // could run.
    SetIsResetting(true);
    SetIsBuffered(false);
    try {
        DoOutputReset();
    } catch (...) {
        SetIsResetting(false);
        throw;
    }
    SetIsResetting(false);
}

void AudioSampleOutput::PrepareForExit() {
    std::lock_guard<std::recursive_mutex> guard(stateMutex_);
    shouldRun_ = false;
    fillAllowed_ = false;
}

void AudioSampleOutput::FillOutputBuffers() {
    // Segments from an earlier fill are discarded together with the filter's state, so old audio
    // does not play ahead of the new.
    if (GetIsBuffered()) {
        player_.ResetFilter();
        ResetOutput();
    }
    {
        std::lock_guard<std::recursive_mutex> guard(stateMutex_);
        // Must be set before DoOutputFillBuffers, since a fill returns at once while filling is
        // not allowed.
        fillAllowed_ = true;
        drainOnStart_ = false;
    }
    DoOutputFillBuffers();
    SetIsBuffered(true);
}

long long AudioSampleOutput::GetElapsedSampleCount() const {
    const long long n = GetElapsedSampleCountImpl();
    return n < 0 ? 0 : n;
}

// Checks rate, then bits, then channels, and reports the first mismatch only; message is left
// alone when all agree. An output at 48000 Hz given content at 44100 Hz says it expected 48.0 kHz
// but the content is 44.1 kHz.
bool AudioSampleOutput::IsCompatibleWithContent(const AudioSampleContent& content, std::string& message) const {
    char text[256];
    if (content.GetSampleRateHz() != GetSampleRateHz()) {
        std::snprintf(text, sizeof text, "Output expected sample rate %0.1f kHz but content is %0.1f kHz.",
                      GetSampleRateHz() / 1000.0, content.GetSampleRateHz() / 1000.0);
        message = text;
        return false;
    }
    if (content.GetBitsPerChannel() != GetBitsPerChannel()) {
        std::snprintf(text, sizeof text, "Output expected %d bits per channel but content has %d bits per channel.",
                      GetBitsPerChannel(), content.GetBitsPerChannel());
        message = text;
        return false;
    }
    if (content.GetChannelCount() != GetChannelCount()) {
        std::snprintf(text, sizeof text, "Output expected %d audio channels but content has %d channels.",
                      GetChannelCount(), content.GetChannelCount());
        message = text;
        return false;
    }
    return true;
}

// --- device reports

void AudioSampleOutput::OnActualPlaybackStart() {
    // Set before the flag is cleared: a Stop released by the flag must see the output running, or
    // it would return without stopping the device.
    SetOutputIsRunning(true);
    startingFlag_->Clear();
}

void AudioSampleOutput::OnActualPlaybackStop() {
    {
        // The calling thread now owns it, and a seek waits for what follows.
        // Once per stop: a drain cut short and its own end may both get here.
        std::lock_guard<std::mutex> guard(handshakeMutex_);
        std::lock_guard<std::recursive_mutex> state(stateMutex_);
        if (!running_) return;
        stoppingFlag_->Raise();
        // From here the flag no longer stands for a drain, so a seek waits until the callbacks
        // below are done.
        drainUnderWay_ = false;
        running_ = buffered_ = stopping_ = false;
    }
    try {
        player_.PauseAndClearApproachingStop();
        // After a drain the filter and the device are rewound here, on the thread that reports the
        // stop; a waiting stop skips this.
        if (GetStopIsAsynchronous()) {
            SetStopIsAsynchronous(false);
            player_.ResetFilter();
            ResetOutput();
        }
        bool goOn = false;
        if (player_.HasPendingCaesura() || player_.GetFermataCanceledCaesura()) {
            goOn = player_.OnCaesuraStop();
            // Suppresses the stop notice for this one stop, since a caesura is only a halt within
            // the music; the else branch below sets it back to true for the next.
            SetNotifyOnStop(false);
        }
        if (GetNotifyOnStop()) {
            player_.NotifyOutputHasStopped();
        } else {
            SetNotifyOnStop(true);
        }
        // Runs with the stopping flag still raised by this thread, so no start, pause or seek from
        // another thread gets in before playback goes on.
        if (goOn) player_.Play();
    } catch (...) {
        stoppingFlag_->Clear();
        throw;
    }
    stoppingFlag_->Clear();
}

// The silent segment is only prepared, not enqueued here. The caller must not hold the seek lock,
// because Stop waits on the seek flag.
void AudioSampleOutput::OnCaesura(VellAudioBuffer& buffer, unsigned int frames) {
    const unsigned int bytes = frames * GetBytesPerSample();
    std::memset(buffer.GetData(), 0, bytes);
    buffer.SetUsedByteCount(bytes);
    Stop(false);
}

void AudioSampleOutput::ClearFlagsForErrorHandling() {
    {
        std::lock_guard<std::recursive_mutex> guard(stateMutex_);
        running_ = buffered_ = stopping_ = false;
    }
    stoppingFlag_->Clear();
}

void AudioSampleOutput::OnDeviceFailed(const char* text) {
    {
        std::lock_guard<std::recursive_mutex> guard(stateMutex_);
        // The state is reset before the flags are cleared, so a thread they release already finds
        // the output stopped.
        running_ = buffered_ = stopping_ = shouldRun_ = fillAllowed_ = stopIsAsynchronous_ = false;
        notifyOnStop_ = true;
    }
    startingFlag_->Clear();
    stoppingFlag_->Clear();
    // What the player throws is logged and goes no further, so the message to the user is still
    // sent.
    try {
        player_.PauseAndClearApproachingStop();
        player_.NotifyOutputHasStopped();
    } catch (const std::exception& e) {
        WriteLine(std::string("std::exception: ") + e.what());
    } catch (...) {
        WriteLine("Non standard exception:");
    }
    notify::guiDispatcher.SendUnrecoverablePlaybackError(text);
}

// --- segment fill

void AudioSampleOutput::FillOutputBuffer(VellAudioBuffer& buffer) {
    try {
        FillOutputBufferRecoverOnError_(buffer);
        return;
    } catch (const kit::KitAssertionError& e) {
        WriteLine(std::string("Unrecoverable KitAssertionError: ") + e.what());
    } catch (const std::exception& e) {
        WriteLine(std::string("Unrecoverable std::exception: ") + e.what());
    } catch (...) {
        WriteLine("Unrecoverable non-standard exception");
    }
    notify::guiDispatcher.SendUnrecoverablePlaybackError(kUnrecoverableText);
}

void AudioSampleOutput::FillOutputBufferRecoverOnError_(VellAudioBuffer& buffer) {
    if (GetFillOutputBufferCannotRun_()) return;
    std::unique_lock<std::recursive_mutex> seekLock(player_.GetSeekLock());
    // Rounds down to whole frames: 4098 bytes at 4 bytes per frame give 1024 frames, and the last
    // 2 bytes stay unused.
    const unsigned int framesWanted = buffer.GetCapacity() / GetBytesPerSample();
    if (player_.HasPendingCaesura()) {
        seekLock.unlock();  // Stop waits on the seek flag: never under the seek lock
        OnCaesura(buffer, framesWanted);
        return;
    }
    unsigned int framesRead = 0;
    unsigned int bytesRead = 0;
    bool ended = false;
    try {
        while (framesRead < framesWanted && !ended) {
            // Reset for each read step, so failures in earlier parts of the segment do not use up
            // the tries of later ones.
            recoveryAttempts_ = 0;
            ended = IncrementalReadSamplesRecoverOnError_(buffer, framesWanted, framesRead, bytesRead);
        }
    } catch (const IncrementalCannotRun&) {
        // A stop or reset came in the middle of the segment: what was read so far is dropped and
        // nothing is enqueued.
        return;
    }
    buffer.SetUsedByteCount(bytesRead);
    if (bytesRead > 0) {
        if (GetFillOutputBufferCannotRun_()) return;
        DoOutputEnqueueBuffer(buffer);
    }
    // The last segment is enqueued before the stop is asked for, so the drain still plays it. The
    // seek lock is released first because Stop may wait for a seek that needs that lock.
    if (!ended && !player_.HasPendingCaesura()) return;
    player_.NotifyApproachingStop();
    seekLock.unlock();
    Stop(false);
    if (player_.HasPendingCaesura()) player_.GUINotifyCaesura();
}

bool AudioSampleOutput::IncrementalReadSamplesRecoverOnError_(VellAudioBuffer& buffer, unsigned int framesWanted,
                                                              unsigned int& framesRead, unsigned int& bytesRead) {
    for (;;) {
        if (GetFillOutputBufferCannotRun_()) throw IncrementalCannotRun();
        const unsigned int keptFrames = framesRead;
        const unsigned int keptBytes = bytesRead;
        // Taken before the read, which may move the position before it fails; recovery goes back
        // to this index and to the kept counts.
        const long long sampleIndex = player_.GetSampleIndex();
        std::string text;
        try {
            return IncrementalReadSamples_(buffer, framesWanted, framesRead, bytesRead);
        } catch (const RecoveryReachedEndOfSong& e) {
            WriteLine(e.what());
            throw;
        } catch (const IncrementalCannotRun&) {
            throw;
        } catch (const kit::KitAssertionError& e) {
            text = std::string("KitAssertionError: ") + e.what();
            if (recoveryAttempts_ > kMaxRecoveries) {
                kit::LogException(text + "\nRecovery failed at sample index " + std::to_string(sampleIndex) + "\n",
                                  __FILE__, __LINE__);
                throw;
            }
        } catch (const std::exception& e) {
            text = std::string("std::exception: ") + e.what();
            if (recoveryAttempts_ > kMaxRecoveries) {
                kit::LogException(text + "\nRecovery failed at sample index " + std::to_string(sampleIndex) + "\n",
                                  __FILE__, __LINE__);
                throw;
            }
        } catch (...) {
            text = "Non standard exception:";
            if (recoveryAttempts_ > kMaxRecoveries) {
                kit::LogException(text + "\nRecovery failed at sample index " + std::to_string(sampleIndex) + "\n",
                                  __FILE__, __LINE__);
                throw;
            }
        }
        kit::LogException(text + "\nAttempting recovery at sample index " + std::to_string(sampleIndex) + "\n",
                          __FILE__, __LINE__);
        framesRead = keptFrames;
        bytesRead = keptBytes;
        WriteLine("Attempting recovery at " + std::to_string(sampleIndex));
        ++recoveryAttempts_;
        // Alternates between the two resets: the first failure ever uses ResetForRecovery, the
        // next ResetForRecoveryAdvance, and so on. The toggle is not reset between steps, so a
        // later step may begin with either. A throw from a reset is outside the try and is not
        // retried.
        if (recoveryToggle_) {
            recoveryToggle_ = false;
            player_.ResetForRecoveryAdvance(sampleIndex, keptFrames);
        } else {
            recoveryToggle_ = true;
            player_.ResetForRecovery(sampleIndex, keptFrames);
        }
    }
}

// Clears the samples only; callers add the frames and bytes to their own counts. The casts keep
// the products from overflowing 32 bits.
void AudioSampleOutput::WriteSilence(VellAudioBuffer& buffer, unsigned int fromFrame, unsigned int frames) {
    const unsigned int bpf = GetBytesPerSample();
    std::memset(buffer.GetData() + static_cast<size_t>(fromFrame) * bpf, 0, static_cast<size_t>(frames) * bpf);
}

// Does one read step and returns true only when the music has ended. With 1024 frames wanted and
// 600 read, 424 remain; a shorter read returns false and the caller's loop asks again for the
// rest.
bool AudioSampleOutput::IncrementalReadSamples_(VellAudioBuffer& buffer, unsigned int framesWanted,
                                                unsigned int& framesRead, unsigned int& bytesRead) {
    const unsigned int bpf = GetBytesPerSample();
    const unsigned int remaining = framesWanted - framesRead;
    SampleCountBase toRead = player_.GetNextReadSampleCount(SampleCountBase(static_cast<long long>(remaining), 1.0));
    long long n = toRead.GetScaled();
    if (n > remaining) {
        WriteLine("ASSERTION_LOG (line:" + std::to_string(__LINE__) + ") " +
                  "remainingToReadSampleCount > toReadSampleCount");
        // Never let a read run past the segment.
        toRead.SetScaled(remaining);
        n = toRead.GetScaled();
    }
    if (player_.HasPendingCaesura()) {
        if (n != 0) {
            WriteLine("ASSERTION_LOG (line:" + std::to_string(__LINE__) + ") " +
                      "remainingToReadSampleCount != 0, but HasPendingCaesura() is true");
        }
        // Silence fills the segment, which ends the caller's loop. The result is false because the
        // song has not ended; the caller sees the pending caesura itself and stops.
        WriteSilence(buffer, framesRead, remaining);
        framesRead = framesWanted;
        bytesRead += remaining * bpf;
        return false;
    }
    bool end = false;
    bool gotSome = false;
    if (n > 0) {
        const long long bytes = player_.ReadSamples(&toRead, buffer.GetData() + static_cast<size_t>(framesRead) * bpf);
        long long got = toRead.GetScaled();
        if (got > framesWanted - framesRead) got = framesWanted - framesRead;
        if (got < 0) got = 0;
        framesRead += static_cast<unsigned int>(got);
        bytesRead += static_cast<unsigned int>(bytes);
        gotSome = bytes != 0;
    }
    if (!gotSome) {
        if (player_.CurrentSongIsAttacca()) {
            try {
                // On success the counts are unchanged and false is returned, so the next step
                // reads the new song into the same segment without a gap. out_of_range is taken as
                // the end of the music, while other exceptions go to the retry.
                player_.LoadNextSongAttacca();
            } catch (const std::out_of_range&) {
                end = true;
            }
        } else {
            end = true;
        }
    }
    if (end) {
        const long double scale = toRead.GetScale();
        // Pads the rest with silence unless it rounds to nothing once scaled. With 24 frames left,
        // scale 1.0 gives u = 24 and k = 24; scale 0.01 gives u = 0.24, which becomes 0, and the
        // segment stays 24 frames short.
        long double u = static_cast<long double>(framesWanted - framesRead) * scale;
        if (std::llround(static_cast<double>(u)) == 0) u = 0;
        long long k = std::llround(static_cast<double>(u / scale));
        if (k > framesWanted - framesRead) k = framesWanted - framesRead;
        if (k > 0) {
            WriteSilence(buffer, framesRead, static_cast<unsigned int>(k));
            framesRead += static_cast<unsigned int>(k);
            bytesRead += static_cast<unsigned int>(k) * bpf;
        }
        return true;
    }
    return false;
}

}  // namespace vell_audio
