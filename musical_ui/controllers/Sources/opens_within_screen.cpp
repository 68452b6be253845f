#include "opens_within_screen.h"

#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QWindow>

namespace vell::qt {

OpensWithinScreen::OpensWithinScreen(QWindow* window) : QObject(window), window_(window) {
  // The offscreen platform draws for no one and only pretends to frame a window; there
  // the window keeps the size it was made with.
  if (QGuiApplication::platformName() == QLatin1String("offscreen")) {
    deleteLater();
    return;
  }
  // No signal tells of the frame: the window manager moves or sizes the window as it
  // frames it, and the frame is read then.
  for (auto changed : {&QWindow::xChanged, &QWindow::yChanged, &QWindow::widthChanged, &QWindow::heightChanged})
    connect(window_, changed, this, &OpensWithinScreen::LookOnceFramed_);
  connect(window_, &QWindow::visibleChanged, this, &OpensWithinScreen::LookOnceFramed_);
  // A window manager frames a window before it maps it: one that is shown on the screen
  // with no frame has none to frame it.
  window_->installEventFilter(this);
  LookOnceFramed_();
}

bool OpensWithinScreen::eventFilter(QObject* watched, QEvent* event) {
  if (watched != window_ || event->type() != QEvent::Expose || !window_->isExposed()) return false;
  const QScreen* screen = window_->screen();
  if (!screen || !window_->frameMargins().isNull()) return false;
  Done_();
  if (window_->windowStates() & (Qt::WindowMaximized | Qt::WindowFullScreen)) return false;
  const QRect room = screen->availableGeometry();
  if (window_->width() > room.width() || window_->height() > room.height()) window_->setGeometry(room);
  return false;
}

void OpensWithinScreen::LookOnceFramed_() {
  const QScreen* screen = window_->screen();
  if (!screen || !window_->isVisible() || window_->frameMargins().isNull()) return;
  Done_();
  if (window_->windowStates() & (Qt::WindowMaximized | Qt::WindowFullScreen)) return;
  const QSize framed = window_->size().grownBy(window_->frameMargins());
  const QSize room = screen->availableGeometry().size();
  if (framed.width() > room.width() || framed.height() > room.height()) window_->showMaximized();
}

void OpensWithinScreen::Done_() {
  disconnect(window_, nullptr, this, nullptr);
  window_->removeEventFilter(this);
  deleteLater();
}

}  // namespace vell::qt
