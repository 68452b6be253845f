#pragma once

// vell::qt::TimelineItems: the item controllers of the timeline's rows, one
// list per kind in the order they were made, and the pool of the items of the
// previous build that a rebuild may keep.
//
// A rebuild first retires every item into the pool (inert: no event, no
// click), then asks the pool for each entry it draws: an item made for an
// equal entry (same kind, label, position, event value and editable flag, never
// moved by a drag) comes back pointed at the new event, everything else is made afresh,
// and what is left in the pool is hidden and deleted later. Deleting later lets
// an item controller go while it is still inside its own signal.
//
// Threads: GUI thread.

#include <QObject>

#include <array>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "timeline_caesura_controller.h"
#include "timeline_glyph_controller.h"
#include "timeline_marker_controller.h"
#include "timeregion_controller.h"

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
  enum class Kind : unsigned char { region, caesura, marker, key, tempo, meter, glyph };

  TimelineItems() = default;
  ~TimelineItems();
  TimelineItems(const TimelineItems&) = delete;
  TimelineItems& operator=(const TimelineItems&) = delete;

  std::vector<LaterOwned<TimeRegionController>> regions;
  std::vector<LaterOwned<TimeLineCaesuraController>> caesuras;
  std::vector<LaterOwned<TimeLineMarkerController>> markers;
  std::vector<LaterOwned<TimeLineMarkerController>> keys;
  std::vector<LaterOwned<TimeLineMarkerController>> tempos;
  std::vector<LaterOwned<TimeLineMarkerController>> meters;
  std::vector<LaterOwned<TimeLineGlyphController>> glyphs;

  // Moves every item of the lists into the pool and makes it inert.
  void RetireAll();
  // An item of the pool made for an equal entry, pointed at the event; null when none.
  VellEventController* TakeKept(Kind kind, const std::string& label, int position,
                                const cmn::VellEvent* event, bool editable);
  // Hides the items left in the pool and deletes them later.
  void DiscardPool();
  // Deletes every item at once (only outside the items' own signals).
  void DeleteAllNow();

  size_t Count() const;
  template <typename Function>
  void ForEachEditItem(Function&& function) {
    for (auto& item : regions) function(item.get());
    for (auto& item : caesuras) function(item.get());
    for (auto& item : markers) function(item.get());
    for (auto& item : glyphs) function(item.get());
  }
  template <typename Function>
  void ForEachItem(Function&& function) {
    ForEachEditItem(function);
    for (auto& item : keys) function(item.get());
    for (auto& item : tempos) function(item.get());
    for (auto& item : meters) function(item.get());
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
  static VellEventController* Take_(Pool& pool, size_t index, const cmn::VellEvent* event);

  std::array<Pool, 7> pools_;
};

}  // namespace vell::qt
