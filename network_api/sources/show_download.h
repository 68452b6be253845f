#pragma once
// The parallel show download: brings a show folder up to date with the show on the
// web service.
//
// PerformShowDownload asks for the show information, checks that the product folder
// the service's product type leads to holds the show folder it was given (the one the
// caller checked and locked; otherwise nothing is stored and DownloadException names
// the type and the folders), takes the given plan (or lists and plans every server
// file) and downloads the plan's files one thread per file, in batches of 16: a batch
// starts only when the previous one has ended. Every file is tried: a failed transfer
// (time-out, lost connection, refused redirect or certificate, full disk, HTTP status)
// or a file our checks refuse ends nothing but itself. Each file is streamed to a
// download temporary beside its place ("<name>.download-XXXXXX.tmp") and checked there.
//
// The show update: the show data, score and songs (whose bar maps, page tables and
// audio belong together) are taken to their places only together, once every one of
// them arrived and was accepted, show data last, as one update (show_update_journal.h:
// a program killed half way is finished at the next start); then `keepNames` keeps the
// show's names as the service gives them. When one of them failed or was refused (the
// plan's refusals included), none is taken: their temporaries go and the show stays as
// it was. An edit log listed beside the update's files waits with them: it is taken (by
// the edit-log rules, cl/log_folder.h) once the update was, or not at all. Other files
// (artwork and the rest), and edit logs without an update, take their places alone once
// checked. An update that the show folder cannot take whole (a file system that refuses
// to replace or flush a file), or whose names give no show data file there, is refused
// with the edit logs beside it before anything of it is fetched (show_update_check.h).
// What each stored file is here is entered in the show folder's record of fetched files
// (fetch_record.h) before the update moves anything.
//
// Refused: a link that is not https, a size other than the listed one, a "LOG" item
// listed above the largest edit log the program reads (before a byte is fetched), an
// edit log that does not read as one, any other file the caller's FetchedFileCheck
// refuses, a show data or score file listed under other names than the show
// information's, and the items the plan left out for their names (DownloadPlan::refused).
// Once every file has been tried, DownloadException names each file that failed or was
// refused with its cause (download_end_message.h).
//
// While a batch runs, the status names the file the download is waiting for. A
// transfer ends as timed out only when no byte has arrived for the settings' idle time.
//
// Cancelling: the cancel flag is read after the show information, after the file
// list, before each batch and after the last one, and every API request and transfer
// ends on it within about 20 ms (the old file kept, the temporary file removed). A
// cancelled download adopts nothing of the show update; PerformShowDownload returns the
// empty record, with no failure text and no DownloadException.
//
// Only the program's own temporaries are tidied away at the end (show_file_names.h).
//
// Threads: PerformShowDownload blocks its caller, which must be able to run a local
// Qt event loop; up to 16 DownloadThreads run at once and call `failureMessage` and
// `progressUpdate` of the shared callbacks concurrently (their targets must be
// thread-safe), and the FetchedFileCheck likewise; `statusUpdate`, `totalSize` and
// `keepNames` are called on the caller's thread. Every std::exception that leaves
// PerformShowDownload is first written to standard error; running threads are always
// waited for before it leaves.

#include "download_plan.h"
#include "show_update_journal.h"
#include "cmn/version.h"
#include "progress_callback.h"
#include "synchronous_downloader.h"
#include "vell/current_show.h"

#include <QThread>

#include <atomic>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vell::networking {

// Receiver of download progress (the download window implements it).
class IReportProgressCallback {
 public:
  virtual void ReportStatus(const std::string& text) = 0;
  virtual void ReportProgress(std::string name, std::uint64_t received, std::uint64_t total) = 0;

 protected:
  ~IReportProgressCallback() = default;
};

}  // namespace vell::networking

namespace vell_download {

class DownloadException : public std::exception {
 public:
  explicit DownloadException(std::string text) : text_(std::move(text)) {}
  const char* what() const noexcept override { return text_.c_str(); }

 private:
  std::string text_;
};

// Why a complete download of a file of the plan's `fileType`, still in its temporary
// file `temporaryPath`, may not take its place; empty when it may. Edit logs ("LOG")
// are checked by the download itself. Called on the file threads, several at once.
using FetchedFileCheck = std::function<std::string(const std::string& fileType, const std::string& temporaryPath)>;

// One file's transfer. The fields are written by run() only and read after the thread
// has ended.
class DownloadThread : public QThread {
  Q_OBJECT
 public:
  DownloadThread(std::string name, std::string url, std::string outPath,
                 std::shared_ptr<vell::networking::DownloadCallbacks> callbacks,
                 std::optional<std::uint64_t> expectedSize = std::nullopt, std::string refused = {},
                 const std::atomic<bool>* cancel = nullptr, vell::networking::StoreFile store = {});

  bool ok = false;
  bool cancelled = false;  // ended by the cancel flag; not a failure
  bool refusedByCheck = false;  // our own checks refused the file; `error` says why
  std::string error;            // "\"<file name>\": <cause>." when the file was neither stored nor cancelled
  std::string name;
  std::string url;
  std::string outPath;
  std::shared_ptr<vell::networking::DownloadCallbacks> callbacks;
  std::optional<std::uint64_t> expectedSize;  // the plan's size, when known
  std::string refused;                        // non-empty: fail without a request
  const std::atomic<bool>* cancel = nullptr;  // ends the transfer when it turns true
  vell::networking::StoreFile store;          // takes the complete file to its place; empty: a rename
  std::string fileType;  // the plan's
  // A file of the show update: checked and left in its temporary, `staged`, for the
  // update's adoption.
  bool heldForAdoption = false;
  std::string staged;
  // An edit log beside a show update: stored in `staged` only, and taken to its place by
  // this step once the update was taken.
  vell::networking::StoreFile adoptLater;

 protected:
  void run() override;
};

// Creates a started DownloadThread for one file and appends it to `threads`.
void DownloadFile(std::vector<std::unique_ptr<DownloadThread>>& threads, const char* name, const char* url,
                  const char* outPath, std::shared_ptr<vell::networking::DownloadCallbacks> callbacks);
// The same for a plan item: the item's size is the expected size, a refused item
// fails without a request, a "LOG" item is checked as an edit log before it takes
// its place (`fetchedLogs`: the versions of every log of the same download; with
// `logWaitsForUpdate`, it stays in its temporary and the check and the place wait for
// DownloadThread::adoptLater), a file of the show update (show data, score, song) is
// checked by `check` and held for the update's adoption, and any other item is checked
// by `check` (when given) and takes its place.
void DownloadFile(std::vector<std::unique_ptr<DownloadThread>>& threads, const DownloadPlanItem& item,
                  const std::string& outPath, std::shared_ptr<vell::networking::DownloadCallbacks> callbacks,
                  const std::atomic<bool>* cancel = nullptr, const std::vector<cmn::VELLVersion>& fetchedLogs = {},
                  const FetchedFileCheck& check = {}, bool logWaitsForUpdate = false);

// Waits for every thread of `threads` (without a time limit: a transfer ends once no
// byte has come for the idle time-out); `waitingFor`, when given, hears the file name
// of a thread that is still running when its turn comes. Never throws: each thread's
// outcome stays in its fields, and the threads stay in the vector.
void WaitForAllThreads(const std::vector<std::unique_ptr<DownloadThread>>& threads,
                       const std::function<void(const std::string& fileName)>& waitingFor = {});

// Brings the show folder `show.show_folder` up to date; `cancel` and `plan` may be
// null; `dir` is the root folder of the product folders, empty for the user's data base
// path; `check` (may be empty) judges every fetched file but the edit logs; `keepNames`
// (may be empty) keeps the show's names once the show's files are those of the service
// under them. Returns the show with its names from the service, or an empty CurrentShow
// when cancelled.
CurrentShow PerformShowDownload(const CurrentShow& show,
                                std::shared_ptr<vell::networking::DownloadCallbacks> callbacks,
                                std::atomic<bool>* cancel, std::string dir, DownloadPlan* plan,
                                const FetchedFileCheck& check = {}, const KeepShowNames& keepNames = {});

}  // namespace vell_download
