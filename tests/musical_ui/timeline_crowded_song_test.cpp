// The timeline on a long song crowded with events: items are made only for what
// reaches the view and shows a pixel of its own, yet the rows draw what one item
// per event draws, a click hits what it hits there, and selection and drags work
// for events whose item was never made.

#include <QElapsedTimer>
#include <QSignalMapper>
#include <QSignalSpy>

#include <algorithm>
#include <cmath>
#include <map>
#include <set>

#include "bars_beats_view_controller.h"
#include "cl/events.h"
#include "event_display_texts.h"
#include "timeline_fixture.h"

using namespace timeline_test;

namespace {

constexpr unsigned kBar = player_test::kTicksPerBar;  // 960
constexpr int kBars = 120;
constexpr unsigned kLength = kBars * kBar;
// Items this far beyond the view may be made too.
constexpr double kMargin = 50;

int Unit(unsigned tick) { return static_cast<int>(tick / 25.0); }

// Markers every 97 ticks round the song with forty more on one tick, vamps of
// many lengths with twelve alike, caesuras and OSC cues.
CL::ChangeLog CrowdedLog() {
  std::vector<std::shared_ptr<cmn::VellEvent>> events;
  for (int i = 0; i < 600; ++i)
    events.push_back(std::make_shared<CL::Marker>((i * 97u) % kLength, "M" + std::to_string(i),
                                                  "marker-" + std::to_string(i)));
  for (int i = 0; i < 40; ++i)
    events.push_back(std::make_shared<CL::Marker>(10 * kBar, "Here " + std::to_string(i),
                                                  "here-" + std::to_string(i)));
  for (int i = 0; i < 200; ++i) {
    const unsigned start = (i * 577u) % (kLength - 3 * kBar);
    events.push_back(std::make_shared<CL::Vamp>(start, start + 480 + (i % 5) * 480,
                                                "vamp-" + std::to_string(i), 1));
  }
  for (int i = 0; i < 12; ++i)
    events.push_back(std::make_shared<CL::Vamp>(20 * kBar, 22 * kBar, "alike-" + std::to_string(i), 1));
  for (int i = 0; i < 50; ++i)
    events.push_back(std::make_shared<CL::Caesura>((i * 2311u) % kLength, "caesura-" + std::to_string(i), 100));
  for (int i = 0; i < 50; ++i)
    events.push_back(std::make_shared<CL::Osc>((i * 1999u) % kLength, "osc-" + std::to_string(i),
                                               CL::OscProperties("/cue", "net")));
  return player_test::TestShow::LogWith("1", events);
}

class TimelineOnACrowdedSong : public TimelineFixture {
 protected:
  std::vector<player_test::SongSpec> Songs() override { return {{"1", "Crowded", kBars}}; }
  CL::ChangeLog Log() override { return CrowdedLog(); }

  QQuickItem* Flick() { return Named("timelineFlick"); }
  // The view in row pixels.
  QRectF View() { return Row("editsBar")->mapRectFromItem(Flick(), Flick()->boundingRect()); }
  void ScrollTo(double contentX) {
    Flick()->setProperty("contentX", contentX);
    Settle();
  }
  const cmn::VellEvent* EventWithId(const std::string& id) {
    for (const auto& event : player->GetSongLog()->Events())
      if (event->EventId() == id) return event.get();
    return nullptr;
  }
  QQuickItem* ItemOfEvent(const cmn::VellEvent* event) {
    QQuickItem* found = nullptr;
    controller->Items().ForEachEditItem([&](vell::qt::VellEventController* item) {
      if (item->GetEvent() == event) found = qobject_cast<QQuickItem*>(item->GetQmlObject());
    });
    return found && found->isVisible() ? found : nullptr;
  }
};

// The same rows with one item per event, made as the timeline made them before
// it left out what does not show: a second window at the same scale and scroll.
// Each region takes the mouse with its own area, as regions did before their row
// took it for them: over its body and its 3-px handles (reaching past a region
// narrower than them), the left handle over the right one over the body, and a
// click only on the body.
class EveryItemRows {
 public:
  EveryItemRows(QQmlEngine* engine, QQuickItem* ours, const CL::SongLog& log) {
    QQmlComponent component(engine);
    component.setData(
        "import QtQuick\nimport com.brindlewick.musical_ui\n"
        "Window { width: 1200; height: 260; visible: true\n"
        "  TimeLineEditPanel { objectName: 'panel'; width: parent.width } }\n",
        QUrl("qrc:/every_item_window.qml"));
    window_.reset(qobject_cast<QQuickWindow*>(component.create()));
    timeline_ = window_->findChild<QObject*>("panel")->property("timelineControl").value<QQuickItem*>();
    timeline_->setProperty("baseWidth", ours->property("baseWidth"));
    const QString qml = "qrc:/qt/qml/com/brindlewick/musical_ui/qml/";
    auto make = [&](const char* document, const char* row, const cmn::VellEvent* event) {
      QQmlComponent item(engine, QUrl(qml + document));
      auto* made = qobject_cast<QQuickItem*>(item.create());
      made->setParentItem(timeline_->property(row).value<QQuickItem*>());
      made->setParent(made->parentItem());
      made->setProperty("editable", true);
      items_.push_back({made, event});
      return made;
    };
    // The build table's order within each row: skips, vamps, cuts, repeats, caesuras.
    QQmlComponent regionArea(engine);
    regionArea.setData(
        "import QtQuick\n"
        "MouseArea { property Item region: parent; hoverEnabled: true\n"
        "  x: Math.min(0, region.width - 3); width: Math.max(region.width, 3) - x; height: region.height\n"
        "  onClicked: function(mouse) { var at = mouse.x + x\n"
        "    if (!(at >= 0 && at < 3) && !(at >= region.width - 3 && at < region.width)) region.clicked() } }\n",
        QUrl("qrc:/every_item_region_area.qml"));
    for (const cmn::VellEvent* event : log.GetVamps()) {
      QQuickItem* region = make("TimeRegion.qml", "editsBar", event);
      auto* area = qobject_cast<QQuickItem*>(regionArea.beginCreate(engine->rootContext()));
      area->setParentItem(region);
      area->setParent(region);
      regionArea.completeCreate();
      region->setProperty("baseWidth", Unit(event->GetLengthTicks()));
      region->setProperty("basePosition", Unit(event->abs_time()));
      QMetaObject::invokeMethod(region, "place");
      region->setProperty("baseColor", QString("#00BFFF"));
      regions_.push_back(region);
    }
    for (const cmn::VellEvent* event : log.GetDisplayCaesurasRef())
      make("TimeLineCaesura.qml", "editsBar", event)->setProperty("basePosition", Unit(event->abs_time()));
    for (const cmn::VellEvent* event : log.GetMarkers()) {
      QQuickItem* marker = make("TimeLineMarker.qml", "markersBar", event);
      marker->setProperty("labelText", QString::fromStdString(" " + event->value()));
      marker->setProperty("basePosition", Unit(event->abs_time()));
      markers_.push_back(marker);
    }
    for (const cmn::VellEvent* event : log.GetOscs()) {
      QQuickItem* glyph = make("TimeLineGlyph.qml", "effectBar", event);
      glyph->setProperty("basePosition", Unit(event->abs_time()));
      glyph->setProperty("glyphPath", QUrl("qrc:/images/lan.svg"));
    }
    for (size_t i = 0; i < items_.size(); ++i)
      QObject::connect(items_[i].first, SIGNAL(clicked()), &clicks_, SLOT(map()));
    for (size_t i = 0; i < items_.size(); ++i) clicks_.setMapping(items_[i].first, static_cast<int>(i));
    QObject::connect(&clicks_, &QSignalMapper::mappedInt, [this](int i) { clicked_ = items_[static_cast<size_t>(i)].second; });
  }

  // The scale and scroll of the other timeline, with the labels thinned as they were.
  void Follow(QQuickItem* ours) {
    const double scale = ours->property("viewScale").toDouble();
    timeline_->setProperty("viewScale", scale);
    for (QQuickItem* region : regions_) {
      region->setProperty("viewScale", scale);
      QMetaObject::invokeMethod(region, "place");
    }
    for (auto& [item, event] : items_)
      if (std::find(regions_.begin(), regions_.end(), item) == regions_.end()) item->setProperty("viewScale", scale);
    auto whole = [](double value) { return QVariant(value).toInt(); };
    for (size_t i = 0; i + 1 < markers_.size(); ++i)
      markers_[i]->setProperty("visibleLabel", whole(markers_[i]->x()) + whole(markers_[i]->width()) + 10 <
                                                   whole(markers_[i + 1]->x()));
    window_->findChild<QQuickItem*>("timelineFlick")
        ->setProperty("contentX", ours->findChild<QQuickItem*>("timelineFlick")->property("contentX"));
    QCoreApplication::processEvents();
  }
  QQuickWindow* Window() { return window_.get(); }
  QQuickItem* Timeline() { return timeline_; }
  const cmn::VellEvent* TakeClicked() { return std::exchange(clicked_, nullptr); }
  // The event whose item shows the pointer over it, and whether it is a region.
  std::pair<const cmn::VellEvent*, bool> Hovered() const {
    for (const auto& [item, event] : items_) {
      const bool region = std::find(regions_.begin(), regions_.end(), item) != regions_.end();
      QQuickItem* area = region ? item->childItems().back() : item->findChild<QQuickItem*>("caesuraArea");
      if (area && area->property("containsMouse").toBool()) return {event, region};
    }
    return {nullptr, false};
  }
  size_t Count() const { return items_.size(); }

 private:
  std::unique_ptr<QQuickWindow> window_;
  QQuickItem* timeline_ = nullptr;
  std::vector<std::pair<QQuickItem*, const cmn::VellEvent*>> items_;
  std::vector<QQuickItem*> regions_, markers_;
  QSignalMapper clicks_;
  const cmn::VellEvent* clicked_ = nullptr;
};

// Rows of the view's pixels that the markers, edits and effects rows draw in.
QRect RowsBand(QQuickItem* timeline) {
  auto* markers = timeline->property("markersBar").value<QQuickItem*>();
  auto* effects = timeline->property("effectBar").value<QQuickItem*>();
  auto* flick = timeline->findChild<QQuickItem*>("timelineFlick");
  const QPointF top = markers->mapToScene(QPointF(0, -4));
  const QPointF bottom = effects->mapToScene(QPointF(0, effects->height() + 6));
  const QRectF view = flick->mapRectToScene(flick->boundingRect());
  return QRect(QPoint(static_cast<int>(view.left()), static_cast<int>(top.y())),
               QPoint(static_cast<int>(view.right()) - 1, static_cast<int>(bottom.y())));
}

// Hides what only one of two timelines draws (bar lines, the playhead) and grabs the rows.
QImage GrabRows(QQuickWindow* window, QQuickItem* timeline) {
  timeline->property("barsRegion").value<QQuickItem*>()->setVisible(false);
  timeline->property("playheadItem").value<QQuickItem*>()->setVisible(false);
  return window->grabWindow().copy(RowsBand(timeline));
}

// How two grabs of the rows differ: the largest difference of a channel, where
// it is, and how many pixels differ at all.
struct Difference {
  int most = 0, x = -1, y = -1, differing = 0;
};

Difference Compare(const QImage& ours, const QImage& theirs) {
  Difference found;
  for (int y = 0; y < ours.height(); ++y) {
    for (int x = 0; x < ours.width(); ++x) {
      const QRgb a = ours.pixel(x, y), b = theirs.pixel(x, y);
      const int difference = std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                                       std::abs(qBlue(a) - qBlue(b))});
      found.differing += difference > 0 ? 1 : 0;
      if (difference > found.most) found = {difference, x, y, found.differing};
    }
  }
  return found;
}

}  // namespace

TEST_F(TimelineOnACrowdedSong, itemsStandOnlyNearTheViewAndOneDiamondPerPixelColumn) {
  const size_t entries = 640 + 212 + 50 + 50 + 3;
  struct Step {
    double scale;
    double scrolled;  // of the content beyond the view
  };
  for (const Step& step : {Step{1.0, 0}, Step{1.0, 0.5}, Step{4.0, 0.3}, Step{0.15, 0}, Step{0.5, 0.45},
                           Step{1.0 + 1.0 / 12, 0.2}}) {
    SCOPED_TRACE(step.scale);
    SCOPED_TRACE(step.scrolled);
    SetScale(step.scale);
    ScrollTo(step.scrolled * std::max(0.0, Flick()->property("contentWidth").toDouble() - Flick()->width()));
    const QRectF view = View();
    size_t items = 0;
    for (const char* row : {"keyMarkersBar", "tempoMarkersBar", "meterMarkersBar", "markersBar", "editsBar",
                            "effectBar"}) {
      for (QQuickItem* item : Items(row)) {
        ++items;
        EXPECT_GE(item->x() + item->width() + 10, view.left() - kMargin) << row << " item at " << item->x();
        EXPECT_LE(item->x() - 10, view.right() + kMargin) << row << " item at " << item->x();
      }
    }
    EXPECT_LT(items, entries);
    std::map<int, int> diamondsInColumn;
    for (QQuickItem* marker : Items("markersBar"))
      if (!marker->property("visibleLabel").toBool()) ++diamondsInColumn[static_cast<int>(std::floor(marker->x()))];
    for (const auto& [column, diamonds] : diamondsInColumn) EXPECT_EQ(diamonds, 1) << "column " << column;
    ExpectRowsAsAFreshBuildShows();
  }
  SetScale(1.0);
  ScrollTo(Unit(10 * kBar) - 300);
  int atTheTick = 0;
  for (QQuickItem* marker : Items("markersBar")) atTheTick += marker->x() == Unit(10 * kBar) ? 1 : 0;
  EXPECT_GE(atTheTick, 1);
  EXPECT_LE(atTheTick, 3) << "forty markers on one tick: the top diamond and the last label";
}

// Where no more items of one shape stack in a pixel column than the rows keep,
// the rows draw pixel for pixel what one item per event draws, within a shade:
// under three kept regions of 0.7 opacity more regions add less than 3 % of
// their colour (8 levels of 255 at most). Where diamonds stand on one another in a pixel column (forty
// markers on one tick, or the whole song at the smallest scale) the kept top one
// draws its antialiased edges as one diamond does, lighter than a stack of them:
// those edge pixels differ, at most a few per column.
TEST_F(TimelineOnACrowdedSong, theRowsDrawWhatOneItemPerEventDraws) {
  EveryItemRows reference(engine.get(), timeline, *player->GetSongLog());
  struct Step {
    double scale;
    double contentX;
    bool stackedDiamonds;
  };
  for (const Step& step : {Step{1.0, 2000, false}, Step{4.0, 2600, false}, Step{2.0, 900, false},
                           Step{0.5, 700, false}, Step{1.0, 0, true}, Step{0.15, 0, true}}) {
    SCOPED_TRACE(step.scale);
    SCOPED_TRACE(step.contentX);
    SetScale(step.scale);
    ScrollTo(step.contentX);
    reference.Follow(timeline);
    const QImage ours = GrabRows(window.get(), timeline);
    const QImage theirs = GrabRows(reference.Window(), reference.Timeline());
    ASSERT_EQ(ours.size(), theirs.size());
    const auto [most, x, y, differing] = Compare(ours, theirs);
    if (step.stackedDiamonds)
      EXPECT_LE(differing, 3 * ours.width()) << "of " << ours.width() * ours.height() << " pixels";
    else
      EXPECT_LE(most, 8) << differing << " pixels differ, by up to " << most;
  }
}

// A zoom that brings many entries into view makes their items over the next
// frames, those nearest the view's centre first (a budget of 40 a frame here):
// they all arrive, and the rows end as a fresh build draws them, each item in its
// own row and stacking order.
TEST_F(TimelineOnACrowdedSong, aZoomThatNeedsManyItemsMakesThemOverFramesNearestTheCentreFirst) {
  SetScale(4.0);
  ScrollTo(0);
  controller->Refresh();  // nothing given up before is left to be given again
  Settle();
  controller->SetItemsPerFrame(40);
  const std::vector<QQuickItem*> before = Items("markersBar");
  timeline->setProperty("viewScale", 0.15);
  const size_t pending = controller->ItemsPending();
  ASSERT_GT(pending, 0u) << "the whole song in view needs more than 40 new items";
  EXPECT_EQ(timeline->property("itemsPending").toInt(), static_cast<int>(pending));
  const double centre = View().center().x();
  // Where the items of `items` that are not among `old` stand.
  auto newIn = [](const std::vector<QQuickItem*>& items, const std::vector<QQuickItem*>& old) {
    std::vector<double> xs;
    for (QQuickItem* item : items)
      if (std::find(old.begin(), old.end(), item) == old.end()) xs.push_back(item->x());
    return xs;
  };
  const std::vector<QQuickItem*> first = Items("markersBar");
  const std::vector<double> madeFirst = newIn(first, before);
  QElapsedTimer waited;
  waited.start();
  while (controller->ItemsPending() > 0 && waited.elapsed() < 10000) QTest::qWait(5);
  ASSERT_EQ(controller->ItemsPending(), 0u) << "still waiting after " << waited.elapsed() << " ms";
  EXPECT_EQ(timeline->property("itemsPending").toInt(), 0);
  const std::vector<double> madeLater = newIn(Items("markersBar"), first);
  ASSERT_FALSE(madeFirst.empty());
  ASSERT_FALSE(madeLater.empty());
  auto distance = [centre](double x) { return std::abs(x - centre); };
  double farthestFirst = 0, nearestLater = 1e9;
  for (double x : madeFirst) farthestFirst = std::max(farthestFirst, distance(x));
  for (double x : madeLater) nearestLater = std::min(nearestLater, distance(x));
  EXPECT_LE(farthestFirst, nearestLater + 1.0) << "centre " << centre;
  ExpectRowsAsAFreshBuildShows();
}

// A wheel step that comes between a frame and the items that frame left out
// takes that frame's budget alone (40 new items here): the rest wait for the
// frame that shows the step, so no frame carries two budgets' work. They all
// arrive, and the rows end as a fresh build draws them.
TEST_F(TimelineOnACrowdedSong, aZoomStepRightAfterAFrameMakesTheOnlyItemsOfTheNextFrame) {
  SetScale(4.0);
  ScrollTo(0);
  controller->Refresh();  // nothing given up before is left to be given again
  Settle();
  controller->SetItemsPerFrame(40);
  timeline->setProperty("viewScale", 0.15);
  ASSERT_GT(controller->ItemsPending(), 0u);
  // After the next frame is swapped the wheel steps again; the items shown then
  // and when the frame after it is synchronised.
  bool stepped = false;
  size_t afterStep = 0, atNextFrame = 0;
  const auto step = QObject::connect(window.get(), &QQuickWindow::frameSwapped, window.get(), [&] {
    if (stepped) return;
    stepped = true;
    timeline->setProperty("viewScale", 0.2);
    afterStep = controller->Items().Count();
  }, Qt::DirectConnection);
  const auto sync = QObject::connect(window.get(), &QQuickWindow::beforeSynchronizing, window.get(), [&] {
    if (stepped && atNextFrame == 0) atNextFrame = controller->Items().Count();
  }, Qt::DirectConnection);
  window->update();
  QElapsedTimer waited;
  waited.start();
  while (atNextFrame == 0 && waited.elapsed() < 10000) QTest::qWait(5);
  QObject::disconnect(step);
  QObject::disconnect(sync);
  ASSERT_TRUE(stepped);
  ASSERT_GT(controller->ItemsPending(), 0u) << "the step at 0.2 needs more than 40 new items";
  EXPECT_EQ(atNextFrame, afterStep) << "items made between the step and the frame that shows it";
  while (controller->ItemsPending() > 0 && waited.elapsed() < 20000) QTest::qWait(5);
  ASSERT_EQ(controller->ItemsPending(), 0u) << "still waiting after " << waited.elapsed() << " ms";
  ExpectRowsAsAFreshBuildShows();
}

// A zoom step moves to the new scale only the items its frame's budget pays for
// (40 moves for 10 new items here) and hides the others rather than draw them
// where the old scale put them; they come back in the next frames, and the rows
// end as a fresh build draws them.
TEST_F(TimelineOnACrowdedSong, aZoomStepMovesTheItemsItsFramePaysForAndHidesTheRestUntilTheirTurn) {
  SetScale(1.0);
  ScrollTo(2000);
  controller->Refresh();  // nothing given up before is left to be given again
  Settle();
  ASSERT_EQ(controller->ItemsPending(), 0u);
  auto shownItems = [this] {
    std::set<QQuickItem*> items;
    for (const char* row : {"keyMarkersBar", "tempoMarkersBar", "meterMarkersBar", "markersBar", "editsBar",
                            "effectBar"})
      for (QQuickItem* item : Items(row)) items.insert(item);
    return items;
  };
  const std::set<QQuickItem*> before = shownItems();
  const size_t moves = 10 * vell::qt::TimelineItems::kMakeCost / vell::qt::TimelineItems::kMoveCost;
  ASSERT_GT(before.size(), moves) << "a step that moves them all";
  controller->SetItemsPerFrame(10);
  timeline->setProperty("viewScale", 0.8);
  std::vector<QQuickItem*> moved, added;
  for (QQuickItem* item : shownItems()) {
    EXPECT_EQ(item->property("viewScale").toDouble(), 0.8) << "an item drawn at the old scale";
    (before.count(item) ? moved : added).push_back(item);
  }
  EXPECT_EQ(moved.size(), moves);
  EXPECT_TRUE(added.empty()) << added.size() << " new items beside " << moved.size() << " moved";
  ASSERT_GT(controller->ItemsPending(), 0u);
  QElapsedTimer waited;
  waited.start();
  while (controller->ItemsPending() > 0 && waited.elapsed() < 10000) QTest::qWait(5);
  ASSERT_EQ(controller->ItemsPending(), 0u) << "still waiting after " << waited.elapsed() << " ms";
  ExpectRowsAsAFreshBuildShows();
}

// A click lands on the item one item per event would give it to: along the
// middle of the markers, edits and effects rows, every 9 px (apart enough that
// no two clicks make a double click). Where events stand less than a pixel apart
// (at the smallest scale) it lands on one of them: on an event within a pixel of
// the one it lands on with one item per event.
TEST_F(TimelineOnACrowdedSong, aClickHitsWhatItHitsWithOneItemPerEvent) {
  EveryItemRows reference(engine.get(), timeline, *player->GetSongLog());
  QSignalSpy selected(controller.get(), SIGNAL(EditSelectedSignal(const cmn::VellEvent*)));
  for (const double scale : {1.0, 2.0, 0.15}) {
    SCOPED_TRACE(scale);
    SetScale(scale);
    ScrollTo(0);
    reference.Follow(timeline);
    const QRectF view = Flick()->mapRectToScene(Flick()->boundingRect());
    int hits = 0;
    for (const char* row : {"markersBar", "editsBar", "effectBar"}) {
      SCOPED_TRACE(row);
      QQuickItem* rowItem = Row(row);
      const int y = static_cast<int>(rowItem->mapToScene(QPointF(0, rowItem->height() / 2)).y());
      for (int x = static_cast<int>(view.left()) + 4; x < view.right() - 4; x += 9) {
        selected.clear();
        QTest::mouseClick(window.get(), Qt::LeftButton, Qt::NoModifier, QPoint(x, y));
        const cmn::VellEvent* ours =
            selected.isEmpty() ? nullptr : selected.last()[0].value<const cmn::VellEvent*>();
        QTest::mouseClick(reference.Window(), Qt::LeftButton, Qt::NoModifier, QPoint(x, y));
        const cmn::VellEvent* theirs = reference.TakeClicked();
        const std::string what = std::string("at x ") + std::to_string(x) + ": " +
                                 (ours ? ours->EventId() : "nothing") + " / " + (theirs ? theirs->EventId() : "nothing");
        if (scale >= 1.0) {
          EXPECT_EQ(ours, theirs) << what;
        } else {
          ASSERT_EQ(ours != nullptr, theirs != nullptr) << what;
          if (ours) {
            EXPECT_EQ(ours->code(), theirs->code()) << what;
            EXPECT_LE(std::abs(Unit(ours->abs_time()) - Unit(theirs->abs_time())) * scale, 1.0) << what;
          }
        }
        hits += theirs ? 1 : 0;
      }
    }
    EXPECT_GT(hits, 50);
  }
}

// The pointer shows what one item per event showed, along the edits row where
// caesuras and regions cross: a caesura its hover wherever it showed it, a region
// its own (its body lightening, its edges showing the resize cursor) wherever it
// showed it, except over a caesura drawn beneath it, which now shows the hover
// (a press there is still the region's).
TEST_F(TimelineOnACrowdedSong, thePointerShowsOverWhatItShowedOverWithOneItemPerEvent) {
  EveryItemRows reference(engine.get(), timeline, *player->GetSongLog());
  // Apart on the screen: a move to where the pointer already is moves nothing.
  reference.Window()->setPosition(window->position() + QPoint(0, window->height() + 100));
  auto oursHovered = [&]() -> std::pair<const cmn::VellEvent*, bool> {
    std::pair<const cmn::VellEvent*, bool> hovered{nullptr, false};
    controller->Items().ForEachEditItem([&](vell::qt::VellEventController* item) {
      auto* shown = qobject_cast<QQuickItem*>(item->GetQmlObject());
      if (!shown || !shown->isVisible() || shown->parentItem() != Row("editsBar")) return;
      const QVariant base = shown->property("baseColor");
      auto* area = shown->findChild<QQuickItem*>("caesuraArea");
      if ((base.isValid() && shown->property("color") != base) ||
          (area && area->property("containsMouse").toBool()))
        hovered = {item->GetEvent(), base.isValid()};
    });
    if (!hovered.first && window->cursor().shape() == Qt::SplitHCursor) hovered.second = true;
    return hovered;
  };
  for (const double scale : {1.0, 2.0}) {
    SCOPED_TRACE(scale);
    SetScale(scale);
    ScrollTo(0);
    reference.Follow(timeline);
    const QRectF view = Flick()->mapRectToScene(Flick()->boundingRect());
    QQuickItem* row = Row("editsBar");
    const int y = static_cast<int>(row->mapToScene(QPointF(0, 8)).y());
    std::vector<QQuickItem*> caesuraItems;
    for (QQuickItem* item : Items("editsBar"))
      if (item->findChild<QQuickItem*>("caesuraArea")) caesuraItems.push_back(item);
    int caesuras = 0, regions = 0;
    for (int x = static_cast<int>(view.left()) + 4; x < view.right() - 4; x += 2) {
      QTest::mouseMove(window.get(), QPoint(x, y));
      QTest::mouseMove(reference.Window(), QPoint(x, y));
      const auto ours = oursHovered();
      const auto theirs = reference.Hovered();
      const std::string what = "at x " + std::to_string(x) + ": " +
                               (ours.first ? ours.first->EventId() : ours.second ? "a region's edge" : "nothing") +
                               " / " + (theirs.first ? theirs.first->EventId() : "nothing");
      const bool caesuraBeneath =
          theirs.second && ours.first && !ours.second &&
          std::any_of(caesuraItems.begin(), caesuraItems.end(), [&](QQuickItem* item) {
            return item->isVisible() && item->contains(item->mapFromScene(QPointF(x, y))) &&
                   item->property("basePosition").toInt() == Unit(ours.first->abs_time());
          });
      if (!caesuraBeneath) {
        EXPECT_EQ(ours.second, theirs.second) << what;
        if (ours.first || !ours.second) EXPECT_EQ(ours.first, theirs.first) << what;
      }
      caesuras += theirs.first && !theirs.second ? 1 : 0;
      regions += theirs.second ? 1 : 0;
    }
    EXPECT_GT(caesuras, 3);
    EXPECT_GT(regions, 50);
  }
}

// The selection lives with the event, not its item: one selected out of view has
// no item, shows selected when the view comes to it and stays so when the view
// leaves and comes back.
TEST_F(TimelineOnACrowdedSong, anEventSelectedWithoutAnItemShowsSelectedWhenItComesIntoView) {
  SetScale(4.0);
  ScrollTo(0);
  const cmn::VellEvent* far = EventWithId("caesura-30");
  ASSERT_NE(far, nullptr);
  const double at = Unit(far->abs_time()) * 4.0;
  ASSERT_GT(at, View().right() + kMargin + 100) << "far beyond the view";
  ASSERT_EQ(ItemOfEvent(far), nullptr);
  controller->SuspendViewSync(250);  // as after a click in the event list
  controller->SelectEventItem(vell::qt::MakeEventInfoItem(*far));
  EXPECT_EQ(ItemOfEvent(far), nullptr) << "the view is held where it was";
  for (const double contentX : {at - 300, 0.0, at - 600}) {
    ScrollTo(contentX);
    QQuickItem* item = ItemOfEvent(far);
    if (contentX == 0.0) {
      EXPECT_EQ(item, nullptr);
      continue;
    }
    ASSERT_NE(item, nullptr) << "scrolled to " << contentX;
    EXPECT_TRUE(item->property("selected").toBool());
    controller->Items().ForEachEditItem([&](vell::qt::VellEventController* other) {
      if (other->GetEvent() != far)
        EXPECT_FALSE(other->GetQmlObject()->property("selected").toBool()) << other->GetEvent()->EventId();
    });
  }
}

// A dragged item keeps its item while the view leaves it, and its drop is reported.
TEST_F(TimelineOnACrowdedSong, aDragGoesOnWhileTheViewMovesAway) {
  QSignalSpy dragged(controller.get(), SIGNAL(EditDraggedSignal(const cmn::VellEvent*, int, int, bool, bool)));
  SetScale(1.0);
  ScrollTo(0);
  QQuickItem* glyph = Items("effectBar").at(0);
  const QPoint from = CentreOf(glyph);
  QTest::mousePress(window.get(), Qt::LeftButton, Qt::NoModifier, from);
  auto moveTo = [&](QPoint at) {
    QMouseEvent move(QEvent::MouseMove, at, window->mapToGlobal(at), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(window.get(), &move);
  };
  for (int i = 1; i <= 4; ++i) moveTo(from + QPoint(5 * i, 0));
  ScrollTo(3000);  // the view far from where the drag started
  EXPECT_TRUE(glyph->isVisible());
  for (int i = 5; i <= 8; ++i) moveTo(from + QPoint(5 * i, 0));
  QTest::mouseRelease(window.get(), Qt::LeftButton, Qt::NoModifier, from + QPoint(40, 0));
  ASSERT_EQ(dragged.count(), 1);
  EXPECT_NE(dragged[0][0].value<const cmn::VellEvent*>(), nullptr);
  EXPECT_EQ(dragged[0][0].value<const cmn::VellEvent*>()->code(), 'S');
}

// Until its first song loads the timeline draws nothing: at start the edit
// permission is applied before the song has loaded, and the song is built once.
TEST_F(TimelineOnACrowdedSong, nothingIsBuiltBeforeTheFirstSongLoads) {
  QQmlComponent component(engine.get());
  component.setData(
      "import QtQuick\nimport com.brindlewick.musical_ui\n"
      "Window { width: 1200; height: 260; visible: true\n"
      "  TimeLineEditPanel { objectName: 'panel'; width: parent.width } }\n",
      QUrl("qrc:/before_first_song_window.qml"));
  std::unique_ptr<QQuickWindow> second(qobject_cast<QQuickWindow*>(component.create()));
  auto* secondTimeline =
      second->findChild<QObject*>("panel")->property("timelineControl").value<QQuickItem*>();
  Permissions permissions;
  permissions.editPermission = true;
  vell::qt::TimelineController fresh(secondTimeline, engine.get(), player, show, model, true, permissions, true);
  fresh.ResetItems_();
  fresh.Refresh();
  Settle();
  auto drawn = [&] {
    size_t count = 0;
    for (const char* row : {"keyMarkersBar", "tempoMarkersBar", "meterMarkersBar", "markersBar", "editsBar",
                            "effectBar", "barsRegion"})
      count += shell_test::DrawnItems(secondTimeline->property(row).value<QQuickItem*>()).size();
    return count;
  };
  const size_t shading = drawn();  // the bar row's three shading boxes
  EXPECT_EQ(fresh.Items().Count(), 0u);
  EXPECT_TRUE(fresh.BarsView()->Lines().empty());
  fresh.LoadSong("1");
  Settle();
  EXPECT_GT(fresh.Items().Count(), 0u);
  EXPECT_GT(drawn(), shading + kBars);
}

// A crowded song's rows against the same rows with one item per event, at the
// same scale and scroll.
class TimelineAgainstEveryItem : public TimelineOnACrowdedSong {
 protected:
  void ExpectRowsDrawnWithin(int levels, EveryItemRows& reference, const std::string& about) {
    reference.Follow(timeline);
    const QImage ours = GrabRows(window.get(), timeline);
    const QImage theirs = GrabRows(reference.Window(), reference.Timeline());
    ASSERT_EQ(ours.size(), theirs.size());
    const Difference difference = Compare(ours, theirs);
    EXPECT_LE(difference.most, levels) << difference.differing << " pixels differ, by up to " << difference.most
                                      << " at " << difference.x << ", " << difference.y << " (" << about << ")";
  }
};

// Half-beat vamps every 12 ticks from the song's start: at small scales they
// start part way into a pixel, several to a pixel, and are narrower than their
// handles, which then reach left of the song's start. Nothing lies under the
// first of them but the row.
class TimelineAtTheSongStart : public TimelineAgainstEveryItem {
 protected:
  CL::ChangeLog Log() override {
    std::vector<std::shared_ptr<cmn::VellEvent>> events;
    for (unsigned i = 0; i < 36; ++i)
      events.push_back(std::make_shared<CL::Vamp>(12 * i, 12 * i + 240, "vamp-" + std::to_string(i), 1));
    return player_test::TestShow::LogWith("1", events);
  }
};

// A region that starts part way into a pixel is drawn from the next one: it
// does not hide the first pixel of those it starts over. The rows draw what one
// item per event draws, within the 16 levels by which stacks of narrow regions
// differ anywhere in a song: where only the 3-px handles of the three kept
// regions above (drawn at 0.7 of a region's opacity) cover a column, a little of
// what lies under them comes through.
TEST_F(TimelineAtTheSongStart, theRowsDrawWhatOneItemPerEventDraws) {
  EveryItemRows reference(engine.get(), timeline, *player->GetSongLog());
  for (const double scale : {1.0, 0.75, 0.5, 0.3, 0.15}) {
    SCOPED_TRACE(scale);
    SetScale(scale);
    ScrollTo(0);
    ASSERT_EQ(controller->ItemsPending(), 0u);
    ExpectRowsDrawnWithin(16, reference, std::to_string(Items("editsBar").size()) + " regions drawn");
  }
}

// Four hundred one-beat vamps every 7 ticks: several start in each pixel column
// and each lies under the bodies of those that start after it, its right handle
// among them.
class TimelineUnderDenseVamps : public TimelineAgainstEveryItem {
 protected:
  CL::ChangeLog Log() override {
    std::vector<std::shared_ptr<cmn::VellEvent>> events;
    for (unsigned i = 0; i < 400; ++i) {
      const unsigned start = 2 * kBar + 7 * i;
      events.push_back(std::make_shared<CL::Vamp>(start, start + 480, "vamp-" + std::to_string(i), 1));
    }
    return player_test::TestShow::LogWith("1", events);
  }
};

// A region leaves out a handle that the regions above hide, after a zoom as a
// fresh build does; the rows still draw
// what one item per event draws, within the 16 levels by which the edges of the
// last regions of a stack let more through (see above; they differ as much with
// every handle drawn).
TEST_F(TimelineUnderDenseVamps, theRowsDrawWhatOneItemPerEventDrawsWithoutTheHandlesHidden) {
  EveryItemRows reference(engine.get(), timeline, *player->GetSongLog());
  for (const double scale : {1.0, 2.0, 0.5}) {
    SCOPED_TRACE(scale);
    SetScale(scale);
    ScrollTo(Unit(2 * kBar) * scale - 100);
    ASSERT_EQ(controller->ItemsPending(), 0u);
    size_t handlesLeftOut = 0;
    for (QQuickItem* region : Items("editsBar"))
      for (QQuickItem* handle : region->childItems()) handlesLeftOut += handle->isVisible() ? 0 : 1;
    if (scale <= 1.0) {
      EXPECT_GT(handlesLeftOut, 0u);
    }
    ExpectRowsAsAFreshBuildShows();
    ExpectRowsDrawnWithin(16, reference,
                          std::to_string(Items("editsBar").size()) + " regions drawn, " +
                              std::to_string(handlesLeftOut) + " handles left out");
  }
}
