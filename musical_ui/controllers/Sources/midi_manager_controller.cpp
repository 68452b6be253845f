/*
 * Builds a row for each player command and a picker of MIDI sources, then handles later events:
 * MidiLearned and MidiUnlearned find a row by command id and refresh it, and onSourceSelected_
 * opens the chosen source. Exceptions met while building the rows or opening a source are caught
 * and printed, so the window stays usable.
 */
#include "midi_manager_controller.h"

#include <QQmlEngine>

#include <exception>
#include <iostream>

#include "midi_manager_command_controller.h"
#include "show_manager.h"
#include "vell_player/interface.h"

namespace vell::qt {

const char* const MidiManagerController::kDocumentUrl =
    "qrc:/qt/qml/com/brindlewick/musical_ui/qml/MidiManager.qml";

MidiManagerController::MidiManagerController(QQmlEngine* engine,
                                             std::shared_ptr<vell::ShowManager> show,
                                             QObject* parent)
    : QmlController(engine, QUrl(QString::fromLatin1(kDocumentUrl)), parent, true),
      show_(std::move(show)) {
  auto player = show_ ? show_->GetPlayer() : nullptr;
  // Without a player the window gets no rows, and sourceSelected stays unconnected.
  if (!player) return;

  try {
    const auto names = player->GetCommandNames();
    const auto learned = player->GetLearnedCommands();
    QObject* column = GetQmlProperty("commandColumnObject").value<QObject*>();
    for (const auto& [commandId, name] : names) {
      // A part left at -1 is not set, and the row's ApplyMidiCommand refuses to send it.
      int status = -1, channel = -1, note = -1;
      const auto found = learned.find(commandId);
      const bool isLearned = found != learned.end();
      if (isLearned) {
        status = found->second.status;
        channel = found->second.channel;
        note = found->second.note;
      }
      const bool learning = player->IsMidiCommandLearning(commandId);
      rows_.push_back(std::make_unique<MidiManagerCommandController>(
          engine_, show_, commandId, QString::fromStdString(name), isLearned, learning, status,
          channel, note, column));
    }
  } catch (const std::exception& e) {
    // Rows built before the exception stay, and the source set-up below still runs.
    std::cout << "Exception reading MIDI commands: " << e.what() << std::endl;
  }

  ConnectQmlSignal(SIGNAL(sourceSelected(int)), this, SLOT(onSourceSelected_(int)));

  try {
    QStringList sourceNames;
    const auto sources = player->GetMidiSources();
    for (const auto& source : sources) sourceNames << QString::fromStdString(source.GetSourceName());
    SetQmlProperty("sourceModel", sourceNames);

    // A source already open is shown, not opened again. Otherwise the first source is tried, and
    // with an empty list nothing is opened.
    if (player->HasMidiSource()) {
      const int index = player->GetConnectedSourceIndex();
      std::cout << "The MIDI source is already open and is index: " << index << std::endl;
      SetQmlProperty("sourceIndex", index);
    } else if (!sources.empty()) {
      SetQmlProperty("sourceIndex", 0);
      // Caught on its own, so that a failed open still reaches the status check below.
      try {
        player->SetMidiSource(0);
      } catch (const std::exception& e) {
        std::cout << "Exception opening MIDI Source: " << e.what() << std::endl;
      }
    }
    if (player->HasMidiSource()) SetQmlProperty("sourceStatus", true);
  } catch (const std::exception& e) {
    std::cout << "Exception opening MIDI Source: " << e.what() << std::endl;
  }
}

MidiManagerController::~MidiManagerController() {
  // The rows go first, while the base class still holds the window's item, because their
  // destructors write to their own items.
  rows_.clear();
  show_.reset();
}

// A linear search. The row stays owned by rows_, and an unknown id gives null, on which both
// callers do nothing.
MidiManagerCommandController* MidiManagerController::FindRow_(int commandId) const {
  for (const auto& row : rows_)
    if (row->CommandId() == commandId) return row.get();
  return nullptr;
}

void MidiManagerController::MidiLearned(int commandId, int midiStatus, int channel, int note) {
  MidiManagerCommandController* row = FindRow_(commandId);
  if (!row) return;
  row->SetInitializing(true);
  row->SetRowState(midiStatus, channel, note, true, false, true);
  row->SetInitializing(false);
}

void MidiManagerController::MidiUnlearned(int commandId) {
  // A cancelled learn leaves the command's earlier message in force: show that.
  if (MidiManagerCommandController* row = FindRow_(commandId)) row->ShowPlayerState();
}

void MidiManagerController::onSourceSelected_(int index) {
  try {
    auto player = show_ ? show_->GetPlayer() : nullptr;
    if (!player) return;
    // An open source at the same index is left alone: with source 1 open, choosing 1 just prints a
    // line, while choosing 2 switches. The index is asked for only once a source is known to be
    // open.
    if (!player->HasMidiSource() || player->GetConnectedSourceIndex() != index) {
      std::cout << "MIDI source is being set to: " << index << std::endl;
      player->SetMidiSource(index);
    } else {
      std::cout << "MIDI source would have been set to " << index
                << " but the MIDI source is already set to that value." << std::endl;
    }
  } catch (const std::exception& e) {
    std::cout << "Exception opening MIDI Source: " << e.what() << std::endl;
  }
}

}  // namespace vell::qt
