// The player's event thread: stop reports of the engine, OSC events due,
// songs run on into, MIDI input, fades, timed caesuras and the position reports.
#include <cmath>
#include <cstdio>
#include <iostream>

#include "midi_control.h"
#include "notify/event_observer.h"
#include "player_core.h"
#include "player_face.h"
#include "tl/keys.h"
#include "vell_player/player_notifications.h"

namespace vell::player {

using CommandLock = std::lock_guard<std::recursive_mutex>;

void PlayerCore::Post_(int kind, int value, const std::string& text)
{
    notify::PostPlayerNotification(static_cast<notify::PlayerNotification>(kind), value, text.c_str());
}

// Each turn waits in Pop with a timeout fitted to the work at hand: 10 during a fade, 40 while
// playing, in a timed caesura or while MIDI input is learning, and -1 when nothing periodic is
// due. A popped event is handled and the loop starts over; fade steps, caesura resumption and
// position reports run only on a turn whose Pop brought nothing.
void PlayerCore::EventLoop_()
{
    while (!shuttingDown_) {
        int timeout = -1;
        if (FadeActive_()) {
            timeout = 10;
        } else {
            CommandLock lock(commandMutex_);
            if (state_ == State::Playing || caesuraTimed_ || (midi_ && midi_->IsLearning()))
                timeout = 40;
        }
        PlayerEvent event;
        bool got = events_.Pop(event, timeout);
        // The flag may have been set during the wait, so it is read again before the event is
        // handled. The content is a raw pointer the event owns, so it has to be freed on this way
        // out too.
        if (shuttingDown_) {
            delete event.content;
            break;
        }
        if (got) {
            HandleEvent_(event);
            // A handler that takes the content over must leave null behind, as SongRunOn does with
            // std::exchange; otherwise this would free it a second time. When SongRunOn returns
            // early on a bad index, the content is still here and is freed.
            delete event.content;
            continue;  // drain what is queued before the periodic work
        }
        // Fade steps never wait on the command lock: a start or a load in
        // progress must not hold the level still.
        std::function<void()> completed = StepFade_();
        {
            CommandLock lock(commandMutex_);
            if (shutDown_)
                break;
            // The resume happens on the first idle turn at or after caesuraResumeAt_, not exactly
            // at it. The Held test keeps an old timer from acting once the state has moved on.
            if (caesuraTimed_ && state_ == State::Held && std::chrono::steady_clock::now() >= caesuraResumeAt_) {
                // An exception that left the thread function would end the whole process, so a
                // failed resume is only logged and the loop goes on.
                try {
                    ResumeFromCaesura_();
                } catch (const std::exception& e) {
                    std::cerr << "Resuming after the caesura failed: " << e.what() << std::endl;
                }
            }
            if (state_ == State::Playing)
                ReportPosition_(false);
            if (midi_)
                midi_->CheckLearnTimeout();
        }
        if (completed)
            completed();  // outside the locks: it may call Stop or CancelFade
    }
}

bool PlayerCore::FadeActive_()
{
    std::lock_guard<std::mutex> lock(fadeMutex_);
    return fade_.active;
}

std::function<void()> PlayerCore::StepFade_()
{
    std::function<void()> completed;
    {
        std::lock_guard<std::mutex> lock(fadeMutex_);
        if (fade_.active) {
            double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - fade_.start).count();
            // A length of zero or less counts as finished at once, which also avoids dividing by
            // zero. The cap at 1.0 makes a late step land exactly on the target level.
            double t = fade_.seconds <= 0.0 ? 1.0 : std::min(1.0, elapsed / fade_.seconds);
            ApplyFadeLevel_(fade_.from + (fade_.to - fade_.from) * t);
            if (t >= 1.0) {
                fade_.active = false;
                if (fade_.toSilence)
                    fadedMirror_ = faded_ = true;
            }
        }
        // Tested apart from the step above, so a fade that was already inactive on entry still has
        // its waiting callback collected.
        if (!fade_.active && fade_.onComplete)
            completed = std::move(fade_.onComplete);
    }
    return completed;
}

// The work is split over two switches. OSC, cue and MIDI events are finished in the first, with
// the command lock taken only for MIDI; all other kinds fall through to the second, which runs
// under that lock and does nothing after shutdown.
void PlayerCore::HandleEvent_(PlayerEvent& event)
{
    switch (event.kind) {
    case PlayerEvent::OscDue: {
        // The index belongs to the plan carried in the event, not to the current one, so it stays
        // right after a run on into another song. A negative index turns into a huge size_t and
        // fails the range test as well.
        if (!oscSender_ || !event.plan || size_t(event.a) >= event.plan->oscs.size())
            return;
        long long delayMs = 0;
        {
            std::lock_guard<std::mutex> chain(chainMutex_);
            if (output_ != nullptr && playingMirror_) {
                // event.b is the consumed count at which the OSC frame goes out, as set in
                // PlayerFace::Move_. Less the samples already elapsed, it gives the frames still
                // to pass before the event is heard.
                long long ahead = event.b - output_->GetElapsedSampleCount();
                long double tempo = 1.0;
                int halfSteps = 0;
                event.plan->FactorsAt(event.plan->oscs[size_t(event.a)].frame, &tempo, &halfSteps);
                // Faster playback uses up the frames sooner, so the tempo factor divides the
                // delay: 24000 frames ahead at a rate of 48000 and a tempo of 1.25 give 400 ms. An
                // event already passed keeps a delay of 0.
                if (ahead > 0)
                    delayMs = (long long)std::llround(double(ahead) * 1000.0 / (double(event.plan->sampleRate) * double(tempo)));
            }
        }
        CL::Osc osc = event.plan->oscs[size_t(event.a)].osc;
        oscSender_->ExecuteEvent(osc, unsigned(std::max<long long>(0, delayMs)));
        return;
    }
    case PlayerEvent::Cue:
        if (!shuttingDown_)
            CueOutput_(event.a);
        return;
    case PlayerEvent::MidiIn: {
        // Under the command lock: Shutdown ends the MIDI input under it.
        CommandLock lock(commandMutex_);
        if (midi_ && !shutDown_)
            midi_->OnMessage(static_cast<unsigned char>(event.a), static_cast<unsigned char>(event.b),
                             static_cast<unsigned char>(event.c));
        return;
    }
    default:
        break;
    }

    CommandLock lock(commandMutex_);
    if (shutDown_)
        return;
    switch (event.kind) {
    case PlayerEvent::OutputStopped: {
        // The generation ties a report to the playback that sent it. A report still queued from
        // another playback differs here and is dropped, so it cannot stop the one now running.
        if (event.a != playGeneration_ || state_ != State::Playing)
            return;
        bool atDamage = false;
        {
            // At the end of the song the output stopped after the last sound;
            // anywhere else it stopped short (the sound server went away), and
            // playing on starts from what was heard, not from what was read ahead.
            long long heard = HeardFrame_();
            std::lock_guard<std::recursive_mutex> seek(seekLock_);
            const bool atEnd = cursor_.AtEnd();
            // Audio that decoded only in part ends the song where the damage begins.
            atDamage = atEnd && content_ && DamageEndsSong_(*content_) &&
                       cursor_.Plan()->endFrame >= static_cast<long long>(content_->GetSampleCount());
            // With 96000 frames read and 90000 heard, a stop short of the end lands on 90000. The
            // smaller value is taken so that the stop never lies beyond the read position.
            stoppedFrame_ = atEnd ? cursor_.Position() : std::min(cursor_.Position(), heard);
            cursor_.Seek(stoppedFrame_, false);
            // The seek may have changed the flow and caesura state, and ReportPosition_ below
            // reads the flow from the mirrors, so they are brought up to date first.
            face_->Publish();
        }
        // The state has to change before the position report, since ReportPosition_ uses
        // stoppedFrame_ only when the state is not Playing.
        SetState_(State::Stopped);
        EndFadeToSilence_();
        // True means a stop report naming the unplayable song has already been posted, so a second
        // one must not follow.
        if (RunOnIntoUnplayable_())
            return;
        // There the stop says why.
        Post_(PlaybackStopped, int(cursor_.Plan()->TickOfFrame(stoppedFrame_)), atDamage ? currentDamage_ : std::string());
        ReportPosition_(true);
        RequestCue_();
        return;
    }
    case PlayerEvent::CaesuraHeld: {
        if (event.a != playGeneration_ || state_ != State::Playing)
            return;
        long long lengthMs = 0;
        {
            std::lock_guard<std::recursive_mutex> seek(seekLock_);
            stoppedFrame_ = cursor_.Position();
            lengthMs = cursor_.PendingCaesuraLengthMs();
        }
        SetState_(State::Held);
        Post_(PlaybackPaused, int(cursor_.Plan()->TickOfFrame(stoppedFrame_)));
        ReportPosition_(true);
        // An advance asked for earlier is honoured at once, without a timer. With no such request
        // and a length of 0, the song stays held until something else resumes it.
        if (advancePending_) {
            ResumeFromCaesura_();
        } else if (lengthMs > 0) {
            caesuraTimed_ = true;
            caesuraResumeAt_ = std::chrono::steady_clock::now() + std::chrono::milliseconds(lengthMs);
        }
        return;
    }
    // PlayerFace::LoadNextSongAttacca has already swapped content, plan and cursor on the fill
    // thread. This brings the rest of the player into line: current index, damage notice, attacca
    // flag, report data and the preparation of the song after this one.
    case PlayerEvent::SongRunOn: {
        int index = int(event.a);
        if (index < 0 || size_t(index) >= show_->songs.size())
            return;
        // The song run on from is let go beside, as at any change.
        ReleaseBeside_(std::unique_ptr<vell_audio::AudioSampleContent>(std::exchange(event.content, nullptr)));
        SetCurrentIndex_(index);
        bool damageKnown = false;
        {
            std::lock_guard<std::recursive_mutex> seek(seekLock_);
            currentDamage_ = content_ ? DamageMessage_(index, *content_) : std::string();
            // Damage already known is noted and posted below; only a song without any is watched,
            // so the same damage is not told twice.
            damageKnown = !currentDamage_.empty();
            if (damageKnown)
                NoteSongProblem_(index, DamageReason_(*content_));
            // Damage its walk finds from now on is told as it is found.
            if (content_ && !damageKnown)
                WatchForDamage_(*content_);
        }
        // The log may have changed since the song was prepared.
        currentAttaccaMirror_ = AttaccaOf_(index) == 1;
        markerEvents_.clear();
        PublishReportData_();
        const auto& song = show_->songs[size_t(index)];
        Post_(SongTitle, 0, song.title);
        Post_(SongLoaded, 0, song.number);
        if (damageKnown)
            Post_(SongNotice, 0, currentDamage_);
        // The next report then compares with fresh defaults instead of the values last shown for
        // the old song.
        reported_ = Reported{};
        PrepareNextInBackground_();
        return;
    }
    case PlayerEvent::SongDamaged:
        OnSongDamaged_();
        return;
    case PlayerEvent::OutputMade:
        OnOutputMade_();
        return;
    case PlayerEvent::OutputRefused:
        OnOutputRefused_();
        return;
    case PlayerEvent::SongReady:
        TakeLoadedSong_(event.a);
        return;
    case PlayerEvent::Unrecoverable: {
        std::string text;
        {
            // The text is copied out so that its mutex is not held while the output is being
            // stopped.
            std::lock_guard<std::mutex> guard(unrecoverableMutex_);
            text = unrecoverableText_;
        }
        std::cerr << "Playback stopped: " << text << std::endl;
        // If playback has already stopped, only the report below is still sent.
        if (state_ != State::Stopped) {
            StopOutput_(State::Stopped);
            EndFade_(false);
        }
        // The value is the playhead, as in every stopped notification: the
        // position is kept for the next Play.
        Post_(PlaybackStopped, int(cursor_.Plan() ? cursor_.Plan()->TickOfFrame(stoppedFrame_) : 0), text);
        return;
    }
    default:
        return;
    }
}

// The song ran to its end to run on into the next, whose audio cannot be
// played: that song becomes current, and the stop report says why.
bool PlayerCore::RunOnIntoUnplayable_()
{
    {
        // The seek lock covers just this test and is released before the wait for the prepared
        // song. A false return changes nothing, and the caller then reports the stop itself.
        std::lock_guard<std::recursive_mutex> seek(seekLock_);
        if (!currentAttaccaMirror_ || !cursor_.AtEnd())
            return false;
    }
    AwaitPrepared_();
    const int following = NextPlayableIndex_(currentIndex_, 1);
    std::string problem;
    {
        std::lock_guard<std::mutex> lock(preparedMutex_);
        // The entry must carry a problem and be for the very song that comes next; a playable
        // entry, or one for another index, leaves the ordinary stop to the caller.
        if (prepared_ == nullptr || prepared_->problem.empty() || prepared_->songIndex != following)
            return false;
        problem = prepared_->problem;
    }
    ReleasePrepared_(TakePrepared_());
    const int songIndex = following;
    MakeUnplayableCurrent_(songIndex, problem);
    Post_(PlaybackStopped, int(cursor_.Plan()->TickOfFrame(stoppedFrame_)), problem);
    return true;
}

// Playhead is posted on every call. The values derived from it go out only when they differ from
// reported_, or when force is set; markers and the vamp on and off notices keep rules of their own
// and ignore force.
void PlayerCore::ReportPosition_(bool force)
{
    std::shared_ptr<const ReportData> data;
    {
        std::lock_guard<std::mutex> lock(reportMutex_);
        // Copying the shared pointer keeps this snapshot alive and unchanged for the whole report,
        // even if a song change publishes new data meanwhile.
        data = reportData_;
    }
    if (!data || !data->plan)
        return;
    const SongPlan& plan = *data->plan;
    long long frame = HeardFrame_();
    if (state_ != State::Playing)
        frame = stoppedFrame_;
    unsigned tick = plan.TickOfFrame(frame);
    const vell::ShowSong& song = plan.song;

    Post_(Playhead, int(tick));
    reported_.tick = tick;

    // Bar and beat: the record at or before the tick.
    const auto& records = song.barsBeats;
    // upper_bound finds the first record after the tick, so the one before it applies: with
    // records at 0, 480 and 960, tick 500 gives 480, and tick 480 gives 480 too. A tick before the
    // first record shows "*".
    auto it = std::upper_bound(records.begin(), records.end(), tick,
                               [](unsigned t, const TL::BarsBeats& r) { return t < r.tick; });
    std::string barBeat = it == records.begin() ? BarBeatText("*", 0) : BarBeatText((it - 1)->bar_number(), (it - 1)->beat);
    if (force || barBeat != reported_.barBeat) {
        reported_.barBeat = barBeat;
        Post_(BarBeat, int(tick), barBeat);
    }
    const auto& timeline = song.timeline;
    if (const auto* key = timeline.KeyAt(tick)) {
        std::string name = Keys::keyNameFromSig(key->sharpsFlats, key->mode);
        if (force || name != reported_.key) {
            reported_.key = name;
            Post_(Key, key->sharpsFlats, name);
        }
    }
    if (const auto* tempo = timeline.TempoAt(tick)) {
        // Compared after rounding, so a change from 119.8 to 120.1 posts nothing: both read 120.
        int bpm = int(std::lround(tempo->bpm()));
        std::string text = std::to_string(bpm);
        if (force || text != reported_.tempo) {
            reported_.tempo = text;
            Post_(Tempo, bpm, text);
        }
    }
    if (const auto* meter = timeline.MeterAt(tick)) {
        std::string text = MeterText(meter->numerator, meter->denominator);
        if (force || text != reported_.meter) {
            reported_.meter = text;
            // Both numbers travel in one value, the numerator above the low eight bits: 3/4
            // becomes 3 * 256 + 4 = 772.
            Post_(Meter, meter->numerator * 256 + meter->denominator, text);
        }
    }
    long double tempoScale = 1.0;
    int halfSteps = 0;
    plan.FactorsAt(frame, &tempoScale, &halfSteps);
    int percent = int(std::lround(double(tempoScale) * 100.0));
    std::string scaleText = TempoScaleText(percent);
    if (force || scaleText != reported_.tempoScale) {
        reported_.tempoScale = scaleText;
        Post_(TempoScale, percent, scaleText);
    }
    std::string transposition = TranspositionText(halfSteps);
    if (force || transposition != reported_.transposition) {
        reported_.transposition = transposition;
        Post_(Transposition, halfSteps, transposition);
    }
    // The last entry at or before the tick wins, which relies on the pages being in tick order:
    // with page 12 at 0 and 13 at 1920, tick 2000 gives 13.
    int page = -1;
    for (const auto& [pageTick, number] : data->pages)
        if (pageTick <= tick)
            page = number;
    // Ahead of the first page mark, the first page is shown rather than none.
    if (page < 0 && !data->pages.empty())
        page = data->pages.front().second;
    if (page >= 0 && (force || page != reported_.page)) {
        reported_.page = page;
        Post_(PageNum, page);
    }
    // Markers passed while playing.
    if (state_ == State::Playing) {
        long long passed = -1;
        std::string text;
        for (const auto& [markerTick, markerText] : data->markers)
            if (markerTick <= tick) {
                passed = markerTick;
                text = markerText;
            }
        // If several markers were passed since the last report, only the latest is posted. A
        // recorded tick of -2 keeps markers quiet until a report outside playback has set it anew
        // below.
        if (passed >= 0 && passed != reported_.markerTick && reported_.markerTick != -2) {
            reported_.markerTick = passed;
            Post_(Marker, int(passed), text);
        }
    } else {
        // Markers at or before the resting position count as told: stopped at 1000 with a marker
        // at 960, playing on does not announce it again.
        reported_.markerTick = -1;
        for (const auto& [markerTick, markerText] : data->markers)
            if (markerTick <= tick)
                reported_.markerTick = markerTick;
    }
    // Flow control at the read position.
    FlowStatus flow;
    // The mirrors describe the read position, which runs ahead of the sound. If reading has met a
    // caesura but playback is not held, the flow last reported stands, or none if that was itself
    // a caesura.
    flow.kind = static_cast<FlowStatus::Kind>(flowKindMirror_.load());
    flow.remaining = flowRemainingMirror_.load();
    // A caesura shows once playback really halts there, not when reading reaches it.
    if (state_ == State::Held)
        flow = FlowStatus{FlowStatus::Caesura, 0, -1};
    else if (flow.kind == FlowStatus::Caesura)
        flow = reported_.flow.kind == FlowStatus::Caesura ? FlowStatus{} : reported_.flow;
    if (force || !(flow == reported_.flow)) {
        // Has to be taken before reported_.flow is overwritten on the next line.
        bool wasVamp = reported_.flow.kind == FlowStatus::Vamp;
        reported_.flow = flow;
        switch (flow.kind) {
        case FlowStatus::Vamp: Post_(StatusFlowControl, flow.remaining, kFlowVamp); break;
        case FlowStatus::Repeat: Post_(StatusFlowControl, flow.remaining, kFlowRepeat); break;
        case FlowStatus::Skip: Post_(StatusFlowControl, 0, kFlowSkip); break;
        case FlowStatus::Caesura: Post_(StatusFlowControl, 0, kFlowCaesura); break;
        case FlowStatus::None: Post_(StatusFlowControl, 0, kFlowClear); break;
        }
        bool isVamp = flow.kind == FlowStatus::Vamp;
        // vampOn keeps the notices paired: a new remaining count within the same vamp posts the
        // status but no second VampOn, and VampOff follows only a VampOn that was sent.
        if (isVamp && (!wasVamp || !reported_.vampOn)) {
            reported_.vampOn = true;
            Post_(VampOn, flow.remaining, kFlowVamp);
        } else if (!isVamp && reported_.vampOn) {
            reported_.vampOn = false;
            Post_(VampOff, 0, kFlowVamp);
        }
    }
}

}  // namespace vell::player
