/*
 * Translates between the bar and beat pickers of a tool window and the ticks of events, and
 * forwards the results to the edit controller. A change of the in pickers reaches
 * inBarBeatChanged_, which finds the tick, proposes an event id for a new event and calls
 * UpdateShift. For an edit, the bar and beat pickers are filled first, then RememberEdited records
 * the event and the ticks shown. ChangeRangeEvent later compares the request with those ticks and
 * sends only what moved. Changes to the stored event go through Change_, which keeps editedEvent_
 * current for the next one.
 */
#include "edit_tool_controller.h"

#include <QDebug>

#include <iostream>
#include <stdexcept>

#include "bar_list_model.h"
#include "cl/editor.h"
#include "edit_controller.h"
#include "vell_player/interface.h"

namespace vell::qt {

EditToolController::EditToolController(QQmlEngine* engine, const QUrl& toolQml,
                                       EditController* editController,
                                       std::shared_ptr<Interface> player, unsigned char eventCode,
                                       QObject* parent, bool barsFlag)
    : QmlController(engine, toolQml, parent, true),
      eventCode_(eventCode),
      player_(std::move(player)),
      editController_(editController) {
  // The body uses player_, since the player parameter was moved from in the initializer list.
  const unsigned int start = player_->GetCurrentStartTickIndex();
  const auto sequence = player_->GetBarsBeats(player_->GetCurrentSongNumber(), barsFlag);
  barModel_ = new BarListModel(this, &sequence, start);
  // The connections use signature strings because signals declared in QML have no C++ member to
  // point to. Without a window the tool still holds its bar list, and Child returns null.
  if (QObject* window = GetQmlObject()) {
    connect(window, SIGNAL(inBarChanged()), this, SLOT(inBarBeatChanged_()));
    connect(window, SIGNAL(inBeatChanged()), this, SLOT(inBarBeatChanged_()));
  }
}

EditToolController::~EditToolController() = default;

void EditToolController::onWindowClosing_() { emit toolClosing(); }

// ---- forwards ----

void EditToolController::ReportFailure_(const char* literal, const std::exception& e) {
  // The literal goes only to the debug stream; the edit controller receives just the exception's
  // text.
  qDebug() << literal << e.what();
  if (editController_) editController_->ReportEditFailure(e.what());
}

bool EditToolController::AddEvent(const cmn::VellEvent& event) {
  if (!editController_) return false;
  try {
    editController_->onVellMakeEvent(event);
    return true;
  } catch (const std::exception& e) {
    ReportFailure_("Error adding event:", e);
    return false;
  }
}

// Runs one change against the remembered event and stores the result. A null result or an
// exception leaves editedEvent_ as it was and gives false, so a later change still names the last
// event that was accepted. The lambdas passed in may use editController_ unchecked, because it is
// tested here before they run, and may capture by reference, because they run before this returns.
template <typename Change>
bool EditToolController::Change_(Change&& change) {
  if (!editController_ || !editedEvent_) return false;
  try {
    const cmn::VellEvent* stored = change(*editedEvent_);
    if (!stored) return false;
    editedEvent_ = *stored;  // the next change names the event as this one left it
    return true;
  } catch (const std::exception& e) {
    ReportFailure_("Error editing event:", e);
    return false;
  }
}

bool EditToolController::EditEventStartEndValues(const unsigned int& start, const unsigned int& end) {
  return Change_([&](const cmn::VellEvent& event) {
    return editController_->onVellEditEventStartEndValues(event, start, end);
  });
}

bool EditToolController::EditEventStringValue(const std::string& value) {
  return Change_([&](const cmn::VellEvent& event) {
    return editController_->onVellEditEventStringValues(event, value);
  });
}

bool EditToolController::EditEventIntValue(const int& value) {
  return Change_([&](const cmn::VellEvent& event) {
    return editController_->onVellEditEventIntValues(event, value);
  });
}

bool EditToolController::EditEventFloatValue(const float& value) {
  return Change_([&](const cmn::VellEvent& event) {
    return editController_->onVellEditEventFloatValues(event, value);
  });
}

bool EditToolController::EditEventOscPropertyValues(const CL::OscProperties& properties) {
  return Change_([&](const cmn::VellEvent& event) {
    return editController_->EditEventOscPropertyValues(event, properties);
  });
}

// ---- window helpers ----

QObject* EditToolController::Child(const char* objectName) {
  QObject* window = GetQmlObject();
  return window ? window->findChild<QObject*>(QString::fromLatin1(objectName)) : nullptr;
}

bool EditToolController::IsEdit() { return GetQmlObject() && GetQmlProperty("isEdit").toBool(); }

std::string EditToolController::WindowEventId() {
  return GetQmlObject() ? GetQmlProperty("eventId").toString().toStdString() : std::string();
}

void EditToolController::Show() {
  if (GetQmlObject()) SetQmlProperty("visible", true);
}

// Looks the position up by its bar label. Callers must handle a negative row, which they treat as
// a bar that is not listed.
int EditToolController::BarIndexOf(const TL::BarsBeats& position) const {
  return barModel_->RowOf(QString::fromStdString(position.bar_number()));
}

unsigned int EditToolController::TickOf(const QString& bar, int beat) const {
  // An invalid variant would turn into tick 0 through toUInt, so it is converted to an exception
  // first.
  const QVariant tick = barModel_->getTime(bar.toStdString(), beat);
  if (!tick.isValid())
    throw std::invalid_argument(bar.isEmpty() ? std::string("No bar is chosen.")
                                              : "The bar \"" + bar.toStdString() +
                                                    "\" is not in this song.");
  return tick.toUInt();
}

// The beat picker's index is a place in the chosen bar's beats, not a beat number: if the bar
// lists beats 3 and 4, index 0 means beat 3. The check against the list size also covers a bar
// with no beats.
std::optional<unsigned int> EditToolController::PickedTick(const char* barPicker,
                                                           const char* beatPicker) {
  QObject* bars = Child(barPicker);
  QObject* beats = Child(beatPicker);
  if (!bars || !beats) return std::nullopt;
  const int barRow = bars->property("currentIndex").toInt();
  const int beatRow = beats->property("currentIndex").toInt();
  const QList<unsigned int> barBeats = barModel_->BeatsAt(barRow);
  if (beatRow < 0 || beatRow >= barBeats.size()) return std::nullopt;
  const QVariant tick =
      barModel_->getTime(barModel_->BarAt(barRow).toStdString(), static_cast<int>(barBeats[beatRow]));
  if (!tick.isValid()) return std::nullopt;
  return tick.toUInt();
}

// With a current start tick of 96, tick 40 becomes 96 and tick 200 stays 200.
unsigned int EditToolController::RaiseToStart(unsigned int tick) const {
  const unsigned int start = player_->GetCurrentStartTickIndex();
  return tick < start ? start : tick;
}

void EditToolController::AddRangeEvent(
    const QString& startBar, int startBeat, const QString& endBar, int endBeat,
    const std::function<cmn::VellEvent(unsigned int, unsigned int)>& make) {
  unsigned int start = 0;
  unsigned int end = 0;
  try {
    // Both ticks are resolved before anything is built, so an unknown end bar also stops the
    // request. Only the start is raised; the end is used as picked.
    start = RaiseToStart(TickOf(startBar, startBeat));
    end = TickOf(endBar, endBeat);
  } catch (const std::exception& e) {
    AddEventFailed_(e);
    return;
  }
  AddEvent(make(start, end));
}

void EditToolController::RememberEdited(const cmn::VellEvent& event) {
  editedEvent_ = event;
  // Reads the pickers' present indexes, so they must already show the event. A tool that lacks one
  // of a pair's pickers gets no tick for that pair.
  openedStart_ = PickedTick("inBarInput", "inBeatInput");
  openedEnd_ = PickedTick("outBarInput", "outBeatInput");
}

bool EditToolController::SameAsOpened(const QString& bar, int beat,
                                      const std::optional<unsigned int>& opened) const {
  const QVariant tick = barModel_->getTime(bar.toStdString(), beat);
  // A choice without a tick matches only an opening without one. It then counts as unmoved, so
  // ChangeRangeEvent keeps the stored tick instead of calling TickOf, which would throw.
  return tick.isValid() ? opened == tick.toUInt() : !opened;
}

void EditToolController::FinishChange(const cmn::VellEvent& before, bool refused) {
  if (refused || !editedEvent_ || *editedEvent_ != before) emit valuesUpdated();
}

void EditToolController::ChangeRangeEvent(const QString& startBar, int startBeat,
                                          const QString& endBar, int endBeat,
                                          const std::function<bool()>& changeValue) {
  if (!editedEvent_) return;
  // Copied before any change, because each accepted change overwrites editedEvent_ and
  // FinishChange needs the opening state to compare with.
  const cmn::VellEvent before = *editedEvent_;
  bool refused = false;
  try {
    const bool startMoved = !SameAsOpened(startBar, startBeat, openedStart_);
    const bool endMoved = !SameAsOpened(endBar, endBeat, openedEnd_);
    if (startMoved || endMoved) {
      // An end that was not moved keeps its exact tick. For an event from 100 to 485, moving only
      // the start to 120 sends 120 and 485, even if 485 lies between beats.
      const unsigned int start = startMoved ? RaiseToStart(TickOf(startBar, startBeat)) : before.start();
      const unsigned int end = endMoved ? TickOf(endBar, endBeat) : before.end();
      refused = !EditEventStartEndValues(start, end);
    }
    // changeValue() stands first so that it runs even when the range was refused; with the
    // operands swapped, a refused range would skip the value change.
    refused = !changeValue() || refused;
  } catch (const std::exception& e) {
    // A bar that TickOf rejects lands here before the range is sent, and changeValue() is then
    // skipped as well.
    EditEventFailed_(e);
    refused = true;
  }
  FinishChange(before, refused);
}

namespace {
QVariantList BeatList(const QList<unsigned int>& beats) {
  QVariantList list;
  for (unsigned int beat : beats) list.append(beat);
  return list;
}

// The last position of `beat` in the list, 0 when it is not there.
int LastPositionOf(const QList<unsigned int>& beats, unsigned int beat) {
  int found = 0;
  for (int i = 0; i < beats.size(); ++i)
    if (beats[i] == beat) found = i;
  return found;
}

// Fits bars whose beats count up from 1: beat 3 is at index 2. Beat 0 gives index 0 rather than
// -1. Row 0 needs LastPositionOf instead, as it may start at a later beat.
int BeatIndex(unsigned int beat) { return beat == 0 ? 0 : static_cast<int>(beat) - 1; }
}  // namespace

void EditToolController::SetInOutBars(const TL::BarsBeats& start, const TL::BarsBeats& end) {
  QObject* inBar = Child("inBarInput");
  QObject* outBar = Child("outBarInput");
  if (!inBar || !outBar) return;
  const QVariant model = QVariant::fromValue(static_cast<QObject*>(barModel_));
  // The model is set before the index, so that the index refers to rows of the new list. A bar
  // that is not listed falls back to row 0.
  inBar->setProperty("model", model);
  outBar->setProperty("model", model);
  inBar->setProperty("currentIndex", std::max(BarIndexOf(start), 0));
  outBar->setProperty("currentIndex", std::max(BarIndexOf(end), 0));
}

void EditToolController::SetInOutBeats(const TL::BarsBeats& start, const TL::BarsBeats& end) {
  QObject* inBeat = Child("inBeatInput");
  QObject* outBeat = Child("outBeatInput");
  if (!inBeat || !outBeat) return;
  const int s = BarIndexOf(start);
  const int e = BarIndexOf(end);
  // With the start bar unlisted, both sides show the beats of row 0, the row SetInOutBars falls
  // back to for such a bar.
  if (s < 0) {
    const QVariantList beats = BeatList(barModel_->BeatsAt(0));
    inBeat->setProperty("model", beats);
    inBeat->setProperty("currentIndex", 0);
    outBeat->setProperty("model", beats);
    outBeat->setProperty("currentIndex", 0);
    return;
  }
  const QList<unsigned int> inBeats = barModel_->BeatsAt(s);
  // If row 0 holds only beats 3 and 4, beat 4 is at index 1, while BeatIndex would give 3, past
  // the end of the list.
  const int inIndex = s == 0 ? LastPositionOf(inBeats, start.beat) : BeatIndex(start.beat);
  inBeat->setProperty("model", BeatList(inBeats));
  inBeat->setProperty("currentIndex", inIndex);
  if (s == 0 && e <= 0) {
    // Row 0 may begin mid-bar: the end's beat is found by search.
    outBeat->setProperty("model", BeatList(inBeats));
    outBeat->setProperty("currentIndex", LastPositionOf(inBeats, end.beat));
    return;
  }
  // An unlisted end has row -1 and is caught here too, so the BeatsAt(e) call below receives a
  // listed row, at or after the start's.
  if (e < s) {
    // An end before the start: the out side shows the in side.
    outBeat->setProperty("model", BeatList(inBeats));
    outBeat->setProperty("currentIndex", inIndex);
    return;
  }
  // The out picker always holds the beats of the bar its bar picker shows
  // (also when the start lies in row 0 and the end in a later row).
  const QList<unsigned int> outBeats = barModel_->BeatsAt(e);
  const int outIndex = e == 0 ? LastPositionOf(outBeats, end.beat) : BeatIndex(end.beat);
  outBeat->setProperty("model", BeatList(outBeats));
  outBeat->setProperty("currentIndex", outIndex);
}

// Here 0 means the in picker and 1 the out picker; other values and rows outside the list are
// ignored. Only the beats offered are replaced; the picker's index is not set here.
void EditToolController::UpdateBeatPicker(int row, int which) {
  if (which != 0 && which != 1) return;
  if (row < 0 || row >= barModel_->rowCount()) return;
  if (QObject* picker = Child(which == 0 ? "inBeatInput" : "outBeatInput"))
    picker->setProperty("model", BeatList(barModel_->BeatsAt(row)));
}

void EditToolController::onInBeatInputUpdateRequest(QVariant index) { UpdateBeatPicker(index.toInt(), 0); }

void EditToolController::onOutBeatInputUpdateRequest(QVariant index) { UpdateBeatPicker(index.toInt(), 1); }

void EditToolController::SetIntValue(int value) {
  SetQmlProperty("intValue", value);
  SetQmlProperty("value", value);
}

void EditToolController::SetStrValue(const std::string& text) {
  SetQmlProperty("strValue", QString::fromStdString(text));
}

void EditToolController::SetInShiftMinimum(unsigned int minStart) {
  const int row = barModel_->RowOf(barModel_->startBar);
  // The start must be listed with both its bar and its beat; otherwise the minimum is 0.
  const bool startListed = !barModel_->startBar.isEmpty() && row >= 0 &&
                           barModel_->BeatsAt(row).contains(barModel_->startBeat);
  // Both ticks are cast to int before subtracting, because the result may be negative: a minStart
  // of 480 and a startTick of 500 give -20, where unsigned arithmetic would wrap around.
  SetQmlProperty("inShiftMin",
                 startListed ? static_cast<int>(minStart) - static_cast<int>(barModel_->startTick) : 0);
}

void EditToolController::inBarBeatChanged_() {
  // TickOf, the editor and UpdateShift may throw, and an exception must not leave a slot that Qt
  // calls, so it is caught and printed here.
  try {
    QObject* barPicker = Child("inBarInput");
    QObject* beatPicker = Child("inBeatInput");
    if (!barPicker || !beatPicker) return;
    // An empty display text means no bar is shown yet, so there is no position to propose an id
    // for.
    if (barPicker->property("displayText").toString().isEmpty()) return;
    const int barRow = barPicker->property("currentIndex").toInt();
    const int beatRow = beatPicker->property("currentIndex").toInt();
    if (barRow < 0 || beatRow < 0 || barRow >= barModel_->rowCount()) return;
    const QString bar = barModel_->BarAt(barRow);
    const QList<unsigned int> beats = barModel_->BeatsAt(barRow);
    // The beat index may still belong to the previous bar: index 3 is out of range once a bar with
    // three beats is chosen.
    if (beatRow >= beats.size()) return;
    const unsigned int tick = TickOf(bar, static_cast<int>(beats[beatRow]));
    // An event being edited keeps its id; only a new one gets a suggestion, renewed on each change
    // of bar or beat.
    if (!IsEdit()) {
      if (CL::Editor* editor = player_->GetChangeLogEditor())
        SetQmlProperty("eventId", QString::fromStdString(editor->GetSuggestedEventIdAtTick(tick, eventCode_)));
    }
    UpdateShift();
  } catch (const std::exception& e) {
    std::cout << "Error: " << e.what() << "\n";
  }
}

// Sets the shift slider's range for the chosen in position. TickOf may throw from here; when the
// call comes through UpdateShift, inBarBeatChanged_ catches it.
void EditToolController::ApplyShiftRule_() {
  QObject* barPicker = Child("inBarInput");
  QObject* beatPicker = Child("inBeatInput");
  if (!barPicker || !beatPicker) return;
  const int barRow = barPicker->property("currentIndex").toInt();
  const int beatRow = beatPicker->property("currentIndex").toInt();
  if (barRow < 0 || beatRow < 0 || barRow >= barModel_->rowCount()) {
    SetQmlProperty("inShiftEnabled", false);
    return;
  }
  const QString bar = barModel_->BarAt(barRow);
  const QList<unsigned int> beats = barModel_->BeatsAt(barRow);
  if (beatRow >= beats.size()) return;
  const unsigned int beat = beats[beatRow];
  const unsigned int tick = TickOf(bar, static_cast<int>(beat));
  const unsigned int maximum = player_->GetAvailableShiftAfterBarBeat(tick, true);
  SetQmlProperty("inShiftMax", static_cast<int>(maximum));
  // A maximum of 0 leaves no room to shift, so the slider is disabled.
  SetQmlProperty("inShiftEnabled", maximum != 0);
  const bool atStart = !barModel_->startBar.isEmpty() && bar == barModel_->startBar &&
                       beat == barModel_->startBeat;
  // Only at the list's start position may the minimum differ from 0: with minStartTick_ 480 and
  // startTick 500 it is -20.
  const int shift = atStart ? static_cast<int>(minStartTick_) - static_cast<int>(barModel_->startTick) : 0;
  SetQmlProperty("inShiftMin", shift);
  // The slider is put back to its minimum each time, so a stored shift must be set after this rule
  // has run.
  SetQmlProperty("inShift", shift);
}

}  // namespace vell::qt

namespace vell::qt {
bool ConnectChecked(QObject* sender, const QByteArray& signal, QObject* receiver,
                    const QByteArray& method) {
  if (!sender || !receiver) {
    // mid(1) drops the leading digit that marks a signal or slot string, so the log shows the
    // plain signature.
    qWarning() << "Edit tool: no object to connect" << signal.mid(1) << "to" << method.mid(1);
    return false;
  }
  // Signature strings are matched only at run time, so a misspelled name compiles and shows up as
  // a false result here.
  if (QObject::connect(sender, signal.constData(), receiver, method.constData())) return true;
  qWarning() << "Edit tool: could not connect" << signal.mid(1) << "to" << method.mid(1);
  return false;
}
}  // namespace vell::qt
