#pragma once

// vell::qt::TimeLineMarkerController: a marker of the edit log, or a read-only
// key, tempo or meter label (no event, never editable), drawn as a text label
// that collapses to a diamond when the next label of its row is too close.
// A kept label keeps its shown state: the thinning that ends every rebuild
// decides it for every label (the width of a label does not depend on it).

#include <string>

#include "vell_event_controller.h"

namespace vell::qt {

class TimeLineMarkerController : public VellEventController {
 public:
  static const char* const kItemUrl;

  TimeLineMarkerController(const cmn::VellEvent* event, bool editable, const std::string& label,
                           int basePosition, QQmlEngine* engine, QObject* parentItem);

  void SetLabelVisible(bool visible);
  void Reuse(const TimelineEntry& entry) override;
  const std::string& Label() const { return label_; }

 private:
  std::string label_;
  bool labelVisible_ = true;
};

}  // namespace vell::qt
