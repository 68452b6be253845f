/*
 * Writes the first reports of each text at once and folds the rest into a count that ReportIfDue
 * prints, with one mutex over both paths.
 */
#include "osc_error_report.h"

#include <iostream>

namespace vell::osc {

OscErrorReport::OscErrorReport(std::string counted) : counted_(std::move(counted)) {}

void OscErrorReport::Report(const std::string& text, const std::string& lines) {
  std::lock_guard<std::mutex> lock(mutex_);
  auto told = told_.find(text);
  // Once 32 texts are held a new one is not added, which bounds the map. Entries are not removed,
  // so a text gets its five direct reports only once in the object's life.
  if (told == told_.end() && told_.size() < kTextsToldApart) told = told_.emplace(text, 0).first;
  if (told != told_.end() && told->second < kFirstOfEachText) {
    ++told->second;
    std::cerr << lines << std::flush;
    return;
  }
  if (uncounted_++ == 0) since_ = std::chrono::steady_clock::now();
  last_ = text;
}

void OscErrorReport::ReportIfDue() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (uncounted_ == 0 || std::chrono::steady_clock::now() - since_ < std::chrono::seconds(1)) return;
  std::cerr << uncounted_ << " " << counted_ << " in the last second, the last: " << last_ << "\n" << std::flush;
  uncounted_ = 0;
}

OscErrorReport& OscErrorReport::ForProcessing() {
  static OscErrorReport report("OSC commands that could not be processed");
  return report;
}

}  // namespace vell::osc
