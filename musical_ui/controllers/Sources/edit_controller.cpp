/*
 * Carries changes from the user interface to the editor of a song's log, then brings the player,
 * the edit model's rows, the lists, the timeline and the button bar back in step. Adding,
 * deleting, undo and redo refresh all of this themselves; the move and value changes only alter
 * the log and leave RefreshAfterEdit to their caller. The selection, the marker rows and the
 * timeline's items point at events in the log, which is why events are copied and pointers dropped
 * before the log changes or is reloaded. Switching songs takes its own path through SelectSong,
 * which can spread the list building over later turns of the event loop.
 */
#include "edit_controller.h"

#include <QDebug>
#include <QTimer>

#include <algorithm>
#include <exception>
#include <functional>

#include "cl/editor.h"
#include "cl/events.h"
#include "codes/edit_names.h"
#include "edit_model.h"
#include "event_list_controller.h"
#include "marker_list_controller.h"
#include "notify/callback_dispatcher.h"
#include "show_manager.h"
#include "song_list_controller.h"
#include "timeline_controller.h"
#include "timeline_edit_controller.h"
#include "vell_player/interface.h"

namespace vell::qt {

namespace {
constexpr const char* kEditFailed = "Edit Failed";
}  // namespace

EditController::EditController(QQmlEngine* engine, std::shared_ptr<vell::ShowManager> show,
                               std::shared_ptr<EditModel> editModel,
                               std::shared_ptr<Interface> player, QObject* editPanel,
                               Permissions& permissions, bool enableOsc)
    : QmlController(editPanel, engine),
      permissions_(permissions),
      show_(std::move(show)),
      player_(std::move(player)),
      editModel_(std::move(editModel)),
      enableOsc_(enableOsc) {
  // Each list is made only if the panel offers an item for it, so the three list pointers can be
  // null and are tested wherever they are used.
  if (editPanel) {
    if (auto* item = GetQmlProperty("markerListControl").value<QObject*>())
      markerList_ = std::make_unique<MarkerListController>(item, editModel_.get());
    if (auto* item = GetQmlProperty("eventListControl").value<QObject*>())
      eventList_ = std::make_unique<EventListController>(item, editModel_.get());
    if (auto* item = GetQmlProperty("songListControl").value<QObject*>())
      songList_ = std::make_unique<SongListController>(item, player_.get());
  }
  if (markerList_)
    connect(markerList_.get(), SIGNAL(CurrentItemChangedSignal(MarkerInfoItem)), this,
            SIGNAL(MarkerItemChangedSignal(MarkerInfoItem)));
  if (eventList_) {
    connect(eventList_.get(), SIGNAL(CurrentItemChangedSignal(EventInfoItem)), this,
            SIGNAL(EventItemChangedSignal(EventInfoItem)));
    connect(eventList_.get(), SIGNAL(EditSelectedItem()), this, SLOT(onVellEditSelectedEvent()));
  }
  if (songList_)
    connect(songList_.get(), SIGNAL(AttaccaStateChanged(std::string,unsigned char)), this,
            SIGNAL(AttaccaStateChanged(std::string,unsigned char)));

  QObject* bar = editPanel ? GetQmlProperty("editBarControl").value<QObject*>() : nullptr;
  // Made even without a panel, with a null bar, so the refresh and log-state methods can use
  // toolbar_ without testing it.
  toolbar_ = std::make_unique<TimelineEditController>(editModel_.get(), bar, engine,
                                                      permissions_.editPermission);

  auto& dispatcher = notify::callbackDispatcher;
  // The payload is the address of an event pointer, hence the double pointer in the cast. The
  // event is selected before the editor is asked to show, so that the editor opens on the new
  // selection.
  dispatcher.AddCallback(this, notify::names::vellEventWidgetSelected, [this](void* payload) {
    if (!payload) return;
    SelectEventLocked(*static_cast<const cmn::VellEvent**>(payload));
    notify::callbackDispatcher.Notify(notify::names::editControllerShowEditor, nullptr);
  });
  dispatcher.AddCallback(this, notify::names::editModelUpdatedSelectedVellEvent, [this](void*) {
    if (timeline_) timeline_->SuspendViewSync(250);
    OnUpdatedSelectedVellEvent_();
  });
  // Whoever marks the log (a save, a share, a log switch, the model itself),
  // the bar and the menu follow.
  dispatcher.AddCallback(this, notify::names::editModelChangeLogNeedsSave,
                         [this](void*) { if (toolbar_) toolbar_->RefreshButtons(); });
  dispatcher.AddCallback(this, notify::names::editModelChangeLogNeedsUpload,
                         [this](void*) { if (toolbar_) toolbar_->RefreshButtons(); });
  // The payload is the address of a row number. SelectEventAt and SelectMarkerAt check the
  // permission and the range, so a stale row is ignored.
  dispatcher.AddCallback(this, notify::names::EVT_CHANGE_LOG_PANEL_SELECTED, [this](void* payload) {
    if (payload) SelectEventAt(*static_cast<int*>(payload));
  });
  dispatcher.AddCallback(this, notify::names::EVT_MARKER_PANEL_SELECTED, [this](void* payload) {
    if (payload) SelectMarkerAt(*static_cast<int*>(payload));
  });

  connect(toolbar_.get(), &TimelineEditController::DeleteRequested, this, &EditController::DeleteRequested);
  connect(toolbar_.get(), &TimelineEditController::UndoRequested, this, &EditController::UndoRequested);
  connect(toolbar_.get(), &TimelineEditController::RedoRequested, this, &EditController::RedoRequested);
  connect(toolbar_.get(), &TimelineEditController::UndoRedoStateUpdated, this,
          &EditController::UpdateUndoRedoState);
  connect(toolbar_.get(), &TimelineEditController::EditButtonSignal, this,
          &EditController::EditButtonSignal);
  connect(this, &EditController::AdminPermissionSet, toolbar_.get(),
          &TimelineEditController::OnAdminPermissionSet);

  if (editPanel) {
    // The panel's signals are declared in QML and have no C++ member to point at, so these
    // connections go by signature text.
    connect(editPanel, SIGNAL(markerSelected(int)), this, SLOT(OnMarkerSelected_(int)));
    connect(editPanel, SIGNAL(editSelectedMarkerItem()), this, SLOT(onVellEditSelectedEvent()));
    connect(editPanel, SIGNAL(editSelectedEventItem()), this, SLOT(onVellEditSelectedEvent()));
  }
}

EditController::~EditController() {
  // The callbacks capture this and reach the toolbar, the timeline and the lists, so they are
  // removed before any of those are destroyed.
  notify::callbackDispatcher.RemoveCallbacksForTarget(this);
  toolbar_.reset();
  songList_.reset();
  eventList_.reset();
  markerList_.reset();
}

template <typename Body>
void EditController::Guarded_(Body&& body) {
  try {
    body();
  } catch (const std::exception& e) {
    ReportEditFailure(e.what());
  }
}

void EditController::ReportEditFailure(const std::string& what) {
  emit error("The edit could not be completed because: " + what, kEditFailed);
  try {
    // A change the editor made before it failed must not be lost without a prompt.
    if (CL::Editor* editor = show_ ? show_->GetEditor() : nullptr; editor && editor->IsModified()) {
      // The refresh below runs with reloadOnly and therefore sets neither flag, so they are set
      // here when the editor holds changes.
      editModel_->SetNeedsSave(true);
      editModel_->SetNeedsUpload(true);
    }
    // The unguarded form is needed: Guarded_ would report a second failure through this same
    // method and could go round without end.
    RefreshAfterEditUnguarded_({}, true);
  } catch (const std::exception& e) {
    qWarning() << "Rebuilding the edit views after a failed edit failed:" << e.what();
    if (editModel_) {
      // Cleared directly rather than through ClearSelection_, so that no callback runs while the
      // rows are half gone.
      editModel_->selection = nullptr;
      editModel_->editRows.clear();
      editModel_->markerRows.clear();
    }
    // The lists show no rows rather than rows of edits that are gone.
    if (eventList_) {
      eventList_->SetCurrentIndex(-1);
      eventList_->Model()->SetItems({});
    }
    if (markerList_) {
      markerList_->SetCurrentIndex(-1);
      markerList_->Model()->SetItems({});
    }
  }
}

// ---- edits ----

void EditController::onVellMakeEvent(const cmn::VellEvent& event) {
  if (timeline_) timeline_->SuspendViewSync(250);
  bool added = false;
  try {
    CL::Editor* editor = show_->PauseAndGetEditor();
    if (!editor) return;
    // The reference may point into the log itself, so the editor is given a copy that its own
    // change cannot disturb.
    const cmn::VellEvent copy = event;
    // The timeline's items point into the log the editor is about to change.
    if (timeline_) timeline_->ResetItems_();
    editor->AddEvent(copy);
    // Set only once AddEvent has returned, which lets the handler tell a refused add from a
    // refresh that failed after a successful one.
    added = true;
    RefreshAfterEditUnguarded_({}, false);
  } catch (const std::exception& e) {
    emit error(std::string("The edit could not be made on this song. ") + e.what(), kEditFailed);
    // A refused add leaves the flags; an add made before a later failure is marked.
    if (added) {
      editModel_->SetNeedsSave(true);
      editModel_->SetNeedsUpload(true);
    }
    try {
      // Reloads so the views show the log as it now stands. A second failure is only logged, so
      // that it does not leave the slot.
      RefreshAfterEditUnguarded_({}, true);
    } catch (const std::exception& again) {
      qWarning() << "Reloading the edit log after a refused edit failed:" << again.what();
    }
  }
}

// Moves the ends of an event without refreshing anything; the caller follows with
// RefreshAfterEdit. A refusal by the editor is only shown, while any other failure goes to
// ReportEditFailure, which also reloads.
void EditController::onVellMoveEvent(const cmn::VellEvent& event, const unsigned int& startValue,
                                     const unsigned int& endValue, bool adjustLeft,
                                     bool adjustRight) {
  try {
    CL::Editor* editor = show_->PauseAndGetEditor();
    if (!editor) return;
    const cmn::VellEvent copy = event;
    editor->EditEventStartEndValues(copy, startValue, endValue, adjustLeft, adjustRight);
  } catch (const CL::EditorError& e) {
    emit error(std::string("The edit could not be completed because: ") + e.what(), kEditFailed);
  } catch (const std::exception& e) {
    ReportEditFailure(e.what());
  }
}

// Turns the editor's refusal into a message and a null result, so the caller must test for null
// before making a further change. Other exceptions pass through to the caller.
const cmn::VellEvent* EditController::onVellEditEventStartEndValues(const cmn::VellEvent& event,
                                                                    const unsigned int& startValue,
                                                                    const unsigned int& endValue) {
  CL::Editor* editor = show_->PauseAndGetEditor();
  if (!editor) return nullptr;
  const cmn::VellEvent copy = event;
  try {
    return &editor->EditEventStartEndValues(copy, startValue, endValue, false, false);
  } catch (const CL::EditorError& e) {
    emit error(std::string("A change to the start or end time could not be completed: ") + e.what(),
               kEditFailed);
    return nullptr;
  }
}

// Has no handler of its own, like the int, float and property changes below: null means there was
// no editor, and a refusal reaches the caller as an exception. The returned address is that of the
// editor's stored event, not of the local copy.
const cmn::VellEvent* EditController::onVellEditEventStringValues(const cmn::VellEvent& event,
                                                                  const std::string& value) {
  CL::Editor* editor = show_->PauseAndGetEditor();
  if (!editor) return nullptr;
  const cmn::VellEvent copy = event;
  return &editor->EditEventStringValue(copy, value);
}

const cmn::VellEvent* EditController::onVellEditEventIntValues(const cmn::VellEvent& event,
                                                               const int& value) {
  CL::Editor* editor = show_->PauseAndGetEditor();
  if (!editor) return nullptr;
  const cmn::VellEvent copy = event;
  return &editor->EditEventIntValue(copy, value);
}

const cmn::VellEvent* EditController::onVellEditEventFloatValues(const cmn::VellEvent& event,
                                                                 const float& value) {
  CL::Editor* editor = show_->PauseAndGetEditor();
  if (!editor) return nullptr;
  const cmn::VellEvent copy = event;
  // Widening is exact but keeps the float's rounding: 0.1f arrives as about 0.10000000149, not as
  // the double 0.1.
  return &editor->EditEventFloatValue(copy, static_cast<double>(value));
}

const cmn::VellEvent* EditController::EditEventSFXPropertyValues(
    const cmn::VellEvent& event, const CL::SfxProperties& properties) {
  CL::Editor* editor = show_->PauseAndGetEditor();
  if (!editor) return nullptr;
  const cmn::VellEvent copy = event;
  return &editor->EditEventSFXPropertyValues(copy, properties);
}

const cmn::VellEvent* EditController::EditEventOscPropertyValues(
    const cmn::VellEvent& event, const CL::OscProperties& properties) {
  CL::Editor* editor = show_->PauseAndGetEditor();
  if (!editor) return nullptr;
  const cmn::VellEvent copy = event;
  return &editor->EditEventOscPropertyValues(copy, properties);
}

void EditController::DeleteRequested() {
  if (timeline_) timeline_->SuspendViewSync(250);
  Guarded_([this] {
    if (!editModel_ || !editModel_->selection) return;
    // The timeline lets go of its items before the event they may point at is deleted. The
    // selection has to stay until then, because DeleteSelectedEvent works from it; the refresh
    // clears it afterwards.
    if (timeline_) timeline_->ResetItems_();
    editModel_->DeleteSelectedEvent();
    RefreshAfterEditUnguarded_({}, false);
  });
}

void EditController::UndoRequested() { UndoOrRedo_(false); }

void EditController::RedoRequested() { UndoOrRedo_(true); }

void EditController::UndoOrRedo_(bool redo) {
  if (timeline_) timeline_->SuspendViewSync(100);
  Guarded_([this, redo] {
    CL::Editor* editor = show_->PauseAndGetEditor();
    // With nothing to undo or redo, the selection and the views are left as they are.
    if (!editor || !(redo ? editor->CanRedo() : editor->CanUndo())) return;
    std::vector<int> codes;
    {
      // Only the affected codes leave this block; the history result ends with it, before the log
      // is reloaded.
      const auto history = redo ? editor->Redo() : editor->Undo();
      codes = CL::GetAffectedCodes(history);
    }
    ClearSelection_();
    RefreshAfterEditUnguarded_(codes, false);
  });
}

void EditController::TriggerAttaccaUpdate() {
  if (songList_) songList_->UpdateAttaccaStates();
}

// ---- refresh ----

void EditController::RefreshAfterEdit(std::vector<int> codes, bool reloadOnly) {
  Guarded_([&] { RefreshAfterEditUnguarded_(std::move(codes), reloadOnly); });
}

// Works in a fixed order: drop the selection, settle which event codes changed, reload the log,
// then rebuild only what those codes touch. Exceptions pass to the caller, so calls from outside
// go through RefreshAfterEdit.
void EditController::RefreshAfterEditUnguarded_(std::vector<int> codes, bool reloadOnly) {
  // The selection points into the log that is about to be reloaded, so it goes first.
  ClearSelection_();
  if (codes.empty()) {
    // An editor with no action in its history throws here. That case, like having no editor, ends
    // with every known code in the list, so everything is rebuilt.
    try {
      if (CL::Editor* editor = show_->PauseAndGetEditor()) codes = editor->GetEditedCodes();
    } catch (const CL::EditorHistoryNoActionError&) {
      codes.clear();
    }
    if (codes.empty())
      for (const auto& entry : codes::editNameByVellEventCode) codes.push_back(entry.first);
  }
  if (reloadOnly)
    player_->LoadNewChangeLog();
  else
    ReloadChangeLog();

  // Code 'E' rebuilds the marker rows and any other code the edit rows, while 'L' also updates the
  // bar and beat index. So 'E' alone leaves the edit rows as they were, 'L' alone leaves the
  // markers, and 'E' with 'L' rebuilds all three.
  const bool markers = std::find(codes.begin(), codes.end(), 'E') != codes.end();
  const bool bars = std::find(codes.begin(), codes.end(), 'L') != codes.end();
  const bool edits = std::any_of(codes.begin(), codes.end(), [](int code) { return code != 'E'; });
  {
    std::lock_guard<std::recursive_mutex> lock(editLock_);
    // The index comes before the rows and the timeline, so that whatever is built after it finds
    // current positions.
    if (bars) editModel_->UpdateBarsBeats();
    if (edits) RebuildEditRows_();
    if (markers) UpdateMarkerList();
    if (timeline_) timeline_->Refresh();
  }
  toolbar_->RefreshButtons();
}

// The flags are set after the load, so a load that throws sets neither of them here.
void EditController::ReloadChangeLog() {
  player_->LoadNewChangeLog();
  editModel_->SetNeedsSave(true);
  editModel_->SetNeedsUpload(true);
}

// Without a place for a list in the panel, the edit model's rows are rebuilt alone.
void EditController::RebuildEditRows_() {
  if (eventList_)
    eventList_->UpdateList();
  else
    editModel_->RefreshChangeLogPanelEvents();
}

void EditController::UpdateMarkerList() {
  if (markerList_)
    markerList_->UpdateList();
  else
    editModel_->RefreshMarkers();
}

// Notifies only if something was selected, and after the pointer is null, so listeners find no
// selection. This controller listens too and updates its edit buttons from there.
void EditController::ClearSelection_() {
  if (!editModel_ || !editModel_->selection) return;
  editModel_->selection = nullptr;
  notify::callbackDispatcher.Notify(notify::names::editModelUpdatedSelectedVellEvent, nullptr);
}

// Makes another song's log the one being edited. The old selection is dropped before the log is
// switched, and the bars and beats are read after it, so that they belong to the new song. The
// lock is held throughout and is recursive, since the steps can select events and lock again.
void EditController::SelectSong(std::string songNumber, bool listsLater) {
  std::lock_guard<std::recursive_mutex> lock(editLock_);
  ClearSelection_();
  editModel_->currentSongNumber = songNumber;
  show_->SelectSongLogForEditing(songNumber);
  editModel_->ReadBarsBeatsOnce();
  const unsigned int change = ++songChanges_;  // the fills an earlier change left waiting go
  std::vector<std::function<void()>> steps{[this] { UpdateMarkerList(); }, [this] { RebuildEditRows_(); }};
  // A load finds a song's audio damaged, or whole again.
  if (songList_) {
    // The current song is set at once, while its problems are looked up in the last step, after
    // both lists are filled.
    songList_->SetCurrentSong(songNumber);
    steps.push_back([this] { songList_->UpdateSongProblems(); });
  }
  if (listsLater) {
    // The lists of a long song take a while to make: asked to, they are emptied now,
    // so that none shows the song before's rows, and filled on later turns of the
    // event loop, one list a turn, so that the window draws and takes keys in between.
    ClearLists_();
    FillLater_(change, std::move(steps));
  } else {
    // Run in place, a step that throws ends the song change and passes the exception to the
    // caller; run later, each step is guarded.
    for (const auto& step : steps) step();
  }
  toolbar_->RefreshButtons();
  UpdateLogVersionText();
}

// Each call queues one step and returns, so the chain runs through the event loop rather than
// deepening the stack. Giving the timer this object as context drops a waiting step if the
// controller is destroyed.
void EditController::FillLater_(unsigned int change, std::vector<std::function<void()>> steps) {
  if (steps.empty()) return;
  // Each step is asked for only once the one before has run: asked for together,
  // they would all run in the same turn.
  QTimer::singleShot(0, this, [this, change, steps = std::move(steps)]() mutable {
    // If change 5 is waiting when another song makes the counter 6, its next step sees 5 against 6
    // and returns, and the steps left with it are dropped.
    if (change != songChanges_) return;
    {
      // SelectSong released its lock before this turn, so it is taken again for each step. A step
      // that fails is reported by Guarded_, and the steps after it still run.
      std::lock_guard<std::recursive_mutex> lock(editLock_);
      Guarded_(steps.front());
    }
    steps.erase(steps.begin());
    FillLater_(change, std::move(steps));
  });
}

// The rows are emptied through the list when there is one, and directly in the edit model when
// there is none.
void EditController::ClearLists_() {
  if (markerList_)
    markerList_->Clear();
  else
    editModel_->markerRows.clear();
  if (eventList_)
    eventList_->Clear();
  else
    editModel_->editRows.clear();
}

// ---- log state ----

void EditController::OnAttaccaChanged() { toolbar_->MarkChangeLogModified(); }

void EditController::OnChangeLogSaved() {
  toolbar_->MarkSaved();
  UpdateLogVersionText();
}

void EditController::OnChangeLogShared() {
  toolbar_->MarkShared();
  UpdateLogVersionText();
}

void EditController::UpdateLogVersionText() {
  if (!GetQmlObject() || !show_) return;
  SetQmlProperty("logVersionText", "Log v" + QString::fromStdString(show_->GetLogVersion()));
}

// Converts the tick to a marker row before passing it on; without a marker list nothing happens.
void EditController::SetPassedMarker(int tick) {
  if (markerList_) markerList_->SetPassedIndex(markerList_->MarkerIndexAtTick(tick));
}

// Index -1 stands for no current row.
void EditController::ClearEventListSelection() {
  if (eventList_) eventList_->SetCurrentIndex(-1);
}

void EditController::ClearMarkerListSelection() {
  if (markerList_) markerList_->SetCurrentIndex(-1);
}

// ---- selection ----

// A timeline selection moves the list's row, whose report selects the edit. When
// the row was current already it reports nothing, while the selection may have
// been cleared since (a refresh of markers alone keeps the event list's row): the
// edit is then selected here.
void EditController::onVellEditSelectedExternally(const cmn::VellEvent* event) {
  if (!event) return;
  if (eventList_) eventList_->SelectEvent(event);
  if (!permissions_.editPermission) return;
  // Compares the events by value, so an equal event at another address counts as already selected
  // and is not selected again.
  if (!editModel_->selection || !(*editModel_->selection == *event)) SelectEventLocked(event);
}

void EditController::onVellMarkerSelectedExternally(const cmn::VellEvent* event) {
  if (!event) return;
  if (markerList_) markerList_->SelectMarker(*event);
  if (!permissions_.editPermission) return;
  if (!editModel_->selection || !(*editModel_->selection == *event)) SelectEventLocked(event);
}

// Handles a marker picked in the panel: the player seeks to it first, then it is selected, then
// listeners are told its tick and whether playback is running. A row outside the current markers
// is ignored.
void EditController::OnMarkerSelected_(int index) {
  Guarded_([this, index] {
    if (index < 0 || index >= static_cast<int>(editModel_->markerRows.size())) return;
    const cmn::VellEvent* marker = editModel_->markerRows[static_cast<size_t>(index)];
    SeekPlayer(marker->abs_time());
    SelectEventLocked(marker);
    // The payload is a local, so listeners must read it during the Notify call and not keep its
    // address.
    notify::MarkerListSelection payload{marker->abs_time(), player_->GetIsPlaying()};
    notify::callbackDispatcher.Notify(notify::names::editControllerMarkerListSelected, &payload);
  });
}

// Also runs inside callbacks raised while this thread already holds the lock, which the recursive
// mutex allows.
void EditController::SelectEventLocked(const cmn::VellEvent* event) {
  std::lock_guard<std::recursive_mutex> lock(editLock_);
  editModel_->SelectEvent(event);
}

void EditController::SeekPlayer(unsigned int tick) { player_->Seek(tick); }

void EditController::SelectEventAt(int row) {
  if (!permissions_.editPermission) return;
  std::lock_guard<std::recursive_mutex> lock(editLock_);
  // Checked under the lock that the rebuild after an edit also takes, so the row count cannot
  // change between the test and the use.
  if (row < 0 || row >= static_cast<int>(editModel_->editRows.size())) return;
  editModel_->SelectEvent(editModel_->editRows[static_cast<size_t>(row)].get());
}

void EditController::SelectMarkerAt(int row) {
  if (!permissions_.editPermission) return;
  std::lock_guard<std::recursive_mutex> lock(editLock_);
  if (row < 0 || row >= static_cast<int>(editModel_->markerRows.size())) return;
  // Marker rows are plain pointers to events, whereas an edit row is an owning object whose event
  // is fetched with get().
  editModel_->SelectEvent(editModel_->markerRows[static_cast<size_t>(row)]);
}

// Follows a changed selection. A selected 'E' event moves the marker list to its row, found by
// address, or to no row if it is not among the current markers. The edit buttons are updated for
// any selection, including none.
void EditController::OnUpdatedSelectedVellEvent_() {
  const cmn::VellEvent* selected = editModel_ ? editModel_->selection : nullptr;
  if (markerList_ && selected && selected->code() == 'E') {
    const auto& markers = editModel_->markerRows;
    const auto found = std::find(markers.begin(), markers.end(), selected);
    markerList_->SetCurrentIndex(found == markers.end() ? -1 : static_cast<int>(found - markers.begin()));
  }
  toolbar_->UpdateEditButtons();
}

void EditController::onVellEditSelectedEvent() {
  // The signal carries a non-const pointer, hence the cast. With nothing selected it carries null,
  // which receivers must expect, as ClickToolController::onClickEdit does.
  emit EditButtonSignal(const_cast<cmn::VellEvent*>(editModel_->selection));
}

}  // namespace vell::qt
