#pragma once

// vell::qt::TimeLineGlyphController: a point event shown by a picture on the
// effects row (the OSC cues).

#include <QString>

#include "vell_event_controller.h"

namespace vell::qt {

class TimeLineGlyphController : public VellEventController {
 public:
  static const char* const kItemUrl;

  TimeLineGlyphController(const cmn::VellEvent* event, bool editable, int basePosition,
                          QQmlEngine* engine, QObject* parentItem, const QString& glyphPath,
                          bool oscEnabled);
  void Reuse(const TimelineEntry& entry) override;
};

}  // namespace vell::qt
