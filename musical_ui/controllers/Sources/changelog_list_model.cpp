/*
 * Keeps edit-log headers in a vector and serves their version and time as text to a view. Rows are
 * added one at a time, each insertion announced, then sorted in place; as the sort is silent, a
 * view that already shows the rows needs RefreshAll afterwards.
 */
#include "changelog_list_model.h"

#include <QDateTime>
#include <QLocale>

#include <algorithm>

namespace vell::qt {

int ChangelogListModel::rowCount(const QModelIndex&) const { return static_cast<int>(rows_.size()); }

QVariant ChangelogListModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid()) return {};
  switch (role) {
    case VersionRole:
      return VersionText(index.row());
    case ModifiedRole:
      return ModifiedText(index.row());
    default:
      return {};
  }
}

QHash<int, QByteArray> ChangelogListModel::roleNames() const {
  return {{VersionRole, "version"}, {ModifiedRole, "modified"}};
}

QString ChangelogListModel::VersionText(int row) const {
  if (row < 0 || row >= rowCount()) return {};
  return QString::fromStdString(rows_[static_cast<std::size_t>(row)].version.GetAsString());
}

QString ChangelogListModel::ModifiedText(int row) const {
  if (row < 0 || row >= rowCount()) return {};
  // An update time of 0 shows as the start of 1970 UTC, turned to local time.
  const QDateTime time =
      QDateTime::fromSecsSinceEpoch(rows_[static_cast<std::size_t>(row)].update_time).toLocalTime();
  return QLocale(QLocale::English, QLocale::UnitedStates).toString(time, QStringLiteral("MMM dd yyyy hh:mm AP"));
}

void ChangelogListModel::AddChangelog(const CL::ChangeLog& log) {
  if (std::find(rows_.begin(), rows_.end(), log) != rows_.end()) return;
  const int row = rowCount();
  beginInsertRows(QModelIndex(), row, row);
  rows_.push_back(log);
  endInsertRows();
}

void ChangelogListModel::SortByVersion() {
  // Stable, so logs of equal version but different times keep the order they were added in.
  std::stable_sort(rows_.begin(), rows_.end(),
                   [](const CL::ChangeLog& a, const CL::ChangeLog& b) { return a.version < b.version; });
}

void ChangelogListModel::RefreshAll() {
  // With no rows the last index would be row -1, which is not valid.
  if (rows_.empty()) return;
  emit dataChanged(index(0), index(rowCount() - 1));
}

void ChangelogListModel::Clear() {
  // An empty list must return early: the removal range would be 0 to -1.
  if (rows_.empty()) return;
  beginRemoveRows(QModelIndex(), 0, rowCount() - 1);
  rows_.clear();
  endRemoveRows();
}

}  // namespace vell::qt
