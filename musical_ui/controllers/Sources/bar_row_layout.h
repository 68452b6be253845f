#pragma once

// vell::qt::BarRowLayout: what the timeline's bar row draws for one song, as plain
// data: a line per bar and beat below the song's length, in the index's order,
// each with its label, the width its item takes for that label and its place in
// timeline units. The double end bar at the length is not listed.
//
// MakeBarRowLayout touches no Qt object: a song change lays out a long song's
// thousands of lines on a thread of its own, and the window's thread only
// applies the result.
//
// Threads: any; a layout is handed over whole. Throws what the index throws.

#include <QFontMetricsF>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "tl/bars_beats.h"
#include "tl/timeline_sequence.h"

namespace vell::qt {

struct BarRowLine {
  std::string label;
  int width = 0;
  int basePosition = 0;
  bool isBar = true;
};

struct BarRowLayout {
  // The index the lines come from, and the length they stop at.
  std::shared_ptr<TL::TimelineSequence<TL::BarsBeats>> index;
  unsigned int songLength = 0;
  std::vector<BarRowLine> lines;
};

// `labelWidth` gives a line's item width for its label.
BarRowLayout MakeBarRowLayout(std::shared_ptr<TL::TimelineSequence<TL::BarsBeats>> index, unsigned int songLength,
                              double ticksPerUnit, const std::function<int(const std::string&)>& labelWidth);

// A line item's width for its label, in the label's font, as the item computes
// it: the label's advance, 3 px before it and 1 after.
int BarLabelWidth(const QFontMetricsF& metrics, const std::string& label);

}  // namespace vell::qt
