// The bar pickers' list: rows from the player's current start tick, the start
// record that heads row 0 when the start falls between beats, and the tick of
// a bar and beat.
#include <gtest/gtest.h>

#include <vector>

#include "bar_list_model.h"
#include "tl/timeline_sequence.h"

using vell::qt::BarListModel;

namespace {

// Three bars of four beats, 480 ticks a beat, from tick 0; bar "3" is "3A".
TL::TimelineSequence<TL::BarsBeats> ThreeBars() {
  // The tick runs on across the bars: they start at 0, 1920 and 3840, and the last beat of "3A" is
  // at 3840 + 3 * 480 = 5280.
  std::vector<TL::BarsBeats> records;
  const char* labels[] = {"1", "2", "3A"};
  uint32_t tick = 0;
  for (const char* label : labels)
    for (uint32_t beat = 1; beat <= 4; ++beat, tick += 480) records.emplace_back(tick, label, beat);
  return TL::TimelineSequence<TL::BarsBeats>(records);
}

QList<unsigned int> Beats(const BarListModel& model, int row) { return model.BeatsAt(row); }

// A start tick with the rows and start record it should give. An empty startBar with tick and beat
// 0 means that there is no start record.
struct StartCase {
  const char* name;
  unsigned int start;
  QStringList bars;
  QList<unsigned int> firstRowBeats;
  unsigned int startTick;
  QString startBar;
  unsigned int startBeat;
};

TEST(BarListModel, rowsBeginAtTheStartTickWithTheStartRecordHeadingRowZero) {
  const auto sequence = ThreeBars();
  // Tick 1000 lies between beat 3 at 960 and beat 4 at 1440, so beat 3 becomes the start record
  // and heads row 0. Tick 960 is itself a record and needs none. A start beyond the end leaves
  // just the last record as the only row.
  const StartCase cases[] = {
      {"on a record: no start record", 960, {"1", "2", "3A"}, {3, 4}, 0, "", 0},
      {"between two beats of a bar", 1000, {"1", "2", "3A"}, {3, 4}, 960, "1", 3},
      {"after a bar's last beat", 1500, {"1", "2", "3A"}, {4}, 1440, "1", 4},
      {"beyond every record", 99999, {"3A"}, {4}, 5280, "3A", 4},
      {"at zero", 0, {"1", "2", "3A"}, {1, 2, 3, 4}, 0, "", 0},
  };
  for (const StartCase& c : cases) {
    SCOPED_TRACE(c.name);
    // The model is given the address of the sequence, which is declared outside the loop and
    // outlives each model.
    BarListModel model(nullptr, &sequence, c.start);
    QStringList bars;
    for (int row = 0; row < model.rowCount(); ++row)
      bars << model.data(model.index(row), BarListModel::BarRole).toString();
    EXPECT_EQ(bars, c.bars);
    EXPECT_EQ(Beats(model, 0), c.firstRowBeats);
    EXPECT_EQ(model.startTick, c.startTick);
    EXPECT_EQ(model.startBar, c.startBar);
    EXPECT_EQ(model.startBeat, c.startBeat);
    // Role 258 is the row's first beat, the start record's where there is one.
    EXPECT_EQ(model.data(model.index(0), BarListModel::BeatsRole).toUInt(), c.firstRowBeats.first());
  }
}

TEST(BarListModel, getTimeGivesTheBeatsTickOrTheBarsFirstTickAndNothingForAnUnknownBar) {
  const auto sequence = ThreeBars();
  BarListModel model(nullptr, &sequence, 1000);
  // Bar "2" starts at 1920, and its beat 3 is two beats later: 1920 + 2 * 480 = 2880.
  EXPECT_EQ(model.getTime("2", 3).toUInt(), 2880u);
  // Lies before the start at 1000, yet it is found because the start record belongs to row 0.
  EXPECT_EQ(model.getTime("1", 3).toUInt(), 960u) << "the start record's tick";
  EXPECT_EQ(model.getTime("3A", 7).toUInt(), 3840u) << "a beat the bar lacks gives its first tick";
  EXPECT_FALSE(model.getTime("12", 1).isValid());
  EXPECT_FALSE(model.getTime("", 1).isValid()) << "an empty picker names no bar";
  EXPECT_EQ(model.roleNames().value(BarListModel::BarRole), "bar");
  EXPECT_EQ(model.roleNames().value(BarListModel::TimesRole), "times");
  EXPECT_EQ(model.getBeats(1).toList().size(), 4);
  // A row past the end gives an empty list.
  EXPECT_TRUE(model.getBeats(9).toList().isEmpty());
}

TEST(BarListModel, noSequenceOrAnEmptyOneGivesNoRows) {
  // A null sequence is allowed and behaves like an empty one.
  BarListModel none(nullptr, nullptr, 0);
  EXPECT_EQ(none.rowCount(), 0);
  const TL::TimelineSequence<TL::BarsBeats> empty;
  BarListModel model(nullptr, &empty, 0);
  EXPECT_EQ(model.rowCount(), 0);
  EXPECT_FALSE(model.getTime("1", 1).isValid());
}

}  // namespace
