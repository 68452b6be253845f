/*
 * Builds a list model from network destinations and checks what views read from it, what edits
 * change and which id a new destination gets. Each row answers to eight roles, 257 to 264; some
 * give a stored field and one, 259, a line of text put together from address, port and protocol.
 * Edits go in through setData and must show up in that text and in a dataChanged signal. New ids
 * depend on both the row count and the ids present, so adding and removing rows changes the next
 * one.
 */
#include <gtest/gtest.h>

#include <QSignalSpy>

#include "network_list_model.h"

using vell::NetworkItem;
using vell::NetworkListModel;

namespace {

std::vector<CL::NetworkPath> TwoDestinations() {
  // The last argument is the mode: 0 reads as udp, 1 as tcp. The second name has a two-byte UTF-8
  // letter, which shows whether names are decoded as UTF-8.
  return {CL::NetworkPath("NETWORK0", "Lighting Desk", "127.0.0.5", 53000, 0),
          CL::NetworkPath("NETWORK1", "Vid\xC3\xA9o", "127.0.0.6", 9000, 1)};
}

}  // namespace

TEST(NetworkListModel, showsEachDestinationWithItsRolesAndTwoColumns) {
  NetworkListModel model(TwoDestinations());
  ASSERT_EQ(model.rowCount(), 2);
  const QModelIndex first = model.index(0, 0);
  const QModelIndex second = model.index(1, 0);
  EXPECT_EQ(model.data(first, 260), QVariant("Lighting Desk"));
  EXPECT_EQ(model.data(first, 261), QVariant("127.0.0.5"));
  EXPECT_EQ(model.data(first, 262), QVariant("NETWORK0"));
  EXPECT_EQ(model.data(first, 263), QVariant("udp"));
  EXPECT_EQ(model.data(first, 264), QVariant(53000));
  EXPECT_EQ(model.data(first, 258), QVariant("Lighting Desk"));
  EXPECT_EQ(model.data(first, Qt::DisplayRole), QVariant("Lighting Desk"));
  EXPECT_EQ(model.data(first, 259), QVariant("127.0.0.5:53000, UDP"));
  EXPECT_EQ(model.data(first, 257), QVariant(0));
  EXPECT_EQ(model.data(second, 260), QVariant(QString::fromUtf8("Vid\xC3\xA9o")));
  EXPECT_EQ(model.data(second, 263), QVariant("tcp"));
  EXPECT_EQ(model.data(second, 259), QVariant("127.0.0.6:9000, TCP"));
  EXPECT_FALSE(model.data(model.index(2, 0), 260).isValid());
  // 265 is one past the last role.
  EXPECT_FALSE(model.data(first, 265).isValid());

  const QHash<int, QByteArray> roles = model.roleNames();
  EXPECT_EQ(roles.size(), 8);
  EXPECT_EQ(roles.value(262), "networkId");
  EXPECT_EQ(roles.value(264), "port");
  // The meta-object is that of the base class, since NetworkListModel declares no Q_OBJECT of its
  // own.
  EXPECT_STREQ(model.metaObject()->className(), "DualRoledListModel");
}

TEST(NetworkListModel, anyModeButZeroReadsAsTcp) {
  NetworkListModel model({CL::NetworkPath("A", "a", "127.0.0.1", 1, 7)});
  EXPECT_EQ(model.data(model.index(0, 0), 263), QVariant("tcp"));
}

TEST(NetworkListModel, dataStrFindsTheNetworkRolesByName) {
  NetworkListModel model(TwoDestinations());
  // The type is checked apart from the value because QVariant compares numbers across types, so
  // another integer type would pass the next check.
  EXPECT_EQ(model.dataStr(0, "port").typeId(), QMetaType::Int);
  EXPECT_EQ(model.dataStr(0, "port"), QVariant(53000));
  EXPECT_EQ(model.dataStr(1, "networkId"), QVariant("NETWORK1"));
  EXPECT_EQ(model.dataStr(1, "ipAddress"), QVariant("127.0.0.6"));
  EXPECT_EQ(model.dataStr(0, "colour"), QVariant("Lighting Desk"));
  EXPECT_FALSE(model.dataStr(-1, "name").isValid());
  EXPECT_FALSE(model.dataStr(2, "name").isValid());
}

TEST(NetworkListModel, editsChangeTheRowAndTellTheViews) {
  NetworkListModel model(TwoDestinations());
  QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
  EXPECT_TRUE(model.setData(model.index(0, 0), "Sound Desk", 260));
  EXPECT_TRUE(model.setData(model.index(0, 0), 8001, 264));
  EXPECT_TRUE(model.setData(model.index(0, 0), "tcp", 263));
  // The text follows the edits of port and protocol; the address is still the first one.
  EXPECT_EQ(model.data(model.index(0, 0), 259), QVariant("127.0.0.5:8001, TCP"));
  EXPECT_TRUE(model.setData(model.index(0, 0), 5, 257));
  EXPECT_EQ(model.data(model.index(0, 0), 257), QVariant(5));
  EXPECT_EQ(model.data(model.index(0, 0), 258), QVariant("Sound Desk"));
  EXPECT_FALSE(model.setData(model.index(3, 0), "x", 260));
  EXPECT_FALSE(model.setData(model.index(0, 0), "x", 300));
  ASSERT_EQ(changed.count(), 4);
  EXPECT_EQ(changed.at(0).at(2).value<QList<int>>(), QList<int>{260});

  changed.clear();
  // Only row 1 exists among these three, so the calls for 2 and -1 must stay silent.
  model.RowChanged(1);
  model.RowChanged(2);
  model.RowChanged(-1);
  ASSERT_EQ(changed.count(), 1);
  EXPECT_EQ(changed.at(0).at(0).value<QModelIndex>().row(), 1);
  // In dataChanged an empty role list means that any role may have changed, so views read the
  // whole row again.
  EXPECT_TRUE(changed.at(0).at(2).value<QList<int>>().isEmpty());
}

TEST(NetworkListModel, newIdsStartAtTheRowCountAndSkipIdsInUse) {
  NetworkListModel empty({});
  EXPECT_EQ(empty.rowCount(), 0);
  EXPECT_EQ(empty.NewNetworkId(), "NETWORK0");

  NetworkListModel two(TwoDestinations());
  EXPECT_EQ(two.NewNetworkId(), "NETWORK2");

  // One row, so the search starts at 1, finds NETWORK1 taken and goes on to 2. NETWORK0 is free
  // but lies below the start.
  NetworkListModel one({CL::NetworkPath("NETWORK1", "a", "127.0.0.1", 1)});
  EXPECT_EQ(one.NewNetworkId(), "NETWORK2");

  // Ids are compared with case, so network1 does not block NETWORK1.
  NetworkListModel lower({CL::NetworkPath("network1", "a", "127.0.0.1", 1)});
  EXPECT_EQ(lower.NewNetworkId(), "NETWORK1");

  auto added = std::make_shared<NetworkItem>();
  added->networkId = two.NewNetworkId();
  two.AddNetwork(added);
  EXPECT_EQ(two.rowCount(), 3);
  EXPECT_EQ(two.data(two.index(2, 0), 259), QVariant("127.0.0.1:8001, UDP"));
  EXPECT_EQ(two.data(two.index(2, 0), 260), QVariant("Network Destination"));
  EXPECT_EQ(two.NewNetworkId(), "NETWORK3");
  // NETWORK1 and NETWORK2 remain: the search starts at 2, which is taken, and gives 3.
  ASSERT_TRUE(two.removeRows(0, 1));
  EXPECT_EQ(two.NewNetworkId(), "NETWORK3");  // NETWORK2 is still in use
  // Removes NETWORK2 and leaves NETWORK1 alone in the list, so the search starts at 1 and gives 2.
  ASSERT_TRUE(two.removeRows(1, 1));
  EXPECT_EQ(two.NewNetworkId(), "NETWORK2");  // ids of deleted rows come free again
}
