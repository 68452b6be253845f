#pragma once
// A small list model whose items each give two texts ("first", "second") and an
// integer "value", for two-column lists and combo boxes. Roles: 257 "value",
// 258 "first", 259 "second"; the display role gives "first". The model shares
// ownership of its items. GUI thread only; handed to QML as a
// DualRoledListModel* inside a QVariant.
#include <QAbstractListModel>
#include <QList>
#include <QString>
#include <memory>

class DualRoleItem {
 public:
  virtual ~DualRoleItem() = default;
  virtual QString first() { return firstText; }
  virtual QString second() { return secondText; }

  QString firstText;
  QString secondText;
  int value = 0;
};

class DualRoledListModel : public QAbstractListModel {
  Q_OBJECT
 public:
  enum Roles { ValueRole = Qt::UserRole + 1, FirstRole, SecondRole };

  explicit DualRoledListModel(QObject* parent = nullptr);

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
  QHash<int, QByteArray> roleNames() const override;

  // Removes `count` rows from `row`; a range that does not lie inside the list
  // removes nothing and gives false.
  Q_INVOKABLE bool removeRows(int row, int count, const QModelIndex& parent = QModelIndex()) override;
  // The value of the named role of a row; an unknown name gives the row's first
  // text, a row outside the list an invalid value (undefined in QML).
  Q_INVOKABLE QVariant dataStr(int row, QString role);

  void AppendItem(std::shared_ptr<DualRoleItem> item);

 protected:
  bool IsRow(int row) const { return row >= 0 && row < items_.size(); }
  DualRoleItem& ItemAt(int row) const { return *items_[row]; }

 private:
  QList<std::shared_ptr<DualRoleItem>> items_;
};
