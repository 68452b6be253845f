#pragma once

// vell::qt::TimelineLabelMetrics: the width of a label item of the timeline
// (marker, key, tempo, meter) for its text, as the item itself computes it: the
// text's advance in the label's font + 5 px. Widths are kept per text, so a
// rebuild measures only texts it has not seen.
//
// Threads: GUI thread.

#include <QFont>
#include <QFontMetricsF>

#include <optional>
#include <string>
#include <unordered_map>

namespace vell::qt {

class TimelineLabelMetrics {
 public:
  // The font the label items draw their text in; a new font forgets every width.
  void SetFont(const QFont& font);
  double ItemWidth(const std::string& label);

 private:
  QFont font_;
  std::optional<QFontMetricsF> metrics_;
  std::unordered_map<std::string, double> widths_;
};

}  // namespace vell::qt
