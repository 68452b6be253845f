#pragma once

// vell::qt::MarkerListModel: the marker list's rows, sorted by tick (stably, so
// markers at one tick keep the order the player gave them), with the ticks
// kept apart in one array for the search of the marker passed at a tick.
//
// Ownership: the marker list's controller owns it (no QObject parent).
// Threads: GUI thread only.

#include <QAbstractListModel>

#include <vector>

#include "marker_info_item.h"

namespace vell::qt {

class MarkerListModel : public QAbstractListModel {
  Q_OBJECT

 public:
  enum Role { NameRole = Qt::UserRole + 1, LocationRole };

  MarkerListModel() = default;
  ~MarkerListModel() override;

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QHash<int, QByteArray> roleNames() const override;

  // Replaces every row in one model reset.
  void SetItems(std::vector<MarkerInfoItem> rows);
  // A copy of a row; an empty item outside the rows.
  MarkerInfoItem ItemAt(int index) const;
  // The first row of the same marker (text and tick); -1 when none.
  int IndexOf(const MarkerInfoItem& item) const;
  // The last row at or before the tick; -1 when every marker lies after it.
  int IndexAtTick(unsigned int tick) const;

 private:
  std::vector<MarkerInfoItem> rows_;
  std::vector<unsigned int> positions_;
};

}  // namespace vell::qt
