#pragma once

// vell::qt::MinimumSizeWithinScreen keeps a window's minimum size within the room its screen
// leaves: the screen's available area (less panels) less the window manager's frame round the
// window (title bar and borders). Where the room is at least the minimum the window's document
// gives (the main window's 1366 x 768), that minimum stands; on a smaller screen, such as a
// 1366 x 768 one under a title bar and a panel, the minimum becomes the room, so that the window
// fits whole when maximized and its content is laid out to what shows.
//
// The frame is known once the window manager has framed the window; the minimum follows it,
// the screen and the screen's available area as they change. The window's size is left alone.
//
// Ownership: a child of the window it watches. GUI thread only.

#include <QMetaObject>
#include <QObject>
#include <QSize>

class QScreen;
class QWindow;

namespace vell::qt {

class MinimumSizeWithinScreen : public QObject {
 public:
  explicit MinimumSizeWithinScreen(QWindow* window);

 private:
  void FollowScreen_(QScreen* screen);
  void Update_();

  QWindow* window_;
  QSize designMinimum_;
  QMetaObject::Connection screenArea_;
};

}  // namespace vell::qt
