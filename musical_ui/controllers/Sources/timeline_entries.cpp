/*
 * Turns a song's edit log and its timeline into flat rows of entries, placed in units of 25 ticks,
 * from which items can be made. Build empties the rows, appends regions, points and text labels
 * list by list, then goes over each row once more to measure the labels and link each to the next
 * of its kind. Entries point to the log's events without owning them, so they must be rebuilt or
 * cleared before those events go away.
 */
#include "timeline_entries.h"

#include <algorithm>
#include <iomanip>
#include <iterator>
#include <sstream>

#include "cl/song_log.h"
#include "cmn/vell_event.h"
#include "timeline_label_metrics.h"
#include "tl/keys.h"
#include "tl/timeline.h"

namespace vell::qt {

namespace {

constexpr double kTicksPerUnit = 25.0;

// Truncates: tick 60 gives unit 2, and a length below 25 ticks gives width 0.
int UnitOf(uint32_t tick) { return static_cast<int>(tick / kTicksPerUnit); }

std::string TempoLabel(const TL::Tempo& tempo) {
  // Two decimals are always written, so a tempo of 120 reads "120.00" after the leading space.
  std::ostringstream text;
  text << std::fixed << std::setprecision(2) << tempo.bpm(24);
  return " " + text.str();
}

std::string MeterLabel(const TL::Meter& meter) {
  return " " + std::to_string(meter.numerator) + "/" + std::to_string(meter.denominator);
}

}  // namespace

void TimelineEntries::Clear() {
  for (Row& row : rows_) row.clear();
}

size_t TimelineEntries::Count() const {
  size_t count = 0;
  for (const Row& row : rows_) count += row.size();
  return count;
}

// A null log is allowed: the rows then hold only the key, tempo and meter labels, which come from
// the timeline. Entries and indexes taken from an earlier build are invalid afterwards.
void TimelineEntries::Build(const CL::SongLog* log, const TL::Timeline& timeline, bool editable,
                            TimelineLabelMetrics& metrics) {
  Clear();
  using Kind = TimelineEntry::Kind;
  auto addRegions = [&](const std::vector<const cmn::VellEvent*>& events, int type, TimelineRow row) {
    Row& entries = (*this)[row];
    for (const cmn::VellEvent* event : events) {
      TimelineEntry& entry = entries.emplace_back();
      entry.kind = Kind::region;
      entry.event = event;
      entry.unit = UnitOf(event->abs_time());
      // Start and length are truncated separately: an event at tick 60 lasting 30 ticks gets unit
      // 2 and width 1.
      entry.widthUnits = UnitOf(event->GetLengthTicks());
      entry.regionType = type;
      entry.editable = editable;
    }
  };
  auto addPoints = [&](const std::vector<const cmn::VellEvent*>& events, Kind kind, TimelineRow row) {
    Row& entries = (*this)[row];
    for (const cmn::VellEvent* event : events) {
      TimelineEntry& entry = entries.emplace_back();
      entry.kind = kind;
      entry.event = event;
      entry.unit = UnitOf(event->abs_time());
      entry.editable = editable;
      // Only markers carry their event's text; caesuras and glyphs keep the default label.
      if (kind == Kind::marker) entry.label = " " + event->value();
    }
  };
  auto addLabel = [&](Kind kind, std::string label, uint32_t tick, TimelineRow row) {
    // Label entries have no event set and do not take the editable flag.
    TimelineEntry& entry = (*this)[row].emplace_back();
    entry.kind = kind;
    entry.label = std::move(label);
    entry.unit = UnitOf(tick);
  };

  // The order of a fresh build, row by row.
  if (log) {
    addRegions(log->GetFermatas(), 1, TimelineRow::edits);
    addRegions(log->GetVamps(), 3, TimelineRow::edits);
    addRegions(log->GetCuts(), 0, TimelineRow::edits);
    addRegions(log->GetRepeats(), 2, TimelineRow::edits);
    addPoints(log->GetDisplayCaesurasRef(), Kind::caesura, TimelineRow::edits);
    // Entries stand in the order they are appended, list after list, so a row that mixes lists is
    // not sorted by tick as a whole.
    addPoints(log->GetMarkers(), Kind::marker, TimelineRow::markers);
  }
  for (const TL::KeySignature& key : timeline.GetKeys())
    addLabel(Kind::key, " " + Keys::keyNameFromSig(key.sharpsFlats, key.mode), key.tick, TimelineRow::key);
  if (log) addRegions(log->GetTranspositions(), 5, TimelineRow::key);
  for (const TL::Tempo& tempo : timeline.GetTempos())
    addLabel(Kind::tempo, TempoLabel(tempo), tempo.tick, TimelineRow::tempo);
  for (const TL::Meter& meter : timeline.GetMeters())
    addLabel(Kind::meter, MeterLabel(meter), meter.tick, TimelineRow::meter);
  if (log) {
    addRegions(log->GetClicks(), 6, TimelineRow::meter);
    addRegions(log->GetTempoScales(), 4, TimelineRow::tempo);
    addPoints(log->GetOscs(), Kind::glyph, TimelineRow::effects);
  }

  // Labels are thinned against the next label of their own list.
  for (Row& row : rows_) {
    // Holds the row index of the latest label of each kind, with -1 for none yet. It is indexed by
    // the kind's numeric value, so a label kind must stay below 7.
    int last[7];
    std::fill(std::begin(last), std::end(last), -1);
    for (size_t i = 0; i < row.size(); ++i) {
      TimelineEntry& entry = row[i];
      if (!entry.IsLabel()) continue;
      entry.labelWidth = metrics.ItemWidth(entry.label);
      int& previous = last[static_cast<size_t>(entry.kind)];
      // The link is an index into the row, so inserting or reordering entries after this pass
      // would break it. With key labels at 0, 1 and 2, entry 0 gets 1, entry 1 gets 2, and entry 2
      // keeps its default as the last.
      if (previous >= 0) row[static_cast<size_t>(previous)].nextOfList = static_cast<int>(i);
      previous = static_cast<int>(i);
    }
  }
}

}  // namespace vell::qt
