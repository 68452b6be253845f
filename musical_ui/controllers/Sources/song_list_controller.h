#pragma once

// vell::qt::SongListController: the Playlist of the edit panel. It wraps the
// panel's SongListView (not owned), lists the show's songs with their attacca
// states, loads a clicked song into the player, moves a clicked song to its
// next attacca state and reports it (AttaccaStateChanged; the main controller
// hands it to the player), keeps the highlight on the player's current
// song (SetCurrentSong, on every song-loaded notification) and marks the songs
// the player knows cannot be played whole (UpdateSongProblems, likewise).
//
// Ownership: the edit controller owns it, one per loaded show; it owns its
// model and keeps a plain pointer to the player, which the edit controller
// holds for longer.
//
// Threads: GUI thread only; no lock of its own.
//
// Failures: the player's exceptions pass to the caller (ItemClicked_ is
// reached from the view: there they are caught and logged, as a click has no
// one to report to).

#include <QString>

#include <memory>
#include <string>

#include "qml_controller.h"
#include "song_list_model.h"

class Interface;

namespace vell::qt {

class SongListController : public QmlController {
  Q_OBJECT

 public:
  SongListController(QObject* viewItem, Interface* player);
  ~SongListController() override;

  // Moves the view's current row to the song (one past the last row when no
  // row holds it).
  void SetCurrentSong(const std::string& songNumber);
  // Re-reads every song's state from the player, matching rows by song number.
  void UpdateAttaccaStates();
  // Re-reads from the player which songs cannot be played whole, and why.
  void UpdateSongProblems();
  SongListModel* Model() const { return model_.get(); }

 signals:
  void AttaccaStateChanged(std::string songNum, unsigned char state);

 public slots:
  void ItemClicked_(int index);
  void AttaccaStateChanged_(QString songNumber);

 private:
  Interface* player_ = nullptr;
  std::unique_ptr<SongListModel> model_;
};

}  // namespace vell::qt
