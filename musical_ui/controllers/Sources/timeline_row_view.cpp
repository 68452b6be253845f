#include "timeline_row_view.h"

#include <QVariant>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>
#include <set>
#include <string>
#include <unordered_set>

namespace vell::qt {

namespace {

using Kind = TimelineEntry::Kind;

// What the item documents draw around their position, in pixels.
constexpr double kDiamondReach = 5.657;  // half the diagonal of the 8-px square turned 45 degrees
constexpr double kCaesuraWidth = 11;
constexpr double kGlyphReach = 10;  // the 20-px glyph is centred on its position
constexpr double kHandleWidth = 3;  // a region's edge handles, drawn even when it is narrower
constexpr int kLabelGap = 10;

// Regions are drawn at 0.7 opacity: under three others one lets through 0.3^3,
// under 3 %, of its colour; their handles at 0.7 of that, and under six handles
// (0.51^6) one lets through about as little. Counted as two a region, one a handle.
constexpr int kHidingThatHides = 6;

enum class Shape { band, caesura, glyph, text, diamond };

// An item's x and width as whole pixels, the way the items report them.
int Pixel(double value) { return QVariant(value).toInt(); }

double ZOf(const TimelineEntry& entry) {
  switch (entry.kind) {
    case Kind::region:
    case Kind::caesura:
      return entry.unit;
    case Kind::glyph:
      return 5000;
    default:
      return 16000;
  }
}

int EndUnitOf(const TimelineEntry& entry) {
  return entry.kind == Kind::region ? entry.unit + entry.widthUnits : entry.unit;
}

struct Drawn {
  size_t index;
  double left, right;
  Shape shape;
  double z;
};

Drawn DrawnOf(const TimelineEntry& entry, size_t index, double scale) {
  const double x = entry.unit * scale;
  switch (entry.kind) {
    case Kind::region: {
      const double width = entry.widthUnits * scale;
      return {index, x + std::min(0.0, width - kHandleWidth), x + std::max(width, kHandleWidth),
              Shape::band, ZOf(entry)};
    }
    case Kind::caesura:
      return {index, x, x + kCaesuraWidth, Shape::caesura, ZOf(entry)};
    case Kind::glyph:
      return {index, x - kGlyphReach, x + kGlyphReach, Shape::glyph, ZOf(entry)};
    default:
      if (entry.labelVisible) return {index, x, x + entry.labelWidth, Shape::text, ZOf(entry)};
      return {index, x - kDiamondReach, x + kDiamondReach, Shape::diamond, ZOf(entry)};
  }
}

void Thin(TimelineEntries::Row& row, TimelineEntry& entry, double scale) {
  if (entry.nextOfList < 0) {
    entry.labelVisible = true;
    return;
  }
  const TimelineEntry& next = row[static_cast<size_t>(entry.nextOfList)];
  const int rightEdge = Pixel(entry.unit * scale) + Pixel(entry.labelWidth);
  entry.labelVisible = rightEdge + kLabelGap < Pixel(next.unit * scale);
}

}  // namespace

void TimelineRowView::Index(const TimelineEntries::Row& row) {
  byStart_.resize(row.size());
  std::iota(byStart_.begin(), byStart_.end(), size_t{0});
  std::stable_sort(byStart_.begin(), byStart_.end(),
                   [&row](size_t a, size_t b) { return row[a].unit < row[b].unit; });
  furthestEnd_.resize(row.size());
  int furthest = std::numeric_limits<int>::min();
  widestLabel_ = 0;
  for (size_t k = 0; k < byStart_.size(); ++k) {
    const TimelineEntry& entry = row[byStart_[k]];
    furthest = std::max(furthest, EndUnitOf(entry));
    furthestEnd_[k] = furthest;
    if (entry.IsLabel()) widestLabel_ = std::max(widestLabel_, entry.labelWidth);
  }
}

std::vector<size_t> TimelineRowView::Shown(TimelineEntries::Row& row, double scale, double left,
                                           double right,
                                           const std::function<bool(const TimelineEntry&)>& pinned) {
  std::vector<size_t> shown;
  if (row.empty() || byStart_.size() != row.size() || !(scale > 0) || right < left) return shown;

  // Everything that may reach the stretch: what starts before its right end (an
  // item reaches at most kGlyphReach left of its position) and ends after its left
  // end (at most the widest label, a caesura or a handle right of its end).
  const double reachRight = std::max({widestLabel_, kCaesuraWidth, kHandleWidth});
  const double lowestEnd = std::floor((left - reachRight) / scale);
  const double highestStart = std::ceil((right + kGlyphReach) / scale);
  const auto from = std::lower_bound(furthestEnd_.begin(), furthestEnd_.end(), lowestEnd);
  std::vector<Drawn> drawn;
  for (size_t k = static_cast<size_t>(from - furthestEnd_.begin());
       k < byStart_.size() && row[byStart_[k]].unit <= highestStart; ++k) {
    const size_t index = byStart_[k];
    TimelineEntry& entry = row[index];
    if (entry.IsLabel()) Thin(row, entry, scale);
    const Drawn item = DrawnOf(entry, index, scale);
    if (item.right >= left && item.left <= right) drawn.push_back(item);
  }

  // From the top of the stack down.
  std::sort(drawn.begin(), drawn.end(), [](const Drawn& a, const Drawn& b) {
    return a.z != b.z ? a.z > b.z : a.index > b.index;
  });
  // Regions: how much the kept regions above hide of each pixel column, two for
  // each region drawn there, one left of the song's start.
  const long firstColumn = static_cast<long>(std::floor(left));
  const long columns = static_cast<long>(std::floor(right)) - firstColumn + 1;
  std::vector<unsigned char> hidden(static_cast<size_t>(columns), 0);
  std::vector<unsigned char> solid(static_cast<size_t>(columns), 0);
  const long songStart = -firstColumn;
  auto column = [&](double x) {
    return std::clamp(static_cast<long>(std::floor(x)) - firstColumn, 0L, columns - 1);
  };
  // Other shapes: one of a look per pixel column, where the kept one draws what
  // those under it would.
  std::unordered_set<uint64_t> looks;
  std::set<std::pair<long, std::string>> texts;

  for (const Drawn& item : drawn) {
    const TimelineEntry& entry = row[item.index];
    bool keep = pinned && pinned(entry);
    const long at = static_cast<long>(std::floor(entry.unit * scale));
    if (item.shape == Shape::band) {
      // The renderer puts a rectangle on the pixel its left edge rounds to (a half
      // rounds up): a region starting in the right half of a column draws nothing
      // there and hides nothing there. Left of the song's start only the first
      // regions' handles are drawn, at 0.7 of a region's opacity: there a region
      // hides half as much.
      const long last = column(std::ceil(item.right) - 1);
      const long first = std::min(last, column(std::floor(item.left + 0.5)));
      for (long c = first; !keep && c <= last; ++c) keep = hidden[static_cast<size_t>(c)] < kHidingThatHides;
      if (keep) {
        // A handle shows nothing of its own where the bodies of wide regions above
        // hide all of its columns (and one more on each side, as the renderer may
        // round it either way) within the stretch.
        auto hiddenThroughout = [&](double handleLeft) {
          const long from = static_cast<long>(std::floor(handleLeft + 0.5)) - 1 - firstColumn;
          if (from < 0 || from + static_cast<long>(kHandleWidth) + 1 >= columns) return false;
          for (long c = from; c <= from + static_cast<long>(kHandleWidth) + 1; ++c)
            if (solid[static_cast<size_t>(c)] < kHidingThatHides) return false;
          return true;
        };
        TimelineEntry& region = row[item.index];
        const double x = region.unit * scale, width = region.widthUnits * scale;
        const bool selected = region.selected || (pinned && pinned(region));
        region.leftHandleShown = selected || !hiddenThroughout(x);
        region.rightHandleShown = selected || !hiddenThroughout(x + std::round(width - kHandleWidth));
        // Only the inner columns of a body wider than both handles count there: its
        // edges and a narrow region's handles let more through than its body does.
        if (width >= 2 * kHandleWidth)
          for (long c = std::max(first + 1, songStart); c < last; ++c) {
            unsigned char& hiding = solid[static_cast<size_t>(c)];
            hiding = static_cast<unsigned char>(std::min(255, hiding + 2));
          }
      }
      if (keep)
        for (long c = first; c <= last; ++c) {
          unsigned char& hiding = hidden[static_cast<size_t>(c)];
          hiding = static_cast<unsigned char>(std::min(255L, hiding + (c < songStart ? 1L : 2L)));
        }
    } else if (item.shape == Shape::text) {
      keep = texts.emplace(at, entry.label).second || keep;
    } else {
      const uint64_t look = (static_cast<uint64_t>(item.shape) << 40) ^ static_cast<uint64_t>(at + (1L << 39));
      keep = looks.insert(look).second || keep;
    }
    if (keep) shown.push_back(item.index);
  }
  std::sort(shown.begin(), shown.end());
  return shown;
}

}  // namespace vell::qt
