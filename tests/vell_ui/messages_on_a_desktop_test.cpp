// Message dialogs on a desktop: on an X display with a window manager
// (tools/lib/under-window-manager runs this program). A message that holds the
// focus over another open modal window (a manager, a tool) is replaced or closed by
// its owner while it is shown, as a newer message replaces an open one. The
// program must go on living, and no native window of the message may stay behind.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QGuiApplication>
#include <QPointer>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QTest>
#include <QtGui/qguiapplication_platform.h>
#include <QtQml/qqmlextensionplugin.h>

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <memory>

#include "dialog_controller.h"

Q_IMPORT_QML_PLUGIN(com_brindlewick_vell_uiPlugin)

namespace {

xcb_connection_t* XConnection() {
  auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
  return x11 ? x11->connection() : nullptr;
}

template <typename Free>
using XReply = std::unique_ptr<Free, decltype(&std::free)>;

xcb_atom_t Atom(const char* name) {
  xcb_connection_t* connection = XConnection();
  XReply<xcb_intern_atom_reply_t> reply(
      xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 1, std::strlen(name), name), nullptr), &std::free);
  return reply ? reply->atom : XCB_ATOM_NONE;
}

// Native windows of this process that the window manager does not hold: the ones
// it frames hang below its frames, so what hangs directly on the root is unshown.
int UnshownWindowsOfThisProcess() {
  xcb_connection_t* connection = XConnection();
  const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
  const xcb_atom_t pidAtom = Atom("_NET_WM_PID");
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
