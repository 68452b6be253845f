/*
 * Answers the audio engine's calls on behalf of PlayerCore: which samples come next, where jumps
 * and caesuras lie, and which tempo and transposition apply. Methods that touch the read cursor
 * hold the seek lock, and those that may change its flow then call Publish, which copies that
 * state to mirrors readable without the lock. Samples handed out pass through Move_, which logs
 * what was read and queues the OSC events in that stretch. BeginPlayback resets the counts behind
 * this, so it belongs before the first read of a playback. Stops, held caesuras and songs run on
 * into are only queued here; the event thread acts on them.
 */
#include "player_face.h"

#include <algorithm>
#include <cstring>

namespace vell::player {

using Lock = std::lock_guard<std::recursive_mutex>;

// Takes no lock itself although it reads the cursor, so the caller must hold the seek lock.
void PlayerFace::Publish()
{
    core_.pendingCaesuraMirror_ = core_.cursor_.PendingCaesura();
    FlowStatus flow = core_.cursor_.Flow();
    core_.flowKindMirror_ = int(flow.kind);
    core_.flowRemainingMirror_ = flow.remaining;
}

void PlayerFace::BeginPlayback()
{
    Lock lock(core_.seekLock_);
    // The number is odd while the log is being rewritten and even again afterwards, so a reader
    // without the lock can tell from an odd or changed number that its copy is unusable.
    core_.heardSequence_.fetch_add(1);
    core_.heardCount_ = 0;
    // An entry of length 0 marks the starting frame. As heardCount_ stays 0, the first Move_
    // writes over it.
    core_.heard_[0].Set(0, core_.cursor_.Position(), 0);
    core_.heardSequence_.fetch_add(1);
    Publish();
    core_.consumed_ = 0;
    // An OSC event exactly on the starting frame is left out of the first read; Move_ lifts this
    // afterwards, so a later pass over that frame does send it.
    core_.oscExcludedFrame_ = core_.cursor_.Position();
}

// Moves the cursor and returns how far it really went, which may be less than asked. The caller
// holds the seek lock. consumed_ counts all frames handed out since BeginPlayback and keeps rising
// across jumps, while from and to are places in the song.
long long PlayerFace::Move_(long long frames)
{
    ReadCursor& cursor = core_.cursor_;
    long long from = cursor.Position();
    long long moved = cursor.Advance(frames);
    if (moved <= 0)
        return 0;
    long long to = from + moved;
    {
        core_.heardSequence_.fetch_add(1);  // odd: a write is under way
        size_t count = core_.heardCount_;
        auto& last = core_.heard_[(count == 0 ? 0 : count - 1) % core_.heard_.size()];
        const long long lastLength = last.length.load(std::memory_order_relaxed);
        // A read that continues the last entry in both song frame and consumed count only
        // lengthens it: frame 1000 with length 480, followed by 480 more from 1480, becomes length
        // 960. After a jump a new entry starts, and once the ring is full it replaces the oldest.
        if (count > 0 && last.frame.load(std::memory_order_relaxed) + lastLength == from &&
            last.consumedStart.load(std::memory_order_relaxed) + lastLength == core_.consumed_) {
            last.length.store(lastLength + moved, std::memory_order_relaxed);
        } else {
            core_.heard_[count % core_.heard_.size()].Set(core_.consumed_, from, moved);
            core_.heardCount_ = count + 1;
        }
        core_.heardSequence_.fetch_add(1);
    }
    // OSC events passed by this read, once per pass.
    const SongPlan* plan = cursor.Plan();
    for (size_t i = 0; i < plan->oscs.size(); ++i) {
        long long f = plan->oscs[i].frame;
        // The end is exclusive: an event on frame to belongs to the next read, so two adjoining
        // reads cannot both send it.
        if (f < from || f >= to)
            continue;
        if (f == core_.oscExcludedFrame_ && f == from)
            continue;
        PlayerEvent event;
        event.kind = PlayerEvent::OscDue;
        // Sharing the plan keeps the index in event.a valid even if the song changes before the
        // event is handled.
        event.plan = cursor.SharedPlan();
        event.a = static_cast<long long>(i);
        // Turns the song frame into a consumed count: with from 1000, the event at 1200 and 48000
        // consumed so far, it is due at 48200.
        event.b = core_.consumed_ + (f - from);
        core_.events_.Push(std::move(event));
    }
    core_.oscExcludedFrame_ = -1;
    core_.consumed_ += moved;
    return moved;
}

bool PlayerFace::HasPendingCaesura()
{
    return core_.pendingCaesuraMirror_;
}

bool PlayerFace::CurrentSongIsAttacca()
{
    return core_.currentAttaccaMirror_;
}

void PlayerFace::GUINotifyCaesura()
{
    // The event thread reports the held caesura once the output has stopped.
}

void PlayerFace::ResetPlayer() {}

bool PlayerFace::GetJump()
{
    Lock lock(core_.seekLock_);
    return core_.cursor_.jumped;
}

void PlayerFace::ClearJump()
{
    Lock lock(core_.seekLock_);
    core_.cursor_.jumped = false;
}

bool PlayerFace::GetJumpForVampRepeatOrCut()
{
    Lock lock(core_.seekLock_);
    // ClearJump resets only jumped, so the reason may be left over from an earlier jump and counts
    // only together with it.
    return core_.cursor_.jumped && core_.cursor_.jumpForVampRepeatOrCut;
}

bool PlayerFace::GetFermataCanceledCaesura()
{
    return false;
}

void PlayerFace::Play()
{
    // OnCaesuraStop never asks the engine to go on by itself: resuming is the
    // event thread's, so nothing is started from inside a stop report.
}

void PlayerFace::AddToSampleIndex(long long n)
{
    Lock lock(core_.seekLock_);
    Move_(n);
    Publish();
}

vell_audio::SampleCountBase PlayerFace::GetNextReadSampleCount(vell_audio::SampleCountBase wanted)
{
    Lock lock(core_.seekLock_);
    long long granted = core_.cursor_.Grant(wanted.GetUnscaled());
    Publish();
    // Copied from the request so that only the count is replaced and everything else in the object
    // stays as the engine passed it.
    vell_audio::SampleCountBase result = wanted;
    result.SetUnscaled(granted);
    return result;
}

bool PlayerFace::GetUserRequestedSeek()
{
    Lock lock(core_.seekLock_);
    return core_.cursor_.userSeek;
}

bool PlayerFace::GetSeekRequestedWhileNotPlay()
{
    Lock lock(core_.seekLock_);
    return core_.cursor_.seekWhileStopped;
}

long long PlayerFace::GetNextCaesuraSampleIndex(long long index)
{
    Lock lock(core_.seekLock_);
    return core_.cursor_.NextCaesuraAfter(index);
}

bool PlayerFace::GetJumpIsNext()
{
    Lock lock(core_.seekLock_);
    return core_.cursor_.jumpIsNext;
}

bool PlayerFace::GetCutToEndOfSongIsNext()
{
    Lock lock(core_.seekLock_);
    return core_.cursor_.jumpIsNext && core_.cursor_.cutToEndIsNext;
}

void PlayerFace::ProcessLoopEventsAtCurrentTickIndex()
{
    Lock lock(core_.seekLock_);
    core_.cursor_.ApplyLoopEvents();
    Publish();
}

long long PlayerFace::GetSampleIndex()
{
    Lock lock(core_.seekLock_);
    return core_.cursor_.Position();
}

void PlayerFace::PauseAndClearApproachingStop() {}

void PlayerFace::NotifyApproachingStop() {}

unsigned int PlayerFace::GetLastJumpSampleIndex()
{
    Lock lock(core_.seekLock_);
    // The index can be negative, and a plain cast would turn -1 into a huge frame number, so it is
    // raised to 0 first.
    return unsigned(std::max<long long>(0, core_.cursor_.lastJumpIndex));
}

long long PlayerFace::GetJumpTargetSampleIndex()
{
    Lock lock(core_.seekLock_);
    return core_.cursor_.jumpTarget;
}

// Replaces the current song with the prepared one without halting the output. Both refusals throw
// before anything has changed, so the old song and the prepared entry stay as they were. Content
// and plan are swapped under one hold of the seek lock, so no read can pair the audio of one song
// with the plan of the other.
void PlayerFace::LoadNextSongAttacca()
{
    Lock lock(core_.seekLock_);
    // Only pointers move here, on the fill thread; the prepared song is held
    // under its own lock no longer than that.
    std::unique_ptr<PlayerCore::Prepared> next;
    {
        std::lock_guard<std::mutex> prepared(core_.preparedMutex_);
        if (core_.prepared_ == nullptr || core_.prepared_->content == nullptr || core_.prepared_->plan == nullptr)
            // An entry that says why the song cannot play stays for the stop report.
            throw std::out_of_range("No next song is ready to run on into.");
        std::string message;
        if (core_.output_ == nullptr || !core_.output_->IsCompatibleWithContent(*core_.prepared_->content, message))
            // Kept for an ordinary load; the song ends here.
            throw std::out_of_range("The next song cannot run on: " + message);
        next = std::move(core_.prepared_);
    }
    // The old content is let go by the event thread, never here.
    PlayerEvent event;
    event.kind = PlayerEvent::SongRunOn;
    event.a = next->songIndex;
    // Ownership passes to the event as a raw pointer; from here the event thread has to free the
    // old content.
    event.content = core_.content_.release();
    core_.content_ = std::move(next->content);
    core_.cursor_.SetPlan(next->plan);
    core_.cursor_.attaccaOccurred = true;
    // Set at once for the engine; the SongRunOn handler sets it again from AttaccaOf_.
    core_.currentAttaccaMirror_ = next->runsOn;
    event.plan = next->plan;
    next.reset();  // only the empty shell: content and plan have moved out
    core_.events_.Push(std::move(event));
    Publish();
}

bool PlayerFace::GetAttaccaHasOccurred()
{
    Lock lock(core_.seekLock_);
    return core_.cursor_.attaccaOccurred;
}

// Queues the hold with the current generation, so that the event thread can drop it if another
// playback has begun by then. While reports are suppressed nothing is queued, and the answer is
// false either way.
bool PlayerFace::OnCaesuraStop()
{
    if (!core_.suppressStopReports_) {
        PlayerEvent event;
        event.kind = PlayerEvent::CaesuraHeld;
        event.a = core_.playGeneration_;
        core_.events_.Push(std::move(event));
    }
    return false;
}

void PlayerFace::NotifyOutputHasStopped()
{
    if (core_.suppressStopReports_)
        return;
    PlayerEvent event;
    event.kind = PlayerEvent::OutputStopped;
    event.a = core_.playGeneration_;
    core_.events_.Push(std::move(event));
}

std::recursive_mutex& PlayerFace::GetSeekLock()
{
    return core_.seekLock_;
}

// Reads at a given place without moving the cursor, so nothing is logged and no OSC event is sent.
// The count is cut at the end of the song: 480 frames from 99800 with the end at 100000 give 200.
// Unlike ReadSamples, it returns frames, not bytes.
long long PlayerFace::ReadSamplesAt(long long index, long long* count, void* destination)
{
    Lock lock(core_.seekLock_);
    long long end = core_.cursor_.EndFrame();
    if (core_.content_ == nullptr || count == nullptr || index < 0 || index >= end || *count <= 0) {
        if (count)
            *count = 0;
        return 0;
    }
    long long frames = std::min(*count, end - index);
    core_.content_->Read(index, &frames, destination);
    *count = frames;
    return frames;
}

long long PlayerFace::ReadSamples(vell_audio::SampleCountBase* count, void* destination)
{
    Lock lock(core_.seekLock_);
    if (core_.content_ == nullptr || count == nullptr) {
        if (count)
            count->SetUnscaled(0);
        return 0;
    }
    long long wanted = count->GetUnscaled();
    long long pos = core_.cursor_.Position();
    long long frames = std::min(wanted, core_.cursor_.EndFrame() - pos);
    long long copied = 0;
    if (frames > 0) {
        copied = frames;
        core_.content_->Read(pos, &copied, destination);
        // The audio is read at the old position before the cursor moves on. The count given back
        // is what Move_ really advanced, so it agrees with the log.
        copied = Move_(copied);
    }
    count->SetUnscaled(copied);
    Publish();
    return copied * core_.content_->GetBytesPerSample();
}

void PlayerFace::GetDspFactorsAtCurrentTickIndex(long double* tempoScale, int* halfSteps)
{
    Lock lock(core_.seekLock_);
    const SongPlan* plan = core_.cursor_.Plan();
    // Outside playback the cursor may not be where the player rests, so stoppedFrame_ decides.
    long long frame = core_.playingMirror_ ? core_.cursor_.Position() : core_.stoppedFrame_.load();
    if (plan)
        plan->FactorsAt(frame, tempoScale, halfSteps);
    else
        *tempoScale = 1.0, *halfSteps = 0;
}

void PlayerFace::GetDspFactorsAtCurrentSampleIndex(long double* tempoScale, int* halfSteps)
{
    Lock lock(core_.seekLock_);
    GetDspFactorsAt(core_.cursor_.Position(), tempoScale, halfSteps);
}

void PlayerFace::GetDspFactorsAt(long long index, long double* tempoScale, int* halfSteps)
{
    // Also reached from GetDspFactorsAtCurrentSampleIndex with the lock already held, which works
    // because the mutex is recursive.
    Lock lock(core_.seekLock_);
    const SongPlan* plan = core_.cursor_.Plan();
    if (plan)
        plan->FactorsAt(index, tempoScale, halfSteps);
    else
        *tempoScale = 1.0, *halfSteps = 0;
}

void PlayerFace::AdjustNextJumpSampleIndex(long long frames)
{
    Lock lock(core_.seekLock_);
    // Offsets add up until the next jump; zero and negative ones are ignored.
    if (frames > 0)
        core_.cursor_.nextJumpOffset += frames;
}

void PlayerFace::SkipAheadSamplesOnNextJump(unsigned int frames)
{
    Lock lock(core_.seekLock_);
    core_.cursor_.nextJumpOffset += frames;
}

void PlayerFace::ResetForRecovery(long long sampleIndex, long long)
{
    Lock lock(core_.seekLock_);
    // Thrown before the cursor is touched, so it keeps its place when nothing is left to recover.
    if (sampleIndex >= core_.cursor_.EndFrame())
        throw RecoveryReachedEndOfSong("Recovery reached the end of the song at frame " + std::to_string(sampleIndex) + ".");
    core_.cursor_.RestoreForRecovery(sampleIndex);
    Publish();
}

// At a rate of 48000, a failure at 96000 resumes at 100800; without a plan the step is 4800
// frames. The step is at least 1, so repeated calls always get further and in the end reach the
// throw.
void PlayerFace::ResetForRecoveryAdvance(long long sampleIndex, long long)
{
    Lock lock(core_.seekLock_);
    // Step past the place that failed: a tenth of a second further on.
    long long target = sampleIndex + std::max<long long>(1, core_.cursor_.Plan() ? core_.cursor_.Plan()->sampleRate / 10 : 4800);
    if (target >= core_.cursor_.EndFrame())
        throw RecoveryReachedEndOfSong("Recovery reached the end of the song at frame " + std::to_string(target) + ".");
    core_.cursor_.RestoreForRecovery(target);
    Publish();
}

}  // namespace vell::player
