/*
 * Drives a text label on the timeline row. The constructor hands label and position to the item
 * and connects its double clicks and two-integer drags to slots inherited from the base class,
 * whose last two drag arguments default to false. Reuse gives a hidden item to another entry: the
 * base resets the shared state first, then text and position follow.
 */
#include "timeline_marker_controller.h"

#include <QString>

#include "timeline_entries.h"

namespace vell::qt {

const char* const TimeLineMarkerController::kItemUrl =
    "qrc:/qt/qml/com/brindlewick/musical_ui/qml/TimeLineMarker.qml";

TimeLineMarkerController::TimeLineMarkerController(const cmn::VellEvent* event, bool editable,
                                                   const std::string& label, int basePosition,
                                                   QQmlEngine* engine, QObject* parentItem)
    : VellEventController(event, editable, engine, kItemUrl, parentItem), label_(label) {
  basePosition_ = basePosition;
  QObject* item = GetQmlObject();
  if (!item) return;
  item->setProperty("labelText", QString::fromStdString(label));
  item->setProperty("basePosition", basePosition);
  connect(item, SIGNAL(doubleClicked()), this, SLOT(DoubleClicked_()));
  connect(item, SIGNAL(dragged(int, int)), this, SLOT(Dragged_(int, int)));
}

void TimeLineMarkerController::Reuse(const TimelineEntry& entry) {
  VellEventController::Reuse(entry);
  QObject* item = GetQmlObject();
  if (!item) return;
  if (entry.label != label_) {
    label_ = entry.label;
    item->setProperty("labelText", QString::fromStdString(label_));
  }
  // Written every time, unlike the text, which is compared with label_ so that an unchanged one
  // costs no write.
  item->setProperty("basePosition", entry.unit);
}

void TimeLineMarkerController::SetLabelVisible(bool visible) {
  if (visible == labelVisible_) return;
  labelVisible_ = visible;
  if (QObject* item = GetQmlObject()) item->setProperty("visibleLabel", visible);
}

}  // namespace vell::qt
