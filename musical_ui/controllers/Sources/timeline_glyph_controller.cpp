/*
 * Drives the QML item that draws one point event as a picture, wiring its signals and properties
 * once at construction and moving the same item to another entry on reuse.
 */
#include "timeline_glyph_controller.h"

#include "timeline_entries.h"

namespace vell::qt {

const char* const TimeLineGlyphController::kItemUrl =
    "qrc:/qt/qml/com/brindlewick/musical_ui/qml/TimeLineGlyph.qml";

TimeLineGlyphController::TimeLineGlyphController(const cmn::VellEvent* event, bool editable,
                                                 int basePosition, QQmlEngine* engine,
                                                 QObject* parentItem, const QString& glyphPath,
                                                 bool oscEnabled)
    : VellEventController(event, editable, engine, kItemUrl, parentItem) {
  basePosition_ = basePosition;
  QObject* item = GetQmlObject();
  // With no QML object the controller still exists, but nothing is connected or written.
  if (!item) return;
  connect(item, SIGNAL(doubleClicked()), this, SLOT(DoubleClicked_()));
  connect(item, SIGNAL(dragged(int, int)), this, SLOT(Dragged_(int, int)));
  item->setProperty("basePosition", basePosition);
  item->setProperty("enableOsc", oscEnabled);
  if (!glyphPath.isEmpty()) item->setProperty("glyphPath", glyphPath);
}

// Picture and OSC switch stay as constructed, which holds because TimelineItems::Make() gives
// every glyph the same ones.
void TimeLineGlyphController::Reuse(const TimelineEntry& entry) {
  VellEventController::Reuse(entry);
  if (QObject* item = GetQmlObject()) item->setProperty("basePosition", entry.unit);
}

}  // namespace vell::qt
