#include "cl/log_folder.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>

#include "vell/file_helpers.h"

namespace fs = std::filesystem;

namespace CL {
namespace {

struct LogEntry {
    std::string fileName;
    std::string path;
    cmn::VELLVersion version;
    bool regular = false;
};

bool HasLogExtension(const std::string& name) {
    const size_t length = std::strlen(kLogFileExtension);
    return name.size() > length && name.compare(name.size() - length, length, kLogFileExtension) == 0;
}

// The folder's "*.logdata" entries whose names carry a version, newest first (among
// equal versions the greater name first, as the newest-log rule has always ordered them).
std::vector<LogEntry> VersionedLogEntries(const std::string& folder) {
    std::vector<LogEntry> entries;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(folder, error)) {
        const std::string name = entry.path().filename().string();
        if (!HasLogExtension(name)) continue;
        const cmn::FileVersion version(VersionTextOfFileName(name));
        if (!version.IsValid()) continue;
        std::error_code statusError;
        entries.push_back({name, entry.path().string(), version.Version(), entry.is_regular_file(statusError)});
    }
    std::sort(entries.begin(), entries.end(), [](const LogEntry& a, const LogEntry& b) {
        return a.version != b.version ? a.version > b.version : a.fileName > b.fileName;
    });
    return entries;
}

std::optional<std::vector<unsigned char>> BytesOf(const std::string& path) {
    try {
        return vell::ReadBinaryFile(path);
    } catch (const vell::FileError&) {
        return std::nullopt;
    }
}

// True when the file holds exactly `bytes`. A file of another size is not read: a log
// beside the fetched one may be a sparse file of 100 GB.
bool HoldsBytes(const std::string& path, const std::vector<unsigned char>& bytes) {
    std::error_code error;
    const std::uintmax_t size = fs::file_size(path, error);
    if (error || size != bytes.size()) return false;
    const std::optional<std::vector<unsigned char>> held = BytesOf(path);
    return held && *held == bytes;
}

void SyncFolder(const std::string& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

}  // namespace

bool IsRegularLogEntry(const std::string& path) {
    std::error_code error;
    return fs::is_regular_file(path, error);
}

ReadableLog FindNewestReadableLog(const std::string& folder) {
    ReadableLog found;
    std::optional<ChangeLogFormatError> newestFault;
    for (const LogEntry& entry : VersionedLogEntries(folder)) {
        if (!entry.regular) {
            found.skipped.push_back({entry.fileName, "it is not a regular file"});
            continue;
        }
        try {
            found.log = ChangeLog(entry.path);
            found.fileName = entry.fileName;
            return found;
        } catch (const ChangeLogFormatError& fault) {
            found.skipped.push_back({entry.fileName, fault.Reason()});
            if (!newestFault) newestFault = fault;
        }
    }
    // Not one log reads: the show cannot open on its edits, as before any was skipped.
    if (newestFault) throw *newestFault;
    return found;
}

std::vector<KeptAside> AdoptFetchedLog(const std::string& folder, const std::string& temporaryPath,
                                       const std::string& fileName, const cmn::VELLVersion& version,
                                       const std::vector<cmn::VELLVersion>& fetchedWithIt) {
    const auto discard = [&] { std::remove(temporaryPath.c_str()); };
    try {
        // A log of a newer minor revision reads (read-only) and is taken; one this
        // program cannot open at all would end every later start.
        ChangeLog check(temporaryPath);
    } catch (const ChangeLogVersionError& fault) {
        discard();
        throw FetchedLogRefused("the service's log needs a newer version of this program (" + fault.Reason() + ")");
    } catch (const ChangeLogFormatError& fault) {
        discard();
        throw FetchedLogRefused("it is not an edit log (" + fault.Reason() + ")");
    }
    const std::optional<std::vector<unsigned char>> incoming = BytesOf(temporaryPath);
    if (!incoming) {
        discard();
        throw std::runtime_error("the fetched file cannot be read back");
    }

    const std::string target = (fs::path(folder) / fileName).string();
    std::error_code error;
    if (fs::exists(fs::symlink_status(target, error)) && !IsRegularLogEntry(target)) {
        discard();
        throw std::runtime_error("\"" + fileName + "\" in the show folder is not a regular file; it was left as it is");
    }

    // What must move aside: a different log of this version (under any name, so that
    // none shadows the fetched one), and then the later minors of this major.
    std::vector<LogEntry> aside;
    bool replacesDifferent = false;
    const std::vector<LogEntry> entries = VersionedLogEntries(folder);
    for (const LogEntry& entry : entries) {
        if (!entry.regular || entry.path == temporaryPath) continue;
        const bool sameName = entry.fileName == fileName;
        if (entry.version != version && !sameName) continue;
        if (HoldsBytes(entry.path, *incoming)) continue;
        aside.push_back(entry);
        replacesDifferent = true;
    }
    if (replacesDifferent) {
        for (const LogEntry& entry : entries) {
            if (!entry.regular || entry.version.major != version.major || entry.version.minor <= version.minor) continue;
            if (std::find(fetchedWithIt.begin(), fetchedWithIt.end(), entry.version) != fetchedWithIt.end()) continue;
            if (std::none_of(aside.begin(), aside.end(), [&](const LogEntry& e) { return e.path == entry.path; }))
                aside.push_back(entry);
        }
    }

    std::vector<KeptAside> kept;
    std::vector<std::pair<std::string, std::string>> moved;  // from, to
    const auto undo = [&] {
        for (auto it = moved.rbegin(); it != moved.rend(); ++it) std::rename(it->second.c_str(), it->first.c_str());
    };
    for (const LogEntry& entry : aside) {
        try {
            const std::string keptPath = vell::KeepFileAside(entry.path);
            moved.emplace_back(entry.path, keptPath);
            kept.push_back({entry.fileName, fs::path(keptPath).filename().string()});
        } catch (const vell::FileError& failure) {
            undo();
            discard();
            throw std::runtime_error(std::string(failure.what()) + "; nothing was replaced");
        }
    }
    if (std::rename(temporaryPath.c_str(), target.c_str()) != 0) {
        const std::string reason = std::strerror(errno);
        undo();
        discard();
        throw std::runtime_error("\"" + fileName + "\" cannot be stored: " + reason + "; nothing was replaced");
    }
    SyncFolder(folder);
    return kept;
}

}  // namespace CL
