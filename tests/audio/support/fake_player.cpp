/*
 * Stands in for the player in audio tests: it serves 16-bit frames from memory, moves a position
 * through them and logs the calls made to it. A test scripts tempo changes, a caesura, a vamp, a
 * next song or failing reads; the code under test then asks how much it may read, reads that, and
 * has the loop events processed when the position reaches the vamp's end. One recursive mutex
 * guards the scripted state and the log, so members can call each other while holding it. Each
 * logged call wakes WaitFor, which lets a test follow work done on another thread.
 */
#include "fake_player.h"

#include <kit/flag.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <stdexcept>
#include <thread>

#include "audio_errors.h"

namespace vell_audio_test {

using vell_audio::SampleCountBase;

FakePlayer::FakePlayer(std::vector<short> frames, int channels) : frames_(std::move(frames)), channels_(channels) {
    // An entry at index 0 gives GetDspFactorsAt something to find for an index before the first
    // scripted change.
    factors_[0] = {1.0, 0};
}

void FakePlayer::Record(const std::string& call) {
    std::lock_guard<std::recursive_mutex> guard(mutex_);
    calls_.push_back(call);
    changed_.notify_all();
}

// The factors hold from index up to the next scripted index: with a change at 1000, frame 999
// still has the earlier ones.
void FakePlayer::SetFactorsFrom(long long index, double tempo, int halfSteps) {
    std::lock_guard<std::recursive_mutex> guard(mutex_);
    factors_[index] = {tempo, halfSteps};
}

void FakePlayer::SetCaesuraAt(long long index, bool goOnAtOnce) {
    std::lock_guard<std::recursive_mutex> guard(mutex_);
    caesura_ = index;
    caesuraGoOn_ = goOnAtOnce;
}

void FakePlayer::SetVamp(long long start, long long end, int repeats) {
    std::lock_guard<std::recursive_mutex> guard(mutex_);
    vampStart_ = start;
    vampEnd_ = end;
    vampRepeats_ = repeats;
}

void FakePlayer::SetNextSong(std::vector<short> frames, bool attacca) {
    std::lock_guard<std::recursive_mutex> guard(mutex_);
    nextSong_ = std::move(frames);
    nextIsAttacca_ = attacca;
}

// The next count calls of ReadSamples throw. With recoveryReachesEnd, both recovery resets throw
// as well.
void FakePlayer::FailReads(int count, bool recoveryReachesEnd) {
    std::lock_guard<std::recursive_mutex> guard(mutex_);
    failReads_ = count;
    recoveryReachesEnd_ = recoveryReachesEnd;
}

// Raises the output's seek flag before waiting for the locks and clears it once the position has
// moved. output_ must be set by then. "Seek" is logged last, so a test that waits for it finds the
// move done and the flag cleared.
void FakePlayer::Seek(long long index, bool whilePlaying) {
    kit::Flag& flag = output_->SetAndRetrieveSeekFlag();
    seekFlagRaised_ = true;
    {
        const auto start = std::chrono::steady_clock::now();
        std::lock_guard<std::recursive_mutex> seek(seekLock_);
        std::lock_guard<std::recursive_mutex> guard(mutex_);
        if (whilePlaying) {
            // A seek while playing is a jump: the chain crossfades from where it was.
            lastJump_ = position_;
            jump_ = true;
            jumpForVamp_ = false;
        }
        // Only the first of several seeks while stopped records where playback stopped: stopped at
        // 500, then seeks to 100 and 900, leave 500 here.
        if (!whilePlaying && !seekWhileNotPlay_) stoppedAt_ = position_;
        position_ = index;
        seekWhileNotPlay_ = !whilePlaying;
        (void)start;
    }
    flag.Clear();
    seekFlagRaised_ = false;
    Record("Seek");
}

long long FakePlayer::Position() {
    std::lock_guard<std::recursive_mutex> guard(mutex_);
    return position_;
}

int FakePlayer::Count(const std::string& call) {
    std::lock_guard<std::recursive_mutex> guard(mutex_);
    return static_cast<int>(std::count(calls_.begin(), calls_.end(), call));
}

std::vector<std::string> FakePlayer::Calls() {
    std::lock_guard<std::recursive_mutex> guard(mutex_);
    return calls_;
}

std::vector<std::pair<long long, long long>> FakePlayer::Recoveries() {
    std::lock_guard<std::recursive_mutex> guard(mutex_);
    return recoveries_;
}

// Counts calls since construction, so it returns at once if they have already happened, and false
// on timeout. The wait gives up one level of the recursive lock; a caller that already holds
// mutex_ would keep other threads from logging.
bool FakePlayer::WaitFor(const std::string& call, int times, int timeoutMs) {
    std::unique_lock<std::recursive_mutex> lock(mutex_);
    return changed_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] {
        return std::count(calls_.begin(), calls_.end(), call) >= times;
    });
}

// The caller holds mutex_. Gives the nearest of the song's end, a caesura not yet passed and the
// end of a vamp with repeats left. With 10000 frames, a caesura at 6000 and a vamp ending at 4000,
// position 1000 gives 4000. A caesura at the position itself still counts, which leaves nothing to
// read until OnCaesuraStop removes it.
long long FakePlayer::StopPointLocked() const {
    long long stop = Frames();
    if (caesura_ >= 0 && caesura_ >= position_) stop = std::min(stop, caesura_);
    if (vampRepeats_ > 0 && vampEnd_ > position_) stop = std::min(stop, vampEnd_);
    return stop;
}

bool FakePlayer::HasPendingCaesura() {
    std::lock_guard<std::recursive_mutex> guard(mutex_);
    return caesura_ >= 0 && position_ >= caesura_;
}

bool FakePlayer::CurrentSongIsAttacca() {
    std::lock_guard<std::recursive_mutex> guard(mutex_);
    return nextIsAttacca_;
}

void FakePlayer::GUINotifyCaesura() { Record("GUINotifyCaesura"); }
void FakePlayer::ResetPlayer() { Record("ResetPlayer"); }

bool FakePlayer::GetJump() {
    std::lock_guard<std::recursive_mutex> guard(mutex_);
    return jump_;
}

void FakePlayer::ClearJump() {
    std::lock_guard<std::recursive_mutex> guard(mutex_);
    jump_ = false;
    jumpForVamp_ = false;
}

bool FakePlayer::GetJumpForVampRepeatOrCut() {
    std::lock_guard<std::recursive_mutex> guard(mutex_);
    return jumpForVamp_;
}

bool FakePlayer::GetFermataCanceledCaesura() { return false; }

void FakePlayer::Play() {
    Record("Play");
    if (onPlay_) onPlay_();
}

// Clamps to the song but ignores caesura and vamp, unlike ReadSamples.
void FakePlayer::AddToSampleIndex(long long n) {
    std::lock_guard<std::recursive_mutex> guard(mutex_);
    // Moving on is playing on, as with ReadSamples: the seek while stopped is done.
    if (n > 0) seekWhileNotPlay_ = false;
    position_ = std::clamp<long long>(position_ + n, 0, Frames());
}

SampleCountBase FakePlayer::GetNextReadSampleCount(SampleCountBase wanted) {
    std::lock_guard<std::recursive_mutex> guard(mutex_);
    const long long left = std::max<long long>(0, StopPointLocked() - position_);
    // A request that fits is returned as it came, fraction included; otherwise the frames left are
    // granted at the same scale. At position 3500 with a vamp ending at 4000, a wish for 1024 gets
    // 500, and jumpIsNext_ becomes true because 3500 + 500 is the vamp's end.
    const SampleCountBase granted = wanted.GetUnscaled() <= left ? wanted : SampleCountBase(left, wanted.GetScale());
    jumpIsNext_ = vampRepeats_ > 0 && position_ < vampEnd_ && position_ + granted.GetUnscaled() == vampEnd_;
    return granted;
}

bool FakePlayer::GetUserRequestedSeek() { return false; }

bool FakePlayer::GetSeekRequestedWhileNotPlay() {
    std::lock_guard<std::recursive_mutex> guard(mutex_);
    return seekWhileNotPlay_;
}

// 0 means no caesura after index; one exactly at index doesn't count.
long long FakePlayer::GetNextCaesuraSampleIndex(long long index) {
    std::lock_guard<std::recursive_mutex> guard(mutex_);
    return caesura_ > index ? caesura_ : 0;
}

bool FakePlayer::GetJumpIsNext() {
    std::lock_guard<std::recursive_mutex> guard(mutex_);
    return jumpIsNext_;
}

bool FakePlayer::GetCutToEndOfSongIsNext() { return false; }

void FakePlayer::ProcessLoopEventsAtCurrentTickIndex() {
    std::lock_guard<std::recursive_mutex> guard(mutex_);
    // The position must equal the vamp's end, which holds because reads stop there. Each jump uses
    // up one repeat and the pending skip: start 1000 with a skip of 200 lands on 1200. The jump
    // flags stay up until ClearJump.
    if (vampRepeats_ > 0 && position_ == vampEnd_) {
        --vampRepeats_;
        lastJump_ = vampEnd_;
        position_ = vampStart_ + skipOnNextJump_;
        skipOnNextJump_ = 0;
        jump_ = true;
        jumpForVamp_ = true;
        jumpIsNext_ = false;
    }
}

long long FakePlayer::GetSampleIndex() {
    std::lock_guard<std::recursive_mutex> guard(mutex_);
    return position_;
}

void FakePlayer::PauseAndClearApproachingStop() { Record("PauseAndClearApproachingStop"); }
void FakePlayer::NotifyApproachingStop() {
    Record("NotifyApproachingStop");
    if (onApproachingStop_) onApproachingStop_();
}

// Where the last jump left from, not where it landed.
unsigned int FakePlayer::GetLastJumpSampleIndex() {
    std::lock_guard<std::recursive_mutex> guard(mutex_);
    return static_cast<unsigned int>(lastJump_);
}

long long FakePlayer::GetJumpTargetSampleIndex() {
    std::lock_guard<std::recursive_mutex> guard(mutex_);
    return vampStart_;
}

// Logged under the lock, so a waiting test wakes only after the songs are swapped. Without a next
// song it throws, having cleared the attacca mark. Vamp, caesura and factors carry over to the new
// song.
void FakePlayer::LoadNextSongAttacca() {
    std::lock_guard<std::recursive_mutex> guard(mutex_);
    Record("LoadNextSongAttacca");
    if (!nextIsAttacca_ || nextSong_.empty()) {
        nextIsAttacca_ = false;
        throw std::out_of_range("no next song");
    }
    frames_ = std::move(nextSong_);
    nextSong_.clear();
    nextIsAttacca_ = false;
    position_ = 0;
    attaccaOccurred_ = true;
}

// Reading clears the mark, so one attacca is reported once.
bool FakePlayer::GetAttaccaHasOccurred() {
    std::lock_guard<std::recursive_mutex> guard(mutex_);
    const bool occurred = attaccaOccurred_;
    attaccaOccurred_ = false;
    return occurred;
}

bool FakePlayer::OnCaesuraStop() {
    bool goOn;
    {
        std::lock_guard<std::recursive_mutex> guard(mutex_);
        // Removing the caesura moves the stop point on, so reads can continue past it. The call is
        // logged after this, for waiting tests to see.
        caesura_ = -1;
        goOn = caesuraGoOn_;
    }
    Record("OnCaesuraStop");
    return goOn;
}

void FakePlayer::NotifyOutputHasStopped() {
    Record("NotifyOutputHasStopped");
    if (onStopped_) onStopped_();
}

// Leaves the position alone and ignores stop points. Both count and result are in frames, where
// ReadSamples returns bytes; an index past the end gives 0.
long long FakePlayer::ReadSamplesAt(long long index, long long* count, void* destination) {
    std::lock_guard<std::recursive_mutex> guard(mutex_);
    const long long n = std::clamp<long long>(Frames() - index, 0, *count);
    if (n > 0) std::memcpy(destination, &frames_[static_cast<size_t>(index * channels_)], n * channels_ * sizeof(short));
    *count = n;
    return n;
}

long long FakePlayer::ReadSamples(SampleCountBase* count, void* destination) {
    const auto start = std::chrono::steady_clock::now();
    // The hook and the delay run before the lock is taken, so another thread can seek during a
    // slow read; the read then starts from the new position.
    if (onRead_) onRead_();
    if (readDelay_.count() > 0) std::this_thread::sleep_for(readDelay_);
    std::lock_guard<std::recursive_mutex> guard(mutex_);
    // A failed read changes neither the position nor count.
    if (failReads_ > 0) {
        --failReads_;
        throw std::runtime_error("read failed");
    }
    seekWhileNotPlay_ = false;
    const long long n = std::clamp<long long>(StopPointLocked() - position_, 0, count->GetUnscaled());
    if (n > 0) std::memcpy(destination, &frames_[static_cast<size_t>(position_ * channels_)], n * channels_ * sizeof(short));
    position_ += n;
    count->SetUnscaled(n);
    (void)start;
    // Bytes, not frames: 500 stereo frames of two-byte samples give 2000.
    return n * channels_ * static_cast<long long>(sizeof(short));
}

void FakePlayer::GetDspFactorsAt(long long index, long double* tempo, int* halfSteps) {
    std::lock_guard<std::recursive_mutex> guard(mutex_);
    // upper_bound finds the first change after index, so the entry before it is the one in force.
    // index must be 0 or more.
    auto it = factors_.upper_bound(index);
    --it;
    *tempo = it->second.first;
    *halfSteps = it->second.second;
}

void FakePlayer::GetDspFactorsAtCurrentTickIndex(long double* tempo, int* halfSteps) {
    // As the player's: while stopped after a seek, the tick index is still
    // where playback stopped.
    long long index;
    {
        std::lock_guard<std::recursive_mutex> guard(mutex_);
        index = seekWhileNotPlay_ ? stoppedAt_ : position_;
    }
    GetDspFactorsAt(index, tempo, halfSteps);
}

void FakePlayer::GetDspFactorsAtCurrentSampleIndex(long double* tempo, int* halfSteps) {
    GetDspFactorsAt(GetSampleIndex(), tempo, halfSteps);
}

// Adds to the same skip as SkipAheadSamplesOnNextJump; the sum is spent by the next vamp jump.
void FakePlayer::AdjustNextJumpSampleIndex(long long n) {
    std::lock_guard<std::recursive_mutex> guard(mutex_);
    skipOnNextJump_ += n;
}

void FakePlayer::SkipAheadSamplesOnNextJump(unsigned int n) {
    std::lock_guard<std::recursive_mutex> guard(mutex_);
    skipOnNextJump_ += n;
}

void FakePlayer::ResetForRecovery(long long sampleIndex, long long framesInSegment) {
    std::lock_guard<std::recursive_mutex> guard(mutex_);
    Record("ResetForRecovery");
    // The attempt is listed before the throw, so Recoveries also shows those that reached the end;
    // in that case the position stays put.
    recoveries_.push_back({sampleIndex, framesInSegment});
    if (recoveryReachesEnd_) throw RecoveryReachedEndOfSong("recovery reached the end of the song");
    position_ = sampleIndex;
}

// Differs from ResetForRecovery in the logged name alone; both append to one list, in call order.
void FakePlayer::ResetForRecoveryAdvance(long long sampleIndex, long long framesInSegment) {
    std::lock_guard<std::recursive_mutex> guard(mutex_);
    Record("ResetForRecoveryAdvance");
    recoveries_.push_back({sampleIndex, framesInSegment});
    if (recoveryReachesEnd_) throw RecoveryReachedEndOfSong("recovery reached the end of the song");
    position_ = sampleIndex;
}

}  // namespace vell_audio_test
