#include "cl/unshared_logs.h"

#include <sys/stat.h>

#include <iostream>
#include <vector>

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

std::set<int> Parse(const std::string& path) {
    const Reader r(path);
    const std::vector<unsigned char> bytes = vell::ReadBinaryFile(path);
    const vell::json::Parsed document = vell::json::Parse(bytes.data(), bytes.size());
    if (!document.error.empty() || !document.root().isObject()) r.Fail("", "not a valid record of unshared logs");
    const vell::json::JObject root = document.root();
    int major = 0, minor = 0;
    r.FormatVersion(root, kFormat, major, minor);
    if (major != 1) r.Fail("", "format " + std::to_string(major) + "." + std::to_string(minor) + " is not supported");
    std::set<int> versions;
    const vell::json::JArray list = r.Array(root, "majorVersions", "");
    for (std::ptrdiff_t i = 0; i < list.size(); ++i)
        versions.insert(static_cast<int>(r.UnsignedValue(list[i], "\"majorVersions\"", "a version", 255)));
    return versions;
}

// Something other than a regular file (a link among them) stands at the path.
bool NotARegularFile(const std::string& path) {
    struct stat entry {};
    return ::lstat(path.c_str(), &entry) == 0 && !S_ISREG(entry.st_mode);
}

void Write(const std::string& showFolder, const std::set<int>& versions) {
    const std::string path = PathIn(showFolder);
    if (NotARegularFile(path))
        throw vell::FileError(path + ": not a regular file; remove it, and the program writes the record anew");
    std::string text = "{\n  \"format\": \"" + std::string(kFormat) + "\",\n  \"formatVersion\": [1, 0],\n"
                       "  \"majorVersions\": [";
    for (auto it = versions.begin(); it != versions.end(); ++it)
        text += (it == versions.begin() ? "" : ", ") + std::to_string(*it);
    text += "]\n}\n";
    vell::WriteBinaryFile(std::vector<unsigned char>(text.begin(), text.end()), path);
}

void Report(const std::string& line) { kit::WriteLineAtomically(std::cerr, line); }

}  // namespace

UnsharedLogs ReadUnsharedLogs(const std::string& showFolder) {
    const std::string path = PathIn(showFolder);
    UnsharedLogs record;
    struct stat entry {};
    if (::lstat(path.c_str(), &entry) != 0) return record;
    if (!S_ISREG(entry.st_mode)) {
        record.damage = path + ": not a regular file";
    } else if (entry.st_size > kMaxBytes) {
        record.damage = path + ": larger than 64 KB";
    } else {
        try {
            record.majorVersions = Parse(path);
        } catch (const std::exception& e) {
            record.damage = e.what();
        }
    }
    return record;
}

void RecordShareBegun(const std::string& showFolder, int majorVersion) {
    std::set<int> versions = ReadUnsharedLogs(showFolder).majorVersions;
    versions.insert(majorVersion);
    Write(showFolder, versions);
}

void RecordShareUploaded(const std::string& showFolder, int majorVersion) {
    const UnsharedLogs record = ReadUnsharedLogs(showFolder);
    std::set<int> versions = record.majorVersions;
    // The shared version carries the edits of the older ones on.
    const auto removed = std::erase_if(versions, [majorVersion](int version) { return version <= majorVersion; });
    if (removed == 0 && record.damage.empty()) return;
    Write(showFolder, versions);
}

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
        if (record.damage.empty() && stillUnshared != record.majorVersions) {
            try {
                Write(showFolder, stillUnshared);
            } catch (const std::exception& e) {
                Report("The record of unshared edit logs could not be updated: " + std::string(e.what()));
            }
        }
        return serviceMajorVersions->count(majorVersion) != 0;
    }
    return record.damage.empty() && record.majorVersions.count(majorVersion) == 0;
}

}  // namespace CL
