#pragma once

// vell::qt::SongListModel: the Playlist's rows, one per song of the loaded
// show in the order the player lists them (natural song-number order), each
// with its number, its name, its attacca state (0 play when cued, 1 run on
// into the next song, 2 skip) and why the song cannot be played whole, when the
// player knows it cannot. The set of rows and their names never change; only the
// states and the problems do.
//
// Ownership: the song list's controller owns it (no QObject parent).
// Threads: GUI thread only.

#include <QAbstractListModel>

#include <map>
#include <string>
#include <vector>

namespace vell::qt {

struct SongListItem {
  std::string songNumber;
  std::string songName;
  unsigned char state = 0;
  std::string problem;  // empty while the song plays whole
};

class SongListModel : public QAbstractListModel {
  Q_OBJECT

 public:
  enum Role { SongNumberRole = Qt::UserRole + 1, StatusRole, SongNameRole, ProblemRole };

  explicit SongListModel(std::vector<SongListItem> rows);

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QHash<int, QByteArray> roleNames() const override;

  // The first row holding exactly that number; the row count when none does.
  int IndexOfSong(const std::string& songNumber) const;
  // A row's song number; empty outside the rows.
  std::string SongNumberAt(int row) const;
  // Moves the song to its next state (0, 1, 2, 0, ...; any other value v to
  // (v + 1) mod 3) and returns it; 0 when no row has the number.
  unsigned char AdvanceAttaccaState(const std::string& songNumber);
  // Takes each row's state from the map by song number; a row the map does not
  // name keeps its state. Only rows whose state changed are signalled.
  void ApplyAttaccaStates(const std::map<std::string, unsigned char>& statesBySong);
  // Takes each row's problem from the map by song number; a row the map does not
  // name has none. Only rows whose problem changed are signalled.
  void ApplySongProblems(const std::map<std::string, std::string>& problemsBySong);
  const std::vector<SongListItem>& Rows() const { return rows_; }

  // The status text of a state: "plays", "continue", "x"; invalid for any other.
  static QVariant StatusText(unsigned char state);

 private:
  std::vector<SongListItem> rows_;
};

}  // namespace vell::qt
