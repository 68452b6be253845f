#include "timeline_controller.h"

#include <QQuickItem>
#include <QQuickWindow>
#include <QScopedValueRollback>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <limits>

#include "bars_beats_view_controller.h"
#include "cl/song_log.h"
#include "cmn/vell_event.h"
#include "engine_failure_text.h"
#include "edit_model.h"
#include "event_display_texts.h"
#include "marker_list_controller.h"
#include "notify/callback_dispatcher.h"
#include "region_row_input.h"
#include "show_manager.h"
#include "tl/timeline.h"
#include "vell_player/interface.h"

namespace vell::qt {

namespace {

constexpr double kTicksPerUnit = 25.0;
// Items this far beyond the view are made too, so that a short scroll finds them.
constexpr double kViewMargin = 50.0;
// New items per frame after a zoom or scroll (or four times as many moved to a
// new scale): 250 add about a tenth of a second to a frame, a few tenths on a
// loaded machine, and fill a crowded view in a couple of dozen frames; a view
// of an ordinary song needs fewer and is made whole at once.
constexpr size_t kItemsPerFrame = 250;

int UnitOf(uint32_t tick) { return static_cast<int>(tick / kTicksPerUnit); }

// A selected entry shows, and so does one whose item is pressed or dragged.
bool Pinned(const TimelineEntry& entry) {
  return entry.selected || (entry.item && entry.item->IsHeld());
}

// A drag of an edit's body moves both stored ends by the step its start took, in
// whole ticks: its length stays exactly as it was, though the ticks of its ends
// need not be whole units, which is all the item reports.
int BodyDragEnd(const cmn::VellEvent& event, int startTick) {
  const int64_t end = int64_t{event.end()} + (int64_t{startTick} - int64_t{event.start()});
  return static_cast<int>(std::clamp<int64_t>(end, std::numeric_limits<int>::min(),
                                              std::numeric_limits<int>::max()));
}

}  // namespace

TimelineController::TimelineController(QObject* timelineItem, QQmlEngine* engine,
                                       std::shared_ptr<Interface> player,
                                       std::shared_ptr<vell::ShowManager> showManager,
                                       std::shared_ptr<EditModel> editModel, bool showAudioFade,
                                       const Permissions& permissions, bool enableOsc)
    : QmlController(timelineItem, engine),
      playerInterface_(std::move(player)),
      permissions_(permissions),
      enableOsc_(enableOsc),
      showManager_(std::move(showManager)),
      editModel_(std::move(editModel)),
      itemsPerFrame_(kItemsPerFrame) {
  viewScale_ = 1.0;
  fillTimer_ = new QTimer(this);
  fillTimer_->setSingleShot(true);
  fillTimer_->setInterval(50);
  connect(fillTimer_, &QTimer::timeout, this, &TimelineController::Fill_);
  Connect_(showAudioFade);
}

TimelineController::~TimelineController() {
  playheadItem_ = nullptr;
  notify::callbackDispatcher.RemoveCallbacksForTarget(this);
  preparation_.reset();
  barsView_.reset();
  editModel_.reset();
  showManager_.reset();
  disconnect(viewStartConnection_);
  items_.DeleteAllNow();
  entries_.Clear();
  playerInterface_.reset();
}

void TimelineController::Connect_(bool showAudioFade) {
  QObject* window = GetQmlObject();
  if (!window) return;
  connect(window, SIGNAL(timelineScaleChanged(double, bool)), this,
          SLOT(ViewScaleChanged_(double, bool)));
  connect(window, SIGNAL(timelineClicked(int)), this, SLOT(TimelineClicked_(int)));
  viewStartConnection_ = connect(this, SIGNAL(SetViewStart_(int)), window, SIGNAL(setViewStart(int)));

  auto read = [window](const char* name) { return window->property(name).value<QObject*>(); };
  barsRegion_ = read("barsRegion");
  keyMarkersBar_ = read("keyMarkersBar");
  tempoMarkersBar_ = read("tempoMarkersBar");
  meterMarkersBar_ = read("meterMarkersBar");
  markersBar_ = read("markersBar");
  editsBar_ = read("editsBar");
  effectBar_ = read("effectBar");
  playheadItem_ = read("playheadItem");
  // The rows that hold regions take the mouse for them over the whole row.
  for (QObject* row : {keyMarkersBar_, tempoMarkersBar_, meterMarkersBar_, editsBar_})
    if (auto* rowItem = qobject_cast<QQuickItem*>(row); rowItem && rowItem->parentItem())
      connect(new RegionRowInput(rowItem), &RegionRowInput::PressChanged, this,
              &TimelineController::OnRegionPress_);

  items_.Setup(engine_,
               {keyMarkersBar_, tempoMarkersBar_, meterMarkersBar_, markersBar_, editsBar_, effectBar_},
               enableOsc_, [this](VellEventController* item) {
                 // Key, tempo and meter labels carry no event and report nothing.
                 if (!item->GetEvent()) return;
                 connect(item, &VellEventController::SelectedSignal, this,
                         &TimelineController::onEditRegionSelected);
                 connect(item, &VellEventController::DoubleClickedSignal, this,
                         &TimelineController::onEditRegionDoubleClicked);
                 connect(item, &VellEventController::DraggedSignal, this,
                         &TimelineController::onEditRegionDragged);
               });
  labelMetrics_.SetFont(items_.LabelFont());
  flick_ = window->findChild<QQuickItem*>("timelineFlick");
  if (flick_) {
    connect(flick_, SIGNAL(contentXChanged()), this, SLOT(OnViewMoved_()));
    connect(flick_, &QQuickItem::widthChanged, this, &TimelineController::OnViewMoved_);
  }

  barsView_ = std::make_unique<BarsBeatsViewController>(barsRegion_, nullptr, kTicksPerUnit,
                                                        engine_, editModel_.get(), showAudioFade);

  notify::callbackDispatcher.AddCallback(
      this, notify::names::editControllerMarkerListSelected, [this](void* payload) {
        if (!payload) return;
        const auto* selection = static_cast<const notify::MarkerListSelection*>(payload);
        OnMarkerListSelected_(selection->tick, selection->playing);
      });
}

void TimelineController::OnMarkerListSelected_(unsigned int tick, bool playing) {
  if (!playing) SetPlayhead(static_cast<int>(tick));
}

void TimelineController::ResetItems_() {
  try {
    ResetItemsUnguarded_();
  } catch (const std::exception& e) {
    ShowEmptySong_(editModel_ ? editModel_->currentSongNumber : std::string(), e.what());
  }
}

void TimelineController::ResetItemsUnguarded_() {
  if (!songLoaded_) return;
  items_.RetireAll(entries_);
  retired_ = true;
  if (barsView_) barsView_->Rebuild();
}

void TimelineController::Refresh() {
  if (!songLoaded_) return;
  // A song whose index failed stays empty until it loads again.
  if (!brokenSong_.empty() && editModel_ && brokenSong_ == editModel_->currentSongNumber) {
    items_.RetireAll(entries_);
    items_.DiscardPool();
    items_.DiscardUnused();
    retired_ = true;
    return;
  }
  try {
    BuildItems_();
  } catch (const std::exception& e) {
    ShowEmptySong_(editModel_ ? editModel_->currentSongNumber : std::string(), e.what());
  }
}

void TimelineController::LoadSong(std::string songNumber) {
  try {
    LoadSong_(songNumber);
    brokenSong_.clear();
  } catch (const std::exception& e) {
    ShowEmptySong_(songNumber, e.what());
  }
}

void TimelineController::PrepareSong(const std::string& songNumber, std::function<void()> ready) {
  prepared_.reset();
  if (!preparation_ && barsView_)
    preparation_ = std::make_unique<SongViewPreparation>(playerInterface_, barsView_->LabelFont(), kTicksPerUnit);
  if (!preparation_) {
    ready();
    return;
  }
  preparation_->Start(songNumber, [this, ready = std::move(ready)](std::optional<PreparedSongView> view) {
    prepared_ = std::move(view);
    ready();
  });
}

void TimelineController::LoadSong_(const std::string& songNumber) {
  songLoaded_ = true;
  // The items follow the scale once the new song is built.
  QScopedValueRollback<bool> building(rebuilding_, true);
  SetViewScale(1.0);
  editModel_->currentSongNumber = songNumber;
  editModel_->show->SelectSongLogForEditing(songNumber);
  std::optional<PreparedSongView> prepared = std::exchange(prepared_, std::nullopt);
  if (prepared && prepared->songNumber == songNumber && barsView_) {
    editModel_->AdoptBarsBeats(prepared->barRow.index);
    barsView_->UsePrepared(std::move(prepared->barRow));
  } else {
    editModel_->UpdateBarsBeats();
  }
  SetBaseWidth(static_cast<int>(std::max(editModel_->show->GetSongLength(songNumber),
                                         editModel_->GetSongAudioEndTick())));
  BuildItems_();
}

void TimelineController::ShowEmptySong_(const std::string& songNumber, const std::string& message) {
  std::fprintf(stderr, "Timeline of song %s: %s\n", songNumber.c_str(), message.c_str());
  const bool firstTime = brokenSong_ != songNumber || songNumber.empty();
  brokenSong_ = songNumber;
  songLoaded_ = true;
  items_.RetireAll(entries_);
  items_.DiscardPool();
  items_.DiscardUnused();
  entries_.Clear();
  retired_ = true;
  if (editModel_) {
    editModel_->barsBeats = std::make_shared<TL::TimelineSequence<TL::BarsBeats>>();
    editModel_->ForgetBarsBeats();
  }
  try {
    SetBaseWidth(static_cast<int>(editModel_->show->GetSongLength(songNumber)));
    if (barsView_) barsView_->Rebuild();
  } catch (const std::exception&) {
    if (barsView_) barsView_->Clear();
  }
  if (firstTime) emit error(message, "Timeline Error");
}

void TimelineController::BuildItems_() {
  QScopedValueRollback<bool> building(rebuilding_, true);
  ResetItemsUnguarded_();
  SetViewScale(viewScale_);
  entries_.Build(playerInterface_->GetSongLog(), playerInterface_->GetTimeline(),
                 permissions_.editPermission, labelMetrics_);
  for (size_t row = 0; row < kTimelineRowCount; ++row) rowViews_[row].Index(entries_.Rows()[row]);
  retired_ = false;
  // Items given up before this build are not given again: the build's own come first.
  items_.DiscardUnused();
  ViewScaleChanged_(viewScale_, false);
  UpdateView_(true);
  items_.DiscardPool();
}

bool TimelineController::ViewStretch_(double& left, double& right) const {
  auto* row = qobject_cast<QQuickItem*>(editsBar_.data());
  if (!flick_ || !row) return false;
  const QRectF view = row->mapRectFromItem(flick_, flick_->boundingRect());
  left = view.left() - kViewMargin;
  right = view.right() + kViewMargin;
  return true;
}

void TimelineController::UpdateView_(bool rebuilding) {
  if (retired_) return;
  double left = -std::numeric_limits<double>::infinity();
  double right = std::numeric_limits<double>::infinity();
  if (!ViewStretch_(left, right)) {
    // Without a view every entry reaches it.
    left = -1e12;
    right = 1e12;
  }
  if (auto* item = qobject_cast<QQuickItem*>(GetQmlObject()); item && item->window())
    WatchFrames_(item->window());
  // A build makes its view whole at once (most of its items come from the previous
  // build); a zoom or scroll makes what it needs over as many frames as it takes.
  TimelineItems::Budget budget;
  budget.left = rebuilding ? std::numeric_limits<size_t>::max() : itemsPerFrame_ * TimelineItems::kMakeCost;
  budget.centre = std::isfinite(left) && left > -1e11 ? (left + right) / 2 : 0;
  std::array<std::vector<size_t>, kTimelineRowCount> shown;
  for (size_t row = 0; row < kTimelineRowCount; ++row)
    shown[row] = rowViews_[row].Shown(entries_.Rows()[row], viewScale_, left, right, Pinned);
  if (!rebuilding) items_.LimitMoves(entries_, shown, viewScale_, budget);
  for (size_t row = 0; row < kTimelineRowCount; ++row)
    items_.Show(static_cast<TimelineRow>(row), entries_.Rows()[row], shown[row], viewScale_, rebuilding, budget);
  items_.CollectShown(entries_);
  ++passes_;
  itemsPending_ = budget.heldBack;
  if (QObject* window = GetQmlObject()) window->setProperty("itemsPending", static_cast<int>(itemsPending_));
  if (itemsPending_ > 0) ScheduleFill_();
}

void TimelineController::ScheduleFill_() {
  if (fillScheduled_) return;
  fillScheduled_ = true;
  // The next pass waits for the frame that shows this one; a window that draws
  // no frames (hidden) is filled on a timer.
  auto* item = qobject_cast<QQuickItem*>(GetQmlObject());
  if (QQuickWindow* window = item ? item->window() : nullptr) {
    fillOnFrame_ = connect(window, &QQuickWindow::frameSwapped, this, &TimelineController::Fill_,
                           Qt::QueuedConnection);
    window->update();
  }
  fillTimer_->start();
}

void TimelineController::WatchFrames_(QQuickWindow* window) {
  if (watchedWindow_ == window) return;
  disconnect(frameWatch_);
  watchedWindow_ = window;
  passesDrawn_ = passes_.load();
  windowDrew_ = false;
  frameWatch_ = connect(window, &QQuickWindow::afterSynchronizing, this, [this] {
    passesDrawn_ = passes_.load();
    windowDrew_ = true;
  }, Qt::DirectConnection);
}

void TimelineController::Fill_() {
  disconnect(fillOnFrame_);
  fillTimer_->stop();
  if (!fillScheduled_) return;
  fillScheduled_ = false;
  if (retired_ || itemsPending_ == 0) return;
  // A pass made since the last frame was synchronised (a zoom or scroll step
  // after that frame) has spent what this frame may make: the fill waits for
  // the frame that shows it, so that no frame carries two passes. Before the
  // window's first frame the view is filled on the timer, whole for that frame.
  auto* item = qobject_cast<QQuickItem*>(GetQmlObject());
  QQuickWindow* window = item ? item->window() : nullptr;
  if (window && window->isExposed() && windowDrew_ && passesDrawn_ != passes_) {
    ScheduleFill_();
    return;
  }
  UpdateView_(false);
}

void TimelineController::OnRegionPress_(QQuickItem* region, bool pressed) {
  for (VellEventController* item : items_.regions)
    if (item->GetQmlObject() == region) item->SetPressed(pressed);
  // Released, an item out of view goes once the click or drag it makes is through.
  if (!pressed)
    QMetaObject::invokeMethod(this, [this] { UpdateView_(false); }, Qt::QueuedConnection);
}

void TimelineController::OnViewMoved_() {
  if (movingView_ || rebuilding_) return;
  UpdateView_(false);
}

void TimelineController::ViewScaleChanged_(double val, bool /*initializing*/) {
  viewScale_ = val;
  if (playheadItem_) playheadItem_->setProperty("viewScale", val);
  if (barsView_) barsView_->ViewScaleChanged(val, false);
  {
    QScopedValueRollback<bool> moving(movingView_, true);
    emit SetViewStart_(static_cast<int>(GetViewStartTick() / kTicksPerUnit));
  }
  // Thins the labels too, once the view stands where it goes.
  if (!rebuilding_) UpdateView_(false);
}

int TimelineController::GetViewStartTick() {
  QObject* window = GetQmlObject();
  return window ? window->property("viewStart").toInt() * 25 : 0;
}

int TimelineController::GetViewEndTick() {
  QObject* window = GetQmlObject();
  return window ? window->property("viewEnd").toInt() * 25 : 0;
}

void TimelineController::SetViewScale(double scale) {
  viewScale_ = scale;
  if (QObject* window = GetQmlObject()) window->setProperty("viewScale", scale);
}

void TimelineController::SetBaseWidth(int ticks) {
  if (QObject* window = GetQmlObject())
    window->setProperty("baseWidth", ticks / kTicksPerUnit + 200);
}

void TimelineController::SetPlayhead(int tick) {
  if (!playheadItem_) return;
  playheadItem_->setProperty("basePos", (tick - 8) / kTicksPerUnit);
  playheadItem_->setProperty("tick", tick);
  if (tick < GetViewStartTick() || tick > GetViewEndTick())
    emit SetViewStart_(static_cast<int>(tick / kTicksPerUnit));
}

void TimelineController::TimelineClicked_(int units) {
  emit timelineClicked();
  try {
    const auto index = editModel_->barsBeats;
    auto tick = static_cast<uint32_t>(static_cast<int64_t>(units * kTicksPerUnit));
    tick = std::min(tick, playerInterface_->GetSongLength(playerInterface_->GetCurrentSongNumber()));
    const uint32_t target = index ? index->GetNearestTick(tick) : tick;
    playerInterface_->Seek(target);
  } catch (const std::exception& e) {
    emit error(OperatorFailureText("Moving the playhead", e.what()), "Playback Error");
  }
}

void TimelineController::onEditRegionSelected(const cmn::VellEvent* event) {
  if (!retired_) {
    entries_.ForEach([event](TimelineEntry& entry) {
      if (entry.event) entry.selected = entry.event == event;
    });
    UpdateView_(false);
  }
  // Nothing of this controller's items is touched after this: a receiver may rebuild.
  emit EditSelectedSignal(event);
}

void TimelineController::SelectEventItem(EventInfoItem row) {
  if (retired_) return;
  bool matched = false;
  entries_.ForEach([&](TimelineEntry& entry) {
    if (!entry.event) return;
    entry.selected = MakeEventInfoItem(*entry.event) == row;
    matched = matched || entry.selected;
  });
  if (matched) {
    QScopedValueRollback<bool> moving(movingView_, true);
    emit SetViewStart_(UnitOf(row.start));
  }
  UpdateView_(false);
}

void TimelineController::SelectMarkerItem(MarkerInfoItem row) {
  if (retired_) return;
  for (TimelineEntry& entry : entries_[TimelineRow::markers])
    if (entry.kind == TimelineEntry::Kind::marker && entry.event)
      entry.selected = MarkerListController::MakeMarkerInfoItem(*entry.event).SameMarker(row);
  UpdateView_(false);
}

void TimelineController::onEditRegionDoubleClicked() { emit EditDoubleClickedSignal(); }

void TimelineController::onEditRegionDragged(const cmn::VellEvent* event, int start, int end,
                                             bool adjustLeft, bool adjustRight) {
  const int startTick = static_cast<int>(start * kTicksPerUnit);
  int endTick = static_cast<int>(end * kTicksPerUnit);
  if (event && !adjustLeft && !adjustRight && cmn::IsRangeCode(event->code()))
    endTick = BodyDragEnd(*event, startTick);
  emit EditDraggedSignal(event, startTick, endTick, adjustLeft, adjustRight);
  SuspendViewSync(100);
}

void TimelineController::SuspendViewSync(int milliseconds) {
  if (!viewStartConnection_ || !disconnect(viewStartConnection_)) return;
  viewStartConnection_ = QMetaObject::Connection();
  emit ViewSyncHeldChanged(true);
  auto* timer = new QTimer(this);
  timer->setSingleShot(true);
  // A coarse timer may fire a little early; the hold must last its full time.
  timer->setTimerType(Qt::PreciseTimer);
  connect(timer, &QTimer::timeout, this, [this, timer]() {
    if (QObject* window = GetQmlObject())
      viewStartConnection_ =
          connect(this, SIGNAL(SetViewStart_(int)), window, SIGNAL(setViewStart(int)));
    timer->stop();
    timer->deleteLater();
    emit ViewSyncHeldChanged(false);
  });
  timer->start(milliseconds);
}

}  // namespace vell::qt
