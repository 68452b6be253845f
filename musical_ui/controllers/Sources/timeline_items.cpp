/*
 * Lends item controllers to timeline entries and takes them back, moving ownership between three
 * stores: shown_, the per-kind pools_ and the per-row unused_. An entry's item pointer owns
 * nothing, so whoever moves a controller out of shown_ must also reset that pointer. A rebuild
 * starts with RetireAll(), which fills the pools that Show() then draws from; a scroll or zoom
 * pass runs LimitMoves() first, then Show() for the rows. One Budget goes by reference through
 * these calls, so what one row spends is gone for the next. CollectShown() comes last, since it
 * reads the indices Show() stored.
 */
#include "timeline_items.h"

#include <QQuickItem>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string_view>
#include <unordered_set>

namespace vell::qt {

namespace {

const char* const kOscGlyph = "qrc:/images/lan.svg";

// Regions are told apart by their type, labels by their text.
std::string PoolLabel(const TimelineEntry& entry) {
  return entry.kind == TimelineEntry::Kind::region ? std::to_string(entry.regionType) : entry.label;
}

QQuickItem* ItemOf(VellEventController* controller) {
  return qobject_cast<QQuickItem*>(controller->GetQmlObject());
}

}  // namespace

// Left to the members' own destructors, the items would only be queued by deleteLater(); here they
// go at once.
TimelineItems::~TimelineItems() { DeleteAllNow(); }

void TimelineItems::Setup(QQmlEngine* engine, const std::array<QObject*, kTimelineRowCount>& rows,
                          bool enableOsc, std::function<void(VellEventController*)> link) {
  engine_ = engine;
  rows_ = rows;
  enableOsc_ = enableOsc;
  link_ = std::move(link);
}

// Narrows the search in TakeKept(); Fits() has the last word, so a collision costs only a
// comparison. A field mixed in here that the event's == ignores would hide an item that fits, and
// a new one would be made instead.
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

// Tells whether a pooled item can stand for the wanted entry unchanged. An entry whose item was
// already taken has a null item and never fits, which lets TakeKept() leave taken entries in place
// and keep its indices valid.
bool TimelineItems::Fits(const Pool::Entry& entry, const std::string& label, int position,
                         const cmn::VellEvent* event, bool editable) {
  VellEventController* item = entry.item.get();
  // A key, tempo or meter label has no event to compare: its text may stand at
  // another tick in the next song.
  if (!item || item->IsEditable() != editable || entry.label != label || entry.position != position)
    return false;
  const auto& value = item->EventValue();
  // Events are compared by value, not by address. Without a wanted event the item must hold no
  // value either.
  if (event ? !(value && *value == *event) : value.has_value()) return false;
  return !item->WasDragged();
}

void TimelineItems::RetireAll(TimelineEntries& entries) {
  for (Pool& pool : pools_) {
    // The hash list holds indices of the entries pooled so far; more are appended below, so it has
    // to be made afresh on the next miss.
    pool.byHash.clear();
    pool.hashed = false;
  }
  for (TimelineEntries::Row& row : entries.Rows()) {
    for (TimelineEntry& entry : row) {
      if (!entry.item) continue;
      auto owned = shown_.find(entry.item);
      if (owned != shown_.end()) {
        entry.item->Retire();
        pools_[static_cast<size_t>(entry.kind)].entries.push_back(
            {std::move(owned->second), PoolLabel(entry), entry.unit});
        shown_.erase(owned);
      }
      entry.item = nullptr;
    }
  }
  // Items no entry stands for any more (none, unless a build failed half way).
  for (auto& [item, owned] : shown_) {
    item->Retire();
    // The empty label keeps these from being taken: a wanted region's label is its type as a
    // number and so has at least one character. They wait in the pool until it is discarded.
    pools_[static_cast<size_t>(Kind::region)].entries.push_back({std::move(owned), std::string(), -1});
  }
  shown_.clear();
  for (auto& indices : shownIndices_) indices.clear();
  for (auto* list : {&regions, &caesuras, &markers, &keys, &tempos, &meters, &glyphs}) list->clear();
}

// Returns a kept item that fits, or null. The pool gives up ownership, so the caller must put the
// item into shown_, as Show() does through give(). With A, B, C, D pooled and B gone from the
// song, A is taken by order, C misses at B and is found by hash, which sets next to 3, and D is
// again taken by order.
VellEventController* TimelineItems::TakeKept(const TimelineEntry& wanted) {
  Pool& pool = pools_[static_cast<size_t>(wanted.kind)];
  if (pool.entries.empty()) return nullptr;
  const std::string label = PoolLabel(wanted);
  auto take = [&pool, &wanted](size_t index) {
    VellEventController* item = pool.entries[index].item.release();
    pool.next = index + 1;
    item->Rebind(wanted.event);
    return item;
  };
  if (pool.next < pool.entries.size() &&
      Fits(pool.entries[pool.next], label, wanted.unit, wanted.event, wanted.editable))
    return take(pool.next);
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
    // Pairs sort by hash, then by index, so the search from (hash, 0) starts at the first entry of
    // that hash. Equal entries are thus taken in build order, each once, as Fits() turns down
    // those already taken.
    std::sort(pool.byHash.begin(), pool.byHash.end());
  }
  const size_t hash = HashOf(label, wanted.unit, wanted.event, wanted.editable);
  for (auto it = std::lower_bound(pool.byHash.begin(), pool.byHash.end(), std::make_pair(hash, size_t{0}));
       it != pool.byHash.end() && it->first == hash; ++it) {
    if (Fits(pool.entries[it->second], label, wanted.unit, wanted.event, wanted.editable))
      return take(it->second);
  }
  return nullptr;
}

// Hands over the item given up last in this row and kind, rewritten for the entry; the caller
// takes ownership, as with TakeKept().
VellEventController* TimelineItems::TakeUnused(TimelineRow row, const TimelineEntry& entry) {
  auto& unused = unused_[static_cast<size_t>(row)][static_cast<size_t>(entry.kind)];
  if (unused.empty()) return nullptr;
  VellEventController* item = unused.back().release();
  unused.pop_back();
  item->Reuse(entry);
  return item;
}

VellEventController* TimelineItems::Make(const TimelineEntry& entry, QObject* row) {
  VellEventController* item = nullptr;
  switch (entry.kind) {
    case Kind::region:
      item = new TimeRegionController(entry.event, entry.editable, std::string(), entry.unit,
                                      entry.widthUnits, entry.regionType, engine_, row);
      break;
    case Kind::caesura:
      item = new TimeLineCaesuraController(entry.event, entry.editable, entry.unit, engine_, row);
      break;
    case Kind::glyph:
      item = new TimeLineGlyphController(entry.event, entry.editable, entry.unit, engine_, row,
                                         QString::fromLatin1(kOscGlyph), enableOsc_);
      break;
    // Marker, key, tempo and meter all become TimeLineMarkerController. Show() casts label items
    // to that type without a check, so a label kind made as another class would break it.
    default:
      item = new TimeLineMarkerController(entry.event, entry.editable, entry.label, entry.unit, engine_,
                                          row);
      break;
  }
  // Signals are linked here alone, once in an item's life. Kept and reused items come back with
  // their connections, and linking them again would run the handlers twice.
  if (link_) link_(item);
  return item;
}

// Takes an item out of shown_ and hides it for reuse. The caller must clear the entry's pointer
// afterwards. An item that shown_ does not own is left alone.
void TimelineItems::GiveUp(VellEventController* item, TimelineRow row, Kind kind) {
  auto owned = shown_.find(item);
  if (owned == shown_.end()) return;
  LaterOwned<VellEventController> controller = std::move(owned->second);
  // Ownership has moved to the local by now, so the early return for a dragged item ends in
  // deleteLater() and not in a delete inside its own signal.
  shown_.erase(owned);
  // A dragged item's x no longer follows its position: it is never given again.
  if (controller->WasDragged()) return;
  controller->Hide();
  unused_[static_cast<size_t>(row)][static_cast<size_t>(kind)].push_back(std::move(controller));
}

namespace {

// How far an entry's drawing stands from a point of the row, in pixels.
double DistanceFrom(const TimelineEntry& entry, double scale, double centre) {
  // For a region at unit 100, 50 units wide, at scale 2, the span is 200 to 300 pixels: a centre
  // of 350 is 50 away, 150 is also 50 away, and 250 lies inside and gives 0. Other kinds count as
  // a point.
  const double left = entry.unit * scale;
  const double right = (entry.unit + (entry.kind == TimelineEntry::Kind::region ? entry.widthUnits : 0)) * scale;
  return centre < left ? left - centre : std::max(0.0, centre - right);
}

}  // namespace

void TimelineItems::LimitMoves(TimelineEntries& entries,
                               const std::array<std::vector<size_t>, kTimelineRowCount>& shown, double scale,
                               Budget& budget) {
  struct Move {
    size_t row, index;
    double distance;
  };
  std::vector<Move> moves;
  size_t always = 0;
  for (size_t row = 0; row < kTimelineRowCount; ++row) {
    const TimelineEntries::Row& rowEntries = entries.Rows()[row];
    for (size_t index : shown[row]) {
      if (index >= rowEntries.size()) continue;
      const TimelineEntry& entry = rowEntries[index];
      // Entries without an item are paid for in Show(), and items already at this scale need no
      // move, so neither is charged here.
      if (!entry.item || entry.item->ScaledFor(scale)) continue;
      if (entry.selected || entry.item->IsHeld())
        ++always;
      else
        moves.push_back({row, index, DistanceFrom(entry, scale, budget.centre)});
    }
  }
  // The charge stops at zero because the budget is unsigned and selected or held items may cost
  // more than is left. With 20 left and one such item, 16 remain and pay for 4 moves; of 6 other
  // items the 2 farthest from the centre are given up, and nothing is left for new items.
  budget.left -= std::min(budget.left, always * kMoveCost);
  const size_t affordable = budget.left / kMoveCost;
  if (moves.size() > affordable) {
    std::stable_sort(moves.begin(), moves.end(), [](const Move& a, const Move& b) { return a.distance < b.distance; });
    for (size_t k = affordable; k < moves.size(); ++k) {
      TimelineEntry& entry = entries.Rows()[moves[k].row][moves[k].index];
      GiveUp(entry.item, static_cast<TimelineRow>(moves[k].row), entry.kind);
      entry.item = nullptr;
    }
    moves.resize(affordable);
  }
  budget.left -= std::min(budget.left, moves.size() * kMoveCost);
}

// Works in stages: take items from entries no longer shown, give items to those that lack one,
// bring every shown item up to date, then repair the stacking order. After RetireAll() the stored
// indices are empty, so a rebuild has nothing to take away here.
void TimelineItems::Show(TimelineRow row, TimelineEntries::Row& entries,
                         const std::vector<size_t>& wantedShown, double scale, bool rebuilding,
                         Budget& budget) {
  std::vector<size_t>& before = shownIndices_[static_cast<size_t>(row)];
  std::vector<size_t> shown = wantedShown;
  // Both lists are in build order: what was shown and is no longer gives its item
  // up, but for a held item (pressed or dragged), which stays wherever the view
  // goes: given to another entry, it would take the release or the drag there.
  size_t at = 0;
  bool heldBack = false;
  // One walk compares the two sorted lists. With 2, 3, 5 shown before and 3, 4, 5 wanted, entry 2
  // gives its item up, 3 and 5 keep theirs, and 4 is left to get one below.
  for (size_t index : before) {
    while (at < wantedShown.size() && wantedShown[at] < index) ++at;
    if (at < wantedShown.size() && wantedShown[at] == index) continue;
    if (index >= entries.size() || !entries[index].item) continue;
    if (entries[index].item->IsHeld()) {
      shown.push_back(index);
      heldBack = true;
      continue;
    }
    GiveUp(entries[index].item, row, entries[index].kind);
    entries[index].item = nullptr;
  }
  // Held entries were appended at the end. Build order must be restored, both for Restack() and
  // for the walk above in the next pass.
  if (heldBack) std::sort(shown.begin(), shown.end());

  QObject* rowObject = rows_[static_cast<size_t>(row)];
  bool placed = false;
  // In a rebuild the entries without an item take one kept from the previous
  // build (in build order, the order its pool was filled in). Then, selected ones
  // first and the others nearest the view's centre first, they take one given up
  // before or a new one, while the budget lasts.
  std::vector<size_t> needing;
  // Ownership goes into shown_ together with the entry's pointer; GiveUp() and RetireAll() find
  // the owner by that pointer.
  auto give = [&](TimelineEntry& entry, VellEventController* item) {
    shown_.emplace(item, LaterOwned<VellEventController>(item));
    entry.item = item;
    placed = true;
  };
  for (size_t index : shown) {
    TimelineEntry& entry = entries[index];
    if (entry.item) continue;
    if (VellEventController* item = rebuilding ? TakeKept(entry) : nullptr)
      give(entry, item);
    else
      needing.push_back(index);
  }
  auto distance = [&](size_t index) {
    const TimelineEntry& entry = entries[index];
    return entry.selected ? -1.0 : DistanceFrom(entry, scale, budget.centre);
  };
  // Sorting matters only if the budget might run out, judged as though each item had to be made.
  // Ten entries with 100 left could cost 160, so they are sorted; with nothing to reuse, six are
  // made and the four farthest wait. Selected entries sort first with -1, below any real distance.
  if (needing.size() * kMakeCost > budget.left)
    std::stable_sort(needing.begin(), needing.end(),
                     [&](size_t a, size_t b) { return distance(a) < distance(b); });
  bool deferred = false;
  for (size_t index : needing) {
    TimelineEntry& entry = entries[index];
    const bool anyway = entry.selected;
    // Reuse is tried first, being cheaper, so a budget too small for a new item can still serve
    // entries with one to reuse. Selected entries ignore the budget.
    VellEventController* item = anyway || budget.left >= kReuseCost ? TakeUnused(row, entry) : nullptr;
    const size_t cost = item ? kReuseCost : kMakeCost;
    if (!item && (anyway || budget.left >= kMakeCost)) item = Make(entry, rowObject);
    if (!item) {
      ++budget.heldBack;
      deferred = true;
      continue;
    }
    budget.left -= std::min(budget.left, cost);
    give(entry, item);
  }
  // Entries left waiting are dropped, since the loop below uses each item without a null check.
  // They are also missing from the stored indices, and a later pass finds them without an item and
  // tries again.
  if (deferred)
    shown.erase(std::remove_if(shown.begin(), shown.end(), [&](size_t index) { return !entries[index].item; }),
                shown.end());

  std::vector<QQuickItem*> wanted;
  wanted.reserve(shown.size());
  for (size_t index : shown) {
    TimelineEntry& entry = entries[index];
    VellEventController* item = entry.item;
    if (item->IsSelected() != entry.selected) item->SetSelected(entry.selected);
    if (entry.IsLabel()) static_cast<TimeLineMarkerController*>(item)->SetLabelVisible(entry.labelVisible);
    if (entry.kind == Kind::region)
      static_cast<TimeRegionController*>(item)->ShowHandles(entry.leftHandleShown, entry.rightHandleShown);
    item->ApplyViewScale(scale);
    if (QQuickItem* quickItem = ItemOf(item)) wanted.push_back(quickItem);
  }
  before = shown;
  // Taking items away does not change the order of those that remain, so only newly placed items
  // call for restacking.
  if (placed) Restack(qobject_cast<QQuickItem*>(rowObject), wanted);
}

// Rebuilds the public lists from the indices Show() stored, so held items outside the view are
// included.
void TimelineItems::CollectShown(TimelineEntries& entries) {
  for (auto* list : {&regions, &caesuras, &markers, &keys, &tempos, &meters, &glyphs}) list->clear();
  for (size_t row = 0; row < kTimelineRowCount; ++row) {
    TimelineEntries::Row& rowEntries = entries.Rows()[row];
    for (size_t index : shownIndices_[row]) {
      if (index >= rowEntries.size() || !rowEntries[index].item) continue;
      VellEventController* item = rowEntries[index].item;
      switch (rowEntries[index].kind) {
        case Kind::region: regions.push_back(item); break;
        case Kind::caesura: caesuras.push_back(item); break;
        case Kind::marker: markers.push_back(item); break;
        case Kind::key: keys.push_back(item); break;
        case Kind::tempo: tempos.push_back(item); break;
        case Kind::meter: meters.push_back(item); break;
        case Kind::glyph: glyphs.push_back(item); break;
      }
    }
  }
}

// Items kept or given again stand where they stood among the row's children;
// the children follow the build order of the entries they stand for. Only the
// items out of that order move (a one-event edit moves one at most): each move
// is a walk through the row's children.
void TimelineItems::Restack(QQuickItem* row, const std::vector<QQuickItem*>& wanted) {
  if (!row || wanted.empty()) return;
  // The row's children as they stand, without those hidden or waiting for deletion.
  const std::unordered_set<QQuickItem*> wantedSet(wanted.begin(), wanted.end());
  std::vector<QQuickItem*> current;
  current.reserve(wanted.size());
  for (QQuickItem* child : row->childItems())
    if (wantedSet.count(child)) current.push_back(child);
  // Walks both orders; an item that stands too late moves behind the one wanted
  // before it and is passed over where it stood.
  std::unordered_set<QQuickItem*> moved;
  size_t at = 0;
  // With children A, B, C and B, A, C wanted, B is put before A and marked as moved; A then
  // matches, B is passed over where it stood, and C matches: one move in all.
  for (size_t i = 0; i < wanted.size(); ++i) {
    while (at < current.size() && moved.count(current[at])) ++at;
    if (at < current.size() && current[at] == wanted[i]) {
      ++at;
      continue;
    }
    // The first item has no wanted predecessor to stand behind, so it goes in front of the first
    // child not yet passed.
    if (i == 0)
      wanted[0]->stackBefore(current[at]);
    else
      wanted[i]->stackAfter(wanted[i - 1]);
    moved.insert(wanted[i]);
  }
}

// Belongs after every row's Show() in a rebuild: until then the pool holds items that later rows
// may still take.
void TimelineItems::DiscardPool() {
  for (Pool& pool : pools_) pool.Clear();
}

void TimelineItems::DiscardUnused() {
  for (auto& row : unused_)
    for (auto& unused : row) unused.clear();
}

// release() goes round the deleteLater() deleter and leaves null owners, so clearing the
// containers does not delete twice. The entries' item pointers are not reset here and must not be
// used afterwards.
void TimelineItems::DeleteAllNow() {
  for (auto& [item, owned] : shown_) delete owned.release();
  shown_.clear();
  for (Pool& pool : pools_) {
    for (auto& entry : pool.entries) delete entry.item.release();
    pool.Clear();
  }
  for (auto& row : unused_) {
    for (auto& unused : row) {
      for (auto& item : unused) delete item.release();
      unused.clear();
    }
  }
  for (auto& indices : shownIndices_) indices.clear();
  for (auto* list : {&regions, &caesuras, &markers, &keys, &tempos, &meters, &glyphs}) list->clear();
}

size_t TimelineItems::Count() const { return shown_.size(); }

// Needs the engine from Setup(). A throwaway label item without event or parent lives just for
// this call; if its QML object or the child named markerLabel cannot be found, the default font is
// returned.
QFont TimelineItems::LabelFont() {
  TimeLineMarkerController probe(nullptr, false, " ", 0, engine_, nullptr);
  QObject* label = probe.GetQmlObject() ? probe.GetQmlObject()->findChild<QObject*>("markerLabel") : nullptr;
  return label ? label->property("font").value<QFont>() : QFont();
}

}  // namespace vell::qt
