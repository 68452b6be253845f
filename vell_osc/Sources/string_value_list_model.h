#pragma once
// Read-only list of (display name, integer value) entries for combo boxes:
// role 257 "value" (int), 258 "displayname" (text); the display role also gives
// the name. Entries are only appended. GUI thread only; handed to QML as a
// StringValueListModel* inside a QVariant.
#include <QAbstractListModel>
#include <QList>
#include <QPair>
#include <QString>

class StringValueListModel : public QAbstractListModel {
  Q_OBJECT
 public:
  enum Roles { ValueRole = Qt::UserRole + 1, DisplayNameRole };

  explicit StringValueListModel(QObject* parent = nullptr);

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  QHash<int, QByteArray> roleNames() const override;

  void AppendItem(const QString& displayName, int value);

 private:
  QList<QPair<QString, int>> items_;
};
