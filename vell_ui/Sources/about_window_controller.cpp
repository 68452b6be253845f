/*
 * Fills the About item's properties and, on its acknowledgementsClicked signal, builds a
 * controller whose constructor creates the acknowledgements window and loads its text.
 */
#include "about_window_controller.h"

#include <QFile>
#include <QTextStream>

namespace vell::qt {

const char* const AcknowledgementsWindowController::kDocumentUrl =
    "qrc:/qt/qml/com/brindlewick/vell_ui/qml/AcknowledgementsWindow.qml";

AcknowledgementsWindowController::AcknowledgementsWindowController(
    QObject* parent, QQmlEngine* engine, const QString& acknowledgementsPath)
    : QmlController(engine, QUrl(QString::fromLatin1(kDocumentUrl)), parent, true) {
  // Without a created QML object there is nothing to show the text in, so the file is not read.
  if (qmlObject_.isNull()) {
    return;
  }
  QFile file(acknowledgementsPath);
  if (file.open(QIODevice::ReadOnly | QIODevice::Text)) {
    QTextStream stream(&file);
    // Set before readAll, since the text is decoded as it is read.
    stream.setEncoding(QStringConverter::Utf8);
    SetQmlProperty("acknowledgementText", stream.readAll());
  } else {
    SetQmlProperty("acknowledgementText", QStringLiteral("Error: Unable to Load Acknowledgements."));
  }
}

AboutWindowController::AboutWindowController(QObject* aboutItem, QQmlEngine* engine,
                                             const QString& version, const QString& logoSource,
                                             const QString& acknowledgementsPath,
                                             const QString& versionIdentifier)
    : QmlController(aboutItem, engine), acknowledgementsPath_(acknowledgementsPath) {
  // The signal is declared in QML and has no C++ member to point to, so it is connected by its
  // text; a wrong spelling shows only at run time.
  ConnectQmlSignal(SIGNAL(acknowledgementsClicked()), this, SLOT(AcknowledgementsClicked()));
  SetQmlProperty("version", version);
  SetQmlProperty("versionIdentifier", versionIdentifier);
  SetQmlProperty("logoSource", QUrl(logoSource));
}

AboutWindowController::~AboutWindowController() = default;

// Every click reads the file again. After the swap, fresh holds the earlier controller, or null on
// the first click, and destroys it on return.
void AboutWindowController::AcknowledgementsClicked() {
  auto fresh = std::make_unique<AcknowledgementsWindowController>(qmlObject_.data(), engine_,
                                                                  acknowledgementsPath_);
  // The previous window's controller goes after the new one exists; its window is deleted
  // later in the event loop.
  acknowledgements_.swap(fresh);
}

}  // namespace vell::qt
