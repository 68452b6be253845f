#pragma once

// vell::qt::MidiManagerController: the MIDI Manager window. It lists the MIDI
// inputs and opens the chosen one (the first when none is open), and shows one
// row per player command (MidiManagerCommandController) in ascending command id.
// The player's learned and cancelled notifications reach the rows through
// MidiLearned and MidiUnlearned, also while the window is hidden.
//
// Ownership: made anew by the main controller at every opening (the old one is
// deleted) and released before the player shuts down; owns its window (deleted
// later) and its rows; shares the loaded show, from which it takes the player
// afresh for every call.
//
// Threads: GUI thread only.
//
// Failures: nothing throws; a failure to open an input writes "Exception opening
// MIDI Source: ..." on standard output and changes nothing else.

#include <QStringList>

#include <memory>
#include <vector>

#include "qml_controller.h"

class QQmlEngine;

namespace vell {
class ShowManager;
}

namespace vell::qt {

class MidiManagerCommandController;

class MidiManagerController : public QmlController {
  Q_OBJECT

 public:
  static const char* const kDocumentUrl;

  MidiManagerController(QQmlEngine* engine, std::shared_ptr<vell::ShowManager> show,
                        QObject* parent);
  ~MidiManagerController() override;

  const std::vector<std::unique_ptr<MidiManagerCommandController>>& Rows() const {
    return rows_;
  }

 public slots:
  void MidiLearned(int commandId, int midiStatus, int channel, int note);
  void MidiUnlearned(int commandId);

 private slots:
  void onSourceSelected_(int index);

 private:
  MidiManagerCommandController* FindRow_(int commandId) const;

  std::shared_ptr<vell::ShowManager> show_;
  std::vector<std::unique_ptr<MidiManagerCommandController>> rows_;
};

}  // namespace vell::qt
