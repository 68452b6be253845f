/*
 * Decides whether a name handed over by the web service may be used for a file in the show folder.
 * StoredNameRefusal runs its tests from the general to the particular, and the first one that
 * fails supplies the reason; an empty string means the name is accepted. The version tests come
 * last and apply to "LOG" items only. Path containment and the pattern of download temporaries are
 * answered by separate functions, which judge the text of a path without opening a file.
 */
#include "show_file_names.h"

#include "cl/unshared_logs.h"
#include "vell/file_helpers.h"
#include "vell/show_folder_lock.h"

#include <algorithm>
#include <cctype>

namespace vell::networking {
namespace {

// The size test comes first because the unsigned subtraction would wrap for a text shorter than
// the ending.
bool EndsWith(const std::string& text, const std::string& end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// ASCII letters compared without case: the file systems a show folder may be copied to
// (and the score view) do not tell "X.Score" from "X.score".
bool EndsWithIgnoringCase(const std::string& text, const std::string& end) {
  if (text.size() < end.size()) return false;
  // tolower is defined only for EOF and the values of unsigned char, so a negative plain char, as
  // UTF-8 names can hold, is converted first.
  return std::equal(end.begin(), end.end(), text.end() - static_cast<std::ptrdiff_t>(end.size()),
                    [](char a, char b) { return std::tolower(static_cast<unsigned char>(a)) ==
                                                std::tolower(static_cast<unsigned char>(b)); });
}

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

bool IsLetterOrDigit(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

// The name as the reason quotes it: a hostile name may be thousands of bytes long.
std::string Quoted(const std::string& name) {
  constexpr std::size_t kShown = 80;
  return "\"" + (name.size() > kShown ? name.substr(0, kShown) + "..." : name) + "\"";
}

// Which of the program's own files `name` would take the place of; empty for none.
std::string OwnedKind(const std::string& fileType, const std::string& name) {
  // A reserved ending is open to the one file type it belongs to: "Main.SCORE" passes as a "SCORE"
  // item and is refused as "ARTWORK". The tests without a file type refuse the name for every
  // type.
  if (EndsWithIgnoringCase(name, ".showdata") && fileType != "SHOWDATA") return "the show data";
  if (EndsWithIgnoringCase(name, ".score") && fileType != "SCORE") return "the score";
  if (name == "AlbumArtwork.jpg" && fileType != "ARTWORK") return "the album artwork";
  if (name == kOutputPathDevicesFileName) return "the output-path device file";
  if (EndsWith(name, ".logdata") && fileType != "LOG") return "an edit log";
  if (name == kShowFolderLockFileName) return "the show folder's lock file";
  if (name == kShowUpdateJournalFileName) return "the record of a show update";
  if (name == kFetchRecordFileName) return "the record of fetched files";
  if (name == CL::kUnsharedLogsFileName) return "the record of unshared edit logs";
  if (EndsWith(name, ".tmp") || EndsWith(name, ".part") || Contains(name, kTemporarySuffix))
    return "a temporary file";
  if (Contains(name, kKeptAsideMarker)) return "a kept-aside edit log";
  return {};
}

bool IsDecimal(const std::string& text) {
  // all_of is true for an empty range, so without the first test the "1." of a name would count as
  // a complete version.
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace

std::string LogVersionRefusal(std::int64_t major, std::int64_t minor) {
  // Compared at the full 64-bit width: narrowed to 8 bits first, 300 would turn into 44 and pass.
  const auto fits = [](std::int64_t number) { return number >= 0 && number <= kHighestLogVersionNumber; };
  if (fits(major) && fits(minor)) return {};
  return "its version " + std::to_string(major) + "." + std::to_string(minor) +
         " is beyond the highest version this program can store (255.255)";
}

bool IsDownloadTemporaryName(const std::string& name) {
  const std::string end = kDownloadTemporaryTemplate;  // ".download-XXXXXX.tmp"
  const std::string marker = kDownloadTemporaryMarker;
  if (name.size() <= end.size() || !EndsWith(name, ".tmp")) return false;
  // For "cue.wav.download-a1B2c3.tmp", 27 bytes with a 20-byte template, start is 7, and the
  // marker has to stand exactly there.
  const std::size_t start = name.size() - end.size();
  if (name.compare(start, marker.size(), marker) != 0) return false;
  // The six characters tested are the X of the template, so a change to the template or the marker
  // must keep this count in step.
  const auto letters = name.begin() + static_cast<std::ptrdiff_t>(start + marker.size());
  return std::all_of(letters, letters + 6, IsLetterOrDigit);
}

bool IsPlainFileName(const std::string& name) {
  if (name.empty() || name == "." || name == "..") return false;
  // A NUL would end the name early in system calls, which would then act on a shorter name than
  // the one checked.
  return name.find('/') == std::string::npos && name.find('\0') == std::string::npos;
}

bool IsInsideFolder(const std::filesystem::path& folder, const std::filesystem::path& path) {
  const std::filesystem::path base = std::filesystem::absolute(folder).lexically_normal();
  // An absolute `path` replaces `base` in this join, and ".." is folded away, so either can lead
  // outside: "../b/x" in "/shows/a" becomes "/shows/b/x", which differs at the third component.
  // Symbolic links are not resolved.
  const std::filesystem::path full = std::filesystem::absolute(base / path).lexically_normal();
  // Compare component by component; a trailing separator yields an empty last component.
  auto baseEnd = base.end();
  // The empty component of "/shows/a/" would match no file name. The root "/" has no file name
  // either, but its single component stays in the comparison.
  if (base.has_filename() == false && base != base.root_path()) --baseEnd;
  auto b = base.begin();
  auto f = full.begin();
  for (; b != baseEnd; ++b, ++f) {
    if (f == full.end() || *b != *f) return false;
  }
  // Something must follow the folder itself, and it must not be empty.
  return f != full.end() && !f->empty();
}

std::string StoredNameRefusal(const std::string& fileType, const std::string& name, std::int64_t major,
                              std::int64_t minor) {
  if (!IsPlainFileName(name)) return "the name " + Quoted(name) + " is not a plain file name inside the show folder";
  if (name.size() > kMaxStoredNameBytes)
    return "the name " + Quoted(name) + " is " + std::to_string(name.size()) + " bytes long, more than the " +
           std::to_string(kMaxStoredNameBytes) + " this program stores";
  if (const std::string owned = OwnedKind(fileType, name); !owned.empty())
    return "the name " + Quoted(name) + " is one the program keeps for " + owned;
  if (fileType != "LOG") return {};
  if (const std::string refusal = LogVersionRefusal(major, minor); !refusal.empty())
    return "edit log " + Quoted(name) + ": " + refusal;
  const std::string expected = std::to_string(major) + "." + std::to_string(minor);
  // For a name shorter than the ending the count wraps to a huge number and substr returns the
  // whole name; the form test below then refuses it.
  const std::string stem = name.substr(0, name.size() - std::string(".logdata").size());
  // The last dash counts, so the text before it may hold dashes: "My-Show-1.12.logdata" gives the
  // version text "1.12".
  const auto dash = stem.rfind('-');
  const std::string versionText = dash == std::string::npos ? std::string() : stem.substr(dash + 1);
  const auto dot = versionText.find('.');
  const bool wellFormed = EndsWith(name, ".logdata") && dash != std::string::npos && dash > 0 &&
                          dot != std::string::npos && IsDecimal(versionText.substr(0, dot)) &&
                          IsDecimal(versionText.substr(dot + 1));
  if (!wellFormed)
    return "the name " + Quoted(name) + " of edit log " + expected +
           " is not of the form \"<name>-<major>.<minor>.logdata\"";
  // Compared as text, so each version has one spelling: "Show-1.02.logdata" is well formed but
  // refused for version 1.2.
  if (versionText != expected)
    return "the name " + Quoted(name) + " carries version " + versionText + ", but the service gave it as version " +
           expected;
  return {};
}

}  // namespace vell::networking
