#pragma once

// vell::qt::ChangelogListModel: the rows of one list of the event-log manager
// ("Local Logs" or "Server Logs"): one edit-log header per row, with the roles
// "version" (the version text, "3.7") and "modified" (the update time as a local
// date, "Oct 27 2022 06:00 PM", in English whatever the system's language).
//
// Ownership: created without a parent; its controller owns it. GUI thread only.

#include <QAbstractListModel>
#include <QString>

#include <vector>

#include "cl/change_log.h"

namespace vell::qt {

class ChangelogListModel : public QAbstractListModel {
  Q_OBJECT

 public:
  enum Role { VersionRole = Qt::UserRole + 1, ModifiedRole };

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QHash<int, QByteArray> roleNames() const override;

  // Empty for a row that does not exist.
  QString VersionText(int row) const;
  QString ModifiedText(int row) const;

  // Appends the log unless an equal one (same version and update time) is listed.
  void AddChangelog(const CL::ChangeLog& log);
  // Ascending by version; sends no change notification (see RefreshAll).
  void SortByVersion();
  // Tells the view that every row changed.
  void RefreshAll();
  void Clear();

 private:
  std::vector<CL::ChangeLog> rows_;
};

}  // namespace vell::qt
