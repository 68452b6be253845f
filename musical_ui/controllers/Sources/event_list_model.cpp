/*
 * Serves a flat list of prepared rows to a QML view. SetItems swaps the whole content, data hands
 * out the texts by role, and ItemAt and IndexOf translate between a row number and its record for
 * the controller.
 */
#include "event_list_model.h"

namespace vell::qt {

EventListModel::EventListModel(std::vector<EventListRow> rows) : rows_(std::move(rows)) {}

int EventListModel::rowCount(const QModelIndex&) const { return static_cast<int>(rows_.size()); }

QVariant EventListModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() < 0 || index.row() >= rowCount()) return {};
  const EventListRow& row = rows_[static_cast<size_t>(index.row())];
  switch (role) {
    case InRole: return row.in;
    case OutRole: return row.out;
    case TypeRole: return row.type;
    case CountRole: return row.item.valueText;
    default: return {};
  }
}

QHash<int, QByteArray> EventListModel::roleNames() const {
  // The view's delegate reads the texts by these names, so renaming one breaks its binding.
  // "count" carries the value text of any kind of edit, such as "+2", not just a number.
  return {{InRole, "in"}, {OutRole, "out"}, {TypeRole, "type"}, {CountRole, "count"}};
}

void EventListModel::SetItems(std::vector<EventListRow> rows) {
  beginResetModel();
  // The swap must stay between the two reset calls, so that attached views drop their old indexes
  // and read the rows afresh.
  rows_ = std::move(rows);
  endResetModel();
}

EventInfoItem EventListModel::ItemAt(int row) const {
  if (row < 0 || row >= rowCount()) return {};
  return rows_[static_cast<size_t>(row)].item;
}

int EventListModel::IndexOf(const EventInfoItem& item) const {
  for (size_t i = 0; i < rows_.size(); ++i)
    if (rows_[i].item == item) return static_cast<int>(i);
  return -1;
}

}  // namespace vell::qt
