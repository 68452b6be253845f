#pragma once
// Types keys as the X server's own keyboard does (the XTEST extension), on a
// connection of its own to the display: the focused window gets them through the
// X server, Qt's event reader and the GUI thread's event loop, as it gets a key the
// operator presses. Safe to use from any thread.

#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <cstdlib>
#include <memory>

class XServerKeyboard {
 public:
  XServerKeyboard() : connection_(xcb_connect(nullptr, nullptr)) {}
  ~XServerKeyboard() { xcb_disconnect(connection_); }
  XServerKeyboard(const XServerKeyboard&) = delete;
  XServerKeyboard& operator=(const XServerKeyboard&) = delete;

  // Presses and releases the key that gives the keysym (such as 0x20, space); false
  // when the display has no such key or cannot be reached.
  bool Type(xcb_keysym_t keysym) {
    if (xcb_connection_has_error(connection_)) return false;
    const xcb_keycode_t keycode = KeycodeOf(keysym);
    if (keycode == 0) return false;
    xcb_test_fake_input(connection_, XCB_KEY_PRESS, keycode, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    xcb_test_fake_input(connection_, XCB_KEY_RELEASE, keycode, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    // A round trip: the server has taken both events when this returns.
    std::free(xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr));
    return true;
  }

 private:
  xcb_keycode_t KeycodeOf(xcb_keysym_t keysym) {
    const xcb_setup_t* setup = xcb_get_setup(connection_);
    const int count = setup->max_keycode - setup->min_keycode + 1;
    std::unique_ptr<xcb_get_keyboard_mapping_reply_t, decltype(&std::free)> mapping(
        xcb_get_keyboard_mapping_reply(connection_, xcb_get_keyboard_mapping(connection_, setup->min_keycode, count),
                                       nullptr),
        &std::free);
    if (!mapping) return 0;
    const xcb_keysym_t* keysyms = xcb_get_keyboard_mapping_keysyms(mapping.get());
    for (int key = 0; key < count; ++key)
      for (int column = 0; column < mapping->keysyms_per_keycode; ++column)
        if (keysyms[key * mapping->keysyms_per_keycode + column] == keysym)
          return xcb_keycode_t(setup->min_keycode + key);
    return 0;
  }

  xcb_connection_t* connection_;
};
