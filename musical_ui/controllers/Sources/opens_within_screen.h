#pragma once

// vell::qt::OpensWithinScreen: a window that opens larger than its screen opens within it.
// Once the window manager has framed the window as it first shows it, the window's size with
// its frame (title bar and borders) is held against the screen's available area (less
// panels): where it is larger, as the main window's 1366 x 768 is on a 1366 x 768 or a
// 1280 x 720 screen, the window is maximized, so that no edge of it lies off the screen. With
// no window manager to frame it (a bare X display, as in a kiosk session) nothing would
// maximize or move it: a window shown unframed that is larger than the available area takes
// that area itself. On a larger screen it keeps its own size. It looks once: what the
// operator does with the window afterwards (restoring it to its size among them) is left
// alone. On the offscreen platform, which has no screen anyone looks at, it does nothing.
//
// Ownership: a child of the window it watches, deleted once it has looked. GUI thread only.

#include <QObject>

class QEvent;
class QWindow;

namespace vell::qt {

class OpensWithinScreen : public QObject {
 public:
  explicit OpensWithinScreen(QWindow* window);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void LookOnceFramed_();
  void Done_();

  QWindow* window_;
};

}  // namespace vell::qt
