/*
 * Serves a vector of song rows to a Qt view and changes two of their fields, state and problem, in
 * place. Songs are found by a linear scan for their number, and the row count doubles as the "not
 * found" answer. A write to a row is followed by dataChanged for that row alone, upon which an
 * attached view reads it again through data().
 */
#include "song_list_model.h"

#include <iostream>

namespace vell::qt {

SongListModel::SongListModel(std::vector<SongListItem> rows) : rows_(std::move(rows)) {}

int SongListModel::rowCount(const QModelIndex&) const { return static_cast<int>(rows_.size()); }

QVariant SongListModel::StatusText(unsigned char state) {
  switch (state) {
    case 0: return QStringLiteral("plays");
    case 1: return QStringLiteral("continue");
    case 2: return QStringLiteral("x");
    default: return {};
  }
}

QVariant SongListModel::data(const QModelIndex& index, int role) const {
  // Checked before the cast below: row -1 would turn into a huge size_t and read outside the
  // vector.
  if (!index.isValid() || index.row() < 0 || index.row() >= rowCount()) return {};
  const SongListItem& row = rows_[static_cast<size_t>(index.row())];
  switch (role) {
    case SongNumberRole: return QString::fromStdString(row.songNumber);
    case StatusRole: return StatusText(row.state);
    case SongNameRole: return QString::fromStdString(row.songName);
    case ProblemRole: return QString::fromStdString(row.problem);
    default: return {};
  }
}

QHash<int, QByteArray> SongListModel::roleNames() const {
  return {{SongNumberRole, "song_number"}, {StatusRole, "status"}, {SongNameRole, "song_name"}, {ProblemRole, "problem"}};
}

int SongListModel::IndexOfSong(const std::string& songNumber) const {
  for (size_t i = 0; i < rows_.size(); ++i)
    if (rows_[i].songNumber == songNumber) return static_cast<int>(i);
  return rowCount();
}

std::string SongListModel::SongNumberAt(int row) const {
  if (row < 0 || row >= rowCount()) return {};
  return rows_[static_cast<size_t>(row)].songNumber;
}

unsigned char SongListModel::AdvanceAttaccaState(const std::string& songNumber) {
  const int row = IndexOfSong(songNumber);
  // A miss comes back as the row count, so with 5 rows an unknown number gives 5 and stops here,
  // before a row is touched.
  if (row >= rowCount()) {
    std::cerr << "Invalid index for attacca state change." << std::endl;
    return 0;
  }
  SongListItem& item = rows_[static_cast<size_t>(row)];
  // The sum is taken in int, so 255 becomes 256 % 3 = 1 instead of wrapping to 0 first.
  item.state = static_cast<unsigned char>((static_cast<int>(item.state) + 1) % 3);
  const QModelIndex changed = index(row);
  emit dataChanged(changed, changed);
  std::cout << "New state = " << StatusText(item.state).toString().toStdString() << std::endl;
  return item.state;
}

void SongListModel::ApplyAttaccaStates(const std::map<std::string, unsigned char>& statesBySong) {
  for (size_t i = 0; i < rows_.size(); ++i) {
    const auto found = statesBySong.find(rows_[i].songNumber);
    if (found == statesBySong.end() || found->second == rows_[i].state) continue;
    // Taken as it stands, without the mod 3 of AdvanceAttaccaState: a value above 2 is stored and
    // then has no status text.
    rows_[i].state = found->second;
    const QModelIndex changed = index(static_cast<int>(i));
    emit dataChanged(changed, changed);
  }
}

void SongListModel::ApplySongProblems(const std::map<std::string, std::string>& problemsBySong) {
  for (size_t i = 0; i < rows_.size(); ++i) {
    const auto found = problemsBySong.find(rows_[i].songNumber);
    // Absence counts as an empty problem here, unlike in ApplyAttaccaStates, so an empty map
    // clears the problem of every row.
    const std::string problem = found == problemsBySong.end() ? std::string() : found->second;
    if (problem == rows_[i].problem) continue;
    rows_[i].problem = problem;
    const QModelIndex changed = index(static_cast<int>(i));
    emit dataChanged(changed, changed);
  }
}

}  // namespace vell::qt
