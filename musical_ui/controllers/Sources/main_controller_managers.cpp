// The Tools menu's manager windows: the OSC Manager with its result, and the
// MIDI Manager. Each opening makes a new window from the current state and
// replaces the one made before.

#include <QWindow>

#include <exception>
#include <iostream>
#include <stdexcept>

#include "app_settings.h"
#include "cl/editor.h"
#include "edit_controller.h"
#include "edit_model.h"
#include "midi_manager_controller.h"
#include "musical_main_controller.h"
#include "osc_manager_controller.h"
#include "player_factory.h"
#include "vell_player/interface.h"

namespace vell::qt {

namespace {

// A window that failed to load cannot be shown; the operator hears of it.
template <typename Controller>
bool ShowWindow(Controller& controller) {
  try {
    controller.SetVisible(true);
    return true;
  } catch (const std::exception& e) {
    std::cerr << e.what() << std::endl;
    return false;
  }
}

}  // namespace

void MusicalMainController::ReleaseManagers_() {
  oscManager_.reset();
  midiManager_.reset();
}

void MusicalMainController::ShowOscManager_() {
  if (!factory_->oscEnabled) return;
  auto manager =
      std::make_unique<OscManagerController>(engine_, oscSettings_, player_, GetQmlObject());
  oscManager_ = std::move(manager);
  connect(oscManager_.get(), &OscManagerController::oscSettingsUpdated, this,
          &MusicalMainController::onOscSettingsUpdated_, Qt::DirectConnection);
  connect(oscManager_.get(), &QmlController::error, this, &MusicalMainController::onError);
  connect(oscManager_.get(), &QmlController::information, this,
          &MusicalMainController::onInformation);
  ReturnKeysWhenClosed_(oscManager_->GetQmlObject());
  if (!ShowWindow(*oscManager_))
    onError("The OSC Manager could not be opened.", "Window Failed to Open");
}

void MusicalMainController::ShowMidiManager_() {
  if (settings_) {
    try {
      settings_->Read();
    } catch (const std::exception& e) {
      std::cerr << "Reading the settings failed: " << e.what() << std::endl;
    }
  }
  auto manager = std::make_unique<MidiManagerController>(engine_, showManager_, GetQmlObject());
  midiManager_ = std::move(manager);
  connect(this, &MusicalMainController::MidiLearned, midiManager_.get(),
          &MidiManagerController::MidiLearned);
  connect(this, &MusicalMainController::MidiUnlearned, midiManager_.get(),
          &MidiManagerController::MidiUnlearned);
  ReturnKeysWhenClosed_(midiManager_->GetQmlObject());
  if (!ShowWindow(*midiManager_))
    onError("The MIDI Manager could not be opened.", "Window Failed to Open");
}

void MusicalMainController::onOscSettingsUpdated_(vell::osc::OscSettings newSettings,
                                                  CL::NetworkPathVectorT& newNetworks) {
  try {
    // A settings file that cannot be written must not cost the show its destinations:
    // they go to the edit log first, the failure is reported after.
    std::string reason;
    const bool written = newSettings.Write(GetOscSettingsFilePath_().toStdString(), &reason);
    if (!player_) throw std::runtime_error("No show is loaded.");
    CL::Editor* editor = player_->GetChangeLogEditor();
    if (!editor) throw std::runtime_error("The show's edit log is not open.");
    editor->UpdateNetworks(newNetworks);
    // The player takes up the log without pausing: a port change mid-show keeps the
    // music going. The log is then due for a save and a share, and the edit views
    // show the OSC events with their destinations.
    if (editController_) {
      editController_->RefreshAfterEdit({'S'}, false);
    } else {
      player_->LoadNewChangeLog();
      if (editModel_) {
        editModel_->SetNeedsSave(true);
        editModel_->SetNeedsUpload(true);
      }
    }
    if (!written) throw std::runtime_error("The OSC settings could not be saved: " + reason);
  } catch (const std::exception& e) {
    onError(e.what(), "OSC Settings Failed to Save");
  }
  oscSettings_ = newSettings;
  StartOscServer();
}

}  // namespace vell::qt
