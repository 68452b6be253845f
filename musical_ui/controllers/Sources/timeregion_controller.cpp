/*
 * Draws a coloured band with two handles for a range of the timeline. Width, position and colour
 * go in as the item is created; after that, creation, reuse and a change of view scale each end in
 * Place_, which puts the right handle back at the edge. A notify signal records that the shown
 * colour has changed, and Rebind or Reuse then writes the base colour back.
 */
#include "timeregion_controller.h"

#include <QQuickItem>
#include <QString>

#include "timeline_entries.h"

namespace vell::qt {

const char* const TimeRegionController::kItemUrl =
    "qrc:/qt/qml/com/brindlewick/musical_ui/qml/TimeRegion.qml";

const std::map<int, std::string>& TimeRegionColors() {
  static const std::map<int, std::string> colours = {
      {0, "#DC143C"}, {1, "#6e3493"}, {2, "#DAA520"}, {3, "#00BFFF"},
      {4, "#0d6d97"}, {5, "#FFFF00"}, {6, "#3da893"}, {8, "#FF66CC"},
  };
  return colours;
}

std::string TimeRegionColor(int regionType) {
  const auto& colours = TimeRegionColors();
  const auto found = colours.find(regionType);
  // The table has no row for 7, so type 7 gets "#cccccc", as does a negative type.
  return found == colours.end() ? std::string("#cccccc") : found->second;
}

namespace {

QColor ColourOf(int regionType) { return QColor(QString::fromStdString(TimeRegionColor(regionType))); }

}  // namespace

TimeRegionController::TimeRegionController(const cmn::VellEvent* event, bool editable,
                                           const std::string& /*name*/, int basePosition,
                                           int baseWidth, int regionType, QQmlEngine* engine,
                                           QObject* parentItem)
    : VellEventController(event, editable, engine, kItemUrl, parentItem,
                          [&](QObject* item) {
                            // This runs while the base class is still being constructed, before
                            // regionType_ and baseColor_ exist, so it reads the constructor's
                            // parameters instead.
                            ItemProperty(item, "baseWidth").write(item, baseWidth);
                            ItemProperty(item, "basePosition").write(item, basePosition);
                            ItemProperty(item, "baseColor").write(item, ColourOf(regionType));
                          }),
      regionType_(regionType) {
  basePosition_ = basePosition;
  baseColor_ = ColourOf(regionType);
  QObject* item = GetQmlObject();
  if (!item) return;
  static const QMetaMethod dragged = OwnSlot("Dragged_(int,int,bool,bool)");
  static const QMetaMethod doubleClicked = OwnSlot("DoubleClicked_()");
  connect(item, ItemSignal(item, "dragged(int,int,bool,bool)"), this, dragged);
  connect(item, ItemSignal(item, "doubleClicked()"), this, doubleClicked);
  Place_();
  colorProperty_ = ItemProperty(item, "color");
  // OwnSlot searches the base class's meta object, which does not know this class's slot, so the
  // lookup goes through this class's own. Connecting after the first colour was written keeps that
  // write from counting as a change.
  static const QMetaMethod colorChanged =
      staticMetaObject.method(staticMetaObject.indexOfSlot("ColorChanged_()"));
  connect(item, colorProperty_.notifySignal(), this, colorChanged);
}

// The right handle stands at the region's right end; a drag moves it with the
// pointer until the region is placed again.
void TimeRegionController::Place_() {
  auto* item = qobject_cast<QQuickItem*>(GetQmlObject());
  if (!item) return;
  const QList<QQuickItem*> handles = item->childItems();
  // Reads the item's current width, so new width, position or scale must be written before the
  // call. At a width of 40 the handle goes to 37 and its 3 pixels end at the edge.
  if (!handles.isEmpty()) handles.front()->setX(item->width() - 3);
  ItemProperty(item, "xPos").write(item, item->x());
}

void TimeRegionController::ShowHandles(bool left, bool right) {
  auto* item = qobject_cast<QQuickItem*>(GetQmlObject());
  if (!item) return;
  // The right handle is the region's first child, the left one its second.
  const QList<QQuickItem*> handles = item->childItems();
  if (handles.size() < 2) return;
  // Stays true until the next Rebind, so hiding a covered handle cannot take it away during a
  // drag.
  const bool all = WasDragged();
  handles[0]->setVisible(all || right);
  handles[1]->setVisible(all || left);
}

void TimeRegionController::Reuse(const TimelineEntry& entry) {
  // The base calls the virtual Rebind, which may already write the previous entry's colour; a new
  // type sets the flag again below so that its own colour replaces it.
  VellEventController::Reuse(entry);
  QObject* item = GetQmlObject();
  if (!item) return;
  ItemProperty(item, "baseWidth").write(item, entry.widthUnits);
  ItemProperty(item, "basePosition").write(item, entry.unit);
  Place_();
  if (entry.regionType != regionType_) {
    regionType_ = entry.regionType;
    const QString colour = QString::fromStdString(TimeRegionColor(regionType_));
    item->setProperty("baseColor", colour);
    baseColor_ = QColor(colour);
    colorChanged_ = true;
  }
  if (colorChanged_) {
    colorProperty_.write(item, baseColor_);
    colorChanged_ = false;
  }
}

void TimeRegionController::Rebind(const cmn::VellEvent* event) {
  VellEventController::Rebind(event);
  // Hovering lightens the colour; a kept region starts from its base colour.
  if (!colorChanged_) return;
  if (QObject* item = GetQmlObject()) colorProperty_.write(item, baseColor_);
  // Cleared after the write, because the write can itself fire the notify signal and set the flag.
  colorChanged_ = false;
}

}  // namespace vell::qt

namespace vell::qt {

void TimeRegionController::ApplyViewScale(double scale) {
  // Tested before the base call, which updates appliedScale_ and would make every scale look
  // already applied.
  if (scale == appliedScale_) return;
  VellEventController::ApplyViewScale(scale);
  Place_();
}

}  // namespace vell::qt
