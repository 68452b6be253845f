#pragma once

// vell::qt::TimelineController: the timeline of the current song. It wraps the
// main window's TimeLine item (not owned), fills its rows with one item per
// edit, marker, key, tempo, meter and OSC cue, owns the bar-line view, keeps
// the playhead and the scroll position in step with the player, turns a click
// on empty timeline into a seek to the nearest bar or beat, and passes clicks,
// double clicks and drags of items on (a drag in ticks, not clamped: the
// receiver keeps it inside the song).
//
// Positions: ticks on the outside, timeline units of 25 ticks towards the
// window; tick to unit truncates.
//
// Rebuilds (LoadSong, Refresh) keep the items whose entry did not change; after
// ResetItems_ no item hands out an event or takes a click until the next
// Refresh. Item controllers are deleted later, so a receiver may rebuild inside
// an item's signal.
//
// Ownership: the main controller owns it; it shares the player, the loaded show
// and the edit model, and owns its item controllers and the bar-line view.
//
// Threads: GUI thread only.
//
// Failures: LoadSong and Refresh throw nothing. When the song's bar index or the
// player fails, the timeline shows one "Timeline Error" through error(), puts an
// empty index in the edit model, draws only the end bar and leaves the rows
// empty.

#include <QMetaObject>
#include <QPointer>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "event_info_item.h"
#include "marker_info_item.h"
#include "permissions.h"
#include "qml_controller.h"
#include "timeline_items.h"

class Interface;
class QQuickItem;
class QTimer;

namespace cmn {
class VellEvent;
}

namespace vell {
class ShowManager;
}

namespace vell::qt {

class BarsBeatsViewController;
class EditModel;

class TimelineController : public QmlController {
  Q_OBJECT

 public:
  TimelineController(QObject* timelineItem, QQmlEngine* engine, std::shared_ptr<Interface> player,
                     std::shared_ptr<vell::ShowManager> showManager,
                     std::shared_ptr<EditModel> editModel, bool showAudioFade,
                     const Permissions& permissions, bool enableOsc);
  ~TimelineController() override;

  void LoadSong(std::string songNumber);
  void SetPlayhead(int tick);
  // Marks the items whose edit-list row equals the row (all five fields)
  // selected, the others not, and scrolls to each match unless the view is held.
  void SelectEventItem(EventInfoItem row);
  // Marks the marker items of the same marker (text and tick) selected, the
  // others not; no scrolling.
  void SelectMarkerItem(MarkerInfoItem row);
  void ResetItems_();
  void Refresh();
  // Holds back SetViewStart_ for that long; a hold already running keeps its end.
  void SuspendViewSync(int milliseconds);
  void SetPermissions(const Permissions& permissions) { permissions_ = permissions; }

  void SetViewScale(double scale);
  void SetBaseWidth(int ticks);
  int GetViewStartTick();
  int GetViewEndTick();
  double ViewScale() const { return viewScale_; }
  bool ViewSyncHeld() const { return !viewStartConnection_; }

  TimelineItems& Items() { return items_; }
  BarsBeatsViewController* BarsView() const { return barsView_.get(); }

 signals:
  void SetViewStart_(int val);
  void EditSelectedSignal(const cmn::VellEvent* event);
  void EditDoubleClickedSignal();
  void EditDraggedSignal(const cmn::VellEvent* event, int start, int end, bool adjustLeft,
                         bool adjustRight);
  void timelineClicked();
  // The link from SetViewStart_ to the window went down (true) or came back.
  void ViewSyncHeldChanged(bool held);

 public slots:
  void ViewScaleChanged_(double val, bool initializing);
  void TimelineClicked_(int units);
  void onEditRegionSelected(const cmn::VellEvent* event);
  void onEditRegionDoubleClicked();
  void onEditRegionDragged(const cmn::VellEvent* event, int start, int end, bool adjustLeft,
                           bool adjustRight);

 private:
  void Connect_(bool showAudioFade);
  void OnMarkerListSelected_(unsigned int tick, bool playing);
  void LoadSong_(const std::string& songNumber);
  void ResetItemsUnguarded_();
  void BuildItems_();
  void MakeItems_();
  void RestackRows_();
  void UpdateMarkerLabels();
  // The failure path of LoadSong and Refresh.
  void ShowEmptySong_(const std::string& songNumber, const std::string& message);

  std::shared_ptr<Interface> playerInterface_;
  Permissions permissions_;
  QPointer<QObject> keyMarkersBar_;
  QPointer<QObject> tempoMarkersBar_;
  QPointer<QObject> meterMarkersBar_;
  QPointer<QObject> markersBar_;
  QPointer<QObject> editsBar_;
  QPointer<QObject> effectBar_;
  QPointer<QObject> barsRegion_;
  QPointer<QObject> playheadItem_;
  double viewScale_ = 1.0;
  bool enableOsc_ = true;
  TimelineItems items_;
  // The items of the build in progress by row, in the order a fresh build makes them.
  std::vector<std::pair<QObject*, std::vector<QQuickItem*>>> madeRows_;
  std::unique_ptr<BarsBeatsViewController> barsView_;
  std::shared_ptr<vell::ShowManager> showManager_;
  std::shared_ptr<EditModel> editModel_;
  QMetaObject::Connection viewStartConnection_;
  // The song whose timeline failed, shown once and kept empty until it loads again.
  std::string brokenSong_;
};

}  // namespace vell::qt
