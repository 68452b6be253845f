#pragma once
// Whether the system listens for OSC commands and on which UDP port, kept in the
// JSON file "osc_settings.vell" ({"version": "1.0", "oscEnabled", "oscListenPort"},
// Qt's indented form). A plain value; Read and Write touch only the given file.
//
// Read takes what it can use from the file; everything else falls back to the
// default (on, port 55037), so that a damaged file never leaves OSC listening on a
// port nobody chose. The whole file falls back when it is not a regular file (a FIFO
// is never opened: its open would block), cannot be read or parsed,
// does not hold one object, or its "version" is not the text "1.0"; a single key
// falls back when it is missing or its value is of the wrong kind ("oscEnabled"
// not true or false, "oscListenPort" not a whole number from 1 to 65535). An
// explicit "oscEnabled": false turns OSC off and is no fault. Read returns what was
// wrong, naming each key and the value found, or "" when nothing was; it never
// changes the file and parses without recursion.
//
// Write replaces the file atomically (a reader sees the old or the new file, never
// a partial one), creating missing folders, and returns false with the reason on
// standard error (and in *reason) when the file could not be written. Neither
// throws.
#include <string>

namespace vell::osc {

struct OscSettings {
  static constexpr int kDefaultListenPort = 55037;

  OscSettings() = default;
  OscSettings(bool enabled, int listenPort) : enabled(enabled), listenPort(listenPort) {}

  static constexpr int kHighestPort = 65535;

  std::string Read(const std::string& path);
  bool Write(const std::string& path, std::string* reason = nullptr) const;

  bool operator==(const OscSettings&) const = default;

  bool enabled = true;
  int listenPort = kDefaultListenPort;
};

}  // namespace vell::osc
