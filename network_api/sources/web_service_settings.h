#pragma once
// Settings of the web-service library: where the maker's web service lives, which
// extra certificate authority to trust, how long a call may take and how large a
// reply may be.
//
// Settings source: the group [web_service] of the product's INI settings file
// "general_settings.vell" (in the product data folder). Keys, all optional:
//   base_url             base of every version 1 API call, without a trailing "/"
//   test_base_url        base of the Test() call
//   v2_base_url          root of the version 2 API, with a trailing "/"
//                        None of the three has a default: until the operator sets the
//                        service's address, calls fail at once as "no response" (code 0)
//                        and no credentials leave the machine.
//   ca_certificate_file  PEM file of extra certificate authorities trusted besides the
//                        system's (default: none). TLS verification is never switched off.
//   api_timeout_ms       total deadline of one API call (default 30000)
//   file_idle_timeout_ms how long a file download may go without receiving a byte
//                        before it ends as timed out (default 30000); a download that
//                        keeps receiving is never cut, however long it takes
//   api_reply_max_bytes  largest API reply body accepted (default 16777216)
//   event_log_max_bytes  largest event-log download accepted (default 67108864)
// The program reads the file at start (ReadWebServiceSettings) and installs the values
// as the library's defaults (InstallWebServiceSettings). A missing file or key gives
// the default; a value that does not read as a positive number, or a file that is not
// a regular file (never opened), gives the default and a line on standard error.
//
// Threads: Install and Current may be called from any thread; Current returns a copy.

#include <chrono>
#include <cstdint>
#include <string>

namespace vell::networking {

struct WebServiceSettings {
  std::string baseUrl;
  std::string testBaseUrl;
  std::string v2BaseUrl;
  std::string caCertificateFile;
  std::chrono::milliseconds apiTimeout{30000};
  std::chrono::milliseconds fileIdleTimeout{30000};
  std::uint64_t apiReplyMaxBytes = 16ull * 1024 * 1024;
  std::uint64_t eventLogMaxBytes = 64ull * 1024 * 1024;
};

// The INI group that holds the settings.
inline constexpr const char* kWebServiceSettingsGroup = "web_service";

// Reads the [web_service] group of an INI file; missing file or keys give defaults.
WebServiceSettings ReadWebServiceSettings(const std::string& settingsFilePath);

// Makes `settings` the defaults of every later call of the library. When the CA file
// is set but holds no readable certificate, a line goes to standard error and only
// the system's authorities are trusted.
void InstallWebServiceSettings(const WebServiceSettings& settings);

// The settings in force (the built-in defaults until something is installed).
WebServiceSettings CurrentWebServiceSettings();

}  // namespace vell::networking
