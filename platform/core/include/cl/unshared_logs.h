#pragma once
// The show folder's record of the edit-log versions whose share did not reach the web
// service: ".unshared-logs.json" (format in FORMATS.md). A share saves the next major
// version of the log, then uploads it; the version is recorded before the upload and
// struck off once the upload succeeded, so a failed upload, or a program that ended
// meanwhile, leaves it recorded. A start that could read the service's list of logs
// asks the list instead: a major version the service does not hold is not shared, nor
// is a recorded one whose copy on the service is not this station's (the launcher
// compares them and passes on only the versions that are). The record keeps the
// checksum of each recorded N.0 as this station saved it, so that the comparison is made
// with this station's own copy wherever it went (a fetch may have put the service's N.0
// in its place and kept it aside), never with what took its name.
//
// Reading never throws and never waits: a missing record is empty; one that cannot be
// read (not a regular file, a link too, larger than 64 KB, not this format) is reported
// as damaged, never opened when it is not a regular file. Writing is atomic
// (vell::WriteBinaryFile) and throws vell::FileError naming the file; an entry that is
// not a regular file is never replaced.
//
// Plain functions over the file system; any thread.

#include <map>
#include <optional>
#include <set>
#include <string>

namespace CL {

inline constexpr const char* kUnsharedLogsFileName = ".unshared-logs.json";

struct UnsharedLogs {
    std::set<int> majorVersions;  // shared versions are N.0: their major numbers
    // The SHA-256 (lower-case hex) of N.0 as this station saved it, by N; a version
    // recorded by an older program has none.
    std::map<int, std::string> savedChecksums;
    std::string damage;           // why the record cannot be read; empty when it could (or is missing)
};

UnsharedLogs ReadUnsharedLogs(const std::string& showFolder);

// A share of `majorVersion` begins (recorded) or its upload succeeded (struck off, with
// the recorded versions below it: a share uploads the log in use, which carries on
// their edits, so no start says again that they are only here).
// `savedChecksum` is LogFileChecksum of the N.0 the share saved (empty: not known).
// Throws vell::FileError when the record cannot be written; a damaged record is written
// anew with this change alone.
void RecordShareBegun(const std::string& showFolder, int majorVersion, const std::string& savedChecksum = {});
void RecordShareUploaded(const std::string& showFolder, int majorVersion);

// Whether a log of `majorVersion` counts as shared when the show opens: by the
// service's major versions when the start read its list (the record then forgets the
// versions the service holds), else by the record; a damaged record counts it as not
// shared, as a needless share costs a version number and a missed one costs the edits.
// Problems with the record go to standard error, one line each.
bool MajorVersionCountsAsShared(const std::string& showFolder, int majorVersion,
                                const std::optional<std::set<int>>& serviceMajorVersions);

// The SHA-256 of the file's bytes in lower-case hex, as the record keeps it; empty when
// the file cannot be read.
std::string LogFileChecksum(const std::string& path);

}  // namespace CL
