#pragma once

// vell::qt::TimelineController: the timeline of the current song. It wraps the
// main window's TimeLine item (not owned), fills its rows with the items of the
// edits, markers, keys, tempos, meters and OSC cues in view, owns the bar-line
// view, keeps
// the playhead and the scroll position in step with the player, turns a click
// on empty timeline into a seek to the nearest bar or beat, and passes clicks,
// double clicks and drags of items on (a drag in ticks, not clamped: the
// receiver keeps it inside the song; a drag of an edit's body keeps its length
// to the tick).
//
// Positions: ticks on the outside, timeline units of 25 ticks towards the
// window; tick to unit truncates.
//
// Items: every edit, marker and label of the song is an entry (TimelineEntries);
// only those that reach the view, plus a margin, and show a pixel of their own
// at the current scale have an item (TimelineRowView), so a zoom or a scroll
// makes and hides items as they come and go. A zoom or scroll that needs more
// new or moved items than one frame should draw gets the rest in the next
// frames, those nearest the view's centre first (itemsPending on the TimeLine
// item counts them; an item left at the old scale is hidden meanwhile); a zoom
// or scroll step that comes before such a frame makes that frame's items itself.
// Selection lives in the entries: an entry selected out of view shows selected
// when it comes into view.
//
// A region pressed keeps its item until the release, wherever the view goes (a
// key, the playhead), as a dragged or selected one does: given to the entry that
// came into view, the release would land on that entry's event. A press whose
// event goes with a rebuild (a song change, a deletion) is dropped: its item is
// inert, then deleted.
//
// Rebuilds (LoadSong, Refresh) keep the items whose entry did not change; after
// ResetItems_ no item hands out an event or takes a click until the next
// Refresh. Item controllers are deleted later, so a receiver may rebuild inside
// an item's signal. Until its first LoadSong the timeline shows no song, and
// ResetItems_ and Refresh wait for it (at start the edit permission is applied
// before the first song has loaded: the song is built once, when it loads).
//
// Ownership: the main controller owns it; it shares the player, the loaded show
// and the edit model, and owns its item controllers and the bar-line view.
//
// Threads: GUI thread only, but for a count of passes read when the window
// synchronises a frame (on the render thread while the GUI thread waits).
//
// Failures: LoadSong and Refresh throw nothing. When the song's bar index or the
// player fails, the timeline shows one "Timeline Error" through error(), puts an
// empty index in the edit model, draws only the end bar and leaves the rows
// empty.

#include <QMetaObject>
#include <QPointer>
#include <QQuickWindow>

#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "event_info_item.h"
#include "marker_info_item.h"
#include "permissions.h"
#include "qml_controller.h"
#include "song_view_preparation.h"
#include "timeline_entries.h"
#include "timeline_items.h"
#include "timeline_label_metrics.h"
#include "timeline_row_view.h"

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
  // Whether a song was built (or shown as one that cannot be drawn) since the start.
  bool HasSong() const { return songLoaded_; }
  // Reads the song's bars and lays out its bar row beside the window's thread, then
  // calls `ready` on this thread; the next LoadSong of that song takes what was
  // prepared (whatever failed is read again there, and reported as ever). A later
  // PrepareSong supersedes this one: its `ready` never runs.
  void PrepareSong(const std::string& songNumber, std::function<void()> ready);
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
  // How many new items a zoom or scroll makes per frame (TimelineItems::Budget;
  // items given again or moved to a new scale cost a quarter of a new one); the
  // rest follow in the next frames, nearest the view's centre first.
  void SetItemsPerFrame(size_t count) { itemsPerFrame_ = count; }
  // Shown entries still waiting for their item.
  size_t ItemsPending() const { return itemsPending_; }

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

 private slots:
  void OnViewMoved_();
  void OnRegionPress_(QQuickItem* region, bool pressed);

 private:
  void Connect_(bool showAudioFade);
  void OnMarkerListSelected_(unsigned int tick, bool playing);
  void LoadSong_(const std::string& songNumber);
  void ResetItemsUnguarded_();
  void BuildItems_();
  // Gives the entries that show in the view their items and takes the others' away.
  void UpdateView_(bool rebuilding);
  // The row pixels in view, with a margin; false when the window does not tell.
  bool ViewStretch_(double& left, double& right) const;
  // After a pass that held items back: the next pass once a frame has shown
  // this one (a zoom or scroll step may come first and spend that frame's work);
  // a window that draws no frames is filled on a timer.
  void ScheduleFill_();
  void Fill_();
  // Counts the passes that a frame has taken up, at the frame's synchronisation.
  void WatchFrames_(QQuickWindow* window);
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
  TimelineEntries entries_;
  std::array<TimelineRowView, kTimelineRowCount> rowViews_;
  TimelineLabelMetrics labelMetrics_;
  TimelineItems items_;
  QPointer<QQuickItem> flick_;
  bool songLoaded_ = false;
  // The entries stand for no items (after ResetItems_, until the next build).
  bool retired_ = true;
  bool rebuilding_ = false;
  // A change of the view made by this controller, whose items follow it after.
  bool movingView_ = false;
  std::unique_ptr<BarsBeatsViewController> barsView_;
  std::unique_ptr<SongViewPreparation> preparation_;
  std::optional<PreparedSongView> prepared_;
  std::shared_ptr<vell::ShowManager> showManager_;
  std::shared_ptr<EditModel> editModel_;
  QMetaObject::Connection viewStartConnection_;
  size_t itemsPerFrame_;
  size_t itemsPending_ = 0;
  bool fillScheduled_ = false;
  QMetaObject::Connection fillOnFrame_;
  QTimer* fillTimer_ = nullptr;
  // Passes made, and how many of them the last synchronised frame showed (set on
  // the render thread while the GUI thread waits).
  std::atomic<unsigned> passes_{0};
  std::atomic<unsigned> passesDrawn_{0};
  std::atomic<bool> windowDrew_{false};
  QPointer<QQuickWindow> watchedWindow_;
  QMetaObject::Connection frameWatch_;
  // The song whose timeline failed, shown once and kept empty until it loads again.
  std::string brokenSong_;
};

}  // namespace vell::qt
