/*
 * Builds small bar and beat indexes from lists of records and checks their lookups and their
 * binary and text output. A record with beat 1 opens a bar entry, and the records after it add
 * their beats to that entry until the next bar start. The entries then answer for labels, ordinals
 * and beat ticks, while the index itself finds bars by label and the nearest tick. The last test
 * looks at Timeline instead, which gives the tempo, meter and key in force at a tick.
 */
#include <gtest/gtest.h>

#include <sstream>

#include "codes/edit_names.h"
#include "tl/keys.h"
#include "tl/timeline.h"
#include "tl/timeline_sequence.h"

namespace {

using Index = TL::TimelineSequence<TL::BarsBeats>;

// Each tuple is tick, bar label and beat. The records keep the order given, so a test can hand
// over ticks that run backwards.
Index Make(const std::vector<std::tuple<uint32_t, std::string, uint32_t>>& records) {
    std::vector<TL::BarsBeats> list;
    for (const auto& [tick, label, beat] : records) list.emplace_back(tick, label, beat);
    return Index(Index(list));  // through the copy constructor, as the program builds it
}

TEST(BarsBeats, isASixteenByteRecordWithALabelOfAtMostEightBytes) {
    TL::BarsBeats record(1920, "12A", 1);
    EXPECT_EQ(record.bar_number(), "12A");
    EXPECT_TRUE(record.IsBarStart());
    // Eight bytes fill the label completely and leave no room for a terminator, so reading it back
    // must stop by length. A ninth byte is refused, not cut off.
    EXPECT_EQ(TL::BarsBeats(0, "12345678", 2).bar_number(), "12345678");
    EXPECT_THROW(TL::BarsBeats(0, "123456789", 1), std::invalid_argument);
    std::ostringstream text;
    record.WriteString(text);
    EXPECT_EQ(text.str(), "tick=1920 bar=12A beat=1");
}

TEST(BarBeatIndex, emptyListHasNoBarsAndNearestTickZero) {
    const Index index = Make({});
    EXPECT_EQ(index.GetBarCount(), 0u);
    for (uint32_t t : {0u, 1u, 5000u, 0xFFFFFFFFu}) EXPECT_EQ(index.GetNearestTick(t), 0u);
}

TEST(BarBeatIndex, beatsBeforeTheFirstBarStartGoToAnUnknownEntry) {
    const Index index = Make({{0, "0", 3}, {480, "0", 4}, {960, "1", 1}, {1440, "1", 2}});
    ASSERT_EQ(index.GetBarCount(), 2u);
    const TL::BarEntry pickup = index.GetBarAt(0);
    // The entry for beats before any bar start is filed under the highest tick value, although its
    // own tick is 0, that of its first record.
    EXPECT_EQ(index.barsByTick.At(0).first, 0xFFFFFFFFu);
    EXPECT_EQ(pickup.GetLabel(), "Unk");
    EXPECT_EQ(pickup.tick, 0u);
    EXPECT_EQ(pickup.ordinal, 0);
    EXPECT_EQ(pickup.beatLabels, (std::vector<std::string>{"3", "4"}));
    const TL::BarEntry first = index.GetBarAt(1);
    EXPECT_EQ(first.GetLabel(), "1");
    // The unknown entry takes no number, so the first real bar has ordinal 0 as well.
    EXPECT_EQ(first.ordinal, 0);
    EXPECT_EQ(first.GetBeatCount(), 2u);
    EXPECT_EQ(first.GetBeatLabel(1), "2");
    EXPECT_EQ(first.GetBeatTick("2"), 1440u);
    EXPECT_EQ(first.GetBeatTick("1"), first.tick);
}

TEST(BarBeatIndex, nearestTickLookups) {
    const Index index = Make({{100, "1", 1}, {200, "1", 2}, {300, "2", 1}});
    struct Case {
        uint32_t tick, nearest;
    };
    // A tick exactly halfway goes to the earlier record: 150 gives 100, 151 gives 200. The lookup
    // crosses bars, as 251 in bar "1" gives the start of bar "2" at 300. Ticks outside the list go
    // to its first or last record.
    for (const auto& c : std::vector<Case>{{100, 100}, {200, 200}, {150, 100}, {151, 200}, {0, 100},
                                           {99, 100},  {250, 200}, {251, 300}, {300, 300}, {5000, 300}})
        EXPECT_EQ(index.GetNearestTick(c.tick), c.nearest) << "tick " << c.tick;
    const Index single = Make({{480, "1", 1}});
    for (uint32_t t : {0u, 480u, 100000u}) EXPECT_EQ(single.GetNearestTick(t), 480u);
}

TEST(BarBeatIndex, duplicateConsecutiveBarStartsAreRefused) {
    try {
        Make({{0, "1", 1}, {960, "2", 1}, {960, "3", 1}});
        FAIL() << "no error";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "barBeat with duplicate tick index.");
    }
}

TEST(BarBeatIndex, aBarStartOnAnEarlierTickReplacesThatEntryInPlace) {
    // The last record starts a bar on tick 0 again, which an earlier entry holds. The count stays
    // 2, but the ordinal counts bar starts as they come, so the new entry gets 2. Beat 2 of the
    // old entry is gone with it.
    const Index index = Make({{0, "1", 1}, {480, "1", 2}, {960, "2", 1}, {0, "3", 1}});
    ASSERT_EQ(index.GetBarCount(), 2u);
    const TL::BarEntry replaced = index.GetBarAt(0);
    EXPECT_EQ(replaced.GetLabel(), "3");
    EXPECT_EQ(replaced.ordinal, 2);
    EXPECT_EQ(replaced.beatLabels, std::vector<std::string>{"1"});
    // Starts at a value no record has, so the check below shows that the lookup really wrote the
    // tick.
    uint32_t tick = 99;
    EXPECT_TRUE(index.FindBarTick("2", tick));
    EXPECT_EQ(tick, 960u);
    EXPECT_FALSE(index.FindBarTick("7", tick));
}

TEST(BarBeatIndex, aRepeatedBeatOrBarLabelFindsItsLaterTick) {
    // Beat "2" of the first bar stands at 480 and 960, and bar "1" starts at 0 and 1920. In both
    // lookups the later tick wins, while the list of beat labels keeps the repeat.
    const Index index = Make({{0, "1", 1}, {480, "1", 2}, {960, "1", 2}, {1920, "1", 1}, {2400, "2", 1}});
    const TL::BarEntry first = index.GetBarAt(0);
    EXPECT_EQ(first.beatLabels, (std::vector<std::string>{"1", "2", "2"}));
    EXPECT_EQ(first.GetBeatTick("2"), 960u);
    uint32_t tick = 0;
    EXPECT_TRUE(index.FindBarTick("1", tick));
    EXPECT_EQ(tick, 1920u);
    // An index given another's records answers for those records.
    Index assigned = Make({{0, "9", 1}});
    EXPECT_TRUE(assigned.FindBarTick("9", tick));
    // The label lookup must follow the assigned records: "9" from the old list may not be found
    // any more.
    assigned = index;
    EXPECT_FALSE(assigned.FindBarTick("9", tick));
    EXPECT_TRUE(assigned.FindBarTick("2", tick));
    EXPECT_EQ(tick, 2400u);
}

TEST(BarBeatIndex, missingBeatLabelThrowsOutOfRange) {
    const Index index = Make({{0, "1", 1}});
    try {
        index.GetBarAt(0).GetBeatTick("4");
        FAIL() << "no error";
    } catch (const std::out_of_range& error) {
        // The text is compared word for word. What a standard map's at() says differs between
        // libraries, so its own message cannot be relied on here.
        EXPECT_STREQ(error.what(), "invalid unordered_map<K, T> key");
    }
}

TEST(BarBeatIndex, writeBinaryWritesCodeCountAndRecords) {
    const Index index = Make({{1, "1", 1}, {0x01020304, "12A", 2}, {5, "2", 1}});
    std::ostringstream out;
    index.WriteBinary(out);
    const std::string bytes = out.str();
    // One byte of code, four of count and three records of 16 bytes: 1 + 4 + 48 = 53.
    ASSERT_EQ(bytes.size(), 53u);
    EXPECT_EQ(static_cast<unsigned char>(bytes[0]), TL::BarsBeats::evt_code);
    // The length is given because the literal contains zero bytes, at which it would otherwise
    // end.
    EXPECT_EQ(bytes.substr(1, 4), std::string("\x03\x00\x00\x00", 4));
    // The second record begins at 5 + 16 = 21. Its tick is stored lowest byte first, its label
    // takes bytes 25 to 32 and its beat starts at 33.
    EXPECT_EQ(bytes.substr(21, 4), std::string("\x04\x03\x02\x01", 4));
    EXPECT_EQ(bytes.substr(25, 3), "12A");
    EXPECT_EQ(bytes.substr(33, 4), std::string("\x02\x00\x00\x00", 4));
}

TEST(BarBeatIndex, writeStringIndentsHeaderAndRecords) {
    const Index index = Make({{0, "1", 1}, {480, "1", 2}});
    std::ostringstream out;
    index.WriteString(out, 1);
    const std::string expectedHeader = codes::editNameByVellEventCode[TL::BarsBeats::evt_code] + "Sequence(code=0x62, event count = 2)";
    // Indent 1 puts one tab before the header and one more before each record.
    EXPECT_EQ(out.str(), "\t" + expectedHeader + "\n\t\ttick=0 bar=1 beat=1\n\t\ttick=480 bar=1 beat=2\n");
}

TEST(Timeline, entriesInForceAndNames) {
    // The key entries hold tick, mode and sharps or flats in that order, while keyNameFromSig
    // takes the mode last.
    TL::Timeline timeline({{0, 0, 0}, {3840, 1, -3}}, {TL::Tempo::FromBpm(0, 120), TL::Tempo::FromBpm(1920, 90)},
                          {{0, 4, 4}, {960, 3, 4}});
    EXPECT_NEAR(timeline.TempoAt(2000)->bpm(24), 90.0, 1e-3);
    EXPECT_DOUBLE_EQ(timeline.TempoAt(0)->bpm(24), 120.0);
    // The result falls as the argument grows: 120 * 24 / 36 = 80.
    EXPECT_DOUBLE_EQ(timeline.TempoAt(0)->bpm(36), 80.0);
    EXPECT_EQ(timeline.MeterAt(959)->numerator, 4);
    // An entry is in force from its own tick on, so 960 already has the new meter and 959 still
    // the old one.
    EXPECT_EQ(timeline.MeterAt(960)->numerator, 3);
    const TL::KeySignature* key = timeline.KeyAt(4000);
    EXPECT_EQ(Keys::keyNameFromSig(key->sharpsFlats, key->mode), "Cm");
    struct Case {
        int sf, mode;
        std::string name;
    };
    // A signature beyond seven sharps or an unknown mode gives "?" and does not throw.
    for (const auto& c : std::vector<Case>{{0, 0, "C"}, {-3, 0, "Eb"}, {6, 0, "F#"}, {0, 1, "Am"}, {4, 1, "C#m"},
                                           {-7, 0, "Cb"}, {8, 0, "?"}, {0, 2, "?"}})
        EXPECT_EQ(Keys::keyNameFromSig(c.sf, c.mode), c.name);
}

}  // namespace
