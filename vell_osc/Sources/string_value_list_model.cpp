/*
 * Keeps the entries in one list whose positions are the model's rows.
 */
#include "string_value_list_model.h"

StringValueListModel::StringValueListModel(QObject* parent) : QAbstractListModel(parent) {
  // Registers the pointer type so that a QVariant can carry it.
  qRegisterMetaType<StringValueListModel*>();
}

int StringValueListModel::rowCount(const QModelIndex&) const { return int(items_.size()); }

QVariant StringValueListModel::data(const QModelIndex& index, int role) const {
  const int row = index.row();
  // An invalid index has row -1 and gets an empty QVariant.
  if (row < 0 || row >= items_.size()) return {};
  switch (role) {
    case ValueRole: return items_[row].second;
    case DisplayNameRole:
    case Qt::DisplayRole: return items_[row].first;
    default: return {};
  }
}

QHash<int, QByteArray> StringValueListModel::roleNames() const {
  return {{ValueRole, "value"}, {DisplayNameRole, "displayname"}};
}

void StringValueListModel::AppendItem(const QString& displayName, int value) {
  const int row = int(items_.size());
  // Views must be told before and after the list grows; with two entries the new row is 2.
  beginInsertRows(QModelIndex(), row, row);
  items_.append({displayName, value});
  endInsertRows();
}
