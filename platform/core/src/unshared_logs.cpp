/*
 * Keeps a small JSON record in the show folder of the major versions of the edit log whose sharing
 * has begun but is not known to be complete. RecordShareBegun adds a version before its upload is
 * confirmed, and RecordShareUploaded takes it out again. MajorVersionCountsAsShared answers from
 * the service's list when there is one and from the record otherwise. Reading turns a bad record
 * into a damage text instead of an exception, while a failed write throws.
 */
#include "cl/unshared_logs.h"

#include <sys/stat.h>

#include <QCryptographicHash>
#include <QFile>

#include <algorithm>
#include <iostream>
#include <vector>

#include "cl/change_log.h"
#include "json_read.h"
#include "kit/cout_buffer.h"
#include "vell/file_content_error.h"
#include "vell/file_helpers.h"

namespace CL {

namespace {

constexpr const char* kFormat = "vell-unshared-logs";
// A record of every major version there can be (0..255) is far smaller.
constexpr off_t kMaxBytes = 64 * 1024;

using Reader = vell::json::Reader<vell::FileContentError>;

std::string PathIn(const std::string& showFolder) { return showFolder + "/" + kUnsharedLogsFileName; }

// Lowercase digits alone pass, the form LogFileChecksum produces. Its empty result for an
// unreadable file fails here, so RecordShareBegun stores no checksum for it.
bool IsChecksumText(const std::string& text) {
    return text.size() == 64 &&
           std::all_of(text.begin(), text.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

// The record's versions and the checksums of their saved copies.
struct Versions {
    std::set<int> majors;
    std::map<int, std::string> checksums;
};

// Throws on the first thing that does not fit, so the caller gets a complete record or none.
Versions Parse(const std::string& path) {
    const Reader r(path);
    const std::vector<unsigned char> bytes = vell::ReadBinaryFile(path);
    const vell::json::Parsed document = vell::json::Parse(bytes.data(), bytes.size());
    if (!document.error.empty() || !document.root().isObject()) r.Fail("", "not a valid record of unshared logs");
    const vell::json::JObject root = document.root();
    int major = 0, minor = 0;
    r.FormatVersion(root, kFormat, major, minor);
    // The minor number is not checked: 1.0 and later 1.x records are read alike.
    if (major != 1) r.Fail("", "format " + std::to_string(major) + "." + std::to_string(minor) + " is not supported");
    Versions versions;
    const vell::json::JArray list = r.Array(root, "majorVersions", "");
    for (std::ptrdiff_t i = 0; i < list.size(); ++i)
        versions.majors.insert(static_cast<int>(r.UnsignedValue(list[i], "\"majorVersions\"", "a version", 255)));
    // Since 1.1; a record of 1.0 has none.
    const vell::json::JArray copies = r.Array(root, "savedCopies", "", false);
    const vell::json::Where copiesPlace("\"savedCopies\"");
    for (std::ptrdiff_t i = 0; i < copies.size(); ++i) {
        // Places in error messages count from 1, so index 0 is reported as entry 1.
        const vell::json::Where where(copiesPlace, "entry", static_cast<size_t>(i) + 1);
        const vell::json::JObject copy = r.Object(copies[i], where);
        const int major = static_cast<int>(r.Unsigned(copy, "major", where, true, 0, 255));
        const std::string checksum = r.String(copy, "sha256", where);
        if (!IsChecksumText(checksum)) r.Fail(where, "\"sha256\" is not a SHA-256 in hexadecimal");
        // A checksum whose version is not listed is dropped; if a version has two entries, the
        // later one stays.
        if (versions.majors.count(major)) versions.checksums[major] = checksum;
    }
    return versions;
}

// Something other than a regular file (a link among them) stands at the path.
bool NotARegularFile(const std::string& path) {
    struct stat entry {};
    return ::lstat(path.c_str(), &entry) == 0 && !S_ISREG(entry.st_mode);
}

// Versions 3 and 4 with checksums for 2 and 4 are written as [3, 4] and a single saved copy, 4.
// Callers can therefore remove versions without pruning the checksums themselves.
void Write(const std::string& showFolder, const std::set<int>& versions, const std::map<int, std::string>& checksums) {
    const std::string path = PathIn(showFolder);
    // Nothing at the path counts as fine here, so the first record can be created.
    if (NotARegularFile(path))
        throw vell::FileError(path + ": not a regular file; remove it, and the program writes the record anew");
    std::string text = "{\n  \"format\": \"" + std::string(kFormat) + "\",\n  \"formatVersion\": [1, 1],\n"
                       "  \"majorVersions\": [";
    for (auto it = versions.begin(); it != versions.end(); ++it)
        text += (it == versions.begin() ? "" : ", ") + std::to_string(*it);
    text += "],\n  \"savedCopies\": [";
    bool first = true;
    for (const auto& [major, checksum] : checksums) {
        if (!versions.count(major)) continue;
        text += std::string(first ? "\n" : ",\n") + "    {\"major\": " + std::to_string(major) + ", \"sha256\": \"" +
                checksum + "\"}";
        first = false;
    }
    // Without entries the bracket closes on the same line, as an empty list.
    text += first ? "]\n}\n" : "\n  ]\n}\n";
    vell::WriteBinaryFile(std::vector<unsigned char>(text.begin(), text.end()), path);
}

void Report(const std::string& line) { kit::WriteLineAtomically(std::cerr, line); }

}  // namespace

UnsharedLogs ReadUnsharedLogs(const std::string& showFolder) {
    const std::string path = PathIn(showFolder);
    UnsharedLogs record;
    struct stat entry {};
    // A missing record means that nothing is waiting to be shared, which is not damage.
    if (::lstat(path.c_str(), &entry) != 0) return record;
    if (!S_ISREG(entry.st_mode)) {
        record.damage = path + ": not a regular file";
    } else if (entry.st_size > kMaxBytes) {
        record.damage = path + ": larger than 64 KB";
    } else {
        try {
            Versions versions = Parse(path);
            record.majorVersions = std::move(versions.majors);
            record.savedChecksums = std::move(versions.checksums);
        } catch (const std::exception& e) {
            record.damage = e.what();
        }
    }
    return record;
}

// From a damaged record no versions are recovered: the new one then holds this version alone. The
// write still throws if something other than a regular file stands at the path.
void RecordShareBegun(const std::string& showFolder, int majorVersion, const std::string& savedChecksum) {
    UnsharedLogs record = ReadUnsharedLogs(showFolder);
    record.majorVersions.insert(majorVersion);
    // A new save of the same number is a new copy: an old checksum would name the wrong one.
    record.savedChecksums.erase(majorVersion);
    if (IsChecksumText(savedChecksum)) record.savedChecksums[majorVersion] = savedChecksum;
    Write(showFolder, record.majorVersions, record.savedChecksums);
}

void RecordShareUploaded(const std::string& showFolder, int majorVersion) {
    const UnsharedLogs record = ReadUnsharedLogs(showFolder);
    std::set<int> versions = record.majorVersions;
    // The shared version carries the edits of the older ones on.
    const auto removed = std::erase_if(versions, [majorVersion](int version) { return version <= majorVersion; });
    // A damaged record is written anew even when no version was removed, which makes it readable
    // again.
    if (removed == 0 && record.damage.empty()) return;
    Write(showFolder, versions, record.savedChecksums);
}

// With the service holding 1, 2 and 3 and the record naming 3 and 4, version 3 is shared, 4 is
// not, and the record shrinks to 4. Without the service's list, a version is shared if a readable
// record does not name it; a damaged record makes the answer false.
bool MajorVersionCountsAsShared(const std::string& showFolder, int majorVersion,
                                const std::optional<std::set<int>>& serviceMajorVersions) {
    const UnsharedLogs record = ReadUnsharedLogs(showFolder);
    if (!record.damage.empty())
        Report("The record of unshared edit logs cannot be read (" + record.damage +
               ")" + (serviceMajorVersions ? "." : "; the edit log in use counts as not shared."));
    if (serviceMajorVersions) {
        // Whatever the service holds now is shared: the record need not remember it.
        std::set<int> stillUnshared;
        for (int version : record.majorVersions)
            if (!serviceMajorVersions->count(version)) stillUnshared.insert(version);
        // A damaged record is left as it is: its versions are unknown, and writing would replace
        // it with an empty list.
        if (record.damage.empty() && stillUnshared != record.majorVersions) {
            try {
                Write(showFolder, stillUnshared, record.savedChecksums);
            } catch (const std::exception& e) {
                // The answer comes from the service's list, so a failed update is reported and
                // does not stop the caller.
                Report("The record of unshared edit logs could not be updated: " + std::string(e.what()));
            }
        }
        return serviceMajorVersions->count(majorVersion) != 0;
    }
    return record.damage.empty() && record.majorVersions.count(majorVersion) == 0;
}

// Returns 64 lowercase hexadecimal digits, or empty text if the file is missing, too large or
// unreadable. Unlike the record's own checks, stat follows a symbolic link to the log.
std::string LogFileChecksum(const std::string& path) {
    // Never opened: a FIFO (it would wait for a writer) or a file no log can be.
    struct stat entry {};
    if (::stat(path.c_str(), &entry) != 0 || !S_ISREG(entry.st_mode) || static_cast<std::uint64_t>(entry.st_size) > kMaxLogFileBytes) return {};
    QFile file(QString::fromStdString(path));
    if (!file.open(QIODevice::ReadOnly)) return {};
    QCryptographicHash hash(QCryptographicHash::Sha256);
    // Hashes from the open device, so the log need not be held in memory as a whole; a read error
    // gives empty text, not the hash of a part.
    if (!hash.addData(&file)) return {};
    return hash.result().toHex().toStdString();
}

}  // namespace CL
