#pragma once

// vell::qt::TimeRegionController: a range edit (skip, vamp, cut, repeat,
// transposition, click, tempo scale) drawn as a coloured region whose colour
// follows its region type. Positions and widths are timeline units.

#include <QColor>
#include <QMetaProperty>

#include <map>
#include <string>

#include "vell_event_controller.h"

namespace vell::qt {

// Region colour by region type; a type without a row is drawn "#cccccc".
const std::map<int, std::string>& TimeRegionColors();
std::string TimeRegionColor(int regionType);

class TimeRegionController : public VellEventController {
  Q_OBJECT

 public:
  static const char* const kItemUrl;

  TimeRegionController(const cmn::VellEvent* event, bool editable, const std::string& name,
                       int basePosition, int baseWidth, int regionType, QQmlEngine* engine,
                       QObject* parentItem);

  int RegionType() const { return regionType_; }
  void Rebind(const cmn::VellEvent* event) override;
  void Reuse(const TimelineEntry& entry) override;
  // Also places the right handle.
  void ApplyViewScale(double scale) override;
  // Draws each handle or not; a region once dragged draws both.
  void ShowHandles(bool left, bool right);

 private:
  void Place_();

  int regionType_ = 0;
  // A kept region is reset to its base colour only when hovering changed it:
  // writing every kept region on every rebuild costs more than the rest of it.
  QMetaProperty colorProperty_;
  QColor baseColor_;
  bool colorChanged_ = false;

 private slots:
  void ColorChanged_() { colorChanged_ = true; }
};

}  // namespace vell::qt
