#pragma once

// vell::qt::ShowDownloaderController: the "Downloading Show" window of the start-up.
// It runs the show download of a plan on a worker thread of its own, shows the
// current phase and the total progress, lets the operator cancel, shows an error
// dialog when the download fails, and says when the window's work is done:
// DownloadFinishedSignal carries the downloaded show, or an empty record after a
// failure (once the error is acknowledged) or a cancel (once the transfers ended).
// The owner opens the main window on it; a close of the window is the operator's Cancel
// (the window refuses the close and hides, so that it never counts as the application's
// last window closed): Closing() says so, and the end follows as DownloadFinishedSignal.
// The start's own work that belongs in this window (its steps) runs on the same worker,
// ahead of the transfers and after them, with the window's phases and its Cancel.
//
// Ownership: whoever creates it deletes it; it owns its window (deleted later). Its
// owner deletes it once the download has ended (Running() is false), so the GUI thread
// never waits for the worker; a destructor that finds it running sets the cancel flag
// and joins it, which returns within about a second: every request, transfer and check
// of the fetched files ends on the flag.
//
// Threads: construction, Download, the slots and destruction on the GUI thread.
// The worker and up to 16 file threads call ReportStatus, ReportProgress, SetStatus
// and ReportError; one mutex guards the progress table, the sums, the last report
// time and the status text. Everything reaches the window queued; the worker never
// waits for the GUI thread (an error is posted, not delivered blocking), so the
// destructor's join cannot meet it.
//
// Progress: at most one report per 0.1 s (a steady clock, injectable for tests) is
// passed on. Sizes are summed in 64 bits and the signals carry them as double.

#include <QString>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "download_plan.h"
#include "qml_controller.h"
#include "show_download.h"
#include "vell/current_show.h"

class QQmlEngine;

namespace vell::qt {

class ShowDownloaderController : public QmlController, public networking::IReportProgressCallback {
  Q_OBJECT

 public:
  static const char* const kDocumentUrl;
  using Clock = std::function<std::chrono::steady_clock::time_point()>;

  // A step of the start's work on the worker: it says its phases through `status` and
  // ends at once when `cancel` turns true.
  using Step = std::function<void(const std::atomic<bool>& cancel, const std::function<void(const std::string&)>& status)>;
  struct Steps {
    Step beforeDownload;  // ahead of the transfers
    Step afterDownload;   // once they have ended, also after a cancel or a failure
  };

  // `clock` stands in for the steady clock in tests; empty: the steady clock.
  ShowDownloaderController(QQmlEngine* engine, QObject* parent, Clock clock = {});
  ~ShowDownloaderController() override;

  // Starts the download of `plan` (null: every server file; empty: nothing to fetch, the
  // steps alone) for `show` into its show folder on the worker thread and returns at once;
  // a fetched file takes its place only once it passed its checks
  // (fetched_show_file_checks.h), the show data, score and songs only together;
  // `keepNames` (may be empty) then keeps the names the service gives the show, on the
  // worker. `steps` run on the worker too; the end (DownloadFinishedSignal, or the error
  // dialog) comes after the last of them. Waits for an earlier worker first. Throws
  // std::system_error when no thread can be started.
  void Download(CurrentShow show, std::unique_ptr<DownloadPlan> plan, vell_download::KeepShowNames keepNames = {},
                Steps steps = {});

  // Progress sink of the show download (any thread).
  void ReportStatus(const std::string& text) override;
  void ReportProgress(std::string name, std::uint64_t received, std::uint64_t total) override;
  void SetStatus(std::string text);
  // Shows the error dialog (queued), then hides the progress window.
  void ReportError(std::string text);
  // Total bytes of the download, as announced by the download.
  void SetTotalSize(std::uint64_t total);

  std::string Status() const;
  // Whether the download's worker is still at work; false before Download and once it
  // has sent its end.
  bool Running() const { return running_; }

 signals:
  void progressChanged(double bytesReceived, double total);
  void totalProgressChanged(double bytesReceived, double total);
  void downloadError(QString msg);
  void statusChanged(QString status);
  void DownloadFinishedSignal(CurrentShow show);
  void Closing();
  void Cancelled();

 public slots:
  // The operator's cancel: hides the window at once and sets the flag; the
  // download's end then brings DownloadFinishedSignal with an empty record.
  void Cancel_();
  // The error dialog was acknowledged (OK or its close button).
  void DownloadFinished_();

 private slots:
  void WindowClosing_();

 private:
  struct FileProgress {
    std::uint64_t received = 0;
    std::uint64_t total = 0;
  };

  void Run_(CurrentShow show, std::unique_ptr<DownloadPlan> plan, const vell_download::KeepShowNames& keepNames,
            const Steps& steps);
  void SetWindowVisible_(bool visible);

  Clock clock_;
  mutable std::mutex mutex_;
  std::string status_;
  std::thread worker_;
  std::atomic<bool> cancel_{false};
  std::atomic<bool> running_{false};
  // Set by the destructor: the owner is going and wants no more signals.
  std::atomic<bool> ending_{false};
  CurrentShow currentShow_;
  std::chrono::steady_clock::time_point lastReport_;
  std::map<std::string, FileProgress> fileProgress_;
  std::uint64_t receivedSum_ = 0;
  std::uint64_t totalSize_ = 0;
  bool finishedSent_ = false;
};

}  // namespace vell::qt
