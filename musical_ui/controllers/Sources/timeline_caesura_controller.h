#pragma once

// vell::qt::TimeLineCaesuraController: a caesura drawn as its glyph on the
// edits row.

#include "vell_event_controller.h"

namespace vell::qt {

class TimeLineCaesuraController : public VellEventController {
  Q_OBJECT

 public:
  static const char* const kItemUrl;

  TimeLineCaesuraController(const cmn::VellEvent* event, bool editable, int basePosition,
                            QQmlEngine* engine, QObject* parentItem);
  void Reuse(const TimelineEntry& entry) override;
};

}  // namespace vell::qt
