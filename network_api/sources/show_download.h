#pragma once
// The parallel show download: brings a show folder up to date with the show on the
// web service.
//
// PerformShowDownload asks for the show information, checks that the product folder
// the service's product type leads to holds the show folder it was given (the one the
// caller checked and locked; otherwise nothing is stored and DownloadException names
// the type and the folders), takes the given plan (or lists and plans every server
// file) and downloads the plan's files one thread per file, in batches of 16: a batch
// starts only when the previous one has ended, and the first failed transfer of a
// batch (time-out, connection, HTTP status) ends the whole download with
// DownloadException (the other files of that batch are kept). Each file is streamed to
// a temporary file beside its destination and renamed over it only when it arrived
// whole (2xx) and passed its checks, so a failed or refused transfer leaves the old
// file intact.
//
// Files our own checks refuse fail alone: a link that is not https, a size other than
// the listed one, an edit log that does not read as one (cl/log_folder.h: a log is
// checked in its file thread and takes its place only then, keeping a different local
// copy aside), any other file the caller's FetchedFileCheck refuses, a show data or
// score file listed under other names than the show information's, and the items the
// plan left out for their names (DownloadPlan::refused). The others still arrive; once
// all have, DownloadException names each refused file and its reason.
//
// Cancelling: the cancel flag is read after the show information, after the file
// list, before each batch and after the last one, and every API request and transfer
// ends on it within about 20 ms (the old file kept, the temporary file removed). A
// transfer ended by the flag is not a failure: no failure text, no DownloadException;
// PerformShowDownload returns the empty record.
//
// Threads: PerformShowDownload blocks its caller, which must be able to run a local
// Qt event loop; up to 16 DownloadThreads run at once and call `failureMessage` and
// `progressUpdate` of the shared callbacks concurrently (their targets must be
// thread-safe), and the FetchedFileCheck likewise; `statusUpdate` and `totalSize` are
// called on the caller's thread. Every std::exception that leaves PerformShowDownload is
// first written to standard error; running threads are always waited for before it
// leaves.

#include "download_plan.h"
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

// One file's transfer. `ok` and `error` are written by run() only and read after the
// thread has ended.
class DownloadThread : public QThread {
  Q_OBJECT
 public:
  DownloadThread(std::string name, std::string url, std::string outPath,
                 std::shared_ptr<vell::networking::DownloadCallbacks> callbacks,
                 std::optional<std::uint64_t> expectedSize = std::nullopt, std::string refused = {},
                 const std::atomic<bool>* cancel = nullptr, vell::networking::StoreFile store = {});

  bool ok = false;
  bool cancelled = false;  // ended by the cancel flag; not a failure
  bool refusedByCheck = false;  // our own checks refused the file: it fails alone, `error` says why
  std::string error;
  std::string name;
  std::string url;
  std::string outPath;
  std::shared_ptr<vell::networking::DownloadCallbacks> callbacks;
  std::optional<std::uint64_t> expectedSize;  // the plan's size, when known
  std::string refused;                        // non-empty: fail without a request
  const std::atomic<bool>* cancel = nullptr;  // ends the transfer when it turns true
  vell::networking::StoreFile store;          // takes the complete file to its place; empty: a rename

 protected:
  void run() override;
};

// Creates a started DownloadThread for one file and appends it to `threads`.
void DownloadFile(std::vector<std::unique_ptr<DownloadThread>>& threads, const char* name, const char* url,
                  const char* outPath, std::shared_ptr<vell::networking::DownloadCallbacks> callbacks);
// The same for a plan item: the item's size is the expected size, a refused item
// fails without a request, a "LOG" item is checked as an edit log before it takes
// its place (`fetchedLogs`: the versions of every log of the same download) and any
// other item by `check` (when given).
void DownloadFile(std::vector<std::unique_ptr<DownloadThread>>& threads, const DownloadPlanItem& item,
                  const std::string& outPath, std::shared_ptr<vell::networking::DownloadCallbacks> callbacks,
                  const std::atomic<bool>* cancel = nullptr, const std::vector<cmn::VELLVersion>& fetchedLogs = {},
                  const FetchedFileCheck& check = {});

// Waits for every thread; throws DownloadException with the first failed thread's
// error (in vector order; a cancelled thread and one our checks refused have not
// failed), else deletes them and empties the vector. The errors of refused threads
// are appended to `refusals` when it is given.
void WaitForAllThreads(std::vector<std::unique_ptr<DownloadThread>>& threads,
                       std::vector<std::string>* refusals = nullptr);

// Brings the show folder `show.show_folder` up to date; `cancel` and `plan` may be
// null; `dir` is the root folder of the product folders, empty for the user's data base
// path; `check` (may be empty) judges every fetched file but the edit logs. Returns the
// show with its names from the service, or an empty CurrentShow when cancelled.
CurrentShow PerformShowDownload(const CurrentShow& show,
                                std::shared_ptr<vell::networking::DownloadCallbacks> callbacks,
                                std::atomic<bool>* cancel, std::string dir, DownloadPlan* plan,
                                const FetchedFileCheck& check = {});

}  // namespace vell_download
