#pragma once

// vell::qt::TimelineEntries: everything the timeline's rows draw for the current
// song, one entry per edit, marker, key, tempo, meter and OSC cue, whether or not
// it has an item at the moment. Each row holds its entries in the order a build
// makes their items, which is also the stacking order of items of equal z.
//
// An entry keeps what its item shows (position, width, label, colour type,
// editable and selected flags) and, for the label kinds, its label width in
// pixels from cached font metrics, so that labels are thinned and items culled
// without items.
//
// Entries of events point into the player's edit log: they are valid until the
// log changes, and Clear() comes first.
//
// Threads: GUI thread. Build() passes on what the song log throws.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace CL {
class SongLog;
}
namespace TL {
class Timeline;
}
namespace cmn {
class VellEvent;
}

namespace vell::qt {

class TimelineLabelMetrics;
class VellEventController;

enum class TimelineRow : unsigned char { key, tempo, meter, markers, edits, effects };
constexpr size_t kTimelineRowCount = 6;

struct TimelineEntry {
  enum class Kind : unsigned char { region, caesura, marker, key, tempo, meter, glyph };

  Kind kind = Kind::region;
  const cmn::VellEvent* event = nullptr;  // null for key, tempo and meter labels
  std::string label;                      // the label kinds' text
  int unit = 0;                           // position in timeline units
  int widthUnits = 0;                     // regions
  int regionType = 0;                     // regions: selects the colour
  bool editable = false;
  bool selected = false;
  bool labelVisible = true;  // label kinds: the label shows, else the diamond
  // Regions: whether each 3-px handle shows a pixel of its own; one that does not
  // is not drawn.
  bool leftHandleShown = true;
  bool rightHandleShown = true;
  double labelWidth = 0;     // label kinds: the item's width in pixels
  int nextOfList = -1;       // label kinds: the next entry of the same list in the row
  VellEventController* item = nullptr;  // the entry's item while it has one

  bool IsLabel() const {
    return kind == Kind::marker || kind == Kind::key || kind == Kind::tempo || kind == Kind::meter;
  }
};

class TimelineEntries {
 public:
  using Row = std::vector<TimelineEntry>;

  // The entries of the song's log and timeline; events get the edit permission
  // as their editable flag.
  void Build(const CL::SongLog* log, const TL::Timeline& timeline, bool editable,
             TimelineLabelMetrics& metrics);
  void Clear();

  Row& operator[](TimelineRow row) { return rows_[static_cast<size_t>(row)]; }
  std::array<Row, kTimelineRowCount>& Rows() { return rows_; }
  size_t Count() const;

  template <typename Function>
  void ForEach(Function&& function) {
    for (Row& row : rows_)
      for (TimelineEntry& entry : row) function(entry);
  }

 private:
  std::array<Row, kTimelineRowCount> rows_;
};

}  // namespace vell::qt
