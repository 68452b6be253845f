#pragma once
// vell::NetworkListModel: the show's OSC network destinations as a list model,
// a working copy made from the player's list (nothing reaches the player until
// the OSC Manager hands the whole list back). Rows are vell::NetworkItem; roles
// are the base's three plus 260 "name", 261 "ipAddress", 262 "networkId",
// 263 "mode", 264 "port" (the numbers are fixed: the OSC event tool reads 262).
// GUI thread only; no Qt parent, deleted by the controller that made it.
#include <QString>
#include <vector>

#include "cl/records.h"
#include "dual_roled_list_model.h"

namespace vell {

class NetworkItem : public DualRoleItem {
 public:
  QString first() override;
  // "<ipAddress>:<port>, <MODE>", e.g. "127.0.0.1:8001, UDP".
  QString second() override;

  int port = 8001;
  QString name = "Network Destination";
  QString ipAddress = "127.0.0.1";
  QString networkId;
  QString mode = "udp";
};

class NetworkListModel : public DualRoledListModel {
 public:
  enum NetworkRoles { NameRole = SecondRole + 1, IpAddressRole, NetworkIdRole, ModeRole, PortRole };

  explicit NetworkListModel(const std::vector<CL::NetworkPath>& networks);

  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
  QHash<int, QByteArray> roleNames() const override;

  void AddNetwork(std::shared_ptr<DualRoleItem> item);
  // Tells the views that every role of the row may have changed.
  void RowChanged(int row);
  // "NETWORK<n>" for the lowest n from the row count up that no row uses.
  QString NewNetworkId();

 private:
  NetworkItem* NetworkAt(int row) const;
};

}  // namespace vell
