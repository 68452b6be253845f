// Message dialogs on a desktop: on an X display with a window manager
// (tools/lib/under-window-manager runs this program). A message that holds the
// focus over another open modal window (a manager, a tool) is replaced or closed by
// its owner while it is shown, as a newer message replaces an open one. The
// program must go on living, and no native window of the message may stay behind.
// A message of any length opens whole on the screen, its OK in view: a long one
// scrolls inside the window, and a word longer than the line breaks inside it.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QGuiApplication>
#include <QPointer>
#include <QQuickItem>
#include <QScreen>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>

#include "dialog_controller.h"
#include "x_desktop.h"

Q_IMPORT_QML_PLUGIN(com_brindlewick_vell_uiPlugin)

namespace {

using x_desktop::ClientOnScreen;
using x_desktop::Framed;
using x_desktop::FrameOnScreen;
using x_desktop::XConnection;
using x_desktop::XReply;

// Native windows of this process that the window manager does not hold: the ones
// it frames hang below its frames, so what hangs directly on the root is unshown.
int UnshownWindowsOfThisProcess() {
  xcb_connection_t* connection = XConnection();
  const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
  const xcb_atom_t pidAtom = x_desktop::Atom("_NET_WM_PID");
  XReply<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(connection, xcb_query_tree(connection, root), nullptr),
                                      &std::free);
  if (!tree) return -1;
  int found = 0;
  const xcb_window_t* children = xcb_query_tree_children(tree.get());
  for (int i = 0; i < xcb_query_tree_children_length(tree.get()); ++i) {
    XReply<xcb_get_property_reply_t> pid(
        xcb_get_property_reply(connection,
                               xcb_get_property(connection, 0, children[i], pidAtom, XCB_ATOM_CARDINAL, 0, 1),
                               nullptr),
        &std::free);
    if (pid && xcb_get_property_value_length(pid.get()) == 4 &&
        *static_cast<const quint32*>(xcb_get_property_value(pid.get())) ==
            static_cast<quint32>(QCoreApplication::applicationPid()))
      ++found;
  }
  return found;
}

QQuickWindow* WindowOf(const vell::qt::QmlController& controller) {
  return qobject_cast<QQuickWindow*>(controller.GetQmlObject());
}

template <typename Condition>
bool WaitFor(Condition condition, int timeoutMs) {
  for (int waited = 0; !condition(); waited += 20) {
    if (waited > timeoutMs) return false;
    QTest::qWait(20);
  }
  return true;
}

}  // namespace

TEST(MessagesOnADesktop, aMessageDeletedWhileItHoldsTheFocusOverAnotherModalWindowLeavesNothingBehind) {
  if (QGuiApplication::platformName() != "xcb" || !XConnection())
    GTEST_SKIP() << "needs an X display with a window manager (run through tools/lib/under-window-manager)";
  QQmlEngine engine;
  engine.addImportPath("qrc:/qt/qml");
  // Open beneath, as a manager window or a tool is while its messages come.
  vell::qt::DialogController beneath("The show's settings are open.", "Settings", 2, nullptr, &engine);
  ASSERT_NE(WindowOf(beneath), nullptr);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(WindowOf(beneath)));

  const struct {
    const char* title;
    const char* text;
  } messages[] = {{"OSC Server Error", "The port is in use."},
                  {"Playback Error", "The song cannot play."},
                  {"Edit Failed", "The edit could not be completed."}};
  for (const auto& shown : messages) {
    SCOPED_TRACE(shown.title);
    auto message = std::make_unique<vell::qt::DialogController>(shown.text, shown.title, 0, nullptr, &engine);
    const QPointer<QQuickWindow> window = WindowOf(*message);
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    window->requestActivate();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window)) << "the message takes the focus, as a new one does";

    message.reset();  // its owner replaces it with the next one, or is done with it
    ASSERT_TRUE(WaitFor([&] { return window.isNull(); }, 5000));
    // The window manager's events for the windows keep coming meanwhile.
    QTest::qWait(300);
    EXPECT_EQ(UnshownWindowsOfThisProcess(), 0) << "a native window of the deleted message stayed behind";
  }
  EXPECT_TRUE(WindowOf(beneath)->isVisible());
}

TEST(MessagesOnADesktop, aMessageOfAnyLengthOpensWholeOnTheScreenWithOkInView) {
  if (QGuiApplication::platformName() != "xcb" || !XConnection())
    GTEST_SKIP() << "needs an X display with a window manager (run through tools/lib/under-window-manager)";
  QQmlEngine engine;
  engine.addImportPath("qrc:/qt/qml");
  QString skipped = "The newest edit logs cannot be read:";
  for (int log = 1; log <= 20; ++log)
    skipped += QString("<br><br>&quot;Arbor Players-Demo Musical-2.%1.logdata&quot;: invalid JSON at offset 4096 "
                      "(the file ends inside a string).").arg(log);
  skipped += "<br><br>The show opened with the newest log that reads. The unreadable files were left as they are.";
  const struct {
    const char* title;
    QString text;
    bool scrolls;
  } messages[] = {
      {"OSC Server Error", "The port is in use.", false},
      {"Export Failed",
       "The event log could not be written to "
       "/home/operator/Documents/Event_Log_Export_2026-12-16_Demo_Musical_Arbor_Players_Final.pdf: permission denied.",
       false},
      {"Edit Log Skipped", "<qt>" + skipped + "</qt>", true},
  };
  for (const auto& shown : messages) {
    SCOPED_TRACE(shown.title);
    vell::qt::DialogController message(shown.text.toStdString(), shown.title, 1, nullptr, &engine);
    QQuickWindow* window = WindowOf(message);
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    ASSERT_TRUE(WaitFor([&] { return Framed(window); }, 5000)) << "no window manager frames it";
    QTest::qWait(200);  // the window manager's placement settles

    const QRect available = window->screen()->availableGeometry();
    const QRect frame = FrameOnScreen(window);
    const QRect client = ClientOnScreen(window);
    EXPECT_TRUE(available.contains(frame)) << "frame " << frame.x() << "," << frame.y() << " " << frame.width() << "x"
                                           << frame.height() << " on a screen of " << available.height();
    EXPECT_EQ(client.height(), window->height());

    auto* text = window->findChild<QQuickItem*>("dialogMessage");
    auto* ok = window->findChild<QQuickItem*>("okButton");
    ASSERT_TRUE(text && ok);
    const QRectF okInWindow = ok->mapRectToScene(QRectF(0, 0, ok->width(), ok->height()));
    EXPECT_TRUE(QRectF(0, 0, client.width(), client.height()).contains(okInWindow)) << "OK lies outside the window";
    EXPECT_TRUE(QRectF(available).contains(okInWindow.translated(client.topLeft()))) << "OK lies off the screen";
    EXPECT_LE(text->property("contentWidth").toReal(), text->width() + 0.5) << "a line runs past the window's edge";
    auto* area = window->findChild<QQuickItem*>("dialogMessageArea");
    if (!area) {
      ADD_FAILURE() << "the message has no area to scroll in";
      continue;
    }
    EXPECT_EQ(area->property("scrolls").toBool(), shown.scrolls);
    if (!shown.scrolls) {
      EXPECT_EQ(area->height(), text->height()) << "the whole message shows, the window as tall as its content";
      continue;
    }
    EXPECT_GE(window->height(), available.height() - 100) << "as tall as the screen allows";
    // The keys move through the message; OK stays where it is.
    window->requestActivate();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    const auto scrolledTo = [&](double y) {
      return WaitFor([&] { return std::abs(area->property("contentY").toReal() - y) < 1.0; }, 2000);
    };
    QTest::keyClick(window, Qt::Key_End);
    EXPECT_TRUE(scrolledTo(text->height() - area->height())) << "its end does not come into view";
    QTest::keyClick(window, Qt::Key_PageUp);
    EXPECT_TRUE(scrolledTo(std::max(0.0, text->height() - 2 * area->height()))) << "a page back";
    EXPECT_EQ(ok->mapRectToScene(QRectF(0, 0, ok->width(), ok->height())), okInWindow);
    // The operator can move it, and it goes where it is moved.
    const int across = client.center().x() > available.center().x() ? -120 : 120;
    window->setPosition(window->position() + QPoint(across, 0));
    EXPECT_TRUE(WaitFor([&] { return ClientOnScreen(window).x() == client.x() + across; }, 3000))
        << "at " << ClientOnScreen(window).x() << ", moved from " << client.x();
    QTest::keyClick(window, Qt::Key_Return);
    EXPECT_TRUE(WaitFor([&] { return !window->isVisible(); }, 2000));
  }
}
