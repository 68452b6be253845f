#include "timeregion_controller.h"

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
  return found == colours.end() ? std::string("#cccccc") : found->second;
}

TimeRegionController::TimeRegionController(const cmn::VellEvent* event, bool editable,
                                           const std::string& /*name*/, int basePosition,
                                           int baseWidth, int regionType, QQmlEngine* engine,
                                           QObject* parentItem)
    : VellEventController(event, editable, engine, kItemUrl, parentItem), regionType_(regionType) {
  basePosition_ = basePosition;
  QObject* item = GetQmlObject();
  if (!item) return;
  connect(item, SIGNAL(dragged(int, int, bool, bool)), this, SLOT(Dragged_(int, int, bool, bool)));
  connect(item, SIGNAL(doubleClicked()), this, SLOT(DoubleClicked_()));
  connect(this, SIGNAL(SetBasePosition(int)), item, SIGNAL(basePositionSet(int)));
  connect(this, SIGNAL(SetViewScale(double)), item, SIGNAL(viewScaleSet(double)));
  item->setProperty("baseWidth", baseWidth);
  emit SetBasePosition(basePosition);
  const QString colour = QString::fromStdString(TimeRegionColor(regionType));
  item->setProperty("baseColor", colour);
  baseColor_ = QColor(colour);
  const QMetaObject* meta = item->metaObject();
  colorProperty_ = meta->property(meta->indexOfProperty("color"));
  static const QMetaMethod colorChanged =
      staticMetaObject.method(staticMetaObject.indexOfSlot("ColorChanged_()"));
  connect(item, colorProperty_.notifySignal(), this, colorChanged);
}

void TimeRegionController::Reuse(const TimelineEntry& entry) {
  VellEventController::Reuse(entry);
  QObject* item = GetQmlObject();
  if (!item) return;
  item->setProperty("baseWidth", entry.widthUnits);
  emit SetBasePosition(entry.unit);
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
  colorChanged_ = false;
}

}  // namespace vell::qt

namespace vell::qt {

void TimeRegionController::ApplyViewScale(double scale) {
  if (scale == appliedScale_) return;
  appliedScale_ = scale;
  emit SetViewScale(scale);
}

}  // namespace vell::qt
