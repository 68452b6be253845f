/*
 * Copies network records into list items and adds five network roles to the three of the base
 * model. Reads and writes first look for a network item and one of the added roles, and otherwise
 * fall through to the base class. The display texts are computed from the item's fields on each
 * read, so they are not stored separately. Editing a row changes only this copy, not the records
 * passed to the constructor.
 */
#include "network_list_model.h"

namespace vell {

QString NetworkItem::first() { return name; }

QString NetworkItem::second() { return ipAddress + ":" + QString::number(port) + ", " + mode.toUpper(); }

NetworkListModel::NetworkListModel(const std::vector<CL::NetworkPath>& networks) {
  for (const CL::NetworkPath& network : networks) {
    auto item = std::make_shared<NetworkItem>();
    item->name = QString::fromStdString(network.Name());
    item->ipAddress = QString::fromStdString(network.IpAddress());
    item->port = network.port;
    item->networkId = QString::fromStdString(network.NetworkId());
    // Any non-zero mode number becomes "tcp"; only 0 gives "udp".
    item->mode = network.mode != 0 ? "tcp" : "udp";
    item->value = 0;
    AppendItem(item);
  }
}

// Gives null for a row outside the list and also for an item of another class, which AddNetwork
// accepts; callers must check.
NetworkItem* NetworkListModel::NetworkAt(int row) const {
  return IsRow(row) ? dynamic_cast<NetworkItem*>(&ItemAt(row)) : nullptr;
}

QVariant NetworkListModel::data(const QModelIndex& index, int role) const {
  if (!IsRow(index.row())) return {};
  const NetworkItem* item = NetworkAt(index.row());
  if (item != nullptr) {
    switch (role) {
      case NameRole: return item->name;
      case IpAddressRole: return item->ipAddress;
      case NetworkIdRole: return item->networkId;
      case ModeRole: return item->mode;
      case PortRole: return item->port;
      default: break;
    }
  }
  return DualRoledListModel::data(index, role);
}

bool NetworkListModel::setData(const QModelIndex& index, const QVariant& value, int role) {
  if (!IsRow(index.row())) return false;
  NetworkItem* item = NetworkAt(index.row());
  // The range test relies on the added roles being consecutive, from 260 to 264. Role 258, for
  // example, goes to the base and writes firstText, which a network item's first() does not read.
  if (item == nullptr || role < NameRole || role > PortRole) return DualRoledListModel::setData(index, value, role);
  switch (role) {
    case NameRole: item->name = value.toString(); break;
    case IpAddressRole: item->ipAddress = value.toString(); break;
    case NetworkIdRole: item->networkId = value.toString(); break;
    case ModeRole: item->mode = value.toString(); break;
    case PortRole: item->port = value.toInt(); break;
  }
  emit dataChanged(index, index, {role});
  return true;
}

QHash<int, QByteArray> NetworkListModel::roleNames() const {
  QHash<int, QByteArray> names = DualRoledListModel::roleNames();
  names.insert({{NameRole, "name"}, {IpAddressRole, "ipAddress"}, {NetworkIdRole, "networkId"},
                {ModeRole, "mode"}, {PortRole, "port"}});
  return names;
}

void NetworkListModel::AddNetwork(std::shared_ptr<DualRoleItem> item) { AppendItem(std::move(item)); }

void NetworkListModel::RowChanged(int row) {
  if (!IsRow(row)) return;
  // Without a role list the signal means all roles, including the texts computed from name,
  // address, port and mode.
  emit dataChanged(index(row, 0), index(row, 0));
}

QString NetworkListModel::NewNetworkId() {
  // Starting at the row count usually succeeds at once, but removals can leave higher numbers in
  // use. With three rows NETWORK0, NETWORK1 and NETWORK3, the search starts at 3, finds it taken
  // and returns NETWORK4. It ends because the rows are finite.
  for (int n = rowCount();; ++n) {
    const QString candidate = "NETWORK" + QString::number(n);
    bool used = false;
    for (int row = 0; row < rowCount() && !used; ++row) {
      const NetworkItem* item = NetworkAt(row);
      used = item != nullptr && item->networkId == candidate;
    }
    if (!used) return candidate;
  }
}

}  // namespace vell
