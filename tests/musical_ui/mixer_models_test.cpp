// The mixer's list models: what setData stores, which requests and change
// notifications it emits, and what it refuses.

#include <gtest/gtest.h>

#include <QPointer>
#include <QSignalSpy>

#include <cmath>
#include <memory>

#include "mixer_model.h"
#include "mixer_tracks_model.h"
#include "string_value_list_model.h"

namespace {

using vell::qt::MixerModel;
using vell::qt::MixerSectionItem;
using vell::qt::MixerTrackItem;
using vell::qt::MixerTracksModel;

// Checks, without a QML engine, what a write through setData does to the track and section models:
// signal spies record the request and the dataChanged notifications, then data or the item itself
// shows what was stored. Track builds the rows for the fixture and for the section and ownership
// tests. A spy counts only what is emitted after its construction, so the spies are made after the
// rows are appended and before the writes. Track requests name the track by its id, section
// requests by the row.
std::unique_ptr<MixerTrackItem> Track(int trackId, StringValueListModel* instruments = nullptr) {
  auto track = std::make_unique<MixerTrackItem>();
  track->trackId = trackId;
  track->name = "Track " + QString::number(trackId);
  track->instrument = 3;
  track->instrumentModel = instruments;
  return track;
}

// Two tracks whose ids (41, 42) differ from their rows (0, 1), so a request that carried the row
// by mistake could not pass.
class MixerTracks : public ::testing::Test {
 protected:
  void SetUp() override {
    instruments.AppendItem("Piano", 3);
    instruments.AppendItem("Strings", 5);
    model.AppendTrack(Track(41, &instruments));
    // The second track has no instrument list; the tests that write or read instruments use row 0.
    model.AppendTrack(Track(42));
  }
  QModelIndex Row(int row) { return model.index(row, 0); }

  // Declared before the model because track 41 keeps a plain pointer to it: members are destroyed
  // in reverse order, so the list outlives the tracks.
  StringValueListModel instruments;
  MixerTracksModel model;
};

TEST_F(MixerTracks, muteSendsOneRequestThenTwoChangeNotifications) {
  QSignalSpy requests(&model, &MixerTracksModel::muteTrackRequested);
  QSignalSpy changes(&model, &QAbstractItemModel::dataChanged);
  ASSERT_TRUE(model.setData(Row(1), true, MixerTracksModel::IsMutedRole));
  ASSERT_EQ(requests.count(), 1);
  EXPECT_EQ(requests[0][0].toInt(), 42) << "the request carries the track id, not the row";
  EXPECT_TRUE(requests[0][1].toBool());
  ASSERT_EQ(changes.count(), 2);
  // In Qt an empty role list means that any role may have changed. Mute sends this broad
  // notification first and the one naming its role second; the other roles written in these tests
  // send a single one.
  EXPECT_TRUE(changes[0][2].value<QList<int>>().isEmpty());
  EXPECT_EQ(changes[1][2].value<QList<int>>(), QList<int>{MixerTracksModel::IsMutedRole});
  EXPECT_EQ(changes[0][0].toModelIndex().row(), 1);
  EXPECT_TRUE(model.data(Row(1), MixerTracksModel::IsMutedRole).toBool());
}

// The scaled volume is a control position, not a gain. 0.7866278611 stands for -6 dB, since
// 10^(-6/20) = 0.501187, and 0.04076220398 for -80 dB, a gain of 0.0001. Position 0 has to give a
// gain of exactly 0, so its tolerance is 0.
TEST_F(MixerTracks, volumeRequestsCarryTheLinearGainOfTheScaledVolume) {
  QSignalSpy requests(&model, &MixerTracksModel::volumeTrackRequested);
  const struct {
    double scaled;
    double gain;
    double tolerance;
  } cases[] = {{1.0, 1.0, 1e-9}, {0.7866278611, 0.501187, 1e-5}, {0.04076220398, 0.0001, 1e-8}, {0.0, 0.0, 0.0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.scaled);
    // Emptied for each case, so that requests[0] belongs to the write just made.
    requests.clear();
    ASSERT_TRUE(model.setData(Row(0), c.scaled, MixerTracksModel::VolumeScaledDbRole));
    ASSERT_EQ(requests.count(), 1);
    EXPECT_EQ(requests[0][0].toInt(), 41);
    EXPECT_NEAR(requests[0][1].toDouble(), c.gain, c.tolerance);
    // The row keeps the volume as a float, so the expected double is narrowed before the
    // comparison.
    EXPECT_FLOAT_EQ(model.data(Row(0), MixerTracksModel::VolumeScaledDbRole).toFloat(), float(c.scaled));
  }
}

TEST_F(MixerTracks, eachRoleStoresAndSignalsAsItsKindAsks) {
  QSignalSpy solo(&model, &MixerTracksModel::soloTrackRequested);
  QSignalSpy pan(&model, &MixerTracksModel::panTrackRequested);
  QSignalSpy instrument(&model, &MixerTracksModel::instrumentTrackRequested);
  QSignalSpy mute(&model, &MixerTracksModel::muteTrackRequested);
  QSignalSpy volume(&model, &MixerTracksModel::volumeTrackRequested);
  QSignalSpy changes(&model, &QAbstractItemModel::dataChanged);
  // Adds up the counts at the moment of the call, so that calling it before and after a group of
  // writes shows whether any of the five requests was sent.
  auto requests = [&] { return solo.count() + pan.count() + instrument.count() + mute.count() + volume.count(); };

  ASSERT_TRUE(model.setData(Row(0), true, MixerTracksModel::IsSoloRole));
  EXPECT_EQ(solo.count(), 1);
  ASSERT_TRUE(model.setData(Row(0), -0.25, MixerTracksModel::PanRole));
  ASSERT_EQ(pan.count(), 1);
  EXPECT_DOUBLE_EQ(pan[0][1].toDouble(), -0.25);
  ASSERT_TRUE(model.setData(Row(0), 3, MixerTracksModel::InstrumentRole));
  // Row 0 already holds instrument 3, so neither write changes the value, yet both send a request
  // and a notification. A filter for equal values in setData would break this.
  ASSERT_TRUE(model.setData(Row(0), 3, MixerTracksModel::InstrumentRole));
  EXPECT_EQ(instrument.count(), 2) << "the same instrument again is asked for again";
  // One notification per write: solo, pan and the two instrument writes.
  EXPECT_EQ(changes.count(), 4);

  // The total is 4 here: one solo, one pan and two instrument requests.
  const int before = requests();
  for (int role : {int(MixerTracksModel::EnableSoloRole), int(MixerTracksModel::EnableMuteRole),
                   int(MixerTracksModel::NameRole)}) {
    changes.clear();
    ASSERT_TRUE(model.setData(Row(0), role == MixerTracksModel::NameRole ? QVariant("Horns") : QVariant(false), role));
    EXPECT_EQ(changes.count(), 1) << role;
  }
  EXPECT_EQ(requests(), before) << "no request for the enable flags and the name";
  EXPECT_EQ(model.data(Row(0), MixerTracksModel::NameRole).toString(), "Horns");
  EXPECT_FALSE(model.data(Row(0), MixerTracksModel::EnableSoloRole).toBool());
}

// A refused write returns false and leaves no trace: no notification, no request and no change to
// the row.
TEST_F(MixerTracks, refusesRowsPastTheEndTheInstrumentListAndUnknownRoles) {
  QSignalSpy changes(&model, &QAbstractItemModel::dataChanged);
  QSignalSpy mute(&model, &MixerTracksModel::muteTrackRequested);
  EXPECT_FALSE(model.setData(model.index(model.rowCount(), 0), true, MixerTracksModel::IsMutedRole));
  EXPECT_FALSE(model.setData(QModelIndex(), true, MixerTracksModel::IsMutedRole));
  // The instrument list can be read through its role but not replaced; the pointer read back below
  // is still the fixture's list.
  EXPECT_FALSE(model.setData(Row(0), QVariant(), MixerTracksModel::InstrumentModelRole));
  EXPECT_FALSE(model.setData(Row(0), 1, Qt::DisplayRole));
  EXPECT_FALSE(model.setData(Row(0), 1, 266));
  EXPECT_EQ(changes.count() + mute.count(), 0);
  EXPECT_EQ(model.data(Row(0), MixerTracksModel::InstrumentModelRole).value<StringValueListModel*>(), &instruments);
  EXPECT_FALSE(model.data(model.index(2, 0), MixerTracksModel::NameRole).isValid());
  EXPECT_FALSE(model.data(Row(0), 266).isValid());
  EXPECT_EQ(model.roleNames().size(), 9);
  // QML delegates reach a role by this name, so a changed name or number breaks their bindings
  // without a compile error.
  EXPECT_EQ(model.roleNames().value(259), "volumeScaledDb");
}

TEST(MixerSections, sectionRequestsCarryTheRowAndLeaveTheTracksAlone) {
  MixerTracksModel tracks;
  tracks.AppendTrack(Track(7));
  // Set explicitly, so that the check after the section's solo starts from a known value.
  tracks.Track(0)->isSolo = false;
  // Declared before the model, which gets plain pointers to these items, so that they are
  // destroyed after it.
  std::vector<std::unique_ptr<MixerSectionItem>> sections;
  MixerModel model;
  for (int i = 0; i < 3; ++i) {
    sections.push_back(std::make_unique<MixerSectionItem>());
    sections.back()->name = "Group " + QString::number(i);
    // All three sections share one tracks model, so a solo passed down from any of them would show
    // in the same track.
    sections.back()->tracksModel = &tracks;
    model.AppendSection(sections.back().get());
  }
  QSignalSpy solo(&model, &MixerModel::soloSectionRequested);
  QSignalSpy changes(&model, &QAbstractItemModel::dataChanged);
  ASSERT_TRUE(model.setData(model.index(2, 0), true, MixerModel::IsSoloRole));
  ASSERT_EQ(solo.count(), 1);
  // Sections have no id in their requests: the third section is reported as row 2.
  EXPECT_EQ(solo[0][0].toInt(), 2);
  EXPECT_TRUE(solo[0][1].toBool());
  ASSERT_EQ(changes.count(), 1);
  // Unlike a track's mute, a section's solo sends just the notification that names its role.
  EXPECT_EQ(changes[0][2].value<QList<int>>(), QList<int>{MixerModel::IsSoloRole});
  EXPECT_FALSE(tracks.Track(0)->isSolo);

  EXPECT_FALSE(model.setData(model.index(3, 0), true, MixerModel::IsMutedRole));
  // The tooltip and the tracks model of a section can be read by the view but are not writable
  // through setData.
  EXPECT_FALSE(model.setData(model.index(0, 0), "x", MixerModel::TooltipRole));
  EXPECT_FALSE(model.setData(model.index(0, 0), QVariant(), MixerModel::TracksModelRole));
  EXPECT_EQ(model.data(model.index(1, 0), MixerModel::TracksModelRole).value<const MixerTracksModel*>(), &tracks);
}

TEST(MixerOwnership, tracksModelsOwnTheirTracksAndTheSectionsModelOwnsNothing) {
  QPointer<MixerTrackItem> track;
  {
    MixerTracksModel tracks;
    auto made = Track(1);
    // Taken before the move, which leaves made empty. The QPointer turns null by itself when the
    // track is destroyed.
    track = made.get();
    tracks.AppendTrack(std::move(made));
  }
  EXPECT_TRUE(track.isNull());

  auto section = std::make_unique<MixerSectionItem>();
  QPointer<MixerSectionItem> watched = section.get();
  {
    MixerModel model;
    model.AppendSection(section.get());
  }
  // The section is still owned by the unique_ptr above. If the model deleted it as well, it would
  // be freed twice.
  EXPECT_FALSE(watched.isNull());
}

}  // namespace
