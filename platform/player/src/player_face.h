#pragma once
// PlayerFace: the player as the audio engine sees it. The engine's fill thread
// pulls the current song through it segment by segment, holding the seek lock;
// the engine's stop reports reach the player through it without any lock.

#include "player_core.h"

namespace vell::player {

class PlayerFace : public vell_audio::AudioPlayerOutputInterface {
public:
    explicit PlayerFace(PlayerCore& core) : core_(core) {}

    // PlayerOutputInterface
    bool HasPendingCaesura() override;
    bool CurrentSongIsAttacca() override;
    void GUINotifyCaesura() override;
    void ResetPlayer() override;
    bool GetJump() override;
    void ClearJump() override;
    bool GetJumpForVampRepeatOrCut() override;
    bool GetFermataCanceledCaesura() override;
    void Play() override;

    // AudioPlayerOutputInterface
    void AddToSampleIndex(long long n) override;
    vell_audio::SampleCountBase GetNextReadSampleCount(vell_audio::SampleCountBase wanted) override;
    bool GetUserRequestedSeek() override;
    bool GetSeekRequestedWhileNotPlay() override;
    long long GetNextCaesuraSampleIndex(long long index) override;
    bool GetJumpIsNext() override;
    bool GetCutToEndOfSongIsNext() override;
    void ProcessLoopEventsAtCurrentTickIndex() override;
    long long GetSampleIndex() override;
    void PauseAndClearApproachingStop() override;
    void NotifyApproachingStop() override;
    unsigned int GetLastJumpSampleIndex() override;
    long long GetJumpTargetSampleIndex() override;
    void LoadNextSongAttacca() override;
    bool GetAttaccaHasOccurred() override;
    bool OnCaesuraStop() override;
    void NotifyOutputHasStopped() override;
    std::recursive_mutex& GetSeekLock() override;
    long long ReadSamplesAt(long long index, long long* count, void* destination) override;
    long long ReadSamples(vell_audio::SampleCountBase* count, void* destination) override;
    void GetDspFactorsAtCurrentTickIndex(long double* tempoScale, int* halfSteps) override;
    void GetDspFactorsAtCurrentSampleIndex(long double* tempoScale, int* halfSteps) override;
    void GetDspFactorsAt(long long index, long double* tempoScale, int* halfSteps) override;
    void AdjustNextJumpSampleIndex(long long frames) override;
    void SkipAheadSamplesOnNextJump(unsigned int frames) override;
    void ResetForRecovery(long long sampleIndex, long long framesInSegment) override;
    void ResetForRecoveryAdvance(long long sampleIndex, long long framesInSegment) override;

    // Marks the start of playback: the heard-position mapping and the OSC
    // events at the start frame (already handed over as enqueued) begin afresh.
    void BeginPlayback();
    // Copies what the lock-free readers need of the cursor; under the seek lock.
    void Publish();

private:
    // Moves the cursor forward; records what will be heard and which OSC events were passed.
    long long Move_(long long frames);

    PlayerCore& core_;
};

}  // namespace vell::player
