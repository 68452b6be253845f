/*
 * Keeps one timeline line's wanted state in plain fields and writes it to a QML item only while
 * the line is live. Scale changes and the owner's thinning update x_, shown_ and showLabel_;
 * Place_, WriteShown_ and WriteShowLabel_ carry them to the item, skipping what it already has.
 * That works only while the item... fields match what the item was really given, fades included.
 * SetLive makes the item on first need and catches it up, and Reset turns the line into another
 * one for reuse.
 */
#include "bar_controller.h"

#include <QMetaObject>
#include <QMetaProperty>
#include <QQuickItem>
#include <QString>
#include <QUrl>

namespace vell::qt {

const char* const BarController::kItemUrl = "qrc:/qt/qml/com/brindlewick/musical_ui/qml/TimeBar.qml";

BarController::BarController(const std::string& label, int width, int basePosition, bool isBar,
                             double viewScale, QQmlEngine* engine, QObject* parentItem)
    : engine_(engine),
      parentItem_(parentItem),
      width_(width),
      isBar_(isBar),
      basePosition_(basePosition),
      label_(label) {
  // Needed for a view scale of 1.0: scale_ already has that value, so ApplyViewScale returns
  // before it computes x_.
  x_ = basePosition_ * scale_;
  ApplyViewScale(viewScale, true);
}

BarController::~BarController() {
  // The item is deleted later; until then it must not show.
  if (QObject* item = GetQmlObject()) item->setProperty("visible", false);
}

void BarController::MakeItem_() {
  holder_ = std::make_unique<QmlController>(
      engine_, QmlController::SharedComponent(engine_, QUrl(QString::fromLatin1(kItemUrl))), parentItem_, true,
      [this](QObject* item) {
        item->setProperty("basePos", basePosition_);
        item->setProperty("barLabel", QString::fromStdString(label_));
        item->setProperty("isBar", isBar_);
        item->setProperty("isEndBar", endBar_);
      });
  item_ = qobject_cast<QQuickItem*>(GetQmlObject());
  if (!item_) return;
  // A new item is drawn, fully opaque, at x 0, at scale 1.0, its label shown.
  itemShowLabel_.reset();
  itemShown_ = true;
  itemX_ = 0;
  itemScale_ = 1.0;
  faded_ = false;
  item_->setZ(z_);
}

void BarController::Reset(const std::string& label, int width, int basePosition, bool isBar,
                          double viewScale) {
  width_ = width;
  SetEndBar(false);
  // Without an item only the fields change; live_ goes false so that the next SetLive(true) makes
  // the item from them.
  if (!item_) {
    label_ = label;
    basePosition_ = basePosition;
    isBar_ = isBar;
    live_ = false;
    shown_ = Shown::shown;
    showLabel_ = true;
    scale_ = viewScale;
    x_ = basePosition_ * scale_;
    if (!isBar_ && scale_ < beatThreshold_) shown_ = Shown::hidden;
    return;
  }
  // Live from here on, so the calls below reach the item even if the line was away from the view;
  // the owner's next SetLive settles whether it stays so.
  live_ = true;
  if (label != label_) {
    label_ = label;
    item_->setProperty("barLabel", QString::fromStdString(label));
  }
  if (basePosition != basePosition_) {
    basePosition_ = basePosition;
    item_->setProperty("basePos", basePosition);
  }
  if (isBar != isBar_) {
    isBar_ = isBar;
    item_->setProperty("isBar", isBar);
  }
  if (faded_) {
    QMetaObject::invokeMethod(item_.data(), "resetFade");
    faded_ = false;
  }
  shown_ = Shown::shown;
  WriteShown_(true);
  SetShowLabel(true);
  scale_ = viewScale;
  x_ = basePosition_ * scale_;
  Place_();
  if (!isBar_) {
    if (scale_ < beatThreshold_)
      Hide(true);
    else
      Show(true);
  }
}

void BarController::ApplyViewScale(double scale, bool immediate) {
  if (scale == scale_) return;
  scale_ = scale;
  x_ = basePosition_ * scale_;
  if (live_) Place_();
  if (isBar_) return;
  if (scale < beatThreshold_)
    Hide(immediate);
  else
    Show(immediate);
}

void BarController::Show(bool immediate) {
  if (immediate) {
    shown_ = Shown::shown;
    if (live_) WriteShown_(true);
  } else {
    FadeIn();
  }
}

void BarController::Hide(bool immediate) {
  if (immediate) {
    shown_ = Shown::hidden;
    if (live_) WriteShown_(false);
  } else {
    FadeOut();
  }
}

void BarController::FadeIn() {
  // A beat line asked to fade in below the threshold, say at scale 0.8, keeps its state; an
  // immediate Show does not pass through here.
  if (scale_ < beatThreshold_ && !isBar_) return;
  if (shown_ == Shown::shown) return;
  // Recorded even when the line is not live, so that SetLive can later show the outcome without
  // playing the fade.
  shown_ = Shown::shown;
  if (!live_) return;
  itemShown_ = true;
  faded_ = true;
  if (QObject* item = GetQmlObject()) QMetaObject::invokeMethod(item, "fadeInMethod");
}

void BarController::FadeOut() {
  if (shown_ == Shown::hidden) return;
  shown_ = Shown::hidden;
  if (!live_) return;
  // Counts as hidden from the start of the fade, so an immediate Show during it still writes the
  // visibility.
  itemShown_ = false;
  faded_ = true;
  if (QObject* item = GetQmlObject()) QMetaObject::invokeMethod(item, "fadeOutMethod");
}

void BarController::SetEndBar(bool endBar) {
  if (endBar == endBar_) return;
  endBar_ = endBar;
  if (QObject* item = GetQmlObject()) item->setProperty("isEndBar", endBar);
}

void BarController::SetZ(int z) {
  z_ = z;
  if (item_) item_->setZ(z);
}

void BarController::SetShowLabel(bool show) {
  showLabel_ = show;
  if (live_) WriteShowLabel_();
}

bool BarController::Reaches(double left, double right) const {
  // The item's old place counts too. With width 20, x_ 500 and the item still at 90, a view of [0,
  // 100] is reached through the item: the line stays live and gets moved away instead of being
  // left standing in view.
  auto reaches = [&](double x) { return x + width_ >= left && x <= right; };
  return reaches(x_) || (item_ && reaches(itemX_));
}

void BarController::SetLive(bool live) {
  if (live == live_) return;
  live_ = live;
  // A line going out of view leaves its item as it is; the fields move on without it.
  if (!live_) return;
  if (!GetQmlObject()) MakeItem_();
  Place_();
  WriteShowLabel_();
  // Whatever fade ran while the line was away from the view, it is shown as it
  // stands now.
  if (faded_ && item_) {
    QMetaObject::invokeMethod(item_.data(), "resetFade");
    faded_ = false;
    itemShown_ = shown_ == Shown::shown;
    // Written directly, because itemShown_ was already switched when the fade began and
    // WriteShown_ could take the write for a repeat.
    item_->setVisible(itemShown_);
    return;
  }
  WriteShown_(shown_ == Shown::shown);
}

void BarController::Place_() {
  if (!item_) return;
  if (itemScale_ != scale_) {
    itemScale_ = scale_;
    // Every line of a zoom step: the property is found once, not by name each time.
    static int index = item_->metaObject()->indexOfProperty("viewScale");
    item_->metaObject()->property(index).write(item_.data(), scale_);
  }
  if (itemX_ != x_) {
    itemX_ = x_;
    item_->setX(x_);
  }
}

void BarController::WriteShown_(bool shown) {
  if (itemShown_ == shown) return;
  itemShown_ = shown;
  if (QObject* item = GetQmlObject()) item->setProperty("visible", shown);
}

void BarController::WriteShowLabel_() {
  if (itemShowLabel_ == showLabel_) return;
  itemShowLabel_ = showLabel_;
  if (QObject* item = GetQmlObject()) item->setProperty("showLabel", showLabel_);
}

}  // namespace vell::qt
