// The event-log manager: opening it from the menu, switching the player to the
// local or server version chosen in it, and releasing it.

#include <QQuickWindow>

#include <filesystem>
#include <iostream>

#include "busy_scope.h"
#include "changelog_manager_controller.h"
#include "edit_model.h"
#include "log_fetch.h"
#include "log_version_files.h"
#include "musical_main_controller.h"
#include "player_factory.h"
#include "show_manager.h"

namespace vell::qt {

void MusicalMainController::ShowChangelogManager_() {
  if (!player_ || webCallBusy_) return;
  // The server list is a web call: Save, Share and Download Latest Log wait, and
  // a close of the main window waits for it.
  BusyScope busy(webCallBusy_, [this] { EndWebCall_(); });
  try {
    ReleaseChangelogManager_();
    auto manager = std::make_shared<ChangelogManagerController>(
        engine_, currentShow_, factory_ ? factory_->folderName : QString(), GetQmlObject());
    changelogManager_ = manager;
    connect(manager.get(), SIGNAL(ChangelogLocalSelected(int)), this, SLOT(ChangelogLocalSelected_(int)));
    connect(manager.get(), SIGNAL(ChangelogServerSelected(int)), this, SLOT(ChangelogServerSelected_(int)));
    connect(manager.get(), SIGNAL(Closing()), this, SLOT(ChangelogManagerClosing_()));
    connect(manager.get(), &QmlController::error, this, &MusicalMainController::onError);
    manager->SetVisible(true);
    manager->OpenWindow();
  } catch (const std::exception& e) {
    ReleaseChangelogManager_();
    onError(e.what(), "Event Log Manager Failed");
  }
}

void MusicalMainController::ChangelogLocalSelected_(int index) {
  // Held here so that a release while this runs cannot destroy it.
  const std::shared_ptr<ChangelogManagerController> manager = changelogManager_;
  if (!manager || !player_ || webCallBusy_) return;
  try {
    const std::string versionText = manager->LocalList()->VersionText(index).toStdString();
    const std::string fileName = LocalLogFileOfVersion(showFolder_, versionText);
    if (versionText.empty() || fileName.empty()) return;  // the window stays open
    const std::string saved = SaveEditsBeforeSwitch_();
    SwitchToLog_(fileName);
    ReleaseChangelogManager_();
    emit SignalAttaccaUpdate();
    NoticeSavedBeforeSwitch_(saved);
  } catch (const std::exception& e) {
    onError(std::string("The log could not be loaded. ") + e.what(), "Loading Log Failed");
  }
}

void MusicalMainController::ChangelogServerSelected_(int index) {
  const std::shared_ptr<ChangelogManagerController> manager = changelogManager_;
  if (!manager || !player_ || webCallBusy_) return;
  BusyScope busy(webCallBusy_, [this] { EndWebCall_(); });
  const std::string versionText = manager->ServerList()->VersionText(index).toStdString();
  if (versionText.empty()) return;
  std::string saved;
  try {
    // Saved before the fetch, as the next minor of the log they were made on; should
    // the fetched version differ from that file, the fetch keeps it aside, not over it.
    FetchReport report{manager->DownloadServerLog(versionText, [&] { saved = SaveEditsBeforeSwitch_(); }), {},
                       {}, {}, {}};
    report.savedEdits = saved;
    SwitchChangeLog_(report.fetched.fileName);
    report.logInUse = report.fetched.fileName;
    // The fetched log is stored and in use: a pruning that fails now is a note, not a failure.
    try {
      report.alsoKeptAside = manager->RemoveOutdatedLocalLogs();
      manager->RefreshLocalLogs();
    } catch (const std::exception& pruning) {
      report.pruningFailure = pruning.what();
    }
    ReloadCurrentSong();
    MarkLogSaved_();
    emit ChangeLogLoaded();
    ReleaseChangelogManager_();
    emit SignalAttaccaUpdate();
    onInformation(FetchReportText(report), "Download successful");
  } catch (const std::exception& e) {
    // The window stays open on its lists; the operator can choose again.
    if (dynamic_cast<const LogFetchFailed*>(&e)) std::cerr << "Server file does not exist." << std::endl;
    const std::string savedNote = SavedEditsText(saved);
    onError(std::string("Server log version ") + versionText + " could not be loaded. " + e.what() +
                (savedNote.empty() ? "" : " " + savedNote),
            "Loading Log Failed");
  }
}

void MusicalMainController::ChangelogManagerClosing_() { ReleaseChangelogManager_(); }

void MusicalMainController::SwitchToLog_(const std::string& fileName) {
  SwitchChangeLog_(fileName);
  ReloadCurrentSong();
  MarkLogSaved_();
  emit ChangeLogLoaded();
}

void MusicalMainController::ReleaseChangelogManager_() {
  if (!changelogManager_) return;
  std::shared_ptr<ChangelogManagerController> manager = std::move(changelogManager_);
  if (manager->GetQmlObject()) manager->SetVisible(false);
  // Its own signal may have brought us here: it goes once that emission has ended.
  QMetaObject::invokeMethod(this, [manager] {}, Qt::QueuedConnection);
  // The manager was modal over the main window: give the main window the keys back.
  if (auto* window = qobject_cast<QWindow*>(GetQmlObject())) window->requestActivate();
}

}  // namespace vell::qt
