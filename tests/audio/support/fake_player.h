#pragma once

// A player for tests: implements the player face over in-memory songs with a
// settable tempo map, caesura, vamp, attacca, read failures and seeks, and
// records every report the chain makes. Thread-safe: the chain's fill thread
// and the test thread may use it at once.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "audio_player_output_interface.h"
#include "audio_sample_output_interface.h"

namespace vell_audio_test {

class FakePlayer : public vell_audio::AudioPlayerOutputInterface {
public:
    FakePlayer(std::vector<short> frames, int channels);

    // Configuration.
    void SetFactors(double tempo, int halfSteps) { SetFactorsFrom(0, tempo, halfSteps); }
    void SetFactorsFrom(long long index, double tempo, int halfSteps);
    void SetCaesuraAt(long long index, bool goOnAtOnce = false);
    void SetVamp(long long start, long long end, int repeats);
    void SetNextSong(std::vector<short> frames, bool attacca);
    void FailReads(int count, bool recoveryReachesEnd = false);
    void SetOutput(vell_audio::AudioSampleOutputInterface* output) { output_ = output; }
    // Moves the read position the way a player seeks: seek flag, then seek lock.
    void Seek(long long index, bool whilePlaying);
    void SetPlaying(bool playing) { playing_ = playing; }
    void SetOnPlay(std::function<void()> onPlay) { onPlay_ = std::move(onPlay); }
    void SetOnStopped(std::function<void()> onStopped) { onStopped_ = std::move(onStopped); }
    // Runs inside NotifyApproachingStop, i.e. while the fill holds the seek lock.
    void SetOnApproachingStop(std::function<void()> hook) { onApproachingStop_ = std::move(hook); }
    bool SeekFlagRaised() const { return seekFlagRaised_.load(); }
    // Runs at the start of every ReadSamples (the fill holds the seek lock),
    // before the read waits `delay`, as a slow time-stretcher would.
    void SetOnRead(std::function<void()> hook, std::chrono::milliseconds delay) {
        onRead_ = std::move(hook);
        readDelay_ = delay;
    }

    // What happened.
    long long Position();
    int Count(const std::string& call);
    std::vector<std::string> Calls();
    std::vector<std::pair<long long, long long>> Recoveries();
    // Waits until `call` has been made at least `times` times; false on time-out.
    bool WaitFor(const std::string& call, int times, int timeoutMs);
    long long LongestSeekLockHoldMicroseconds() const { return longestHoldUs_.load(); }

    // Virtual base.
    bool HasPendingCaesura() override;
    bool CurrentSongIsAttacca() override;
    void GUINotifyCaesura() override;
    void ResetPlayer() override;
    bool GetJump() override;
    void ClearJump() override;
    bool GetJumpForVampRepeatOrCut() override;
    bool GetFermataCanceledCaesura() override;
    void Play() override;

    // Player face.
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
    std::recursive_mutex& GetSeekLock() override { return seekLock_; }
    long long ReadSamplesAt(long long index, long long* count, void* destination) override;
    long long ReadSamples(vell_audio::SampleCountBase* count, void* destination) override;
    void GetDspFactorsAtCurrentTickIndex(long double* tempo, int* halfSteps) override;
    void GetDspFactorsAtCurrentSampleIndex(long double* tempo, int* halfSteps) override;
    void GetDspFactorsAt(long long index, long double* tempo, int* halfSteps) override;
    void AdjustNextJumpSampleIndex(long long n) override;
    void SkipAheadSamplesOnNextJump(unsigned int n) override;
    void ResetForRecovery(long long sampleIndex, long long framesInSegment) override;
    void ResetForRecoveryAdvance(long long sampleIndex, long long framesInSegment) override;

private:
    void Record(const std::string& call);
    long long Frames() const { return static_cast<long long>(frames_.size()) / channels_; }
    long long StopPointLocked() const;

    std::recursive_mutex mutex_;
    std::recursive_mutex seekLock_;
    std::vector<short> frames_;
    int channels_;
    long long position_ = 0;
    std::map<long long, std::pair<double, int>> factors_;
    long long caesura_ = -1;
    bool caesuraGoOn_ = false;
    long long vampStart_ = -1, vampEnd_ = -1;
    int vampRepeats_ = 0;
    bool jump_ = false;
    bool jumpIsNext_ = false;
    bool jumpForVamp_ = false;
    long long lastJump_ = 0;
    long long skipOnNextJump_ = 0;
    std::vector<short> nextSong_;
    bool nextIsAttacca_ = false;
    bool attaccaOccurred_ = false;
    int failReads_ = 0;
    bool recoveryReachesEnd_ = false;
    bool seekWhileNotPlay_ = false;
    long long stoppedAt_ = 0;  // where playback stopped before a seek while stopped
    std::atomic<bool> playing_{false};
    vell_audio::AudioSampleOutputInterface* output_ = nullptr;
    std::function<void()> onPlay_;
    std::function<void()> onStopped_;
    std::function<void()> onApproachingStop_;
    std::function<void()> onRead_;
    std::chrono::milliseconds readDelay_{0};
    std::atomic<bool> seekFlagRaised_{false};
    std::vector<std::string> calls_;
    std::vector<std::pair<long long, long long>> recoveries_;
    std::condition_variable_any changed_;
    std::atomic<long long> longestHoldUs_{0};
};

}  // namespace vell_audio_test
