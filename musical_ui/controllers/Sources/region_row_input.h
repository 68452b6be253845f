#pragma once

// vell::qt::RegionRowInput: the pointer for every region (TimeRegion.qml) of one
// timeline row. A crowded row keeps thousands of regions; an input item each
// cost every one of them as much memory as its drawing, so the row takes the
// mouse for all of them instead.
//
// A press: the input stands over the row and looks for what an input item per
// region would have found there: the topmost of the row's items (by z, then
// order) that takes the mouse at the point, a region counting wherever its body
// or its 3-px edge handles are drawn. When that is a region it does what the
// region's own input did: the left handle over the right one over the body, a
// click or double click on the body, a drag that moves the body or a handle
// (editable regions only, past the drag threshold, unsmoothed). Otherwise (a
// caesura, a label, nothing) it lets the press through to what lies beneath.
//
// Hover: an item that takes hover keeps it from everything beneath, so the
// row's hover is taken beneath the row's items instead: wherever no caesura or
// label takes the pointer, the topmost region there lightens its body and the
// cursor tells what a press does. Over a caesura or label that a region is drawn
// over, the caesura or label shows the hover (a press there is the region's).
//
// A press is told (PressChanged) when it starts and when it ends, before the
// click or drag it makes is reported: the region's item must stay with its event
// until then, wherever the view goes meanwhile.
//
// Threads: GUI thread.

#include <QPointF>
#include <QPointer>
#include <QQuickItem>

namespace vell::qt {

class RegionRowInput : public QQuickItem {
  Q_OBJECT

 public:
  // Stands over `row`, filling `row`'s parent, which must hold nothing else; its
  // hover stands beneath `row`.
  explicit RegionRowInput(QQuickItem* row);

  // The region that takes a press at `rowPoint` (row coordinates), or null when
  // the topmost item there is not a region or nothing is there.
  QQuickItem* RegionAt(QPointF rowPoint) const;

 signals:
  void PressChanged(QQuickItem* region, bool pressed);

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void mouseUngrabEvent() override;

 private:
  // -1 the left handle, 1 the right one, 0 the body, at x in the region.
  static int PartAt(QQuickItem* region, double x);
  static bool SpanContains(QQuickItem* region, QPointF regionPoint);
  friend class RegionRowHover;
  // The pointer at `point` (this item's coordinates, which are the hover's) with
  // no button down.
  void Hover(QPointF point);
  void Unhover();
  void Light(QQuickItem* region, bool lighter);
  void FillParent();

  QQuickItem* row_;
  QQuickItem* hover_;
  QPointer<QQuickItem> hovered_;
  // The region a press is held on, and the part (as PartAt) it was pressed on.
  QPointer<QQuickItem> pressed_;
  int part_ = 0;
  bool lit_ = false;
  bool inside_ = false;
  bool moved_ = false;
  bool overThreshold_ = false;
  bool dragging_ = false;
  bool doubleClick_ = false;
  QPointF pressScene_;
  QPointF targetStartScene_;
};

}  // namespace vell::qt
