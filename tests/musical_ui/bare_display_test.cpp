// The real program's main window on a bare X display of 1280x720 with no window manager, as
// in a kiosk session (tools/lib/on-bare-x-display): nothing frames, maximizes or moves the
// window there, so it must open within the screen by itself. What the screen shows is read
// from the display's framebuffer: the editor bar's Share button and the Event List are on
// the screen as the window draws them, the Event List ending at the window's right edge.

#include <gtest/gtest.h>

#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QQuickItem>
#include <QQuickWindow>
#include <QScreen>
#include <QtEndian>

#include <cstdlib>
#include <string>

#include "shell_on_demo_show_fixture.h"
#include "x_desktop.h"

using namespace shell_test;
using x_desktop::ClientOnScreen;
using x_desktop::Framed;
using x_desktop::XConnection;

namespace {

QString Describe(const QRectF& r) { return QString("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height()); }

// The screen as the X server holds it: Xvfb's framebuffer file (XWD, 24-bit colour in
// 32-bit pixels), or a null image when it cannot be read.
QImage Framebuffer() {
  QFile file(qEnvironmentVariable("VELL_FRAMEBUFFER_DIR") + "/Xvfb_screen0");
  if (!file.open(QIODevice::ReadOnly)) return {};
  const QByteArray bytes = file.readAll();
  if (bytes.size() < 100) return {};
  const auto field = [&](int index) { return qFromBigEndian<quint32>(bytes.constData() + 4 * index); };
  const quint32 headerSize = field(0), width = field(4), height = field(5), byteOrder = field(7),
                bitsPerPixel = field(11), bytesPerLine = field(12), colours = field(19);
  const qint64 start = qint64(headerSize) + qint64(colours) * 12;
  if (bitsPerPixel != 32 || start + qint64(bytesPerLine) * height > bytes.size()) return {};
  QImage image(int(width), int(height), QImage::Format_RGB32);
  for (quint32 y = 0; y < height; ++y) {
    const char* row = bytes.constData() + start + qint64(y) * bytesPerLine;
    for (quint32 x = 0; x < width; ++x) {
      const quint32 pixel = byteOrder == 0 ? qFromLittleEndian<quint32>(row + 4 * x) : qFromBigEndian<quint32>(row + 4 * x);
      image.setPixel(int(x), int(y), pixel | 0xff000000u);
    }
  }
  return image;
}

// The share of the pixels of `area` (in the window) that the screen shows as the window
// draws them, the window's client lying at `client` on the screen.
double ShownAsDrawn(const QImage& drawn, const QImage& screen, const QRect& client, const QRect& area) {
  int same = 0, all = 0;
  for (int y = area.top(); y <= area.bottom(); ++y)
    for (int x = area.left(); x <= area.right(); ++x) {
      ++all;
      const QPoint onScreen = client.topLeft() + QPoint(x, y);
      if (!screen.rect().contains(onScreen) || !drawn.rect().contains(x, y)) continue;
      const QRgb a = drawn.pixel(x, y), b = screen.pixel(onScreen);
      if (std::abs(qRed(a) - qRed(b)) <= 8 && std::abs(qGreen(a) - qGreen(b)) <= 8 && std::abs(qBlue(a) - qBlue(b)) <= 8)
        ++same;
    }
  return all ? double(same) / all : 0;
}

class MainWindowOnABareDisplay : public ShellOnTheDemoShow {
 protected:
  void SetUp() override {
    if (QGuiApplication::platformName() != "xcb" || !XConnection() || qEnvironmentVariableIsEmpty("VELL_FRAMEBUFFER_DIR"))
      GTEST_SKIP() << "needs a bare X display with its framebuffer (run through tools/lib/on-bare-x-display)";
    ShellOnTheDemoShow::SetUp();
  }
};

TEST_F(MainWindowOnABareDisplay, opensWithinTheScreenWithShareAndTheEventListOnIt) {
  const QRect screen = window->screen()->geometry();
  ASSERT_EQ(screen.size(), QSize(1280, 720)) << "the display is not the screen this test is about";
  ASSERT_FALSE(Framed(window)) << "a window manager framed the window";
  // The window as the X server holds it, once nothing moves it any more.
  QRect client = ClientOnScreen(window);
  for (int still = 0, turns = 0; still < 5 && turns < 100; ++turns) {
    QTest::qWait(100);
    const QRect now = ClientOnScreen(window);
    still = now == client ? still + 1 : 0;
    client = now;
  }
  EXPECT_TRUE(screen.contains(client)) << "the window lies at " << Describe(client).toStdString() << " on a screen of "
                                       << Describe(screen).toStdString();

  QTest::qWait(500);  // the frame of the settled size is drawn
  const QImage drawn = window->grabWindow();
  const QImage shown = Framebuffer();
  ASSERT_FALSE(shown.isNull()) << "the display's framebuffer cannot be read";
  ASSERT_EQ(shown.size(), screen.size());
  for (const char* name : {"edit_share", "eventList"}) {
    SCOPED_TRACE(name);
    auto* item = qobject_cast<QQuickItem*>(Child(window, name));
    ASSERT_NE(item, nullptr);
    ASSERT_TRUE(item->isVisible());
    const QRectF area = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
    EXPECT_TRUE(QRectF(QPointF(0, 0), QSizeF(client.size())).contains(area))
        << "at " << Describe(area).toStdString() << " in a window of " << client.width() << "x"
        << client.height();
    // The Event List is the last column: it ends at the window's right edge, not past it.
    if (std::string(name) == "eventList") EXPECT_EQ(area.right(), client.width());
    const QRectF onScreen = area.translated(client.topLeft());
    EXPECT_TRUE(QRectF(screen).contains(onScreen))
        << "at " << Describe(onScreen).toStdString() << " on the screen, the window at "
        << Describe(client).toStdString();
    EXPECT_GE(ShownAsDrawn(drawn, shown, client, area.toRect().intersected(QRect(QPoint(0, 0), drawn.size()))), 0.95)
        << "the screen does not show it as the window draws it";
  }
}

}  // namespace
