// The edit tools: opening each kind in create mode from the window's tool
// buttons and in edit mode for an event, their closing, and the routes of the
// timeline's selection, double click and drags to the edit controller.

#include <QDebug>

#include <algorithm>
#include <exception>

#include "app_settings.h"
#include "click_tool_controller.h"
#include "cmn/vell_event.h"
#include "dialog_controller.h"
#include "edit_controller.h"
#include "edit_model.h"
#include "musical_main_controller.h"
#include "player_factory.h"
#include "point_tool_controllers.h"
#include "show_manager.h"
#include "timeline_controller.h"
#include "vell_player/interface.h"

namespace vell::qt {

// Puts a fresh tool into `member`, or returns null and leaves the member alone when there is no
// player, edit controller or edit permission; callers test the result before using the member.
// Only a tool in the same member is replaced. Callers then fill in the positions or the event and
// call WireTool_ last, so value changes signalled during the filling do not reach
// onEditValueUpdated.
template <typename Tool>
Tool* MusicalMainController::OpenTool_(std::unique_ptr<Tool>& member) {
  if (!player_ || !editController_ || !permissions_.editPermission) return nullptr;
  // The old tool may be inside one of its own signals: it goes later, and its
  // closing no longer reaches this member.
  if (member) {
    disconnect(member.get(), nullptr, this, nullptr);
    // release() empties the member first; otherwise the assignment below would delete the old tool
    // at once instead of from the event loop.
    member.release()->deleteLater();
  }
  member = std::make_unique<Tool>(engine_, player_, editController_.get(), GetQmlObject());
  return member.get();
}

// Completes what OpenTool_ began, once the tool is filled. With refreshOnChange, each
// valuesUpdated of the tool refreshes the edit views through onEditValueUpdated.
template <typename Tool>
void MusicalMainController::WireTool_(std::unique_ptr<Tool>& member, bool refreshOnChange) {
  Tool* tool = member.get();
  tool->ConnectSignals();
  if (refreshOnChange)
    connect(tool, &EditToolController::valuesUpdated, this, &MusicalMainController::onEditValueUpdated);
  // The window is still delivering its close: the tool goes after it.
  connect(tool, &EditToolController::toolClosing, this, [&member, tool]() {
    // The member may hold a newer tool by now, so it is released only if it still holds the one
    // that is closing. The captured reference is to a field of the controller, not to a local, and
    // stays valid after this call returns.
    if (member.get() == tool) member.release()->deleteLater();
  });
}

namespace {
// Ticks arrive from the window as ints; a negative one is no position.
unsigned int Tick(int value) { return value < 0 ? 0u : static_cast<unsigned int>(value); }
}  // namespace

// The playhead is where the player is, and the counter shows the beat at or
// before it. A selection is dragged by hand in whole timeline units, so each
// of its ends means the beat nearest to it.
TL::BarsBeats MusicalMainController::ToolPosition_(int tick, bool clickGrid) {
  const auto* timeline = GetQmlProperty("timelineControl").value<QObject*>();
  // A missing timeline item counts as no selection, so the position is then taken as the
  // playhead's.
  const bool fromSelection = timeline && timeline->property("selectionActive").toBool();
  // Both flags are passed inverted: an active selection gives false as the last argument, and
  // clickGrid, which only the click tool sets, gives false as the second.
  return player_->GetBarBeatByTick(Tick(tick), !clickGrid, !fromSelection);
}

void MusicalMainController::onCaesuraButton(int tick) {
  Guarded_("Edit Failed", [&] {
    if (!OpenTool_(caesuraTool_)) return;
    caesuraTool_->onCaesuraButtonClicked(ToolPosition_(tick),
                                         player_->GetMinStartTickIndex());
    // The only create button that asks for a refresh on value changes; the others pass false and
    // get it only in edit mode.
    WireTool_(caesuraTool_, true);
  });
}

void MusicalMainController::onMarkerButton(int tick) {
  Guarded_("Edit Failed", [&] {
    if (!OpenTool_(markerTool_)) return;
    markerTool_->onMarkerButtonClicked(ToolPosition_(tick));
    WireTool_(markerTool_, false);
  });
}

void MusicalMainController::onOscButton(int tick) {
  Guarded_("Edit Failed", [&] {
    if (!OpenTool_(oscTool_)) return;
    oscTool_->onToolButtonClicked(ToolPosition_(tick),
                                  player_->GetMinStartTickIndex());
    WireTool_(oscTool_, false);
  });
}

// Defines the create slot of a tool that takes a range, in the same order as the slots above:
// open, fill, wire. Keep line comments off the continued lines, since the backslash would draw the
// next line into the comment. The click tool is written out below because it needs the click grid
// and shows a notice.
#define VELL_RANGE_BUTTON(Slot, member)                                                      \
  void MusicalMainController::Slot(int startTick, int endTick) {                             \
    Guarded_("Edit Failed", [&] {                                                            \
      if (!OpenTool_(member)) return;                                                        \
      member->onButtonClicked(ToolPosition_(startTick), ToolPosition_(endTick));             \
      WireTool_(member, false);                                                              \
    });                                                                                      \
  }

VELL_RANGE_BUTTON(onCutButton, cutTool_)
VELL_RANGE_BUTTON(onSkipButton, skipTool_)
VELL_RANGE_BUTTON(onVampButton, vampTool_)
VELL_RANGE_BUTTON(onTransposeButton, transposeTool_)
VELL_RANGE_BUTTON(onTempoButton, tempoTool_)
VELL_RANGE_BUTTON(onRepeatButton, repeatTool_)

#undef VELL_RANGE_BUTTON

void MusicalMainController::onClickButton(int startTick, int endTick) {
  Guarded_("Edit Failed", [&] {
    if (!OpenTool_(clickTool_)) return;
    clickTool_->onClickButtonClicked(ToolPosition_(startTick, true), ToolPosition_(endTick, true));
    WireTool_(clickTool_, false);
    lastDialog_ = std::make_unique<DialogController>(
        "While there is no audible click track present in Arbor|\u2060Deck, this feature changes the "
        "resolution of where you can place events in the timeline to allow for more precise "
        "editing. Be aware any edits made to the click in Arbor|\u2060Deck will affect the click "
        "track in Quarry|\u2060Bloom.",
        "About Click in " + factory_->displayName.toStdString(), 2, GetQmlObject(), engine_,
        settings_, true, std::string("ClickToolNotification"), false, false, false, "Acknowledge");
    lastMessage_.reset();
    ReturnKeysWhenClosed_(lastDialog_->GetQmlObject());
  });
}

void MusicalMainController::onEditButton(cmn::VellEvent* event) {
  Guarded_("Edit Failed", [&] { OpenEditTool_(event); });
}

// Loads the event into a fresh tool of its kind, then wires it with refresh on. A null event, as
// from a double click with nothing selected, ends here quietly.
void MusicalMainController::OpenEditTool_(cmn::VellEvent* event) {
  if (!event || !permissions_.editPermission) return;
  // The event's code picks the tool, for example 'B' the cut tool and 'M' the skip tool. A new
  // kind of event needs a case here and, if its tool has a new member, a line in CloseAllTools_.
  switch (event->code()) {
    case '@':
      if (OpenTool_(vampTool_)) { vampTool_->onEdit(event); WireTool_(vampTool_, true); }
      break;
    case 'A':
      if (OpenTool_(repeatTool_)) { repeatTool_->onEdit(event); WireTool_(repeatTool_, true); }
      break;
    case 'B':
      if (OpenTool_(cutTool_)) { cutTool_->onEdit(event); WireTool_(cutTool_, true); }
      break;
    case 'C':
      if (OpenTool_(transposeTool_)) { transposeTool_->onEdit(event); WireTool_(transposeTool_, true); }
      break;
    case 'D':
      if (OpenTool_(tempoTool_)) { tempoTool_->onEdit(event); WireTool_(tempoTool_, true); }
      break;
    case 'E':
      if (OpenTool_(markerTool_)) { markerTool_->onMarkerEdit(event); WireTool_(markerTool_, true); }
      break;
    case 'L':
      if (OpenTool_(clickTool_)) { clickTool_->onClickEdit(event); WireTool_(clickTool_, true); }
      break;
    case 'M':
      if (OpenTool_(skipTool_)) { skipTool_->onEdit(event); WireTool_(skipTool_, true); }
      break;
    case 'N':
      if (OpenTool_(caesuraTool_)) { caesuraTool_->onCaesuraEdit(event); WireTool_(caesuraTool_, true); }
      break;
    case 'S':
      if (OpenTool_(oscTool_)) {
        oscTool_->onToolEdit(event, player_->GetMinStartTickIndex());
        WireTool_(oscTool_, true);
      }
      break;
    default:
      break;  // sound-effect events have no tool here
  }
}

// Returns true when at least one tool was open. Deletion is left to the event loop, as a tool may
// still be inside one of its own signals.
bool MusicalMainController::CloseAllTools_() {
  bool closed = false;
  auto close = [&](auto& member) {
    if (!member) return;
    // Cuts the tool's signals to this controller, so that neither its closing nor a late value
    // change comes back here.
    disconnect(member.get(), nullptr, this, nullptr);
    // Nothing is sent: the window's requests are cut before it goes.
    if (QObject* window = member->GetQmlObject()) disconnect(window, nullptr, member.get(), nullptr);
    member.release()->deleteLater();
    closed = true;
  };
  close(caesuraTool_);
  close(clickTool_);
  close(cutTool_);
  close(markerTool_);
  close(oscTool_);
  close(repeatTool_);
  close(skipTool_);
  close(tempoTool_);
  close(transposeTool_);
  close(vampTool_);
  return closed;
}

void MusicalMainController::onEditDoubleClicked() {
  if (!editModel_) return;
  // The model holds the selection as const while the edit path takes a mutable pointer, hence the
  // cast. A null selection passes through and is stopped in OpenEditTool_.
  onEditButton(const_cast<cmn::VellEvent*>(editModel_->selection));
}

void MusicalMainController::onEditValueUpdated() {
  if (editController_) editController_->RefreshAfterEdit({}, false);
}

void MusicalMainController::onVellEditDragged(const cmn::VellEvent* event, int start, int end,
                                              bool adjustLeft, bool adjustRight) {
  if (!event || !player_ || !editController_ || !showManager_) return;
  Guarded_("Edit Failed", [&] {
    const std::string song = player_->GetCurrentSongNumber();
    const long long songStart = showManager_->GetSongStartTickIndex(song);
    const long long songLength = showManager_->GetSongLength(song);
    // Signed 64-bit values let a drag go below zero, or its length turn negative, without wrapping
    // before the limits are applied.
    long long s = start;
    long long e = end;
    const long long length = e - s;
    // A whole-event move keeps its length at the limits, while an edge drag changes it. With
    // songStart 0 and songLength 1000, a move to -50..150 becomes 0..200, and one to 900..1100
    // becomes 800..1000. Dragging only the left edge to -50..150 gives 0..150, and only the right
    // edge to 900..1100 gives 900..1000.
    s = std::max(s, songStart);
    e = std::max(e, adjustLeft ? 0LL : songStart + length);
    e = std::min(e, songLength);
    s = std::min(s, adjustRight ? songLength : songLength - length);
    // A left-edge drag past the song's start must not wrap below it.
    s = std::max(s, songStart);
    // A left edge dragged beyond the right one, say 300..200, ends as the empty range 300..300
    // instead of a reversed one.
    e = std::max(e, s);
    // The edit works from a copy, so it does not depend on the original event staying unchanged
    // during the move.
    const cmn::VellEvent dragged = *event;
    editController_->onVellMoveEvent(dragged, static_cast<unsigned int>(s),
                                     static_cast<unsigned int>(e), adjustLeft, adjustRight);
  });
  onEditValueUpdated();
}

// Events with code 'E' belong to the marker list, the others to the event list. The other list is
// cleared first, so that only one of the two shows a selection.
void MusicalMainController::onVellEditSelectedExternally(const cmn::VellEvent* event) {
  if (!event || !editController_) return;
  if (event->code() == 'E') {
    editController_->ClearEventListSelection();
    editController_->onVellMarkerSelectedExternally(event);
  } else {
    editController_->ClearMarkerListSelection();
    editController_->onVellEditSelectedExternally(event);
  }
}

// The opposite direction: a choice in the list selects the item in the timeline, and the marker
// list gives up its selection.
void MusicalMainController::onEventItemChanged(EventInfoItem item) {
  if (timeline_) timeline_->SelectEventItem(item);
  if (editController_) editController_->ClearMarkerListSelection();
}

void MusicalMainController::onMarkerItemChanged(MarkerInfoItem item) {
  if (timeline_) timeline_->SelectMarkerItem(item);
  if (editController_) editController_->ClearEventListSelection();
}

// The attacca state lives in the edit log: it changes only with the edit
// permission, and a log that refuses it is read back into the list.
void MusicalMainController::onAttaccaStageChanged(std::string songNum, unsigned char state) {
  if (!player_) return;
  if (!permissions_.editPermission) {
    if (editController_) editController_->TriggerAttaccaUpdate();
    return;
  }
  try {
    player_->SetAttacca(songNum, state);
  } catch (const std::exception& e) {
    onError(std::string("The playback state of song ") + songNum + " could not be changed: " + e.what(),
            "Edit Failed");
    if (editController_) editController_->TriggerAttaccaUpdate();
    return;
  }
  // Reached only when the player accepted the state, so a refused change does not mark the log as
  // edited.
  if (editController_) editController_->OnAttaccaChanged();
}

void MusicalMainController::onSelectAllRequested_() {
  if (!player_) return;
  Guarded_("Edit Failed", [&] {
    const std::string song = player_->GetCurrentSongNumber();
    const unsigned int start = player_->GetSongAudioStartTick(song);
    const unsigned int end = player_->GetSongAudioEndTick(song);
    QObject* window = GetQmlObject();
    if (!window) return;
    // The window's functions are called by name with QVariant arguments, as QML functions expect;
    // renaming them there would fail only at run time, and the result is not checked here.
    QMetaObject::invokeMethod(window, "setSelectionStart", Q_ARG(QVariant, QVariant(start)));
    QMetaObject::invokeMethod(window, "setSelectionEnd", Q_ARG(QVariant, QVariant(end)));
  });
}

}  // namespace vell::qt
