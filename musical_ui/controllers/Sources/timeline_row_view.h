#pragma once

// vell::qt::TimelineRowView: which entries of one timeline row get an item at a
// view scale, given the stretch of the row that is in view (plus a margin).
//
// An entry gets an item when its drawing reaches into that stretch and shows a
// pixel of its own there. From the top of a row's stack down (z, then build
// order), in whole pixel columns: a region gets none when every
// column it draws in (from the one its left edge rounds to, as the renderer
// draws it) is drawn in by three regions above it that have items (regions are
// drawn at 0.7 opacity: under three one lets through less than 3 % of its
// colour); a diamond, caesura or OSC glyph gets none when one of its shape above
// it stands in the same pixel column, and a shown label when one of the same
// text does. So a row makes no more than a few items per pixel column, however
// many events crowd it, and the topmost item of every pixel has one: a click,
// double click or drag lands on what it lands on with one item per event, to
// within the pixel. Selected entries and entries whose item is being dragged
// always keep theirs. Left of the song's start, where only the first regions'
// handles are drawn, a region counts half. A region with an item leaves out
// each 3-px handle whose columns (and one more on each side) lie under the inner
// columns of three regions above it wider than both their handles; selected
// and dragged regions draw both.
//
// Label thinning follows the item geometry exactly (whole pixels, as the items
// report them): a label shows when the next label of its list starts more than
// 10 px after its right edge; the last of a list always shows.
//
// Threads: GUI thread.

#include <cstddef>
#include <functional>
#include <vector>

#include "timeline_entries.h"

namespace vell::qt {

class TimelineRowView {
 public:
  // Indexes the row's entries by position; after every build of the row.
  void Index(const TimelineEntries::Row& row);
  // Thins the labels that reach the stretch [left, right] (row pixels) and returns,
  // in build order, the entries that get an item there.
  std::vector<size_t> Shown(TimelineEntries::Row& row, double scale, double left, double right,
                            const std::function<bool(const TimelineEntry&)>& pinned);

 private:
  // Entries by start unit, and the furthest end (in units) of each prefix of them,
  // so that the entries reaching a stretch are found without a walk over the row.
  std::vector<size_t> byStart_;
  std::vector<int> furthestEnd_;
  double widestLabel_ = 0;
};

}  // namespace vell::qt
