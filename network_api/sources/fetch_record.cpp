/*
 * Loads, queries and saves the JSON by which a start tells whether a show file is still the one
 * last fetched. ReadFiles throws on any fault, and Read turns that into an empty record, so a
 * caller sees either all entries or none. ListingOf and StampOf make the two halves of an entry,
 * for comparison with what Find returns. Set changes memory only; nothing reaches the disk until
 * Write.
 */
#include "fetch_record.h"

#include "download_plan.h"
#include "show_file_names.h"
#include "vell/file_helpers.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonArray>

#include <sys/stat.h>

#include <charconv>
#include <iostream>
#include <stdexcept>

namespace fs = std::filesystem;

namespace vell_download {
namespace {

constexpr const char* kFormat = "vell-fetched-files";
// Raising the major number makes ReadFiles reject the records already on disk, so their files are
// judged by their times once more. Raising the minor leaves them readable.
constexpr int kFormatMajor = 1;
constexpr int kFormatMinor = 0;
// A few hundred bytes per file; anything far larger is not one of ours.
constexpr std::uintmax_t kMaxRecordBytes = 16 * 1024 * 1024;

fs::path RecordPath(const fs::path& showFolder) { return showFolder / vell::networking::kFetchRecordFileName; }

// Numbers go out as texts because a JSON number is commonly held as a double, exact only up to
// 2^53. A time in nanoseconds near 1.7e18 would be rounded to a multiple of 256 and no longer
// equal the file's stamp.
QString Decimal(std::int64_t value) { return QString::number(value); }
QString Decimal(std::uint64_t value) { return QString::number(value); }

// A missing key yields an undefined value and throws like one of the wrong type. An empty text
// passes, so a file listed without a checksum can be recorded.
std::string Text(const QJsonObject& entry, const char* key) {
  const QJsonValue value = entry.value(key);
  if (!value.isString()) throw std::runtime_error(std::string("\"") + key + "\" is not a text");
  return value.toString().toStdString();
}

template <typename Number>
Number DecimalField(const QJsonObject& entry, const char* key) {
  const std::string text = Text(entry, key);
  Number value{};
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The whole text must be the number: "5120x" stops short of the end, and a value too large for
  // the type sets `error`. from_chars accepts no leading space or plus sign, nor a minus for the
  // unsigned sizes.
  if (text.empty() || error != std::errc() || end != text.data() + text.size())
    throw std::runtime_error(std::string("\"") + key + "\" is not a whole number");
  return value;
}

// Each field is required, while unknown keys are ignored, so a minor revision may add fields but
// not drop any.
FetchedFile EntryOf(const QJsonValue& value) {
  if (!value.isObject()) throw std::runtime_error("an entry is not an object");
  const QJsonObject entry = value.toObject();
  FetchedFile file;
  file.listed.cloudId = Text(entry, "cloudId");
  file.listed.size = DecimalField<std::uint64_t>(entry, "size");
  file.listed.originalFileCreated = DecimalField<std::int64_t>(entry, "originalFileCreated");
  file.listed.fileUploaded = DecimalField<std::int64_t>(entry, "fileUploaded");
  file.listed.checksum = Text(entry, "checksum");
  file.listed.checksumType = Text(entry, "checksumType");
  file.local.size = DecimalField<std::uint64_t>(entry, "localSize");
  file.local.modifiedNs = DecimalField<std::int64_t>(entry, "localModifiedNs");
  return file;
}

std::map<std::string, FetchedFile> ReadFiles(const fs::path& path) {
  // Tested before opening, as reading a FIFO could block the start; a link is refused too, even
  // one to a regular file.
  if (!fs::is_regular_file(fs::symlink_status(path))) throw std::runtime_error("it is not a regular file");
  if (fs::file_size(path) > kMaxRecordBytes) throw std::runtime_error("it is larger than 16 MB");
  const std::vector<unsigned char> bytes = vell::ReadBinaryFile(path.string());
  QJsonParseError parse{};
  const QJsonDocument document = QJsonDocument::fromJson(
      QByteArray(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size())), &parse);
  // Text that fails to parse gives a null document, so this one test catches both broken JSON and
  // a root of another kind.
  if (!document.isObject()) throw std::runtime_error("it is not a JSON object (" + parse.errorString().toStdString() + ")");
  const QJsonObject root = document.object();
  if (root.value("format").toString() != kFormat) throw std::runtime_error("it is not a record of fetched files");
  const QJsonArray version = root.value("formatVersion").toArray();
  if (version.size() != 2 || !version[0].isDouble() || !version[1].isDouble())
    throw std::runtime_error("it has no format version");
  // Compared as a double, so 1.5 is refused and not cut down to 1.
  if (version[0].toDouble() != kFormatMajor)
    throw std::runtime_error("its format version " + QString::number(version[0].toDouble()).toStdString() +
                             " is not one this program reads");
  if (!root.value("files").isObject()) throw std::runtime_error("it has no object \"files\"");
  std::map<std::string, FetchedFile> files;
  const QJsonObject listed = root.value("files").toObject();
  for (auto it = listed.begin(); it != listed.end(); ++it) {
    try {
      files[it.key().toStdString()] = EntryOf(it.value());
    } catch (const std::exception& fault) {
      // One bad entry discards the whole record, since the map filled so far is lost with the
      // exception. The key is cut to 200 characters to keep the message short.
      throw std::runtime_error("the entry of \"" + it.key().left(200).toStdString() + "\": " + fault.what());
    }
  }
  return files;
}

}  // namespace

ListedFile ListingOf(const DownloadPlanItem& item) {
  // Values are matched to ListedFile's fields by position; swapping two of the texts would still
  // compile. The cast goes back to the signed type that the record stores.
  return {item.cloud_id,         item.size,     static_cast<std::int64_t>(item.original_file_created),
          item.file_uploaded,    item.checksum, item.checksum_type};
}

std::optional<LocalStamp> StampOf(const fs::path& path) {
  struct stat status {};
  if (::lstat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) return std::nullopt;
  // Seconds are widened before the multiplication: 1700000123 s and 456789012 ns give
  // 1700000123456789012.
  return LocalStamp{static_cast<std::uint64_t>(status.st_size),
                    static_cast<std::int64_t>(status.st_mtim.tv_sec) * 1000000000 + status.st_mtim.tv_nsec};
}

FetchRecord FetchRecord::Read(const fs::path& showFolder) {
  FetchRecord record;
  const fs::path path = RecordPath(showFolder);
  std::error_code error;
  // A first start has no record, so its absence is not reported. With the error code passed, a
  // failed query does not throw either and counts as absence.
  if (!fs::exists(fs::symlink_status(path, error))) return record;
  try {
    record.files_ = ReadFiles(path);
  } catch (const std::exception& fault) {
    std::cerr << "The record of fetched files, " << path.string() << ", cannot be used (" << fault.what()
              << "): the show's files are judged without it, and it is written anew." << std::endl;
  }
  return record;
}

// The pointer leads into the map and lives no longer than this record. Adding other paths leaves
// it valid, but Set on the same path changes what it shows. Paths are compared as plain text.
const FetchedFile* FetchRecord::Find(const std::string& relativePath) const {
  const auto found = files_.find(relativePath);
  return found == files_.end() ? nullptr : &found->second;
}

void FetchRecord::Set(const std::string& relativePath, const FetchedFile& file) { files_[relativePath] = file; }

void FetchRecord::Write(const fs::path& showFolder) const {
  // All entries are written, not just the changed ones, because the new file replaces the old one
  // whole.
  QJsonObject files;
  for (const auto& [relative, file] : files_)
    files.insert(QString::fromStdString(relative),
                 QJsonObject{{"cloudId", QString::fromStdString(file.listed.cloudId)},
                             {"size", Decimal(file.listed.size)},
                             {"originalFileCreated", Decimal(file.listed.originalFileCreated)},
                             {"fileUploaded", Decimal(file.listed.fileUploaded)},
                             {"checksum", QString::fromStdString(file.listed.checksum)},
                             {"checksumType", QString::fromStdString(file.listed.checksumType)},
                             {"localSize", Decimal(file.local.size)},
                             {"localModifiedNs", Decimal(file.local.modifiedNs)}});
  const QJsonObject root{{"format", kFormat},
                         {"formatVersion", QJsonArray{kFormatMajor, kFormatMinor}},
                         {"files", files}};
  const QByteArray bytes = QJsonDocument(root).toJson();
  vell::WriteBinaryFile(std::vector<unsigned char>(bytes.begin(), bytes.end()), RecordPath(showFolder).string());
}

}  // namespace vell_download
