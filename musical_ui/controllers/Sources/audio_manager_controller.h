#pragma once

// vell::qt::AudioManagerController: the Audio Manager window, in which the
// operator picks the player's output device among this machine's outputs and
// confirms the master volume.
//
// Ownership: owns its window (created hidden, with the given parent as transient
// parent) and shares the player. The main controller makes a new one for each
// opening and shows it.
//
// Threads: GUI thread. The device list is read once, in the constructor (a
// PulseAudio round trip of at most about two seconds when no server answers).
//
// Failures: nothing throws out of it; a failure while confirming is reported
// through error(message, "Error Configuring Audio") and nothing is confirmed.

#include <QString>

#include <memory>
#include <vector>

#include "qml_controller.h"
#include "vell_player/device_control.h"

class Interface;
class QQmlApplicationEngine;

namespace vell::qt {

class AudioManagerController : public QmlController {
  Q_OBJECT

 public:
  static const char* const kDocumentUrl;

  AudioManagerController(QQmlApplicationEngine* engine, std::shared_ptr<Interface> player,
                         QObject* parent);

  // The linear gain confirmed on OK; 0 for anything below the slider's lowest level.
  double GetVolume() const { return volume_; }
  // The device id confirmed on OK; empty for the system default.
  QString GetOutputDeviceUid() const { return deviceUid_; }

  // Slider position s for a linear gain and back (level 25 ln s dB).
  static double ScaledFromLinear(double gain);
  static double LinearFromScaled(double scaled);

 signals:
  void audioSettingsUpdated();

 private slots:
  void onOkayClicked_();

 private:
  std::shared_ptr<Interface> player_;
  std::vector<vell::audio::AudioDevice> devices_;
  QString deviceUid_;
  double volume_ = 1.0;
};

}  // namespace vell::qt
