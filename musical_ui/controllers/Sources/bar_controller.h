#pragma once

// vell::qt::BarController: one bar or beat line of the timeline's bar row (a
// TimeBar item, owned, deleted later with the controller). Beat lines are
// hidden below a view scale of 1.0; when the zoom crosses it they fade.
//
// The controller keeps the line's geometry (x = basePos x viewScale, the width
// its label gives, measured by its owner) and what the thinning wants of it
// (label shown, line shown or hidden), and places the item itself, so a zoom
// step evaluates no binding and reads no item. The item follows only while the
// line is live, near the view: away from it a zoom step touches nothing of the
// item, which catches up at once, without a fade, when the line comes near
// again. A line gets its item (and the object that holds it) only when it first
// goes live: a long song's thousands of lines cost a song change only the few in
// view. What it last asked of its item is remembered, so nothing is written twice.

#include <QPointer>
#include <QQuickItem>

#include <memory>
#include <optional>
#include <string>

#include "qml_controller.h"

class QQmlEngine;

namespace vell::qt {

class BarController {
 public:
  static const char* const kItemUrl;

  // `width` is the item's width for this label. The line starts away from the
  // view, without its item.
  BarController(const std::string& label, int width, int basePosition, bool isBar, double viewScale,
                QQmlEngine* engine, QObject* parentItem);
  ~BarController();
  BarController(const BarController&) = delete;
  BarController& operator=(const BarController&) = delete;

  // The line's item; null until the line first goes live.
  QObject* GetQmlObject() const { return holder_ ? holder_->GetQmlObject() : nullptr; }
  // Where the item stands: its x, and its x plus its width; 0 without an item.
  int GetX() const { return holder_ ? holder_->GetX() : 0; }
  int GetRightEdge() const { return holder_ ? holder_->GetRightEdge() : 0; }

  // Makes the line another one, as a new line of that label, position and kind at
  // this scale would be (no fade running, label shown, not the end bar; live if
  // it has its item): a song load rewrites what differs instead of making every
  // line again.
  void Reset(const std::string& label, int width, int basePosition, bool isBar, double viewScale);
  void ApplyViewScale(double scale, bool immediate);
  void FadeIn();
  void FadeOut();
  bool IsBar() const { return isBar_; }
  void SetEndBar(bool endBar);
  // Stacking order of the item, kept for an item made later.
  void SetZ(int z);
  void SetShowLabel(bool show);
  // Shown or hidden at once (immediate) or by a fade.
  void Show(bool immediate);
  void Hide(bool immediate);
  const std::string& Label() const { return label_; }
  // GetX and GetRightEdge of the base, in whole pixels, from the line's own
  // geometry (zoom steps read every line).
  int X() const { return qRound(x_); }
  int RightEdge() const { return qRound(x_) + width_; }

  // Whether the line, where it should stand or where its item still stands,
  // reaches into [left, right] (pixels of the bar row).
  bool Reaches(double left, double right) const;
  bool IsLive() const { return live_; }
  // Going live brings the item up to date at once.
  void SetLive(bool live);

 private:
  enum class Shown { shown, hidden };

  // The item of a line that goes live for the first time, as the line stands.
  void MakeItem_();
  void Place_();
  void WriteShown_(bool shown);
  void WriteShowLabel_();

  QQmlEngine* engine_ = nullptr;
  std::unique_ptr<QmlController> holder_;
  QPointer<QObject> parentItem_;
  QPointer<QQuickItem> item_;
  int z_ = 0;
  double scale_ = 1.0;
  double x_ = 0;
  int width_ = 0;
  bool isBar_ = true;
  bool endBar_ = false;
  bool live_ = false;
  // A fade was started since the item was made or reset.
  bool faded_ = false;
  int basePosition_ = 0;
  std::string label_;
  double beatThreshold_ = 1.0;
  // What the thinning wants.
  bool showLabel_ = true;
  Shown shown_ = Shown::shown;
  // What the item was last given; a new item is drawn, fully opaque, at x 0.
  std::optional<bool> itemShowLabel_;
  bool itemShown_ = true;
  double itemX_ = 0;
  double itemScale_ = 1.0;
};

}  // namespace vell::qt
