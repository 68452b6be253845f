#pragma once
// TL::TimelineSequence<TL::BarsBeats>: the bar-and-beat index of one song.
//
// It keeps the player's flat list of TL::BarsBeats records unchanged and
// builds from it, once, a table of the bars in musical order with the beats
// of each bar (barsByTick); a table of bar start ticks by label is made on the
// first lookup by label (FindBarTick), since most indexes are never asked by label.
// Construction throws std::runtime_error "barBeat with duplicate tick index."
// when two consecutive bar starts share a tick. After construction the index
// never changes but for that table; it has no lock: build and read it on one
// thread, share it through std::shared_ptr.
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "cmn/sequence.h"
#include "tl/bars_beats.h"
#include "tl/insertion_ordered_map.h"

namespace TL {

// One bar of the index. Its beats are two small vectors indexed alike by the
// beat's place in the bar: a song holds tens of thousands of beats, and a hash
// table per bar cost more to build than the rest of the index.
struct BarEntry {
    uint32_t tick = 0;
    std::string label = "Unk";
    int32_t ordinal = 0;
    std::vector<std::string> beatLabels;
    std::vector<uint32_t> beatTicks;  // beatTicks[j] is the tick of beatLabels[j]

    std::string GetLabel() const { return label; }
    size_t GetBeatCount() const { return beatLabels.size(); }
    // j must be below GetBeatCount().
    std::string GetBeatLabel(size_t j) const { return beatLabels[j]; }
    // The tick of the label's last listing; throws std::out_of_range
    // "invalid unordered_map<K, T> key" for a label the bar lacks.
    uint32_t GetBeatTick(const std::string& beatLabel) const;
    // Appends the label; a repeated label is listed again, and its later tick is the one found.
    void AddBeat(const std::string& beatLabel, uint32_t beatTick);
};

template <typename T>
class TimelineSequence;

template <>
class TimelineSequence<BarsBeats> : public cmn::SequenceTemplate<BarsBeats> {
public:
    using BarEntry = TL::BarEntry;
    static constexpr uint32_t kNoBarTick = 0xFFFFFFFFu;

    TimelineSequence() = default;
    // The records in player order (ascending ticks); builds the bar table.
    explicit TimelineSequence(std::vector<BarsBeats> records);
    // Copies the other sequence's records and builds its tables afresh.
    TimelineSequence(const TimelineSequence& other);
    TimelineSequence& operator=(const TimelineSequence& other);
    TimelineSequence(TimelineSequence&& other) noexcept = default;
    TimelineSequence& operator=(TimelineSequence&& other) noexcept = default;
    ~TimelineSequence() override = default;

    // One byte code, the record count (uint32 LE), then count x 16 record bytes.
    std::ostream& WriteBinary(std::ostream& out) const override;

    // Tick of the record nearest to `tick` (ties to the earlier); 0 without records.
    uint32_t GetNearestTick(uint32_t tick) const;
    size_t GetBarCount() const { return barsByTick.size(); }
    // i must be below GetBarCount().
    BarEntry GetBarAt(size_t i) const { return barsByTick.At(i).second; }

    // Lookups the player and the tools use (not in the timeline's hot path).
    // Index of the record at or before `tick` (0 when the tick lies before all); -1 without records.
    long FloorIndex(uint32_t tick) const;
    // Start tick of the bar with that label; false when there is none. A label
    // used by two bars gives the later bar's tick.
    bool FindBarTick(const std::string& label, uint32_t& tick) const;

    InsertionOrderedMap<uint32_t, BarEntry> barsByTick;

private:
    void BuildMaps_();
    const InsertionOrderedMap<std::string, uint32_t>& BarTicksByLabel_() const;

    mutable std::optional<InsertionOrderedMap<std::string, uint32_t>> barTicksByLabel_;
};

}  // namespace TL
