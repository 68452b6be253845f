// The timeline controller, its window and its items on a real player over a
// small generated show, driven by real mouse events.

#include <QSignalSpy>
#include <QElapsedTimer>

#include <cmath>
#include <functional>
#include <map>

#include "bars_beats_view_controller.h"
#include "event_info_item.h"
#include "marker_info_item.h"
#include "cl/editor.h"
#include "cl/events.h"
#include "vell/show_data.h"
#include "timeline_fixture.h"

using namespace timeline_test;

namespace {

constexpr unsigned kBar = player_test::kTicksPerBar;    // 960
constexpr unsigned kBeat = player_test::kTicksPerBeat;  // 480

int Unit(unsigned tick) { return static_cast<int>(tick / 25.0); }

// Song 1: a skip at the vamp's start tick, a cut, a repeat, a caesura, three
// markers 4 units apart and two of them at one tick, an OSC cue, and a transposition, a click and a tempo
// scale on the key, meter and tempo rows.
CL::ChangeLog EveryKind() {
  return player_test::TestShow::LogWith(
      "1", {std::make_shared<CL::Fermata>(kBar, 2 * kBar, "skip"),
            std::make_shared<CL::Vamp>(kBar, 2 * kBar - kBeat, "vamp", 2),
            std::make_shared<CL::Cut>(4 * kBar, 5 * kBar, "cut"),
            std::make_shared<CL::Repeat>(5 * kBar, 6 * kBar, "repeat", 1),
            std::make_shared<CL::Caesura>(6 * kBar, "caesura", 500),
            std::make_shared<CL::Marker>(2 * kBar, "Letter A", "marker-a"),
            std::make_shared<CL::Marker>(2 * kBar + 100, "Letter B", "marker-b"),
            std::make_shared<CL::Marker>(2 * kBar + 100, "Letter C", "marker-c"),
            std::make_shared<CL::Osc>(3 * kBar, "osc", CL::OscProperties("/cue 1", "net")),
            std::make_shared<CL::Transpose>(0, kBar, "transpose", 2),
            std::make_shared<CL::Click>(kBar, 2 * kBar, "click", 2),
            std::make_shared<CL::TempoScale>(2 * kBar, 3 * kBar, "tempo", 1.1)});
}

class TimelineOnASong : public TimelineFixture {
 protected:
  CL::ChangeLog Log() override { return EveryKind(); }

  QQuickItem* RegionOfColour(const char* row, const char* colour) {
    for (QQuickItem* item : Items(row))
      if (item->property("baseColor").value<QColor>() == QColor(colour)) return item;
    return nullptr;
  }
  QQuickItem* Marker(const char* row, const QString& text) {
    for (QQuickItem* item : Items(row))
      if (item->property("labelText").toString() == text) return item;
    return nullptr;
  }
};

TEST_F(TimelineOnASong, everyEditMarkerAndLabelStandsInItsRowAtItsUnitInItsColour) {
  struct Region {
    const char* row;
    const char* colour;
    unsigned start, end;
  };
  const Region regions[] = {
      {"editsBar", "#6e3493", kBar, 2 * kBar},              // skip
      {"editsBar", "#00BFFF", kBar, 2 * kBar - kBeat},      // vamp
      {"editsBar", "#DC143C", 4 * kBar, 5 * kBar},          // cut
      {"editsBar", "#DAA520", 5 * kBar, 6 * kBar},          // repeat
      {"keyMarkersBar", "#FFFF00", 0, kBar},                // transposition
      {"meterMarkersBar", "#3da893", kBar, 2 * kBar},       // click
      {"tempoMarkersBar", "#0d6d97", 2 * kBar, 3 * kBar},   // tempo scale
  };
  for (const Region& region : regions) {
    SCOPED_TRACE(region.colour);
    QQuickItem* item = RegionOfColour(region.row, region.colour);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->x(), Unit(region.start));
    EXPECT_EQ(item->width(), Unit(region.end - region.start));
    EXPECT_TRUE(item->property("editable").toBool());
  }
  const auto edits = Items("editsBar");
  ASSERT_EQ(edits.size(), 5u);
  EXPECT_EQ(edits[4]->property("basePosition").toInt(), Unit(6 * kBar)) << "the caesura comes last";

  QQuickItem* letterA = Marker("markersBar", " Letter A");
  QQuickItem* letterB = Marker("markersBar", " Letter B");
  QQuickItem* letterC = Marker("markersBar", " Letter C");
  ASSERT_TRUE(letterA && letterB && letterC);
  EXPECT_EQ(letterA->x(), Unit(2 * kBar));
  EXPECT_FALSE(letterA->property("visibleLabel").toBool()) << "the next marker starts inside it";
  EXPECT_FALSE(letterB->property("visibleLabel").toBool());
  EXPECT_TRUE(letterC->property("visibleLabel").toBool()) << "the last keeps its label";

  EXPECT_NE(Marker("keyMarkersBar", " C"), nullptr);
  EXPECT_NE(Marker("tempoMarkersBar", " 240.00"), nullptr);
  EXPECT_NE(Marker("meterMarkersBar", " 2/4"), nullptr);
  EXPECT_FALSE(Marker("keyMarkersBar", " C")->property("editable").toBool());

  const auto effects = Items("effectBar");
  ASSERT_EQ(effects.size(), 1u);
  EXPECT_EQ(effects[0]->x(), Unit(3 * kBar) - 10) << "the glyph is centred on its position";
  EXPECT_EQ(effects[0]->property("glyphPath").toUrl(), QUrl("qrc:/images/lan.svg"));
  EXPECT_EQ(effects[0]->property("enableOsc").toBool(), true);

  EXPECT_EQ(timeline->property("baseWidth").toInt(), Unit(8 * kBar) + 200);
}

// Zoomed in, a scroll to the end takes the items of the song's first bars away
// and a scroll back gives them again: each region must come back in its own row
// (regions stand in the key, tempo, meter and edits rows), in its colour.
TEST_F(TimelineOnASong, itemsTakenAwayByAScrollComeBackInTheirOwnRows) {
  struct Region {
    const char* row;
    const char* colour;
  };
  const Region regions[] = {
      {"editsBar", "#6e3493"},         // skip
      {"editsBar", "#00BFFF"},         // vamp
      {"keyMarkersBar", "#FFFF00"},    // transposition
      {"meterMarkersBar", "#3da893"},  // click
      {"tempoMarkersBar", "#0d6d97"},  // tempo scale
  };
  QQuickItem* flick = Named("timelineFlick");
  SetScale(4.0);
  for (const double there : {1.0, 0.6, 1.0}) {
    SCOPED_TRACE(there);
    flick->setProperty("contentX", there * (flick->property("contentWidth").toDouble() - flick->width()));
    Settle();
    EXPECT_EQ(RegionOfColour("keyMarkersBar", "#FFFF00"), nullptr) << "the song's start is out of view";
    flick->setProperty("contentX", 0.0);
    Settle();
    for (const Region& region : regions) {
      SCOPED_TRACE(region.colour);
      EXPECT_NE(RegionOfColour(region.row, region.colour), nullptr);
      for (const char* row : {"keyMarkersBar", "tempoMarkersBar", "meterMarkersBar", "editsBar"})
        if (std::string(row) != region.row) EXPECT_EQ(RegionOfColour(row, region.colour), nullptr) << row;
    }
    ExpectRowsAsAFreshBuildShows();
  }
}

TEST_F(TimelineOnASong, aClickOnEmptyTimelineSeeksToTheNearestBeatAndClearsTheOscQueue) {
  QSignalSpy clicked(controller.get(), SIGNAL(timelineClicked()));
  // Beats every 480 ticks; the song is 7,680 ticks long.
  const std::pair<int, unsigned> cases[] = {
      {20, 480},      // tick 500
      {10, 480},      // tick 250: 230 from 480, 250 from 0
      {9, 0},         // tick 225: 225 from 0, 255 from 480
      {38, 960},      // tick 950
      {400, 7200},    // beyond the end: as a click at 7,680, nearest the last beat
  };
  for (const auto& [unit, tick] : cases) {
    SCOPED_TRACE(unit);
    const int before = clicked.count();
    QTest::mouseClick(window.get(), Qt::LeftButton, Qt::NoModifier, EmptyAt(unit));
    ASSERT_TRUE(WaitFor([&] { return player->GetTickIndex() == tick; }))
        << "at " << player->GetTickIndex();
    EXPECT_EQ(clicked.count(), before + 1);
    EXPECT_FALSE(timeline->property("selectionActive").toBool());
  }
}

TEST_F(TimelineOnASong, aDragOnEmptyTimelineSelectsARangeWithoutSeeking) {
  player->Seek(kBar);
  QSignalSpy clicked(controller.get(), SIGNAL(timelineClicked()));
  Drag(EmptyAt(100), EmptyAt(40));
  EXPECT_EQ(timeline->property("selectionStart").toInt(), 40);
  EXPECT_EQ(timeline->property("selectionEnd").toInt(), 100);
  EXPECT_TRUE(timeline->property("selectionActive").toBool());
  EXPECT_EQ(clicked.count(), 0);
  EXPECT_EQ(player->GetTickIndex(), kBar);
}

TEST_F(TimelineOnASong, zoomButtonsAndCtrlWheelStayBetweenTheLimits) {
  QQuickItem* plus = Named("zoomInButton");
  QQuickItem* minus = Named("zoomOutButton");
  SetScale(3.8);
  QTest::mouseClick(window.get(), Qt::LeftButton, Qt::NoModifier, CentreOf(plus));
  EXPECT_TRUE(WaitFor([&] { return Scale() == 4.0; }, 2000)) << Scale();
  SetScale(0.5);
  QTest::mouseClick(window.get(), Qt::LeftButton, Qt::NoModifier, CentreOf(minus));
  EXPECT_TRUE(WaitFor([&] { return std::abs(Scale() - 0.15) < 1e-9; }, 2000)) << Scale();

  SetScale(1.0);
  auto wheel = [&](int dy, Qt::KeyboardModifiers modifiers) { Wheel(dy, modifiers); };
  wheel(120, Qt::ControlModifier);
  EXPECT_NEAR(Scale(), 1.0 + 1.0 / 12, 1e-9) << "at once, without animation";
  for (int i = 0; i < 12; ++i) wheel(-120, Qt::ControlModifier);
  EXPECT_NEAR(Scale(), 0.15, 1e-9);
  EXPECT_EQ(controller->ViewScale(), Scale()) << "the controller follows every step";

  SetScale(4.0);
  QQuickItem* flick = Named("timelineFlick");
  flick->setProperty("contentX", 100);
  wheel(-120, Qt::NoModifier);
  EXPECT_EQ(flick->property("contentX").toDouble(), 75);
  wheel(120, Qt::NoModifier);
  wheel(120, Qt::NoModifier);
  EXPECT_EQ(flick->property("contentX").toDouble(), 125);
}

TEST_F(TimelineOnASong, aRightButtonDragScrollsButNeverPastEitherEnd) {
  SetScale(4.0);
  QQuickItem* flick = Named("timelineFlick");
  const double most = flick->property("contentWidth").toDouble() - flick->width();
  ASSERT_GT(most, 0);
  flick->setProperty("contentX", 50);
  const int y = EmptyAt(0).y();
  Drag(QPoint(300, y), QPoint(400, y), Qt::RightButton);
  EXPECT_EQ(flick->property("contentX").toDouble(), 0);
  Drag(QPoint(400, y), QPoint(300, y), Qt::RightButton);
  EXPECT_EQ(flick->property("contentX").toDouble(), 100);
  Drag(QPoint(1150, y), QPoint(150, y), Qt::RightButton);
  EXPECT_EQ(flick->property("contentX").toDouble(), most);
}

TEST_F(TimelineOnASong, thePlayheadFollowsAndTheViewJumpsWhenItLeaves) {
  SetScale(4.0);
  controller->SetPlayhead(808);
  QObject* playhead = timeline->property("playheadItem").value<QObject*>();
  EXPECT_EQ(playhead->property("basePos").toInt(), 32);
  EXPECT_EQ(timeline->property("viewStart").toInt(), 0) << "808 lies in view";
  QQuickItem* flick = Named("timelineFlick");
  flick->setProperty("contentX", 40 * 4);  // the view starts at tick 1,000
  controller->SetPlayhead(808);
  EXPECT_EQ(timeline->property("viewStart").toInt(), 32);
  const int beyond = controller->GetViewEndTick() + 100;
  controller->SetPlayhead(beyond);
  EXPECT_EQ(timeline->property("viewStart").toInt(), beyond / 25) << "past the view's right end";
}

TEST_F(TimelineOnASong, aMarkerListRowSelectsTheMarkerOfThatTextAndTick) {
  QSignalSpy selected(controller.get(), SIGNAL(EditSelectedSignal(const cmn::VellEvent*)));
  const int viewStart = timeline->property("viewStart").toInt();
  vell::qt::MarkerInfoItem row{"Letter B", "3", 2 * kBar + 100};
  controller->SelectMarkerItem(row);
  EXPECT_FALSE(Marker("markersBar", " Letter A")->property("selected").toBool());
  EXPECT_TRUE(Marker("markersBar", " Letter B")->property("selected").toBool());
  EXPECT_FALSE(Marker("markersBar", " Letter C")->property("selected").toBool()) << "same tick, other text";
  row.position = 2 * kBar;
  controller->SelectMarkerItem(row);
  EXPECT_FALSE(Marker("markersBar", " Letter B")->property("selected").toBool()) << "same text, other tick";
  EXPECT_EQ(selected.count(), 0) << "no signal";
  EXPECT_EQ(timeline->property("viewStart").toInt(), viewStart) << "no scrolling";
}

TEST_F(TimelineOnASong, anEventListRowSelectsItsItemsAndScrollsUnlessTheViewIsHeld) {
  SetScale(2.0);
  auto selectedCodes = [&] {
    std::string codes;
    controller->Items().ForEachEditItem([&](vell::qt::VellEventController* item) {
      if (item->GetEvent() && item->GetQmlObject()->property("selected").toBool())
        codes.push_back(static_cast<char>(item->GetEvent()->code()));
    });
    return codes;
  };
  QQuickItem* flick = Named("timelineFlick");
  flick->setProperty("contentX", 0);
  const vell::qt::EventInfoItem repeat{5 * kBar, 6 * kBar, 'A', "1x", true};
  controller->SelectEventItem(repeat);
  EXPECT_EQ(selectedCodes(), "A");
  EXPECT_EQ(timeline->property("viewStart").toInt(), Unit(5 * kBar)) << "the row's start at the view start";

  // A row differing in one field matches nothing.
  controller->SelectEventItem({5 * kBar, 6 * kBar, 'A', "2x", true});
  EXPECT_EQ(selectedCodes(), "");

  // While the view is held (a list click just changed the selection) the items are marked only.
  flick->setProperty("contentX", 0);
  const int before = timeline->property("viewStart").toInt();
  controller->SuspendViewSync(250);
  controller->SelectEventItem({4 * kBar, 5 * kBar, 'B', "", true});
  EXPECT_EQ(selectedCodes(), "B");
  EXPECT_EQ(timeline->property("viewStart").toInt(), before);
}

// Real clicks, double clicks and drags on real items: what each item reports.
TEST_F(TimelineOnASong, itemsReportClicksDoubleClicksAndDragsAsTheirKindAllows) {
  QSignalSpy selected(controller.get(), SIGNAL(EditSelectedSignal(const cmn::VellEvent*)));
  QSignalSpy doubled(controller.get(), SIGNAL(EditDoubleClickedSignal()));
  QSignalSpy dragged(controller.get(),
                     SIGNAL(EditDraggedSignal(const cmn::VellEvent*, int, int, bool, bool)));
  QQuickItem* cut = RegionOfColour("editsBar", "#DC143C");
  ASSERT_NE(cut, nullptr);

  QTest::mouseClick(window.get(), Qt::LeftButton, Qt::NoModifier, CentreOf(cut));
  ASSERT_EQ(selected.count(), 1);
  EXPECT_EQ(selected.last()[0].value<const cmn::VellEvent*>()->code(), 'B');
  EXPECT_TRUE(cut->property("selected").toBool());
  QTest::mouseClick(window.get(), Qt::LeftButton, Qt::NoModifier, CentreOf(cut));
  EXPECT_TRUE(cut->property("selected").toBool()) << "a second click leaves it selected";

  QTest::mouseDClick(window.get(), Qt::LeftButton, Qt::NoModifier, CentreOf(cut));
  EXPECT_EQ(doubled.count(), 1);

  // A press on a 3-px handle is the handle's: no click.
  const int clicks = selected.count();
  QTest::mouseClick(window.get(), Qt::LeftButton, Qt::NoModifier, At(cut, 1, 5));
  QTest::qWait(300);
  QTest::mouseClick(window.get(), Qt::LeftButton, Qt::NoModifier, At(cut, cut->width() - 1, 5));
  EXPECT_EQ(selected.count(), clicks);

  // Selecting the caesura unselects the cut.
  QQuickItem* caesura = Items("editsBar").back();
  QTest::qWait(300);
  QTest::mouseClick(window.get(), Qt::LeftButton, Qt::NoModifier, CentreOf(caesura));
  EXPECT_EQ(selected.last()[0].value<const cmn::VellEvent*>()->code(), 'N');
  EXPECT_FALSE(cut->property("selected").toBool());
  EXPECT_TRUE(caesura->property("selected").toBool());

  // Key, tempo and meter labels take no click.
  const int before = selected.count();
  QTest::qWait(300);
  QTest::mouseClick(window.get(), Qt::LeftButton, Qt::NoModifier, CentreOf(Marker("tempoMarkersBar", " 240.00")));
  EXPECT_EQ(selected.count(), before);
  EXPECT_EQ(dragged.count(), 0);
}

// The cut is a bar of 960 ticks, 38.4 units: it arrives whole, not cut to 38 units.
TEST_F(TimelineOnASong, aRegionDraggedToUnit40ArrivesAtTick1000WithItsLengthAndTheViewHeld) {
  QSignalSpy dragged(controller.get(),
                     SIGNAL(EditDraggedSignal(const cmn::VellEvent*, int, int, bool, bool)));
  QSignalSpy held(controller.get(), SIGNAL(ViewSyncHeldChanged(bool)));
  QQuickItem* cut = RegionOfColour("editsBar", "#DC143C");  // units 153 to 191
  const int width = static_cast<int>(cut->width());
  ASSERT_EQ(width, Unit(kBar));
  const QPoint grab = At(cut, 10, 5);
  const QPoint to = grab + QPoint(40 - static_cast<int>(cut->x()), 0);
  Drag(grab, to);
  ASSERT_EQ(dragged.count(), 1);
  EXPECT_EQ(dragged[0][1].toInt(), 40 * 25);
  EXPECT_EQ(dragged[0][2].toInt(), 40 * 25 + static_cast<int>(kBar));
  EXPECT_FALSE(dragged[0][3].toBool());
  EXPECT_FALSE(dragged[0][4].toBool());
  EXPECT_TRUE(controller->ViewSyncHeld());
  QElapsedTimer sinceRelease;
  sinceRelease.start();
  ASSERT_TRUE(WaitFor([&] { return held.count() == 2; }, 2000));
  EXPECT_GE(sinceRelease.elapsed() + 5, 100) << "held for the drag's 100 ms";
  EXPECT_FALSE(controller->ViewSyncHeld());
  QTest::qWait(150);
  EXPECT_EQ(held.count(), 2) << "down once, back once";
}

// In the edits row an item further right draws over one to its left, at every
// scale and while a drag moves it.
TEST_F(TimelineOnASong, itemsFurtherRightDrawOverAtEveryScaleAndWhileDragged) {
  auto stackedByX = [&] {
    const std::vector<QQuickItem*> items = Items("editsBar");
    for (QQuickItem* a : items)
      for (QQuickItem* b : items)
        if (a->x() < b->x() && !(a->z() < b->z())) return false;
    return items.size() == 5;
  };
  for (double scale : {0.15, 1.0 + 1.0 / 12, 2.0, 4.0}) {
    SetScale(scale);
    EXPECT_TRUE(stackedByX()) << scale;
  }
  SetScale(1.0);
  QQuickItem* cut = RegionOfColour("editsBar", "#DC143C");
  QQuickItem* repeat = RegionOfColour("editsBar", "#DAA520");
  ASSERT_LT(cut->z(), repeat->z());
  const QPoint from = At(cut, 10, 5);
  QTest::mousePress(window.get(), Qt::LeftButton, Qt::NoModifier, from);
  for (int step = 1; step <= 8; ++step) {
    const QPoint at = from + QPoint(step * Unit(kBar) * 3 / 16, 0);
    QMouseEvent move(QEvent::MouseMove, at, window->mapToGlobal(at), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QCoreApplication::sendEvent(window.get(), &move);
  }
  EXPECT_GT(cut->x(), repeat->x()) << "dragged past the repeat's start";
  EXPECT_GT(cut->z(), repeat->z());
  QTest::mouseRelease(window.get(), Qt::LeftButton, Qt::NoModifier, from + QPoint(Unit(kBar) * 3 / 2, 0));
}

TEST_F(TimelineOnASong, regionHandlesResizeAndReportTheAdjustedEdge) {
  QSignalSpy dragged(controller.get(),
                     SIGNAL(EditDraggedSignal(const cmn::VellEvent*, int, int, bool, bool)));
  SetScale(2.0);
  QQuickItem* cut = RegionOfColour("editsBar", "#DC143C");
  const int start = Unit(4 * kBar), end = start + Unit(kBar);
  // The right edge 50 px further at scale 2.0: the end 25 units later.
  Drag(At(cut, cut->width() - 1.5, 5), At(cut, cut->width() - 1.5 + 50, 5));
  ASSERT_EQ(dragged.count(), 1);
  EXPECT_EQ(dragged[0][1].toInt(), start * 25);
  EXPECT_EQ(dragged[0][2].toInt(), (end + 25) * 25);
  EXPECT_FALSE(dragged[0][3].toBool());
  EXPECT_TRUE(dragged[0][4].toBool());

  // The left edge 20 px right: the start 10 units later, the end where it was.
  controller->Refresh();
  Settle();
  cut = RegionOfColour("editsBar", "#DC143C");
  Drag(At(cut, 1.5, 5), At(cut, 21.5, 5));
  ASSERT_EQ(dragged.count(), 2);
  EXPECT_EQ(dragged[1][1].toInt(), (start + 10) * 25);
  EXPECT_EQ(dragged[1][2].toInt(), end * 25);
  EXPECT_TRUE(dragged[1][3].toBool());

  // Dragged far past the right edge the left handle stops 3 units before the end.
  controller->Refresh();
  Settle();
  cut = RegionOfColour("editsBar", "#DC143C");
  Drag(At(cut, 1.5, 5), At(cut, cut->width() + 200, 5));
  ASSERT_EQ(dragged.count(), 3);
  EXPECT_LE(dragged[2][1].toInt(), (end - 3) * 25);
  EXPECT_EQ(dragged[2][2].toInt(), end * 25);
}

// What the pointer shows over a region tells what a press there does: on an
// editable region's 3-px edges the resize cursor (and a drag there resizes), on
// its body the pointing hand and a lighter colour (and a drag moves it). A region
// that cannot be edited lightens everywhere; its edges show the arrow and take no
// click.
TEST_F(TimelineOnASong, aRegionShowsByCursorAndColourWhatAPressThereDoes) {
  QSignalSpy selected(controller.get(), SIGNAL(EditSelectedSignal(const cmn::VellEvent*)));
  QSignalSpy dragged(controller.get(),
                     SIGNAL(EditDraggedSignal(const cmn::VellEvent*, int, int, bool, bool)));
  enum Zone { leftEdge, body, rightEdge };
  struct Case {
    bool editable;
    Zone zone;
    Qt::CursorShape cursor;
    bool lightened;
  };
  const Case cases[] = {
      {true, leftEdge, Qt::SplitHCursor, false},     {true, body, Qt::PointingHandCursor, true},
      {true, rightEdge, Qt::SplitHCursor, false},    {false, leftEdge, Qt::ArrowCursor, true},
      {false, body, Qt::PointingHandCursor, true},   {false, rightEdge, Qt::ArrowCursor, true},
  };
  const int start = Unit(4 * kBar), end = start + Unit(kBar);
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.editable ? "editable " : "not editable ") +
                 (c.zone == leftEdge ? "left edge" : c.zone == body ? "body" : "right edge"));
    if (!c.editable && Items("editsBar").front()->property("editable").toBool()) {
      Permissions permissions;
      permissions.editPermission = false;
      controller->SetPermissions(permissions);
      controller->ResetItems_();
    }
    controller->Refresh();
    SetScale(2.0);
    QTest::mouseMove(window.get(), EmptyAt(20));
    QQuickItem* cut = RegionOfColour("editsBar", "#DC143C");
    ASSERT_NE(cut, nullptr);
    const QColor base = cut->property("baseColor").value<QColor>();
    const double x = c.zone == leftEdge ? 1.5 : c.zone == body ? cut->width() / 2 : cut->width() - 1.5;
    const QPoint over = At(cut, x, 5);
    QTest::mouseMove(window.get(), over - QPoint(0, 1));
    QTest::mouseMove(window.get(), over);
    EXPECT_EQ(window->cursor().shape(), c.cursor);
    EXPECT_EQ(cut->property("color").value<QColor>() != base, c.lightened);

    const int clicks = selected.count();
    QTest::qWait(300);
    QTest::mouseClick(window.get(), Qt::LeftButton, Qt::NoModifier, over);
    EXPECT_EQ(selected.count(), clicks + (c.zone == body ? 1 : 0));

    const int drags = dragged.count();
    QTest::qWait(300);
    Drag(over, over + QPoint(20, 0));
    if (!c.editable) {
      EXPECT_EQ(dragged.count(), drags);
      continue;
    }
    ASSERT_EQ(dragged.count(), drags + 1);
    const QList<QVariant>& report = dragged.last();
    EXPECT_EQ(report[1].toInt(), (start + (c.zone == rightEdge ? 0 : 10)) * 25);
    // A moved body keeps the cut's 960 ticks; a moved edge lands on a whole unit.
    EXPECT_EQ(report[2].toInt(), c.zone == body ? (start + 10) * 25 + static_cast<int>(kBar)
                                                : (end + (c.zone == leftEdge ? 0 : 10)) * 25);
    EXPECT_EQ(report[3].toBool(), c.zone == leftEdge);
    EXPECT_EQ(report[4].toBool(), c.zone == rightEdge);
  }
}

// A dragged cue is reported where it fires: the glyph's centre.
TEST_F(TimelineOnASong, aDraggedOscCueReportsItsCentreAtEveryScale) {
  QSignalSpy dragged(controller.get(),
                     SIGNAL(EditDraggedSignal(const cmn::VellEvent*, int, int, bool, bool)));
  for (double scale : {0.15, 1.0}) {
    SCOPED_TRACE(scale);
    SetScale(scale);
    controller->Refresh();
    Settle();
    QQuickItem* glyph = Items("effectBar").at(0);
    const QPoint from = CentreOf(glyph);
    Drag(from, from + QPoint(30, 0));
    ASSERT_FALSE(dragged.isEmpty());
    const double centreUnits = (glyph->x() + glyph->width() / 2) / scale;
    EXPECT_NEAR(dragged.last()[1].toInt(), std::trunc(centreUnits) * 25, 25.0);
    EXPECT_NEAR(dragged.last()[1].toInt(), (Unit(3 * kBar) + 30 / scale) * 25, 25.0 / scale + 25);
  }
}

TEST_F(TimelineOnASong, viewHoldsRestoreOnceAfterTheFirstHoldEnds) {
  SetScale(4.0);
  QSignalSpy held(controller.get(), SIGNAL(ViewSyncHeldChanged(bool)));
  QElapsedTimer clock;
  clock.start();
  qint64 cameBack = -1;
  QObject::connect(controller.get(), &vell::qt::TimelineController::ViewSyncHeldChanged, controller.get(),
          [&](bool isHeld) {
            if (!isHeld) cameBack = clock.elapsed();
          });
  controller->SuspendViewSync(250);
  QTest::qWait(50);
  controller->SuspendViewSync(100);
  // Held: a scroll request does not move the view.
  QQuickItem* flick = Named("timelineFlick");
  controller->SetPlayhead(7000);
  EXPECT_EQ(flick->property("contentX").toDouble(), 0);
  ASSERT_TRUE(WaitFor([&] { return cameBack >= 0; }, 2000));
  QTest::qWait(300);
  EXPECT_EQ(held.count(), 2) << "down once, back once";
  EXPECT_GE(cameBack, 250);
  EXPECT_LT(cameBack, 2000);
  controller->SetPlayhead(7000);
  EXPECT_GT(flick->property("contentX").toDouble(), 0);
}

TEST_F(TimelineOnASong, withoutEditPermissionTheItemsAreRebuiltNotEditable) {
  const auto before = Items("editsBar");
  Permissions permissions;
  permissions.editPermission = false;
  controller->SetPermissions(permissions);
  controller->ResetItems_();
  controller->Refresh();
  Settle();
  const auto after = Items("editsBar");
  ASSERT_EQ(after.size(), before.size());
  for (size_t i = 0; i < after.size(); ++i) {
    EXPECT_NE(after[i], before[i]) << "a new item, whose editable was never written";
    EXPECT_FALSE(after[i]->property("editable").toBool());
  }
  // A non-editable region reports clicks but cannot move.
  QSignalSpy selected(controller.get(), SIGNAL(EditSelectedSignal(const cmn::VellEvent*)));
  QSignalSpy dragged(controller.get(),
                     SIGNAL(EditDraggedSignal(const cmn::VellEvent*, int, int, bool, bool)));
  QQuickItem* cut = RegionOfColour("editsBar", "#DC143C");
  const double x = cut->x();
  QTest::mouseClick(window.get(), Qt::LeftButton, Qt::NoModifier, CentreOf(cut));
  EXPECT_EQ(selected.count(), 1);
  Drag(CentreOf(cut), CentreOf(cut) + QPoint(40, 0));
  EXPECT_EQ(cut->x(), x);
  EXPECT_EQ(dragged.count(), 0);
  // A glyph that is not editable ignores the mouse entirely.
  QTest::qWait(300);
  QTest::mouseClick(window.get(), Qt::LeftButton, Qt::NoModifier, CentreOf(Items("effectBar").at(0)));
  EXPECT_EQ(selected.count(), 1);
  // A caesura reports clicks even so; a marker's label only its double clicks.
  QTest::qWait(300);
  QTest::mouseClick(window.get(), Qt::LeftButton, Qt::NoModifier, CentreOf(Items("editsBar").back()));
  EXPECT_EQ(selected.count(), 2);
  QSignalSpy doubled(controller.get(), SIGNAL(EditDoubleClickedSignal()));
  QQuickItem* letterC = Marker("markersBar", " Letter C");
  QQuickItem* label = letterC->findChild<QQuickItem*>("markerLabel");
  QTest::qWait(300);
  QTest::mouseClick(window.get(), Qt::LeftButton, Qt::NoModifier, CentreOf(label));
  EXPECT_EQ(selected.count(), 2);
  QTest::qWait(300);
  QTest::mouseDClick(window.get(), Qt::LeftButton, Qt::NoModifier, CentreOf(label));
  EXPECT_EQ(doubled.count(), 1);
  Drag(CentreOf(label), CentreOf(label) + QPoint(40, 0));
  EXPECT_EQ(dragged.count(), 0);
}

TEST_F(TimelineOnASong, markersReportFromTheirLabelAndTheirDiamond) {
  QSignalSpy selected(controller.get(), SIGNAL(EditSelectedSignal(const cmn::VellEvent*)));
  QSignalSpy doubled(controller.get(), SIGNAL(EditDoubleClickedSignal()));
  QSignalSpy dragged(controller.get(),
                     SIGNAL(EditDraggedSignal(const cmn::VellEvent*, int, int, bool, bool)));
  // Letter A collapsed to its diamond: Letter B starts 4 px after it.
  QQuickItem* letterA = Marker("markersBar", " Letter A");
  EXPECT_EQ(letterA->height(), 4);
  QQuickItem* diamond = letterA->findChild<QQuickItem*>("markerDiamond");
  EXPECT_TRUE(diamond->isVisible());
  EXPECT_EQ(diamond->y(), 4);
  // The diamond's left half: Letter B's diamond covers its right half.
  const QPoint onDiamond = At(letterA, -3, diamond->y() + 4);
  QTest::mouseClick(window.get(), Qt::LeftButton, Qt::NoModifier, onDiamond);
  ASSERT_EQ(selected.count(), 1);
  EXPECT_EQ(selected.last()[0].value<const cmn::VellEvent*>()->value(), "Letter A");
  QTest::qWait(300);
  QTest::mouseDClick(window.get(), Qt::LeftButton, Qt::NoModifier, onDiamond);
  EXPECT_EQ(doubled.count(), 0) << "the diamond takes no double click";

  QQuickItem* label = Marker("markersBar", " Letter C")->findChild<QQuickItem*>("markerLabel");
  QTest::qWait(300);
  QTest::mouseDClick(window.get(), Qt::LeftButton, Qt::NoModifier, CentreOf(label));
  EXPECT_EQ(doubled.count(), 1);
  QTest::qWait(300);
  const QPoint from = At(label, 5, label->height() / 2);
  Drag(from, from + QPoint(50, 0));
  ASSERT_EQ(dragged.count(), 1);
  EXPECT_EQ(dragged[0][1].toInt(), (Unit(2 * kBar + 100) + 50) * 25);
  EXPECT_FALSE(dragged[0][3].toBool());
  EXPECT_FALSE(dragged[0][4].toBool());
}

// A long song with a pair of edits in every row that takes a press: one at bar 3,
// clear of the rows' labels, and one 18 bars on, so that zoomed in only one of a
// pair is in view. Their ticks are not whole units of 25: bar lines of 960 ticks,
// lengths of a bar of 3/4 (1,440) and of four (5,760).
class TimelineWithEditsFarApart : public TimelineFixture {
 protected:
  std::vector<player_test::SongSpec> Songs() override { return {{"1", "Long", 24}, {"2", "Two", 4}}; }
  CL::ChangeLog Log() override {
    const unsigned far = 20 * kBar;
    return player_test::TestShow::LogWith(
        "1", {std::make_shared<CL::Vamp>(2 * kBar + 7, 2 * kBar + 7 + 1440, "vamp", 2),
              std::make_shared<CL::Repeat>(far, far + kBar + 13, "repeat", 1),
              std::make_shared<CL::Transpose>(2 * kBar, 2 * kBar + 5760, "transpose", 2),
              std::make_shared<CL::Transpose>(far + kBeat, far + 2 * kBar, "transpose-far", -1),
              std::make_shared<CL::TempoScale>(2 * kBar + 3, 3 * kBar + kBeat, "tempo", 1.1),
              std::make_shared<CL::TempoScale>(far, far + kBar, "tempo-far", 0.9),
              std::make_shared<CL::Click>(2 * kBar, 4 * kBar + 1, "click", 2),
              std::make_shared<CL::Click>(far, far + kBar, "click-far", 4),
              std::make_shared<CL::Osc>(2 * kBar + 100, "cue", CL::OscProperties("/cue 1", "net")),
              std::make_shared<CL::Osc>(far + 300, "cue-far", CL::OscProperties("/cue 2", "net"))});
  }

  const cmn::VellEvent* EventWithId(const std::string& id) {
    for (const auto& event : player->GetSongLog()->Events())
      if (event->EventId() == id) return event.get();
    return nullptr;
  }
  // The drawn item of the event with that id, or null.
  QQuickItem* ItemOfEvent(const std::string& id) {
    QQuickItem* found = nullptr;
    controller->Items().ForEachEditItem([&](vell::qt::VellEventController* item) {
      if (item->GetEvent() && item->GetEvent()->EventId() == id)
        found = qobject_cast<QQuickItem*>(item->GetQmlObject());
    });
    return found && found->isVisible() ? found : nullptr;
  }
  void MoveHeld(QPoint at) {
    QMouseEvent move(QEvent::MouseMove, at, window->mapToGlobal(at), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QCoreApplication::sendEvent(window.get(), &move);
    QTest::qWait(5);
  }
  static std::string IdOf(const QList<QVariant>& report) {
    const auto* event = report[0].value<const cmn::VellEvent*>();
    return event ? event->EventId() : std::string("<none>");
  }
};

// A body drag moves both ends by the same whole number of ticks: the edit keeps its
// length to the tick, though the item reports whole units.
TEST_F(TimelineWithEditsFarApart, aBodyDragKeepsTheEditsLengthToTheTickAtEveryScale) {
  QSignalSpy dragged(controller.get(),
                     SIGNAL(EditDraggedSignal(const cmn::VellEvent*, int, int, bool, bool)));
  for (const double scale : {1.0, 2.56, 4.0}) {
    for (const char* id : {"vamp", "transpose", "tempo", "click"}) {
      SCOPED_TRACE(std::string(id) + " at scale " + std::to_string(scale));
      SetScale(scale);
      controller->Refresh();
      Named("timelineFlick")->setProperty("contentX", 0);
      Settle();
      const cmn::VellEvent* event = EventWithId(id);
      QQuickItem* item = ItemOfEvent(id);
      ASSERT_TRUE(event && item);
      const int before = dragged.count();
      Drag(CentreOf(item), CentreOf(item) + QPoint(37, 0));
      ASSERT_EQ(dragged.count(), before + 1);
      const QList<QVariant>& report = dragged.last();
      EXPECT_EQ(IdOf(report), id);
      const int start = report[1].toInt();
      EXPECT_NEAR(start, event->start() + 37 / scale * 25, 50) << "the start goes where the pointer took it";
      EXPECT_EQ(report[2].toInt() - start, static_cast<int>(event->end() - event->start()));
    }
  }
}

// A press on an edit stays with it until the release, while the view jumps away
// (the playhead leaving it) and an edit of the same row comes into view: the click
// or drag lands on the edit pressed, in every row that takes a press, also when a
// rebuild kept its item meanwhile. A press whose event goes meanwhile (a song
// change, a deletion) is dropped. A cue, which takes its own press, loses it when
// the view leaves it.
TEST_F(TimelineWithEditsFarApart, aPressStaysWithItsEditWhileTheViewJumpsAndIsDroppedWithIt) {
  QSignalSpy selected(controller.get(), SIGNAL(EditSelectedSignal(const cmn::VellEvent*)));
  QSignalSpy dragged(controller.get(),
                     SIGNAL(EditDraggedSignal(const cmn::VellEvent*, int, int, bool, bool)));
  enum Meanwhile { viewJumps, otherEventDeletedThenViewJumps, eventDeleted, songChanges };
  struct Case {
    const char* id;
    // The edit of the same row that the view jumps to.
    const char* far;
    Meanwhile meanwhile;
    bool drag;
    // What the release reports: the event pressed, or nothing.
    bool reported;
  };
  const Case cases[] = {
      {"vamp", "repeat", viewJumps, false, true},
      {"vamp", "repeat", viewJumps, true, true},
      {"transpose", "transpose-far", viewJumps, false, true},
      {"transpose", "transpose-far", viewJumps, true, true},
      {"tempo", "tempo-far", viewJumps, false, true},
      {"tempo", "tempo-far", viewJumps, true, true},
      {"click", "click-far", viewJumps, false, true},
      {"click", "click-far", viewJumps, true, true},
      {"cue", "cue-far", viewJumps, false, false},
      {"vamp", "repeat", otherEventDeletedThenViewJumps, false, true},
      {"vamp", "repeat", eventDeleted, true, false},
      {"click", "click-far", songChanges, false, false},
  };
  CL::Editor* editor = show->PauseAndGetEditor();
  auto remove = [&](const char* id) {
    controller->ResetItems_();
    editor->SelectSongLogForEditing("1");
    editor->DeleteEvent(*editor->GetEventsByEventId().at(id));
    player->LoadNewChangeLog();
    controller->Refresh();
  };
  for (const Case& c : cases) {
    static const char* const kMeanwhile[] = {"the view jumps", "another edit is deleted, the view jumps",
                                             "it is deleted", "the song changes"};
    SCOPED_TRACE(std::string(c.id) + (c.drag ? " dragged" : " clicked") + " while " + kMeanwhile[c.meanwhile]);
    SetScale(4.0);
    Named("timelineFlick")->setProperty("contentX", 0);
    Settle();
    QQuickItem* item = ItemOfEvent(c.id);
    ASSERT_NE(item, nullptr);
    ASSERT_EQ(ItemOfEvent(c.far), nullptr) << "the other of the pair is out of view";
    const int selections = selected.count(), drags = dragged.count();
    const QPoint at = CentreOf(item);
    QTest::qWait(300);  // apart from the last release, so that this is no double click
    QTest::mousePress(window.get(), Qt::LeftButton, Qt::NoModifier, at);
    if (c.meanwhile == otherEventDeletedThenViewJumps) remove("cue-far");
    if (c.meanwhile == eventDeleted) remove(c.id);
    if (c.meanwhile == songChanges) {
      player->LoadSong("2");
      controller->LoadSong("2");
    }
    if (c.meanwhile == viewJumps || c.meanwhile == otherEventDeletedThenViewJumps) {
      controller->SetPlayhead(static_cast<int>(20 * kBar + kBeat));
      Settle();
      ASSERT_NE(ItemOfEvent(c.far), nullptr) << "the view jumped to the other";
    }
    if (c.drag)
      for (int step = 1; step <= 8; ++step) MoveHeld(at + QPoint(5 * step, 0));
    QTest::mouseRelease(window.get(), Qt::LeftButton, Qt::NoModifier, at + QPoint(c.drag ? 40 : 0, 0));
    Settle();
    QSignalSpy& reports = c.drag ? dragged : selected;
    EXPECT_EQ(reports.count(), (c.drag ? drags : selections) + (c.reported ? 1 : 0));
    for (int i = c.drag ? drags : selections; i < reports.count(); ++i) EXPECT_EQ(IdOf(reports[i]), c.id);
    EXPECT_EQ(dragged.count() + selected.count(), drags + selections + (c.reported ? 1 : 0))
        << "one report at most";
    // Away from the rows, so that no item is hovered when the rows are compared; the
    // rebuild takes the dragged item away, as after an edit.
    QTest::mouseMove(window.get(), EmptyAt(20));
    controller->Refresh();
    Settle();
    ExpectRowsAsAFreshBuildShows();
    if (c.meanwhile == songChanges) {
      player->LoadSong("1");
      controller->LoadSong("1");
    }
  }
}

class TimelineWithOscOff : public TimelineOnASong {
 protected:
  bool OscEnabled() override { return false; }
};

TEST_F(TimelineWithOscOff, theCueIsDimAndTakesNoDoubleClick) {
  QSignalSpy selected(controller.get(), SIGNAL(EditSelectedSignal(const cmn::VellEvent*)));
  QSignalSpy doubled(controller.get(), SIGNAL(EditDoubleClickedSignal()));
  QQuickItem* glyph = Items("effectBar").at(0);
  EXPECT_DOUBLE_EQ(glyph->findChild<QQuickItem*>("glyphImage")->opacity(), 0.3);
  QTest::mouseDClick(window.get(), Qt::LeftButton, Qt::NoModifier, CentreOf(glyph));
  EXPECT_EQ(doubled.count(), 0);
  EXPECT_GE(selected.count(), 1) << "it still takes clicks";
}

// A rebuild keeps the items whose entry did not change; what the rows show
// must be what a fresh build shows.
TEST_F(TimelineOnASong, aRebuildThatKeepsItemsShowsWhatAFreshBuildShows) {
  const auto keptBefore = Items("editsBar");
  // Select and hover state that a kept item must lose.
  QTest::mouseClick(window.get(), Qt::LeftButton, Qt::NoModifier, CentreOf(keptBefore[0]));
  ASSERT_TRUE(keptBefore[0]->property("selected").toBool());
  controller->ResetItems_();
  controller->Refresh();
  Settle();
  const auto kept = Items("editsBar");
  EXPECT_EQ(kept, keptBefore) << "nothing changed: every item is kept";
  ExpectRowsAsAFreshBuildShows();
}

// One-event edits, one after the other, each followed by a rebuild that keeps
// the other items: new items stand among kept ones, a kept label that becomes
// the last of its row shows again, and every row draws what a fresh build draws.
TEST_F(TimelineOnASong, aRebuildAfterEachOneEventEditShowsWhatAFreshBuildShows) {
  struct Edit {
    const char* what;
    std::function<void(CL::Editor&, const std::map<std::string, const cmn::VellEvent*>&)> apply;
  };
  const std::vector<Edit> edits = {
      {"a marker added between two",
       [](CL::Editor& editor, const auto&) { editor.AddEvent(CL::Marker(2 * kBar + 50, "Letter AB", "marker-ab")); }},
      {"the last of the row deleted: the thinned label before it becomes the last",
       [](CL::Editor& editor, const auto& byId) { editor.DeleteEvent(*byId.at("marker-ab")); }},
      {"the first marker moved past the others",
       [](CL::Editor& editor, const auto& byId) { editor.EditEventStartEndValues(*byId.at("marker-a"), 5 * kBar, 0); }},
      {"the cut moved past the repeat",
       [](CL::Editor& editor, const auto& byId) { editor.EditEventStartEndValues(*byId.at("cut"), 7 * kBar, 7 * kBar + kBeat); }},
      {"a skip added before the first",
       [](CL::Editor& editor, const auto&) { editor.AddEvent(CL::Fermata(0, kBeat, "skip-0")); }},
      {"the first region deleted",
       [](CL::Editor& editor, const auto& byId) { editor.DeleteEvent(*byId.at("skip-0")); }},
  };
  SetScale(2.0);
  CL::Editor* editor = show->PauseAndGetEditor();
  editor->SelectSongLogForEditing("1");
  for (const Edit& edit : edits) {
    SCOPED_TRACE(edit.what);
    controller->ResetItems_();
    edit.apply(*editor, editor->GetEventsByEventId());
    player->LoadNewChangeLog();
    controller->Refresh();
    Settle();
    ExpectRowsAsAFreshBuildShows();
  }
}

// A drag writes an item's x; the receiver may leave the log as it was. Such an
// item is never kept, also while its drag is still held when the rebuild comes:
// the next rebuild draws it afresh where its event stands.
TEST_F(TimelineOnASong, aDraggedItemIsNeverKept) {
  struct Case {
    const char* what;
    const char* row;
    std::function<QQuickItem*()> find;
    bool released;
  };
  const std::vector<Case> cases = {
      {"a region, dropped", "editsBar", [this] { return RegionOfColour("editsBar", "#DC143C"); }, true},
      {"a marker, dropped", "markersBar", [this] { return Marker("markersBar", " Letter C"); }, true},
      {"the OSC cue, dropped", "effectBar", [this] { return Items("effectBar").at(0); }, true},
      {"a region, still held", "editsBar", [this] { return RegionOfColour("editsBar", "#DAA520"); }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    QQuickItem* item = c.find();
    ASSERT_NE(item, nullptr);
    const auto before = Items(c.row);
    const double startX = item->x();
    const QPoint grab = CentreOf(item);
    const QPoint to = grab + QPoint(40, 0);
    if (c.released) {
      Drag(grab, to);
      // Away from the rows, so that no item is hovered when the rows are compared.
      QTest::mouseMove(window.get(), EmptyAt(20));
    } else {
      QTest::mousePress(window.get(), Qt::LeftButton, Qt::NoModifier, grab);
      for (int i = 1; i <= 8; ++i) {
        const QPoint at = grab + (to - grab) * i / 8;
        QMouseEvent move(QEvent::MouseMove, at, window->mapToGlobal(at), Qt::NoButton, Qt::LeftButton,
                         Qt::NoModifier);
        QCoreApplication::sendEvent(window.get(), &move);
        QTest::qWait(5);
      }
    }
    ASSERT_NE(item->x(), startX) << "the drag moved it";
    controller->ResetItems_();
    controller->Refresh();
    Settle();
    const auto after = Items(c.row);
    ASSERT_EQ(after.size(), before.size());
    for (size_t i = 0; i < after.size(); ++i)
      EXPECT_EQ(after[i] == before[i], before[i] != item) << "item " << i;
    ExpectRowsAsAFreshBuildShows();
    if (!c.released) QTest::mouseRelease(window.get(), Qt::LeftButton, Qt::NoModifier, to);
    Settle();
  }
}

// An edit that moves one event: the others are kept, the moved one is new, and
// the children stand in the order of a fresh build.
TEST_F(TimelineOnASong, aMovedEventGetsANewItemAndTheOthersAreKeptInOrder) {
  const auto before = Items("markersBar");
  ASSERT_EQ(before.size(), 3u);
  controller->ResetItems_();
  CL::Editor* editor = show->PauseAndGetEditor();
  const cmn::VellEvent* letterA = nullptr;
  for (const cmn::VellEvent* marker : player->GetSongLog()->GetMarkers())
    if (marker->value() == "Letter A") letterA = marker;
  ASSERT_NE(letterA, nullptr);
  const auto original = CL::CopyVellEvent(*letterA);
  editor->SelectSongLogForEditing("1");
  editor->EditEventStartEndValues(*original, 3 * kBar, 0);
  player->LoadNewChangeLog();
  controller->Refresh();
  Settle();
  const auto after = Items("markersBar");
  ASSERT_EQ(after.size(), 3u);
  EXPECT_EQ(std::count(before.begin(), before.end(), after[0]), 0) << "the moved marker is new";
  EXPECT_EQ(after[1], before[1]);
  EXPECT_EQ(after[2], before[2]);
  // Child order: the log's order of markers (A was first).
  EXPECT_EQ(after[0]->property("labelText").toString(), " Letter A");
  EXPECT_EQ(after[0]->x(), Unit(3 * kBar));
}

// Receivers that rebuild the timeline inside the item signals: the items that
// sent them go later, and nothing touches them after they emitted.
TEST_F(TimelineOnASong, receiversMayRebuildInsideAnItemsSignals) {
  int rebuilds = 0;
  auto rebuild = [&] {
    controller->ResetItems_();
    controller->Refresh();
    ++rebuilds;
  };
  QObject::connect(controller.get(), &vell::qt::TimelineController::EditSelectedSignal, controller.get(),
          [&](const cmn::VellEvent*) { rebuild(); });
  QObject::connect(controller.get(), &vell::qt::TimelineController::EditDraggedSignal, controller.get(),
          [&](const cmn::VellEvent*, int, int, bool, bool) { rebuild(); });
  for (int i = 0; i < 3; ++i) {
    QQuickItem* cut = RegionOfColour("editsBar", "#DC143C");
    QTest::mouseClick(window.get(), Qt::LeftButton, Qt::NoModifier, CentreOf(cut));
    QTest::qWait(300);
    cut = RegionOfColour("editsBar", "#DC143C");
    Drag(CentreOf(cut), CentreOf(cut) + QPoint(30, 0));
    Settle();
    QTest::qWait(300);
  }
  EXPECT_EQ(rebuilds, 6);
  EXPECT_EQ(Items("editsBar").size(), 5u);
}

// Bar lines: one per bar and beat below the length, the end bar at the length.
TEST_F(TimelineOnASong, theBarRowHasALinePerBarAndBeatAndTheEndBar) {
  const auto& lines = controller->BarsView()->Lines();
  ASSERT_EQ(lines.size(), 8u * 2 + 1);
  EXPECT_TRUE(lines.front()->IsBar());
  EXPECT_EQ(lines.front()->Label(), "1");
  EXPECT_FALSE(lines[1]->IsBar());
  EXPECT_EQ(lines[1]->Label(), "2");
  EXPECT_EQ(lines.back()->GetQmlObject()->property("isEndBar").toBool(), true);
  EXPECT_EQ(lines.back()->GetQmlObject()->property("basePos").toInt(), Unit(8 * kBar));
  QObject* bars = timeline->property("barsRegion").value<QObject*>();
  EXPECT_EQ(bars->property("audioInRegionWidth").toInt(), 0);
  EXPECT_EQ(bars->property("audioFadeRegionWidth").toInt(), 0);
  EXPECT_EQ(bars->property("audioFadeRegionPos").toInt(), Unit(8 * kBar));
}

TEST_F(TimelineOnASong, beatLinesFadeOutBelowScaleOneAndBackIn) {
  const auto& lines = controller->BarsView()->Lines();
  auto beatsVisible = [&] {
    int visible = 0;
    for (const auto& line : lines)
      if (!line->IsBar() && qobject_cast<QQuickItem*>(line->GetQmlObject())->isVisible()) ++visible;
    return visible;
  };
  SetScale(1.2);
  ASSERT_EQ(beatsVisible(), 8);
  SetScale(0.8);
  EXPECT_EQ(beatsVisible(), 8) << "fading";
  EXPECT_TRUE(WaitFor([&] { return beatsVisible() == 0; }, 2000));
  SetScale(1.0);
  EXPECT_TRUE(WaitFor([&] {
    if (beatsVisible() != 8) return false;
    for (const auto& line : lines)
      if (line->GetQmlObject()->findChild<QQuickItem*>("barLine")->opacity() < 1.0) return false;
    return true;
  }, 2000));
}

// A song load reuses the bar lines of the last one; each must look as a line made
// afresh does, also one caught in a fade when the zoom went back to 1.0, whether
// the load lays the lines out itself or takes them laid out beside the window's
// thread (a song change the player announces).
TEST_F(TimelineOnASong, barLinesOfAnotherSongLookAsIfMadeAfresh) {
  for (const bool prepared : {false, true}) {
    SCOPED_TRACE(prepared ? "laid out beside the window's thread" : "laid out on the window's thread");
    const auto load = [&](const std::string& song) {
      if (prepared) {
        bool ready = false;
        controller->PrepareSong(song, [&] { ready = true; });
        ASSERT_TRUE(WaitFor([&] { return ready; }, 5000)) << "the song's bars were never laid out";
      }
      controller->LoadSong(song);
      Settle();
    };
    SetScale(0.8);
    ASSERT_TRUE(WaitFor([&] {
      for (const auto& line : controller->BarsView()->Lines())
        if (!line->IsBar() && line->GetQmlObject()->property("visible").toBool()) return false;
      return true;
    }, 2000)) << "beat lines faded out";
    load("2");
    ASSERT_EQ(controller->BarsView()->Lines().size(), 4u * 2 + 1);
    SetScale(0.8);
    load("1");

    QQmlComponent component(engine.get());
    component.setData(
        "import QtQuick\nimport com.brindlewick.musical_ui\n"
        "Window { width: 1200; height: 260; visible: true\n"
        "  TimeLineEditPanel { objectName: 'panel'; width: parent.width } }\n",
        QUrl("qrc:/timeline_test_window3.qml"));
    std::unique_ptr<QQuickWindow> second(qobject_cast<QQuickWindow*>(component.create()));
    ASSERT_NE(second, nullptr);
    Permissions permissions;
    permissions.editPermission = true;
    vell::qt::TimelineController fresh(
        second->findChild<QObject*>("panel")->property("timelineControl").value<QQuickItem*>(),
        engine.get(), player, show, model, true, permissions, true);
    fresh.LoadSong("1");
    Settle();

    const auto& ours = controller->BarsView()->Lines();
    const auto& theirs = fresh.BarsView()->Lines();
    ASSERT_EQ(ours.size(), theirs.size());
    ASSERT_EQ(ours.size(), 8u * 2 + 1);
    for (size_t i = 0; i < ours.size(); ++i) {
      SCOPED_TRACE(i);
      auto* a = qobject_cast<QQuickItem*>(ours[i]->GetQmlObject());
      auto* b = qobject_cast<QQuickItem*>(theirs[i]->GetQmlObject());
      EXPECT_EQ(a->parentItem()->childItems().indexOf(a), b->parentItem()->childItems().indexOf(b));
      for (const char* property : {"x", "width", "z", "visible", "barLabel", "basePos", "isBar", "isEndBar",
                                   "showLabel", "viewScale"})
        EXPECT_EQ(a->property(property), b->property(property)) << property;
      for (const char* property : {"opacity", "visible"})
        EXPECT_EQ(a->findChild<QQuickItem*>("barLine")->property(property),
                  b->findChild<QQuickItem*>("barLine")->property(property))
            << "line " << property;
    }
  }
}

// A song the timeline cannot build (here one the show does not have, so the
// editor and the player refuse it): one "Timeline Error", empty rows, and the
// timeline comes back with the next song that loads.
TEST_F(TimelineOnASong, aSongThatCannotBeBuiltShowsOneTimelineErrorAndEmptyRows) {
  QSignalSpy errors(controller.get(), SIGNAL(error(std::string, std::string)));
  ASSERT_EQ(Items("editsBar").size(), 5u);
  controller->LoadSong("99");
  Settle();
  ASSERT_EQ(errors.count(), 1);
  EXPECT_EQ(errors[0][1].value<std::string>(), "Timeline Error");
  EXPECT_NE(errors[0][0].value<std::string>().find("99"), std::string::npos);
  for (const char* row : {"keyMarkersBar", "tempoMarkersBar", "meterMarkersBar", "markersBar",
                          "editsBar", "effectBar"})
    EXPECT_TRUE(Items(row).empty()) << row;
  EXPECT_LE(controller->BarsView()->Lines().size(), 1u);
  EXPECT_EQ(model->barsBeats->GetBarCount(), 0u);
  // The same song again, or a rebuild of it, says nothing more and stays empty.
  controller->ResetItems_();
  controller->Refresh();
  controller->LoadSong("99");
  Settle();
  EXPECT_EQ(errors.count(), 1);
  EXPECT_TRUE(Items("editsBar").empty());

  controller->LoadSong("1");
  Settle();
  EXPECT_EQ(Items("editsBar").size(), 5u);
  EXPECT_EQ(controller->BarsView()->Lines().size(), 8u * 2 + 1);
}

// Songs whose key, tempo and meter labels share their texts at other ticks:
// " 3/4" stands at bar 9 of song 1 and at bar 1 of song 2, and so do " G" (bar 5)
// and " 120.00" (bar 3). Every song change must leave the rows as a fresh build
// of the new song draws them.
class TimelineOverSongsThatShareLabels : public TimelineFixture {
 protected:
  std::vector<player_test::SongSpec> Songs() override {
    return {{"1", "One", 12}, {"2", "Two", 8}, {"3", "Three", 12}};
  }
  CL::ChangeLog Log() override {
    CL::ChangeLog log = player_test::TestShow::LogWith(
        "1", {std::make_shared<CL::Marker>(8 * kBar, "Letter A", "marker-1a")});
    log.SongLogFor("2").Append(std::make_shared<CL::Marker>(0, "Letter A", "marker-2a"));
    return log;
  }
  void BeforeOpen() override {
    vell::ShowData data = session->show.show();
    const TL::Timeline changing({{0, 0, 0}, {4 * kBar, 0, 1}},
                                {TL::Tempo::FromBpm(0, 240.0), TL::Tempo::FromBpm(2 * kBar, 120.0)},
                                {{0, 2, 4}, {8 * kBar, 3, 4}});
    data.songs[0].timeline = changing;
    data.songs[1].timeline = TL::Timeline({{0, 0, 1}}, {TL::Tempo::FromBpm(0, 120.0)}, {{0, 3, 4}});
    data.songs[2].timeline = changing;
    vell::WriteShowData(data, session->show.folder() + "/test.showdata");
  }
  QQuickItem* Label(const char* row, const QString& text) {
    for (QQuickItem* item : Items(row))
      if (item->property("labelText").toString() == text) return item;
    return nullptr;
  }
};

TEST_F(TimelineOverSongsThatShareLabels, afterEverySongChangeTheRowsAreThoseOfAFreshBuild) {
  ASSERT_NE(Label("meterMarkersBar", " 3/4"), nullptr);
  ASSERT_EQ(Label("meterMarkersBar", " 3/4")->x(), Unit(8 * kBar)) << "song 1: bar 9";
  for (const char* song : {"2", "1", "2", "3", "2"}) {
    SCOPED_TRACE(song);
    player->LoadSong(song);
    controller->LoadSong(song);
    Settle();
    ExpectRowsAsAFreshBuildShows();
    const double at = std::string(song) == "2" ? 0 : Unit(8 * kBar);
    ASSERT_NE(Label("meterMarkersBar", " 3/4"), nullptr);
    EXPECT_EQ(Label("meterMarkersBar", " 3/4")->x(), at);
    ASSERT_NE(Label("keyMarkersBar", " G"), nullptr);
    EXPECT_EQ(Label("keyMarkersBar", " G")->x(), std::string(song) == "2" ? 0 : Unit(4 * kBar));
  }
}

// Label thinning on hand-made bar indexes of a long song; pixel expectations
// come from the measured widths of the lines.
class ThinningOnALongSong : public TimelineFixture {
 protected:
  std::vector<player_test::SongSpec> Songs() override { return {{"1", "Long", 120}}; }

  using Record = TL::BarsBeats;
  const std::vector<std::unique_ptr<vell::qt::BarController>>& Build(std::vector<Record> records) {
    model->barsBeats = std::make_shared<TL::TimelineSequence<TL::BarsBeats>>(std::move(records));
    controller->ResetItems_();
    Settle();
    return controller->BarsView()->Lines();
  }
  static bool Shown(const std::unique_ptr<vell::qt::BarController>& line) {
    return qobject_cast<QQuickItem*>(line->GetQmlObject())->isVisible();
  }
  static bool LabelShown(const std::unique_ptr<vell::qt::BarController>& line) {
    return line->GetQmlObject()->property("showLabel").toBool();
  }
};

TEST_F(ThinningOnALongSong, aBarWithin20PxOfTheKeptBarsRightEdgeVanishesAtEveryScale) {
  for (double scale : {0.15, 0.8, 1.0, 2.0, 4.0}) {
    SCOPED_TRACE(scale);
    SetScale(scale);
    const int right = Build({Record(0, "1", 1), Record(100000, "2", 1)})[0]->GetRightEdge();
    // The last unit that lands at most 20 px past the edge, and the first at 21 px or more.
    int near = 0;
    while (qRound((near + 1) * scale) <= right + 20) ++near;
    int far = near + 1;
    while (qRound(far * scale) < right + 21) ++far;
    const auto& close = Build({Record(0, "1", 1), Record(static_cast<uint32_t>(near * 25), "2", 1)});
    ASSERT_EQ(close.size(), 3u);
    EXPECT_LE(close[1]->GetX() - right, 20);
    EXPECT_TRUE(Shown(close[0]));
    EXPECT_FALSE(Shown(close[1])) << "x " << close[1]->GetX() << " edge " << right;
    const auto& apart = Build({Record(0, "1", 1), Record(static_cast<uint32_t>(far * 25), "2", 1)});
    EXPECT_GE(apart[1]->GetX() - right, 21);
    EXPECT_TRUE(Shown(apart[0]));
    EXPECT_TRUE(Shown(apart[1]));
  }
}

TEST_F(ThinningOnALongSong, aCrowdedBarLosesAllItsBeatLabelsAndTheEndBarWins) {
  SetScale(1.0);
  const int right = Build({Record(0, "1", 1), Record(100000, "2", 1)})[0]->GetRightEdge();
  // Beat 2 well clear of bar 1; beat 3 only 3 px past beat 2's label.
  auto lines = &Build({Record(0, "1", 1), Record(static_cast<uint32_t>((right + 10) * 25), "1", 2),
                       Record(100000, "2", 1)});
  const int beat2Right = (*lines)[1]->GetRightEdge();
  lines = &Build({Record(0, "1", 1), Record(static_cast<uint32_t>((right + 10) * 25), "1", 2),
                  Record(static_cast<uint32_t>((beat2Right + 3) * 25), "1", 3), Record(100000, "2", 1)});
  ASSERT_EQ(lines->size(), 5u);
  EXPECT_FALSE(LabelShown((*lines)[1])) << "beat 2 loses its label with its bar's crowded beat";
  EXPECT_FALSE(LabelShown((*lines)[2]));
  EXPECT_TRUE(Shown((*lines)[1])) << "at scale 1.0 the beat lines stay";
  EXPECT_TRUE(Shown((*lines)[2]));
  EXPECT_TRUE(LabelShown((*lines)[0]));

  // A bar just before the song's end gives way to the end bar.
  const uint32_t length = player->GetSongLength("1");
  lines = &Build({Record(0, "1", 1), Record(length - 100, "120", 1)});
  ASSERT_EQ(lines->size(), 3u);
  EXPECT_FALSE(Shown((*lines)[1]));
  EXPECT_TRUE(Shown((*lines)[2]));
  EXPECT_TRUE((*lines)[2]->GetQmlObject()->property("isEndBar").toBool());
}

// Lines away from the view rest while the zoom changes; whatever a zoom, a
// jump of the playhead or a scroll brings into view stands and shows as a fresh
// build at that scale draws it.
TEST_F(ThinningOnALongSong, linesBroughtIntoViewShowWhatAFreshBuildShows) {
  for (int i = 0; i < 12; ++i) Wheel(120, Qt::ControlModifier);
  controller->SetPlayhead(static_cast<int>(60 * kBar));
  // Below 1.0 the beat lines fade out; back above it they come back.
  for (int i = 0; i < 15; ++i) Wheel(-120, Qt::ControlModifier);
  for (int i = 0; i < 8; ++i) Wheel(-120, Qt::NoModifier);
  for (int i = 0; i < 9; ++i) Wheel(120, Qt::ControlModifier);
  for (int i = 0; i < 20; ++i) Wheel(120, Qt::NoModifier);
  const double scale = Scale();
  ASSERT_NEAR(scale, 1.5, 1e-9);
  ASSERT_GT(Named("timelineFlick")->property("contentX").toDouble(), 60 * kBar / 25.0) << "scrolled away from the start";
  QTest::qWait(700);  // the fades end

  QQmlComponent component(engine.get());
  component.setData(
      "import QtQuick\nimport com.brindlewick.musical_ui\n"
      "Window { width: 1200; height: 260; visible: true\n"
      "  TimeLineEditPanel { objectName: 'panel'; width: parent.width } }\n",
      QUrl("qrc:/timeline_test_window4.qml"));
  std::unique_ptr<QQuickWindow> second(qobject_cast<QQuickWindow*>(component.create()));
  ASSERT_NE(second, nullptr);
  Permissions permissions;
  vell::qt::TimelineController fresh(
      second->findChild<QObject*>("panel")->property("timelineControl").value<QQuickItem*>(),
      engine.get(), player, show, model, true, permissions, true);
  fresh.LoadSong("1");
  fresh.SetViewScale(scale);
  // Every line drawn anew at that scale, those in the same view with their items.
  fresh.BarsView()->Clear();
  fresh.ResetItems_();
  fresh.Refresh();
  Settle();
  second->findChild<QQuickItem*>("timelineFlick")
      ->setProperty("contentX", Named("timelineFlick")->property("contentX"));
  Settle();

  struct Look {
    double x;
    bool shown;
    double opacity;
    bool label;
    bool operator==(const Look&) const = default;
  };
  auto look = [](const std::unique_ptr<vell::qt::BarController>& line) {
    auto* item = qobject_cast<QQuickItem*>(line->GetQmlObject());
    if (!item) return Look{-1, false, 0.0, false};  // a line that never came near the view
    auto* stroke = item->findChild<QQuickItem*>("barLine");
    const bool shown = item->isVisible() && stroke->isVisible();
    return Look{item->x(), shown, shown ? stroke->opacity() : 0.0, item->property("showLabel").toBool()};
  };
  QQuickItem* flick = Named("timelineFlick");
  const QRectF view = Row("barsRegion")->mapRectFromItem(flick, flick->boundingRect());
  const auto& ours = controller->BarsView()->Lines();
  const auto& theirs = fresh.BarsView()->Lines();
  ASSERT_EQ(ours.size(), theirs.size());
  size_t inView = 0;
  for (size_t i = 0; i < ours.size(); ++i) {
    if (theirs[i]->RightEdge() < view.left() || theirs[i]->X() > view.right()) continue;
    const Look expected = look(theirs[i]);
    ++inView;
    const Look actual = look(ours[i]);
    EXPECT_EQ(actual, expected) << "line " << i << " " << ours[i]->Label() << ": x " << actual.x << " / "
                                << expected.x << ", shown " << actual.shown << " / " << expected.shown
                                << ", opacity " << actual.opacity << " / " << expected.opacity << ", label "
                                << actual.label << " / " << expected.label;
  }
  EXPECT_GT(inView, 20u);
  EXPECT_LT(inView, ours.size() / 2);
  EXPECT_FALSE(ours.back()->IsLive()) << "the end bar, far to the right, rested";
}

}  // namespace
