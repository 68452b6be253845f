/*
 * Versions are read from file names alone: the suffix is cut off, the text after the last dash is
 * taken and split at its first dot. The folder searches run entry names through these parsers,
 * comparing the parsed numbers to find the newest and the text to find an exact version.
 * Kept-aside copies, whose names go on after the suffix, have a walk of their own. No state is
 * held between calls.
 */
#include "log_version_files.h"

#include <algorithm>
#include <cctype>
#include <filesystem>

#include "vell/file_helpers.h"

namespace vell::qt {

namespace {

const std::string kLogSuffix = ".logdata";

// Five digits at most keeps std::stoi within an int: "99999" passes, "100000" does not. Empty text
// fails too, so "3." and ".7" carry no version.
bool IsDecimal(const std::string& text) {
  if (text.empty() || text.size() > 5) return false;
  for (char c : text)
    if (!std::isdigit(static_cast<unsigned char>(c))) return false;
  return true;
}

// `regularOnly`: only entries that may be opened; else every entry's name counts
// (a FIFO named as a log still takes its version number, which no save may reuse).
template <typename Visit>
void ForEachLogFile(const std::string& folder, bool regularOnly, Visit&& visit) {
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    if (regularOnly && !entry.is_regular_file()) continue;
    visit(entry.path().filename().string());
  }
}

}  // namespace

// The text is returned as written: a name ending in "-3.07.logdata" gives "3.07", though its
// parsed version equals 3.7.
std::string LogVersionText(const std::string& fileName) {
  if (fileName.size() <= kLogSuffix.size() ||
      fileName.compare(fileName.size() - kLogSuffix.size(), kLogSuffix.size(), kLogSuffix) != 0)
    return {};
  const std::string stem = fileName.substr(0, fileName.size() - kLogSuffix.size());
  // The last dash counts, so "Act-1-3.7.logdata" still yields "3.7".
  const auto dash = stem.rfind('-');
  if (dash == std::string::npos) return {};
  const std::string text = stem.substr(dash + 1);
  return LogVersionOfFileName(fileName) ? text : std::string();
}

std::optional<LogFileVersion> LogVersionOfFileName(const std::string& fileName) {
  if (fileName.size() <= kLogSuffix.size() ||
      fileName.compare(fileName.size() - kLogSuffix.size(), kLogSuffix.size(), kLogSuffix) != 0)
    return std::nullopt;
  const std::string stem = fileName.substr(0, fileName.size() - kLogSuffix.size());
  const auto dash = stem.rfind('-');
  if (dash == std::string::npos) return std::nullopt;
  const std::string text = stem.substr(dash + 1);
  // With "3.7.1" the minor part becomes "7.1", which IsDecimal refuses.
  const auto dot = text.find('.');
  if (dot == std::string::npos) return std::nullopt;
  const std::string major = text.substr(0, dot);
  const std::string minor = text.substr(dot + 1);
  if (!IsDecimal(major) || !IsDecimal(minor)) return std::nullopt;
  return LogFileVersion{std::stoi(major), std::stoi(minor)};
}

std::optional<LogFileVersion> NewestLocalLogVersion(const std::string& folder) {
  std::optional<LogFileVersion> newest;
  ForEachLogFile(folder, false, [&](const std::string& name) {
    const auto version = LogVersionOfFileName(name);
    // Compared as numbers, major first: 3.10 is above 3.9, which a text comparison would reverse.
    if (version && (!newest || *version > *newest)) newest = version;
  });
  return newest;
}

std::string LocalLogFileOfVersion(const std::string& folder, const std::string& versionText) {
  std::string found;
  ForEachLogFile(folder, true, [&](const std::string& name) {
    if (found.empty() && !versionText.empty() && LogVersionText(name) == versionText) found = name;
  });
  return found;
}

std::vector<std::string> KeptAsideLogFiles(const std::string& folder) {
  std::vector<std::string> names;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
    const std::string name = entry.path().filename().string();
    if (name.find(kLogSuffix + vell::kKeptAsideMarker) != std::string::npos) names.push_back(name);
  }
  std::sort(names.begin(), names.end());
  return names;
}

std::vector<std::string> KeptAsideLogsNewerThan(const std::string& folder, const std::string& inUseFileName) {
  std::error_code error;
  // With no log in use, the earliest possible time stands in, so that the comparison below lets
  // the kept copies through.
  const auto inUseTime = inUseFileName.empty()
                             ? std::filesystem::file_time_type::min()
                             : std::filesystem::last_write_time(std::filesystem::path(folder) / inUseFileName, error);
  // Without the time of the log in use there is nothing to compare with, so none are reported.
  if (error) return {};
  std::vector<std::string> newer;
  for (const std::string& name : KeptAsideLogFiles(folder)) {
    const auto keptTime = std::filesystem::last_write_time(std::filesystem::path(folder) / name, error);
    // A copy whose time cannot be read is skipped, and an equal time does not count as newer.
    if (!error && keptTime > inUseTime) newer.push_back(name);
  }
  return newer;
}

}  // namespace vell::qt
