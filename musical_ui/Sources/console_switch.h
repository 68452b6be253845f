#pragma once

// The command line's one option of our own: "-c" or "--console" (whole argument, exact case)
// asks for a console for diagnostics. On Linux a process always has its standard output and
// error (a terminal, or the desktop session's log), so diagnostics go there whether or not the
// switch is given; the switch is still recognised, and every argument, the switch included,
// also reaches QGuiApplication for Qt's own options.

namespace vell::qt {

// True when one of argv[1] .. argv[argc - 1] is exactly "-c" or "--console".
bool HasConsoleSwitch(int argc, char** argv);

}  // namespace vell::qt
