#include "timeline_caesura_controller.h"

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
  connect(item, SIGNAL(doubleClicked()), this, SLOT(DoubleClicked_()));
  connect(item, SIGNAL(dragged(int, int)), this, SLOT(Dragged_(int, int)));
  item->setProperty("basePosition", basePosition);
}

}  // namespace vell::qt
