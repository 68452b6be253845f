#pragma once

// vell::qt::TimelineItems: the item controllers of the timeline's rows. Only the
// entries the rows show (TimelineRowView) have an item; Show() gives a row's
// shown entries theirs and takes the others' away.
//
// Where an item comes from:
// - an entry that had one keeps it;
// - in a rebuild, an item of the previous build made for an equal entry (same
//   kind, label, position, event value and editable flag, never moved by a drag)
//   comes back from the pool, pointed at the new event; what the rebuild leaves
//   in the pool is hidden and deleted later;
// - while the view scrolls or zooms, an item that another entry of its kind gave
//   up is hidden, kept and given to it (an item that was dragged is deleted
//   instead); a rebuild deletes the ones left over;
// - otherwise a new one is made, within the pass's budget (Budget): what a
//   zoom or scroll needs beyond it is made in the next passes.
// A row's items stand among its children in the entries' build order, which
// decides the stacking of items of equal z.
//
// Items are deleted later, so an item controller may go while it is still inside
// its own signal. Between RetireAll() and the next rebuild the items stay drawn
// but inert (no event, no click).
//
// Threads: GUI thread.

#include <QFont>
#include <QObject>

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "timeline_caesura_controller.h"
#include "timeline_entries.h"
#include "timeline_glyph_controller.h"
#include "timeline_marker_controller.h"
#include "timeregion_controller.h"

class QQmlEngine;
class QQuickItem;

namespace vell::qt {

struct DeleteLater {
  void operator()(QObject* object) const {
    if (object) object->deleteLater();
  }
};
template <typename T>
using LaterOwned = std::unique_ptr<T, DeleteLater>;

class TimelineItems {
 public:
  using Kind = TimelineEntry::Kind;

  TimelineItems() = default;
  ~TimelineItems();
  TimelineItems(const TimelineItems&) = delete;
  TimelineItems& operator=(const TimelineItems&) = delete;

  // Where items are made: the engine, the row items in TimelineRow order, the
  // OSC switch of the glyphs, and what connects a new item's signals.
  void Setup(QQmlEngine* engine, const std::array<QObject*, kTimelineRowCount>& rows, bool enableOsc,
             std::function<void(VellEventController*)> link);

  // The items shown, by kind (in row order, each row in build order).
  std::vector<VellEventController*> regions, caesuras, markers, keys, tempos, meters, glyphs;

  // Moves every item into the pool and makes it inert; entries forget their items.
  void RetireAll(TimelineEntries& entries);
  // What one pass may spend on items, and where it starts: bringing thousands of
  // items into view at once (a zoom from the whole song back to a close view, or
  // out again) would hold the GUI thread for seconds, so a pass gives items to
  // the entries nearest the view's centre and leaves the rest for the next
  // frames. A new item costs kMakeCost, an item given up before and given again
  // (written and drawn anew) kReuseCost, and an item that a zoom step keeps but
  // moves to the new scale kMoveCost: drawing it anew costs a frame about what
  // a reused one does, so a step that would move thousands of items moves those
  // nearest the centre and leaves the others for the next frames, and a crowded
  // view grows no faster than a frame can draw it while the zoom goes on. Items
  // kept by a rebuild cost nothing. Selected and held entries always get theirs.
  static constexpr size_t kMakeCost = 16;
  static constexpr size_t kReuseCost = 4;
  static constexpr size_t kMoveCost = 4;
  struct Budget {
    size_t left = 0;
    double centre = 0;   // row pixels
    size_t heldBack = 0;  // shown entries left without an item by this pass
  };
  // Charges the budget for the items of the rows' shown entries (indices in build
  // order, by row) that a pass at that scale moves, nearest the budget's centre
  // first; those it cannot pay for are given up, hidden rather than drawn where
  // the old scale put them, and their entries wait for an item as new ones do.
  // Before Show() of any row, so that new items come after.
  void LimitMoves(TimelineEntries& entries, const std::array<std::vector<size_t>, kTimelineRowCount>& shown,
                  double scale, Budget& budget);
  // Gives the row's shown entries (indices in build order) an item at that scale,
  // as far as the budget goes, and takes the others' away, but for held items
  // (pressed or dragged), which stay until the release or the next rebuild. In a
  // rebuild, items come from the pool.
  void Show(TimelineRow row, TimelineEntries::Row& entries, const std::vector<size_t>& wantedShown,
            double scale, bool rebuilding, Budget& budget);
  // After Show() of every row: the lists by kind.
  void CollectShown(TimelineEntries& entries);
  // Hides the items left in the pool and those given up for reuse, and deletes them later.
  void DiscardPool();
  void DiscardUnused();
  // Deletes every item at once (only outside the items' own signals).
  void DeleteAllNow();

  // The font of a label item's text, read from an item made for it.
  QFont LabelFont();

  size_t Count() const;
  template <typename Function>
  void ForEachEditItem(Function&& function) {
    for (auto* list : {&regions, &caesuras, &markers, &glyphs})
      for (VellEventController* item : *list) function(item);
  }
  template <typename Function>
  void ForEachItem(Function&& function) {
    ForEachEditItem(function);
    for (auto* list : {&keys, &tempos, &meters})
      for (VellEventController* item : *list) function(item);
  }

 private:
  // One kind's items of the previous build, in the order that build made them.
  struct Pool {
    struct Entry {
      LaterOwned<VellEventController> item;  // null once taken
      std::string label;
      int position = 0;
    };
    std::vector<Entry> entries;
    // A rebuild asks mostly in the previous build's order, so the entry after
    // the last one taken is tried first.
    size_t next = 0;
    // (hash, entry) sorted by hash, made on the first ask that the order misses.
    std::vector<std::pair<size_t, size_t>> byHash;
    bool hashed = false;

    void Clear() {
      entries.clear();
      next = 0;
      byHash.clear();
      hashed = false;
    }
  };

  static size_t HashOf(const std::string& label, int position, const cmn::VellEvent* event,
                       bool editable);
  static bool Fits(const Pool::Entry& entry, const std::string& label, int position,
                   const cmn::VellEvent* event, bool editable);
  VellEventController* TakeKept(const TimelineEntry& entry);
  VellEventController* TakeUnused(TimelineRow row, const TimelineEntry& entry);
  VellEventController* Make(const TimelineEntry& entry, QObject* row);
  void GiveUp(VellEventController* item, TimelineRow row, Kind kind);
  static void Restack(QQuickItem* row, const std::vector<QQuickItem*>& wanted);

  QQmlEngine* engine_ = nullptr;
  std::array<QObject*, kTimelineRowCount> rows_{};
  bool enableOsc_ = true;
  std::function<void(VellEventController*)> link_;
  // The items shown, owned here; each stands for one entry.
  std::unordered_map<VellEventController*, LaterOwned<VellEventController>> shown_;
  std::array<std::vector<size_t>, kTimelineRowCount> shownIndices_;
  std::array<Pool, 7> pools_;
  // Items given up, by row and kind: an item stays among its own row's children
  // (regions stand in four rows).
  std::array<std::array<std::vector<LaterOwned<VellEventController>>, 7>, kTimelineRowCount> unused_;
};

}  // namespace vell::qt
