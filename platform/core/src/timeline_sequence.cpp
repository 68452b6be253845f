/*
 * Builds bar tables from a flat list of beat records and answers tick and label queries on them.
 * The records are the source: barsByTick is derived from them at construction, and the label table
 * on its first use. A record with beat 1 opens a bar, and the records after it belong to that bar
 * until the next beat 1. The searches by tick rely on records in ascending tick order.
 */
#include "tl/timeline_sequence.h"

namespace cmn {

void VELLSequence::WriteHeader(kit::CoutBuffer& out) const { WriteHeaderTo(out.stream()); }
void VELLSequence::WriteHeader(std::ostream& out) const { WriteHeaderTo(out); }

}  // namespace cmn

namespace TL {

// Searches from the back, so when a label was added twice the later tick wins. An unknown label
// throws std::out_of_range.
uint32_t BarEntry::GetBeatTick(const std::string& beatLabel) const {
    for (size_t j = beatLabels.size(); j-- > 0;)
        if (beatLabels[j] == beatLabel) return beatTicks[j];
    throw std::out_of_range("invalid unordered_map<K, T> key");
}

// The two lists run in parallel: the label at an index belongs to the tick at the same index, so
// they must grow together.
void BarEntry::AddBeat(const std::string& beatLabel, uint32_t beatTick) {
    beatLabels.push_back(beatLabel);
    beatTicks.push_back(beatTick);
}

TimelineSequence<BarsBeats>::TimelineSequence(std::vector<BarsBeats> records)
    : cmn::SequenceTemplate<BarsBeats>(std::move(records)) {
    BuildMaps_();
}

// Copies the records alone and derives the tables again, so the new object's label table starts
// out unbuilt.
TimelineSequence<BarsBeats>::TimelineSequence(const TimelineSequence& other)
    : cmn::SequenceTemplate<BarsBeats>(other.records_) {
    BuildMaps_();
}

TimelineSequence<BarsBeats>& TimelineSequence<BarsBeats>::operator=(const TimelineSequence& other) {
    if (this != &other) {
        // The copy is built first: if BuildMaps_ throws, this object still has its old records and
        // tables.
        TimelineSequence copy(other);
        records_ = std::move(copy.records_);
        barsByTick = std::move(copy.barsByTick);
        // The label table described the old records; dropping it makes the next label lookup build
        // it from the new ones.
        barTicksByLabel_.reset();
    }
    return *this;
}

// The records after a bar start that belong to its bar: those up to the next bar start.
static size_t BeatsOfBarAt(const std::vector<BarsBeats>& records, size_t start) {
    size_t end = start + 1;
    while (end < records.size() && records[end].beat != 1) ++end;
    return end - start;
}

// Walks the records once, opening an entry at each beat 1 and adding later beats to the entry last
// opened. Beats 1, 2, 3, 1, 2 give two bars with ordinals 0 and 1, holding three and two beats.
void TimelineSequence<BarsBeats>::BuildMaps_() {
    // A song has thousands of bars: every table is sized once, from a count of
    // the bar starts, and each bar's beats from a count of its records.
    size_t barStarts = 0;
    for (const BarsBeats& record : records_) barStarts += record.beat == 1 ? 1 : 0;
    barsByTick.Reserve(barStarts + 1);  // one more for beats before the first bar start
    uint32_t currentBarTick = kNoBarTick;
    bool haveCurrentEntry = false;
    size_t currentEntry = 0;  // the place in barsByTick of the entry under currentBarTick
    int32_t barCounter = 0;
    for (size_t i = 0; i < records_.size(); ++i) {
        const BarsBeats& record = records_[i];
        if (record.beat == 1) {
            // Two successive bar starts on one tick would share a key in barsByTick, so the
            // sequence is refused.
            if (record.tick == currentBarTick) throw std::runtime_error("barBeat with duplicate tick index.");
            currentBarTick = record.tick;
            BarEntry entry;
            entry.tick = record.tick;
            entry.label = record.bar_number();
            entry.ordinal = barCounter;
            const size_t beats = BeatsOfBarAt(records_, i);
            entry.beatLabels.reserve(beats);
            entry.beatTicks.reserve(beats);
            entry.AddBeat("1", record.tick);
            currentEntry = barsByTick.Put(record.tick, std::move(entry));
            haveCurrentEntry = true;
            ++barCounter;
        } else {
            if (!haveCurrentEntry) {
                // Beats before the first bar start gather under kNoBarTick, in an entry that takes
                // no ordinal: the first real bar still gets 0.
                currentEntry = barsByTick.GetOrAppend(currentBarTick, BarEntry{});
                haveCurrentEntry = true;
            }
            // Uses the remembered place instead of a search by key for each beat.
            barsByTick.ValueAt(currentEntry).AddBeat(std::to_string(record.beat), record.tick);
        }
    }
}

// Writes the code byte, a 4-byte count and 16 bytes per record: tick, 8 label bytes, beat. Three
// records take 5 + 48 = 53 bytes. Numbers are shifted out low byte first, so the layout does not
// depend on the machine's byte order: a count of 258 is written as 2, 1, 0, 0.
std::ostream& TimelineSequence<BarsBeats>::WriteBinary(std::ostream& out) const {
    const char c = static_cast<char>(code());
    out.write(&c, 1);
    const uint32_t count = static_cast<uint32_t>(records_.size());
    const unsigned char countBytes[4] = {static_cast<unsigned char>(count), static_cast<unsigned char>(count >> 8),
                                         static_cast<unsigned char>(count >> 16),
                                         static_cast<unsigned char>(count >> 24)};
    out.write(reinterpret_cast<const char*>(countBytes), 4);
    for (const BarsBeats& record : records_) {
        unsigned char bytes[16];
        for (int i = 0; i < 4; ++i) bytes[i] = static_cast<unsigned char>(record.tick >> (8 * i));
        std::memcpy(bytes + 4, record.bar, 8);
        for (int i = 0; i < 4; ++i) bytes[12 + i] = static_cast<unsigned char>(record.beat >> (8 * i));
        out.write(reinterpret_cast<const char*>(bytes), 16);
    }
    return out;
}

// With records at 0 and 480, 241 gives 480, while 240 is a tie and gives the earlier tick, 0. No
// records give 0.
uint32_t TimelineSequence<BarsBeats>::GetNearestTick(uint32_t t) const {
    const size_t n = records_.size();
    if (n == 0) return 0;
    // Floor: the record before the first one above t.
    size_t i = 0;
    while (i < n && records_[i].tick <= t) ++i;
    size_t floorIndex = (i == n) ? n : (i == 0 ? 0 : i - 1);
    if (floorIndex >= n) floorIndex = n - 1;
    // Ceiling: the first record of the trailing run whose ticks are all at least t.
    size_t ceilIndex;
    if (records_[n - 1].tick < t) {
        ceilIndex = n - 1;
    } else {
        size_t k = n - 1;
        while (k > 0 && records_[k - 1].tick >= t) --k;
        ceilIndex = k;
    }
    const uint32_t e = records_[floorIndex].tick;
    const uint32_t d = records_[ceilIndex].tick;
    // Outside the records' range one difference wraps around, but floor and ceiling are then the
    // same record, so either choice gives the same tick.
    return static_cast<uint32_t>(d - t) < static_cast<uint32_t>(t - e) ? d : e;
}

// Binary search for the first record above the tick; the one before it is the answer. With ticks
// 0, 480, 960, tick 500 ends at lo = 2 and returns 1. A tick before the first record returns 0,
// and -1 means there are no records.
long TimelineSequence<BarsBeats>::FloorIndex(uint32_t tick) const {
    if (records_.empty()) return -1;
    size_t lo = 0, hi = records_.size();
    while (lo < hi) {
        const size_t mid = (lo + hi) / 2;
        if (records_[mid].tick <= tick) lo = mid + 1;
        else hi = mid;
    }
    return lo == 0 ? 0 : static_cast<long>(lo - 1);
}

const InsertionOrderedMap<std::string, uint32_t>& TimelineSequence<BarsBeats>::BarTicksByLabel_() const {
    if (!barTicksByLabel_) {
        barTicksByLabel_.emplace();
        barTicksByLabel_->Reserve(barsByTick.size());
        for (const BarsBeats& record : records_)
            if (record.beat == 1) barTicksByLabel_->Put(record.bar_number(), record.tick);
    }
    return *barTicksByLabel_;
}

// On a miss the caller's tick is left untouched.
bool TimelineSequence<BarsBeats>::FindBarTick(const std::string& label, uint32_t& tick) const {
    const uint32_t* found = BarTicksByLabel_().Find(label);
    if (!found) return false;
    tick = *found;
    return true;
}

}  // namespace TL
