/*
 * Works as a redo log for a group of renames. AdoptShowUpdate notes each move with the inode of
 * its source, makes the renames, hands the names on and deletes the note;
 * FinishInterruptedShowUpdate reads the note back and makes the moves still open. A source that
 * exists means its rename is still due, while a missing one is judged by comparing inodes at the
 * destination. A finishing run may itself be killed and repeated, since each rename uses up its
 * source. ReadRecord checks the whole record before the first rename, so one bad entry means that
 * nothing is moved.
 */
#include "show_update_journal.h"

#include "cl/unshared_logs.h"
#include "show_file_names.h"
#include "show_update_check.h"
#include "vell/file_helpers.h"
#include "vell/show_data.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <optional>

namespace fs = std::filesystem;

namespace vell_download {
namespace {

constexpr const char* kFormat = "vell-show-update";
// Readers compare the major number alone. The minor one must be a number, but its value is
// ignored, so raising it keeps existing readers working while raising the major number turns them
// away.
constexpr int kFormatMajor = 1;
constexpr int kFormatMinor = 0;
// The record is a few lines per file; anything far larger is not one of ours.
constexpr std::uintmax_t kMaxRecordBytes = 4 * 1024 * 1024;

struct RecordedMove {
  ShowUpdateMove move;
  // Kept as text because a JSON number held as a double is exact only up to 2^53, and an inode
  // number may be larger.
  std::string inode;
};

struct Record {
  std::string customerName;
  std::string showName;
  std::vector<RecordedMove> moves;
};

fs::path RecordPath(const fs::path& showFolder) { return showFolder / vell::networking::kShowUpdateJournalFileName; }

// Uses lstat, so a symbolic link is not followed. A link, a folder, a missing file and a failed
// lstat all give nullopt, which the callers take as "no such file here".
std::optional<std::string> InodeOf(const fs::path& path) {
  struct stat status {};
  if (::lstat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) return std::nullopt;
  return std::to_string(static_cast<unsigned long long>(status.st_ino));
}

void WriteRecord(const fs::path& showFolder, const Record& record) {
  QJsonArray moves;
  for (const RecordedMove& entry : record.moves)
    moves.append(QJsonObject{{"from", QString::fromStdString(entry.move.from)},
                             {"to", QString::fromStdString(entry.move.to)},
                             {"inode", QString::fromStdString(entry.inode)}});
  const QJsonObject root{{"format", kFormat},
                         {"formatVersion", QJsonArray{kFormatMajor, kFormatMinor}},
                         {"customerName", QString::fromStdString(record.customerName)},
                         {"showName", QString::fromStdString(record.showName)},
                         {"moves", moves}};
  const QByteArray bytes = QJsonDocument(root).toJson();
  vell::WriteBinaryFile(std::vector<unsigned char>(bytes.begin(), bytes.end()), RecordPath(showFolder).string());
}

// A path of the record that is safe to act on: relative, inside the show folder.
std::string RecordedPath(const QJsonObject& move, const char* key, const fs::path& showFolder) {
  // A missing key gives an undefined value, which is not a string either, so one test covers both
  // an absent and a mistyped path.
  const QJsonValue value = move.value(key);
  if (!value.isString()) throw std::runtime_error(std::string("a move has no text \"") + key + "\"");
  const std::string path = value.toString().toStdString();
  // Joining an absolute path to the show folder with "/" would drop the show folder altogether, so
  // such a path has to be refused before anything joins it.
  if (path.empty() || fs::path(path).is_absolute() || !vell::networking::IsInsideFolder(showFolder, path))
    throw std::runtime_error("the path \"" + path + "\" does not lie inside the show folder");
  return path;
}

// True when `name` is a download temporary of `place`: "<place>.download-XXXXXX.tmp", or
// "<place>.XXXXXX.tmp" as records of earlier versions of the program name them.
bool IsTemporaryOf(const std::string& name, const std::string& place) {
  if (name.size() <= place.size() || name.compare(0, place.size(), place) != 0) return false;
  const std::string end = name.substr(place.size());
  // The length of the ending decides which form is tested: ".download-Ab12Cd.tmp" has 20
  // characters, the older ".Ab12Cd.tmp" has 11.
  if (end.size() == std::strlen(vell::networking::kDownloadTemporaryTemplate))
    return vell::networking::IsDownloadTemporaryName(name);
  // The cast matters for bytes above 127: isalnum is undefined for a negative char value.
  const auto letterOrDigit = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; };
  // For "02.ogg.Ab12Cd.tmp" and the place "02.ogg" the ending is ".Ab12Cd.tmp": the dot at 0, six
  // letters or digits at 1 to 6, ".tmp" at 7.
  return end.size() == 11 && end[0] == '.' && end.compare(7, 4, ".tmp") == 0 &&
         std::all_of(end.begin() + 1, end.begin() + 7, letterOrDigit);
}

Record ReadRecord(const fs::path& showFolder) {
  const fs::path path = RecordPath(showFolder);
  if (!fs::is_regular_file(fs::symlink_status(path))) throw std::runtime_error("it is not a regular file");
  // Checked before the read, so an oversized file is never loaded into memory. Exactly 4194304
  // bytes still pass.
  if (fs::file_size(path) > kMaxRecordBytes) throw std::runtime_error("it is larger than 4 MB");
  const std::vector<unsigned char> bytes = vell::ReadBinaryFile(path.string());
  QJsonParseError parse{};
  const QJsonDocument document =
      QJsonDocument::fromJson(QByteArray(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size())), &parse);
  // A failed parse gives a null document, so this test catches broken JSON as well as valid JSON
  // with an array at the top.
  if (!document.isObject()) throw std::runtime_error("it is not a JSON object (" + parse.errorString().toStdString() + ")");
  const QJsonObject root = document.object();
  if (root.value("format").toString() != kFormat) throw std::runtime_error("it is not a record of a show update");
  const QJsonArray version = root.value("formatVersion").toArray();
  if (version.size() != 2 || !version[0].isDouble() || !version[1].isDouble())
    throw std::runtime_error("it has no format version");
  // toInt gives 0 for a number that is not whole, so a major version of 1.5 is refused too.
  if (version[0].toInt() != kFormatMajor)
    throw std::runtime_error("its format version " + std::to_string(version[0].toInt()) + "." +
                             std::to_string(version[1].toInt()) + " is not one this program reads");
  Record record;
  record.customerName = root.value("customerName").toString().toStdString();
  record.showName = root.value("showName").toString().toStdString();
  if (!root.value("moves").isArray()) throw std::runtime_error("it has no list of moves");
  for (const QJsonValue& value : root.value("moves").toArray()) {
    // An element that is not an object becomes an empty one, which RecordedPath then refuses for
    // its missing "from".
    const QJsonObject move = value.toObject();
    // A missing inode is no error here. It reads as empty text, which equals no inode number, so
    // such a move counts as lost if its source is gone.
    RecordedMove entry{{RecordedPath(move, "from", showFolder), RecordedPath(move, "to", showFolder)},
                       move.value("inode").toString().toStdString()};
    const fs::path from(entry.move.from), to(entry.move.to);
    const std::string name = from.filename().string();
    const std::string place = to.filename().string();
    // Only a download temporary of the same file is ever moved: a damaged or planted
    // record cannot rename anything else.
    if (from.parent_path() != to.parent_path() || !IsTemporaryOf(name, place))
      throw std::runtime_error("\"" + entry.move.from + "\" is not a download temporary of \"" + entry.move.to + "\"");
    record.moves.push_back(std::move(entry));
  }
  return record;
}

// POSIX rename replaces an existing destination in one step: a reader finds the old file or the
// new one, never a gap.
void Rename(const fs::path& showFolder, const ShowUpdateMove& move) {
  const fs::path from = showFolder / move.from;
  const fs::path to = showFolder / move.to;
  if (std::rename(from.c_str(), to.c_str()) != 0)
    throw vell::FileError("\"" + move.to + "\" could not take its place: " + std::strerror(errno));
}

std::string ShowDataName(const std::string& customerName, const std::string& showName) {
  return vell::ShowFileBaseName(customerName, showName) + ".showdata";
}

// The error_code overload makes a failed lookup of the show data count as "not there", so the
// names are skipped instead of the update failing. An exception from keepNames itself passes
// through to the caller.
void KeepNames(const fs::path& showFolder, const Record& record, const KeepShowNames& keepNames) {
  if (!keepNames) return;
  std::error_code error;
  if (fs::is_regular_file(showFolder / ShowDataName(record.customerName, record.showName), error))
    keepNames(record.customerName, record.showName);
}

// The temporaries (vell::WriteBinaryFile's "<name>.tmp-XXXXXX") that a program killed while
// it wrote one of its records in the show folder left: of the update's record, the record of
// fetched files, the record of unshared logs and the output paths' device file. One that a
// writer still holds is left to it.
void RemoveRecordTemporaries(const fs::path& showFolder) {
  vell::RemoveLeftTemporaries(showFolder.string(),
                              {vell::networking::kShowUpdateJournalFileName, vell::networking::kFetchRecordFileName,
                               CL::kUnsharedLogsFileName, vell::networking::kOutputPathDevicesFileName});
}

// A record that is already gone is no error: fs::remove then returns false and leaves the error
// code clear.
void RemoveRecord(const fs::path& showFolder) {
  std::error_code error;
  fs::remove(RecordPath(showFolder), error);
  if (error) throw vell::FileError("The record of the show update could not be removed: " + error.message());
}

}  // namespace

void AdoptShowUpdate(const fs::path& showFolder, const ShowUpdate& update, const KeepShowNames& keepNames) {
  Record record{update.customerName, update.showName, {}};
  for (const ShowUpdateMove& move : update.moves) {
    // All inodes are taken before the record is written, so a missing download throws while the
    // show folder is still untouched. After a rename the source path could no longer be asked.
    const std::optional<std::string> inode = InodeOf(showFolder / move.from);
    if (!inode) throw vell::FileError("The download of \"" + move.to + "\" is no longer there");
    record.moves.push_back({move, *inode});
  }
  // Nothing to rename: the names alone, which one write keeps whole.
  if (record.moves.empty()) {
    KeepNames(showFolder, record, keepNames);
    return;
  }
  // Refused before the record: a record whose names can never be kept would stay for good.
  if (const std::string refusal = ShowNamesRefusal(showFolder, update.customerName, update.showName);
      !refusal.empty())
    throw vell::FileError(refusal);
  // The update counts from here on: a kill or an exception after this line leaves a record for the
  // next start to work from.
  WriteRecord(showFolder, record);
  // If the second of two renames throws, the first stays made. The next start finds the first
  // source gone with its inode at the destination, and has only the second to rename.
  for (const RecordedMove& entry : record.moves) Rename(showFolder, entry.move);
  KeepNames(showFolder, record, keepNames);
  // Has to come last: without the record, a failure to keep the names could not be made good at
  // the next start.
  RemoveRecord(showFolder);
}

void RemoveDownloadTemporaries(const fs::path& showFolder) {
  std::vector<fs::path> leftovers;
  // Paths are gathered first and deleted afterwards, so the walk never runs over a folder that is
  // changing under it. By default the iterator does not descend into linked folders.
  for (const auto& entry : fs::recursive_directory_iterator(showFolder)) {
    if (!entry.is_directory() && vell::networking::IsDownloadTemporaryName(entry.path().filename().string()))
      leftovers.push_back(entry.path());
  }
  for (const fs::path& path : leftovers) fs::remove(path);
}

InterruptedShowUpdate FinishInterruptedShowUpdate(const fs::path& showFolder, const KeepShowNames& keepNames) {
  InterruptedShowUpdate result;
  RemoveRecordTemporaries(showFolder);
  std::error_code error;
  // symlink_status sees a link itself, so even a dangling link counts as a record. ReadRecord then
  // refuses it, and the download temporaries stay.
  if (!fs::exists(fs::symlink_status(RecordPath(showFolder), error))) {
    // Killed before the record was written: the update never began to count.
    try {
      RemoveDownloadTemporaries(showFolder);
    } catch (const std::exception& failure) {
      std::cerr << "Leftover downloads could not be removed from the show folder: " << failure.what() << std::endl;
    }
    return result;
  }
  result.found = true;
  Record record;
  try {
    record = ReadRecord(showFolder);
  } catch (const std::exception& failure) {
    result.failure = failure.what();
    return result;
  }
  // A folder that cannot replace a file would take the rest of the update in part, if at all.
  for (const RecordedMove& entry : record.moves) {
    std::error_code placeError;
    const fs::path place = showFolder / entry.move.to;
    // Only a move that will replace something needs the test. One whose source is gone has nothing
    // to rename, and one whose place is empty replaces no file.
    if (!InodeOf(showFolder / entry.move.from) || !fs::exists(fs::symlink_status(place, placeError))) continue;
    if (std::string refusal = FolderUpdateRefusal(place.parent_path()); !refusal.empty()) {
      result.unfinished = std::move(refusal);
      result.folderCannotTakeIt = true;
      return result;
    }
  }
  try {
    for (const RecordedMove& entry : record.moves) {
      // With a recorded inode of 1835017 there are three cases: the source exists and is renamed;
      // it is gone and 1835017 stands at the destination, so an earlier run made the move and
      // nothing is noted; or another file or none stands there, and the move is lost.
      if (InodeOf(showFolder / entry.move.from)) {
        Rename(showFolder, entry.move);
        result.completed.push_back(entry.move.to);
      } else if (InodeOf(showFolder / entry.move.to) != entry.inode) {
        result.lost.push_back(entry.move.to);
      }
    }
    // Lost files do not stop the update: the names are still kept and the record goes, so the loss
    // is reported by this start and not again by later ones.
    KeepNames(showFolder, record, keepNames);
    RemoveRecord(showFolder);
  } catch (const std::exception& failure) {
    // `completed` and `lost` keep what was noted before the exception, so the caller may get them
    // together with this text.
    result.unfinished = failure.what();
  }
  return result;
}

}  // namespace vell_download
