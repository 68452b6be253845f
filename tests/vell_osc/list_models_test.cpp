/*
 * Fills two Qt list models row by row and reads them back through the item model interface, by
 * role number and, for the second model, by role name too. The roles are written as bare numbers
 * that count up from Qt::UserRole (256), so a change in a model's role numbering fails here.
 * Signal spies check that views are told of insertions, edits and removals. Rows outside the list
 * must read as an invalid QVariant.
 */
#include <gtest/gtest.h>

#include <QSignalSpy>

#include "dual_roled_list_model.h"
#include "string_value_list_model.h"

TEST(StringValueListModel, givesNamesAndValuesByRoleAndNothingOutsideItsRows) {
  StringValueListModel model;
  QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
  model.AppendItem("Note On", 0x90);
  model.AppendItem("Control Change", 0xB0);
  EXPECT_EQ(inserted.count(), 2);
  // The arguments of rowsInserted are parent, first and last: the second append announces row 1 to
  // row 1.
  EXPECT_EQ(inserted.at(1).at(1).toInt(), 1);
  EXPECT_EQ(inserted.at(1).at(2).toInt(), 1);

  EXPECT_EQ(model.rowCount(), 2);
  EXPECT_EQ(model.roleNames(), (QHash<int, QByteArray>{{257, "value"}, {258, "displayname"}}));
  EXPECT_EQ(model.data(model.index(1, 0), 257), QVariant(0xB0));
  EXPECT_EQ(model.data(model.index(1, 0), 258), QVariant("Control Change"));
  EXPECT_EQ(model.data(model.index(0, 0), Qt::DisplayRole), QVariant("Note On"));
  EXPECT_FALSE(model.data(model.index(0, 0), 259).isValid());
  EXPECT_FALSE(model.data(model.index(2, 0), 257).isValid());
  EXPECT_FALSE(model.setData(model.index(0, 0), "x", 258));
  EXPECT_TRUE(QVariant::fromValue(&model).canConvert<StringValueListModel*>());
}

TEST(DualRoledListModel, givesAndChangesTheTwoTextsAndTheValue) {
  DualRoledListModel model;
  auto item = std::make_shared<DualRoleItem>();
  item->firstText = "Main";
  item->secondText = "Left";
  item->value = 3;
  model.AppendItem(item);
  model.AppendItem(std::make_shared<DualRoleItem>());

  EXPECT_EQ(model.roleNames(), (QHash<int, QByteArray>{{257, "value"}, {258, "first"}, {259, "second"}}));
  EXPECT_EQ(model.data(model.index(0, 0), Qt::DisplayRole), QVariant("Main"));
  EXPECT_EQ(model.data(model.index(0, 0), 259), QVariant("Left"));
  EXPECT_EQ(model.data(model.index(0, 0), 257), QVariant(3));
  EXPECT_FALSE(model.data(model.index(0, 0), 300).isValid());
  EXPECT_FALSE(model.data(model.index(-1, 0), 258).isValid());

  QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
  EXPECT_TRUE(model.setData(model.index(1, 0), "Aux", 258));
  EXPECT_TRUE(model.setData(model.index(1, 0), 7, 257));
  // Qt::DisplayRole shows the first text but does not accept a write; the text is changed through
  // role 258.
  EXPECT_FALSE(model.setData(model.index(1, 0), "x", Qt::DisplayRole));
  EXPECT_FALSE(model.setData(model.index(2, 0), "x", 258));
  // Two of the four writes were refused, and a refused write sends no signal.
  ASSERT_EQ(changed.count(), 2);
  EXPECT_EQ(changed.at(0).at(2).value<QList<int>>(), QList<int>{258});
  EXPECT_EQ(model.dataStr(1, "first"), QVariant("Aux"));
  EXPECT_EQ(model.dataStr(1, "value"), QVariant(7));
  // An unknown role name falls back to the display text, while a row outside the list gives an
  // invalid value.
  EXPECT_EQ(model.dataStr(1, "nosuchrole"), QVariant("Aux"));
  EXPECT_FALSE(model.dataStr(2, "first").isValid());
  EXPECT_FALSE(model.dataStr(-1, "first").isValid());
}

TEST(DualRoledListModel, removesRowsInsideTheListOnly) {
  DualRoledListModel model;
  for (const char* name : {"a", "b", "c", "d"}) {
    auto item = std::make_shared<DualRoleItem>();
    item->firstText = name;
    model.AppendItem(item);
  }
  QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
  // Takes out b and c in one step with a single signal, so d moves up to row 1.
  EXPECT_TRUE(model.removeRows(1, 2));
  ASSERT_EQ(model.rowCount(), 2);
  EXPECT_EQ(model.dataStr(1, "first"), QVariant("d"));
  EXPECT_EQ(removed.count(), 1);
  // Two rows from row 1 would now run past the end, and the whole request is refused, not cut down
  // to fit.
  EXPECT_FALSE(model.removeRows(1, 2));
  EXPECT_FALSE(model.removeRows(-1, 1));
  EXPECT_FALSE(model.removeRows(0, 0));
  EXPECT_EQ(model.rowCount(), 2);
  // The call by name succeeds only while the meta-object system knows removeRows with two ints,
  // which QML calls need as well.
  EXPECT_TRUE(QMetaObject::invokeMethod(&model, "removeRows", Q_ARG(int, 0), Q_ARG(int, 1)));
  EXPECT_EQ(model.rowCount(), 1);
  EXPECT_STREQ(model.metaObject()->className(), "DualRoledListModel");
}
