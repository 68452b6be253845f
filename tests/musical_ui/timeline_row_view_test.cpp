// Which entries of a timeline row get an item: the stretch in view, the items
// that show no pixel of their own, the selection, and label thinning in whole
// pixels. Entries are made by hand; the rows' real items are tested with the
// timeline.

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "timeline_row_view.h"

namespace {

using vell::qt::TimelineEntry;
using vell::qt::TimelineEntries;
using Kind = TimelineEntry::Kind;

TimelineEntry Marker(int unit, double width = 40) {
  TimelineEntry entry;
  entry.kind = Kind::marker;
  entry.unit = unit;
  entry.labelWidth = width;
  return entry;
}

TimelineEntry Region(int unit, int widthUnits) {
  TimelineEntry entry;
  entry.kind = Kind::region;
  entry.unit = unit;
  entry.widthUnits = widthUnits;
  return entry;
}

// Labels follow each other in the order given.
TimelineEntries::Row Chained(TimelineEntries::Row row) {
  int previous = -1;
  for (size_t i = 0; i < row.size(); ++i) {
    if (!row[i].IsLabel()) continue;
    if (previous >= 0) row[static_cast<size_t>(previous)].nextOfList = static_cast<int>(i);
    previous = static_cast<int>(i);
  }
  return row;
}

std::vector<size_t> Shown(TimelineEntries::Row& row, double scale, double left, double right) {
  vell::qt::TimelineRowView view;
  view.Index(row);
  return view.Shown(row, scale, left, right, [](const TimelineEntry& entry) { return entry.selected; });
}

TEST(TimelineRowView, anEntryGetsAnItemWhenItReachesTheStretchAndShowsAPixelOfItsOwn) {
  auto markers = [](std::vector<int> units) {
    TimelineEntries::Row row;
    for (int unit : units) row.push_back(Marker(unit));
    return Chained(row);
  };
  auto regions = [](std::vector<std::pair<int, int>> spans) {
    TimelineEntries::Row row;
    for (auto [unit, width] : spans) row.push_back(Region(unit, width));
    return row;
  };
  struct Case {
    const char* what;
    TimelineEntries::Row row;
    double scale, left, right;
    std::vector<size_t> selected;
    std::vector<size_t> shown;
  };
  const std::vector<Case> cases = {
      {"a diamond reaches 5.66 px left of its position; a label starts at it",
       markers({0, 5, 505, 506, 2000}), 1.0, 0, 500, {}, {0, 1, 2}},
      {"nineteen diamonds in one pixel column: the top one; the last label shows its text",
       markers(std::vector<int>(20, 10)), 1.0, 0, 500, {}, {18, 19}},
      {"diamonds half a pixel apart: the top one of each pixel column",
       markers({0, 1, 2, 3, 3, 3, 60}), 0.5, 0, 500, {}, {1, 5, 6}},
      {"six equal regions: the top three",
       regions({{10, 30}, {10, 30}, {10, 30}, {10, 30}, {10, 30}, {10, 30}}), 1.0, 0, 500, {}, {3, 4, 5}},
      {"a wide region under narrow ones still shows its right part",
       regions({{10, 100}, {10, 30}, {10, 30}, {10, 30}, {10, 30}}), 1.0, 0, 500, {}, {0, 2, 3, 4}},
      {"a region further right draws over: the one under it shows left of it",
       regions({{0, 50}, {10, 40}, {10, 40}, {10, 40}, {10, 40}}), 1.0, 0, 500, {}, {0, 2, 3, 4}},
      {"a region under three that start with it and end after it shows nothing",
       regions({{10, 20}, {10, 30}, {10, 30}, {10, 25}, {10, 40}}), 1.0, 0, 500, {}, {1, 2, 3, 4}},
      {"a region counts its 3-px handles, also when narrower than them",
       regions({{100, 0}, {102, 0}, {102, 0}, {102, 0}, {102, 0}}), 1.0, 0, 500, {}, {0, 2, 3, 4}},
      {"a region within a pixel of three others shows nothing of its own in whole pixels",
       regions({{10, 30}, {11, 30}, {11, 30}, {11, 30}, {11, 30}, {11, 30}}), 0.4, 0, 500, {}, {3, 4, 5}},
      {"only what lies in the stretch counts: columns beyond it are not the region's own",
       regions({{10, 400}, {10, 30}, {10, 30}, {10, 30}, {10, 30}}), 1.0, 0, 39, {}, {2, 3, 4}},
      {"a selected entry shows whatever lies over it", regions({{10, 30}, {10, 30}, {10, 30}, {10, 30}, {10, 30}}),
       1.0, 0, 500, {0}, {0, 2, 3, 4}},
      {"a selected diamond under others in its column", markers({10, 10, 10, 10, 300}), 1.0, 0, 500, {0},
       {0, 2, 3, 4}},
      {"a region beyond the stretch does not show though selected", regions({{600, 10}}), 1.0, 0, 500, {0}, {}},
  };
  for (Case c : cases) {
    SCOPED_TRACE(c.what);
    for (size_t index : c.selected) c.row[index].selected = true;
    EXPECT_EQ(Shown(c.row, c.scale, c.left, c.right), c.shown);
  }
}

TEST(TimelineRowView, aLabelShowsWhenTheNextOfItsListStartsMoreThan10PxAfterItsWholePixelRightEdge) {
  struct Case {
    double scale;
    int next;          // the next marker's unit; the first stands at 0 with a 40.4-px item
    bool firstShows;
  };
  const Case cases[] = {{1.0, 51, true}, {1.0, 50, false}, {2.0, 26, true}, {2.0, 25, false}, {4.0, 13, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.next);
    TimelineEntries::Row row = Chained({Marker(0, 40.4), Marker(c.next)});
    Shown(row, c.scale, 0, 1000);
    EXPECT_EQ(row[0].labelVisible, c.firstShows);
    EXPECT_TRUE(row[1].labelVisible) << "the last of its list";
  }
  // Lists are apart: a key label is thinned against the next key, not the tempo between.
  TimelineEntries::Row row = {Marker(0), Marker(1), Marker(100)};
  row[1].kind = Kind::tempo;
  row[0].nextOfList = 2;
  Shown(row, 1.0, 0, 1000);
  EXPECT_TRUE(row[0].labelVisible);
}

// A kept region leaves out a 3-px handle that the bodies of wide regions above
// hide throughout: the region at 100, 20 px wide, has its handles at 100 and 117.
// (Its left handle never is: what lies above starts at or after it.)
TEST(TimelineRowView, aHandleIsLeftOutOnlyWhereTheBodiesOfWideRegionsAboveHideIt) {
  struct Case {
    const char* what;
    std::vector<std::pair<int, int>> above;  // start and width, each drawn over the region
    double right;                            // the stretch's right end
    bool selected;
    bool leftShown, rightShown;
  };
  const std::vector<Case> cases = {
      {"three wide bodies over the right handle", {{105, 40}, {105, 40}, {105, 40}}, 500, false, true, false},
      {"two wide bodies let it through", {{105, 40}, {105, 40}}, 500, false, true, true},
      {"three bodies whose edges lie on it", {{112, 6}, {112, 6}, {112, 6}}, 500, false, true, true},
      {"narrow regions over it count for nothing",
       {{114, 5}, {114, 5}, {114, 5}, {115, 5}, {115, 5}, {115, 5}, {116, 5}, {116, 5}, {116, 5}}, 500, false, true,
       true},
      {"a selected region draws both", {{105, 40}, {105, 40}, {105, 40}}, 500, true, true, true},
      {"a handle reaching out of the stretch is drawn", {{105, 40}, {105, 40}, {105, 40}}, 119, false, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TimelineEntries::Row row = {Region(100, 20)};
    row[0].selected = c.selected;
    for (auto [unit, width] : c.above) row.push_back(Region(unit, width));
    const std::vector<size_t> shown = Shown(row, 1.0, 0, c.right);
    ASSERT_FALSE(shown.empty());
    ASSERT_EQ(shown.front(), 0u) << "the region shows a pixel of its own";
    EXPECT_EQ(row[0].leftHandleShown, c.leftShown);
    EXPECT_EQ(row[0].rightHandleShown, c.rightShown);
  }
}

// However crowded, a row makes no more than a few items per pixel column in view.
TEST(TimelineRowView, aCrowdedRowMakesAFewItemsPerPixelColumnAtEveryScale) {
  TimelineEntries::Row diamonds, bands;
  for (int i = 0; i < 20000; ++i) {
    diamonds.push_back(Marker((i * 7) % 4800));
    bands.push_back(Region((i * 7) % 4800, 19 + i % 60));
  }
  diamonds = Chained(diamonds);
  for (double scale : {0.15, 1.0, 4.0}) {
    SCOPED_TRACE(scale);
    const double left = 300, right = 1500;
    const double columns = right - left + 1;
    EXPECT_LE(Shown(diamonds, scale, left, right).size(), columns + 20);
    EXPECT_LE(Shown(bands, scale, left, right).size(), 3 * (columns + 20));
    EXPECT_GT(Shown(bands, scale, left, right).size(), 0u);
  }
}

}  // namespace
