#include "launcher.h"

#include <algorithm>

#include <QCoreApplication>
#include <QDir>
#include <QQmlApplicationEngine>
#include <QTimer>

#include <exception>
#include <iostream>

#include "cl/change_log.h"
#include "dialog_controller.h"
#include "download_plan.h"
#include "input_dialog_controller.h"
#include "log_version_files.h"
#include "musical_main_controller.h"
#include "network_api_interface.h"
#include "web_service_settings.h"
#include "player_factory.h"
#include "recorded_share_check.h"
#include "rich_text.h"
#include "show_downloader_controller.h"
#include "show_load_failure.h"
#include "show_update_record.h"
#include "vell/current_show.h"
#include "vell/file_helpers.h"
#include "vell/paths.h"
#include "vell/show_folder_lock.h"

namespace vell::qt {

Launcher::Launcher(QQmlApplicationEngine* engine, std::unique_ptr<vell::PlayerFactory> factory,
                   QObject* parent)
    : QObject(parent),
      loadFailure_(std::make_unique<ShowLoadFailure>(engine, *factory)),
      factory_(std::move(factory)),
      engine_(engine) {
  const std::string dataFolder =
      QDir(vell::paths::UserDataBasePath()).filePath(factory_->folderName).toStdString();
  vell::MakeDirectoryIfNeeded(dataFolder);

  std::optional<CurrentShow> show;
  try {
    show = vell::ReadCurrentShow();
  } catch (const std::exception& e) {
    // A show is installed, but its record is damaged: installing the demo show would do
    // nothing while the record is there.
    const auto* fileError = dynamic_cast<const vell::FileContentError*>(&e);
    const std::string file =
        fileError && !fileError->File().empty() ? fileError->File() : vell::CurrentShowFilePath();
    loadFailure_->Report({"No Show Loaded", "The record of the installed show, " + file + ", cannot be read: " +
                                                std::string(fileError ? fileError->Reason() : e.what()) +
                                                ".\n\nRepair the file or remove it, then start the program again."},
                         &e);
    return;
  }
  if (!show) {
    loadFailure_->Report({"No Show Loaded", "No show is installed on this computer. Install a show and start the "
                                            "program again; the demo show installs with the command:\n\n"
                                            "tools/make-demo-show --install-if-none"},
                         nullptr);
    return;
  }
  currentShow_ = std::make_shared<CurrentShow>(*show);

  // Before anything reads or writes the show folder: a second program on it would save
  // over this one's edits.
  showFolderLock_ = std::make_unique<vell::ShowFolderLock>(currentShow_->show_folder);
  if (showFolderLock_->GetState() == vell::ShowFolderLock::State::HeldElsewhere) {
    loadFailure_->Report({"Show Already Open",
                          "The show folder " + currentShow_->show_folder +
                              " is open in another instance of " + factory_->displayName.toStdString() +
                              ". Only one instance may use a show folder at a time: use the one that is "
                              "open, or close it and start again."},
                         nullptr);
    return;
  }
  if (showFolderLock_->GetState() == vell::ShowFolderLock::State::Refused) {
    // Opened unlocked, a second instance could save the same next version over this one's.
    loadFailure_->Report({"Show Folder Cannot Be Locked",
                          "The show folder " + currentShow_->show_folder + " cannot be locked against a second "
                              "instance of " + factory_->displayName.toStdString() + ": " +
                              showFolderLock_->Reason() + ". Remove " + vell::kShowFolderLockFileName +
                              " from the show folder (the program makes it anew), then start again."},
                         nullptr);
    return;
  }
  if (showFolderLock_->GetState() == vell::ShowFolderLock::State::Failed) {
    loadFailure_->Report({"Show Folder Cannot Be Locked",
                          "The show folder " + currentShow_->show_folder + " cannot be locked against a second "
                              "instance of " + factory_->displayName.toStdString() + ": the system failed to lock "
                              "it (" + showFolderLock_->Reason() + "). The lock file is not to blame, and removing "
                              "it would not help: check the disk that holds the show folder (its connection, its "
                              "free space, its health), then start again."},
                         nullptr);
    return;
  }
  if (showFolderLock_->GetState() != vell::ShowFolderLock::State::Held)
    std::cerr << "The show folder cannot be locked against a second instance: " << showFolderLock_->Reason()
              << std::endl;

  // An update a killed start left half taken is finished before anything reads the show.
  startMessage_ = FinishInterruptedShowUpdate(*currentShow_);
  if (!startMessage_.title.empty()) std::cerr << startMessage_.text << std::endl;

  // Which of the show's files are missing or outdated here. The web settings
  // (address, trusted authorities, time-outs) come from the settings file.
  networking::InstallWebServiceSettings(networking::ReadWebServiceSettings(
      QDir(QString::fromStdString(dataFolder)).filePath("general_settings.vell").toStdString()));
  networking::NetworkApiInterface api;
  api.SetAccountCredentials(currentShow_->credentials.ToString(), factory_->productType);
  api.SetCancelFlag(&startCancelled_);
  // Each call may wait for the service up to its time-out; past a moment, the download
  // window says what the start waits for (the calls run a local event loop).
  std::string waitingFor = "Waiting for the web service's list of the show's files...";
  QTimer waitingNotice;
  waitingNotice.setSingleShot(true);
  connect(&waitingNotice, &QTimer::timeout, this, [&] { ShowWaitingFor_(waitingFor); });
  waitingNotice.start(kWaitingShownAfter);
  const auto files = api.GetAllShowFiles();
  if (files.code != networking::NetworkApiInterface::API_SUCCESS) {
    std::cerr << "Getting file list failed: " << files.GetFailureReason()
              << std::endl;  // ends the line, so the next message does not run on
  } else {
    waitingFor = "Waiting for the web service's list of edit logs...";
    if (downloader_) downloader_->SetStatus(waitingFor);
    ReadServiceLogVersions_(api);
  }
  waitingNotice.stop();
  // Cancelled (or closed) while the start waited on the service: the show opens on the
  // files that are here, and nothing more is asked of the service.
  if (startCancelled_) {
    StartMainWindow_();
    return;
  }
  // The files that are missing or outdated here. A check that fails on the show
  // folder costs the download, never the show.
  DownloadPlan plan;
  try {
    if (files.code == networking::NetworkApiInterface::API_SUCCESS && files.data)
      plan = ValidateDownloadPlan(GetDownloadPlan(*files.data), currentShow_->show_folder);
  } catch (const std::exception& e) {
    std::cerr << "Checking the show's files failed: " << e.what() << "\n";
  }
  if (plan.items.empty() && !shareCheck_) {
    StartMainWindow_();
    return;
  }

  // The main window opens from the event loop once the download window is done.
  if (downloader_)
    downloader_->SetStatus("Starting up...");  // the window that said what the start waited for
  else
    MakeDownloadWindow_();
  connect(downloader_.get(), &ShowDownloaderController::DownloadFinishedSignal, this, &Launcher::DownloadEnded,
          Qt::QueuedConnection);
  connect(downloader_.get(), &ShowDownloaderController::Closing, this, &Launcher::DownloadWindowClosed,
          Qt::QueuedConnection);
  std::vector<PlannedFile> planned;
  for (const auto& item : plan.items)
    planned.push_back({item.file_type, item.major_version, item.minor_version});
  updateNotice_ = UpdateNoticeText(planned);
  keptAsideBeforeDownload_ = KeptAsideLogFiles(currentShow_->show_folder);
  // A share that failed here is judged after the download, in its window: by this station's
  // own copy, which the download may have kept aside, and with the window's Cancel.
  ShowDownloaderController::Steps steps;
  if (shareCheck_) {
    const std::string folder = currentShow_->show_folder;
    steps.beforeDownload = [check = shareCheck_, folder](const std::atomic<bool>&, const auto&) {
      check->before = StationEditsBeforeDownload(folder, check->toCheck);
    };
    steps.afterDownload = [check = shareCheck_, folder, credentials = currentShow_->credentials.ToString(),
                           productType = factory_->productType](const std::atomic<bool>& cancel, const auto& status) {
      networking::NetworkApiInterface shareApi;
      shareApi.SetAccountCredentials(credentials, productType);
      check->result = CheckRecordedShares(folder, check->before, shareApi, cancel, status);
      TakeBackDisplacedEdits(folder, check->before, check->result);
      check->ran = true;
    };
  }
  downloader_->Download(*currentShow_, std::make_unique<DownloadPlan>(std::move(plan)),
                        KeepNamesInCurrentShowRecord(*currentShow_), std::move(steps));
}

Launcher::~Launcher() = default;

int Launcher::ExitStatus() const {
  return loadFailure_->Reported() ? ShowLoadFailure::kExitStatus : 0;
}

void Launcher::StartMainWindow_() {
  try {
    LaunchAdMainController();
  } catch (const std::exception& e) {
    ReportShowLoadFailure(e);
  }
}

void Launcher::ReportShowLoadFailure(const std::exception& cause) {
  mainController_.reset();
  loadFailure_->Report(cause, currentShow_ ? currentShow_->show_folder : std::string());
}

void Launcher::LaunchAdMainController() {
  // Its worker has ended once it is gone: the check's results can be read.
  downloader_.reset();
  downloadEnded_ = true;
  mainController_.reset();
  std::string notShared;
  if (shareCheck_ && shareCheck_->ran) {
    for (int major : shareCheck_->result.sharedMajors) serviceLogMajors_->insert(major);
    notShared = EditsNotSharedText(shareCheck_->result);
  }
  shareCheck_.reset();
  mainController_ = std::make_unique<MusicalMainController>(engine_, factory_.get(), serviceLogMajors_);
  connect(mainController_.get(), &MusicalMainController::Closing, this, &Launcher::ClosingSaveQuery);
  connect(mainController_.get(), &MusicalMainController::SaveCompleted, this,
          &Launcher::CloseAfterSave);
  ReportUnlockedShowFolder_();
  if (!notShared.empty())
    mainController_->ShowDialog(RichMessage(EscapeOutsideText(notShared)), "Edits Not Shared", 1);
  if (!updateNotice_.isEmpty()) mainController_->ShowUpdateNotice(updateNotice_.toStdString());
  if (!startMessage_.title.empty())
    mainController_->ShowDialog(RichMessage(EscapeOutsideText(startMessage_.text)), startMessage_.title,
                                startMessage_.type);
  startMessage_ = {};
}

void Launcher::ReportUnlockedShowFolder_() {
  const std::string program = factory_->displayName.toStdString();
  const std::string folder = currentShow_->show_folder;
  std::string title;
  std::string text;
  switch (showFolderLock_->GetState()) {
    case vell::ShowFolderLock::State::Unsupported:
      title = "Show Folder Not Locked";
      text = "The show folder " + folder + " is on a file system that cannot lock files (" +
             showFolderLock_->Cause() + "), so a second instance of " + program +
             " started on this folder is not kept out. The show is open; run only one instance on this "
             "folder at a time, or edits saved by one can be lost to the other.";
      break;
    case vell::ShowFolderLock::State::NoRoom:
      title = "Disk Full";
      text = "The disk that holds the show folder " + folder + " is full (" + showFolderLock_->Cause() +
             "): the lock file " + vell::kShowFolderLockFileName + " cannot be made there, so a second instance of " +
             program + " started on this folder is not kept out. The show is open for playback; saving edits fails "
             "until space is freed on that disk.";
      break;
    default:
      return;
  }
  // Among the start-up's messages: the main window is open behind it.
  mainController_->ShowDialog(RichMessage(EscapeOutsideText(text)), title, 1);
}

void Launcher::ShowWaitingFor_(const std::string& text) {
  if (!downloader_) MakeDownloadWindow_();
  downloader_->SetStatus(text);
}

void Launcher::MakeDownloadWindow_() {
  downloader_ = std::make_unique<ShowDownloaderController>(engine_, nullptr);
  connect(downloader_.get(), &ShowDownloaderController::Cancelled, this, [this] { startCancelled_ = true; });
}

void Launcher::ReadServiceLogVersions_(networking::NetworkApiInterface& api) {
  const auto logs = api.GetAvailableLogs();
  if (logs.code != networking::NetworkApiInterface::API_SUCCESS || !logs.data) {
    std::cerr << "Getting the list of edit logs failed: " << logs.GetFailureReason() << std::endl;
    return;
  }
  std::set<int> majors;
  // A version past 8 bits is no version this program stores.
  for (const auto& log : logs.data->available_logs)
    if (log.unsupportedVersion.empty()) majors.insert(log.major);
  // A version whose share failed here is not shared until the check finds the service's
  // copy to be this station's; a cancel or a failure of the check leaves it so.
  std::set<int> recorded = RecordedVersionsListed(currentShow_->show_folder, majors);
  if (!recorded.empty()) {
    for (int major : recorded) majors.erase(major);
    shareCheck_ = std::make_shared<ShareCheck>();
    shareCheck_->toCheck = std::move(recorded);
  }
  serviceLogMajors_ = std::move(majors);
}

void Launcher::ClosingSaveQuery() {
  if (mainController_ && mainController_->EditLogNeedsSave() &&
      mainController_->HasEditPermission()) {
    closeRequested_ = true;
    savePrompt_ = std::make_unique<InputDialogController>(
        "You have unsaved changes.  If you quit now, they will be lost forever.", "Unsaved Changes",
        1, nullptr, engine_, nullptr, false);
    savePrompt_->SetConfirmationPreamble("Unsaved Changes Detected:");
    savePrompt_->SetDialogProperty("acceptButtonText", "Save and Close");
    savePrompt_->SetDialogProperty("cancelButtonText", "Close Without Saving");
    savePrompt_->SetDialogProperty("negateButtonText", "Cancel");
    savePrompt_->SetDialogProperty("showNegateButton", true);
    savePrompt_->SetDialogProperty("showInputField", false);
    savePrompt_->SetDialogProperty("escToNegate", true);
    savePrompt_->SetDialogProperty("visible", true);
    if (QObject* window = savePrompt_->GetWindow()) {
      connect(window, SIGNAL(accepted()), this, SLOT(SaveAndClose()));
      connect(window, SIGNAL(cancelled()), this, SLOT(CloseApp()));
      connect(window, SIGNAL(negated()), this, SLOT(NegateClose()));
      connect(window, SIGNAL(accepted()), this, SLOT(deleteSavePromptDialog()));
      connect(window, SIGNAL(cancelled()), this, SLOT(deleteSavePromptDialog()));
    }
    return;
  }
  CloseApp();
}

void Launcher::SaveAndClose() {
  if (mainController_) mainController_->onSaveButton();
  // A completed save has ended the program by now. One that failed has said so ("Save
  // Failed"), and the program stays open: a later save is an ordinary one and must not
  // end the show.
  closeRequested_ = false;
}

void Launcher::CloseAfterSave() {
  if (closeRequested_) CloseApp();
}

void Launcher::CloseApp() { QCoreApplication::exit(0); }

void Launcher::NegateClose() { closeRequested_ = false; }

void Launcher::deleteSavePromptDialog() {
  if (QObject* window = sender()) window->deleteLater();
}

void Launcher::CancelDownload() { downloader_.reset(); }

void Launcher::DownloadEnded(CurrentShow show) { StartMainWindowAfterDownload_(!show.IsEmpty()); }

void Launcher::DownloadWindowClosed() {
  // The close is the operator's Cancel (the window has cancelled itself already); the end
  // of the work in it, which follows within about a second, opens the main window, and
  // nothing waits for it here.
  if (downloader_) {
    downloader_->Cancel_();
    return;
  }
  StartMainWindowAfterDownload_(false);
}

void Launcher::StartMainWindowAfterDownload_(bool filesUpdated) {
  // The completion and a close of the window can both come: one main window only.
  if (downloadEnded_) return;
  downloadEnded_ = true;
  // A failed, cancelled or closed download updated nothing worth a notice.
  if (!filesUpdated) updateNotice_.clear();
  // A local log the download replaced was kept aside: the operator learns where it went.
  std::vector<std::string> kept;
  for (const std::string& name : KeptAsideLogFiles(currentShow_->show_folder))
    if (!std::binary_search(keptAsideBeforeDownload_.begin(), keptAsideBeforeDownload_.end(), name))
      kept.push_back(name);
  if (!kept.empty()) {
    QString text = "Local edit logs that differed from the service's newer copies were kept aside (renamed, not "
                   "deleted):";
    for (const std::string& name : kept) text += "\n\"" + QString::fromStdString(name) + "\"";
    updateNotice_ = updateNotice_.isEmpty() ? text : updateNotice_ + "\n\n" + text;
  }
  // Nothing leaves this slot into the event loop: a failure is reported and ends the program.
  StartMainWindow_();
}

}  // namespace vell::qt
