#pragma once

// vell::qt::AboutWindowController wraps the About popup (an AboutWindow item the main window
// holds; not owned), fills in version, build tag and logo, and opens a fresh acknowledgements
// window each time the user asks for it. It owns at most one acknowledgements controller.
//
// vell::qt::AcknowledgementsWindowController creates and owns an AcknowledgementsWindow, which
// shows at once, and loads the acknowledgements text (a UTF-8 resource or file) into it; an
// unreadable file shows "Error: Unable to Load Acknowledgements." instead.
//
// GUI thread only; nothing throws.

#include "qml_controller.h"

#include <memory>

namespace vell::qt {

class AcknowledgementsWindowController : public QmlController {
 public:
  AcknowledgementsWindowController(QObject* parent, QQmlEngine* engine,
                                   const QString& acknowledgementsPath);

  static const char* const kDocumentUrl;
};

class AboutWindowController : public QmlController {
  Q_OBJECT

 public:
  AboutWindowController(QObject* aboutItem, QQmlEngine* engine, const QString& version,
                        const QString& logoSource, const QString& acknowledgementsPath,
                        const QString& versionIdentifier);
  ~AboutWindowController() override;

  // The current acknowledgements window's controller, or null before the first request.
  AcknowledgementsWindowController* GetAcknowledgementsController() const {
    return acknowledgements_.get();
  }

 protected slots:
  void AcknowledgementsClicked();

 private:
  std::unique_ptr<AcknowledgementsWindowController> acknowledgements_;
  QString acknowledgementsPath_;
};

}  // namespace vell::qt
