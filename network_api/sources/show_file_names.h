#pragma once
// Checks that keep names from the web service inside the show folder and off the
// files the program itself owns. Pure functions, any thread.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

namespace vell::networking {

// The longest name (in bytes) a file from the service may have: the program's
// temporaries and kept-aside copies add up to 24 bytes to a name (and a local save
// a few digits of version), and the whole must fit the file system's 255.
inline constexpr std::size_t kMaxStoredNameBytes = 224;

// Edit-log versions are two numbers of 8 bits each, on every road that stores a log.
inline constexpr std::int64_t kHighestLogVersionNumber = 255;

// Why an edit-log version from the service is refused: a number outside 0 to 255 would
// wrap round to another (older) version wherever it is stored, compared or kept aside.
// Empty when both numbers fit.
std::string LogVersionRefusal(std::int64_t major, std::int64_t minor);

// The program's own download temporaries: "<name>.download-XXXXXX.tmp", where six
// letters or digits stand for the X (the downloader makes them beside the file it
// fetches, and the start-up download keeps a show update's files in them until it
// adopts them).
inline constexpr const char* kDownloadTemporaryTemplate = ".download-XXXXXX.tmp";
// True for a name of that pattern; an operator's "notes.tmp" or "cues.backup.tmp" is
// not one.
bool IsDownloadTemporaryName(const std::string& name);

// The start-up download's record of a show update being adopted (show_update_journal.h).
inline constexpr const char* kShowUpdateJournalFileName = ".show-update.json";
// The start-up download's record of the files it fetched (fetch_record.h).
inline constexpr const char* kFetchRecordFileName = ".fetched-files.json";
// This machine's device for each output path of the show.
inline constexpr const char* kOutputPathDevicesFileName = "outputpathdevices.json";

// True for a plain file name: not empty, not "." or "..", no NUL and no "/".
// ("\" is an ordinary character of a Linux file name.)
bool IsPlainFileName(const std::string& name);

// True when `path` (relative paths count from `folder`), normalised lexically, lies
// strictly inside `folder`.
bool IsInsideFolder(const std::filesystem::path& folder, const std::filesystem::path& path);

// Why a file of the service's `fileType` may not be stored in the show folder under
// `name`; empty when it may. The one naming rule of every path that stores what the
// service hands over (the start-up download, Download Latest Log, the event-log
// manager):
// - a plain name of at most kMaxStoredNameBytes bytes;
// - never a name the program owns: "*.showdata" and "*.score" in any letter case (but
//   for the "SHOWDATA" and "SCORE" items), "AlbumArtwork.jpg" (but for "ARTWORK"),
//   "outputpathdevices.json", "*.logdata" (but for "LOG"), the show folder's lock
//   file, the show update's record, the record of fetched files, the record of unshared
//   logs, temporaries ("*.tmp",
//   "*.part", "*.tmp-*") and kept-aside copies ("*.kept-*");
// - a "LOG" item only with a version that fits (LogVersionRefusal), and only as
//   "<text>-<major>.<minor>.logdata" with the version the service gave for it
//   (`major`, `minor`).
std::string StoredNameRefusal(const std::string& fileType, const std::string& name, std::int64_t major = 0,
                              std::int64_t minor = 0);

}  // namespace vell::networking
