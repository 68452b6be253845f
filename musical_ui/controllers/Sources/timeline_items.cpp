#include "timeline_items.h"

#include <type_traits>

namespace vell::qt {

TimelineItems::~TimelineItems() { DeleteAllNow(); }

std::string TimelineItems::KeyOf(Kind kind, const std::string& label, const cmn::VellEvent* event,
                                 bool editable) {
  std::string key(1, static_cast<char>(kind));
  key += editable ? '1' : '0';
  if (event) {
    key += std::to_string(event->code()) + ':' + std::to_string(event->start()) + ':' +
           std::to_string(event->end()) + ':' + event->EventId() + ':';
  }
  key += label;
  return key;
}

void TimelineItems::Retire_(Kind kind, const std::string& label,
                            LaterOwned<VellEventController> item) {
  if (!item) return;
  item->Retire();
  const auto& value = item->EventValue();
  poolByKey_.emplace(KeyOf(kind, label, value ? &*value : nullptr, item->IsEditable()),
                     pool_.size());
  pool_.push_back(std::move(item));
}

void TimelineItems::RetireAll() {
  auto retireList = [this](auto& list, Kind kind) {
    for (auto& item : list) {
      using Controller = std::decay_t<decltype(*item)>;
      std::string label;
      if constexpr (std::is_same_v<Controller, TimeLineMarkerController>) label = item->Label();
      if constexpr (std::is_same_v<Controller, TimeRegionController>)
        label = std::to_string(item->RegionType());
      Retire_(kind, label, LaterOwned<VellEventController>(item.release()));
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

VellEventController* TimelineItems::TakeKept(Kind kind, const std::string& label,
                                             const cmn::VellEvent* event, bool editable) {
  if (poolByKey_.empty()) return nullptr;
  auto [first, last] = poolByKey_.equal_range(KeyOf(kind, label, event, editable));
  for (auto it = first; it != last; ++it) {
    VellEventController* candidate = pool_[it->second].get();
    if (!candidate || candidate->WasDragged()) continue;
    const auto& value = candidate->EventValue();
    if (event ? !(value && *value == *event) : value.has_value()) continue;
    pool_[it->second].release();
    poolByKey_.erase(it);
    candidate->Rebind(event);
    return candidate;
  }
  return nullptr;
}

void TimelineItems::DiscardPool() {
  pool_.clear();
  poolByKey_.clear();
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
  deleteList(pool_);
  poolByKey_.clear();
}

size_t TimelineItems::Count() const {
  return regions.size() + caesuras.size() + markers.size() + keys.size() + tempos.size() +
         meters.size() + glyphs.size();
}

}  // namespace vell::qt
