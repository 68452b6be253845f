/*
 * Reads and writes whole files, and handles the names, folders and leftovers around them. A write
 * goes to a temporary in the target's folder, is flushed, and is then renamed over the target, so
 * a reader opening the path finds either the old content or the new. Writer and cleanup cooperate
 * through flock: the writer holds the lock while writing, and the cleanup deletes only a temporary
 * whose lock it gets at once. Errors carry the errno text, so errno is saved before any cleanup
 * call can change it.
 */
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>

#include "kit/path.h"
#include "vell/file_helpers.h"

namespace vell {
namespace {

std::string ErrnoText(int error) { return std::strerror(error); }

// Takes the error as an argument because the callers often close or unlink first, and those calls
// may overwrite errno.
[[noreturn]] void Fail(const std::string& what, const std::string& path, int error) {
    throw FileError(what + " \"" + path + "\": " + ErrnoText(error));
}

// write() may accept fewer bytes than asked: if 4096 of 10000 are taken, the loop goes on with the
// remaining 5904. On false, errno still holds the reason.
bool WriteAll(int fd, const unsigned char* data, size_t size) {
    while (size > 0) {
        const ssize_t written = ::write(fd, data, size);
        if (written < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data += written;
        size -= static_cast<size_t>(written);
    }
    return true;
}

}  // namespace

// Works byte by byte and replaces each forbidden byte with one underscore, so "a/b?. " becomes
// "a_b_" once the trailing dot and blank are dropped.
std::string ForceAllowed(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (char ch : text) {
        // Where char is signed, the bytes of non-ASCII UTF-8 text are negative and would pass for
        // control characters without this cast.
        const unsigned char c = static_cast<unsigned char>(ch);
        const bool forbidden = c < 0x20 || c == 0x7F || std::strchr("/\\<>:\"|?*", ch) != nullptr;
        out.push_back(forbidden ? '_' : ch);
    }
    // Trailing dots and blanks make names that some file systems refuse or that read as "." or "..".
    while (!out.empty() && (out.back() == '.' || out.back() == ' ')) out.pop_back();
    // A name made only of dots and blanks has become empty by now and turns into "_".
    if (out.empty() || out == "." || out == "..") out = "_";
    return out;
}

// Returns 0 both when the file cannot be examined and when its time lies before the epoch.
uint32_t GetFileLastModifiedTime(const std::string& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return 0;
    if (info.st_mtime < 0) return 0;
    return static_cast<uint32_t>(info.st_mtime);
}

// Creates missing parent folders too, and does nothing when the folder exists.
void MakeDirectoryIfNeeded(const std::string& path) {
    std::error_code error;
    if (std::filesystem::is_directory(path, error)) return;
    std::filesystem::create_directories(path, error);
    if (error || !std::filesystem::is_directory(path))
        throw FileError("Cannot create the folder \"" + path + "\": " +
                        (error ? error.message() : std::string("a file of that name is in the way")));
}

// stat() follows symbolic links, so a link to a regular file counts. For a missing path both this
// and IsNonRegularEntry return false.
bool FileExists(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

bool IsNonRegularEntry(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && !S_ISREG(info.st_mode);
}

// A missing file reads as empty, just like a file of zero length; other failures throw.
std::vector<unsigned char> ReadBinaryFile(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT) return {};
        Fail("Cannot open", path, errno);
    }
    std::vector<unsigned char> bytes;
    struct stat info {};
    // The size only saves reallocations. The loop below reads until end of file, so a file that
    // grows or reports size 0 is still read in full.
    if (::fstat(fd, &info) == 0 && info.st_size > 0) bytes.reserve(static_cast<size_t>(info.st_size));
    unsigned char chunk[65536];
    for (;;) {
        const ssize_t got = ::read(fd, chunk, sizeof chunk);
        if (got < 0) {
            if (errno == EINTR) continue;
            const int error = errno;
            ::close(fd);
            Fail("Cannot read", path, error);
        }
        if (got == 0) break;
        bytes.insert(bytes.end(), chunk, chunk + got);
    }
    ::close(fd);
    return bytes;
}

void WriteBinaryFile(const std::vector<unsigned char>& bytes, const std::string& path) {
    WriteBinaryFile(bytes, path, 0644);
}

// Until the rename succeeds the old target stays untouched, and the failure paths remove the
// temporary. The flush must come before the rename, or a crash could leave the target's name on
// incomplete data.
void WriteBinaryFile(const std::vector<unsigned char>& bytes, const std::string& path, unsigned mode) {
    auto [folder, name] = kit::path::split(path);
    if (name.empty()) throw FileError("Cannot write \"" + path + "\": no file name");
    // The temporary must share the target's folder, since rename() cannot move a file across file
    // systems.
    const std::string dir = folder.empty() ? std::string(".") : folder;
    // The temporary file is locked while it is written: a reader that cleans up
    // after a crashed writer removes only temporaries nobody holds.
    std::string temp;
    int fd = -1;
    for (int attempt = 0; fd < 0; ++attempt) {
        // mkostemp overwrites the X's in place, so each attempt needs a fresh template.
        temp = dir + "/" + name + kTemporarySuffix + "XXXXXX";
        fd = ::mkostemp(temp.data(), O_CLOEXEC);
        if (fd < 0) Fail("Cannot create a temporary file for", path, errno);
        struct stat status {};
        // The link count is read only once the lock is held, because a cleanup may have held the
        // lock before and unlinked the file.
        if (::flock(fd, LOCK_EX) != 0 || ::fstat(fd, &status) != 0) {
            const int error = errno;
            ::close(fd);
            ::unlink(temp.c_str());
            Fail("Cannot lock a temporary file for", path, error);
        }
        if (status.st_nlink == 0) {
            // Taken away by a cleanup between its creation and the lock: make another.
            ::close(fd);
            fd = -1;
            // No call has failed here, so ENOENT is given explicitly; the eleventh lost temporary
            // ends the attempts.
            if (attempt >= 10) Fail("Cannot keep a temporary file for", path, ENOENT);
        }
    }
    auto abandon = [&](const std::string& what) {
        const int error = errno;
        ::close(fd);
        ::unlink(temp.c_str());
        Fail(what, path, error);
    };
    // mkostemp creates the file for its owner only; fchmod sets the exact mode, unaffected by the
    // umask.
    if (::fchmod(fd, static_cast<mode_t>(mode)) != 0) abandon("Cannot set the permissions of");
    if (!WriteAll(fd, bytes.data(), bytes.size())) abandon("Cannot write");
    if (::fsync(fd) != 0) abandon("Cannot flush");
    // Does not use abandon(), which would close the descriptor a second time.
    if (::close(fd) != 0) {
        const int error = errno;
        ::unlink(temp.c_str());
        Fail("Cannot close", path, error);
    }
    if (::rename(temp.c_str(), path.c_str()) != 0) {
        const int error = errno;
        ::unlink(temp.c_str());
        Fail("Cannot replace", path, error);
    }
    // Make the rename itself durable.
    const int dirFd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // The new file is already in place, so a failure to open or flush the folder is not reported.
    if (dirFd >= 0) {
        ::fsync(dirFd);
        ::close(dirFd);
    }
}

namespace {

// rename() that never replaces: fails with EEXIST when `to` is taken.
int RenameNoReplace(const std::string& from, const std::string& to) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
    // Only an unsupported flag or call leads to the fallback; other errors, EEXIST among them, go
    // straight to the caller.
    if (errno != EINVAL && errno != ENOSYS) return -1;
    // A file system without the flag: a hard link is just as exclusive.
    if (::link(from.c_str(), to.c_str()) != 0) return -1;
    // If the old name cannot be removed, the new one is taken back so that the file does not keep
    // two names.
    if (::unlink(from.c_str()) != 0) {
        const int error = errno;
        ::unlink(to.c_str());
        // KeepFileAside decides by errno, so the unlink above must not change it.
        errno = error;
        return -1;
    }
    return 0;
}

}  // namespace

// Returns the new name. The first try uses the bare time stamp, later ones append "-2" to "-99";
// only a taken name leads to another try.
std::string KeepFileAside(const std::string& path) {
    const std::time_t now = std::time(nullptr);
    std::tm local {};
    ::localtime_r(&now, &local);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
    const std::string base = path + kKeptAsideMarker + stamp;
    for (int attempt = 1; attempt < 100; ++attempt) {
        const std::string target = attempt == 1 ? base : base + "-" + std::to_string(attempt);
        if (RenameNoReplace(path, target) == 0) return target;
        if (errno != EEXIST) Fail("Cannot keep aside", path, errno);
    }
    Fail("Cannot keep aside", path, EEXIST);
}

bool RemoveUnlockedTemporary(const std::string& path) {
    // O_NOFOLLOW refuses a symbolic link, and O_NONBLOCK keeps the open from hanging on a named
    // pipe.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) return false;
    struct stat status {};
    bool removed = false;
    if (::fstat(fd, &status) == 0 && S_ISREG(status.st_mode) && ::flock(fd, LOCK_EX | LOCK_NB) == 0)
        removed = ::unlink(path.c_str()) == 0;  // under the lock: a writer that locks later sees it gone
    ::close(fd);
    return removed;
}

// Matches a listed name, the suffix and exactly six more characters; longer or shorter names are
// left alone. A folder that cannot be listed is silently skipped.
void RemoveLeftTemporaries(const std::string& folder, const std::vector<std::string>& names) {
    constexpr std::size_t kRandomPart = 6;  // mkostemp's "XXXXXX"
    std::vector<std::string> prefixes;
    for (const std::string& name : names) prefixes.push_back(name + kTemporarySuffix);
    std::error_code error;
    for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        const std::string name = it->path().filename().string();
        for (const std::string& prefix : prefixes)
            if (name.size() == prefix.size() + kRandomPart && name.compare(0, prefix.size(), prefix) == 0)
                RemoveUnlockedTemporary(it->path().string());
    }
}

}  // namespace vell
