#pragma once
// The show folder's record of what the start-up download fetched: for each file, what the
// service's list said of it when it was fetched (its cloud id, size, times and checksum),
// beside the file that fetch left here (its size and modification time). A start judges a
// file by it, never by comparing the service's clock with this machine's: the file is
// current while the service still lists it as recorded and the file here is still the
// one the fetch left; a change on the service at any time stamp, or a change made here
// by hand since, fetches it again.
//
// The record: ".fetched-files.json" in the show folder, UTF-8 JSON written atomically
// (vell::WriteBinaryFile: a temporary file flushed to disk, then renamed):
//   {"format": "vell-fetched-files", "formatVersion": [1, 0],
//    "files": {"data/01-overture.ogg": {"cloudId": "c12ab", "size": "5120",
//                                       "originalFileCreated": "1700000000",
//                                       "fileUploaded": "1700000000", "checksum": "9f1c...",
//                                       "checksumType": "sha1", "localSize": "5120",
//                                       "localModifiedNs": "1700000123456789012"}, ...}}
// Keys of `files` are paths relative to the show folder, as the download plan gives them.
// Every number is a decimal text (64 bits, exact); the service's texts are kept as it sent
// them. A reader takes every minor revision of major version 1. A record that cannot be
// used (not a regular file, larger than 16 MB, not this format, a field of another type)
// counts as no record at all: a line on standard error names it, and the next write
// replaces it. This machine's own file: the service never stores a file under its name.
//
// Plain values and functions; one writer at a time per show folder (the program holds the
// folder's lock, and the start's check and its download run one after the other).

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>

struct DownloadPlanItem;

namespace vell_download {

// What the service's list says of a file; any difference counts as a change there.
struct ListedFile {
  std::string cloudId;
  std::uint64_t size = 0;
  std::int64_t originalFileCreated = 0;
  std::int64_t fileUploaded = 0;
  std::string checksum;
  std::string checksumType;
  bool operator==(const ListedFile&) const = default;
};

// A regular file here as it stands; a rename keeps it.
struct LocalStamp {
  std::uint64_t size = 0;
  std::int64_t modifiedNs = 0;
  bool operator==(const LocalStamp&) const = default;
};

struct FetchedFile {
  ListedFile listed;
  LocalStamp local;
};

ListedFile ListingOf(const DownloadPlanItem& item);
// The stamp of the regular file at `path`, links not followed; none for anything else.
std::optional<LocalStamp> StampOf(const std::filesystem::path& path);

class FetchRecord {
 public:
  // The record of `showFolder`; empty when there is none or it cannot be used (then said
  // on standard error).
  static FetchRecord Read(const std::filesystem::path& showFolder);

  const FetchedFile* Find(const std::string& relativePath) const;
  void Set(const std::string& relativePath, const FetchedFile& file);
  bool Empty() const { return files_.empty(); }
  // Writes the record atomically; throws vell::FileError, leaving the earlier one.
  void Write(const std::filesystem::path& showFolder) const;

 private:
  std::map<std::string, FetchedFile> files_;
};

}  // namespace vell_download
