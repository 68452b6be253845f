#pragma once

// vell::qt::Launcher: between the application and the main window. Its
// constructor does the start-up: it makes the product data folder, loads the
// installation's current show, asks the web service which of the show's files
// are missing or outdated here and which versions of the edit log it holds (the
// main window counts a local version it lacks as not shared, and one whose share failed
// here unless the service's copy is this station's), and either opens
// the "Downloading Show" window with them (the main window follows when it is
// done, cancelled or closed) or opens the main window over the show at once. The
// check of a share that failed here (recorded_share_check.h) runs in the same window,
// after the download. When the user closes the main window, the launcher asks what
// to do with unsaved edits and then ends the event loop.
//
// Ownership: the application owns the launcher; the launcher owns the product
// description, the main controller and its own dialogs. Members go in reverse
// order: the product description last of all users of it is destroyed first
// only after the main controller, which keeps a plain pointer to it, has gone
// (see the member order below).
//
// Threads: GUI thread only. The web requests of the start-up block the
// constructor in a local event loop; when they take longer than a moment, the
// "Downloading Show" window opens and says what the start waits for, and its Cancel
// (or a close) ends them at once. The download window's signals reach the launcher
// queued, so it is deleted from the event loop and never inside its own signal.

#include <QObject>
#include <QString>

#include "recorded_share_check.h"
#include "show_update_record.h"
#include "update_notice.h"
#include "vell/current_show.h"

#include <atomic>
#include <chrono>
#include <exception>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

class QQmlApplicationEngine;
struct CurrentShow;

namespace vell {
class PlayerFactory;
class ShowFolderLock;
}

namespace vell::networking {
class NetworkApiInterface;
}

namespace vell::qt {

class DialogController;
class InputDialogController;
class ShowLoadFailure;
class MusicalMainController;
class ShowDownloaderController;

class Launcher : public QObject {
  Q_OBJECT

 public:
  Launcher(QQmlApplicationEngine* engine, std::unique_ptr<vell::PlayerFactory> factory,
           QObject* parent);
  ~Launcher() override;

  MusicalMainController* GetMainController() const { return mainController_.get(); }
  // The "Downloading Show" window's controller while it is open, else null.
  ShowDownloaderController* GetDownloader() const { return downloader_.get(); }
  // 1 once a failed start-up has been reported (the program ends with it), else 0.
  int ExitStatus() const;
  // Reports a failure to open the show: error log, "Loading Show Failed" (or "Loading
  // Edits Failed") and, when the dialog is closed, the end of the program with status 1.
  void ReportShowLoadFailure(const std::exception& cause);
  const QString& UpdateNotice() const { return updateNotice_; }

 public slots:
  void LaunchAdMainController();
  void ClosingSaveQuery();
  // "Save and Close": saves, and the completed save ends the program.
  void SaveAndClose();
  void CloseAfterSave();
  void CloseApp();
  void NegateClose();
  void deleteSavePromptDialog();
  void CancelDownload();
  // The download window's work is done: `show` is empty after a failure or a cancel.
  void DownloadEnded(CurrentShow show);
  // The download window was closed, which is the operator's Cancel: the main window opens
  // once the start's work in it has ended.
  void DownloadWindowClosed();

 private:
  void StartMainWindow_();
  // After the download window: opens the main window once, whatever signal comes first.
  void StartMainWindowAfterDownload_(bool filesUpdated);
  // A show folder that opened without its lock (no locking on its file system, a full
  // disk): the operator is told, among the start-up's messages.
  void ReportUnlockedShowFolder_();
  // The major versions of the edit log the service holds, when its list can be read; the
  // ones the show folder records as not shared are left out until the check finds them shared.
  void ReadServiceLogVersions_(networking::NetworkApiInterface& api);
  // Opens the download window (when it is not open) with `text` as its status.
  void ShowWaitingFor_(const std::string& text);
  // Makes the download window; its Cancel (or a close) also ends the start's own requests.
  void MakeDownloadWindow_();
  // How long the start waits on the service before its window says so.
  static constexpr std::chrono::milliseconds kWaitingShownAfter{1000};

  // Declared first, so that it is released last: only once the main controller has let
  // go of the show.
  std::unique_ptr<vell::ShowFolderLock> showFolderLock_;
  std::unique_ptr<InputDialogController> savePrompt_;
  bool closeRequested_ = false;
  std::unique_ptr<DialogController> messageDialog_;
  std::unique_ptr<ShowLoadFailure> loadFailure_;
  std::unique_ptr<ShowDownloaderController> downloader_;
  bool downloadEnded_ = false;
  // Set by the download window's Cancel (or a close) while the constructor waits on the service.
  std::atomic<bool> startCancelled_{false};
  // The check of recorded shares: filled on the download window's worker, read once it has ended.
  struct ShareCheck {
    std::set<int> toCheck;
    StationEdits before;
    RecordedShareCheck result;
    bool ran = false;
  };
  std::shared_ptr<ShareCheck> shareCheck_;
  // The show folder's kept-aside logs before the download (sorted): the ones it adds are named.
  std::vector<std::string> keptAsideBeforeDownload_;
  QString updateNotice_;
  // What the start found of a show update an earlier run left unfinished; said once the
  // main window is there.
  StartMessage startMessage_;
  // The service's major versions of the edit log, read at the start; none when it could not be.
  std::optional<std::set<int>> serviceLogMajors_;
  std::unique_ptr<vell::PlayerFactory> factory_;
  std::shared_ptr<CurrentShow> currentShow_;
  // Declared after the factory so that it goes first: it keeps a plain pointer
  // to the factory.
  std::unique_ptr<MusicalMainController> mainController_;
  QQmlApplicationEngine* engine_ = nullptr;
};


}  // namespace vell::qt
