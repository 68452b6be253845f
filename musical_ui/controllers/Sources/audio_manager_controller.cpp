/*
 * Fills the audio window from the player's current device and volume, and on OK reads the
 * operator's choice back into volume_ and deviceUid_. The signal then tells the listener to fetch
 * both through the getters. devices_ must keep the order it had when the names were listed,
 * because the chosen index is looked up in it.
 */
#include "audio_manager_controller.h"

#include <QQmlApplicationEngine>
#include <QStringList>

#include <cmath>
#include <exception>

#include "engine_failure_text.h"
#include "vell_player/interface.h"

namespace vell::qt {

const char* const AudioManagerController::kDocumentUrl =
    "qrc:/qt/qml/com/brindlewick/musical_ui/qml/AudioManager.qml";

namespace {
// Gains below the slider's lowest level (-80 dB) are silence.
constexpr double kSilentBelow = 2e-5;
}  // namespace

// Gain 1 gives position 1; gain 0.1 gives exp(-0.8), about 0.449, which LinearFromScaled turns
// back into 0.1. Gain 0 ends at position 0 through minus infinity.
double AudioManagerController::ScaledFromLinear(double gain) {
  return std::exp(std::log10(gain) * 20.0 / 25.0);
}

double AudioManagerController::LinearFromScaled(double scaled) {
  return std::pow(10.0, 25.0 * std::log(scaled) / 20.0);
}

AudioManagerController::AudioManagerController(QQmlApplicationEngine* engine,
                                               std::shared_ptr<Interface> player, QObject* parent)
    : QmlController(engine, QUrl(QString::fromLatin1(kDocumentUrl)), parent, true),
      player_(std::move(player)) {
  const std::string currentId = player_ ? player_->GetOutputDeviceUid() : std::string();
  devices_ = vell::audio::DeviceControl().GetOutputDevices();

  QStringList names{QStringLiteral("(default)")};
  int selected = 0;
  for (std::size_t i = 0; i < devices_.size(); ++i) {
    names << QString::fromStdString(devices_[i].GetDisplayName());
    // Entry 0 is "(default)", so device i is entry i + 1; a current device that is no longer
    // listed leaves the default selected.
    if (!currentId.empty() && devices_[i].GetUniqueId() == currentId) selected = static_cast<int>(i) + 1;
  }
  // The model first: replacing it resets the combo box's selection.
  SetQmlProperty("outputDeviceModel", names);
  SetQmlProperty("outputVolume", ScaledFromLinear(player_ ? player_->GetVolume() : 1.0));
  SetQmlProperty("outputDeviceIndex", selected);
  ConnectQmlSignal(SIGNAL(okay()), this, SLOT(onOkayClicked_()));
}

void AudioManagerController::onOkayClicked_() {
  try {
    SetVisible(false);
    bool ok = false;
    double volume = GetQmlProperty("outputVolumeLinear").toDouble(&ok);
    if (!ok || !std::isfinite(volume)) throw std::runtime_error("The volume could not be read.");
    if (volume < kSilentBelow) volume = 0.0;
    const int index = GetQmlProperty("outputDeviceIndex").toInt();
    QString uid;
    // Index 0, or one outside the list, leaves the id empty, which means the system default.
    if (index >= 1 && static_cast<std::size_t>(index) <= devices_.size())
      uid = QString::fromStdString(devices_[index - 1].GetUniqueId());
    // Both fields are set only after every read has succeeded, and before the signal, so a
    // directly connected slot sees the new pair.
    volume_ = volume;
    deviceUid_ = uid;
    emit audioSettingsUpdated();
  } catch (const std::exception& e) {
    emit error(OperatorFailureText("Setting the audio output", e.what()), "Error Configuring Audio");
  }
}

}  // namespace vell::qt
