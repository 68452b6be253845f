#pragma once
// File helpers shared by the player, the program and the web library.
// All are thread safe (no shared state). Errors are std::runtime_error
// subclasses (vell::FileError) whose text names the path and the reason.
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace vell {

class FileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A text usable as one file-name component: "/", "\\", NUL, control bytes and
// the characters <>:"|?* become "_"; trailing dots and blanks are dropped; an
// empty result, "." or ".." becomes "_". UTF-8 text is kept.
std::string ForceAllowed(const std::string& text);

// Seconds since 1970 of the file's last modification; 0 when it does not exist.
uint32_t GetFileLastModifiedTime(const std::string& path);

// Creates the folder and its parents when missing; throws FileError when it
// cannot, or when the path exists and is not a folder.
void MakeDirectoryIfNeeded(const std::string& path);

// The whole file; no bytes for a missing or empty file. Throws FileError when
// the file exists but cannot be read.
std::vector<unsigned char> ReadBinaryFile(const std::string& path);

// Replaces the file atomically: the bytes go to a temporary file in the same
// folder (named "<name>.tmp-XXXXXX", so it never ends like the target's
// extension), are flushed to disk, and the temporary file is renamed over the
// target. A reader sees the old or the new content, never a part. `mode` is
// the permission of the new file (0644 by default, 0600 for secrets). Throws
// FileError on failure, leaving the old file as it was.
// The temporary file is "<path>.tmp-" and six random characters, held under an
// exclusive flock while it is written: a temporary left by a writer that died
// is unlocked, and RemoveUnlockedTemporary can tell it from one being written.
inline constexpr const char* kTemporarySuffix = ".tmp-";

// A file fetched from the web service waits in "<name>.download-XXXXXX.tmp" beside its
// place (six letters or digits for the X): a marker no operator's file carries, so a
// start removes the program's own leftovers and never an operator's "cues.backup.tmp".
inline constexpr const char* kDownloadTemporaryMarker = ".download-";
void WriteBinaryFile(const std::vector<unsigned char>& bytes, const std::string& path);
void WriteBinaryFile(const std::vector<unsigned char>& bytes, const std::string& path, unsigned mode);

bool FileExists(const std::string& path);

// True when something that is not a regular file stands at `path` (links followed): a
// FIFO, a folder, a device. Such an entry is never opened where a file is expected:
// opening a FIFO blocks until something writes to it.
bool IsNonRegularEntry(const std::string& path);

// Moves the file at `path` out of the way without losing it: renames it to
// "<path>.kept-<yyyyMMdd-HHmmss>" (local time; "-2", "-3", ... follow the stamp
// when that name is taken), never replacing another file. Returns the new path.
// Throws FileError when the rename fails; the file then stays where it was.
inline constexpr const char* kKeptAsideMarker = ".kept-";
std::string KeepFileAside(const std::string& path);

// Removes the regular file at `path` when its flock can be taken at once (no
// writer holds it); true when it was removed. Symbolic links are left alone.
bool RemoveUnlockedTemporary(const std::string& path);

// Removes from `folder` the temporaries that writes of the files named `names` (plain
// names in `folder`) cut short left: "<name>.tmp-" and six characters, as WriteBinaryFile
// makes them, when no writer holds them (RemoveUnlockedTemporary). Every other file stays,
// an operator's "notes.tmp" too. A folder that cannot be read is left alone.
void RemoveLeftTemporaries(const std::string& folder, const std::vector<std::string>& names);

}  // namespace vell
