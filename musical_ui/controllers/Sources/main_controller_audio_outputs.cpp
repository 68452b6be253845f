// The audio windows of the main controller: the Audio Manager (a new one per
// opening), the output-paths window of the loaded show (made on its first
// opening), the audio settings they confirm, the output-path changes they pass
// to the player, and the mixer's controller for products that have one.

#include <QQmlApplicationEngine>

#include <exception>
#include <iostream>

#include "app_settings.h"
#include "audio_manager_controller.h"
#include "edit_controller.h"
#include "edit_model.h"
#include "musical_main_controller.h"
#include "output_paths_manager_controller.h"
#include "player_factory.h"
#include "vell_player/interface.h"

namespace vell::qt {

void MusicalMainController::ShowAudioManager_() {
  Guarded_("Window Failed to Open", [this] {
    auto made = std::make_unique<AudioManagerController>(
        qobject_cast<QQmlApplicationEngine*>(engine_), player_, GetQmlObject());
    connect(made.get(), &QmlController::error, this, &MusicalMainController::onError);
    connect(made.get(), &AudioManagerController::audioSettingsUpdated, this,
            &MusicalMainController::onAudioSettingsUpdated);
    // The new window takes the old one's place; the old one goes after.
    std::swap(audioManager_, made);
    made.reset();
    ReturnKeysWhenClosed_(audioManager_->GetQmlObject());
    audioManager_->SetVisible(true);
  });
}

void MusicalMainController::ShowOutputPaths_() {
  Guarded_("Window Failed to Open", [this] {
    if (!player_) throw std::runtime_error("No show is loaded.");
    // Made on its first opening for the loaded show: nothing shows it at start,
    // and its window and the machine's device list would delay the first frame.
    if (!outputPaths_) MakeOutputPaths_();
    outputPaths_->SetVisible(true);
  });
}

void MusicalMainController::onAudioSettingsUpdated() {
  Guarded_("Error Updating Audio Settings", [this] {
    if (!audioManager_ || !player_) return;
    const QString device = audioManager_->GetOutputDeviceUid();
    const double volume = audioManager_->GetVolume();
    player_->Stop();
    player_->SetOutputDeviceUid(device.toUtf8().constData());
    player_->SetVolume(volume, 1);
    if (!settings_) throw std::runtime_error("The application settings are not available.");
    settings_->SetDefaultVolume(volume);
    settings_->SetDefaultOutputDeviceString(device);
    settings_->Write();
  });
}

void MusicalMainController::MakeOutputPaths_() {
  outputPaths_ = std::make_shared<OutputPathsManagerController>(player_->GetOutputPathMap(), engine_,
                                                                 GetQmlObject());
  connect(outputPaths_.get(), &OutputPathsManagerController::AddOutputPathSignal, this,
          &MusicalMainController::onAddOutputhPath);
  connect(outputPaths_.get(), &OutputPathsManagerController::RemoveOutputPathSignal, this,
          &MusicalMainController::onRemoveOutputhPath);
  connect(outputPaths_.get(), &QmlController::error, this, &MusicalMainController::onError);
  ReturnKeysWhenClosed_(outputPaths_->GetQmlObject());
  try {
    outputPaths_->SetVisible(false);
  } catch (const std::exception& e) {
    std::cerr << "The output-paths window is missing: " << e.what() << std::endl;
  }
}

// The player refuses a path change on a read-only edit log; the window then puts
// its row back and keeps the device file as it was.
void MusicalMainController::onAddOutputhPath(const CL::OutputPath& path) {
  try {
    player_->onAddOutputhPath(path);
    MarkOutputPathsEdited_();
  } catch (const std::exception& e) {
    if (outputPaths_) outputPaths_->RefusePendingChange();
    onError(std::string("The output path could not be changed. ") + e.what(), "Edit Failed");
  }
}

void MusicalMainController::onRemoveOutputhPath(const CL::OutputPath& path) {
  try {
    player_->onRemoveOutputhPath(path);
    MarkOutputPathsEdited_();
  } catch (const std::exception& e) {
    if (outputPaths_) outputPaths_->RefusePendingChange();
    onError(std::string("The output path could not be deleted. ") + e.what(), "Edit Failed");
  }
}

// As for an attacca change: needs save and upload, Save and Share on.
void MusicalMainController::MarkOutputPathsEdited_() {
  if (editController_) {
    editController_->OnAttaccaChanged();
  } else if (editModel_) {
    editModel_->SetNeedsSave(true);
    editModel_->SetNeedsUpload(true);
  }
}

void MusicalMainController::RenewMixerController_() {
  if (!factory_->mixerEnabled) return;
  auto* mixerItem = GetQmlProperty("mixerControl").value<QObject*>();
  if (!mixerItem) return;
  auto made = factory_->CreateMixerController(
      mixerItem, qobject_cast<QQmlApplicationEngine*>(engine_), player_, settings_);
  // The new controller is in place before the old one goes.
  std::swap(mixer_, made);
  made.reset();
}

}  // namespace vell::qt
