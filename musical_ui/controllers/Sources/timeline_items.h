#pragma once

// vell::qt::TimelineItems: the item controllers of the timeline's rows, one
// list per kind in the order they were made, and the pool of the items of the
// previous build that a rebuild may keep.
//
// A rebuild first retires every item into the pool (inert: no event, no
// click), then asks the pool for each entry it draws: an item made for an
// equal entry (same kind, label, event value and editable flag, never moved by
// a drag) comes back pointed at the new event, everything else is made afresh,
// and what is left in the pool is hidden and deleted later. Deleting later lets
// an item controller go while it is still inside its own signal.
//
// Threads: GUI thread.

#include <QObject>

#include <memory>
#include <string>
#include <unordered_map>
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
  enum class Kind : char { region = 'r', caesura = 'c', marker = 'm', key = 'k', tempo = 't', meter = 'e', glyph = 'g' };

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
  VellEventController* TakeKept(Kind kind, const std::string& label, const cmn::VellEvent* event,
                                bool editable);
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
  static std::string KeyOf(Kind kind, const std::string& label, const cmn::VellEvent* event,
                           bool editable);
  void Retire_(Kind kind, const std::string& label, LaterOwned<VellEventController> item);

  std::vector<LaterOwned<VellEventController>> pool_;
  std::unordered_multimap<std::string, size_t> poolByKey_;
};

}  // namespace vell::qt
