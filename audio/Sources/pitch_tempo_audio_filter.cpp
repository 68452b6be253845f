/*
 * Stands between a player and an output: it forwards their calls to each other and, on each read,
 * passes the song's frames through a time stretcher unless tempo and pitch are the original ones.
 * The output first asks GetNextReadSampleCount how much to read, then calls ReadSamples, which
 * picks a fade mode, saves the old sound for the fade, produces the new frames and mixes both into
 * the destination. Counts carry song frames (unscaled) and output frames (scaled, song frames
 * divided by the tempo). consumed_ counts song frames since the last reset, and the tempo map uses
 * it to turn played time back into song time.
 */
#include "pitch_tempo_audio_filter.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <limits>

#include "audio_diagnostics.h"

namespace vell_audio {

namespace {

// The difference is judged as a double, so tempos closer than DBL_EPSILON count as equal and start
// neither a fade nor a new cue.
bool FactorsDiffer(long double a, long double b) { return std::fabs(static_cast<double>(a - b)) >= DBL_EPSILON; }

}  // namespace

AudioFilterInterface::~AudioFilterInterface() = default;

PitchTempoAudioFilter::PitchTempoAudioFilter(TimeStretchKitFactory kitFactory) : dspHandler_(std::move(kitFactory)) {}

PitchTempoAudioFilter::~PitchTempoAudioFilter() {
    // The output's destructor stops playback and ends its threads while the
    // filter it reads through is still whole.
    output_.reset();
}

// The player is held but not deleted here. The forwards below use it unchecked, so it has to be
// set before they are called.
void PitchTempoAudioFilter::SetPlayer(AudioPlayerOutputInterface* player) { player_ = player; }

void PitchTempoAudioFilter::SetOutput(AudioSampleOutputInterface* output) {
    // Read before reset, which destroys the old output. This class owns the output it is given.
    const unsigned char oldBytes = output_ ? output_->GetBytesPerSample() : 0;
    output_.reset(output);
    dspHandler_.SetOutput(output);
    const unsigned char newBytes = output ? output->GetBytesPerSample() : 0;
    // The buffers measure in frames, so they have to learn a new frame size before anything is
    // reserved. Without an output the last size stays, so bytesPerFrame_ does not fall back to 0.
    if (newBytes != oldBytes && newBytes != 0) {
        bytesPerFrame_ = newBytes;
        crossfade_.SetBytesPerFrame(newBytes);
        dspInput_.SetBytesPerFrame(newBytes);
        dspOutput_.SetBytesPerFrame(newBytes);
    }
    if (output) {
        // Room for the largest reads of a normal show (tempo scales 0.5 to 2.0),
        // so the fill thread does not allocate.
        const long long segment = output->GetSampleRateHz() / 10;
        const long long latency = dspHandler_.GetInputLatencyFrameCount();
        dspInput_.Reserve(latency + 4 * segment + 4096);
        dspOutput_.Reserve(4 * segment + 4096);
        crossfade_.GetFadeOutBuffer().Reserve(4096);
        crossfade_.GetFadeInBuffer().Reserve(4096);
        crossfade_.SetFadeOutBufferToDefaultSize();
    }
}

unsigned char* PitchTempoAudioFilter::At(void* destination, long long frames) const {
    return static_cast<unsigned char*>(destination) + frames * bytesPerFrame_;
}

// --- forwarding to the player

bool PitchTempoAudioFilter::HasPendingCaesura() { return player_->HasPendingCaesura(); }
bool PitchTempoAudioFilter::CurrentSongIsAttacca() { return player_->CurrentSongIsAttacca(); }
void PitchTempoAudioFilter::GUINotifyCaesura() { player_->GUINotifyCaesura(); }
void PitchTempoAudioFilter::ResetPlayer() { player_->ResetPlayer(); }
bool PitchTempoAudioFilter::GetJump() { return player_->GetJump(); }
void PitchTempoAudioFilter::ClearJump() { player_->ClearJump(); }
bool PitchTempoAudioFilter::GetJumpForVampRepeatOrCut() { return player_->GetJumpForVampRepeatOrCut(); }
bool PitchTempoAudioFilter::GetFermataCanceledCaesura() { return player_->GetFermataCanceledCaesura(); }
void PitchTempoAudioFilter::Play() { player_->Play(); }
void PitchTempoAudioFilter::AddToSampleIndex(long long n) { player_->AddToSampleIndex(n); }
bool PitchTempoAudioFilter::GetUserRequestedSeek() { return player_->GetUserRequestedSeek(); }
bool PitchTempoAudioFilter::GetSeekRequestedWhileNotPlay() { return player_->GetSeekRequestedWhileNotPlay(); }
long long PitchTempoAudioFilter::GetNextCaesuraSampleIndex(long long index) {
    return player_->GetNextCaesuraSampleIndex(index);
}
bool PitchTempoAudioFilter::GetJumpIsNext() { return player_->GetJumpIsNext(); }
bool PitchTempoAudioFilter::GetCutToEndOfSongIsNext() { return player_->GetCutToEndOfSongIsNext(); }
void PitchTempoAudioFilter::ProcessLoopEventsAtCurrentTickIndex() { player_->ProcessLoopEventsAtCurrentTickIndex(); }
long long PitchTempoAudioFilter::GetSampleIndex() { return player_->GetSampleIndex(); }
void PitchTempoAudioFilter::PauseAndClearApproachingStop() { player_->PauseAndClearApproachingStop(); }
void PitchTempoAudioFilter::NotifyApproachingStop() { player_->NotifyApproachingStop(); }
unsigned int PitchTempoAudioFilter::GetLastJumpSampleIndex() { return player_->GetLastJumpSampleIndex(); }
long long PitchTempoAudioFilter::GetJumpTargetSampleIndex() { return player_->GetJumpTargetSampleIndex(); }
void PitchTempoAudioFilter::LoadNextSongAttacca() { player_->LoadNextSongAttacca(); }
bool PitchTempoAudioFilter::GetAttaccaHasOccurred() { return player_->GetAttaccaHasOccurred(); }
bool PitchTempoAudioFilter::OnCaesuraStop() { return player_->OnCaesuraStop(); }
void PitchTempoAudioFilter::NotifyOutputHasStopped() { player_->NotifyOutputHasStopped(); }
std::recursive_mutex& PitchTempoAudioFilter::GetSeekLock() { return player_->GetSeekLock(); }
long long PitchTempoAudioFilter::ReadSamplesAt(long long index, long long* count, void* destination) {
    return player_->ReadSamplesAt(index, count, destination);
}
void PitchTempoAudioFilter::GetDspFactorsAtCurrentTickIndex(long double* tempo, int* halfSteps) {
    player_->GetDspFactorsAtCurrentTickIndex(tempo, halfSteps);
}
void PitchTempoAudioFilter::GetDspFactorsAtCurrentSampleIndex(long double* tempo, int* halfSteps) {
    player_->GetDspFactorsAtCurrentSampleIndex(tempo, halfSteps);
}
void PitchTempoAudioFilter::GetDspFactorsAt(long long index, long double* tempo, int* halfSteps) {
    player_->GetDspFactorsAt(index, tempo, halfSteps);
}
void PitchTempoAudioFilter::AdjustNextJumpSampleIndex(long long n) { player_->AdjustNextJumpSampleIndex(n); }
void PitchTempoAudioFilter::SkipAheadSamplesOnNextJump(unsigned int n) { player_->SkipAheadSamplesOnNextJump(n); }

// --- forwarding to the output

void PitchTempoAudioFilter::FillOutputBuffers() { output_->FillOutputBuffers(); }
// Where output_ is checked, a missing output gives a neutral answer (0, false, or 1.0 for the
// volume); the forwards that do not check it need an output to be set.
unsigned int PitchTempoAudioFilter::GetSampleRateHz() const { return output_ ? output_->GetSampleRateHz() : 0; }
bool PitchTempoAudioFilter::GetOutputShouldRun() const { return output_->GetOutputShouldRun(); }
void PitchTempoAudioFilter::Pause() { output_->Pause(); }
void PitchTempoAudioFilter::Start() { output_->Start(); }
kit::Flag& PitchTempoAudioFilter::SetAndRetrieveSeekFlag() { return output_->SetAndRetrieveSeekFlag(); }
void PitchTempoAudioFilter::PrepareForExit() { output_->PrepareForExit(); }
bool PitchTempoAudioFilter::GetOutputIsRunning() const { return output_->GetOutputIsRunning(); }
bool PitchTempoAudioFilter::IsCompatibleWithContent(const AudioSampleContent& content, std::string& message) const {
    return output_->IsCompatibleWithContent(content, message);
}
bool PitchTempoAudioFilter::SetVolume(double volume, VolumeType type) {
    return output_ ? output_->SetVolume(volume, type) : false;
}
double PitchTempoAudioFilter::GetVolume(VolumeType type) { return output_ ? output_->GetVolume(type) : 1.0; }
void PitchTempoAudioFilter::SetOutputDeviceByUid(const char* uid) {
    if (output_) output_->SetOutputDeviceByUid(uid);
}
bool PitchTempoAudioFilter::NeedsNewConnection() { return output_ && output_->NeedsNewConnection(); }
bool PitchTempoAudioFilter::StartIsUnheard() { return output_ && output_->StartIsUnheard(); }
unsigned char PitchTempoAudioFilter::GetChannelCount() const { return output_ ? output_->GetChannelCount() : 0; }
unsigned char PitchTempoAudioFilter::GetBitsPerChannel() const { return output_ ? output_->GetBitsPerChannel() : 0; }
unsigned char PitchTempoAudioFilter::GetBytesPerSample() const { return output_ ? output_->GetBytesPerSample() : 0; }

long long PitchTempoAudioFilter::GetElapsedSampleCount() const {
    // The output counts frames after stretching. The tempo map, fed by RegisterTempoScale at each
    // read, turns them into song frames: 1,000 output frames played at tempo 2.0 stand for 2,000
    // of the song.
    return tempoMap_.GetUnscaledSampleCount(output_->GetElapsedSampleCount());
}

void PitchTempoAudioFilter::ResetOutput() {
    ResetFilter();
    output_->ResetOutput();
}

bool PitchTempoAudioFilter::Stop(bool wait) {
    const bool stopped = output_->Stop(wait);
    // A stop that does not wait leaves the fade state, the tempo map and consumed_ as they are,
    // since the output may still be reading through the filter.
    if (wait) {
        // After the stop, under the seek lock: a fill still finishing its
        // segment reads the fade state and the tempo map being reset here.
        std::lock_guard<std::recursive_mutex> seekLock(player_->GetSeekLock());
        ResetFilter();
    }
    return stopped;
}

// --- resets and recovery

void PitchTempoAudioFilter::ResetFilter() {
    // Zeroed together with the tempo map, whose entries are positions counted in consumed_. The
    // stretcher and its window are left alone; that is the work of ResetDsp.
    consumed_ = 0;
    tempoMap_.Reset();
    fadeState_.ResetFullFade();
    fadeState_.ResetPartialFade();
    // True stands for a last start that was audible, so that a factor change after a reset does
    // not fade in from silence (see PrepareForDspCrossfade).
    fadeState_.SetFadeInToDspUsedFadeIn(true);
}

void PitchTempoAudioFilter::ResetDsp() {
    // A cue is frames in dspOutput_ plus the stretcher state that follows them. Resetting the
    // stretcher breaks that pair, so the cue goes too. Anything still wanted from the old window
    // has to be taken out before this call.
    cue_.ready = false;
    bufferHandler_.SetIsBuffered(false);
    dspHandler_.Reset();
}

// --- the cued start

void PitchTempoAudioFilter::CueStart() {
    // The lock keeps the position, the factors and the stretcher in step while the read is done
    // ahead. With the output running, the stretcher belongs to the reads, so nothing is cued.
    std::lock_guard<std::recursive_mutex> seekLock(player_->GetSeekLock());
    if (!output_ || output_->GetOutputIsRunning()) return;
    const long long at = player_->GetSampleIndex();
    long double t = 1.0;
    int p = 0;
    player_->GetDspFactorsAt(at, &t, &p);
    // Cueing again at the same place with the same factors keeps the work already done. Any other
    // cue is dropped below, even when the new start needs none.
    if (cue_.ready && cue_.at == at && !FactorsDiffer(cue_.tempo, t) && cue_.halfSteps == p) return;
    ResetDsp();
    // At the original tempo and pitch a start reads the song straight through.
    if (t == 1.0L && p == 0) return;
    // What the start's first read asks for: a whole segment (see
    // FillOutputBufferRecoverOnError_), after a stop that put the player there
    // (FadeModeSeekWhileStopped: the stretcher starts afresh).
    const SampleCountBase asked = SampleCountBase::FromScaled(output_->GetSampleRateHz() / 10, t);
    if (asked.GetUnscaled() <= 0) return;
    SampleCountBase count = asked;
    // Lowers count to what really came out, which near the song's end may be less than was asked.
    // The player's position does not move yet; ReadSamples moves it by cue_.consumed when the cue
    // is taken.
    const long long consumed = ProcessSamplesFromNotPreBuffered(&count, at, t, p, false);
    if (consumed <= 0 || count.GetScaled() <= 0) {
        ResetDsp();
        return;
    }
    cue_.ready = true;
    cue_.at = at;
    cue_.tempo = t;
    cue_.halfSteps = p;
    cue_.asked = asked;
    cue_.produced = count;
    cue_.consumed = consumed;
}

void PitchTempoAudioFilter::DropCue() {
    std::lock_guard<std::recursive_mutex> seekLock(player_->GetSeekLock());
    // Only a stopped output holds a cue: the first read of a start takes or drops it.
    if (cue_.ready) ResetDsp();
}

bool PitchTempoAudioFilter::TakeCue(const SampleCountBase& count, long double t, int p) {
    if (!cue_.ready) return false;
    // The place, both factors and both sides of the count have to match, since the cued frames can
    // be neither cut nor extended. The fade mode is part of the test, so DetermineFadeState has to
    // run first.
    const bool fits = fadeState_.GetFadeMode() == FadeModeSeekWhileStopped && player_->GetSampleIndex() == cue_.at &&
                      !FactorsDiffer(cue_.tempo, t) && cue_.halfSteps == p &&
                      count.GetUnscaled() == cue_.asked.GetUnscaled() && count.GetScaled() == cue_.asked.GetScaled();
    // A cue this start cannot use must not leave its stretcher state behind.
    if (!fits) ResetDsp();
    return fits;
}

void PitchTempoAudioFilter::ResetForRecovery(long long sampleIndex, long long) {
    ResetFilter();
    ResetDsp();
    // readStart_ is consumed_ as it stood when the last read's size was asked for, so this undoes
    // the read. If 4,800 song frames were taken from 10,000 on, the count goes from 14,800 back to
    // 10,000. It has to follow ResetFilter, which zeroes it.
    consumed_ = readStart_;
    tempoMap_.RecoveryReset(static_cast<unsigned int>(std::max<long long>(0, consumed_)));
    player_->ResetForRecovery(sampleIndex, consumed_);
}

// Same steps as ResetForRecovery; only the player's call differs, which decides where the player
// goes on.
void PitchTempoAudioFilter::ResetForRecoveryAdvance(long long sampleIndex, long long) {
    ResetFilter();
    ResetDsp();
    consumed_ = readStart_;
    tempoMap_.RecoveryReset(static_cast<unsigned int>(std::max<long long>(0, consumed_)));
    player_->ResetForRecoveryAdvance(sampleIndex, consumed_);
}

// --- read count

SampleCountBase PitchTempoAudioFilter::GetNextReadSampleCount(SampleCountBase wanted) {
    // The answer should not make more than this many output frames, whatever tempo applies once
    // the player has handled its events.
    const long long n = wanted.GetScaled();
    // Each round moves the player one song frame on; a player that keeps granting
    // less than one output frame ends the search at the bound.
    for (int round = 0;; ++round) {
        // Remembered before the read so that a recovery can return to it.
        readStart_ = consumed_;
        // Events come before the factors are fetched, because they may move the player and with it
        // the tempo that applies.
        player_->ProcessLoopEventsAtCurrentTickIndex();
        long double t0 = 1.0;
        int p0 = 0;
        player_->GetDspFactorsAtCurrentSampleIndex(&t0, &p0);
        // Granting a count can itself make the player jump to a place with another tempo. Asking
        // for 4,800 output frames at tempo 2.0 means 9,600 song frames; after a jump to tempo 1.0
        // those would fill 9,600 output frames, so the count is cut back to 4,800.
        auto limitAfterJump = [&](SampleCountBase r) {
            if (player_->GetJump()) {
                long double t1 = 1.0;
                int p1 = 0;
                player_->GetDspFactorsAtCurrentSampleIndex(&t1, &p1);
                if (t1 != t0) {
                    r.SetScale(t1);
                    if (r.GetScaled() > n) r = SampleCountBase::FromScaled(n, t1);
                }
            }
            return r;
        };
        // At the original tempo song and output frames are the same number, so the request goes to
        // the player unchanged.
        if (t0 == 1.0L) return limitAfterJump(player_->GetNextReadSampleCount(wanted));
        const SampleCountBase ask = SampleCountBase::FromScaled(n, t0);
        // A request too small to reach one song frame at this tempo is answered with nothing,
        // without asking the player.
        if (ask.GetUnscaled() == 0) return SampleCountBase(0, t0);
        SampleCountBase r = player_->GetNextReadSampleCount(ask);
        if (r.GetUnscaled() == 0) return r;
        r = limitAfterJump(r);
        // One song frame at tempo 4.0 is a quarter of an output frame and counts as 0, which would
        // look like nothing to read. The player is moved on by one song frame and asked again.
        if (r.GetUnscaled() >= 1 && r.GetScaled() == 0) {
            // Without this bound a player that keeps granting such crumbs would hold the calling
            // thread here for good. The flag keeps the message to one line for the filter's
            // lifetime.
            if (round >= ZtxDsp::kMaxSearchSteps) {
                if (!readCountBoundLogged_) {
                    readCountBoundLogged_ = true;
                    WriteLine("PitchTempoAudioFilter::GetNextReadSampleCount: the player grants less than one output "
                              "frame; reading what it grants.");
                }
                return r;
            }
            player_->AddToSampleIndex(1);
            continue;
        }
        return r;
    }
}

// --- the read

void PitchTempoAudioFilter::DetermineFadeState(long double t, int p) {
    // A jump for a vamp, repeat or cut gets neither the post-jump fade nor the factor-change fade
    // below.
    const bool j = player_->GetJumpForVampRepeatOrCut();
    int mode = FadeModeNone;
    // The first match wins: a seek made while stopped, then a jump coming up in this read, then a
    // jump already made. A change of factors counts only when none of these applies, so one read
    // has one fade.
    if (player_->GetSeekRequestedWhileNotPlay()) {
        if (player_->GetJumpIsNext()) {
            mode = FadeModeSeekWhileStoppedJumpNext;
        } else {
            // The factors at the sample position are compared with those at the tick position.
            // When they differ, the start gets the mode that can stay silent for a read too short
            // to fade in.
            long double tt = 1.0;
            int pp = 0;
            player_->GetDspFactorsAtCurrentTickIndex(&tt, &pp);
            mode = (FactorsDiffer(t, tt) || p != pp) ? FadeModeSeekWhileStoppedNewFactors : FadeModeSeekWhileStopped;
        }
    } else if (player_->GetJumpIsNext()) {
        mode = FadeModeLookAhead;
    } else if (player_->GetJump() && !j) {
        mode = FadeModePostJump;
    }
    if (mode == FadeModeNone && !j && bufferHandler_.GetDspHasChanged(t, p)) mode = FadeModeDspChange;
    fadeState_.SetFadeMode(mode);
}

long long PitchTempoAudioFilter::ReadSamples(SampleCountBase* count, void* destination) {
    long double t = 1.0;
    int p = 0;
    // Fetched once and used for the whole read, so the stretching, the fade lengths and the tempo
    // map entry agree.
    player_->GetDspFactorsAtCurrentSampleIndex(&t, &p);
    fadeState_.ResetFullFade();
    fadeState_.SetFadeOutSampleCount(SampleCountBase::FromScaled(kFadeFrames, t));
    // count is lowered when the song gives less. The original is needed to move past a place that
    // gives nothing and to fit a look-ahead fade to a short read.
    const SampleCountBase requested = *count;

    // After an attacca the stretcher still holds frames of the song before, so it is emptied, and
    // no fade mode is worked out for this read.
    if (player_->GetAttaccaHasOccurred()) {
        ResetDsp();
    } else {
        DetermineFadeState(t, p);
    }
    // Only after DetermineFadeState, which reads the jump; left set, it would bring the same fade
    // again on the next read.
    player_->ClearJump();

    // Has to come before the preparations, which use the stretcher and its buffers for other
    // frames.
    const bool cued = TakeCue(*count, t, p);
    int mode = fadeState_.GetFadeMode();
    if (mode != FadeModeNone) {
        fadeState_.ResetPartialFade();
        switch (mode) {
        case FadeModeSeekWhileStopped:
            if (!cued) ResetDsp();  // a cued stretcher has just started afresh here
            crossfade_.FillFadeOutBufferWithZeros();
            break;
        case FadeModeSeekWhileStoppedJumpNext:
            PrepareForFadeInLookAheadCrossfade(*count);
            break;
        case FadeModeSeekWhileStoppedNewFactors:
            PrepareForFadeInDsp(*count);
            break;
        case FadeModeLookAhead:
            PrepareForLookAheadCrossfade(*count);
            break;
        case FadeModePostJump:
            // A preparation that finds not even one frame to fade from turns the read into a plain
            // one. The changed mode is stored again below, because the look-ahead methods and
            // TakeCue read it from fadeState_.
            if (!PrepareForPostJumpCrossfade(*count)) mode = FadeModeNone;
            break;
        case FadeModeDspChange:
            if (!PrepareForDspCrossfade()) mode = FadeModeNone;
            break;
        default:
            break;
        }
        fadeState_.SetFadeMode(mode);
    }

    bool fade = true;
    bool play = true;
    if (mode == FadeModeSeekWhileStoppedNewFactors) {
        // When the read is too short for a standard fade-in, it is written as silence while the
        // song position still moves on.
        fade = play = fadeState_.GetFadeInToDspUsedFadeIn();
    } else if (mode == FadeModeNone) {
        // A plain read still fades when an earlier, shorter read left part of its crossfade to do.
        fade = fadeState_.GetShouldDoPartialCrossfade();
    }

    // The original tempo and pitch bypass the stretcher, so the song's frames come through
    // unchanged.
    if (t == 1.0L && p == 0) {
        if (IsLookAheadFadeMode(mode)) return DoLookAheadFadeWithDefaultDsp(destination);
        if (play) {
            const long long bytes = ReadSamplesWithDefaultDsp(fade, count, destination);
            // Nothing came, so the player is moved past the requested stretch; otherwise the next
            // read would ask for the same place again.
            if (bytes == 0) player_->AddToSampleIndex(requested.GetUnscaled());
            return bytes;
        }
        const long long frames = count->GetUnscaled();
        player_->AddToSampleIndex(frames);
        return WriteZerosToBuffer(frames, destination);
    }

    // Registered at the position where this read starts, so before consumed_ is raised. Afterwards
    // the map would apply the new tempo one read too late.
    tempoMap_.RegisterTempoScale(consumed_, t);
    long long consumed;
    if (play && cued) {
        // The read was done when the start was cued; its frames wait in dspOutput_.
        cue_.ready = false;
        ++cuesTaken_;
        *count = cue_.produced;
        consumed = cue_.consumed;
    } else if (play) {
        // A stretcher that was reset first needs its latency filled from the player's position;
        // one already running continues with the frames read ahead for it.
        consumed = dspHandler_.GetNeedsLatencySamples()
                       ? ProcessSamplesFromNotPreBuffered(count, player_->GetSampleIndex(), t, p, false)
                       : ProcessSamplesFromPreBuffered(count, t, p);
    } else {
        // For a silent read the song frames are skipped without passing through the stretcher.
        consumed = count->GetUnscaled();
    }
    // The stretcher path reads by index, so the player's position is moved here. It moves by the
    // frames consumed, not by those read ahead into the latency window.
    player_->AddToSampleIndex(consumed);
    consumed_ += consumed;
    if (count->GetScaled() == 0) {
        player_->AddToSampleIndex(requested.GetUnscaled());
        return 0;
    }
    if (IsLookAheadFadeMode(mode)) {
        // The fade was planned for the full request. If the stretcher gave less, the plan has to
        // shrink first, or the plain part would run past the frames that exist.
        fadeState_.AdjustForShortSampleCount(*count, requested);
        DoLookAheadFadeWithDsp(destination, *count);
    } else if (play) {
        OutputToBuffer(fade, *count, SampleCountBase(0, count->GetScale()), fadeState_.GetFadeOutSampleCount(),
                       destination);
    } else {
        return WriteZerosToBuffer(count->GetScaled(), destination);
    }
    return count->GetScaled() * bytesPerFrame_;
}

long long PitchTempoAudioFilter::ReadSamplesWithDefaultDsp(bool fade, SampleCountBase* count, void* destination) {
    // The song is read straight here, so the stretcher's window would no longer follow on from
    // what was heard. Fade-out frames taken from that window have to be in the crossfade buffer by
    // now.
    ResetDsp();
    tempoMap_.RegisterTempoScale(consumed_, 1.0);
    if (fade) {
        // A fade needs the new frames apart from the destination, so they go through dspOutput_.
        // Without a fade the player writes straight into the destination.
        player_->ReadSamples(count, dspOutput_.SetFrameCount(count->GetScaled()));
        consumed_ += count->GetUnscaled();
        if (count->GetScaled() > 0) {
            OutputToBuffer(true, *count, SampleCountBase(0, count->GetScale()), fadeState_.GetFadeOutSampleCount(),
                           destination);
        }
        return count->GetScaled() * bytesPerFrame_;
    }
    const long long bytes = player_->ReadSamples(count, destination);
    consumed_ += count->GetUnscaled();
    return bytes;
}

long long PitchTempoAudioFilter::ProcessSamplesFromNotPreBuffered(SampleCountBase* count, long long start,
                                                                  long double t, int p, bool forFadeIn) {
    // Starts an empty stretcher. With a latency of 1,000 frames and 5,800 required, 4,800 fresh
    // frames are read from start and the 1,000 after them fill the latency. The call reports 4,800
    // as consumed, and the 1,000 stay buffered as the window the next read begins with.
    const long long latency = dspHandler_.GetInputLatencyFrameCount();
    const long long required = dspHandler_.GetRequiredInputSampleCount(*count, p);
    const long long fresh = required - latency;
    if (forFadeIn) {
        // A fade-in has to end at a fixed song position however many frames the stretcher wants.
        // For 441 frames from 50,000 with 500 fresh ones needed, start moves to 49,941, and both
        // end at 50,441.
        start += count->GetUnscaled() - fresh;
        if (start < 0) {
            // Before the song's beginning there is nothing to read. A start of -59 becomes 0, the
            // fade then ends 59 frames later, and the player's next jump is shifted by the same
            // 59.
            player_->AdjustNextJumpSampleIndex(-start);
            start = 0;
        }
        fadeState_.SetFadeInSampleIndex(start);
    }
    dspInput_.SetFrameCount(required);
    long long n = std::max<long long>(0, fresh);
    if (n > 0) player_->ReadSamplesAt(start, &n, dspInput_.GetDataAt(0));
    // Nothing to read, or the stretcher needs no more than its latency. A count of zero tells the
    // caller that there is no output.
    if (n <= 0) {
        count->SetUnscaled(0);
        return 0;
    }
    bufferHandler_.SetStartSampleIndex(start);
    long long input = required;
    // The song ended inside the fresh frames. The n frames are followed by silence as long as the
    // latency, which pushes them out of the stretcher, and the padded mark tells later reads that
    // no more song follows.
    if (n < fresh) {
        input = latency + n;
        dspInput_.SetFrameCountOnly(input);
        bufferHandler_.SetIsPadded(true);
        dspInput_.ZeroFrom(n);
    } else {
        bufferHandler_.AddToBufferedSampleCount(n);
        PreBufferSamplesToDspInputBuffer(latency, n, t, p);
    }
    // Less input gives less output, so count is lowered before the output buffer is sized from it.
    const long long out = dspHandler_.GetNextOutputSampleCount(input, count->GetScaled(), t, p);
    if (out < count->GetScaled()) count->SetScaled(out);
    dspOutput_.SetFrameCount(count->GetScaled());
    dspHandler_.GetProcessedSamples(t, p, input, *count, dspInput_, dspOutput_);
    bufferHandler_.ReportConsumedSampleCount(n);
    return n;
}

long long PitchTempoAudioFilter::ProcessSamplesFromPreBuffered(SampleCountBase* count, long double t, int p) {
    // Continues a running stretcher. With 1,000 frames buffered and 4,800 required, 4,800 more are
    // read in behind them and 4,800 are reported as consumed, which leaves 1,000 buffered again.
    const long long required = dspHandler_.GetRequiredInputSampleCount(*count, p);
    SampleCountBase in(required, t);
    // Cuts the input to the song frames still in the window and lowers the caller's count with it.
    // False means the window is empty; the stretcher has then been reset, and the read gives
    // nothing.
    auto limit = [&]() -> bool {
        LimitSampleCountToPreBuffered(&in, t);
        if (in.GetUnscaled() < count->GetUnscaled()) *count = in;
        return in.GetUnscaled() != 0;
    };
    // No more song follows, so silence pushes out what is left: with 1,000 frames buffered and
    // 4,800 required, 1,000 zero frames go in.
    if (bufferHandler_.GetIsPadded()) {
        if (!limit()) return 0;
        dspInput_.SetFrameCount(in.GetUnscaled());
        dspInput_.ZeroFrom(0);
    } else {
        dspInput_.SetFrameCount(required);
        PreBufferSamplesToDspInputBuffer(required, 0, t, p);
        // The read just made may be the one that met the end. If 300 of 4,800 frames came on top
        // of 1,000 buffered, the input is cut to 1,300.
        if (bufferHandler_.GetIsPadded()) {
            if (!limit()) return 0;
            if (in.GetUnscaled() < required) dspInput_.SetFrameCountOnly(in.GetUnscaled());
        }
    }
    const long long input = in.GetUnscaled();
    if (input < required) {
        const long long out = dspHandler_.GetNextOutputSampleCount(input, count->GetScaled(), t, p);
        if (out < count->GetScaled()) count->SetScaled(out);
    }
    dspOutput_.SetFrameCount(count->GetScaled());
    dspHandler_.GetProcessedSamples(t, p, input, *count, dspInput_, dspOutput_);
    bufferHandler_.ReportConsumedSampleCount(input);
    return input;
}

void PitchTempoAudioFilter::PreBufferSamplesToDspInputBuffer(long long frames, long long at, long double t, int p) {
    const long long asked = frames;
    const long long next = bufferHandler_.GetNextReadSampleIndex();
    const long long caesura = player_->GetNextCaesuraSampleIndex(next);
    // Reading ahead stops at a caesura, or the music after the pause would be heard before it. For
    // 1,000 frames from 99,500 with a caesura at 100,000, 500 are read and 500 are silence. An
    // index of 0 or less counts as no caesura.
    if (caesura > 0 && caesura < next + frames) frames = std::max<long long>(0, caesura - next);
    long long read = 0;
    if (frames > 0) {
        read = frames;
        player_->ReadSamplesAt(next, &read, dspInput_.GetDataAt(at));
        read = std::max<long long>(0, read);
    }
    bufferHandler_.SetIsBuffered(true);
    bufferHandler_.AddToBufferedSampleCount(read);
    // The window remembers the factors it was fed with. LoadFadeOutSamplesFromBuffered needs them
    // to finish the old sound after the player has moved to others.
    bufferHandler_.SetTempoScale(t);
    bufferHandler_.SetPitchShift(p);
    // Compared with the original request, since frames may have been cut at the caesura.
    if (read < asked) {
        bufferHandler_.SetIsPadded(true);
        dspInput_.ZeroFrom(at + read);
    } else {
        bufferHandler_.SetIsPadded(false);
    }
}

void PitchTempoAudioFilter::LimitSampleCountToPreBuffered(SampleCountBase* count, long double t) {
    // Compared in whole song frames: the window may have been fed at another scale.
    const long long buffered = bufferHandler_.GetUnscaledSampleCount();
    if (buffered < count->GetUnscaled()) *count = SampleCountBase(buffered, t);
    // An empty window means the padded tail has been played out; after the reset the next read
    // fills the stretcher from the player's position again.
    if (count->GetUnscaled() == 0) ResetDsp();
}

long long PitchTempoAudioFilter::FillBufferWithReadSamplesAt(long long index, long long frames,
                                                            DspBufferInterface& buffer) {
    // The buffer has to be sized for the request before the call. The frames land at its front,
    // and its count becomes what really came, with a negative answer taken as 0.
    long long read = frames;
    if (frames > 0) player_->ReadSamplesAt(index, &read, buffer.GetDataAt(0));
    read = std::max<long long>(0, read);
    buffer.SetFrameCountOnly(read);
    return read;
}

void PitchTempoAudioFilter::OutputToBuffer(bool fade, const SampleCountBase& count, const SampleCountBase& startFrame,
                                           const SampleCountBase& fadeCount, void* destination) {
    long long remaining = count.GetScaled();
    long long source = startFrame.GetScaled();
    long long written = 0;
    if (fade) {
        const long long total = fadeCount.GetScaled();
        // The fade-out side may hold fewer frames than the fade reads. A fade spread over several
        // reads needs its whole length filled, not just this read's share.
        PadFrames(crossfade_.GetFadeOutBuffer(), fadeState_.GetShouldDoPartialCrossfade()
                                                     ? fadeState_.GetTotalFadeSampleCount()
                                                     : total);
        // Mixes the fade's frames and moves remaining and source past them, so that the copy below
        // continues right after the fade in both buffers.
        written = crossfade_.DoCrossfadeToBuffer(&remaining, &source, total, destination, dspOutput_);
    }
    if (remaining > 0) std::memcpy(At(destination, written), dspOutput_.GetDataAt(source), remaining * bytesPerFrame_);
}

long long PitchTempoAudioFilter::WriteZerosToBuffer(long long frames, void* destination) {
    // The limit is divided instead of multiplying the frames, so the test itself cannot overflow;
    // the max keeps a frame size of 0 from dividing by zero.
    if (frames > 0 && static_cast<unsigned long long>(frames) <=
                          std::numeric_limits<unsigned long long>::max() / std::max<unsigned>(1, bytesPerFrame_)) {
        const long long bytes = frames * bytesPerFrame_;
        std::memset(destination, 0, static_cast<size_t>(bytes));
        return bytes;
    }
    WriteLine(std::string(frames <= 0 ? "WARNING: Requested to write zero or negative"
                                      : "WARNING: Requested to write more than MAX_UINT64") +
              " count of zeros to output buffer: " + std::to_string(frames));
    return 0;
}

void PitchTempoAudioFilter::PadFrames(DspBufferInterface& buffer, long long frames) {
    // A fade reads this many frames; whatever did not arrive is silence.
    const long long have = buffer.GetFrameCount();
    if (frames <= have) return;
    // Within the capacity the frames stay where they are. Growing beyond it may replace the
    // memory, so the frames already there are carried over through a copy.
    if (frames <= buffer.GetCapacityFrameCount()) {
        buffer.SetFrameCountOnly(frames);
        buffer.ZeroFrom(have);
        return;
    }
    std::unique_ptr<unsigned char[]> keep(new unsigned char[static_cast<size_t>(have * bytesPerFrame_) + 1]);
    std::memcpy(keep.get(), buffer.GetDataAt(0), static_cast<size_t>(have * bytesPerFrame_));
    buffer.SetFrameCount(frames);
    std::memcpy(buffer.GetDataAt(0), keep.get(), static_cast<size_t>(have * bytesPerFrame_));
    buffer.ZeroFrom(have);
}

// --- fade preparations

bool PitchTempoAudioFilter::CoversStandardFade(const SampleCountBase& count) const {
    // Compared in song frames: whether the read holds enough of the song for kFadeFrames output
    // frames at its own tempo.
    return count.GetUnscaled() >= SampleCountBase::FromScaled(kFadeFrames, count.GetScale()).GetUnscaled();
}

void PitchTempoAudioFilter::PrepareForFadeInLookAheadCrossfade(const SampleCountBase& count) {
    // A start from silence with a jump already coming up. The jump's crossfade is planned first;
    // the start itself fades in only if the read is long enough and is otherwise silent up to the
    // jump. The zeroed fade-out buffer is the silence it rises from.
    PrepareForLookAheadCrossfade(count);
    fadeState_.SetShouldFadeIn(CoversStandardFade(count));
    ResetDsp();
    crossfade_.FillFadeOutBufferWithZeros();
}

void PitchTempoAudioFilter::PrepareForFadeInDsp(const SampleCountBase& count) {
    // ReadSamples uses this to choose between fading in and writing silence, and
    // PrepareForDspCrossfade uses it later to know whether anything was heard.
    fadeState_.SetFadeInToDspUsedFadeIn(CoversStandardFade(count));
    ResetDsp();
    crossfade_.FillFadeOutBufferWithZeros();
}

void PitchTempoAudioFilter::PrepareForLookAheadCrossfade(const SampleCountBase& count) {
    SampleCountBase fadeOut = fadeState_.GetFadeOutSampleCount();
    // A read shorter than the standard fade becomes all fade.
    if (count < fadeOut) {
        fadeOut = SampleCountBase::FromScaled(count.GetScaled(), count.GetScale());
        fadeState_.SetFadeOutSampleCount(fadeOut);
    }
    const long long target = player_->GetJumpTargetSampleIndex();
    long double fadeInTempo = 1.0;
    int fadeInHalfSteps = 0;
    // The fade-in is the song as it sounds at the jump's target, so it takes that place's tempo
    // and pitch, not those of the current read.
    player_->GetDspFactorsAt(target, &fadeInTempo, &fadeInHalfSteps);
    fadeState_.SetFadeInTempoScale(fadeInTempo);
    fadeState_.SetFadeInPitchShiftHalfSteps(fadeInHalfSteps);
    fadeState_.UpdateFadeInSampleCount();
    const long long e = fadeState_.GetFadeInSampleCount().GetUnscaled();
    long long length = e;
    // The fade-in ends exactly at the target, where reading continues after the jump: for a target
    // of 200,000 and 400 frames it starts at 199,600.
    if (target - e >= 0) {
        fadeState_.SetFadeInSampleIndex(target - e);
    } else {
        fadeState_.SetFadeInSampleIndex(0);
        // The target lies too close to the song's start for the full fade. With 400 frames wanted,
        // a target of 300 gives a fade of 300 from frame 0. A target of 50 is below the minimum of
        // 200, so the fade takes 200 and the jump skips 150 frames further.
        const long long b = std::min<long long>(e, 200);
        if (target >= b) {
            length = target;
        } else {
            player_->SkipAheadSamplesOnNextJump(static_cast<unsigned int>(b - target));
            length = b;
        }
    }
    if (length != e) {
        fadeState_.GetFadeInSampleCount().SetUnscaled(length);
        // Both sides of the crossfade have to last equally long in output frames: 300 song frames
        // at tempo 1.5 are 200 output frames, so the fade-out becomes 200.
        const long long outputFrames = SampleCountBase::Round(static_cast<long double>(length) / fadeInTempo);
        fadeState_.SetFadeOutSampleCount(SampleCountBase::FromScaled(outputFrames, fadeOut.GetScale()));
    }
    // The fade takes the end of the read: 4,800 frames with a fade of 400 leave 4,400 plain ones
    // before it.
    fadeState_.SetCountOfSamplesUntilFade(count - fadeState_.GetFadeOutSampleCount());
}

bool PitchTempoAudioFilter::PrepareForPostJumpCrossfade(const SampleCountBase& count) {
    // The jump is already behind the player, so the fade-out is the sound that would have followed
    // the place it left.
    const SampleCountBase fadeOut = LoadPostJumpFadeOutSamples(count);
    fadeState_.SetFadeOutSampleCount(fadeOut);
    return fadeOut.GetScaled() >= 1;
}

bool PitchTempoAudioFilter::PrepareForDspCrossfade() {
    // Read before it is overwritten: it tells whether the last start from a stop was heard.
    const bool previous = fadeState_.GetFadeInToDspUsedFadeIn();
    fadeState_.SetFadeInToDspUsedFadeIn(true);
    // The old sound comes from the stretcher's window if it has one. Without one, the song was
    // playing straight, so its next frames are read as they are; after a silent start the fade
    // begins from zeros.
    if (bufferHandler_.GetIsBuffered()) {
        fadeState_.SetFadeOutSampleCount(LoadDspCrossfadeFadeOutSamples());
    } else if (previous) {
        crossfade_.SetFadeOutBufferToDefaultSize();
        const long long read =
            FillBufferWithReadSamplesAt(player_->GetSampleIndex(), kFadeFrames, crossfade_.GetFadeOutBuffer());
        fadeState_.SetFadeOutSampleCount(
            SampleCountBase::FromScaled(read, fadeState_.GetFadeOutSampleCount().GetScale()));
    } else {
        crossfade_.FillFadeOutBufferWithZeros();
    }
    // Only now, because the window was the source of the old sound; the new factors then begin
    // with an empty stretcher.
    ResetDsp();
    return fadeState_.GetFadeOutSampleCount().GetScaled() >= 1;
}

SampleCountBase PitchTempoAudioFilter::LoadPostJumpFadeOutSamples(SampleCountBase count) {
    if (count.GetScaled() > kFadeFrames) count = SampleCountBase::FromScaled(kFadeFrames, count.GetScale());
    const long long jumpedFrom = player_->GetLastJumpSampleIndex();
    // If the window starts just where the jump left, the stretcher can carry the old sound on
    // without a break. Otherwise the frames are read from the song at that place.
    if (bufferHandler_.GetIsBuffered() && bufferHandler_.GetStartSampleIndex() == jumpedFrom) {
        const SampleCountBase result = LoadFadeOutSamplesFromBuffered(count);
        ResetDsp();
        return result;
    }
    ResetDsp();
    return LoadFadeOutSamplesFromUnbuffered(jumpedFrom, count);
}

SampleCountBase PitchTempoAudioFilter::LoadFadeOutSamplesFromUnbuffered(long long index, SampleCountBase count) {
    long long frames = count.GetUnscaled();
    DspBufferInterface& fadeOut = crossfade_.GetFadeOutBuffer();
    fadeOut.SetFrameCount(frames);
    const long long read = FillBufferWithReadSamplesAt(index, frames, fadeOut);
    // These frames were not stretched, so each counts as one output frame, and the count gets a
    // scale of 1.0.
    return SampleCountBase(read, 1.0);
}

SampleCountBase PitchTempoAudioFilter::LoadDspCrossfadeFadeOutSamples() {
    return LoadFadeOutSamplesFromBuffered(
        SampleCountBase::FromScaled(kDspChangeFadeFrames, bufferHandler_.GetTempoScale()));
}

SampleCountBase PitchTempoAudioFilter::LoadFadeOutSamplesFromBuffered(SampleCountBase count) {
    const long double tb = bufferHandler_.GetTempoScale();
    const int pb = bufferHandler_.GetPitchShift();
    SampleCountBase r = count;
    // The fade's length in output frames stays the same while the song frames are worked out at
    // the tempo the window was fed with.
    r.SetScalePreserveScaledSampleCount(tb);
    const long long required = dspHandler_.GetRequiredInputSampleCount(r, pb);
    dspInput_.SetFrameCount(required);
    const long long buffered = bufferHandler_.GetUnscaledSampleCount();
    long long input = required;
    // The window does not reach far enough, so the song is read on from its end. With 2,000
    // required and 1,200 buffered, 800 frames are read and 1,200 zero frames follow, which push
    // them through. If only 300 come, the input is 1,500 and the fade gets shorter.
    if (buffered < required) {
        const long long l =
            FillBufferWithReadSamplesAt(bufferHandler_.GetNextReadSampleIndex(), required - buffered, dspInput_);
        if (l < required - buffered) {
            input = buffered + l;
            const long long out = dspHandler_.GetNextOutputSampleCount(buffered + l, r.GetScaled(), tb, pb);
            if (out < r.GetScaled()) r = SampleCountBase::FromScaled(out, tb);
        }
        dspInput_.SetFrameCountOnly(input);
        dspInput_.ZeroFrom(l);
    } else {
        // The window holds enough already; silence alone pushes it out.
        dspInput_.SetFrameCountOnly(required);
        dspInput_.ZeroFrom(0);
    }
    DspBufferInterface& fadeOut = crossfade_.GetFadeOutBuffer();
    fadeOut.SetFrameCount(r.GetScaled());
    const long long got = dspHandler_.GetProcessedSamples(tb, pb, input, r, dspInput_, fadeOut);
    if (got < r.GetScaled()) fadeOut.ZeroFrom(got);
    bufferHandler_.ReportConsumedSampleCount(input);
    // Handed back at the caller's scale with the output frames kept, since the crossfade counts in
    // those.
    r.SetScalePreserveScaledSampleCount(count.GetScale());
    return r;
}

// --- look-ahead fades

void PitchTempoAudioFilter::ProcessFadeInSamplesToFadeInBuffer(const SampleCountBase& fadeOutCount) {
    // The stretched branch reuses dspInput_ and dspOutput_, so the caller has to copy its fade-out
    // frames from dspOutput_ and reset the stretcher first.
    DspBufferInterface& fadeIn = crossfade_.GetFadeInBuffer();
    const long long frames = fadeOutCount.GetScaled();
    // A cut to the end of the song has nothing after it, so the sound fades into silence.
    if (player_->GetCutToEndOfSongIsNext()) {
        crossfade_.FillFadeInBufferWithZeros();
    } else if (fadeState_.GetFadeInNeedsDsp()) {
        SampleCountBase fadeInCount = fadeState_.GetFadeInSampleCount();
        // Besides the fade-in, this leaves the stretcher's window filled from the place where the
        // fade ends, so the read after the jump can continue from it.
        ProcessSamplesFromNotPreBuffered(&fadeInCount, fadeState_.GetFadeInSampleIndex(),
                                         fadeState_.GetFadeInTempoScale(), fadeState_.GetFadeInPitchShiftHalfSteps(),
                                         true);
        const long long available = std::min<long long>(frames, dspOutput_.GetFrameCount());
        fadeIn.SetFrameCount(frames);
        if (available > 0) std::memcpy(fadeIn.GetDataAt(0), dspOutput_.GetDataAt(0), available * bytesPerFrame_);
        fadeIn.ZeroFrom(std::max<long long>(0, available));
    } else {
        const long long songFrames = fadeState_.GetFadeInSampleCount().GetUnscaled();
        fadeIn.SetFrameCount(songFrames);
        long long read = songFrames;
        if (read > 0) player_->ReadSamplesAt(fadeState_.GetFadeInSampleIndex(), &read, fadeIn.GetDataAt(0));
        read = std::max<long long>(0, read);
        fadeIn.SetFrameCountOnly(read);
    }
    // The mix reads this many frames from both sides, so a song that ended early is filled up with
    // silence.
    PadFrames(fadeIn, frames);
}

long long PitchTempoAudioFilter::DoLookAheadFadeWithDefaultDsp(void* destination) {
    const int mode = fadeState_.GetFadeMode();
    const bool shouldFadeIn = fadeState_.GetShouldFadeIn();
    SampleCountBase until = fadeState_.GetCountOfSamplesUntilFade();
    long long written = 0;
    if (until.GetScaled() >= 1) {
        // After a stop the read first fades in from silence over at most kFadeFrames, then plays
        // on until the jump's crossfade.
        if (mode == FadeModeSeekWhileStoppedJumpNext && shouldFadeIn) {
            SampleCountBase lead(std::min<long long>(kFadeFrames, until.GetUnscaled()), 1.0);
            DspBufferInterface& fadeIn = crossfade_.GetFadeInBuffer();
            player_->ReadSamples(&lead, fadeIn.SetFrameCount(lead.GetScaled()));
            consumed_ += lead.GetUnscaled();
            // Taken after the read, which may have given fewer frames than asked.
            const long long f = lead.GetScaled();
            DspBufferInterface& fadeOut = crossfade_.GetFadeOutBuffer();
            fadeOut.SetFrameCount(f);
            fadeOut.ZeroFrom(0);
            crossfade_.DoCrossfade(static_cast<unsigned char*>(destination), f);
            written = f * bytesPerFrame_;
            until -= SampleCountBase(f, until.GetScale());
        } else if (mode == FadeModeSeekWhileStoppedJumpNext) {
            // Too short to fade in: the part before the jump is silent, but the song position
            // still moves through it.
            const long long frames = until.GetUnscaled();
            player_->AddToSampleIndex(frames);
            written = WriteZerosToBuffer(frames, destination);
            until = SampleCountBase(0, until.GetScale());
        }
        if (until.GetUnscaled() > 0) {
            written += ReadSamplesWithDefaultDsp(false, &until, static_cast<unsigned char*>(destination) + written);
        }
    }
    SampleCountBase fadeOutCount = fadeState_.GetFadeOutSampleCount();
    DspBufferInterface& fadeOut = crossfade_.GetFadeOutBuffer();
    long long k;
    if (mode == FadeModeSeekWhileStoppedJumpNext && !shouldFadeIn) {
        fadeOut.SetFrameCount(fadeOutCount.GetScaled());
        k = WriteZerosToBuffer(fadeOutCount.GetScaled(), fadeOut.GetDataAt(0));
    } else {
        // Read straight into the fade-out buffer, as it is mixed before it reaches the
        // destination. fadeOutCount is lowered if the song gives less.
        k = ReadSamplesWithDefaultDsp(false, &fadeOutCount, fadeOut.SetFrameCount(fadeOutCount.GetScaled()));
    }
    ResetDsp();
    // A shorter fade-out needs a shorter fade-in, so the planned lengths are changed before the
    // fade-in is read.
    if (fadeOutCount.GetUnscaled() < fadeState_.GetFadeOutSampleCount().GetUnscaled()) {
        fadeState_.SetFadeOutSampleCount(fadeOutCount);
        fadeOut.SetFrameCountOnly(fadeOutCount.GetScaled());
        fadeState_.UpdateFadeInSampleCount();
    }
    ProcessFadeInSamplesToFadeInBuffer(fadeOutCount);
    PadFrames(fadeOut, fadeOutCount.GetScaled());
    crossfade_.DoCrossfade(static_cast<unsigned char*>(destination) + written, fadeOutCount.GetScaled());
    // Bytes of the plain part plus those of the fade.
    return written + k;
}

void PitchTempoAudioFilter::DoLookAheadFadeWithDsp(void* destination, const SampleCountBase& count) {
    const int mode = fadeState_.GetFadeMode();
    const bool shouldFadeIn = fadeState_.GetShouldFadeIn();
    const long double t = count.GetScale();
    const SampleCountBase untilAtStart = fadeState_.GetCountOfSamplesUntilFade();
    SampleCountBase until = untilAtStart;
    // dspOutput_ already holds the whole read; position is how far into it the frames have been
    // used.
    long long position = 0;
    long long destinationFrames = 0;
    if (until.GetScaled() >= 1) {
        if (mode == FadeModeSeekWhileStoppedJumpNext && shouldFadeIn) {
            const long long f = std::min<long long>(kFadeFrames, until.GetScaled());
            DspBufferInterface& fadeOut = crossfade_.GetFadeOutBuffer();
            fadeOut.SetFrameCount(f);
            fadeOut.ZeroFrom(0);
            const SampleCountBase fadeCount = SampleCountBase::FromScaled(f, t);
            OutputToBuffer(true, fadeCount, SampleCountBase::FromScaled(position, t), fadeCount, destination);
            position += f;
            destinationFrames = f;
            until -= SampleCountBase::FromScaled(f, until.GetScale());
        } else if (mode == FadeModeSeekWhileStoppedJumpNext) {
            const long long frames = until.GetScaled();
            WriteZerosToBuffer(frames, destination);
            position += frames;
            destinationFrames = frames;
            until = SampleCountBase(0, until.GetScale());
        }
        if (until.GetScaled() > 0) {
            OutputToBuffer(false, until, SampleCountBase::FromScaled(position, t), SampleCountBase(0, t),
                           At(destination, destinationFrames));
            position += until.GetScaled();
        }
    }
    // The crossfade fills exactly the rest of the read.
    const long long untilFrames = std::max<long long>(0, untilAtStart.GetScaled());
    // For 4,800 frames with 4,400 before the fade this is 400. ReadSamples reports the full count
    // as written, so plain part and fade together have to cover it.
    const long long fadeFrames = std::max<long long>(0, count.GetScaled() - untilFrames);
    SampleCountBase fadeOutCount = SampleCountBase::FromScaled(fadeFrames, t);
    DspBufferInterface& fadeOut = crossfade_.GetFadeOutBuffer();
    if (mode == FadeModeSeekWhileStoppedJumpNext && !shouldFadeIn) {
        fadeOut.SetFrameCount(fadeFrames);
        fadeOut.ZeroFrom(0);
    } else {
        fadeOut.SetFrameCount(fadeFrames);
        // The stretched frames can run out before the fade does, in which case the rest of the
        // fade-out is silence.
        const long long available = std::max<long long>(0, std::min<long long>(fadeFrames, dspOutput_.GetFrameCount() - position));
        if (available > 0) std::memcpy(fadeOut.GetDataAt(0), dspOutput_.GetDataAt(position), available * bytesPerFrame_);
        fadeOut.ZeroFrom(available);
    }
    // The fade-out is in its own buffer by now. The fade-in comes from another place in the song
    // and overwrites dspOutput_, so the stretcher has to start empty for it.
    ResetDsp();
    ProcessFadeInSamplesToFadeInBuffer(fadeOutCount);
    crossfade_.DoCrossfade(At(destination, untilFrames), fadeFrames);
}

}  // namespace vell_audio
