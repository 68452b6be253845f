#include "musical_app.h"

#include "launcher.h"
#include "console_switch.h"
#include "error_log_writer.h"
#include "player_factory.h"

#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickStyle>
#include <QtQml/qqmlextensionplugin.h>

#include <exception>
#include <filesystem>
#include <fstream>
#include <string>

Q_IMPORT_QML_PLUGIN(com_brindlewick_vell_uiPlugin)
Q_IMPORT_QML_PLUGIN(com_brindlewick_arbor_deck2_uiPlugin)
Q_IMPORT_QML_PLUGIN(com_brindlewick_musical_uiPlugin)

namespace vell::qt {

MusicalApp::MusicalApp(int& argc, char** argv, std::unique_ptr<vell::PlayerFactory>& factory)
    : QObject(nullptr) {
  // The shared images ("qrc:/images/...") and the QML modules are linked in as resource
  // objects, which register themselves before main runs.

  // Diagnostics always reach standard output and error on Linux; the switch needs no console.
  (void)HasConsoleSwitch(argc, argv);

  QString versionText;
  std::string dataFolder;
  std::string displayName;
  try {
    versionText = factory->GetVersionText() + " - " + factory->GetBuildTag();
    dataFolder = factory->GetDataFolder();
    displayName = factory->displayName.toStdString();

    QQuickStyle::setStyle("Basic");
    QGuiApplication::setHighDpiScaleFactorRoundingPolicy(
        Qt::HighDpiScaleFactorRoundingPolicy::PassThrough);
    application_ = std::make_unique<QGuiApplication>(argc, argv);

    engine_ = std::make_unique<QQmlApplicationEngine>();
    // Qt 6.4 has no default ":/qt/qml" import path; the modules live there.
    engine_->addImportPath("qrc:/qt/qml");
    QObject::connect(engine_.get(), &QQmlApplicationEngine::quit, engine_.get(),
                     &QCoreApplication::quit, Qt::DirectConnection);

    launcher_ = std::make_unique<Launcher>(engine_.get(), std::move(factory), nullptr);

    exitStatus_ = QGuiApplication::exec();
    // A start-up that failed ends with its own status, whatever else ended the loop.
    if (launcher_->ExitStatus() != 0) exitStatus_ = launcher_->ExitStatus();
  } catch (const std::exception& e) {
    endedByException_ = true;
    ErrorLogWriter::WriteFile(dataFolder, displayName, versionText.toLocal8Bit().toStdString(), e);
  }
}

MusicalApp::~MusicalApp() {
  launcher_.reset();
  // The windows the launcher's controllers leave to deferred deletion (the main window and
  // whatever is open over it) go now, while their engine is still there: once the event
  // loop has ended nothing else would delete them.
  if (application_) QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  engine_.reset();
  application_.reset();
}

}  // namespace vell::qt
