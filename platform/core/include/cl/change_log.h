#pragma once
// CL::ChangeLog: one edit log (event log): its header (version, update time)
// and its content (per-song edit lists, attacca states, OSC destinations,
// output paths). The ".logdata" file format is described in
// platform/core/FORMATS.md; files are named "<base>-<major>.<minor>.logdata".
//
// Reading: a log written in a newer minor revision of the format loads
// read-only (IsReadOnly()) and keeps what it does not know: SaveToVector then
// writes the original content back with only the version and update time
// replaced. A newer major revision throws CL::ChangeLogVersionError; any
// other fault (not JSON, wrong types, unknown event code, empty file) throws
// CL::ChangeLogFormatError naming the file and the fault; so does a file larger than
// kMaxLogFileBytes, before it is read.
// Writing is atomic (vell::WriteBinaryFile). Plain value; not thread safe.
#include <cstdint>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "cl/records.h"
#include "cl/song_log.h"
#include "cmn/version.h"
#include "kit/numeric_string_compare.h"
#include "vell/core/data_vector.h"
#include "vell/file_content_error.h"

namespace CL {

inline constexpr int kLogFormatMajor = 1;
inline constexpr int kLogFormatMinor = 0;
inline constexpr const char* kLogFileExtension = ".logdata";
// The largest edit-log file this program reads.
inline constexpr std::uint64_t kMaxLogFileBytes = 256ull * 1024 * 1024;
inline constexpr const char* kLogTooLargeReason = "the edit log is larger than 256 MB";

// True when the file at `path` (links followed) is larger than kMaxLogFileBytes. Every
// reader of a log file asks this first: such a file is refused by its size, before a
// byte of it is read (a sparse file of 100 GB would otherwise be read whole).
bool ExceedsLogSizeLimit(const std::string& path);

class ChangeLogVersionError : public vell::FileContentError {
public:
    using vell::FileContentError::FileContentError;
};

class ChangeLogFormatError : public vell::FileContentError {
public:
    using vell::FileContentError::FileContentError;
};

class ChangeLog {
public:
    ChangeLog() = default;
    // Reads the file at `path`.
    explicit ChangeLog(const std::string& path);
    explicit ChangeLog(const std::vector<unsigned char>& bytes, const std::string& nameForMessages = "edit log");
    explicit ChangeLog(const vell::core::DataVector& bytes, const std::string& nameForMessages = "edit log");

    cmn::VELLVersion version;
    uint32_t update_time = 0;  // seconds since 1970 (UTC)

    std::map<std::string, SongLog, kit::NumericStringCompare> songs;
    std::vector<NetworkPath> networks;
    std::vector<OutputPath> outputPaths;

    bool IsReadOnly() const { return preserved_ != nullptr; }
    // The log's bytes in the file format, with `version` and `update_time` as set.
    std::vector<unsigned char> SaveToVector() const;
    // Writes SaveToVector() atomically to `path`.
    void SaveToFile(const std::string& path) const;

    SongLog& SongLogFor(const std::string& songNumber);
    const SongLog* FindSongLog(const std::string& songNumber) const;
    size_t EventCount() const;

    // Equal when version and update time are equal.
    bool operator==(const ChangeLog& other) const {
        return version == other.version && update_time == other.update_time;
    }

private:
    void Parse_(const std::vector<unsigned char>& bytes, const std::string& nameForMessages);
    // Original document text of a read-only log.
    std::shared_ptr<const std::string> preserved_;
};

// "<base>-<major>.<minor>.logdata".
std::string ChangeLogFileName(const std::string& baseName, const cmn::VELLVersion& version);
// The version text of a log file name ("Finale-3.7.logdata" -> "3.7"): the
// text between the last '-' and the last '.'; empty when there is none.
std::string VersionTextOfFileName(const std::string& fileName);
// The newest ".logdata" file of the folder by version (the file name, not the
// path); empty when there is none.
std::string NewestLogFileName(const std::string& folder);
// Removes the temporaries of edit-log saves that ended without finishing
// ("<log file name>.tmp-XXXXXX" whose lock nobody holds) from the folder; a
// save in progress keeps its own. So go the temporaries of fetched logs that were
// never adopted ("<log file name>.download-XXXXXX.tmp", left when the program ended between
// the keep-aside and the adopt rename): only the program that holds the show folder
// fetches into it, and it loads the show only between fetches. Edit logs themselves
// are never touched. Returns the names removed.
std::vector<std::string> RemoveStaleLogTemporaries(const std::string& folder);

}  // namespace CL
