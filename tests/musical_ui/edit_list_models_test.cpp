// The three list models of the edit panel on their own: song order and attacca
// states, the marker search by tick, and the event rows' lookups.
#include <gtest/gtest.h>

#include <QSignalSpy>

#include <map>
#include <string>
#include <vector>

#include "event_list_model.h"
#include "marker_list_model.h"
#include "song_list_model.h"

using vell::qt::EventInfoItem;
using vell::qt::EventListModel;
using vell::qt::EventListRow;
using vell::qt::MarkerInfoItem;
using vell::qt::MarkerListModel;
using vell::qt::SongListItem;
using vell::qt::SongListModel;

namespace {

// Reads a cell by role name, as a QML delegate does. key() searches the role table by value and
// gives 0 for a name the model does not have, which is Qt::DisplayRole.
QVariant Role(const QAbstractItemModel& model, int row, const char* name) {
  const auto roles = model.roleNames();
  return model.data(model.index(row, 0), roles.key(name));
}

TEST(SongListModel, attaccaStatesAdvanceInACircleAndShowTheirStatusText) {
  SongListModel model({{"1", "Overture", 0}, {"2", "Opening", 1}, {"10", "Finale", 255}});
  QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
  struct Case {
    const char* song;
    unsigned char expected;
    QVariant status;
  };
  // The cases run in order on one model, so each builds on the one before: three clicks take song
  // 1 from 0 through 1 and 2 back to 0. For song 10, 256 modulo 3 is 1, while an overflow to 8
  // bits first would give 0.
  const Case cases[] = {
      {"1", 1, "continue"}, {"1", 2, "x"}, {"1", 0, "plays"},
      {"2", 2, "x"},        {"10", 1, "continue"},  // 255 + 1 wraps to 1
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.song);
    const int row = model.IndexOfSong(c.song);
    EXPECT_EQ(model.AdvanceAttaccaState(c.song), c.expected);
    EXPECT_EQ(Role(model, row, "status"), c.status);
  }
  EXPECT_EQ(changed.count(), 5) << "one row signalled per click";
  EXPECT_EQ(changed.first().at(0).value<QModelIndex>().row(), 0);

  // A number no row holds: nothing changes, nothing is signalled.
  EXPECT_EQ(model.AdvanceAttaccaState("01"), 0) << "found by exact text only";
  // A miss gives the row count here, not the -1 of the marker and event models, so a caller has to
  // compare with rowCount().
  EXPECT_EQ(model.IndexOfSong("01"), 3) << "the row count";
  EXPECT_EQ(changed.count(), 5);
}

TEST(SongListModel, anUnknownStateShowsNoStatusText) {
  SongListModel model({{"1", "Overture", 7}});
  EXPECT_FALSE(Role(model, 0, "status").isValid());
  EXPECT_EQ(Role(model, 0, "song_number").toString(), "1");
  EXPECT_EQ(Role(model, 0, "song_name").toString(), "Overture");
}

TEST(SongListModel, reReadStatesMatchRowsBySongNumberAndSignalOnlyChangedRows) {
  SongListModel model({{"1", "A", 0}, {"2", "B", 1}, {"3", "C", 2}});
  QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
  model.ApplyAttaccaStates({{"1", 0}, {"2", 1}, {"3", 2}});
  EXPECT_EQ(changed.count(), 0) << "equal states signal nothing";

  // The player's table lost song 2 and gained song 4: rows follow their own numbers.
  model.ApplyAttaccaStates({{"1", 0}, {"3", 0}, {"4", 1}});
  // Only row 2 changes, from 2 to 0. Matching by position would have given row 1 the state 0 and
  // row 2 the state 1, and song 4 gets no row.
  ASSERT_EQ(changed.count(), 1);
  EXPECT_EQ(changed.first().at(0).value<QModelIndex>().row(), 2);
  EXPECT_EQ(model.Rows()[1].state, 1) << "a song the player no longer names keeps its state";
  EXPECT_EQ(model.Rows()[2].state, 0);
  EXPECT_EQ(model.rowCount(), 3) << "the set of rows never changes";
}

TEST(MarkerListModel, theMarkerPassedAtATickIsTheLastAtOrBeforeIt) {
  MarkerListModel model;
  // The items go in unsorted and come out by tick: A at 0, B and C at 960, D at 1920. B was given
  // before C and has to stay before it.
  model.SetItems({{"D", "", 1920}, {"B", "", 960}, {"A", "", 0}, {"C", "", 960}});
  ASSERT_EQ(model.rowCount(), 4);
  EXPECT_EQ(model.ItemAt(1).name, "B") << "equal ticks keep their order";
  EXPECT_EQ(model.ItemAt(2).name, "C");
  struct Case {
    unsigned int tick;
    int row;
  };
  // Of two markers at one tick the later row counts as passed, so 960 gives row 2 and not row 1.
  // The largest tick would be -1 as a signed int, which must not put it before the first marker.
  for (const Case c : {Case{959, 0}, Case{960, 2}, Case{1919, 2}, Case{5000, 3}, Case{0, 0},
                       Case{0xFFFFFFFFu, 3}}) {
    EXPECT_EQ(model.IndexAtTick(c.tick), c.row) << "tick " << c.tick;
  }
  model.SetItems({{"Only", "", 480}});
  // Row 0 is not a fallback: before the first marker there is no passed row.
  EXPECT_EQ(model.IndexAtTick(479), -1);
  EXPECT_EQ(model.IndexAtTick(480), 0);
  model.SetItems({});
  EXPECT_EQ(model.IndexAtTick(480), -1) << "no markers";
}

TEST(MarkerListModel, aMarkerIsFoundByTextAndTickAndOutsideRowsGiveAnEmptyItem) {
  MarkerListModel model;
  // The spy has to exist before SetItems, or the one reset would go uncounted.
  QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
  model.SetItems({{"Letter A", "9", 960}, {"Letter A", "9", 960}, {"Letter B", "13", 1920}});
  EXPECT_EQ(reset.count(), 1) << "one reset, not row by row";
  EXPECT_EQ(model.IndexOf({"Letter A", "", 960}), 0) << "the first of two equal rows";
  EXPECT_EQ(model.IndexOf({"Letter B", "elsewhere", 1920}), 2) << "the bar text is not compared";
  EXPECT_EQ(model.IndexOf({"Letter B", "", 960}), -1);
  EXPECT_EQ(model.ItemAt(3), MarkerInfoItem{});
  EXPECT_EQ(model.ItemAt(-1), MarkerInfoItem{});
  EXPECT_EQ(Role(model, 2, "location").toString(), "13");
}

TEST(EventListModel, rowsShowTheirTextsAndAreFoundByTheirRecord) {
  const EventInfoItem vamp{960, 1920, '@', "2x", true};
  const EventInfoItem osc{480, 480, 'S', "/go", false};
  EventListModel model;
  // The two Vamp rows hold equal records, so that the search below has a duplicate to choose from.
  model.SetItems({{osc, "2", "-", "OSC"}, {vamp, "5", "7", "Vamp"}, {vamp, "5", "7", "Vamp"}});
  EXPECT_EQ(Role(model, 0, "out").toString(), "-");
  EXPECT_EQ(Role(model, 1, "in").toString(), "5");
  EXPECT_EQ(Role(model, 1, "type").toString(), "Vamp");
  EXPECT_EQ(Role(model, 1, "count").toString(), "2x");
  EXPECT_EQ(model.IndexOf(vamp), 1) << "the first equal row";
  // Only the value text differs from the Vamp's, "3x" against "2x", and that is enough for no
  // match.
  EXPECT_EQ(model.IndexOf(EventInfoItem{960, 1920, '@', "3x", true}), -1);
  EXPECT_EQ(model.ItemAt(5), EventInfoItem{});
  // Texts are given under the named roles only, so the display role stays empty.
  EXPECT_FALSE(model.data(model.index(0, 0), Qt::DisplayRole).isValid());
}

}  // namespace
