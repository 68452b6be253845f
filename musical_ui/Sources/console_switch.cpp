/*
 * Compares the arguments after the program name in turn, stopping at the first match.
 */
#include "console_switch.h"

#include <cstring>

namespace vell::qt {

bool HasConsoleSwitch(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "-c") == 0 || std::strcmp(argv[i], "--console") == 0) {
      return true;
    }
  }
  return false;
}

}  // namespace vell::qt
