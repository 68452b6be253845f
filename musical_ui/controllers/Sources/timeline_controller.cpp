#include "timeline_controller.h"

#include <QQuickItem>
#include <QTimer>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <iomanip>
#include <sstream>
#include <unordered_set>

#include "bars_beats_view_controller.h"
#include "cl/song_log.h"
#include "cmn/vell_event.h"
#include "engine_failure_text.h"
#include "edit_model.h"
#include "event_display_texts.h"
#include "marker_list_controller.h"
#include "notify/callback_dispatcher.h"
#include "show_manager.h"
#include "tl/keys.h"
#include "tl/timeline.h"
#include "vell_player/interface.h"

namespace vell::qt {

namespace {

constexpr double kTicksPerUnit = 25.0;
const char* const kOscGlyph = "qrc:/images/lan.svg";

int UnitOf(uint32_t tick) { return static_cast<int>(tick / kTicksPerUnit); }

std::string TempoLabel(const TL::Tempo& tempo) {
  std::ostringstream text;
  text << std::fixed << std::setprecision(2) << tempo.bpm(24);
  return " " + text.str();
}

std::string MeterLabel(const TL::Meter& meter) {
  return " " + std::to_string(meter.numerator) + "/" + std::to_string(meter.denominator);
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
      editModel_(std::move(editModel)) {
  viewScale_ = 1.0;
  Connect_(showAudioFade);
}

TimelineController::~TimelineController() {
  playheadItem_ = nullptr;
  notify::callbackDispatcher.RemoveCallbacksForTarget(this);
  barsView_.reset();
  editModel_.reset();
  showManager_.reset();
  disconnect(viewStartConnection_);
  items_.DeleteAllNow();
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
  items_.RetireAll();
  if (barsView_) barsView_->Rebuild();
}

void TimelineController::Refresh() {
  // A song whose index failed stays empty until it loads again.
  if (!brokenSong_.empty() && editModel_ && brokenSong_ == editModel_->currentSongNumber) {
    items_.RetireAll();
    items_.DiscardPool();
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

void TimelineController::LoadSong_(const std::string& songNumber) {
  SetViewScale(1.0);
  editModel_->currentSongNumber = songNumber;
  editModel_->show->SelectSongLogForEditing(songNumber);
  editModel_->UpdateBarsBeats();
  SetBaseWidth(static_cast<int>(std::max(editModel_->show->GetSongLength(songNumber),
                                         editModel_->GetSongAudioEndTick())));
  BuildItems_();
}

void TimelineController::ShowEmptySong_(const std::string& songNumber, const std::string& message) {
  std::fprintf(stderr, "Timeline of song %s: %s\n", songNumber.c_str(), message.c_str());
  const bool firstTime = brokenSong_ != songNumber || songNumber.empty();
  brokenSong_ = songNumber;
  items_.RetireAll();
  items_.DiscardPool();
  if (editModel_) editModel_->barsBeats = std::make_shared<TL::TimelineSequence<TL::BarsBeats>>();
  try {
    SetBaseWidth(static_cast<int>(editModel_->show->GetSongLength(songNumber)));
    if (barsView_) barsView_->Rebuild();
  } catch (const std::exception&) {
    if (barsView_) barsView_->Clear();
  }
  if (firstTime) emit error(message, "Timeline Error");
}

void TimelineController::BuildItems_() {
  ResetItemsUnguarded_();
  SetViewScale(viewScale_);
  MakeItems_();
  items_.DiscardPool();
  RestackRows_();
  items_.ForEachEditItem([this](VellEventController* item) {
    // A kept item is connected already (connecting every item of a long song again
    // on each rebuild costs more than the rest of the rebuild).
    if (item->IsLinked()) return;
    item->SetLinked();
    const char* const links[][2] = {
        {SIGNAL(SelectedSignal(const cmn::VellEvent*)), SLOT(onEditRegionSelected(const cmn::VellEvent*))},
        {SIGNAL(DoubleClickedSignal()), SLOT(onEditRegionDoubleClicked())},
        {SIGNAL(DraggedSignal(const cmn::VellEvent*, int, int, bool, bool)),
         SLOT(onEditRegionDragged(const cmn::VellEvent*, int, int, bool, bool))},
    };
    for (const auto& [signal, slot] : links) connect(item, signal, this, slot);
  });
  // Thins the marker labels too, once every item has its scale.
  ViewScaleChanged_(viewScale_, false);
}

void TimelineController::MakeItems_() {
  madeRows_.clear();
  auto made = [this](VellEventController* controller, QObject* row) {
    auto* item = qobject_cast<QQuickItem*>(controller->GetQmlObject());
    if (!item) return;
    auto found = std::find_if(madeRows_.begin(), madeRows_.end(), [row](const auto& e) { return e.first == row; });
    if (found == madeRows_.end()) found = madeRows_.insert(found, {row, {}});
    found->second.push_back(item);
  };
  const CL::SongLog* log = playerInterface_->GetSongLog();
  const TL::Timeline timeline = playerInterface_->GetTimeline();
  const bool editable = permissions_.editPermission;
  using Kind = TimelineItems::Kind;

  auto addRegion = [&](const std::vector<const cmn::VellEvent*>& events, const char* name,
                       int type, QObject* row) {
    const std::string typeLabel = std::to_string(type);
    for (const cmn::VellEvent* event : events) {
      const int unit = UnitOf(event->abs_time());
      auto* kept = static_cast<TimeRegionController*>(
          items_.TakeKept(Kind::region, typeLabel, unit, event, editable));
      if (!kept)
        kept = new TimeRegionController(event, editable, name, unit,
                                        UnitOf(event->GetLengthTicks()), type, engine_, row);
      items_.regions.emplace_back(kept);
      made(kept, row);
    }
  };
  auto addMarker = [&](auto& list, Kind kind, const cmn::VellEvent* event, bool markerEditable,
                       const std::string& label, uint32_t tick, QObject* row) {
    auto* kept = static_cast<TimeLineMarkerController*>(
        items_.TakeKept(kind, label, UnitOf(tick), event, markerEditable));
    if (!kept)
      kept = new TimeLineMarkerController(event, markerEditable, label, UnitOf(tick), engine_, row);
    list.emplace_back(kept);
    made(kept, row);
  };

  if (log) {
    addRegion(log->GetFermatas(), "Skip", 1, editsBar_);
    addRegion(log->GetVamps(), "Vamp", 3, editsBar_);
    addRegion(log->GetCuts(), "Cut", 0, editsBar_);
    addRegion(log->GetRepeats(), "Repeat", 2, editsBar_);
    for (const cmn::VellEvent* event : log->GetDisplayCaesurasRef()) {
      auto* kept = static_cast<TimeLineCaesuraController*>(
          items_.TakeKept(Kind::caesura, "", UnitOf(event->abs_time()), event, editable));
      if (!kept)
        kept = new TimeLineCaesuraController(event, editable, UnitOf(event->abs_time()), engine_,
                                             editsBar_);
      items_.caesuras.emplace_back(kept);
      made(kept, editsBar_);
    }
    for (const cmn::VellEvent* event : log->GetMarkers())
      addMarker(items_.markers, Kind::marker, event, editable, " " + event->value(),
                event->abs_time(), markersBar_);
  }
  for (const TL::KeySignature& key : timeline.GetKeys())
    addMarker(items_.keys, Kind::key, nullptr, false,
              " " + Keys::keyNameFromSig(key.sharpsFlats, key.mode), key.tick, keyMarkersBar_);
  if (log) addRegion(log->GetTranspositions(), "Transpose", 5, keyMarkersBar_);
  for (const TL::Tempo& tempo : timeline.GetTempos())
    addMarker(items_.tempos, Kind::tempo, nullptr, false, TempoLabel(tempo), tempo.tick,
              tempoMarkersBar_);
  for (const TL::Meter& meter : timeline.GetMeters())
    addMarker(items_.meters, Kind::meter, nullptr, false, MeterLabel(meter), meter.tick,
              meterMarkersBar_);
  if (log) {
    addRegion(log->GetClicks(), "Click", 6, meterMarkersBar_);
    addRegion(log->GetTempoScales(), "Tempo Scale", 4, tempoMarkersBar_);
    for (const cmn::VellEvent* event : log->GetOscs()) {
      auto* kept = static_cast<TimeLineGlyphController*>(
          items_.TakeKept(Kind::glyph, "", UnitOf(event->abs_time()), event, editable));
      if (!kept)
        kept = new TimeLineGlyphController(event, editable, UnitOf(event->abs_time()), engine_,
                                           effectBar_, QString::fromLatin1(kOscGlyph), enableOsc_);
      items_.glyphs.emplace_back(kept);
      made(kept, effectBar_);
    }
  }
}

// Kept items stand where the previous build left them among their row's
// children; a row's children follow the order in which a fresh build makes them
// (the build table's order), which decides the stacking of items of equal z.
// Only the items out of that order move (a one-event edit moves one at most):
// each move is a walk through the row's children.
void TimelineController::RestackRows_() {
  for (auto& [rowObject, wanted] : madeRows_) {
    auto* row = qobject_cast<QQuickItem*>(rowObject);
    if (!row || wanted.empty()) continue;
    // The row's children as they stand, without the leftovers waiting for
    // deletion (every item made for the row is among its children).
    std::vector<QQuickItem*> current;
    const QList<QQuickItem*> children = row->childItems();
    if (static_cast<size_t>(children.size()) == wanted.size()) {
      current.assign(children.begin(), children.end());
    } else {
      const std::unordered_set<QQuickItem*> wantedSet(wanted.begin(), wanted.end());
      current.reserve(wanted.size());
      for (QQuickItem* child : children)
        if (wantedSet.count(child)) current.push_back(child);
    }
    // Walks both orders; an item that stands too late moves behind the one
    // wanted before it and is passed over where it stood.
    std::unordered_set<QQuickItem*> moved;
    size_t at = 0;
    for (size_t i = 0; i < wanted.size(); ++i) {
      while (at < current.size() && moved.count(current[at])) ++at;
      if (at < current.size() && current[at] == wanted[i]) {
        ++at;
        continue;
      }
      if (i == 0)
        wanted[0]->stackBefore(current[at]);
      else
        wanted[i]->stackAfter(wanted[i - 1]);
      moved.insert(wanted[i]);
    }
  }
  madeRows_.clear();
}

void TimelineController::UpdateMarkerLabels() {
  for (auto* list : {&items_.markers, &items_.keys, &items_.tempos, &items_.meters}) {
    for (size_t i = 0; i + 1 < list->size(); ++i) {
      TimeLineMarkerController* item = (*list)[i].get();
      TimeLineMarkerController* next = (*list)[i + 1].get();
      item->SetLabelVisible(item->GetRightEdge() + 10 < next->GetX());
    }
    // The last label always shows (a kept one may have been thinned before).
    if (!list->empty()) list->back()->SetLabelVisible(true);
  }
}

void TimelineController::ViewScaleChanged_(double val, bool /*initializing*/) {
  viewScale_ = val;
  items_.ForEachItem([val](VellEventController* item) { item->ApplyViewScale(val); });
  UpdateMarkerLabels();
  if (playheadItem_) playheadItem_->setProperty("viewScale", val);
  if (barsView_) barsView_->ViewScaleChanged(val, false);
  emit SetViewStart_(static_cast<int>(GetViewStartTick() / kTicksPerUnit));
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
  items_.ForEachEditItem([event](VellEventController* item) {
    if (!item->IsRetired()) item->SetSelected(item->GetEvent() == event);
  });
  // Nothing of this controller's items is touched after this: a receiver may rebuild.
  emit EditSelectedSignal(event);
}

void TimelineController::SelectEventItem(EventInfoItem row) {
  bool matched = false;
  items_.ForEachEditItem([&](VellEventController* item) {
    const cmn::VellEvent* event = item->GetEvent();
    if (!event) return;
    const bool equal = MakeEventInfoItem(*event) == row;
    item->SetSelected(equal);
    matched = matched || equal;
  });
  if (matched) emit SetViewStart_(UnitOf(row.start));
}

void TimelineController::SelectMarkerItem(MarkerInfoItem row) {
  for (auto& item : items_.markers) {
    const cmn::VellEvent* event = item->GetEvent();
    if (!event) continue;
    item->SetSelected(MarkerListController::MakeMarkerInfoItem(*event).SameMarker(row));
  }
}

void TimelineController::onEditRegionDoubleClicked() { emit EditDoubleClickedSignal(); }

void TimelineController::onEditRegionDragged(const cmn::VellEvent* event, int start, int end,
                                             bool adjustLeft, bool adjustRight) {
  emit EditDraggedSignal(event, static_cast<int>(start * kTicksPerUnit),
                         static_cast<int>(end * kTicksPerUnit), adjustLeft, adjustRight);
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
