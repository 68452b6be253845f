#pragma once

// The X display as the operator meets it, for tests that run on an X display with a window
// manager (tools/lib/under-window-manager): where a window of this process and the frame
// round it lie on the screen and the title the frame shows, as the X server and the window
// manager hold them (not the window's own idea of them); and clicks and keys that come from
// the X server as a user's do (its test extension), so that the window manager focuses the
// window clicked and the keys reach the window it focused.

#include <QGuiApplication>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>
#include <QTest>
#include <QWindow>
#include <QtGui/qguiapplication_platform.h>

#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include "x_server_keyboard.h"

#include <cstdlib>
#include <cstring>
#include <memory>

namespace x_desktop {

template <typename Reply>
using XReply = std::unique_ptr<Reply, decltype(&std::free)>;

inline xcb_connection_t* XConnection() {
  auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
  return x11 ? x11->connection() : nullptr;
}

inline xcb_atom_t Atom(const char* name) {
  xcb_connection_t* connection = XConnection();
  XReply<xcb_intern_atom_reply_t> reply(
      xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 1, std::strlen(name), name), nullptr), &std::free);
  return reply ? reply->atom : XCB_ATOM_NONE;
}

// A window manager reparents the windows it manages into frames of its own (a window
// without a title bar may get a frame no larger than itself).
inline bool Framed(QWindow* window) {
  xcb_connection_t* connection = XConnection();
  XReply<xcb_query_tree_reply_t> tree(
      xcb_query_tree_reply(connection, xcb_query_tree(connection, static_cast<xcb_window_t>(window->winId())), nullptr),
      &std::free);
  return tree && tree->parent != tree->root;
}

// The client window's size as the X server holds it.
inline QSize ServerSize(QWindow* window) {
  xcb_connection_t* connection = XConnection();
  XReply<xcb_get_geometry_reply_t> geometry(
      xcb_get_geometry_reply(connection, xcb_get_geometry(connection, static_cast<xcb_window_t>(window->winId())),
                             nullptr),
      &std::free);
  return geometry ? QSize(geometry->width, geometry->height) : QSize();
}

// The outermost window round the client (the window manager's frame), in root coordinates.
inline QRect FrameOnScreen(QWindow* window) {
  xcb_connection_t* connection = XConnection();
  xcb_window_t outermost = static_cast<xcb_window_t>(window->winId());
  for (;;) {
    XReply<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(connection, xcb_query_tree(connection, outermost), nullptr),
                                        &std::free);
    if (!tree || tree->parent == tree->root) break;
    outermost = tree->parent;
  }
  XReply<xcb_get_geometry_reply_t> geometry(
      xcb_get_geometry_reply(connection, xcb_get_geometry(connection, outermost), nullptr), &std::free);
  if (!geometry) return {};
  const int border = geometry->border_width;
  return QRect(geometry->x, geometry->y, geometry->width + 2 * border, geometry->height + 2 * border);
}

// The frame once the window manager has stopped moving it (still for 300 ms, or after 5 s).
inline QRect SettledFrame(QWindow* window) {
  QRect frame = FrameOnScreen(window);
  for (int quiet = 0, waited = 0; quiet < 300 && waited < 5000; waited += 50) {
    QTest::qWait(50);
    const QRect now = FrameOnScreen(window);
    quiet = now == frame ? quiet + 50 : 0;
    frame = now;
  }
  return frame;
}

// The client window itself as the X server holds it, in root coordinates.
inline QRect ClientOnScreen(QWindow* window) {
  xcb_connection_t* connection = XConnection();
  const auto id = static_cast<xcb_window_t>(window->winId());
  XReply<xcb_get_geometry_reply_t> geometry(xcb_get_geometry_reply(connection, xcb_get_geometry(connection, id), nullptr),
                                            &std::free);
  if (!geometry) return {};
  XReply<xcb_translate_coordinates_reply_t> origin(
      xcb_translate_coordinates_reply(connection, xcb_translate_coordinates(connection, id, geometry->root, 0, 0),
                                      nullptr),
      &std::free);
  return origin ? QRect(origin->dst_x, origin->dst_y, geometry->width, geometry->height) : QRect();
}

// X key symbols of the keys the tests press.
constexpr xcb_keysym_t kEscape = 0xff1b;
constexpr xcb_keysym_t kReturn = 0xff0d;
constexpr xcb_keysym_t kPageDown = 0xff56;

// A click of the first mouse button at a point of the screen.
inline void ClickOnScreen(const QPoint& at) {
  xcb_connection_t* connection = XConnection();
  const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
  xcb_test_fake_input(connection, XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, root, static_cast<int16_t>(at.x()),
                      static_cast<int16_t>(at.y()), 0);
  xcb_test_fake_input(connection, XCB_BUTTON_PRESS, 1, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
  xcb_test_fake_input(connection, XCB_BUTTON_RELEASE, 1, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
  xcb_flush(connection);
}

// A press and release of the key that carries the symbol on the keyboard; false when none does.
inline bool PressKey(xcb_keysym_t symbol) { return XServerKeyboard().Type(symbol); }

// The title the window manager shows on the window's frame (its UTF-8 name).
inline QString TitleOnScreen(QWindow* window) {
  xcb_connection_t* connection = XConnection();
  XReply<xcb_get_property_reply_t> name(
      xcb_get_property_reply(connection,
                             xcb_get_property(connection, 0, static_cast<xcb_window_t>(window->winId()),
                                              Atom("_NET_WM_NAME"), Atom("UTF8_STRING"), 0, 1024),
                             nullptr),
      &std::free);
  if (!name) return {};
  return QString::fromUtf8(static_cast<const char*>(xcb_get_property_value(name.get())),
                           xcb_get_property_value_length(name.get()));
}

}  // namespace x_desktop
