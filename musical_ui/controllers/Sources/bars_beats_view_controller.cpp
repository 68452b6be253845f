/*
 * Builds and maintains the bar row: Rebuild turns the song's index into BarController lines,
 * closed by an end bar, and sets the shading where audio and song do not coincide. A zoom comes in
 * through ViewScaleChanged, a scroll or resize through UpdateLiveLines_. Rebuild and a zoom end
 * alike: UpdateBarLabels decides from the lines' positions what fits, then UpdateLiveLines_ lets
 * the items near the viewport follow. The thinning walks lines_ once and relies on its
 * left-to-right order.
 */
#include "bars_beats_view_controller.h"

#include <QQuickItem>
#include <QFont>
#include <QFontMetricsF>
#include <QUrl>

#include <cstdint>

#include "edit_model.h"
#include "show_manager.h"
#include "vell_player/interface.h"

namespace vell::qt {

namespace {

// Lines this close to the view stay live, so a short scroll finds them drawn.
constexpr double kLiveMargin = 100.0;

}  // namespace

BarsBeatsViewController::BarsBeatsViewController(QObject* barsRegion, QObject* /*unused*/,
                                                 double ticksPerUnit, QQmlEngine* engine,
                                                 EditModel* editModel, bool fadeShading)
    : engine_(engine),
      barsRegion_(barsRegion),
      editModel_(editModel),
      ticksPerUnit_(ticksPerUnit),
      fadeShading_(fadeShading) {
  if (barsRegion_) audioFadeBox_ = barsRegion_->property("audioFadeBoxControl").value<QObject*>();
  auto* bars = qobject_cast<QQuickItem*>(barsRegion_);
  // The nearest clipping ancestor is taken as the viewport; without one no scroll is followed and
  // every line is kept live.
  for (QQuickItem* item = bars ? bars->parentItem() : nullptr; item; item = item->parentItem()) {
    if (item->clip()) {
      viewport_ = item;
      break;
    }
  }
  if (!viewport_) return;
  // A scroll moves one of the items between the bar row and the viewport.
  for (QQuickItem* item = bars; item != viewport_; item = item->parentItem())
    connect(item, &QQuickItem::xChanged, this, &BarsBeatsViewController::UpdateLiveLines_);
  connect(viewport_, &QQuickItem::widthChanged, this, &BarsBeatsViewController::UpdateLiveLines_);
}

BarsBeatsViewController::~BarsBeatsViewController() = default;

void BarsBeatsViewController::Clear() {
  lines_.clear();
  builtFrom_.reset();
  builtIndex_.reset();
}

void BarsBeatsViewController::Rebuild() {
  const auto index = editModel_->barsBeats;
  const unsigned int songLength = editModel_->show->GetSongLength(editModel_->currentSongNumber);
  const unsigned int audioEnd = editModel_->GetSongAudioEndTick();
  const unsigned int startTick = editModel_->show->GetPlayer()->GetCurrentStartTickIndex();
  const BuiltFrom from{index.get(), songLength, audioEnd, startTick};
  // The index is compared by its address, so changing one in place does not by itself bring a
  // rebuild. The view scale is left out because ViewScaleChanged applies it to the existing lines.
  if (builtFrom_ && *builtFrom_ == from) return;

  BarRowLayout layout;
  // A prepared layout counts only if it was made from this very index and length; otherwise the
  // lines are laid out here. Either way it is dropped afterwards.
  if (prepared_ && prepared_->index == index && prepared_->songLength == songLength)
    layout = std::move(*prepared_);
  else
    layout = MakeBarRowLayout(index, songLength, ticksPerUnit_, [this](const std::string& label) { return LabelWidth_(label); });
  prepared_.reset();

  // The last build's lines are reused in their order (a song load rewrites what
  // differs rather than making some 1,600 items again); leftovers go.
  std::vector<std::unique_ptr<BarController>> spare = std::move(lines_);
  // Must follow the move into spare, or the lines would be destroyed instead of reused. It also
  // forgets builtFrom_, which is set again only at the end, so a build cut short by an exception
  // is not taken for a finished one.
  Clear();
  lines_.reserve(layout.lines.size() + 1);
  size_t reused = 0;
  int z = 0;
  auto addLine = [&](const std::string& label, int width, int basePosition, bool isBar) {
    std::unique_ptr<BarController> line;
    if (reused < spare.size()) {
      line = std::move(spare[reused++]);
      line->Reset(label, width, basePosition, isBar, viewScale_);
    } else {
      line = std::make_unique<BarController>(label, width, basePosition, isBar, viewScale_, engine_, barsRegion_);
    }
    // Falling z puts each line above the ones to its right.
    line->SetZ(z--);
    lines_.push_back(std::move(line));
  };
  for (const BarRowLine& line : layout.lines) addLine(line.label, line.width, line.basePosition, line.isBar);
  addLine("", LabelWidth_(""), static_cast<int>(songLength / ticksPerUnit_), true);
  // Takes back the last decrement, so z is the end bar's own. With three lines at 0, -1 and -2,
  // the fade box set to z - 1 lands at -3, beneath them all.
  ++z;
  lines_.back()->SetEndBar(true);
  spare.clear();

  double fadeWidth = 0, fadePos = 0, outWidth = 0, outPos = 0;
  // With a song length of 9000 and fade shading on, audio to 10000 gives a fade region 1000 ticks
  // wide at 9000. Audio to 8000 gives an out region 1000 wide at 8000.
  if (audioEnd >= songLength && fadeShading_) {
    fadeWidth = audioEnd - songLength;
    fadePos = songLength;
  } else {
    // Negative (nothing drawn) when the audio runs past the end without fade shading.
    outWidth = static_cast<int32_t>(songLength - audioEnd);
    outPos = audioEnd;
  }
  const double inWidth = startTick;
  if (barsRegion_) {
    barsRegion_->setProperty("audioFadeRegionWidth", fadeWidth / ticksPerUnit_);
    barsRegion_->setProperty("audioFadeRegionPos", fadePos / ticksPerUnit_);
    if (auto* box = qobject_cast<QQuickItem*>(audioFadeBox_)) box->setZ(z - 1);
    barsRegion_->setProperty("audioOutRegionWidth", outWidth / ticksPerUnit_);
    barsRegion_->setProperty("audioOutRegionPos", outPos / ticksPerUnit_);
    barsRegion_->setProperty("audioInRegionWidth", inWidth / ticksPerUnit_);
    barsRegion_->setProperty("audioInRegionPos", 0.0);
  }
  // Before the live update, so that a line getting its item there receives its final label and
  // visibility at once.
  UpdateBarLabels(true);
  UpdateLiveLines_();
  builtIndex_ = index;
  builtFrom_ = from;
}

void BarsBeatsViewController::ViewScaleChanged(double scale, bool immediate) {
  if (scale == viewScale_) return;
  viewScale_ = scale;
  // All lines take the new scale before the thinning, which compares their scaled positions with
  // one another.
  for (auto& line : lines_) line->ApplyViewScale(scale, immediate);
  UpdateBarLabels(immediate);
  UpdateLiveLines_();
}

void BarsBeatsViewController::UsePrepared(BarRowLayout layout) { prepared_ = std::move(layout); }

// Makes a throwaway line item once to read the font its label really uses, then keeps the answer;
// if the label is not found, the default font is kept instead.
QFont BarsBeatsViewController::LabelFont() {
  if (!labelFont_) {
    QmlController probe(engine_, QmlController::SharedComponent(engine_, QUrl(QString::fromLatin1(BarController::kItemUrl))),
                        nullptr, true);
    QObject* text = probe.GetQmlObject() ? probe.GetQmlObject()->findChild<QObject*>("barLabel") : nullptr;
    labelFont_ = text ? text->property("font").value<QFont>() : QFont();
  }
  return *labelFont_;
}

// Widths are remembered by label, as the same beat labels can come back throughout a song.
int BarsBeatsViewController::LabelWidth_(const std::string& label) {
  if (const auto found = labelWidths_.find(label); found != labelWidths_.end()) return found->second;
  if (!labelMetrics_) labelMetrics_.emplace(LabelFont());
  const int width = BarLabelWidth(*labelMetrics_, label);
  labelWidths_.emplace(label, width);
  return width;
}

void BarsBeatsViewController::UpdateLiveLines_() {
  auto* bars = qobject_cast<QQuickItem*>(barsRegion_);
  if (!bars) return;
  if (!viewport_) {
    // Nothing clips the row: every line shows.
    for (auto& line : lines_) line->SetLive(true);
    return;
  }
  // In the bar row's own coordinates, the same ones the lines' x is in, so a scroll shifts this
  // rectangle and not the lines.
  const QRectF view = bars->mapRectFromItem(viewport_, viewport_->boundingRect());
  const double left = view.left() - kLiveMargin;
  const double right = view.right() + kLiveMargin;
  for (auto& line : lines_) line->SetLive(line->Reaches(left, right));
}

void BarsBeatsViewController::UpdateBarLabels(bool immediate) {
  BarController* anchor = nullptr;
  std::vector<BarController*> pendingBeats;
  bool span = false;
  for (size_t i = 0; i < lines_.size(); ++i) {
    BarController* line = lines_[i].get();
    if (line->IsBar()) {
      // Beats wait here for the next bar line. If the thinning dropped a label while passing
      // through them, all of them lose theirs together. The end bar counts as a bar line, so the
      // last bar's beats are settled too.
      for (BarController* beat : pendingBeats) beat->SetShowLabel(!span);
      pendingBeats.clear();
      span = false;
    } else {
      pendingBeats.push_back(line);
    }
    if (ThinBarLabel(anchor, line, i + 1 == lines_.size(), immediate)) span = true;
  }
}

// Weighs a line against the anchor, the last line kept, and returns whether a beat label was
// dropped. The caller must pass the same anchor variable along the whole walk, starting from null.
bool BarsBeatsViewController::ThinBarLabel(BarController*& anchor, BarController* line,
                                           bool isLast, bool immediate) {
  BarController* droppedAnchor = nullptr;
  bool keepLine = true;
  if (anchor) {
    // Two bars need the full gap, a pair with a beat in it a fifth. With a gap of 20 and an anchor
    // ending at 100, a bar at 115 is too close to a bar (limit 120), while a beat there fits
    // (limit 104).
    const double divisor = (anchor->IsBar() && line->IsBar()) ? 1.0 : 5.0;
    const double limit = minimumLabelGap_ / divisor + anchor->RightEdge();
    if (limit >= line->X()) {
      // The later line normally gives way, but the end bar wins over whatever precedes it, and a
      // bar wins over a beat.
      if (isLast || (!anchor->IsBar() && line->IsBar()))
        droppedAnchor = anchor;
      else
        keepLine = false;
    }
  }
  bool droppedBeatLabel = false;
  if (keepLine) {
    Keep_(line, immediate);
    // The anchor moves only to kept lines, so a dropped one does not crowd out its successors.
    anchor = line;
  } else if (line->IsBar()) {
    DropBar_(line, immediate);
  } else {
    DropBeat_(line, immediate);
    droppedBeatLabel = true;
  }
  if (droppedAnchor) {
    if (droppedAnchor->IsBar()) {
      DropBar_(droppedAnchor, immediate);
    } else {
      DropBeat_(droppedAnchor, immediate);
      droppedBeatLabel = true;
    }
  }
  return droppedBeatLabel;
}

void BarsBeatsViewController::Keep_(BarController* line, bool immediate) {
  line->SetShowLabel(true);
  line->Show(immediate);
}

void BarsBeatsViewController::DropBar_(BarController* line, bool immediate) {
  // A dropped bar disappears with its line, whereas a dropped beat can keep its line and lose just
  // the label.
  line->Hide(immediate);
}

void BarsBeatsViewController::DropBeat_(BarController* line, bool immediate) {
  line->SetShowLabel(false);
  // The same limit as BarController's threshold for beats; from 1.0 up the beat line stays,
  // without its label.
  if (viewScale_ >= 1.0)
    line->Show(immediate);
  else
    line->Hide(immediate);
}

}  // namespace vell::qt
