#pragma once

// vell::qt::EditController: the one path by which anything changes the edit
// log of the loaded show. Tools, the editor bar, the menu, the keyboard and
// the lists all end here. Each change goes to the editor through
// ShowManager::PauseAndGetEditor (so playback pauses first), the edited log is
// reloaded into the player, needs-save and needs-upload are set, and the
// bar-and-beat index, the three lists (songs, markers, edits; made and owned
// here) and the editor bar follow.
//
// Ownership: the main controller makes one per loaded show over the edit
// panel item (wrapped, not owned); it owns the editor bar's controller and
// shares the loaded show, the player and the edit model. Events handed back by
// the change slots belong to the editor and stay valid until its next change.
//
// Threads: GUI thread only. The edit lock (recursive) guards the selection and
// the rebuild after an edit; dispatcher callbacks re-enter it on this thread.
//
// Failures: no exception leaves a slot connected to the window, the menu or
// the bar. A refused add, move or start-and-end change is shown as "Edit
// Failed" with the editor's reason; any other failure as "Edit Failed", "The
// edit could not be completed because: ..." followed by one reload that leaves
// the log marked for save and share when the editor changed it. The value
// changes (string, int, float, OSC and SFX properties) let the editor's
// exceptions pass to the tool that called them.

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "cl/records.h"
#include "cmn/vell_event.h"
#include "event_info_item.h"
#include "marker_info_item.h"
#include "permissions.h"
#include "qml_controller.h"

class Interface;
class QQmlApplicationEngine;

namespace vell {
class ShowManager;
}

namespace vell::qt {

class EditModel;
class EventListController;
class MarkerListController;
class SongListController;
class TimelineController;
class TimelineEditController;

class EditController : public QmlController {
  Q_OBJECT
  Q_PROPERTY(bool enableOsc READ EnableOsc CONSTANT)

 public:
  EditController(QQmlEngine* engine, std::shared_ptr<vell::ShowManager> show,
                 std::shared_ptr<EditModel> editModel, std::shared_ptr<Interface> player,
                 QObject* editPanel, Permissions& permissions, bool enableOsc);
  ~EditController() override;

  bool EnableOsc() const { return enableOsc_; }
  // The timeline of the current song, rebuilt after every edit and held back from
  // scrolling while the selection changes; null lets it go (the main controller
  // owns it).
  void SetTimeline(TimelineController* timeline) { timeline_ = timeline; }

  // After a change, a drag, a permission change (reloadOnly) or an OSC-settings
  // change. Empty codes: the editor's newest action decides.
  void RefreshAfterEdit(std::vector<int> codes, bool reloadOnly);
  // Reloads the log into the player and marks it for save and share.
  void ReloadChangeLog();
  // With listsLater (a song change the operator made, shown as the song loads) the
  // edit and marker lists are emptied at once and filled on later turns of the
  // event loop.
  void SelectSong(std::string songNumber, bool listsLater = false);
  void OnAttaccaChanged();
  void OnChangeLogSaved();
  void OnChangeLogShared();
  void UpdateLogVersionText();
  void SetPassedMarker(int tick);
  void ClearEventListSelection();
  void ClearMarkerListSelection();
  TimelineEditController* Toolbar() const { return toolbar_.get(); }
  // The edit panel's lists; null when the panel has no place for them.
  MarkerListController* MarkerList() const { return markerList_.get(); }
  EventListController* EventList() const { return eventList_.get(); }
  SongListController* SongList() const { return songList_.get(); }
  // Every failure outside the add path ends here: one dialog, one guarded reload.
  void ReportEditFailure(const std::string& what);

 signals:
  void AttaccaStateChanged(std::string songNum, unsigned char status);
  void EditButtonSignal(cmn::VellEvent* vellEvent);
  void EventItemChangedSignal(EventInfoItem item);
  void MarkerItemChangedSignal(MarkerInfoItem item);
  void UpdateUndoRedoState(bool canUndo, bool canRedo, bool canSave, bool canShare);
  void AdminPermissionSet(bool admin);

 public slots:
  void onVellMakeEvent(const cmn::VellEvent& event);
  void onVellMoveEvent(const cmn::VellEvent& event, const unsigned int& startValue,
                       const unsigned int& endValue, bool adjustLeft = false,
                       bool adjustRight = false);
  // The change slots hand back the stored event (owned by the editor), so that
  // a second change on the same OK names the event as the first left it; null
  // when nothing was changed.
  const cmn::VellEvent* onVellEditEventStartEndValues(const cmn::VellEvent& event,
                                                      const unsigned int& startValue,
                                                      const unsigned int& endValue);
  const cmn::VellEvent* onVellEditEventStringValues(const cmn::VellEvent& event,
                                                    const std::string& value);
  const cmn::VellEvent* onVellEditEventIntValues(const cmn::VellEvent& event, const int& value);
  const cmn::VellEvent* onVellEditEventFloatValues(const cmn::VellEvent& event, const float& value);
  const cmn::VellEvent* EditEventSFXPropertyValues(const cmn::VellEvent& event,
                                                   const CL::SfxProperties& properties);
  const cmn::VellEvent* EditEventOscPropertyValues(const cmn::VellEvent& event,
                                                   const CL::OscProperties& properties);
  void onVellEditSelectedExternally(const cmn::VellEvent* event);
  void onVellMarkerSelectedExternally(const cmn::VellEvent* event);
  void UndoRequested();
  void RedoRequested();
  void DeleteRequested();
  void TriggerAttaccaUpdate();

 private slots:
  void OnMarkerSelected_(int index);
  void OnUpdatedSelectedVellEvent_();
  void onVellEditSelectedEvent();

 private:
  template <typename Body>
  void Guarded_(Body&& body);
  void UndoOrRedo_(bool redo);
  void RefreshAfterEditUnguarded_(std::vector<int> codes, bool reloadOnly);
  void RebuildEditRows_();
  void UpdateMarkerList();
  void SelectEventLocked(const cmn::VellEvent* event);
  void SeekPlayer(unsigned int tick);
  void SelectEventAt(int row);
  void SelectMarkerAt(int row);
  void ClearSelection_();
  void ClearLists_();
  // Runs the steps on later turns of the event loop, one a turn, while no later
  // song change came.
  void FillLater_(unsigned int change, std::vector<std::function<void()>> steps);

  std::recursive_mutex editLock_;
  Permissions& permissions_;
  std::shared_ptr<vell::ShowManager> show_;
  std::shared_ptr<Interface> player_;
  std::shared_ptr<EditModel> editModel_;
  std::unique_ptr<MarkerListController> markerList_;
  std::unique_ptr<EventListController> eventList_;
  std::unique_ptr<SongListController> songList_;
  std::unique_ptr<TimelineEditController> toolbar_;
  TimelineController* timeline_ = nullptr;
  bool enableOsc_ = true;
  unsigned int songChanges_ = 0;  // the lists filled later belong to the last
};

}  // namespace vell::qt
