#pragma once

// vell::qt::OutputPathsModel: the rows of the Output Paths window, one output
// path of the show per row, in the order they were added; ids are unique among
// the rows. Every row that is added or changed goes out through
// AddOutputPathSignal, every row removed through RemoveOutputPathSignal (before
// it leaves), so that the player hears of it inside the same call.
//
// A receiver that cannot take a change (the edit log is read-only) calls
// RefusePendingChange() while the signal is being delivered: the model then
// puts the row back as it was and reports the change as not made.
//
// Threads: GUI thread only. Nothing throws; rows outside the list read as empty.

#include <QAbstractListModel>

#include <string>
#include <vector>

#include "cl/records.h"

namespace vell::qt {

class OutputPathsModel : public QAbstractListModel {
  Q_OBJECT

 public:
  enum Roles { PathNameRole = 257, PathIdRole, PathDeviceNameRole, PathDeviceIdRole };

  OutputPathsModel() = default;

  QModelIndex index(int row, int column, const QModelIndex& parent = QModelIndex()) const override;
  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  // Replaces the row with the CL::OutputPath held in value (the role is not
  // looked at) and announces it; false for a row outside the list or a refused change.
  bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
  QHash<int, QByteArray> roleNames() const override;

  // The row's fields for QML; "" outside the rows (QML's -1 among them).
  Q_INVOKABLE QString PathName(int row) const;
  Q_INVOKABLE QString PathId(int row) const;
  Q_INVOKABLE QString PathDeviceName(int row) const;
  Q_INVOKABLE QString PathDeviceId(int row) const;

  // Replaces the row with the same id in place (no announcement) or appends the
  // path and announces it. False when the announced path was refused (the row
  // is gone again).
  bool AddOrReplacePath(const CL::OutputPath& path);
  // Announces the removal, then removes the row; false (row kept) when refused
  // or outside the list.
  bool RemovePath(int row);
  // A copy of the row; a default path outside the list.
  CL::OutputPath GetPath(int row) const;
  std::string GetPathId(int row) const;
  int Count() const { return static_cast<int>(paths_.size()); }

  void RefusePendingChange() { refused_ = true; }

 signals:
  void AddOutputPathSignal(const CL::OutputPath& path);
  void RemoveOutputPathSignal(const CL::OutputPath& path);

 private:
  bool HasRow_(int row) const { return row >= 0 && row < Count(); }
  // Emits the signal with refusals reset; true when nobody refused.
  template <typename Signal>
  bool Announce_(Signal signal, const CL::OutputPath& path);

  std::vector<CL::OutputPath> paths_;
  bool refused_ = false;
};

}  // namespace vell::qt
