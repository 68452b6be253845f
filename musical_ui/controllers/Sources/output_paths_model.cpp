/*
 * Keeps output paths as the rows of a Qt list model and lets a listener veto a change while it is
 * being announced. setData() and an append write the row first, announce it and undo the write on
 * a refusal; RemovePath() asks first and erases afterwards. The answer comes back through
 * refused_, which Announce_ reads as soon as the emit returns, so listeners must be connected
 * directly: a queued slot would refuse too late.
 */
#include "output_paths_model.h"

namespace vell::qt {

template <typename Signal>
bool OutputPathsModel::Announce_(Signal signal, const CL::OutputPath& path) {
  // Cleared before and after the emit, so a RefusePendingChange() made while no signal is out
  // cannot cancel the next change.
  refused_ = false;
  emit(this->*signal)(path);
  const bool accepted = !refused_;
  refused_ = false;
  return accepted;
}

// Any row and column is accepted here; data() and setData() do the range check.
QModelIndex OutputPathsModel::index(int row, int column, const QModelIndex&) const {
  return createIndex(row, column);
}

int OutputPathsModel::rowCount(const QModelIndex&) const { return Count(); }

QVariant OutputPathsModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || !HasRow_(index.row())) return {};
  const CL::OutputPath& path = paths_[static_cast<std::size_t>(index.row())];
  switch (role) {
    case PathNameRole: return QString::fromStdString(path.GetName());
    case PathIdRole: return QString::fromStdString(path.GetId());
    case PathDeviceNameRole: return QString::fromStdString(path.GetDeviceName());
    case PathDeviceIdRole: return QString::fromStdString(path.GetDeviceId());
    default: return {};
  }
}

bool OutputPathsModel::setData(const QModelIndex& index, const QVariant& value, int) {
  if (!HasRow_(index.row()) || !value.canConvert<CL::OutputPath>()) return false;
  auto& row = paths_[static_cast<std::size_t>(index.row())];
  // A copy, because the next line overwrites the row that a refusal must bring back.
  const CL::OutputPath previous = row;
  row = value.value<CL::OutputPath>();
  if (Announce_(&OutputPathsModel::AddOutputPathSignal, row)) return true;
  paths_[static_cast<std::size_t>(index.row())] = previous;
  return false;
}

QHash<int, QByteArray> OutputPathsModel::roleNames() const {
  return {{PathNameRole, "path_name"},
          {PathIdRole, "path_id"},
          {PathDeviceNameRole, "path_device_name"},
          {PathDeviceIdRole, "path_device_id"}};
}

QString OutputPathsModel::PathName(int row) const {
  return HasRow_(row) ? QString::fromStdString(paths_[row].GetName()) : QString();
}
QString OutputPathsModel::PathId(int row) const {
  return HasRow_(row) ? QString::fromStdString(paths_[row].GetId()) : QString();
}
QString OutputPathsModel::PathDeviceName(int row) const {
  return HasRow_(row) ? QString::fromStdString(paths_[row].GetDeviceName()) : QString();
}
QString OutputPathsModel::PathDeviceId(int row) const {
  return HasRow_(row) ? QString::fromStdString(paths_[row].GetDeviceId()) : QString();
}

bool OutputPathsModel::AddOrReplacePath(const CL::OutputPath& path) {
  for (std::size_t i = 0; i < paths_.size(); ++i) {
    if (paths_[i].GetId() == path.GetId()) {
      paths_[i] = path;
      const QModelIndex changed = index(static_cast<int>(i), 0);
      // The empty role list tells views that every role may have changed.
      emit dataChanged(changed, changed, {});
      return true;
    }
  }
  const int row = Count();
  beginInsertRows(QModelIndex(), row, row);
  paths_.push_back(path);
  endInsertRows();
  // The row is already in place while listeners run, and the undo below erases by the same number,
  // so a slot must not add or remove rows.
  if (Announce_(&OutputPathsModel::AddOutputPathSignal, path)) return true;
  beginRemoveRows(QModelIndex(), row, row);
  paths_.erase(paths_.begin() + row);
  endRemoveRows();
  return false;
}

bool OutputPathsModel::RemovePath(int row) {
  if (!HasRow_(row)) return false;
  if (!Announce_(&OutputPathsModel::RemoveOutputPathSignal, paths_[static_cast<std::size_t>(row)]))
    return false;
  beginRemoveRows(QModelIndex(), row, row);
  paths_.erase(paths_.begin() + row);
  endRemoveRows();
  return true;
}

CL::OutputPath OutputPathsModel::GetPath(int row) const {
  return HasRow_(row) ? paths_[static_cast<std::size_t>(row)] : CL::OutputPath();
}

std::string OutputPathsModel::GetPathId(int row) const { return GetPath(row).GetId(); }

}  // namespace vell::qt
