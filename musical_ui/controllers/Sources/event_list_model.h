#pragma once

// vell::qt::EventListModel: the event list's rows, one per edit of the current
// song other than markers, in the edit model's order (row i is its edit i).
// Every text of a row (bars in and out, kind, value) is made when the rows are
// set, so drawing and scrolling never ask the player anything and never throw.
//
// Ownership: the event list's controller owns it (no QObject parent).
// Threads: GUI thread only.

#include <QAbstractListModel>
#include <QString>

#include <vector>

#include "event_info_item.h"

namespace vell::qt {

// One row: the edit's row record and its texts as the list shows them.
struct EventListRow {
  EventInfoItem item;
  QString in;    // bar of the start tick
  QString out;   // bar of the end tick, "-" when the edit has no end
  QString type;  // kind name
};

class EventListModel : public QAbstractListModel {
  Q_OBJECT

 public:
  enum Role { InRole = Qt::UserRole + 1, OutRole, TypeRole, CountRole };

  explicit EventListModel(std::vector<EventListRow> rows = {});

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QHash<int, QByteArray> roleNames() const override;

  // Replaces every row in one model reset.
  void SetItems(std::vector<EventListRow> rows);
  // A copy of a row's record; the default record outside the rows.
  EventInfoItem ItemAt(int row) const;
  // The first row whose record equals the item (all five fields); -1 when none.
  int IndexOf(const EventInfoItem& item) const;

 private:
  std::vector<EventListRow> rows_;
};

}  // namespace vell::qt
