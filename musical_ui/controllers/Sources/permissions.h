#pragma once

// Permissions: what the user may do with the loaded show. The main controller
// owns it and copies it into the controllers that need it.
struct Permissions {
  bool editPermission = false;  // may change the edit log: tools, lists, save and share
  bool secondFlag = false;      // set by nothing in this program; stays false
};
