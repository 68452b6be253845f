// Edit-log versions: save locally as the next minor version, share as the next
// major version through the web service, and fetch the service's newest version.

#include <QDateTime>
#include <QFile>
#include <QFileInfo>

#include <functional>
#include <iostream>
#include <stdexcept>

#include "busy_scope.h"
#include "cl/editor.h"
#include "edit_controller.h"
#include "edit_model.h"
#include "timeline_edit_controller.h"
#include "cl/log_folder.h"
#include "cl/unshared_logs.h"
#include "log_fetch.h"
#include "log_version_files.h"
#include "musical_main_controller.h"
#include "network_api_interface.h"
#include "player_factory.h"
#include "show_manager.h"
#include "timeline_controller.h"
#include "vell/current_show.h"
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
  // The report's file is complete before the program may end.
  if (ReportPrinting_()) {
    CloseAfterReportPrint_();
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
  // Said with a failure when the version saved for the upload could not be recorded as unshared.
  std::string unrecorded;
  // Once the new major version is saved, a failure leaves the edits saved but not shared.
  bool saved = false;
  const auto failed = [&] {
    if (saved)
      MarkLogSaved_();
    else
      SaveFailed_();
  };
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
    for (const auto& log : logs.data->available_logs) {
      if (!log.unsupportedVersion.empty()) {
        // Its low 8 bits would read as an older version: nothing is numbered after it.
        SaveFailed_();
        onError("The service lists edit log version " + log.unsupportedVersion +
                    ", beyond the highest version this program can store (255.255). Nothing was saved or shared.",
                "Save Failed");
        return;
      }
      highestMajor = std::max<int>(highestMajor, log.major);
    }
    // Above the local logs too: after a share whose upload failed, the next one takes a
    // new number instead of finding its own unshared version in the way.
    const int newestLocalMajor = NewestLocalLogVersion(showFolder_).value_or(LogFileVersion{}).major;
    const int newMajor = std::max(highestMajor, newestLocalMajor) + 1;
    if (newMajor > kMaxVersionNumber) {
      // Nothing is saved: a wrapped number would read as an older version.
      SaveFailed_();
      onError("The edit log has reached its highest version number (" +
                  std::to_string(newMajor - 1) + ").",
              "Save Failed");
      return;
    }
    player_->SaveChangelog(newMajor, 0);
    // Recorded before the upload: should it fail, or the program end meanwhile, a start
    // without the service still knows that this version is not shared.
    // With the saved copy's checksum: a later start judges the share by this copy, even
    // when a fetch has put the service's version of the same number in its place.
    std::string savedChecksum;
    try {
      const std::string savedName = LocalLogFileOfVersion(showFolder_, std::to_string(newMajor) + ".0");
      if (!savedName.empty()) savedChecksum = CL::LogFileChecksum(showFolder_ + "/" + savedName);
    } catch (const std::exception& e) {
      std::cerr << "The saved edit log " << newMajor << ".0 could not be found for its checksum: " << e.what()
                << std::endl;
    }
    try {
      CL::RecordShareBegun(showFolder_, newMajor, savedChecksum);
    } catch (const std::exception& e) {
      unrecorded = " The program could not note that version " + std::to_string(newMajor) +
                   ".0 is not shared (" + e.what() +
                   "): should it start again without the web service, Share Edits stays off until the next edit.";
    }
    showManager_->GetPlayer()->LoadNewChangeLog();
    saved = true;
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
      failed();
      onError("The edits failed to upload: " + upload.GetFailureReason() + "." + unrecorded,
              "Save and Share Failed");
      return;
    }
    // A reload of the show meanwhile finds it shared too.
    if (serviceLogMajors_) serviceLogMajors_->insert(newMajor);
    try {
      CL::RecordShareUploaded(showFolder_, newMajor);
    } catch (const std::exception& e) {
      std::cerr << "The record of unshared edit logs could not be updated: " << e.what() << std::endl;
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
    failed();
    onError(e.what() + unrecorded, "Save and Share Failed");
  }
}

void MusicalMainController::GetLatestLogClicked_() {
  if (!player_ || webCallBusy_) return;
  BusyScope busy(webCallBusy_, [this] { EndWebCall_(); });
  std::string saved;
  try {
    networking::NetworkApiInterface api;
    api.SetAccountCredentials(currentShow_->credentials.ToString(), factory_->productType);
    const auto latest = api.GetLatestLog();
    if (!latest.data)
      throw std::runtime_error("Get Latest Log Version Failed: " + latest.GetFailureReason() + ".");
    if (!latest.data->unsupportedVersion.empty())
      throw std::runtime_error("The service's newest log has version " + latest.data->unsupportedVersion +
                               ", beyond the highest version this program can store (255.255).");
    auto link = api.GetChangelogLinkByVersion(latest.data->major, latest.data->minor);
    if (!link.data)
      throw std::runtime_error("Latest Log Link Request Failed: " + link.GetFailureReason() + ".");
    // The version the service named as its newest is the one the file must carry.
    link.data->major = latest.data->major;
    link.data->minor = latest.data->minor;
    const std::string fileName = StoredLogName(*link.data);
    // Saved before the fetch, as the next minor of the log they were made on: a
    // fetched log of a higher version is then the newest, now and at the next start.
    saved = SaveEditsBeforeSwitch_();
    FetchReport report{FetchLogVersion(showFolder_, *link.data, fileName), {}, saved, {}, {}};
    report.logInUse = CL::FindNewestReadableLog(showFolder_).fileName;
    SwitchToLog_(report.logInUse);
    onInformation(FetchReportText(report), "Download successful");
  } catch (const std::exception& e) {
    const std::string savedNote = SavedEditsText(saved);
    onError(std::string("Log failed to download. ") + e.what() + (savedNote.empty() ? "" : " " + savedNote),
            "Download Error");
  }
}

void MusicalMainController::SwitchChangeLog_(const std::string& fileName) {
  showManager_->SetChangelogFilename(fileName);
  if (timeline_) timeline_->ResetItems_();
  if (editModel_) editModel_->SelectEvent(nullptr);
}

}  // namespace vell::qt
