// Edit-log versions: save locally as the next minor version, share as the next
// major version through the web service, and fetch the service's newest version.

#include <QDateTime>
#include <QFile>
#include <QFileInfo>

#include <filesystem>
#include <functional>
#include <stdexcept>

#include "busy_scope.h"
#include "cl/editor.h"
#include "edit_controller.h"
#include "edit_model.h"
#include "timeline_edit_controller.h"
#include "log_version_files.h"
#include "musical_main_controller.h"
#include "network_api_interface.h"
#include "player_factory.h"
#include "show_manager.h"
#include "timeline_controller.h"
#include "vell/current_show.h"
#include "synchronous_downloader.h"
#include "vell_player/interface.h"

namespace vell::qt {

namespace {

// Versions are kept in 8 bits by the web service; a version past 255 is refused
// instead of wrapping round to an older number.
constexpr int kMaxVersionNumber = 255;

bool TouchFile(const QString& path) {
  if (!QFileInfo::exists(path)) return false;
  QFile file(path);
  if (!file.open(QIODevice::ReadWrite)) return false;
  const bool touched = file.setFileTime(QDateTime::currentDateTime(), QFileDevice::FileModificationTime);
  file.close();
  return touched;
}

}  // namespace

void MusicalMainController::WindowClosing_() {
  // Ending the event loop now would also end the request's local loop and cut
  // the share or download short.
  if (webCallBusy_) {
    closeAfterWebCall_ = true;
    return;
  }
  emit Closing();
}

void MusicalMainController::EndWebCall_() {
  if (!closeAfterWebCall_) return;
  closeAfterWebCall_ = false;
  QMetaObject::invokeMethod(this, [this] { emit Closing(); }, Qt::QueuedConnection);
}

// A save or a switch to another log: the bar, the menu and the version label follow.
void MusicalMainController::MarkLogSaved_() {
  if (editController_)
    editController_->OnChangeLogSaved();
  else if (editModel_)
    editModel_->SetNeedsSave(false);
}

// The bar switched save off at the press; a failed save or share brings it back.
void MusicalMainController::SaveFailed_() {
  if (editController_) editController_->Toolbar()->RefreshButtons();
}

void MusicalMainController::onSaveButton() {
  if (!player_ || webCallBusy_) return;
  try {
    SaveAsNextMinorVersion_();
  } catch (const std::exception& e) {
    SaveFailed_();
    onError(e.what(), "Save Failed");
    return;
  }
  emit SaveCompleted();
  onInformation(
      "These changes are only saved locally and are NOT distributed to your cast. We always "
      "recommend sharing changes when possible.",
      "Save Complete");
}

std::string MusicalMainController::SaveAsNextMinorVersion_() {
  const auto newest = NewestLocalLogVersion(showFolder_).value_or(LogFileVersion{});
  if (newest.minor + 1 > kMaxVersionNumber || newest.major > kMaxVersionNumber)
    throw std::runtime_error("The edit log has reached its highest version number (" +
                             std::to_string(newest.major) + "." + std::to_string(newest.minor) +
                             "). Share your edits to start a new major version.");
  player_->SaveChangelog(newest.major, newest.minor + 1);
  showManager_->GetPlayer()->LoadNewChangeLog();
  MarkLogSaved_();
  return std::to_string(newest.major) + "." + std::to_string(newest.minor + 1);
}

std::string MusicalMainController::SaveEditsBeforeSwitch_() {
  if (!player_ || !EditLogNeedsSave() || !HasEditPermission()) return {};
  return SaveAsNextMinorVersion_();
}

void MusicalMainController::NoticeSavedBeforeSwitch_(const std::string& savedVersion) {
  if (savedVersion.empty()) return;
  onInformation("Your unsaved edits were saved as local version " + savedVersion +
                    " before the other log was loaded.",
                "Edits Saved");
}

void MusicalMainController::onSaveAndUploadButton() {
  if (!player_ || webCallBusy_) return;
  BusyScope busy(webCallBusy_, [this] { EndWebCall_(); });
  try {
    networking::NetworkApiInterface api;
    api.SetAccountCredentials(currentShow_->credentials.ToString(), 0);
    const auto logs = api.GetAvailableLogs();
    if (!logs.data) {
      SaveFailed_();
      onError("Failed to get the current log on the server: " + logs.GetFailureReason() + ".",
              "Server Error on Save");
      return;
    }
    int highestMajor = 0;
    for (const auto& log : logs.data->available_logs)
      highestMajor = std::max<int>(highestMajor, log.major);
    const int newMajor = highestMajor + 1;
    if (newMajor > kMaxVersionNumber) {
      // Nothing is saved: a wrapped number would read as an older version.
      SaveFailed_();
      onError("The edit log has reached its highest version number on the server (" +
                  std::to_string(highestMajor) + ").",
              "Save Failed");
      return;
    }
    player_->SaveChangelog(newMajor, 0);
    showManager_->GetPlayer()->LoadNewChangeLog();
    const cmn::VELLVersion version = showManager_->PauseAndGetEditor()->GetVersion();
    const std::string fileName = player_->GetChangelogFilename();
    QFile logFile(QString::fromStdString(fileName));
    if (!logFile.open(QIODevice::ReadOnly))
      throw std::runtime_error("The saved edit log could not be read for the upload.");
    const QByteArray logBytes = logFile.readAll();
    networking::NetworkApiInterface editorApi;
    editorApi.SetAccountCredentials(currentShow_->credentials.ToString(),
                                    currentShow_->editor_code.ToString(), factory_->productType);
    const auto upload = editorApi.SendChangelogByVersion(logBytes, static_cast<uint8_t>(version.major),
                                                         static_cast<uint8_t>(version.minor));
    const bool uploaded = upload.code == networking::NetworkApiInterface::API_SUCCESS;
    if (!uploaded) {
      SaveFailed_();
      onError("The edits failed to upload: " + upload.GetFailureReason() + ".",
              "Save and Share Failed");
      return;
    }
    if (editController_) {
      editController_->OnChangeLogShared();
    } else if (editModel_) {
      editModel_->SetNeedsSave(false);
      editModel_->SetNeedsUpload(false);
    }
    TouchFile(QString::fromStdString(fileName));
    onInformation("Your edits are now available in Quarry|Bloom and Arbor|Deck.", "Share Complete");
  } catch (const std::exception& e) {
    SaveFailed_();
    onError(e.what(), "Save and Share Failed");
  }
}

void MusicalMainController::GetLatestLogClicked_() {
  if (!player_ || webCallBusy_) return;
  BusyScope busy(webCallBusy_, [this] { EndWebCall_(); });
  try {
    networking::NetworkApiInterface api;
    api.SetAccountCredentials(currentShow_->credentials.ToString(), factory_->productType);
    const auto latest = api.GetLatestLog();
    if (!latest.data)
      throw std::runtime_error("Get Latest Log Version Failed: " + latest.GetFailureReason() + ".");
    const int major = latest.data->major;
    const int minor = latest.data->minor;
    const auto link = api.GetChangelogLinkByVersion(latest.data->major, latest.data->minor);
    if (!link.data)
      throw std::runtime_error("Latest Log Link Request Failed: " + link.GetFailureReason() + ".");
    // The service names the file; only a plain name inside the show folder is taken.
    const std::string fileName =
        std::filesystem::path(link.data->recommendedFilename).filename().string();
    if (fileName.empty() || fileName == "." || fileName == "..")
      throw std::runtime_error("The server named no usable file.");
    const std::string destination = (std::filesystem::path(showFolder_) / fileName).string();
    if (!networking::VELLDownloader().Download(link.data->download_link, destination))
      throw std::runtime_error("The log file could not be downloaded.");
    onInformation("Log version " + std::to_string(major) + "." + std::to_string(minor) +
                      " has been downloaded.",
                  "Download successful");
    // No switch loses an edit: unsaved edits become the next local minor version.
    const std::string saved = SaveEditsBeforeSwitch_();
    // Saved after the download, the edits take the version after the downloaded
    // one; the switch then goes to the downloaded file, not to the newest.
    SwitchToLog_(saved.empty() ? NewestLocalLogFile(showFolder_) : fileName);
    NoticeSavedBeforeSwitch_(saved);
  } catch (const std::exception& e) {
    onError(std::string("Log failed to download. ") + e.what(), "Download Error");
  }
}

void MusicalMainController::SwitchChangeLog_(const std::string& fileName) {
  showManager_->SetChangelogFilename(fileName);
  if (timeline_) timeline_->ResetItems_();
  if (editModel_) editModel_->SelectEvent(nullptr);
}

}  // namespace vell::qt
