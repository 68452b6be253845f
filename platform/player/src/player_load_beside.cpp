// Song changes decoded beside the window: the command returns at once, the
// song's audio is read on a thread of its own and taken up on the event thread.
#include <algorithm>
#include <iostream>
#include <limits>

#include "player_core.h"
#include "player_face.h"
#include "vell_player/player_notifications.h"

namespace vell::player {

using CommandLock = std::lock_guard<std::recursive_mutex>;

void PlayerCore::BeginLoadBeside_(int songIndex, std::optional<unsigned> tick)
{
    // The song is current at once, without its audio, as a song that cannot be
    // played is: Next, Prev, seeks and the title follow it while it loads.
    auto plan = BuildPlan_(songIndex, RateOf_(songIndex), std::numeric_limits<int>::max(), nullptr);
    const long long frame = std::max<long long>(0, tick ? plan->FrameOfTick(*tick) : plan->startFrame);
    std::unique_ptr<vell_audio::AudioSampleContent> previous = SwapSong_(nullptr, plan, frame);
    SetCurrentIndex_(songIndex);
    {
        std::lock_guard<std::mutex> lock(statusMutex_);
        songProblem_.clear();
    }
    currentAttaccaMirror_ = false;
    currentDamage_.clear();
    stoppedFrame_ = frame;
    loadingIndex_ = songIndex;
    // The playhead's tick follows the new song from now, not once its audio is in.
    PublishReportData_();
    const vell::ShowSong song = show_->songs[size_t(songIndex)];
    Post_(SongTitle, 1, song.title);  // 1: its audio is still loading

    const std::shared_ptr<const CL::ChangeLog> log = log_;
    const unsigned rate = RateOf_(songIndex);
    const long long generation = loadGeneration_;
    ReapLoadThreads_(false);
    ReleaseBeside_(std::move(previous));
    auto ended = std::make_shared<std::atomic<bool>>(false);
    std::thread thread([this, songIndex, tick, song, log, rate, generation, ended] {
        auto outcome = std::make_unique<LoadOutcome>();
        outcome->generation = generation;
        outcome->songIndex = songIndex;
        try {
            // Where playback starts decodes first.
            auto guess = SongPlan::Build(song, log->FindSongLog(song.number), rate, std::numeric_limits<int>::max(), nullptr);
            const long long first = std::max<long long>(0, tick ? guess->FrameOfTick(*tick) : guess->startFrame);
            if (generation == loadGeneration_) {
                outcome->content = Decode_(songIndex, 1, first);
                outcome->content->AwaitFrame(first);
            }
        } catch (const std::exception& e) {
            outcome->content.reset();
            outcome->reason = SongProblemReason_(songIndex, e);
        } catch (...) {
            outcome->content.reset();
            outcome->reason = "its audio file cannot be played";
        }
        // A load a later change made moot ends here; its audio goes with it.
        if (generation == loadGeneration_) {
            {
                std::lock_guard<std::mutex> lock(loadMutex_);
                std::swap(loadOutcome_, outcome);
            }
            PlayerEvent event;
            event.kind = PlayerEvent::SongReady;
            event.a = generation;
            events_.Push(std::move(event));
        }
        outcome.reset();
        ended->store(true);
    });
    loadThreads_.push_back(LoadThread{std::move(thread), std::move(ended)});
}

// A long song's audio takes tens of ms to free, and its decode thread to end:
// never on the caller's thread, which is the window's for a key, click or desk.
void PlayerCore::ReleaseBeside_(std::unique_ptr<vell_audio::AudioSampleContent> content)
{
    if (!content)
        return;
    auto ended = std::make_shared<std::atomic<bool>>(false);
    std::thread thread([content = std::move(content), ended]() mutable {
        content.reset();
        ended->store(true);
    });
    loadThreads_.push_back(LoadThread{std::move(thread), std::move(ended)});
}

void PlayerCore::ReapLoadThreads_(bool all)
{
    for (auto it = loadThreads_.begin(); it != loadThreads_.end();) {
        if (all || it->ended->load()) {
            if (it->thread.joinable())
                it->thread.join();
            it = loadThreads_.erase(it);
        } else {
            ++it;
        }
    }
}

// Event thread, under the command lock.
void PlayerCore::TakeLoadedSong_(long long generation)
{
    std::unique_ptr<LoadOutcome> outcome;
    {
        std::lock_guard<std::mutex> lock(loadMutex_);
        if (loadOutcome_ && loadOutcome_->generation == generation)
            outcome = std::move(loadOutcome_);
    }
    if (!outcome || generation != loadGeneration_ || loadingIndex_ != outcome->songIndex)
        return;
    loadingIndex_ = -1;
    const int songIndex = outcome->songIndex;
    // Where the playhead stands now: a seek made while the song loaded holds.
    const unsigned tick = cursor_.Plan() ? cursor_.Plan()->TickOfFrame(stoppedFrame_) : 0;
    const bool go = std::exchange(pendingGo_, false);
    if (!outcome->content) {
        startsOnLoadMirror_ = false;
        const std::string problem = SongProblemMessage_(songIndex, outcome->reason);
        NoteSongProblem_(songIndex, outcome->reason);
        MakeUnplayableCurrent_(songIndex, problem);
        Post_(PlaybackStopped, int(tick), problem);
        return;
    }
    InstallSong_(songIndex, std::move(outcome->content), tick, true);
    if (!go) {
        startsOnLoadMirror_ = false;
        return;
    }
    try {
        StartOutput_();
    } catch (const std::exception& e) {
        Post_(PlaybackStopped, int(tick), e.what());
    }
    // Cleared once the start is made: the program never sees the player stopped between.
    startsOnLoadMirror_ = false;
}

}  // namespace vell::player
