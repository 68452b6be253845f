#pragma once

// vell::qt::MidiManagerCommandController: one row of the MIDI Manager: a player
// command's name, its message (status, channel, note) in three pickers, a Learn
// button and a lamp (on: learned, sky blue: learning). A hand-picked message
// goes to the player once all three parts are chosen, and again on every later
// change; programmatic updates run while the item's "initializing" is set, so
// they never send anything back.
//
// Ownership: the MIDI Manager owns its rows; a row owns its item (deleted later)
// and its status model, and shares the loaded show, from which it takes the
// player afresh for every call.
//
// Threads: GUI thread only.
//
// Failures: nothing throws out of a slot. A player call that throws writes
// "Exception setting MIDI command: ..." or "Exception learning MIDI command: ..."
// on standard output, and the row shows again what the player holds.

#include <QString>

#include <memory>

#include "qml_controller.h"

class QQmlEngine;
class StringValueListModel;

namespace vell {
class ShowManager;
}

namespace vell::qt {

class MidiManagerCommandController : public QmlController {
  Q_OBJECT

 public:
  static const char* const kDocumentUrl;

  MidiManagerCommandController(QQmlEngine* engine, std::shared_ptr<vell::ShowManager> show,
                               int commandId, QString commandName, bool learned, bool learning,
                               int midiStatus, int channel, int note, QObject* parentItem);
  ~MidiManagerCommandController() override;

  int CommandId() const { return commandId_; }
  int MidiStatus() const { return midiStatus_; }
  int Channel() const { return channel_; }
  int Note() const { return note_; }

  void SetInitializing(bool initializing);
  void SetRowState(int midiStatus, int channel, int note, bool learned, bool learning,
                   bool enabled);
  void SetLearning(bool learning);
  void SetUnlearned();
  // Shows the message the player holds for the command (lamp on), or "not set".
  void ShowPlayerState();
  void ApplyMidiCommand();

  // The name shown for a status value: the table's, else "0x" and two upper-case
  // hex digits.
  static QString StatusName(int status);

 private slots:
  void onLearnClicked_();
  void onMidiStatusChanged_(int status);
  void onNoteChanged_(int note);
  void onChannelChanged_(int channel);

 private:
  std::shared_ptr<vell::ShowManager> show_;
  int commandId_ = -1;
  int midiStatus_ = -1;
  int channel_ = -1;
  int note_ = -1;
  StringValueListModel* statusModel_ = nullptr;
};

}  // namespace vell::qt
