/*
 * Ties a row of pickers to one player command. Values reach the row by SetRowState, which writes
 * them to the item and to the members; a user's pick updates one member, and ApplyMidiCommand then
 * sends all three. When a learn or set call throws, ShowPlayerState rereads what the player holds.
 * Callers of SetRowState switch the item's initializing flag on before it and off after it.
 */
#include "midi_manager_command_controller.h"

#include <QQmlEngine>

#include <algorithm>
#include <exception>
#include <iostream>
#include <vector>

#include "show_manager.h"
#include "std_midi/status_names.h"
#include "string_value_list_model.h"
#include "vell_player/interface.h"

namespace vell::qt {

const char* const MidiManagerCommandController::kDocumentUrl =
    "qrc:/qt/qml/com/brindlewick/musical_ui/qml/MidiManagerCommand.qml";

namespace {

// Gives the picker its rows and SetRowState its index, so both depend on the player returning the
// same order each time. Empty without a show or a player.
std::vector<int> AllowedStatuses(const std::shared_ptr<vell::ShowManager>& show) {
  auto player = show ? show->GetPlayer() : nullptr;
  return player ? player->GetAllowedCommandStatuses() : std::vector<int>{};
}

}  // namespace

QString MidiManagerCommandController::StatusName(int status) {
  // The low eight bits are the key. If the table lacks 10, for example, the name becomes 0x0A: the
  // digits are padded to two, and upper-cased before the prefix is joined, so the x stays small.
  const auto key = static_cast<unsigned char>(status & 0xFF);
  const auto& names = std_midi::sb::status_names;
  if (auto found = names.find(key); found != names.end())
    return QString::fromStdString(found->second);
  return QStringLiteral("0x") + QStringLiteral("%1").arg(key, 2, 16, QLatin1Char('0')).toUpper();
}

MidiManagerCommandController::MidiManagerCommandController(
    QQmlEngine* engine, std::shared_ptr<vell::ShowManager> show, int commandId,
    QString commandName, bool learned, bool learning, int midiStatus, int channel, int note,
    QObject* parentItem)
    : QmlController(engine, QUrl(QString::fromLatin1(kDocumentUrl)), parentItem, true),
      show_(std::move(show)),
      commandId_(commandId),
      midiStatus_(midiStatus),
      channel_(channel),
      note_(note) {
  SetQmlProperty("commandName", commandName);

  statusModel_ = new StringValueListModel();
  for (int status : AllowedStatuses(show_)) statusModel_->AppendItem(StatusName(status), status);
  SetQmlProperty("midiStatusModel", QVariant::fromValue(statusModel_));

  // The slots are connected after this first fill, so the starting values do not go back to the
  // player as picks.
  SetInitializing(true);
  SetRowState(midiStatus, channel, note, learned, learning, true);
  SetInitializing(false);

  ConnectQmlSignal(SIGNAL(learnClicked()), this, SLOT(onLearnClicked_()));
  ConnectQmlSignal(SIGNAL(midiStatusChanged(int)), this, SLOT(onMidiStatusChanged_(int)));
  ConnectQmlSignal(SIGNAL(noteChanged(int)), this, SLOT(onNoteChanged_(int)));
  ConnectQmlSignal(SIGNAL(channelChanged(int)), this, SLOT(onChannelChanged_(int)));
}

MidiManagerCommandController::~MidiManagerCommandController() {
  // The item goes later; until then its picker must not read a deleted model.
  if (GetQmlObject()) {
    // Set here and not cleared again, so that emptying the picker is not taken as a pick.
    SetQmlProperty("initializing", true);
    SetQmlProperty("midiStatusModel", QVariant());
  }
  delete statusModel_;
  show_.reset();
}

void MidiManagerCommandController::SetInitializing(bool initializing) {
  SetQmlProperty("initializing", initializing);
}

void MidiManagerCommandController::SetRowState(int midiStatus, int channel, int note,
                                               bool learned, bool learning, bool enabled) {
  SetQmlProperty("channelIndex", channel);
  channel_ = channel;
  SetQmlProperty("midiNoteIndex", note);
  note_ = note;
  SetQmlProperty("learnedCommand", learned);
  SetQmlProperty("enabledCommand", enabled);
  SetLearning(learning);
  // The picker wants a position, not the status: with allowed values 128, 144 and 176, status 144
  // gives index 1.
  const std::vector<int> allowed = AllowedStatuses(show_);
  const auto found = std::find(allowed.begin(), allowed.end(), midiStatus);
  SetQmlProperty("midiStatusIndex", static_cast<int>(found - allowed.begin()));
  midiStatus_ = midiStatus;
}

void MidiManagerCommandController::SetLearning(bool learning) {
  SetQmlProperty("enabledCommand", !learning);
  SetQmlProperty("learningCommand", learning);
}

void MidiManagerCommandController::SetUnlearned() {
  SetInitializing(true);
  // With all three parts at -1, ApplyMidiCommand sends nothing until the user has picked each of
  // them.
  SetRowState(-1, -1, -1, false, false, true);
  SetInitializing(false);
}

void MidiManagerCommandController::ShowPlayerState() {
  try {
    auto player = show_ ? show_->GetPlayer() : nullptr;
    if (player) {
      const auto learned = player->GetLearnedCommands();
      if (auto found = learned.find(static_cast<unsigned char>(commandId_));
          found != learned.end()) {
        SetInitializing(true);
        SetRowState(found->second.status, found->second.channel, found->second.note, true, false,
                    true);
        SetInitializing(false);
        return;
      }
    }
  } catch (const std::exception& e) {
    std::cout << "Exception reading MIDI commands: " << e.what() << std::endl;
  }
  SetUnlearned();
}

void MidiManagerCommandController::ApplyMidiCommand() {
  // Zero is a valid part; below zero means not chosen. Status 144 and note 60 with channel -1 send
  // nothing; picking channel 0 then sends all three.
  if (channel_ < 0 || note_ < 0 || midiStatus_ < 0) return;
  try {
    if (auto player = show_ ? show_->GetPlayer() : nullptr)
      player->SetMidiCommand(static_cast<unsigned char>(commandId_),
                             static_cast<unsigned char>(midiStatus_),
                             static_cast<unsigned char>(channel_),
                             static_cast<unsigned char>(note_));
  } catch (const std::exception& e) {
    std::cout << "Exception setting MIDI command: " << e.what() << std::endl;
    ShowPlayerState();
  }
}

void MidiManagerCommandController::onLearnClicked_() {
  // Shown before the call, so that if the player throws, ShowPlayerState has the last word. The
  // end of a learn reaches the row through the manager's MidiLearned or MidiUnlearned.
  SetLearning(true);
  try {
    if (auto player = show_ ? show_->GetPlayer() : nullptr)
      player->LearnMidiCommand(static_cast<unsigned char>(commandId_));
  } catch (const std::exception& e) {
    std::cout << "Exception learning MIDI command: " << e.what() << std::endl;
    ShowPlayerState();
  }
}

void MidiManagerCommandController::onMidiStatusChanged_(int status) {
  // The signal must carry the status value itself, not its place in the picker.
  midiStatus_ = status;
  ApplyMidiCommand();
}

void MidiManagerCommandController::onNoteChanged_(int note) {
  // Here the picker's index and the note number are the same, as SetRowState writes one as the
  // other.
  note_ = note;
  ApplyMidiCommand();
}

void MidiManagerCommandController::onChannelChanged_(int channel) {
  channel_ = channel;
  ApplyMidiCommand();
}

}  // namespace vell::qt
