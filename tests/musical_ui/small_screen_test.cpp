// The real program on a 1366x768 screen, the smallest it is made for, under a window
// manager (tools/lib/under-window-manager runs this program on a screen of that size).
// The screen leaves less than 1366x768 for the main window once its title bar is
// drawn: maximized, the window must still lie whole on the screen with every line of
// its Music Edit and Score tabs in view.

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickWindow>
#include <QScreen>

#include <memory>

#include "controls_in_view.h"
#include "shell_on_demo_show_fixture.h"
#include "x_desktop.h"

using namespace shell_test;
using x_desktop::ClientOnScreen;
using x_desktop::Framed;
using x_desktop::FrameOnScreen;
using x_desktop::XConnection;

namespace {

bool OnAnXDisplay() { return QGuiApplication::platformName() == "xcb" && XConnection(); }

// Waits until the window manager has stopped moving the frame.
QRect SettledFrame(QWindow* window) {
  QRect frame = FrameOnScreen(window);
  for (int quiet = 0, waited = 0; quiet < 300 && waited < 5000; waited += 50) {
    QTest::qWait(50);
    const QRect now = FrameOnScreen(window);
    quiet = now == frame ? quiet + 50 : 0;
    frame = now;
  }
  return frame;
}

QString Describe(const QRect& r) { return QString("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height()); }

class MainWindowOnASmallScreen : public ShellOnTheDemoShow {
 protected:
  void SetUp() override {
    if (!OnAnXDisplay()) GTEST_SKIP() << "needs an X display with a window manager (run through tools/lib/under-window-manager)";
    ShellOnTheDemoShow::SetUp();
  }

  QQuickItem* ModeTab(const QString& text) {
    for (auto* tab : Child(window, "modeBar")->findChildren<QQuickItem*>())
      if (tab->inherits("QQuickTabButton") && tab->property("text").toString() == text) return tab;
    return nullptr;
  }
};

TEST_F(MainWindowOnASmallScreen, maximizedItLiesOnTheScreenWithEveryLineOfBothTabsInView) {
  const QRect screen = window->screen()->geometry();
  ASSERT_EQ(screen.size(), QSize(1366, 768)) << "the display is not the small screen this test is about";
  ASSERT_TRUE(WaitFor([&] { return Framed(window); })) << "no window manager frames it";
  window->showMaximized();  // as the title bar's button asks the window manager
  ASSERT_TRUE(WaitFor([&] { return (window->windowStates() & Qt::WindowMaximized) != 0; }));
  const QRect frame = SettledFrame(window);
  EXPECT_TRUE(screen.contains(frame)) << "the frame lies at " << Describe(frame).toStdString() << " on a screen of "
                                      << Describe(screen).toStdString();

  const struct {
    const char* tab;
    const char* lastLine;  // the line at the foot of the tab
  } tabs[] = {{"Music Edit", "editPanel"}, {"Score", "pageText"}};
  for (const auto& shown : tabs) {
    SCOPED_TRACE(shown.tab);
    QQuickItem* tab = ModeTab(shown.tab);
    ASSERT_NE(tab, nullptr);
    Click(window, tab);
    ASSERT_TRUE(WaitFor([&] { return tab->property("checked").toBool(); }));
    QTest::qWait(300);  // the tab's pages load and lay out
    // The part of the window on the screen, in the window's coordinates.
    const QRect client = ClientOnScreen(window);
    const QRectF onScreen = QRectF(screen.translated(-client.topLeft())).intersected(QRectF(QPointF(0, 0), client.size()));
    auto* foot = qobject_cast<QQuickItem*>(Child(window, shown.lastLine));
    const QRectF footArea = foot->mapRectToScene(QRectF(0, 0, foot->width(), foot->height()));
    EXPECT_TRUE(foot->isVisible() && onScreen.adjusted(-0.5, -0.5, 0.5, 0.5).contains(footArea))
        << shown.lastLine << " \"" << foot->property("text").toString().toStdString() << "\" at "
        << Describe(footArea.toRect()).toStdString() << " in a window of which " << Describe(onScreen.toRect()).toStdString()
        << " shows";
    const QStringList outside = ControlsOutside(window, onScreen);
    EXPECT_TRUE(outside.isEmpty()) << outside.size() << " controls off the screen, among them: "
                                   << outside.mid(0, 6).join("; ").toStdString();
  }
  EXPECT_TRUE(Child(window, "pageText")->property("text").toString().startsWith("Page "));
}

}  // namespace
