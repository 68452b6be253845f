#include "timeline_label_metrics.h"

#include <QString>

namespace vell::qt {

namespace {

// A show's labels are few beside this; past it the texts of songs long gone go.
constexpr size_t kMostKeptWidths = 250000;

}  // namespace

void TimelineLabelMetrics::SetFont(const QFont& font) {
  if (metrics_ && font == font_) return;
  font_ = font;
  metrics_.emplace(font);
  widths_.clear();
}

double TimelineLabelMetrics::ItemWidth(const std::string& label) {
  if (!metrics_) metrics_.emplace(font_);
  const auto found = widths_.find(label);
  if (found != widths_.end()) return found->second;
  if (widths_.size() >= kMostKeptWidths) widths_.clear();
  const double width = metrics_->horizontalAdvance(QString::fromStdString(label)) + 5;
  widths_.emplace(label, width);
  return width;
}

}  // namespace vell::qt
