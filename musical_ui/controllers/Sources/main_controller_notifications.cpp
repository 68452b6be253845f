// The player's notifications: copied on the player's thread, handled on the GUI
// thread, where they become the main window's state.

#include <QMetaObject>

#include <exception>
#include <iterator>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "edit_controller.h"
#include "edit_model.h"
#include "musical_main_controller.h"
#include "score_view_controller.h"
#include "song_list_controller.h"
#include "timeline_controller.h"
#include "vell_player/interface.h"

namespace vell::qt {

void MusicalMainController::PostPlayerEvent(int id, int value, const char* text) {
  QString copied = text ? QString::fromUtf8(text) : QString();
  // The controller is the context: a call still queued when it goes is dropped. The
  // window is looked at on this thread: the player starts telling while it is made.
  QMetaObject::invokeMethod(
      this,
      [this, id, value, copied]() {
        if (GetQmlObject()) HandlePlayerEvent(id, value, copied.trimmed());
      },
      Qt::QueuedConnection);
}

void MusicalMainController::HandlePlayerEvent(int id, int value, QString text) {
  if (HoldsPlayerEvents_()) {
    heldPlayerEvents_->push_back({id, value, std::move(text)});
    return;
  }
  switch (id) {
    case 0:
      // A Play made while the song loaded starts when it is ready: the events
      // held for its start go then.
      PlayQueuedOscCommands();
      emit PlayStarted();
      break;
    case 1:
      emit Stopped();
      // A stop with a reason: the player could not go on (a song that cannot be played,
      // a failure of the sound output).
      if (!text.isEmpty()) onError(OperatorFailureText("Playback", text.toStdString()), "Playback Error");
      break;
    case 2: emit Paused(); break;
    case 3: emit Fading(); break;
    case 4: SetFlowControl_(value, text); break;
    case 5: SetQmlProperty("key", text); break;
    case 6: SetQmlProperty("tempo", text); break;
    case 7: SetQmlProperty("meter", text); break;
    case 8: SetQmlProperty("transpose", QString::number(value, 10)); break;
    case 9: SetQmlProperty("tempoScale", text); break;
    case 10:
      SetQmlProperty("beat", text.right(2));
      SetQmlProperty("measure", text.left(4));
      break;
    case 11:
      if (editController_) editController_->SetPassedMarker(value);
      break;
    case 12:
      if (scoreView_) scoreView_->SetCurrentPage(static_cast<unsigned>(value));
      break;
    case 13:
      if (timeline_) timeline_->SetPlayhead(value);
      break;
    case 14: SongTitled_(text, value != 0); break;
    case 15:
      SongLoaded_(text.toStdString());
      RenewMixerController_();
      break;
    case 16:
      emit MidiLearned((value >> 16) & 0xFF, (value >> 8) & 0xF0, (value >> 8) & 0x0F,
                       value & 0xFF);
      break;
    case 17: emit MidiUnlearned(value); break;
    case 18: InvokeOnStatusBanner_("highlightMidiNotice"); break;
    case 19: SetContinueHighlight(true); break;
    case 20: SetContinueHighlight(false); break;
    case 21: SetQmlProperty("volumeLevelPercent", static_cast<double>(value) / 1000.0); break;
    case 22:
      // A Play that returned while it waited for the sound output, and failed
      // later: said as the Play's own failure (the stop came just before).
      onError(OperatorFailureText("Play", text.toStdString()), "Playback Error");
      break;
    case 23:
      // The song plays on: said once, with no stop.
      onError(text.toStdString(), "Damaged Song");
      break;
    default: break;
  }
}

void MusicalMainController::SongTitled_(const QString& title, bool loading) {
  std::string song;
  QString currentTitle = title;
  try {
    song = player_ ? player_->GetCurrentSongNumber() : std::string();
    if (player_) currentTitle = QString::fromStdString(player_->GetCurrentSongTitle()).trimmed();
  } catch (const std::exception&) {
    song.clear();  // no song is current: the loaded notification says which comes
  }
  // The song this title was told for was changed away from before it came here:
  // it never shows (over the song current now), and the current song's own
  // title, told after it, comes next.
  if (!song.empty() && title != currentTitle) return;
  // The same song loaded again is rebuilt when it is loaded, as ever.
  if (song.empty() || song == songShownAhead_ || (editModel_ && song == editModel_->currentSongNumber)) {
    ShowTitle_(title, loading);
    return;
  }
  // A long song's bars take a while to lay out: that is done beside the window's
  // thread, and the title shows with them.
  ShowWhenPrepared_(song, [this, song, title, loading] {
    ShowSong_(song, true);
    songShownAhead_ = song;
    ShowTitle_(title, loading);
  });
}

void MusicalMainController::ShowWhenPrepared_(const std::string& song, std::function<void()> show) {
  if (!timeline_) {
    show();
    return;
  }
  heldPlayerEvents_.emplace();
  timeline_->PrepareSong(song, [this, song, show = std::move(show)] {
    // A song changed away from meanwhile is not shown: the next title, held, comes.
    std::string current;
    try {
      current = player_->GetCurrentSongNumber();
    } catch (const std::exception&) {
      current = song;
    }
    if (current == song) show();
    ReleasePlayerEvents_();
  });
}

void MusicalMainController::ShowTitle_(const QString& title, bool loading) {
  SetQmlProperty("songTitle", title);
  SetQmlProperty("songLoading", loading);
}

void MusicalMainController::ReleasePlayerEvents_() {
  std::vector<HeldPlayerEvent> held = std::move(heldPlayerEvents_).value_or(std::vector<HeldPlayerEvent>());
  heldPlayerEvents_.reset();
  for (size_t i = 0; i < held.size(); ++i) {
    HandlePlayerEvent(held[i].id, held[i].value, held[i].text);
    // Another song to prepare: the rest wait for it, in order.
    if (HoldsPlayerEvents_()) {
      heldPlayerEvents_->insert(heldPlayerEvents_->end(), std::make_move_iterator(held.begin() + long(i) + 1),
                                std::make_move_iterator(held.end()));
      return;
    }
  }
}

void MusicalMainController::SongLoaded_(const std::string& songNumber) {
  // As a title: a song changed away from since is not shown; the current one's
  // own notification comes after.
  std::string current;
  try {
    current = player_ ? player_->GetCurrentSongNumber() : std::string();
  } catch (const std::exception&) {
    current.clear();
  }
  if (!current.empty() && current != songNumber) return;
  const bool shown = songNumber == std::exchange(songShownAhead_, std::string());
  if (shown) {
    if (editController_ && editController_->SongList()) editController_->SongList()->UpdateSongProblems();
    return;
  }
  // A window without its first song yet builds it here, whole.
  if (!timeline_ || !timeline_->HasSong()) {
    ShowSong_(songNumber);
    return;
  }
  // The song shown, loaded again (Next and Previous before the window took up the
  // first, another edit log): its bar row is laid out beside the window's thread
  // and its lists filled on later turns, as for a change, not all in this turn.
  ShowWhenPrepared_(songNumber, [this, songNumber] { ShowSong_(songNumber, true); });
}

void MusicalMainController::ShowFirstSong_() {
  std::string song;
  try {
    song = player_ ? player_->GetCurrentSongNumber() : std::string();
  } catch (const std::exception&) {
    song.clear();
  }
  if (song.empty()) return;
  // Whole, in this turn: the window's first frame draws it, and nothing the operator
  // clicks in it is rebuilt away when the song's audio is in.
  ShowSong_(song);
  songShownAhead_ = song;
}

void MusicalMainController::ShowSong_(const std::string& songNumber, bool ahead) {
  // A tool open across a song change would write the old song's ticks into
  // the new one: it closes unsent.
  const bool otherSong = editModel_ && songNumber != editModel_->currentSongNumber;
  if (otherSong && CloseAllTools_())
    onInformation("The song changed while an edit tool was open. The tool was closed and nothing "
                  "was written to the edit log.",
                  "Edit Tool Closed");
  // The song's bars are read afresh once, by the first that needs them.
  if (editModel_) editModel_->ForgetBarsBeats();
  // The timeline first (it guards itself and shows one error for a song it cannot
  // draw), then the edit layer.
  if (timeline_) timeline_->LoadSong(songNumber);
  if (!editController_) {
    if (editModel_) editModel_->currentSongNumber = songNumber;
    return;
  }
  try {
    editController_->SelectSong(songNumber, ahead);
  } catch (const std::exception& e) {
    editController_->ReportEditFailure(e.what());
  }
}

void MusicalMainController::SetFlowControl_(int value, QString text) {
  if (text == QLatin1String("ClearPickupBeat")) text.clear();
  SetQmlProperty("flowControlLabel", text);
  if (!text.isEmpty() && value != 0)
    SetQmlProperty("flowControlValue", value);
  else
    SetQmlProperty("flowControlValue", QString());

  const QString lower = text.toLower();
  QString colour = "#333";
  for (const auto& [word, wordColour] :
       {std::pair{"skip", "#6e3493"}, std::pair{"repeat", "#DAA520"},
        std::pair{"vamp", "#00BFFF"}, std::pair{"caesura", "#DC143C"}}) {
    if (lower.contains(QLatin1String(word))) {
      colour = wordColour;
      break;
    }
  }
  SetQmlProperty("flowControlBackgroundColor", colour);
}

void MusicalMainController::SetContinueHighlight(bool on) {
  SetQmlProperty("highlightContinueButton", on);
}

}  // namespace vell::qt
