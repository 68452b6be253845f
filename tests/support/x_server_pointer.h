#pragma once
// Clicks the left button at a place on the screen as the X server's own pointer
// does (the XTEST extension), on a connection of its own to the display: the
// window there gets the press and release through the X server, Qt's event reader
// and the GUI thread's event loop, as it gets the operator's click.

#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <cstdlib>

class XServerPointer {
 public:
  XServerPointer() : connection_(xcb_connect(nullptr, nullptr)) {}
  ~XServerPointer() { xcb_disconnect(connection_); }
  XServerPointer(const XServerPointer&) = delete;
  XServerPointer& operator=(const XServerPointer&) = delete;

  // Moves to (x, y) of the root window and clicks there; false when the display
  // cannot be reached.
  bool Click(int x, int y) {
    if (xcb_connection_has_error(connection_)) return false;
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root;
    xcb_test_fake_input(connection_, XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, root, static_cast<int16_t>(x),
                        static_cast<int16_t>(y), 0);
    xcb_test_fake_input(connection_, XCB_BUTTON_PRESS, 1, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    xcb_test_fake_input(connection_, XCB_BUTTON_RELEASE, 1, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    // A round trip: the server has taken the events when this returns.
    std::free(xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr));
    return true;
  }

 private:
  xcb_connection_t* connection_;
};
