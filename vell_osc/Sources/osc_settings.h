#pragma once
// Whether the system listens for OSC commands and on which UDP port, kept in the
// JSON file "osc_settings.vell" ({"version": "1.0", "oscEnabled", "oscListenPort"},
// Qt's indented form). A plain value; Read and Write touch only the given file.
//
// Read applies the file only when its "version" is the text "1.0"; present but
// wrong values read as false and 0. Write replaces the file atomically (a reader
// sees the old or the new file, never a partial one), creating missing folders,
// and returns false with the reason on standard error (and in *reason) when the
// file could not be written. Neither throws.
#include <string>

namespace vell::osc {

struct OscSettings {
  static constexpr int kDefaultListenPort = 55037;

  OscSettings() = default;
  OscSettings(bool enabled, int listenPort) : enabled(enabled), listenPort(listenPort) {}

  void Read(const std::string& path);
  bool Write(const std::string& path, std::string* reason = nullptr) const;

  bool operator==(const OscSettings&) const = default;

  bool enabled = true;
  int listenPort = kDefaultListenPort;
};

}  // namespace vell::osc
