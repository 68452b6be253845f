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
// EscapeOutsideText and the message marked with RichMessage (rich_text.h). A notice (Notice)
// shows its text as plain text instead, exactly as given.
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

  // A notice the operator reads beside the work it concerns (a list of edits the player
  // plays otherwise than the log asks): the text is shown as plain text, exactly as given and
  // never as markup, in the wide window, which leaves the program's other windows in use; the
  // heading is the window's title too. The window is shown at once.
  static std::unique_ptr<DialogController> Notice(const std::string& text, const std::string& title, int type,
                                                  QObject* parent, QQmlEngine* engine);

  static const char* const kDocumentUrl;

 public slots:
  void onCheckboxConfirmed();

 private:
  // The window is made with these properties in place before its first layout.
  DialogController(const QVariantMap& windowProperties, int type, QObject* parent, QQmlEngine* engine,
                   std::shared_ptr<vell::AppSettings> settings, bool showCheckbox,
                   const std::string& dialogName, bool makeNeverShowSecret, bool largerWindow,
                   bool acknowledgeCheckbox, const std::string& okCheckboxString);

  std::shared_ptr<vell::AppSettings> settings_;
  QString dialogName_;
};

}  // namespace vell::qt
