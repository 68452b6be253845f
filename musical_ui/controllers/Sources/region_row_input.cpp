/*
 * Turns the mouse events of a whole timeline row into hover, click and drag effects on the region
 * under the pointer, reaching that region through its child items, its QML properties and
 * functions called by name. A press chooses pressed_ and part_, the moves after it work on that
 * pair without a new search, and a release or a lost grab clears the press. Hover comes in through
 * a separate item beneath the row and is ignored while a press is held, so both paths can share
 * part_ and lit_.
 */
#include "region_row_input.h"

#include <QColor>
#include <QCursor>
#include <QGuiApplication>
#include <QHoverEvent>
#include <QMouseEvent>
#include <QStyleHints>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace vell::qt {

namespace {

constexpr double kHandleWidth = 3;

// The QML engine adds a suffix to the type name, so only the prefix is compared; sizeof kType - 1
// leaves out the terminating null. Renaming TimeRegion.qml means changing kType too.
bool IsRegion(const QQuickItem* item) {
  static const char kType[] = "TimeRegion_QMLTYPE";
  return std::strncmp(item->metaObject()->className(), kType, sizeof kType - 1) == 0;
}

// TimeRegion.qml declares its right handle, then its left one, before anything else.
QQuickItem* RightHandle(const QQuickItem* region) { return region->childItems().value(0); }
// value() gives null for a missing child. SpanContains turns such a region away, so PartAt, which
// runs on what RegionAt found, can count on both handles.
QQuickItem* LeftHandle(const QQuickItem* region) { return region->childItems().value(1); }

// Whether `item` or an item inside it takes a left press at `rowPoint`.
bool TakesPressAt(const QQuickItem* row, QQuickItem* item, QPointF rowPoint) {
  // An invisible item hides its children as well, so the whole subtree is skipped.
  if (!item->isVisible()) return false;
  if (item->isEnabled() && (item->acceptedMouseButtons() & Qt::LeftButton) &&
      item->contains(item->mapFromItem(row, rowPoint)))
    return true;
  // Children are searched even when the point lies outside the item itself, since a child may
  // stand beyond its parent's bounds.
  const QList<QQuickItem*> children = item->childItems();
  return std::any_of(children.begin(), children.end(),
                     [&](QQuickItem* child) { return TakesPressAt(row, child, rowPoint); });
}

}  // namespace

// Beneath the row, where the hover comes when nothing of the row takes it.
class RegionRowHover : public QQuickItem {
 public:
  explicit RegionRowHover(RegionRowInput* input) : QQuickItem(input->parentItem()), input_(input) {
    setObjectName(QStringLiteral("regionRowHover"));
    setAcceptHoverEvents(true);
    // A sibling of the row, not its child, so a negative z puts it beneath everything the row
    // holds.
    setZ(-1);
  }

 protected:
  void hoverEnterEvent(QHoverEvent* event) override { hoverMoveEvent(event); }
  void hoverMoveEvent(QHoverEvent* event) override {
    // During a press the region's lighting belongs to mouseMoveEvent, which follows the pressed
    // region and not the one under the pointer.
    if (!input_->pressed_) input_->Hover(event->position());
  }
  void hoverLeaveEvent(QHoverEvent*) override {
    if (input_->pressed_) return;
    input_->Unhover();
    unsetCursor();
  }

 private:
  RegionRowInput* input_;
};

RegionRowInput::RegionRowInput(QQuickItem* row) : QQuickItem(row->parentItem()), row_(row) {
  setObjectName(QStringLiteral("regionRowInput"));
  setAcceptedMouseButtons(Qt::LeftButton);
  hover_ = new RegionRowHover(this);
  hover_->setParent(this);  // goes with the input, though it stands beneath the row
  QQuickItem* frame = parentItem();
  connect(frame, &QQuickItem::widthChanged, this, &RegionRowInput::FillParent);
  connect(frame, &QQuickItem::heightChanged, this, &RegionRowInput::FillParent);
  FillParent();
}

void RegionRowInput::FillParent() {
  setSize(parentItem()->size());
  hover_->setSize(parentItem()->size());
}

// Half-open, and as wide as the body and both handles together. With a width of 100, the left
// handle at 0 and the right one at 120, the span is 0 up to but not including 123.
bool RegionRowInput::SpanContains(QQuickItem* region, QPointF point) {
  if (point.y() < 0 || point.y() >= region->height()) return false;
  const QQuickItem* right = RightHandle(region);
  const QQuickItem* left = LeftHandle(region);
  if (!right || !left) return false;
  const double from = std::min({0.0, left->x(), right->x()});
  const double to = std::max({region->width(), left->x() + kHandleWidth, right->x() + kHandleWidth});
  return point.x() >= from && point.x() < to;
}

QQuickItem* RegionRowInput::RegionAt(QPointF rowPoint) const {
  // The item that paints topmost there: highest z, and of equal z the later one.
  QQuickItem* top = nullptr;
  double topZ = 0;
  const QList<QQuickItem*> children = row_->childItems();
  for (QQuickItem* child : children) {
    // Equal z is not skipped: the later sibling paints over the earlier one and must replace it as
    // top.
    if (!child->isVisible() || (top && child->z() < topZ)) continue;
    const bool hit = IsRegion(child) ? SpanContains(child, rowPoint - child->position())
                                     : TakesPressAt(row_, child, rowPoint);
    if (!hit) continue;
    top = child;
    topZ = child->z();
  }
  // Something other than a region on top yields null, even with a region right below it, so the
  // press is left to that item.
  return top && IsRegion(top) ? top : nullptr;
}

// The left handle is tested first and wins where the two overlap: with left at 0 and right at 1, x
// = 2 gives -1 and x = 3 gives 1.
int RegionRowInput::PartAt(QQuickItem* region, double x) {
  const double left = LeftHandle(region)->x();
  const double right = RightHandle(region)->x();
  if (x >= left && x < left + kHandleWidth) return -1;
  if (x >= right && x < right + kHandleWidth) return 1;
  return 0;
}

// The body lightens under the pointer; an editable region's handles do not.
void RegionRowInput::Light(QQuickItem* region, bool lighter) {
  // Lightening starts from baseColor, not from the current color, so repeated calls do not add up.
  const QColor base = region->property("baseColor").value<QColor>();
  region->setProperty("color", lighter ? base.lighter(130) : base);
}

void RegionRowInput::Hover(QPointF point) {
  const QPointF rowPoint = mapToItem(row_, point);
  QQuickItem* region = RegionAt(rowPoint);
  // Must come before hovered_ is replaced: the old region gets its own color back and lit_ is
  // reset for the new one.
  if (region != hovered_) Unhover();
  if (!region) {
    hover_->unsetCursor();
    return;
  }
  hovered_ = region;
  const double x = rowPoint.x() - region->x();
  part_ = PartAt(region, x);
  const bool editable = region->property("editable").toBool();
  // A handle can stand outside the body, where the x range keeps the body unlit. On a region that
  // is not editable, a handle within the body counts as body.
  const bool lighter = x >= 0 && x < region->width() && (part_ == 0 || !editable);
  if (lighter != lit_) Light(region, lighter);
  lit_ = lighter;
  hover_->setCursor(part_ == 0 ? Qt::PointingHandCursor : editable ? Qt::SplitHCursor : Qt::ArrowCursor);
  QMetaObject::invokeMethod(region, "place");
}

void RegionRowInput::Unhover() {
  // hovered_ is a QPointer, so a region destroyed since the last hover reads as null here.
  if (hovered_) Light(hovered_, false);
  hovered_ = nullptr;
  lit_ = false;
}

void RegionRowInput::mousePressEvent(QMouseEvent* event) {
  QQuickItem* region =
      event->button() == Qt::LeftButton ? RegionAt(mapToItem(row_, event->position())) : nullptr;
  if (!region) {
    event->ignore();
    return;
  }
  // A press can arrive without a hover on this region before it, for instance where a label took
  // the hover; this sets hovered_ and lit_ as a hover would have.
  if (region != hovered_) Hover(event->position());
  pressed_ = region;
  // Worked out again because Hover is skipped for a region already hovered, and the pointer may
  // have moved since.
  part_ = PartAt(region, mapToItem(region, event->position()).x());
  const bool editable = region->property("editable").toBool();
  hover_->setCursor(part_ == 0 ? Qt::PointingHandCursor : editable ? Qt::SplitHCursor : Qt::ArrowCursor);
  inside_ = true;
  moved_ = overThreshold_ = dragging_ = doubleClick_ = false;
  pressScene_ = event->scenePosition();
  // Keeps an ancestor such as a Flickable from taking over the mouse in mid-drag.
  setKeepMouseGrab(true);
  event->accept();
  emit PressChanged(region, true);
}

void RegionRowInput::mouseMoveEvent(QMouseEvent* event) {
  QQuickItem* region = pressed_;
  if (!region) {
    event->ignore();
    return;
  }
  // Entering and leaving while the button is down, as the pointer stood before this move.
  const bool inside = SpanContains(region, mapToItem(region, event->position()));
  if (inside != inside_) {
    inside_ = inside;
    if (part_ == 0) Light(region, inside);
    lit_ = inside && part_ == 0;
  }
  if (region->property("editable").toBool()) {
    // The drag moves the body or the handle pressed: unsmoothed, it takes the
    // whole way from the press once past the threshold, from the move after the
    // one that passed it.
    QQuickItem* target = part_ < 0 ? LeftHandle(region) : part_ > 0 ? RightHandle(region) : region;
    QQuickItem* parent = target->parentItem();
    // Taken on the first move, before any setX, and kept in scene coordinates: the parent may
    // itself shift during the drag, so the start is mapped back into it on every move.
    if (!moved_) targetStartScene_ = parent->mapToScene(target->position());
    const double startLocal = parent->mapFromScene(pressScene_).x();
    const double here = parent->mapFromScene(event->scenePosition()).x();
    if (overThreshold_ && !dragging_) {
      dragging_ = true;
      region->setProperty("wasDragged", true);
      // A handle hidden under what lies above shows again with the region it drags.
      LeftHandle(region)->setVisible(true);
      RightHandle(region)->setVisible(true);
    }
    const double startX = parent->mapFromScene(targetStartScene_).x();
    const double dragX = startX + here - startLocal;
    const double targetX = target->x();
    if (dragging_) target->setX(dragX);
    // Stands after the dragging_ test, so crossing the threshold takes effect one move later. With
    // a threshold of 10 and a press at 100, a move to 111 only sets overThreshold_; the next, to
    // 112, shifts the target by the full 12.
    if (!overThreshold_ && targetX != dragX &&
        std::abs(dragX - startX) > QGuiApplication::styleHints()->startDragDistance())
      overThreshold_ = true;
    moved_ = true;
  }
  if (part_ == 0)
    QMetaObject::invokeMethod(region, "place");
  else if (dragging_)
    QMetaObject::invokeMethod(region, part_ > 0 ? "resizeRight" : "resizeLeft");
  event->accept();
}

void RegionRowInput::mouseReleaseEvent(QMouseEvent* event) {
  // A guarded copy, because pressed_ is cleared below and a receiver of PressChanged may delete
  // the region.
  QPointer<QQuickItem> region = pressed_;
  if (!region) {
    event->ignore();
    return;
  }
  const int part = part_;
  const bool dragged = dragging_;
  const bool click = !dragged && inside_ && !doubleClick_ && part == 0;
  // Cleared before anything is emitted, so an ungrab that follows finds no press and
  // PressChanged(false) is not sent twice.
  pressed_ = nullptr;
  dragging_ = overThreshold_ = moved_ = false;
  setKeepMouseGrab(false);
  event->accept();
  emit PressChanged(region, false);
  // A receiver may rebuild the row, and the region with it.
  if (dragged && region) QMetaObject::invokeMethod(region, "reportDrag", Q_ARG(QVariant, part));
  if (click && region) QMetaObject::invokeMethod(region, "clicked");
}

void RegionRowInput::mouseDoubleClickEvent(QMouseEvent* event) {
  if (!pressed_) {
    event->ignore();
    return;
  }
  // Stays set until the next press, so the release that ends the double click does not report a
  // click as well.
  doubleClick_ = true;
  event->accept();
  if (part_ == 0) QMetaObject::invokeMethod(pressed_, "doubleClicked");
}

// A grab lost in mid-press ends the press without reporting a click or a drag.
void RegionRowInput::mouseUngrabEvent() {
  if (QQuickItem* region = pressed_) emit PressChanged(region, false);
  pressed_ = nullptr;
  dragging_ = overThreshold_ = moved_ = false;
  setKeepMouseGrab(false);
}

}  // namespace vell::qt
