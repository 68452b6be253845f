/*
 * Turns a download plan into terminal text: a heading with the count and total size, then one line
 * per item in plan order. Whether a file is missing or outdated is looked up on disk during the
 * call.
 */
#include "download_plan_summary.h"

#include <cstdint>
#include <filesystem>
#include <sstream>
#include <system_error>

#include "download_plan.h"

namespace vell::qt {

namespace {

// "missing" when the show folder has no such file, else "outdated".
const char* LocalState(const DownloadPlanItem& item, const std::string& showFolder) {
  // With an error code, exists() reports a failed lookup as false instead of throwing, so such a
  // file reads "missing".
  std::error_code error;
  return std::filesystem::exists(std::filesystem::path(showFolder) / item.relative_path, error)
             ? "outdated"
             : "missing";
}

// Names and reasons come from the server: control characters never reach the terminal.
std::string Printable(const std::string& text) {
  std::string out = text;
  // Without the unsigned cast, UTF-8 bytes from 0x80 up would be negative where char is signed,
  // and turn into '?'.
  for (char& c : out)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = '?';
  return out;
}

}  // namespace

std::string DownloadPlanSummary(const DownloadPlan& plan, const std::string& showFolder) {
  if (plan.items.empty()) return {};
  std::uint64_t bytes = 0;
  // Refused items count too: sizes 100 and 50, one refused, give "2 files" and 150 bytes.
  for (const DownloadPlanItem& item : plan.items) bytes += item.size;
  std::ostringstream text;
  text << "Download plan: " << plan.items.size() << (plan.items.size() == 1 ? " file" : " files")
       << " of the show " << (plan.items.size() == 1 ? "is" : "are")
       << " missing or outdated here (" << bytes << " bytes); the show opens with the files "
       << "that are present.\n";
  for (const DownloadPlanItem& item : plan.items) {
    // Handled first, so a refused name is never looked up on disk.
    if (!item.refused.empty()) {
      text << "  refused " << Printable(item.file_type) << ": " << Printable(item.refused) << "\n";
      continue;
    }
    text << "  " << LocalState(item, showFolder) << " " << Printable(item.file_type) << " "
         << Printable(item.relative_path)
         << " (" << item.size << " bytes";
    if (item.file_type == "LOG") text << ", version " << item.major_version << "." << item.minor_version;
    text << ")\n";
  }
  return text.str();
}

}  // namespace vell::qt
