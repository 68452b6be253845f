#pragma once

// vell::qt::OscManagerController: the OSC Manager window. It shows whether the
// program accepts incoming OSC, the port it listens on and a working copy of the
// show's OSC destinations; nothing of it reaches the program until OK, which
// hands the new settings and the whole destination list over in one signal.
// Export writes the QLab network patch into a chosen folder.
//
// Ownership: made anew by the main controller at every opening (the old one is
// deleted); owns its window (deleted later) and the destination model; shares
// the player.
//
// Threads: GUI thread only. oscSettingsUpdated carries a list that lives on
// onOkayClicked_'s stack: receivers must take it in a direct connection.
//
// Failures: nothing throws out of a slot. The export reports its outcome through
// information(path, "QLab Export Complete") or error(reason, "QLab Export
// Failed") and writes "Error exporting qlab: ..." on standard error; it never
// leaves a partial file behind.

#include <QString>

#include <memory>

#include "cl/records.h"
#include "osc_settings.h"
#include "qml_controller.h"

class Interface;
class QQmlEngine;

namespace vell {
class NetworkListModel;
}

namespace vell::qt {

namespace osc = vell::osc;

class OscManagerController : public QmlController {
  Q_OBJECT

 public:
  static const char* const kDocumentUrl;

  OscManagerController(QQmlEngine* engine, osc::OscSettings settings,
                       std::shared_ptr<Interface> player, QObject* parent);
  ~OscManagerController() override;

  vell::NetworkListModel* NetworkModel() const { return model_; }
  // The patch file's path for a folder as the chooser gives it (a file URL or a path).
  static QString ExportPath(const QString& folder);

 signals:
  void oscSettingsUpdated(vell::osc::OscSettings settings, CL::NetworkPathVectorT& newNetworks);

 private slots:
  void onOkayClicked_();
  void exportQLab_(QString folder);
  void onCreateNetwork_(QString ip, int port, QString mode, QString name);
  void onEditNetwork_(int index, QString ip, int port, QString mode, QString name,
                      QString networkId);

 private:
  std::shared_ptr<Interface> player_;
  vell::NetworkListModel* model_ = nullptr;
};

}  // namespace vell::qt
