/*
 * Turns the requests of three tool windows into events at a single tick, and fills those windows
 * from stored events. A create request resolves bar and beat to a tick and hands a new event to
 * AddEvent. An edit has two halves: one slot fills the window and calls RememberEdited, and the
 * change request later compares the window's values with the opened ones and sends just the
 * differences. Position goes before value, and FinishChange closes the change even after a
 * refusal. The caesura and OSC tools also carry a shift, the distance in ticks from the beat to
 * the event.
 */
#include "point_tool_controllers.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "bar_list_model.h"
#include "cl/events.h"
#include "network_list_model.h"
#include "vell_player/interface.h"

namespace vell::qt {

namespace {
constexpr const char* kQml = "qrc:/qt/qml/com/brindlewick/musical_ui/qml/";
QUrl ToolUrl(const char* document) { return QUrl(QString::fromLatin1(kQml) + QString::fromLatin1(document)); }
}  // namespace

unsigned int ShiftedTick(unsigned int tick, double inShift) {
  // Truncation drops the fraction: 960 with a shift of 20.7 gives 980, and 960 with -20.5 gives
  // 939. The sum is formed in double so that a negative shift subtracts.
  return static_cast<unsigned int>(static_cast<int64_t>(std::trunc(static_cast<double>(tick) + inShift)));
}

// ---- caesura ----

CaesuraToolController::CaesuraToolController(QQmlEngine* engine, std::shared_ptr<Interface> player,
                                             EditController* editController, QObject* parent)
    : EditToolController(engine, ToolUrl("CaesuraTool.qml"), editController, std::move(player), 'N',
                         parent, true) {}

void CaesuraToolController::ConnectSignals() {
  QObject* window = GetQmlObject();
  if (!window) return;
  // The leading 2 and 1 are the codes that Qt's SIGNAL and SLOT macros put before a signature.
  // Text signatures are needed because the signals are declared in QML and have no C++ member
  // pointer; a parameter type that differs from the QML signal's breaks the match.
  ConnectChecked(window, "2changeCaesuraRequest(QVariant,QVariant,double)", this,
                 "1onCaesuraChangeRequest(QVariant,QVariant,double)");
  ConnectChecked(window, "2createCaesuraRequest(QVariant,QVariant,double)", this,
                 "1onCaesuraCreationRequest(QVariant,QVariant,double)");
  ConnectChecked(Child("barAndBeatPanel"), "2inBeatInputUpdateRequest(QVariant)", this,
                 "1onInBeatInputUpdateRequest(QVariant)");
  ConnectChecked(window, "2caesuraToolClosing()", this, "1onWindowClosing_()");
}

void CaesuraToolController::onCaesuraButtonClicked(TL::BarsBeats position, unsigned int minStartTick) {
  if (!GetQmlObject()) return;
  minStartTick_ = minStartTick;
  SetSingleBar(position);
  SetSingleBeat(position);
  SetInShiftMinimum(minStartTick);
  UpdateShift();
  Show();
}

void CaesuraToolController::onCaesuraCreationRequest(QVariant bar, QVariant beat, double inShift) {
  unsigned int tick = 0;
  // Just the lookup of bar and beat is guarded: when it throws, the exception goes to
  // AddEventFailed_ and no event is built.
  try {
    tick = TickOf(bar.toString(), beat.toInt());
  } catch (const std::exception& e) {
    AddEventFailed_(e);
    return;
  }
  // The beat is raised to the bar list's start tick before the shift is added, so the shift counts
  // from the raised tick: beat 960, start 1000 and shift 20 give 1020, not 1000.
  const unsigned int base = std::max(tick, Bars()->startTick);
  AddEvent(CL::Caesura(ShiftedTick(base, inShift), WindowEventId(), 0));
}

void CaesuraToolController::onCaesuraEdit(cmn::VellEvent* vellEvent) {
  if (!GetQmlObject() || !vellEvent) return;
  SetQmlProperty("isEdit", true);
  const unsigned int s = vellEvent->start();
  // The beat the shift is measured from; the bar, the beat, the maximum and the shift below must
  // all use this same position.
  const TL::BarsBeats position = player_->GetBarBeatLeftByTick(s);
  SetSingleBar(position);
  SetSingleBeat(position);
  const unsigned int maximum = player_->GetAvailableShiftAfterBarBeat(position.tick, true);
  // Both ticks are converted before subtracting, because an unsigned difference would wrap if the
  // beat lay after the event. An event at 1010 on a beat at 960 opens with a shift of 50.
  SetQmlProperty("inShift", static_cast<float>(s) - static_cast<float>(position.tick));
  SetQmlProperty("inShiftMax", static_cast<int>(maximum));
  SetQmlProperty("eventId", QString::fromStdString(vellEvent->EventId()));
  Show();
  // Stays empty for a target other than 1 or 2 and is written even then, which clears the note of
  // an earlier edit.
  QString note;
  if (vellEvent->VersionTarget() == 1)
    note = QStringLiteral("Note: This caesura will only occur in Quarry|Bloom.");
  else if (vellEvent->VersionTarget() == 2)
    note = QStringLiteral("Note: This caesura will only occur in Arbor|Deck.");
  SetQmlProperty("toolNote", note);
  RememberEdited(*vellEvent);
  // Read back from the window instead of reusing the number computed above, so that the later
  // comparison is with the value the window really holds.
  openedShift_ = GetQmlProperty("inShift").toDouble();
}

void CaesuraToolController::onCaesuraChangeRequest(QVariant bar, QVariant beat, double inShift) {
  if (!editedEvent_) return;
  // A copy taken before any edit, so that FinishChange gets the event as it was even if the edits
  // update editedEvent_.
  const cmn::VellEvent before = *editedEvent_;
  bool refused = false;
  try {
    // With bar, beat and shift all unchanged no edit is sent and the stored tick stays as it is; a
    // new shift alone is enough to work out a new tick.
    if (!SameAsOpened(bar.toString(), beat.toInt(), openedStart_) || inShift != openedShift_) {
      const unsigned int tick = RaiseToStart(TickOf(bar.toString(), beat.toInt()));
      const unsigned int newTick = ShiftedTick(tick, inShift);
      // Start and end get the same tick, as the event marks a point and has no length.
      refused = !EditEventStartEndValues(newTick, newTick);
    }
  } catch (const std::exception& e) {
    EditEventFailed_(e);
    refused = true;
  }
  // Reached after an exception as well, with refused set, so a change that began is also finished.
  FinishChange(before, refused);
}

// ---- marker ----

MarkerToolController::MarkerToolController(QQmlEngine* engine, std::shared_ptr<Interface> player,
                                           EditController* editController, QObject* parent)
    : EditToolController(engine, ToolUrl("MarkerTool.qml"), editController, std::move(player), 'E',
                         parent, true) {}

void MarkerToolController::ConnectSignals() {
  QObject* window = GetQmlObject();
  if (!window) return;
  ConnectChecked(window, "2changeMarkerRequest(QString,int,QString)", this,
                 "1onMarkerChangeRequest(QString,int,QString)");
  ConnectChecked(window, "2createMarkerRequest(QString,int,QString)", this,
                 "1onMarkerCreationRequest(QString,int,QString)");
  ConnectChecked(Child("barAndBeatPanel"), "2inBeatInputUpdateRequest(QVariant)", this,
                 "1onInBeatInputUpdateRequest(QVariant)");
  ConnectChecked(window, "2markerToolClosing()", this, "1onWindowClosing_()");
}

void MarkerToolController::onMarkerButtonClicked(TL::BarsBeats position) {
  if (!GetQmlObject()) return;
  SetSingleBar(position);
  SetSingleBeat(position);
  Show();
}

void MarkerToolController::onMarkerCreationRequest(QString bar, int beat, QString value) {
  unsigned int tick = 0;
  try {
    // A marker carries no shift, so the raised beat is its final tick.
    tick = RaiseToStart(TickOf(bar, beat));
  } catch (const std::exception& e) {
    AddEventFailed_(e);
    return;
  }
  AddEvent(CL::Marker(tick, value.toStdString(), WindowEventId()));
}

void MarkerToolController::onMarkerEdit(cmn::VellEvent* vellEvent) {
  if (!GetQmlObject() || !vellEvent) return;
  SetQmlProperty("isEdit", true);
  const TL::BarsBeats position = player_->GetBarBeatByTick(vellEvent->start());
  SetSingleBar(position);
  SetSingleBeat(position);
  SetStrValue(vellEvent->value());
  SetQmlProperty("eventId", QString::fromStdString(vellEvent->EventId()));
  Show();
  RememberEdited(*vellEvent);
}

void MarkerToolController::onMarkerChangeRequest(QString bar, int beat, QString value) {
  if (!editedEvent_) return;
  const cmn::VellEvent before = *editedEvent_;
  bool refused = false;
  try {
    if (!SameAsOpened(bar, beat, openedStart_)) {
      const unsigned int tick = RaiseToStart(TickOf(bar, beat));
      refused = !EditEventStartEndValues(tick, tick);
    }
    const std::string text = value.toStdString();
    // The edit call stands left of the || so that it runs even when the position was refused; the
    // other way round, short-circuiting would drop the new text. One refusal of the two is enough
    // to leave refused true.
    if (text != before.value()) refused = !EditEventStringValue(text) || refused;
  } catch (const std::exception& e) {
    EditEventFailed_(e);
    refused = true;
  }
  FinishChange(before, refused);
}

// ---- OSC event ----

OscToolController::OscToolController(QQmlEngine* engine, std::shared_ptr<Interface> player,
                                     EditController* editController, QObject* parent)
    : EditToolController(engine, ToolUrl("OscTool.qml"), editController, std::move(player), 'S',
                         parent, true),
      networks_(std::make_unique<vell::NetworkListModel>(player_->GetNetworks())) {
  // networks_ was built from the member player_, because the player argument had already been
  // moved into the base class. The window gets a bare pointer to the model while networks_ keeps
  // ownership, hence the reset in the destructor.
  if (GetQmlObject())
    SetQmlProperty("networkModel", QVariant::fromValue(static_cast<QObject*>(networks_.get())));
}

OscToolController::~OscToolController() {
  // The window goes later; it must not keep reading a model that is gone.
  if (GetQmlObject()) SetQmlProperty("networkModel", QVariant());
}

void OscToolController::ConnectSignals() {
  QObject* window = GetQmlObject();
  if (!window) return;
  ConnectChecked(window, "2changeRequest(QString,int,QString,QString,double)", this,
                 "1onToolChangeRequest(QString,int,QString,QString,double)");
  ConnectChecked(window, "2createRequest(QString,int,QString,QString,double)", this,
                 "1onToolCreationRequest(QString,int,QString,QString,double)");
  ConnectChecked(Child("barAndBeatPanel"), "2inBeatInputUpdateRequest(QVariant)", this,
                 "1onInBeatInputUpdateRequest(QVariant)");
  ConnectChecked(window, "2toolClosing()", this, "1onWindowClosing_()");
}

void OscToolController::UpdateShift() {
  // The shift goes back to 0 before the rule is applied, so a caller that wants another shift must
  // set it after this call, as onToolEdit() does.
  SetQmlProperty("inShift", 0);
  ApplyShiftRule_();
}

void OscToolController::onToolButtonClicked(TL::BarsBeats position, unsigned int minStartTick) {
  minStartTick_ = minStartTick;
  if (!GetQmlObject()) return;
  SetSingleBar(position);
  SetSingleBeat(position);
  SetInShiftMinimum(minStartTick);
  Show();
  // Runs once bar, beat and minimum are set, so that the shift rule is applied to the new
  // position.
  UpdateShift();
}

void OscToolController::onToolCreationRequest(QString bar, int beat, QString value,
                                              QString networkId, double inShift) {
  unsigned int tick = 0;
  try {
    tick = TickOf(bar, beat);
  } catch (const std::exception& e) {
    AddEventFailed_(e);
    return;
  }
  tick = std::max(tick, Bars()->startTick);
  AddEvent(CL::Osc(ShiftedTick(tick, inShift), WindowEventId(),
                   CL::OscProperties(value.toStdString(), networkId.toStdString())));
}

void OscToolController::onToolEdit(cmn::VellEvent* vellEvent, unsigned int minStartTick) {
  minStartTick_ = minStartTick;
  if (!GetQmlObject() || !vellEvent) return;
  SetQmlProperty("isEdit", true);
  const unsigned int start = vellEvent->start();
  const TL::BarsBeats position = player_->GetBarBeatLeftByTick(start);
  SetSingleBar(position);
  SetSingleBeat(position);
  // Edit mode follows the same row rule as the shift update: the minimum is
  // only raised at the bar list's start record, so an untouched OK keeps the tick.
  UpdateShift();
  const unsigned int maximum = player_->GetAvailableShiftAfterBarBeat(position.tick, true);
  // Written before inShift, so that the stored shift arrives when its own limit is already in
  // place.
  SetQmlProperty("inShiftMax", static_cast<int>(maximum));
  SetQmlProperty("inShift", static_cast<float>(start) - static_cast<float>(position.tick));
  SetStrValue(vellEvent->osc_properties().Message());
  SetQmlProperty("eventId", QString::fromStdString(vellEvent->EventId()));
  SelectNetwork(QString::fromStdString(vellEvent->osc_properties().NetworkId()));
  Show();
  RememberEdited(*vellEvent);
  openedShift_ = GetQmlProperty("inShift").toDouble();
  // Taken from the row the window shows, not from the event: a stored network that is missing from
  // the list gives row -1 and an empty id here. The change request then finds its own empty id
  // equal to this one and keeps the stored network.
  openedNetworkId_ = NetworkIdAt_(GetQmlProperty("networkCurrentIndex").toInt());
}

void OscToolController::onToolChangeRequest(QString bar, int beat, QString value,
                                            QString networkId, double inShift) {
  if (!editedEvent_) return;
  const cmn::VellEvent before = *editedEvent_;
  bool refused = false;
  try {
    if (!SameAsOpened(bar, beat, openedStart_) || inShift != openedShift_) {
      // The shift is added before RaiseToStart, so the limit applies to the final tick.
      const unsigned int tick = RaiseToStart(ShiftedTick(TickOf(bar, beat), inShift));
      refused = !EditEventStartEndValues(tick, tick);
    }
    // A destination that is not among the show's opens with none chosen; it is
    // kept unless the user chooses one.
    const CL::OscProperties& stored = before.osc_properties();
    // Message and network travel in one value, so a single comparison and a single edit cover
    // both, and a new message on its own carries the stored network id along.
    const CL::OscProperties chosen(value.toStdString(), networkId == openedNetworkId_
                                                             ? stored.NetworkId()
                                                             : networkId.toStdString());
    if (chosen != stored) refused = !EditEventOscPropertyValues(chosen) || refused;
  } catch (const std::exception& e) {
    EditEventFailed_(e);
    refused = true;
  }
  FinishChange(before, refused);
}

QString OscToolController::NetworkIdAt_(int row) const {
  // Covers -1, the index that stands for no selection.
  if (row < 0 || row >= networks_->rowCount()) return QString();
  return networks_->data(networks_->index(row, 0), 262).toString();
}

void OscToolController::SelectNetwork(const QString& networkId) {
  // The first match wins, so of two rows with the same id the upper one is selected.
  for (int row = 0; row < networks_->rowCount(); ++row) {
    if (NetworkIdAt_(row) == networkId) {
      SetQmlProperty("networkCurrentIndex", row);
      return;
    }
  }
  // Without a match the choice left by an earlier edit must go, or the window would show a network
  // that is not this event's.
  SetQmlProperty("networkCurrentIndex", -1);
}

}  // namespace vell::qt
