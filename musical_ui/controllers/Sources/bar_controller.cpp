#include "bar_controller.h"

#include <QMetaObject>
#include <QMetaProperty>
#include <QQuickItem>
#include <QString>
#include <QUrl>

namespace vell::qt {

const char* const BarController::kItemUrl = "qrc:/qt/qml/com/brindlewick/musical_ui/qml/TimeBar.qml";

BarController::BarController(const std::string& label, int basePosition, bool isBar,
                             double viewScale, QQmlEngine* engine, QObject* parentItem)
    : QmlController(engine, SharedComponent(engine, QUrl(QString::fromLatin1(kItemUrl))), parentItem,
                    true),
      isBar_(isBar),
      basePosition_(basePosition),
      label_(label) {
  item_ = qobject_cast<QQuickItem*>(GetQmlObject());
  if (QObject* item = GetQmlObject()) {
    item->setProperty("basePos", basePosition);
    item->setProperty("barLabel", QString::fromStdString(label));
    item->setProperty("isBar", isBar);
  }
  MeasureWidth_();
  Place_();
  ApplyViewScale(viewScale, true);
}

BarController::~BarController() {
  // The item is deleted later; until then it must not show.
  if (QObject* item = GetQmlObject()) item->setProperty("visible", false);
}

void BarController::Reset(const std::string& label, int basePosition, bool isBar,
                          double viewScale) {
  if (!item_) return;
  if (label != label_) {
    label_ = label;
    item_->setProperty("barLabel", QString::fromStdString(label));
    MeasureWidth_();
  }
  if (basePosition != basePosition_) {
    basePosition_ = basePosition;
    item_->setProperty("basePos", basePosition);
    Place_();
  }
  if (isBar != isBar_) {
    isBar_ = isBar;
    item_->setProperty("isBar", isBar);
  }
  SetEndBar(false);
  if (faded_) {
    QMetaObject::invokeMethod(item_.data(), "resetFade");
    faded_ = false;
  }
  if (shown_ != Shown::shown) SetVisible(true);
  shown_ = Shown::shown;
  SetShowLabel(true);
  ApplyViewScale(viewScale, true);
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
  if (item_) {
    // Every line of a zoom step: the property is found once, not by name each time.
    static int index = item_->metaObject()->indexOfProperty("viewScale");
    item_->metaObject()->property(index).write(item_.data(), scale);
  }
  Place_();
  if (isBar_) return;
  if (scale < beatThreshold_)
    Hide(immediate);
  else
    Show(immediate);
}

void BarController::Show(bool immediate) {
  if (immediate) {
    if (shown_ != Shown::shown && GetQmlObject()) SetVisible(true);
    shown_ = Shown::shown;
  } else {
    FadeIn();
  }
}

void BarController::Hide(bool immediate) {
  if (immediate) {
    if (shown_ != Shown::hidden && GetQmlObject()) SetVisible(false);
    shown_ = Shown::hidden;
  } else {
    FadeOut();
  }
}

void BarController::FadeIn() {
  if (scale_ < beatThreshold_ && !isBar_) return;
  if (shown_ == Shown::shown) return;
  shown_ = Shown::shown;
  faded_ = true;
  if (QObject* item = GetQmlObject()) QMetaObject::invokeMethod(item, "fadeInMethod");
}

void BarController::FadeOut() {
  if (shown_ == Shown::hidden) return;
  shown_ = Shown::hidden;
  faded_ = true;
  if (QObject* item = GetQmlObject()) QMetaObject::invokeMethod(item, "fadeOutMethod");
}

void BarController::SetEndBar(bool endBar) {
  if (endBar == endBar_) return;
  endBar_ = endBar;
  if (QObject* item = GetQmlObject()) item->setProperty("isEndBar", endBar);
}

void BarController::SetShowLabel(bool show) {
  if (showLabel_ == show) return;
  showLabel_ = show;
  if (QObject* item = GetQmlObject()) item->setProperty("showLabel", show);
}

}  // namespace vell::qt

namespace vell::qt {

void BarController::Place_() {
  x_ = basePosition_ * scale_;
  if (item_) item_->setX(x_);
}

void BarController::MeasureWidth_() {
  width_ = item_ ? qRound(item_->width()) : 0;
}

}  // namespace vell::qt
