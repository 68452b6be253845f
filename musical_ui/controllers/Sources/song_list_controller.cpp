/*
 * Fills a list model from the player's songs, hands it to the view and answers the view's two
 * signals. A clicked song is loaded straight into the player, while an attacca change goes into
 * the model and out as a signal. The Update methods work the other way, copying the player's state
 * into the rows.
 */
#include "song_list_controller.h"

#include <QVariant>

#include <exception>
#include <iostream>
#include <map>

#include "kit/numeric_string_compare.h"
#include "vell_player/interface.h"

namespace vell::qt {

SongListController::SongListController(QObject* viewItem, Interface* player)
    : QmlController(viewItem, nullptr), player_(player) {
  std::vector<SongListItem> rows;
  if (player_) {
    for (const auto& [number, name] : player_->GetSongNamesBySongNumber())
      rows.push_back({number, name, player_->GetAttacca(number)});
  }
  model_ = std::make_unique<SongListModel>(std::move(rows));
  // Runs before the view gets the model, so the first rows shown already carry their problems.
  UpdateSongProblems();
  if (!GetQmlObject()) return;
  SetQmlProperty("model", QVariant::fromValue(static_cast<QObject*>(model_.get())));
  ConnectQmlSignal(SIGNAL(itemClicked(int)), this, SLOT(ItemClicked_(int)));
  ConnectQmlSignal(SIGNAL(attaccaStateChanged(QString)), this, SLOT(AttaccaStateChanged_(QString)));
}

SongListController::~SongListController() {
  // The view outlives the model: it lets go of it first.
  if (GetQmlObject()) SetQmlProperty("model", QVariant());
}

void SongListController::ItemClicked_(int index) {
  std::cout << "Index Changed: " << index << std::endl;
  const std::string song = model_->SongNumberAt(index);
  if (song.empty() || !player_) return;
  try {
    // Asked inside the try as well, so a failure of this query is also logged.
    if (song == player_->GetCurrentSongNumber()) return;
    player_->LoadSong(song);
  } catch (const std::exception& e) {
    std::cerr << "Loading song " << song << " failed: " << e.what() << std::endl;
  }
}

// IndexOfSong gives one past the last row for an unknown number: with 12 songs it returns 12,
// which equals rowCount(), and no signal goes out.
void SongListController::AttaccaStateChanged_(QString songNumber) {
  const std::string song = songNumber.toStdString();
  // A number the list does not hold changes nothing and is not passed on.
  if (model_->IndexOfSong(song) >= model_->rowCount()) {
    model_->AdvanceAttaccaState(song);
    return;
  }
  const unsigned char state = model_->AdvanceAttaccaState(song);
  emit AttaccaStateChanged(song, state);
}

void SongListController::SetCurrentSong(const std::string& songNumber) {
  const int row = model_->IndexOfSong(songNumber);
  // Written only on a difference, so a repeated notification for the same song leaves the view
  // alone.
  if (GetQmlProperty("currentIndex").toInt() != row) SetQmlProperty("currentIndex", row);
}

void SongListController::UpdateAttaccaStates() {
  if (!player_) return;
  // Gathered in full first: if the player throws midway, the model keeps its old states.
  std::map<std::string, unsigned char> states;
  for (const auto& entry : player_->GetSongNamesBySongNumber())
    states[entry.first] = player_->GetAttacca(entry.first);
  model_->ApplyAttaccaStates(states);
}

void SongListController::UpdateSongProblems() {
  if (!player_) return;
  model_->ApplySongProblems(player_->GetSongProblems());
}

}  // namespace vell::qt
