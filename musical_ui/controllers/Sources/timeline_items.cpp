#include "timeline_items.h"

#include <algorithm>
#include <functional>
#include <string_view>
#include <type_traits>

namespace vell::qt {

TimelineItems::~TimelineItems() { DeleteAllNow(); }

size_t TimelineItems::HashOf(const std::string& label, int position, const cmn::VellEvent* event,
                             bool editable) {
  size_t hash = std::hash<std::string_view>()(label) ^ (editable ? 0x9e3779b97f4a7c15u : 0u);
  auto mix = [&hash](size_t value) { hash ^= value + 0x9e3779b97f4a7c15u + (hash << 6) + (hash >> 2); };
  mix(static_cast<size_t>(position));
  if (event) {
    mix(event->code());
    mix(event->start());
    mix(event->end());
    mix(std::hash<std::string_view>()(event->EventId()));
  }
  return hash;
}

bool TimelineItems::Fits(const Pool::Entry& entry, const std::string& label, int position,
                         const cmn::VellEvent* event, bool editable) {
  VellEventController* item = entry.item.get();
  // A key, tempo or meter label has no event to compare: its text may stand at
  // another tick in the next song.
  if (!item || item->IsEditable() != editable || entry.label != label || entry.position != position)
    return false;
  const auto& value = item->EventValue();
  if (event ? !(value && *value == *event) : value.has_value()) return false;
  return !item->WasDragged();
}

VellEventController* TimelineItems::Take_(Pool& pool, size_t index, const cmn::VellEvent* event) {
  VellEventController* item = pool.entries[index].item.release();
  pool.next = index + 1;
  item->Rebind(event);
  return item;
}

void TimelineItems::RetireAll() {
  auto retireList = [this](auto& list, Kind kind) {
    Pool& pool = pools_[static_cast<size_t>(kind)];
    if (list.empty()) return;
    pool.byHash.clear();
    pool.hashed = false;
    pool.entries.reserve(pool.entries.size() + list.size());
    // Regions come grouped by type.
    int labelledType = -1;
    std::string typeLabel;
    for (auto& item : list) {
      if (!item) continue;
      using Controller = std::decay_t<decltype(*item)>;
      std::string label;
      if constexpr (std::is_same_v<Controller, TimeLineMarkerController>) label = item->Label();
      if constexpr (std::is_same_v<Controller, TimeRegionController>) {
        if (item->RegionType() != labelledType) {
          labelledType = item->RegionType();
          typeLabel = std::to_string(labelledType);
        }
        label = typeLabel;
      }
      const int position = item->BasePosition();
      item->Retire();
      pool.entries.push_back(
          {LaterOwned<VellEventController>(item.release()), std::move(label), position});
    }
    list.clear();
  };
  retireList(regions, Kind::region);
  retireList(caesuras, Kind::caesura);
  retireList(markers, Kind::marker);
  retireList(keys, Kind::key);
  retireList(tempos, Kind::tempo);
  retireList(meters, Kind::meter);
  retireList(glyphs, Kind::glyph);
}

VellEventController* TimelineItems::TakeKept(Kind kind, const std::string& label, int position,
                                             const cmn::VellEvent* event, bool editable) {
  Pool& pool = pools_[static_cast<size_t>(kind)];
  if (pool.entries.empty()) return nullptr;
  if (pool.next < pool.entries.size() &&
      Fits(pool.entries[pool.next], label, position, event, editable))
    return Take_(pool, pool.next, event);
  if (!pool.hashed) {
    pool.hashed = true;
    pool.byHash.reserve(pool.entries.size());
    for (size_t i = 0; i < pool.entries.size(); ++i) {
      const Pool::Entry& entry = pool.entries[i];
      if (!entry.item) continue;
      const auto& value = entry.item->EventValue();
      pool.byHash.emplace_back(
          HashOf(entry.label, entry.position, value ? &*value : nullptr, entry.item->IsEditable()), i);
    }
    std::sort(pool.byHash.begin(), pool.byHash.end());
  }
  const size_t hash = HashOf(label, position, event, editable);
  for (auto it = std::lower_bound(pool.byHash.begin(), pool.byHash.end(), std::make_pair(hash, size_t{0}));
       it != pool.byHash.end() && it->first == hash; ++it) {
    if (Fits(pool.entries[it->second], label, position, event, editable))
      return Take_(pool, it->second, event);
  }
  return nullptr;
}

void TimelineItems::DiscardPool() {
  for (Pool& pool : pools_) pool.Clear();
}

void TimelineItems::DeleteAllNow() {
  auto deleteList = [](auto& list) {
    for (auto& item : list) delete item.release();
    list.clear();
  };
  deleteList(regions);
  deleteList(caesuras);
  deleteList(markers);
  deleteList(keys);
  deleteList(tempos);
  deleteList(meters);
  deleteList(glyphs);
  for (Pool& pool : pools_) {
    for (auto& entry : pool.entries) delete entry.item.release();
    pool.Clear();
  }
}

size_t TimelineItems::Count() const {
  return regions.size() + caesuras.size() + markers.size() + keys.size() + tempos.size() +
         meters.size() + glyphs.size();
}

}  // namespace vell::qt
