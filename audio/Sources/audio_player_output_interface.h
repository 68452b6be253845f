#pragma once

// The player face: what an output chain asks of the player that drives it.
//
// The player implements AudioPlayerOutputInterface; inside a chain the
// pitch-and-tempo filter implements it too, for the device output.
//
// Threads: these operations are called from the engine's fill thread once per
// 100 ms segment (and at the end of a drain), and from the player's own thread
// inside FillOutputBuffers, ResetOutput and Stop(true). Every segment fill holds
// the player's seek lock (GetSeekLock) from its first read to its last, so an
// implementation must not wait on anything that a holder of the seek lock waits
// for. The engine never calls these while holding a lock of its own other than
// the seek lock. Exceptions thrown by a read are retried by the engine (see
// ResetForRecovery); they never reach the player's threads.

#include <mutex>

#include "sample_count_base.h"
#include "vell_audio_export.h"

namespace vell_audio {

// The part of the player face shared through a virtual base.
class VELL_AUDIO_EXPORT PlayerOutputInterface {
public:
    virtual bool HasPendingCaesura() = 0;        // playback is to halt at a caesura now
    virtual bool CurrentSongIsAttacca() = 0;     // the song runs on into the next one
    virtual void GUINotifyCaesura() = 0;         // tell the user interface playback halted at a caesura
    virtual void ResetPlayer() = 0;
    virtual bool GetJump() = 0;                  // a jump has just been taken
    virtual void ClearJump() = 0;
    virtual bool GetJumpForVampRepeatOrCut() = 0;
    virtual bool GetFermataCanceledCaesura() = 0;
    virtual void Play() = 0;                     // start playback again

    virtual ~PlayerOutputInterface();
};

class VELL_AUDIO_EXPORT AudioPlayerOutputInterface : public virtual PlayerOutputInterface {
public:
    virtual ~AudioPlayerOutputInterface();

    // Moves the read position by n song frames.
    virtual void AddToSampleIndex(long long n) = 0;
    // How many frames the next read may deliver, at most `wanted`.
    virtual SampleCountBase GetNextReadSampleCount(SampleCountBase wanted) = 0;
    virtual bool GetUserRequestedSeek() = 0;
    // The read position was moved while playback was stopped.
    virtual bool GetSeekRequestedWhileNotPlay() = 0;
    // Song index of the next caesura after `index`; 0 or less when none caps reading.
    virtual long long GetNextCaesuraSampleIndex(long long index) = 0;
    virtual bool GetJumpIsNext() = 0;
    virtual bool GetCutToEndOfSongIsNext() = 0;
    virtual void ProcessLoopEventsAtCurrentTickIndex() = 0;
    // The current read position in song frames.
    virtual long long GetSampleIndex() = 0;
    // The device has really stopped; first call of every stop report.
    virtual void PauseAndClearApproachingStop() = 0;
    // The output reached the end of the song or a caesura and is draining.
    virtual void NotifyApproachingStop() = 0;
    virtual unsigned int GetLastJumpSampleIndex() = 0;
    virtual long long GetJumpTargetSampleIndex() = 0;
    // Loads the next song so reading goes on; throws std::out_of_range when there is none.
    virtual void LoadNextSongAttacca() = 0;
    virtual bool GetAttaccaHasOccurred() = 0;
    // The output stopped at a caesura or fermata; true when playback goes on at once.
    virtual bool OnCaesuraStop() = 0;
    // The output stopped for any other reason.
    virtual void NotifyOutputHasStopped() = 0;
    virtual std::recursive_mutex& GetSeekLock() = 0;
    // Copies up to *count song frames at `index` without moving the read position;
    // *count becomes what was copied. Returns the frames copied.
    virtual long long ReadSamplesAt(long long index, long long* count, void* destination) = 0;
    // Copies the next frames at the read position and advances it; *count becomes
    // what was read. Returns the bytes written.
    virtual long long ReadSamples(SampleCountBase* count, void* destination) = 0;
    virtual void GetDspFactorsAtCurrentTickIndex(long double* tempoScale, int* halfSteps) = 0;
    virtual void GetDspFactorsAtCurrentSampleIndex(long double* tempoScale, int* halfSteps) = 0;
    virtual void GetDspFactorsAt(long long index, long double* tempoScale, int* halfSteps) = 0;
    // Forget all filter state; the player may keep this empty default.
    virtual void ResetFilter();
    virtual void AdjustNextJumpSampleIndex(long long frames) = 0;
    virtual void SkipAheadSamplesOnNextJump(unsigned int frames) = 0;
    // After a failed read: sampleIndex is the read position recorded before that
    // read, framesInSegment what the segment held so far. May throw RecoveryReachedEndOfSong.
    virtual void ResetForRecovery(long long sampleIndex, long long framesInSegment) = 0;
    // The second kind of recovery, used on alternate attempts.
    virtual void ResetForRecoveryAdvance(long long sampleIndex, long long framesInSegment) = 0;
};

}  // namespace vell_audio
