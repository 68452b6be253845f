/*
 * Keeps a list of shared items and answers views through role numbers. Reads of the two texts go
 * through the items' virtual functions, while writes go straight to the stored fields, so a
 * subclass can compute its texts. Row numbers are checked before an item is touched, and changes
 * are announced with the signals that views rely on.
 */
#include "dual_roled_list_model.h"

DualRoledListModel::DualRoledListModel(QObject* parent) : QAbstractListModel(parent) {
  qRegisterMetaType<DualRoledListModel*>();
}

int DualRoledListModel::rowCount(const QModelIndex&) const { return int(items_.size()); }

QVariant DualRoledListModel::data(const QModelIndex& index, int role) const {
  if (!IsRow(index.row())) return {};
  DualRoleItem& item = ItemAt(index.row());
  switch (role) {
    case Qt::DisplayRole:
    case FirstRole: return item.first();
    case ValueRole: return item.value;
    case SecondRole: return item.second();
    default: return {};
  }
}

bool DualRoledListModel::setData(const QModelIndex& index, const QVariant& value, int role) {
  if (!IsRow(index.row())) return false;
  DualRoleItem& item = ItemAt(index.row());
  switch (role) {
    case FirstRole: item.firstText = value.toString(); break;
    case SecondRole: item.secondText = value.toString(); break;
    case ValueRole: item.value = value.toInt(); break;
    // Qt::EditRole, the default role, also ends here, so callers must name one of the three roles.
    default: return false;
  }
  emit dataChanged(index, index, {role});
  return true;
}

QHash<int, QByteArray> DualRoledListModel::roleNames() const {
  return {{ValueRole, "value"}, {FirstRole, "first"}, {SecondRole, "second"}};
}

bool DualRoledListModel::removeRows(int row, int count, const QModelIndex&) {
  // Subtracting from the size avoids overflow in row + count. With 5 rows, row 3 and count 2 pass
  // (3 > 3 is false), but count 3 is refused (3 > 2).
  if (row < 0 || count < 1 || row > items_.size() - count) return false;
  beginRemoveRows(QModelIndex(), row, row + count - 1);
  items_.remove(row, count);
  endRemoveRows();
  return true;
}

QVariant DualRoledListModel::dataStr(int row, QString role) {
  const QByteArray name = role.toUtf8();
  // roleNames is virtual, so names added by a subclass are found too.
  const QHash<int, QByteArray> names = roleNames();
  const int number = names.key(name, Qt::DisplayRole);
  return data(index(row, 0), number);
}

// The item must not be null, since ItemAt dereferences it unchecked.
void DualRoledListModel::AppendItem(std::shared_ptr<DualRoleItem> item) {
  const int row = int(items_.size());
  beginInsertRows(QModelIndex(), row, row);
  items_.append(std::move(item));
  endInsertRows();
}
