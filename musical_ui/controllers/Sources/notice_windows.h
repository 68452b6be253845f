#pragma once

// vell::qt::NoticeWindows: the loaded show's notices (edits the player plays otherwise than
// the log asks), each in a message window of its own over the main window, open beside it
// until the operator closes it; several may be open at once. The text is shown as given,
// plain text.
//
// The windows belong to the main window and use its engine: they go when the main window's
// controller destroys this object, or with the main window itself, never later.
//
// Ownership: the main window's controller owns it; it owns the notices' controllers.
// GUI thread only; nothing here throws.

#include <memory>
#include <string>
#include <vector>

class QObject;
class QQmlEngine;

namespace vell::qt {

class DialogController;

class NoticeWindows {
 public:
  NoticeWindows(QQmlEngine* engine, QObject* mainWindow);
  ~NoticeWindows();

  NoticeWindows(const NoticeWindows&) = delete;
  NoticeWindows& operator=(const NoticeWindows&) = delete;

  void Open(const std::string& title, const std::string& text);

 private:
  QQmlEngine* engine_;
  QObject* mainWindow_;
  std::vector<std::unique_ptr<DialogController>> notices_;
};

}  // namespace vell::qt
