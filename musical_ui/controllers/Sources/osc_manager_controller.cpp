/*
 * Bridges a QML window and a list model. The constructor seeds the window's properties and
 * connects its signals by their string signatures, so these must match the slots' parameter types
 * exactly. The create and edit slots change only model rows, and onOkayClicked_ turns properties
 * and rows back into plain records. Export takes a separate route: it is given the player, not the
 * model, so edits not yet confirmed with OK are not handed to it.
 */
#include "osc_manager_controller.h"

#include <QDir>
#include <QQmlEngine>
#include <QSaveFile>
#include <QUrl>

#include <exception>
#include <iostream>
#include <sstream>
#include <stdexcept>

#include "network_list_model.h"
#include "qlab_patch_writer.h"
#include "vell_player/interface.h"

namespace vell::qt {

const char* const OscManagerController::kDocumentUrl =
    "qrc:/qt/qml/com/brindlewick/musical_ui/qml/OscManager.qml";

OscManagerController::OscManagerController(QQmlEngine* engine,
                                           osc::OscSettings settings,
                                           std::shared_ptr<Interface> player, QObject* parent)
    : QmlController(engine, QUrl(QString::fromLatin1(kDocumentUrl)), parent, true),
      player_(std::move(player)) {
  SetQmlProperty("oscListenPortString", QString::number(settings.listenPort));
  SetQmlProperty("oscEnabled", settings.enabled);

  // Without a player the window starts with an empty list. The model is given no parent here; the
  // destructor deletes it.
  model_ = new vell::NetworkListModel(player_ ? player_->GetNetworks()
                                              : std::vector<CL::NetworkPath>{});
  // The pointer is cast to the base class so that the variant carries the type
  // DualRoledListModel*, not the derived one.
  SetQmlProperty("networkModel", QVariant::fromValue(static_cast<DualRoledListModel*>(model_)));

  ConnectQmlSignal(SIGNAL(okay()), this, SLOT(onOkayClicked_()));
  ConnectQmlSignal(SIGNAL(exportQLab(QString)), this, SLOT(exportQLab_(QString)));
  ConnectQmlSignal(SIGNAL(createNetwork(QString, int, QString, QString)), this,
                   SLOT(onCreateNetwork_(QString, int, QString, QString)));
  ConnectQmlSignal(SIGNAL(editNetwork(int, QString, int, QString, QString, QString)), this,
                   SLOT(onEditNetwork_(int, QString, int, QString, QString, QString)));
}

OscManagerController::~OscManagerController() {
  // The window's list must not read a deleted model while it waits for its own deletion.
  if (GetQmlObject()) SetQmlProperty("networkModel", QVariant());
  delete model_;
  player_.reset();
}

void OscManagerController::onOkayClicked_() {
  const bool enabled = GetQmlProperty("oscEnabled").toBool();
  bool isNumber = false;
  // The whole text must be a decimal number: "8000" gives 8000, while "80a" or an empty field
  // fails and becomes port 0.
  int port = GetQmlProperty("oscListenPortString").toString().toInt(&isNumber, 10);
  if (!isNumber) port = 0;
  const osc::OscSettings settings(enabled, port);

  CL::NetworkPathVectorT networks;
  const int rows = model_->rowCount();
  networks.reserve(static_cast<std::size_t>(rows));
  // The rows are copied in display order, so the receiver gets the destinations in the order of
  // the list.
  for (int row = 0; row < rows; ++row) {
    CL::NetworkPath path;
    path.SetName(model_->dataStr(row, "name").toString().toStdString());
    path.SetNetworkId(model_->dataStr(row, "networkId").toString().toStdString());
    path.port = model_->dataStr(row, "port").toInt();
    path.SetIpAddress(model_->dataStr(row, "ipAddress").toString().toStdString());
    // Only the exact text "tcp" gives 1; any other text, "TCP" included, gives 0.
    path.mode = model_->dataStr(row, "mode").toString() == QLatin1String("tcp") ? 1 : 0;
    networks.push_back(std::move(path));
  }

  // Emitted before the window is hidden, so directly connected receivers have finished by then.
  emit oscSettingsUpdated(settings, networks);
  if (GetQmlObject()) SetVisible(false);
}

QString OscManagerController::ExportPath(const QString& folder) {
  const QString joined = folder + "/" + QString::fromStdString(QLabPatchWriter::FileName());
  const QUrl url(joined);
  // The chooser gives a file URL; a plain path is taken as it stands.
  return url.isLocalFile() ? url.toLocalFile() : joined;
}

void OscManagerController::exportQLab_(QString folder) {
  const QString path = ExportPath(folder);
  try {
    // The patch is built entirely in memory first: if the writer throws, no file has been opened
    // yet.
    QLabPatchWriter writer(player_);
    std::ostringstream patch;
    writer.Write(patch);
    const std::string bytes = patch.str();

    // Written beside the target and renamed over it: a failure leaves what was there.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
      throw std::runtime_error("Cannot write " + path.toStdString() + ": " +
                               file.errorString().toStdString());
    // A short write and a failed commit are treated alike. The new content appears under the
    // target name only when commit succeeds.
    if (file.write(bytes.data(), static_cast<qint64>(bytes.size())) !=
            static_cast<qint64>(bytes.size()) ||
        !file.commit()) {
      // The reason is copied before cancelWriting so that the later call cannot change it. The
      // exception is caught at the end of this same function and becomes the error signal.
      const std::string reason = file.errorString().toStdString();
      file.cancelWriting();
      throw std::runtime_error("Cannot write " + path.toStdString() + ": " + reason);
    }
  } catch (const std::exception& e) {
    std::cerr << "Error exporting qlab: " << e.what() << std::endl;
    emit error(e.what(), "QLab Export Failed");
    return;
  }
  emit information(QDir::toNativeSeparators(path).toStdString(), "QLab Export Complete");
}

void OscManagerController::onCreateNetwork_(QString ip, int port, QString mode, QString name) {
  auto item = std::make_shared<vell::NetworkItem>();
  item->ipAddress = ip;
  item->port = port;
  item->mode = mode;
  item->name = name;
  // The id comes from the model, since the window's createNetwork signal carries none; an edit, by
  // contrast, brings its id along.
  item->networkId = model_->NewNetworkId();
  model_->AddNetwork(item);
}

void OscManagerController::onEditNetwork_(int index, QString ip, int port, QString mode,
                                          QString name, QString networkId) {
  // The index comes from the window, so it is checked against the current row count before a model
  // index is made from it.
  if (index < 0 || index >= model_->rowCount()) {
    std::cerr << "Network destination " << index << " to edit is not in the list; ignored."
              << std::endl;
    return;
  }
  using Roles = vell::NetworkListModel::NetworkRoles;
  const QModelIndex row = model_->index(index, 0);
  model_->setData(row, ip, Roles::IpAddressRole);
  model_->setData(row, port, Roles::PortRole);
  model_->setData(row, mode, Roles::ModeRole);
  model_->setData(row, name, Roles::NameRole);
  model_->setData(row, networkId, Roles::NetworkIdRole);
  // Called after all five roles are set, so whoever reacts to it reads the complete row.
  model_->RowChanged(index);
}

}  // namespace vell::qt
