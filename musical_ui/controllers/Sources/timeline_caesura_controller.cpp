/*
 * Joins a caesura's QML item to the controller's slots and sets its place on the row, once when it
 * is made and again when it is reused for another entry.
 */
#include "timeline_caesura_controller.h"

#include "timeline_entries.h"

namespace vell::qt {

const char* const TimeLineCaesuraController::kItemUrl =
    "qrc:/qt/qml/com/brindlewick/musical_ui/qml/TimeLineCaesura.qml";

TimeLineCaesuraController::TimeLineCaesuraController(const cmn::VellEvent* event, bool editable,
                                                     int basePosition, QQmlEngine* engine,
                                                     QObject* parentItem)
    : VellEventController(event, editable, engine, kItemUrl, parentItem) {
  basePosition_ = basePosition;
  QObject* item = GetQmlObject();
  if (!item) return;
  // Connected by name at run time, as signals declared in QML have no C++ member to point to. A
  // signature that differs from the QML one still compiles and only logs a warning.
  connect(item, SIGNAL(doubleClicked()), this, SLOT(DoubleClicked_()));
  connect(item, SIGNAL(dragged(int, int)), this, SLOT(Dragged_(int, int)));
  item->setProperty("basePosition", basePosition);
}

void TimeLineCaesuraController::Reuse(const TimelineEntry& entry) {
  VellEventController::Reuse(entry);
  if (QObject* item = GetQmlObject()) item->setProperty("basePosition", entry.unit);
}

}  // namespace vell::qt
