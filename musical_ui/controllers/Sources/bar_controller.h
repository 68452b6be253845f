#pragma once

// vell::qt::BarController: one bar or beat line of the timeline's bar row (a
// TimeBar item, owned, deleted later with the controller). Beat lines are
// hidden below a view scale of 1.0; when the zoom crosses it they fade.
//
// The controller remembers what it last asked of its item (label shown, line
// shown or hidden) and skips repeating it, so a zoom step costs one property
// write per line that changes rather than per line. It places the item itself
// (x = basePos x viewScale) and keeps the line's geometry, so the thinning of a
// zoom step reads no item and evaluates no binding.

#include <QPointer>
#include <QQuickItem>

#include <optional>
#include <string>

#include "qml_controller.h"

class QQmlEngine;

namespace vell::qt {

class BarController : public QmlController {
 public:
  static const char* const kItemUrl;

  BarController(const std::string& label, int basePosition, bool isBar, double viewScale,
                QQmlEngine* engine, QObject* parentItem);
  ~BarController() override;

  // Makes the line another one, as a new line of that label, position and kind at
  // this scale would be (no fade running, label shown, not the end bar): a song
  // load rewrites what differs instead of making every line again.
  void Reset(const std::string& label, int basePosition, bool isBar, double viewScale);
  void ApplyViewScale(double scale, bool immediate);
  void FadeIn();
  void FadeOut();
  bool IsBar() const { return isBar_; }
  void SetEndBar(bool endBar);
  void SetShowLabel(bool show);
  // Shown or hidden at once (immediate) or by a fade.
  void Show(bool immediate);
  void Hide(bool immediate);
  const std::string& Label() const { return label_; }
  // GetX and GetRightEdge of the base, in whole pixels, from the line's own
  // geometry (zoom steps read every line).
  int X() const { return qRound(x_); }
  int RightEdge() const { return qRound(x_) + width_; }

 private:
  enum class Shown { unknown, shown, hidden };

  void Place_();
  // The item's width follows its label; measured when the label changes.
  void MeasureWidth_();

  QPointer<QQuickItem> item_;
  double scale_ = 1.0;
  double x_ = 0;
  int width_ = 0;
  bool isBar_ = true;
  bool endBar_ = false;
  // A fade was started since the item was made or reset.
  bool faded_ = false;
  int basePosition_ = 0;
  std::string label_;
  double beatThreshold_ = 1.0;
  std::optional<bool> showLabel_;
  // A new item is drawn, fully opaque.
  Shown shown_ = Shown::shown;
};

}  // namespace vell::qt
