// Transport: play, stop, pause, advance, fades, songs and seeks.
#include <algorithm>
#include <cmath>
#include <iostream>
#include <cstdio>
#include <cstdlib>

#include "kit/flag.h"
#include "player_core.h"
#include "player_face.h"
#include "vell_player/player_notifications.h"

namespace vell::player {

using CommandLock = std::lock_guard<std::recursive_mutex>;

template <typename Fn>
void PlayerCore::WithSeekLock_(Fn&& fn)
{
    if (output_ == nullptr) {
        std::lock_guard<std::recursive_mutex> lock(seekLock_);
        fn();
        face_->Publish();
        return;
    }
    // Flag first; the lock is only tried while the flag is up (see player_core.h).
    for (;;) {
        kit::Flag& flag = output_->SetAndRetrieveSeekFlag();
        if (seekLock_.try_lock()) {
            try {
                fn();
                face_->Publish();
            } catch (...) {
                seekLock_.unlock();
                flag.Clear();
                throw;
            }
            seekLock_.unlock();
            flag.Clear();
            return;
        }
        flag.Clear();
        std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
}

void PlayerCore::SetState_(State state)
{
    state_ = state;
    playingMirror_ = state == State::Playing;
    pausedMirror_ = state == State::Paused || state == State::Held;
}

// Any thread, without the command lock.
long long PlayerCore::HeardFrame_()
{
    if (!playingMirror_)
        return stoppedFrame_;
    long long elapsed = 0;
    {
        std::lock_guard<std::mutex> chain(chainMutex_);
        if (output_ == nullptr)
            return stoppedFrame_;
        elapsed = output_->GetElapsedSampleCount();
    }
    for (;;) {
        unsigned sequence = heardSequence_.load();
        if (sequence & 1u) {
            std::this_thread::yield();
            continue;
        }
        constexpr auto relaxed = std::memory_order_relaxed;
        long long frame = heard_[0].frame.load(relaxed);
        size_t total = heardCount_.load();
        size_t count = std::min(total, heard_.size());
        bool found = false;
        for (size_t k = 0; k < count && !found; ++k) {
            const HeardRecord& record = heard_[(total - 1 - k) % heard_.size()];
            const long long consumedStart = record.consumedStart.load(relaxed);
            if (consumedStart <= elapsed) {
                frame = record.frame.load(relaxed) + std::min(elapsed - consumedStart, record.length.load(relaxed));
                found = true;
            }
        }
        if (!found && count > 0)
            frame = heard_[(total - count) % heard_.size()].frame.load(relaxed);
        std::atomic_thread_fence(std::memory_order_acquire);  // the reads above before the check below
        if (heardSequence_.load(relaxed) == sequence)
            return frame;
    }
}

void PlayerCore::StartOutput_()
{
    if (currentIndex_ < 0)
        return;
    // The song's audio is still loading: it starts as soon as it is there.
    if (loadingIndex_ >= 0) {
        pendingGo_ = true;
        startsOnLoadMirror_ = true;
        return;
    }
    if (!GetSongProblem().empty())
        LoadSongAt_(currentIndex_, std::nullopt);  // tries the file again; throws while it stays unreadable
    // Stopped: no fill thread reads content_ now. A server slow to answer keeps
    // the GO: the output maker's result starts playback (OnOutputMade_).
    if (content_ != nullptr && TryChainFor_(*content_) == Chain::Pending) {
        pendingGo_ = true;
        // Refused already: the wait is said now, not at the next try.
        if (!outputMaker_.Refusal(std::chrono::milliseconds(0)).empty())
            SayServerWait_(true);
        return;
    }
    const int tick = cursor_.Plan() ? int(cursor_.Plan()->TickOfFrame(stoppedFrame_)) : 0;
    if (output_ == nullptr) {
        // Told through the report, as a Play that waited for its output is: the
        // caller (a desk, a key) is never thrown at for the sound server.
        const std::string why = NoOutputError_().what();
        std::cerr << "Play failed: " << why << std::endl;
        ReportPlayFailed_(tick, why);
        return;
    }
    {
        std::lock_guard<std::recursive_mutex> lock(seekLock_);
        if (cursor_.AtEnd())
            cursor_.Seek(cursor_.Plan()->startFrame, false);
        if (cursor_.PendingCaesura())
            cursor_.PassCaesura();
        face_->Publish();
    }
    if (!PlayFromCursor_(false))
        return;
    advancePending_ = false;
    caesuraTimed_ = false;
    const long long started = stoppedFrame_;
    Post_(PlaybackStarted, int(started >= 0 ? cursor_.Plan()->TickOfFrame(started) : 0));
    events_.Wake();
}

bool PlayerCore::PlayFromCursor_(bool readsCueHere)
{
    suppressStopReports_ = true;
    std::string failure;
    try {
        output_->Stop(true);
        face_->BeginPlayback();
        if (readsCueHere) {
            std::lock_guard<std::recursive_mutex> lock(seekLock_);
            oscExcludedFrame_ = -1;
        }
        SetState_(State::Playing);
        ++playGeneration_;
        output_->FillOutputBuffers();
        output_->Start();
    } catch (const vell_audio::SoundServerNotAnswering& e) {
        // The output's connection was lost and the server does not take a new one.
        std::cerr << "Reconnecting the sound output failed: " << e.what() << std::endl;
        failure = NoSoundOutput_(kServerNotAnswering).what();
    } catch (const vell_audio::VELLAudioError& e) {
        // The server is still away, or the output cannot be used again.
        std::cerr << "Starting the sound output failed: " << e.what() << std::endl;
        failure = e.what();
    } catch (...) {
        suppressStopReports_ = false;
        SetState_(State::Stopped);
        throw;
    }
    suppressStopReports_ = false;
    if (failure.empty())
        return true;
    // Said through the report, never thrown at the caller.
    SetState_(State::Stopped);
    ReportPlayFailed_(cursor_.Plan() ? int(cursor_.Plan()->TickOfFrame(stoppedFrame_)) : 0, failure);
    return false;
}

void PlayerCore::RestartUnheardAt_(long long frame)
{
    // What was read at the old place would sound first once the server takes
    // the start: it is given up, and the start begins again at the new place,
    // as a Stop and a Play there would, without their reports.
    suppressStopReports_ = true;
    ++playGeneration_;
    try {
        output_->Stop(true);
    } catch (...) {
        suppressStopReports_ = false;
        throw;
    }
    {
        std::lock_guard<std::recursive_mutex> lock(seekLock_);
        cursor_.Seek(frame, false);
        stoppedFrame_ = frame;  // where a failed start leaves the playhead
        face_->Publish();
    }
    PlayFromCursor_(true);
}

std::runtime_error PlayerCore::NoSoundOutput_(const std::string& problem)
{
    return std::runtime_error("No sound output. " + problem +
                              " Check that the sound server is running (\"pactl info\" answers) and "
                              "that the output device is connected, then press Play again.");
}

std::runtime_error PlayerCore::NoOutputError_()
{
    if (chainLost_ && !makeFailure_.empty())
        return std::runtime_error(makeFailure_);
    return NoSoundOutput_(GetOutputProblem());
}

void PlayerCore::StopOutput_(State newState)
{
    // The cork first: the output's played clock then says where the sound
    // really ends, which is where reading goes on.
    if (output_ != nullptr)
        output_->Pause();
    long long heard = HeardFrame_();
    if (output_ != nullptr) {
        suppressStopReports_ = true;
        ++playGeneration_;
        try {
            output_->Stop(true);
        } catch (...) {
            suppressStopReports_ = false;
            throw;
        }
        suppressStopReports_ = false;
    }
    State previous = state_;
    if (previous == State::Playing || previous == State::Held) {
        // Queued audio was dropped: reading goes on from what was heard.
        std::lock_guard<std::recursive_mutex> lock(seekLock_);
        if (previous == State::Held)
            heard = cursor_.Position();
        if (cursor_.Plan())
            cursor_.Seek(heard, false);
        stoppedFrame_ = cursor_.Position();  // before the state: readers of the playhead go by both
        face_->Publish();
    }
    SetState_(newState);
    advancePending_ = false;
    caesuraTimed_ = false;
}

void PlayerCore::RequestCue_()
{
    PlayerEvent event;
    event.kind = PlayerEvent::Cue;
    event.a = ++cueRequests_;
    events_.Push(std::move(event));
}

// Event thread. A start that comes while this runs waits for it on the seek
// lock and then finds its first read done; one that came first has set the
// playing state, and the cue is not made.
void PlayerCore::CueOutput_(long long request)
{
    if (request != cueRequests_)
        return;
    std::lock_guard<std::mutex> cue(cueMutex_);
    if (output_ == nullptr)
        return;
    std::lock_guard<std::recursive_mutex> seek(seekLock_);
    // Held at a caesura the stretcher keeps its state for the release.
    if (playingMirror_ || pendingCaesuraMirror_ || cursor_.Plan() == nullptr || request != cueRequests_)
        return;
    try {
        output_->CueStart();
    } catch (const std::exception& e) {
        std::cerr << "Cueing the start failed: " << e.what() << std::endl;
    }
}

bool PlayerCore::IsStopped()
{
    return !playingMirror_ && !pausedMirror_;
}

void PlayerCore::Play()
{
    CommandLock lock(commandMutex_);
    RequireSong_();
    if (state_ == State::Held) {
        ResumeFromCaesura_();
        return;
    }
    if (state_ == State::Playing) {
        if (pendingCaesuraMirror_)
            advancePending_ = true;
        return;
    }
    if (fadedMirror_)
        EndFade_(false);
    StartOutput_();
}

void PlayerCore::Stop()
{
    CommandLock lock(commandMutex_);
    RequireOpen_();
    Stop_(true);
}

void PlayerCore::Stop_(bool endFade)
{
    DropPendingGo_();
    startsOnLoadMirror_ = false;
    if (state_ == State::Stopped) {
        if (endFade)
            EndFade_(false);
        return;
    }
    StopOutput_(State::Stopped);
    if (endFade)
        EndFade_(false);  // after the stop, so a faded song never sounds again at full level
    Post_(PlaybackStopped, int(cursor_.Plan() ? cursor_.Plan()->TickOfFrame(stoppedFrame_) : 0));
    ReportPosition_(true);
    RequestCue_();
}

void PlayerCore::StopAndReturnToStart()
{
    CommandLock lock(commandMutex_);
    RequireSong_();
    Stop();
    // Cues held for where playback stood must not go out when it starts again
    // from the top: the holder drops them before the playhead moves.
    if (oscSender_)
        oscSender_->DropQueuedOscCommands();
    SeekFrame_(cursor_.Plan()->startFrame);
}

void PlayerCore::PlayFromPlayhead()
{
    CommandLock lock(commandMutex_);
    RequireSong_();
    // A stop would end the fade and the pass through the caesura ahead; only
    // plain playing goes on untouched, at full level or at the level a finished
    // fade-to holds (the operator's, which the stop and play keep too).
    bool levelTouched;
    {
        std::lock_guard<std::mutex> fade(fadeMutex_);
        levelTouched = fade_.active || faded_;
    }
    if (state_ == State::Playing && !pendingCaesuraMirror_ && !levelTouched)
        return;
    Stop_(levelTouched);
    Play();
}

void PlayerCore::Pause(bool fadeCompleted)
{
    CommandLock lock(commandMutex_);
    RequireSong_();
    const bool playWaited = pendingGo_ || startsOnLoadMirror_;
    DropPendingGo_();
    startsOnLoadMirror_ = false;
    if (state_ != State::Playing) {
        if (fadeCompleted || fadedMirror_)
            EndFade_(false);
        // A Play still waiting for its song's audio (or its output) is paused where
        // it would have started, so that the pause toggle's next press plays it.
        if (playWaited && state_ == State::Stopped && cursor_.Plan() != nullptr) {
            SetState_(State::Paused);
            Post_(PlaybackPaused, int(cursor_.Plan()->TickOfFrame(stoppedFrame_)));
            ReportPosition_(true);
        }
        return;
    }
    StopOutput_(State::Paused);
    if (fadeCompleted || fadedMirror_)
        EndFade_(false);
    Post_(PlaybackPaused, int(cursor_.Plan()->TickOfFrame(stoppedFrame_)));
    ReportPosition_(true);
    RequestCue_();
}

void PlayerCore::ResumeFromCaesura_()
{
    {
        std::lock_guard<std::recursive_mutex> lock(seekLock_);
        cursor_.PassCaesura();
        face_->Publish();
    }
    StartOutput_();
}

bool PlayerCore::AdvanceFlow_()
{
    bool acted = false;
    WithSeekLock_([&] {
        acted = cursor_.ReleaseVamp();
        if (!acted)
            acted = cursor_.JumpOutOfSkip();
    });
    return acted;
}

void PlayerCore::Continue()
{
    CommandLock lock(commandMutex_);
    RequireSong_();
    switch (state_) {
    case State::Held:
        ResumeFromCaesura_();
        break;
    case State::Playing:
        if (pendingCaesuraMirror_)
            advancePending_ = true;  // the output is draining into the caesura
        else
            AdvanceFlow_();
        break;
    case State::Paused:
    case State::Stopped:
        if (fadedMirror_)
            EndFade_(false);
        StartOutput_();
        break;
    }
}

void PlayerCore::FlowControlExit()
{
    Continue();
}

bool PlayerCore::GetIsPlaying()
{
    return playingMirror_ || startsOnLoadMirror_;
}

bool PlayerCore::GetIsPaused()
{
    return pausedMirror_;
}

bool PlayerCore::GetIsFaded()
{
    return fadedMirror_;
}

void PlayerCore::ApplyFadeLevel_(double level)
{
    levels_.SetFade(std::clamp(level, 0.0, 1.0));
}

// Any thread; never waits on the command lock.
void PlayerCore::EndFadeToSilence_()
{
    std::lock_guard<std::mutex> lock(fadeMutex_);
    // A fade-out and the silence it reached end with the song they silenced; the
    // level a fade-to reached, or one still on its way there, stays.
    if (!faded_ && !(fade_.active && fade_.toSilence))
        return;
    fade_ = FadeRun{};
    faded_ = false;
    fadedMirror_ = false;
    ApplyFadeLevel_(1.0);
}

// Any thread; never waits on the command lock.
void PlayerCore::EndFade_(bool callCallback)
{
    std::function<void()> callback;
    {
        std::lock_guard<std::mutex> lock(fadeMutex_);
        if (callCallback)
            callback = std::move(fade_.onComplete);
        fade_ = FadeRun{};
        faded_ = false;
        fadedMirror_ = false;
        ApplyFadeLevel_(1.0);
    }
    if (callback)
        callback();
}

void PlayerCore::StartFade_(std::function<void()> onComplete, float seconds, float level, bool toSilence)
{
    RequireOpen_();
    if (!std::isfinite(seconds) || !std::isfinite(level))
        throw std::invalid_argument("A fade needs a finite time and level.");
    long long milliseconds = 0;
    {
        std::lock_guard<std::mutex> lock(fadeMutex_);
        fade_.active = true;
        fade_.from = levels_.Fade();
        fade_.to = toSilence ? 0.0 : std::clamp(double(level), 0.0, 1.0);
        fade_.seconds = std::max(0.0, double(seconds));
        fade_.toSilence = toSilence;
        fade_.start = std::chrono::steady_clock::now();
        fade_.onComplete = std::move(onComplete);
        milliseconds = std::lround(fade_.seconds * 1000.0);
    }
    Post_(PlaybackFading, int(milliseconds));
    events_.Wake();
}

void PlayerCore::Fade(std::function<void()> onComplete, float seconds)
{
    StartFade_(std::move(onComplete), seconds, 0.0f, true);
}

void PlayerCore::FadeTo(std::function<void()> onComplete, float seconds, float level)
{
    StartFade_(std::move(onComplete), seconds, level, false);
}

void PlayerCore::CancelFade()
{
    RequireOpen_();
    // The program cancels after every fade it started: a fade-to stops where it
    // is and holds that level; only a fade-out gives the level back.
    {
        std::lock_guard<std::mutex> lock(fadeMutex_);
        if (!fade_.toSilence && !faded_) {
            fade_ = FadeRun{};
            return;
        }
    }
    EndFade_(false);
}

void PlayerCore::NextSong()
{
    CommandLock lock(commandMutex_);
    RequireSong_();
    int next = NextPlayableIndex_(currentIndex_, 1);
    if (next >= 0)
        LoadSongAt_(next, std::nullopt, true);
}

void PlayerCore::PrevSong()
{
    CommandLock lock(commandMutex_);
    RequireSong_();
    int previous = NextPlayableIndex_(currentIndex_, -1);
    if (previous >= 0)
        LoadSongAt_(previous, std::nullopt, true);
}

void PlayerCore::LoadSong(std::string songNumber)
{
    CommandLock lock(commandMutex_);
    RequireOpen_();
    int index = SongIndex_(GetActualSongNumber(songNumber));
    if (index < 0)
        throw std::invalid_argument("The show has no song \"" + songNumber + "\".");
    LoadSongAt_(index, std::nullopt, true);
}

void PlayerCore::LoadSongAtTime(std::string songNumber, unsigned int tick)
{
    CommandLock lock(commandMutex_);
    RequireOpen_();
    int index = SongIndex_(GetActualSongNumber(songNumber));
    if (index < 0)
        throw std::invalid_argument("The show has no song \"" + songNumber + "\".");
    LoadSongAt_(index, tick, true);
}

void PlayerCore::SetCurrentIndex_(int songIndex)
{
    currentIndex_ = songIndex;
    std::lock_guard<std::mutex> lock(statusMutex_);
    currentSongNumber_ = songIndex < 0 ? std::string() : show_->songs[size_t(songIndex)].number;
    currentSongTitle_ = songIndex < 0 ? std::string() : show_->songs[size_t(songIndex)].title;
}

std::string PlayerCore::GetCurrentSongNumber()
{
    std::lock_guard<std::mutex> lock(statusMutex_);
    return currentSongNumber_;
}

std::string PlayerCore::GetCurrentSongTitle()
{
    std::lock_guard<std::mutex> lock(statusMutex_);
    return currentSongTitle_;
}

std::string PlayerCore::GetSongProblem()
{
    std::lock_guard<std::mutex> lock(statusMutex_);
    return songProblem_;
}

std::string PlayerCore::GetOutputProblem()
{
    std::lock_guard<std::mutex> lock(statusMutex_);
    return outputProblem_;
}

namespace {
// "05" and "5" name the same song: leading zeros of digit runs do not count.
std::string Canonical(const std::string& number)
{
    std::string out;
    for (size_t i = 0; i < number.size();) {
        if (std::isdigit(static_cast<unsigned char>(number[i]))) {
            size_t j = i;
            while (j < number.size() && std::isdigit(static_cast<unsigned char>(number[j])))
                ++j;
            size_t k = i;
            while (k + 1 < j && number[k] == '0')
                ++k;
            out.append(number, k, j - k);
            i = j;
        } else {
            out += char(std::toupper(static_cast<unsigned char>(number[i])));
            ++i;
        }
    }
    return out;
}
}  // namespace

bool PlayerCore::SongExists(const std::string& songNumber)
{
    return !GetActualSongNumber(songNumber).empty();
}

std::string PlayerCore::GetActualSongNumber(const std::string& songNumber)
{
    CommandLock lock(commandMutex_);
    if (SongIndex_(songNumber) >= 0)
        return songNumber;
    std::string wanted = Canonical(songNumber);
    for (const auto& song : show_->songs)
        if (Canonical(song.number) == wanted)
            return song.number;
    return {};
}

unsigned char PlayerCore::GetAttacca(std::string songNumber)
{
    CommandLock lock(commandMutex_);
    return AttaccaOf_(SongIndex_(SongByNumber_(songNumber).number));
}

void PlayerCore::SetAttacca(std::string songNumber, unsigned char state)
{
    CommandLock lock(commandMutex_);
    RequireOpen_();
    if (state > 2)
        throw std::invalid_argument("An attacca state is 0, 1 or 2.");
    const auto& song = SongByNumber_(songNumber);
    editor_->SetAttacca(song.number, state);
    TakeUpLog_();
    if (currentIndex_ >= 0) {
        currentAttaccaMirror_ = AttaccaOf_(currentIndex_) == 1;
        PrepareNextInBackground_();
    }
}

unsigned int PlayerCore::GetTickIndex()
{
    std::shared_ptr<const ReportData> data;
    {
        std::lock_guard<std::mutex> guard(reportMutex_);
        data = reportData_;
    }
    return data && data->plan ? data->plan->TickOfFrame(HeardFrame_()) : 0;
}

void PlayerCore::SeekFrame_(long long frame)
{
    const SongPlan* plan = cursor_.Plan();
    DropPendingGo_();
    startsOnLoadMirror_ = false;
    frame = std::clamp<long long>(frame, 0, plan->endFrame);
    if (state_ == State::Playing) {
        if (output_ != nullptr && output_->StartIsUnheard())
            RestartUnheardAt_(frame);
        else
            WithSeekLock_([&] { cursor_.Seek(frame, true); });
        pendingCaesuraMirror_ = false;
        advancePending_ = false;
        Post_(Playhead, int(plan->TickOfFrame(frame)));
        return;
    }
    if (state_ == State::Held)
        SetState_(State::Paused);
    WithSeekLock_([&] { cursor_.Seek(frame, false); });
    pendingCaesuraMirror_ = false;
    stoppedFrame_ = frame;
    ReportPosition_(true);
    EnqueueOscAt_(frame);
    RequestCue_();
}

void PlayerCore::Seek(unsigned int tick)
{
    CommandLock lock(commandMutex_);
    RequireSong_();
    const SongPlan* plan = cursor_.Plan();
    unsigned first = plan->song.audioStartTick;
    unsigned last = plan->TickOfFrame(plan->endFrame);
    tick = std::clamp(tick, first, std::max(first, last));
    SeekFrame_(plan->FrameOfTick(tick));
}

void PlayerCore::EnqueueOscAt_(long long frame)
{
    if (!oscSender_ || cursor_.Plan() == nullptr)
        return;
    for (const auto& point : cursor_.Plan()->oscs)
        if (point.frame == frame) {
            CL::Osc osc = point.osc;
            oscSender_->EnqueueOscCommand(osc, 0);
        }
}

void PlayerCore::SetOutputDeviceUid(const char* uid)
{
    CommandLock lock(commandMutex_);
    RequireOpen_();
    std::string wanted = uid ? uid : "";
    // A chain whose connection was lost is not connected here (that may wait
    // for the server): the next start makes a new one on the device asked for.
    if (output_ != nullptr && output_->NeedsNewConnection())
        DestroyChain_();
    deviceUid_ = wanted;
    if (output_ == nullptr)
        return;
    // The output takes a new device by a stream of its own, which a start
    // uncorks. Playing, or starting, the output is stopped and started again
    // where the sound is, on the new device, as a Stop and a Play would
    // without telling the window; a switch under a running stream left the new
    // one corked, and one during a start's first fill left that start waiting
    // for good.
    if (state_ != State::Playing) {
        output_->SetOutputDeviceByUid(wanted.c_str());
        return;
    }
    // Where the sound is, read before the switch starts the output's clock anew.
    const long long heard = HeardFrame_();
    // The switch first: the stream on the new device is the first the output
    // makes after it, so the start below fills that one, not one it replaces.
    output_->SetOutputDeviceByUid(wanted.c_str());
    StopOutput_(State::Stopped);
    {
        std::lock_guard<std::recursive_mutex> lock(seekLock_);
        cursor_.Seek(heard, false);
        stoppedFrame_ = cursor_.Position();
        face_->Publish();
    }
    PlayFromCursor_(false);  // a failure of the output is reported there
}

std::string PlayerCore::GetOutputDeviceUid()
{
    CommandLock lock(commandMutex_);
    return deviceUid_;
}

void PlayerCore::SetVolume(double linear, vell_audio::VolumeType type)
{
    RequireOpen_();
    if (!std::isfinite(linear))
        throw std::invalid_argument("A volume is a finite linear gain.");
    linear = std::clamp(linear, 0.0, 1.0);
    if (type == vell_audio::VolumeTypeComponent2) {
        ApplyFadeLevel_(linear);
        return;
    }
    if (type == vell_audio::VolumeTypeCombined) {
        ApplyFadeLevel_(1.0);
    } else {
        // A volume set takes over from the level a finished fade-to holds; a
        // fade under way, or the silence a fade-out reached, runs on.
        std::lock_guard<std::mutex> lock(fadeMutex_);
        if (!fade_.active && !faded_)
            ApplyFadeLevel_(1.0);
    }
    levels_.SetMaster(linear);
    Post_(StatusVolume, VolumeValue(linear));
}

void PlayerCore::SetVolume(double linear)
{
    SetVolume(linear, vell_audio::VolumeTypeComponent1);
}

double PlayerCore::GetVolume()
{
    return levels_.Master();
}

}  // namespace vell::player
