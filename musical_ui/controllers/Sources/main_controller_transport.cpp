// Transport and seeking: requests of the window, the menu, the keyboard and
// remote OSC commands become calls of the player. The player reports the
// resulting state through its notifications.

#include <QMetaObject>
#include <QVariant>

#include <algorithm>
#include <exception>
#include <utility>

#include "musical_main_controller.h"
#include "show_manager.h"
#include "vell_player/interface.h"
#include "vell_player_osc_callback.h"

namespace vell::qt {

namespace {
float Seconds(int milliseconds) {
  return static_cast<float>(static_cast<double>(static_cast<float>(milliseconds)) / 1000.0);
}
}  // namespace

std::function<void()> MusicalMainController::FadeCallback_(bool gotoNextSong, bool stopAfter) {
  // Runs on a player thread, possibly after the controller has gone: the token
  // says whether it is still there.
  std::weak_ptr<LifeToken> token = lifeToken_;
  std::weak_ptr<Interface> player = player_;
  return [token, player, gotoNextSong, stopAfter]() {
    if (auto alive = token.lock()) {
      std::lock_guard<std::mutex> lock(alive->mutex);
      if (alive->owner) emit alive->owner->FadeComplete(gotoNextSong);
    }
    if (stopAfter) {
      if (auto p = player.lock()) p->Stop();
    }
  };
}

void MusicalMainController::Play_() {
  if (!player_) return;
  Guarded_("Playback Error", "Play", [&] {
    player_->Play();
    // A Play the sound output refused says so through its report: no cue goes
    // out for it. One that waits for its output sends them when it starts (0).
    if (player_->GetIsPlaying()) PlayQueuedOscCommands();
  });
}

void MusicalMainController::Stop_() {
  if (!player_) return;
  // The transport's Stop goes back to the start of the song; the cues held for
  // where playback stood are dropped first (the player drops them again, in
  // order with the cues it holds for the start).
  onClearOscQueue();
  Guarded_("Playback Error", "Stop", [&] { player_->StopAndReturnToStart(); });
}

void MusicalMainController::PauseToggle_(bool fadeCompleted) {
  if (!player_) return;
  std::string asked = "Play";
  Guarded_("Playback Error", asked, [&] {
    const bool paused = player_->GetIsPaused();
    if (!paused && (player_->GetIsPlaying() || player_->GetIsFaded())) {
      asked = "Pause";
      player_->Pause(fadeCompleted);
    } else {
      player_->Play();
      if (player_->GetIsPlaying()) PlayQueuedOscCommands();
    }
  });
}

void MusicalMainController::PauseToggleSlot_() { PauseToggle_(false); }

void MusicalMainController::ContinuePlay_() {
  if (!player_) return;
  Guarded_("Playback Error", "Play", [&] {
    player_->Continue();
    if (player_->GetIsPlaying()) PlayQueuedOscCommands();
  });
}

void MusicalMainController::ContinueFlow_() {
  if (!player_) return;
  Guarded_("Playback Error", "Advance", [&] {
    player_->FlowControlExit();
    PlayQueuedOscCommands();
  });
}

void MusicalMainController::Fade_(int fadeTimeMs) {
  if (!player_) return;
  Guarded_("Fade Error", "Fade", [&] {
    if (!player_->GetIsPlaying()) return;
    fadedSong_ = player_->GetCurrentSongNumber();
    player_->Fade(FadeCallback_(true, false), Seconds(fadeTimeMs));
  });
}

void MusicalMainController::FadeToStop_(int fadeTimeMs) {
  if (!player_) return;
  Guarded_("Fade Error", "Fade", [&] {
    if (!player_->GetIsPlaying()) return;
    fadedSong_ = player_->GetCurrentSongNumber();
    player_->Fade(FadeCallback_(true, true), Seconds(fadeTimeMs));
  });
}

void MusicalMainController::FadeTo_(int fadeTimeMs, double targetVolumerPercent) {
  if (!player_) return;
  Guarded_("Fade Error", "Fade", [&] {
    player_->FadeTo(FadeCallback_(false, false), Seconds(fadeTimeMs),
                    static_cast<float>(targetVolumerPercent));
  });
}

void MusicalMainController::FadeComplete_(bool gotoNextSong) {
  if (!player_) return;
  bool loadNext = false;
  Guarded_("Fade Error", "Fade", [&] {
    loadNext = player_->GetIsFaded() && gotoNextSong;
    if (!loadNext) player_->CancelFade();
  });
  const std::string faded = std::exchange(fadedSong_, std::string());
  if (!loadNext) return;
  // A next song that cannot be played is a playback fault, reported as such.
  Guarded_("Playback Error", "Next song", [&] {
    // The faded song ran on into its successor while the fade went down (it was
    // marked attacca): that song is the one to cue, from its start.
    if (!faded.empty() && player_->GetCurrentSongNumber() != faded)
      player_->StopAndReturnToStart();
    else
      player_->NextSong();
  });
  Guarded_("Fade Error", "Fade", [&] {
    // At the last song there is no next one: the faded song stops where it
    // is instead of coming back at full level.
    if (player_->GetIsPlaying()) player_->Stop();
    player_->CancelFade();
  });
}

void MusicalMainController::NextSong_() {
  if (!player_) return;
  onClearOscQueue();
  Guarded_("Playback Error", "Next song", [&] { player_->NextSong(); });
}

void MusicalMainController::PrevSong_() {
  if (!player_) return;
  onClearOscQueue();
  Guarded_("Playback Error", "Previous song", [&] { player_->PrevSong(); });
}

void MusicalMainController::JumpToBar_(QString barNum) {
  if (!player_) return;
  onClearOscQueue();
  bool found = false;
  try {
    found = player_->SeekToBar(barNum.toStdString());
  } catch (const std::exception&) {
    found = false;  // the pop-up reports the bar as not found
  }
  emit JumpToBarResult(found);
}

void MusicalMainController::JumpToBarStartRequested() {
  if (QObject* window = GetQmlObject()) QMetaObject::invokeMethod(window, "startJumpToBar");
}

void MusicalMainController::SeekNextMarkerRequested_() {
  if (!showManager_) return;
  Guarded_("Playback Error", "Next marker", [&] { showManager_->GetPlayer()->SeekRight(); });
}

void MusicalMainController::SeekPrevMarkerRequested_() {
  if (!showManager_) return;
  Guarded_("Playback Error", "Previous marker", [&] { showManager_->GetPlayer()->SeekLeft(); });
}

void MusicalMainController::SeekNextBarRequested_() {
  if (!showManager_) return;
  Guarded_("Playback Error", "Next bar", [&] { showManager_->GetPlayer()->SeekToNextMeasure(); });
}

void MusicalMainController::SeekPrevBarRequested_() {
  if (!showManager_) return;
  Guarded_("Playback Error", "Previous bar", [&] { showManager_->GetPlayer()->SeekToPreviousMeasure(); });
}

void MusicalMainController::JumpPlayheadByTicks_(int tickDelta) {
  if (!player_) return;
  Guarded_("Playback Error", "Moving the playhead", [&] {
    const bool wasPlaying = player_->GetIsPlaying();
    if (wasPlaying) player_->Pause(false);
    // A jump past either end of the song stops there instead of wrapping round
    // the unsigned tick range.
    const long long first = player_->GetSongStartTickIndex("");
    const long long last = first + player_->GetSongLength("");
    const long long target = static_cast<long long>(player_->GetTickIndex()) + tickDelta;
    const long long wanted = std::clamp<long long>(target, first, std::max(first, last));
    player_->Seek(static_cast<unsigned int>(wanted));
    // A jump to or past the end (the player holds a seek to the song's audio)
    // ends the song there, as its end does: a Play at the end would start it
    // again from its first bar.
    // (A tick or two short is the seek's rounding between ticks and frames.)
    const bool atEnd = target >= last || static_cast<long long>(player_->GetTickIndex()) + 2 < wanted;
    if (wasPlaying && atEnd)
      player_->Stop();
    else if (wasPlaying)
      player_->Play();
  });
}

void MusicalMainController::ZoomInRequested_() {
  if (auto* timeline = GetQmlProperty("timelineControl").value<QObject*>())
    QMetaObject::invokeMethod(timeline, "zoomin", Q_ARG(QVariant, 0.6), Q_ARG(QVariant, true));
}

void MusicalMainController::ZoomOutRequested_() {
  if (auto* timeline = GetQmlProperty("timelineControl").value<QObject*>())
    QMetaObject::invokeMethod(timeline, "zoomout", Q_ARG(QVariant, 0.6), Q_ARG(QVariant, true));
}

void MusicalMainController::ReloadCurrentSong() {
  if (!showManager_) return;
  showManager_->GetPlayer()->LoadSong(showManager_->GetCurrentSongNumber());
}

// ---- outgoing OSC event queue ----------------------------------------------

void MusicalMainController::onEnqueueOscCommand(CL::Osc osc, uint32_t delay) {
  try {
    if (player_ && player_->GetIsPlaying()) {
      if (oscSender_) oscSender_->ExecuteEvent(osc, delay);
      return;
    }
    std::string song = player_ ? player_->GetCurrentSongNumber() : std::string();
    // A held event goes out without delay when its song starts.
    oscQueue_.push_back(QueuedOscEvent{osc, 0, std::move(song)});
  } catch (const std::exception& e) {
    onError(e.what(), "OSC Event Error");
  }
}

void MusicalMainController::onClearOscQueue() { oscQueue_.clear(); }

void MusicalMainController::PlayQueuedOscCommands() {
  if (!player_) return;
  while (!oscQueue_.empty()) {
    if (!oscSender_) return;
    QueuedOscEvent entry = oscQueue_.front();
    oscQueue_.pop_front();
    const auto songs = player_->GetSongNamesBySongNumber();
    const std::string current = player_->GetCurrentSongNumber();
    const bool isCurrentSong = entry.songNumber == current;
    const bool isShowStart =
        entry.songNumber.empty() && !songs.empty() && current == songs.begin()->first;
    if (isCurrentSong || isShowStart) oscSender_->ExecuteEvent(entry.event, entry.delay);
  }
}

}  // namespace vell::qt
