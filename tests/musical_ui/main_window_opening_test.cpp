// The real program's main window as it first opens, under a window manager, on a screen of
// the size the program is run on (tools/lib/under-window-manager; the test runs on 1280x720,
// 1366x768 and 1920x1080 screens). Where the window's 1366x768 with its frame is larger than
// the screen's available area, it opens within that area with the editor bar's Share button
// on the screen; where it fits, it opens at 1366x768.

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickWindow>
#include <QScreen>

#include "shell_on_demo_show_fixture.h"
#include "x_desktop.h"

using namespace shell_test;
using x_desktop::ClientOnScreen;
using x_desktop::Framed;
using x_desktop::SettledFrame;
using x_desktop::XConnection;

namespace {

QString Describe(const QRect& r) { return QString("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height()); }

class MainWindowOpening : public ShellOnTheDemoShow {
 protected:
  void SetUp() override {
    if (QGuiApplication::platformName() != "xcb" || !XConnection())
      GTEST_SKIP() << "needs an X display with a window manager (run through tools/lib/under-window-manager)";
    ShellOnTheDemoShow::SetUp();
  }
};

TEST_F(MainWindowOpening, liesWithinTheScreenAndKeepsItsSizeWhereItFits) {
  const QSize designed(1366, 768);
  ASSERT_TRUE(WaitFor([&] { return Framed(window); })) << "no window manager frames it";
  const QRect frame = SettledFrame(window);
  const QRect client = ClientOnScreen(window);
  const QRect available = window->screen()->availableGeometry();
  const QSize framedDesign = designed + (frame.size() - client.size());
  const bool fits = framedDesign.width() <= available.width() && framedDesign.height() <= available.height();
  SCOPED_TRACE("screen area " + Describe(available).toStdString() + ", window " + Describe(client).toStdString() +
               " in a frame " + Describe(frame).toStdString());

  EXPECT_TRUE(available.contains(frame)) << "the window reaches past the screen's edge";
  if (fits) {
    EXPECT_EQ(client.size(), designed) << "a screen with room for the window keeps its size";
  }

  // The part of the window on the screen, in the window's coordinates.
  const QRectF onScreen =
      QRectF(available.translated(-client.topLeft())).intersected(QRectF(QPointF(0, 0), client.size()));
  auto* share = qobject_cast<QQuickItem*>(Child(window, "edit_share"));
  ASSERT_NE(share, nullptr);
  const QRectF shareArea = share->mapRectToScene(QRectF(0, 0, share->width(), share->height()));
  EXPECT_TRUE(share->isVisible() && onScreen.adjusted(-0.5, -0.5, 0.5, 0.5).contains(shareArea))
      << "Share at " << Describe(shareArea.toRect()).toStdString() << " in a window of which "
      << Describe(onScreen.toRect()).toStdString() << " shows";
}

}  // namespace
