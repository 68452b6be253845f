/*
 * Holds marker rows sorted by tick beside an array of the same ticks, so rows_[i] and
 * positions_[i] describe one marker. SetItems rebuilds both together, and the search by tick
 * relies on that.
 */
#include "marker_list_model.h"

#include <algorithm>

namespace vell::qt {

MarkerListModel::~MarkerListModel() = default;

int MarkerListModel::rowCount(const QModelIndex&) const { return static_cast<int>(rows_.size()); }

QVariant MarkerListModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() < 0 || index.row() >= rowCount()) return {};
  const MarkerInfoItem& row = rows_[static_cast<size_t>(index.row())];
  switch (role) {
    case NameRole: return QString::fromStdString(row.name);
    case LocationRole: return QString::fromStdString(row.location);
    default: return {};
  }
}

QHash<int, QByteArray> MarkerListModel::roleNames() const {
  return {{NameRole, "name"}, {LocationRole, "location"}};
}

void MarkerListModel::SetItems(std::vector<MarkerInfoItem> rows) {
  beginResetModel();
  rows_ = std::move(rows);
  std::stable_sort(rows_.begin(), rows_.end(), [](const MarkerInfoItem& a, const MarkerInfoItem& b) {
    return a.position < b.position;
  });
  // Filled after the sort, since IndexAtTick returns a place in positions_ as a row number.
  positions_.clear();
  positions_.reserve(rows_.size());
  for (const MarkerInfoItem& row : rows_) positions_.push_back(row.position);
  endResetModel();
}

MarkerInfoItem MarkerListModel::ItemAt(int index) const {
  if (index < 0 || index >= rowCount()) return {};
  return rows_[static_cast<size_t>(index)];
}

int MarkerListModel::IndexOf(const MarkerInfoItem& item) const {
  for (size_t i = 0; i < rows_.size(); ++i)
    if (rows_[i].SameMarker(item)) return static_cast<int>(i);
  return -1;
}

int MarkerListModel::IndexAtTick(unsigned int tick) const {
  // Finds the first tick greater than the given one and steps back once. With ticks 480, 480 and
  // 960, tick 480 finds place 2 and gives row 1, the later of the two; tick 100 finds place 0 and
  // gives -1.
  const auto after = std::upper_bound(positions_.begin(), positions_.end(), tick);
  if (after == positions_.begin()) return -1;
  return static_cast<int>(after - positions_.begin()) - 1;
}

}  // namespace vell::qt
