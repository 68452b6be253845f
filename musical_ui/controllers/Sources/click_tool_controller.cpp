/*
 * Runs a dialog that creates or changes an event with a start, an end and a count. Opening it
 * fills the bar and beat pickers, after which updateClicksModel turns the picked ticks into the
 * counts the player allows and puts them in the window's list. The window's updateAvailableClicks
 * signal leads back to that same method. Two caches sit on this path: the counts last asked of the
 * player, keyed by their tick range, and the counts the list now holds. The window's two request
 * signals end in the base class's range helpers, each given a callback for the part that concerns
 * the count.
 */
#include "click_tool_controller.h"

#include <algorithm>

#include "bar_list_model.h"
#include "cl/events.h"
#include "vell_player/interface.h"

namespace vell::qt {

ClickToolController::ClickToolController(QQmlEngine* engine, std::shared_ptr<Interface> player,
                                         EditController* editController, QObject* parent)
    : EditToolController(engine, QUrl("qrc:/qt/qml/com/brindlewick/musical_ui/qml/ClickTool.qml"),
                         editController, std::move(player), 'L', parent, false) {}

void ClickToolController::ConnectSignals() {
  QObject* window = GetQmlObject();
  if (!window) return;
  // The leading 2 and 1 in these strings are the codes Qt's SIGNAL and SLOT macros put before a
  // signature. Written out, they let the shared argument list be appended.
  const QByteArray args = "(QString,int,QString,int,int)";
  ConnectChecked(window, "2changeClickRequest" + args, this, "1onClickChangeRequest" + args);
  ConnectChecked(window, "2createClickRequest" + args, this, "1onClickCreationRequest" + args);
  QObject* panel = Child("barAndBeatPanel");
  ConnectChecked(panel, "2inBeatInputUpdateRequest(QVariant)", this,
                 "1onInBeatInputUpdateRequest(QVariant)");
  ConnectChecked(panel, "2outBeatInputUpdateRequest(QVariant)", this,
                 "1onOutBeatInputUpdateRequest(QVariant)");
  ConnectChecked(window, "2updateAvailableClicks()", this, "1updateClicksModel()");
  ConnectChecked(window, "2clickToolClosing()", this, "1onWindowClosing_()");
}

std::vector<int> ClickToolController::ReadClickValues() {
  // By the pickers' indexes: a picker's shown text follows its index only after
  // the change has been announced, when the counts are asked for.
  const std::optional<unsigned int> start = PickedTick("inBarInput", "inBeatInput");
  const std::optional<unsigned int> end = PickedTick("outBarInput", "outBeatInput");
  if (!start || !end) return {};
  // The cache starts as the backwards range 1 to 0, so a first pick of, say, 0 to 1920 goes to the
  // player and a second reading of it does not. The key is stored after the call returns, so a
  // call that throws leaves the earlier range and counts paired.
  if (*start != askedStart_ || *end != askedEnd_) {
    askedCounts_ = player_->GetClickValues(*start, *end);
    askedStart_ = *start;
    askedEnd_ = *end;
  }
  return askedCounts_;
}

void ClickToolController::updateClicksModel() {
  // An edit keeps the count the box shows while the new range allows it: a
  // change of the range changes only the range.
  const int shown = IsEdit() ? ShownCount_() : 0;
  std::vector<int> values = ReadClickValues();
  const auto kept = std::find(values.begin(), values.end(), shown);
  // With 3 shown, new counts 2, 3, 4 give index 1, while 2, 4 give index 0, the first row. A shown
  // value of 0 means no count and also gives the first row.
  const int index = shown != 0 && kept != values.end() ? static_cast<int>(kept - values.begin()) : 0;
  // An unset optional differs even from an empty vector, so the first call sends the list whatever
  // it holds.
  if (values != shownCounts_) {
    QVariantList counts;
    for (int count : values) counts.append(count);
    SetQmlProperty("clickCountModel", counts);
    shownCounts_ = std::move(values);
  }
  // Set after the list, because the index refers to the new rows.
  SetQmlProperty("clickCountIndex", index);
}

int ClickToolController::ShownCount_() {
  const int index = GetQmlProperty("clickCountIndex").toInt();
  if (!shownCounts_ || index < 0 || index >= static_cast<int>(shownCounts_->size())) return 0;
  return (*shownCounts_)[static_cast<size_t>(index)];
}

void ClickToolController::SelectClickCount(const int& count) {
  // A count that is not in the list leaves the index where updateClicksModel put it.
  const std::vector<int> counts = ReadClickValues();
  for (size_t i = 0; i < counts.size(); ++i) {
    if (counts[i] == count) {
      SetQmlProperty("clickCountIndex", static_cast<int>(i));
      return;
    }
  }
}

void ClickToolController::onClickButtonClicked(TL::BarsBeats start, TL::BarsBeats end) {
  if (!GetQmlObject()) return;
  SetInOutBars(start, end);
  SetInOutBeats(start, end);
  updateClicksModel();
  Show();
}

void ClickToolController::onClickEdit(cmn::VellEvent* vellEvent) {
  if (!GetQmlObject() || !vellEvent) return;
  SetQmlProperty("isEdit", true);
  const auto start = player_->GetBarBeatByTick(vellEvent->start(), false, true);
  const auto end = player_->GetBarBeatByTick(vellEvent->end(), false, true);
  SetInOutBars(start, end);
  SetInOutBeats(start, end);
  updateClicksModel();
  SelectClickCount(vellEvent->int_value());
  SetQmlProperty("eventId", QString::fromStdString(vellEvent->EventId()));
  Show();
  RememberEdited(*vellEvent);
  // Read back from the box rather than taken from the event. If the event holds 5 and the range
  // allows 2 and 4, the box may open at 2; a change request that still says 2 then leaves the 5
  // alone.
  openedCount_ = ShownCount_();
}

void ClickToolController::onClickCreationRequest(QString startBar, int startBeat, QString endBar,
                                                 int endBeat, int count) {
  AddRangeEvent(startBar, startBeat, endBar, endBeat, [&](unsigned int start, unsigned int end) {
    return cmn::VellEvent(CL::Click(start, end, WindowEventId(), count));
  });
}

void ClickToolController::onClickChangeRequest(QString startBar, int startBeat, QString endBar,
                                               int endBeat, int count) {
  // A count the range does not allow opens showing another one; it is kept
  // unless the user picks a count.
  ChangeRangeEvent(startBar, startBeat, endBar, endBeat,
                   [&] { return count == openedCount_ || EditEventIntValue(count); });
}

}  // namespace vell::qt
