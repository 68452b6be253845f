#pragma once
// What a bench's child, running the program's application object, looks at in its
// windows: whether the main window shows a song, and the start's messages, closed
// as the operator closes them (the start notice after its acknowledgement box).

#include <QGuiApplication>
#include <QMetaObject>
#include <QWindow>
#include <algorithm>

namespace bench_program {

inline bool MainWindowShown() {
  const QWindowList windows = QGuiApplication::allWindows();
  return std::any_of(windows.begin(), windows.end(), [](QWindow* window) {
    return window->isExposed() && window->property("songTitle").isValid() &&
           !window->property("songTitle").toString().isEmpty();
  });
}

// Closes one open message window; false when none is open.
inline bool CloseOpenMessage() {
  for (QWindow* window : QGuiApplication::allWindows()) {
    if (!window->isVisible() || !window->findChild<QObject*>("dialogHeading")) continue;
    if (QObject* box = window->findChild<QObject*>("acknowledgeCheckbox"); box && box->property("visible").toBool())
      box->setProperty("checked", true);
    if (QObject* ok = window->findChild<QObject*>("okButton")) QMetaObject::invokeMethod(ok, "clicked");
    return true;
  }
  return false;
}

}  // namespace bench_program
