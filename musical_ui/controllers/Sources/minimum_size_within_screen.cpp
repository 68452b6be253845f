#include "minimum_size_within_screen.h"

#include <QScreen>
#include <QWindow>

namespace vell::qt {

MinimumSizeWithinScreen::MinimumSizeWithinScreen(QWindow* window)
    : QObject(window), window_(window), designMinimum_(window->minimumSize()) {
  connect(window_, &QWindow::screenChanged, this, &MinimumSizeWithinScreen::FollowScreen_);
  // No signal tells of the frame: it is read again whenever the window manager moves,
  // resizes, shows or maximizes the window, which it does as it frames it.
  for (auto changed : {&QWindow::xChanged, &QWindow::yChanged, &QWindow::widthChanged, &QWindow::heightChanged})
    connect(window_, changed, this, &MinimumSizeWithinScreen::Update_);
  connect(window_, &QWindow::visibleChanged, this, &MinimumSizeWithinScreen::Update_);
  connect(window_, &QWindow::windowStateChanged, this, &MinimumSizeWithinScreen::Update_);
  FollowScreen_(window_->screen());
}

void MinimumSizeWithinScreen::FollowScreen_(QScreen* screen) {
  disconnect(screenArea_);
  if (screen)
    screenArea_ = connect(screen, &QScreen::availableGeometryChanged, this, &MinimumSizeWithinScreen::Update_);
  Update_();
}

void MinimumSizeWithinScreen::Update_() {
  const QScreen* screen = window_->screen();
  if (!screen) return;
  const QSize room = screen->availableGeometry().size().shrunkBy(window_->frameMargins());
  const QSize minimum = designMinimum_.boundedTo(room);
  if (minimum.isValid() && window_->minimumSize() != minimum) window_->setMinimumSize(minimum);
}

}  // namespace vell::qt
