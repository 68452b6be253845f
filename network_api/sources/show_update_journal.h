#pragma once
// A show update taken to its place as one, and the record that lets the next start
// finish one that a killed program left half done.
//
// The start-up download fetches an update's show data, score and songs into download
// temporaries beside their places ("<name>.download-XXXXXX.tmp", show_file_names.h) and adopts
// them only together (AdoptShowUpdate): first it writes the update's record into the
// show folder, then renames each temporary over its place in the order given (the
// caller puts the show data last), then lets the caller keep the update's show names
// (the current-show record), and only then removes the record. A program killed
// anywhere in between leaves the record behind, and the next start finishes the same
// renames and names from it (FinishInterruptedShowUpdate) before anything reads the
// show. So a start opens the old show (killed before the record was written: the
// temporaries are left over, and the next download's tidy-up removes them) or the whole
// update, never a part of it that nobody is told about.
//
// The record: ".show-update.json" in the show folder, UTF-8 JSON written atomically
// (vell::WriteBinaryFile: a temporary file flushed to disk, then renamed):
//   {"format": "vell-show-update", "formatVersion": [1, 0],
//    "customerName": "Arbor Players", "showName": "Demo Musical",
//    "moves": [{"from": "data/02.ogg.download-Ab12Cd.tmp", "to": "data/02.ogg", "inode": "1835017"}, ...]}
// `moves` in the order they are made; paths relative to the show folder and inside it,
// each `from` a download temporary of its `to` (records of version 1.0 written before
// the ".download-" marker name "<to>.XXXXXX.tmp", which is read as well); `inode` (decimal text) is the
// temporary's file, which after its rename stands at `to`: so a start tells a move
// made from a temporary that went missing. A reader takes every minor revision of
// major version 1 and refuses anything else, naming the file and the fault.
//
// Plain functions over the show folder; one caller at a time per folder (the program
// holds the folder's lock).

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace vell_download {

struct ShowUpdateMove {
  std::string from;  // the download temporary, relative to the show folder
  std::string to;    // its place, relative to the show folder
};

struct ShowUpdate {
  std::string customerName;  // the names the service gives the show
  std::string showName;
  std::vector<ShowUpdateMove> moves;
};

// Keeps the names a show is adopted under (the program: the current-show record).
// Throws to leave the update's record for the next start to finish.
using KeepShowNames = std::function<void(const std::string& customerName, const std::string& showName)>;

// Adopts `update` as above. `keepNames` (may be empty) is called once every file is in
// place, and only when the show data that the update's names give is there. Names
// whose show data file name is longer than the show folder's file system allows are
// refused (vell::FileError) before the record, and nothing is moved. A rename or a
// record that fails throws (vell::FileError): what was renamed stays renamed and the
// record stays, so the next start finishes the update.
void AdoptShowUpdate(const std::filesystem::path& showFolder, const ShowUpdate& update,
                     const KeepShowNames& keepNames);

// What a start found of an update that an earlier run began and did not end.
struct InterruptedShowUpdate {
  bool found = false;
  std::vector<std::string> completed;  // files taken to their places now
  // Files whose temporary went missing before it reached its place: the show is
  // partly of the earlier version there.
  std::vector<std::string> lost;
  // Why the record cannot be used (it does not read as one, or names what it may not
  // move); it is then left as it is.
  std::string failure;
  // Why a sound record could not be finished now (a rename, or keeping the names on a
  // full disk); it stays, and the next start tries again.
  std::string unfinished;
  // `unfinished` because a folder of the update cannot replace a file at all (its file
  // system refuses it): nothing more was moved, and no start can finish it there.
  bool folderCannotTakeIt = false;
};

// Finishes the update whose record the show folder holds: the renames not yet made, the
// names (`keepNames`, as AdoptShowUpdate), then the record goes. Without a record, the
// download temporaries a killed run left are removed (RemoveDownloadTemporaries). The
// temporaries of the program's records in the show folder that a run killed while writing
// one left go too (only those: an operator's "notes.tmp" stays). Never throws
// for the record's content or a rename; `failure` or `unfinished` says what failed. The
// caller holds the show folder's lock, so no download of its own is running.
InterruptedShowUpdate FinishInterruptedShowUpdate(const std::filesystem::path& showFolder,
                                                  const KeepShowNames& keepNames);

// Removes the program's own download temporaries ("<name>.download-XXXXXX.tmp") from the
// show folder and its subfolders; an operator's "notes.tmp" or "cues.backup.tmp" and every
// folder stay. Throws
// std::filesystem::filesystem_error when the folder cannot be walked.
void RemoveDownloadTemporaries(const std::filesystem::path& showFolder);

}  // namespace vell_download
