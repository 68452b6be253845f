#pragma once

// vell::qt::DialogController shows one message in the module's FlatDialogWindow: a modal window
// with an icon for its type, a heading, the message, an OK button and two optional boxes
// ("Do not show again", remembered per dialog name in the application settings, and an
// acknowledgement box that must be ticked before OK can be clicked).
//
// The window is created owned, as a child of the given parent (the window it opens over), and
// is deleted (deferred) when the controller is destroyed. When the settings say the dialog
// name is not to be shown again, the window stays hidden and unconnected.
//
// The message is rendered as rich text with clickable links: text that comes from outside the
// program (exception texts, server messages, names) must be escaped by the caller with
// EscapeOutsideText and the message marked with RichMessage (rich_text.h).
//
// GUI thread only. Nothing here throws; a window that cannot be created is reported on
// standard error by the base and the controller stays without one.

#include "qml_controller.h"

#include <memory>
#include <string>

namespace vell {
class AppSettings;
}

namespace vell::qt {

class DialogController : public QmlController {
  Q_OBJECT

 public:
  // type: 0 error, 1 warning, anything else info.
  DialogController(const std::string& text, const std::string& title, int type, QObject* parent,
                   QQmlEngine* engine, std::shared_ptr<vell::AppSettings> settings,
                   bool showCheckbox, const std::string& dialogName, bool makeNeverShowSecret,
                   bool largerWindow, bool acknowledgeCheckbox,
                   const std::string& okCheckboxString);
  DialogController(const std::string& text, const std::string& title, int type, QObject* parent,
                   QQmlEngine* engine);

  static const char* const kDocumentUrl;

 public slots:
  void onCheckboxConfirmed();

 private:
  std::shared_ptr<vell::AppSettings> settings_;
  QString dialogName_;
};

}  // namespace vell::qt
