// The edit panel's three lists end to end: the real main controller on the demo
// show, offscreen, the player into the null sink. Rows are clicked and
// double-clicked as the operator does; what the player, the edit log, the
// timeline and the tool windows then do is checked.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QQmlComponent>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "cl/editor.h"
#include "edit_controller.h"
#include "edit_model.h"
#include "event_list_controller.h"
#include "marker_list_controller.h"
#include "musical_main_controller.h"
#include "shell_on_demo_show_fixture.h"
#include "show_manager.h"
#include "timeline_controller.h"
#include "vell_player/interface.h"

using namespace shell_test;

namespace {

class EditListsOnTheDemoShow : public ShellOnTheDemoShow {
 protected:
  // A fatal failure in the base SetUp returns from that function only, so it is checked here
  // before main is used. The tests count on song 1 being loaded, as their bars and rows are that
  // song's.
  void SetUp() override {
    ShellOnTheDemoShow::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_EQ(Song(), "1");
    // A plain pointer that does not own the model; it is good only while the main controller keeps
    // its model.
    model = main->GetEditModel().get();
  }

  QQuickItem* View(const char* name) { return qobject_cast<QQuickItem*>(Child(window, name)); }
  // A list's rows are items of its content, not QObject children.
  static QQuickItem* FindItem(QQuickItem* root, const QString& name) {
    // A null root gives null, so lookups can be chained: a row that is missing makes its cells
    // missing too, without a crash.
    if (!root) return nullptr;
    if (root->objectName() == name) return root;
    // Depth first, in child order, so the first item with the name wins.
    for (QQuickItem* child : root->childItems())
      if (QQuickItem* found = FindItem(child, name)) return found;
    return nullptr;
  }
  QQuickItem* Row(const char* view, const QString& name) {
    QQuickItem* row = nullptr;
    // Rows may be made some time after the list's count is known, so each poll searches again from
    // the list's view. A row that never comes gives null after 3 seconds.
    WaitFor([&] { return (row = FindItem(View(view), name)) != nullptr && row->isVisible(); }, 3000);
    return row;
  }
  QString TextOf(QQuickItem* row, const char* cell) {
    QQuickItem* text = FindItem(row, cell);
    // A missing cell gives a text such as "<no eventValue>", so that it cannot pass for a cell
    // that is there and empty, as the value of a Cut or Skip row is.
    return text ? text->property("text").toString() : QStringLiteral("<no %1>").arg(cell);
  }
  // The row of the marker list that shows this marker.
  QQuickItem* MarkerRow(const QString& name) {
    const int count = View("markerListView")->property("count").toInt();
    for (int i = 0; i < count; ++i) {
      QQuickItem* row = Row("markerListView", QString("markerRow_%1").arg(i));
      if (row && TextOf(row, "markerName") == name) return row;
    }
    return nullptr;
  }
  int MarkerRowIndex(const QString& name) {
    QQuickItem* row = MarkerRow(name);
    // The index is read back from the object name: "markerRow_3" gives 3. A marker that has no row
    // gives -1.
    return row ? row->objectName().mid(QString("markerRow_").size()).toInt() : -1;
  }
  QQuickItem* EventRowOfType(const QString& type) {
    const int count = View("eventListView")->property("count").toInt();
    for (int i = 0; i < count; ++i) {
      QQuickItem* row = Row("eventListView", QString("eventRow_%1").arg(i));
      // The first row of the type is taken, which is enough here because the demo song has one
      // edit of each kind.
      if (row && TextOf(row, "eventType") == type) return row;
    }
    return nullptr;
  }
  void ClickItem(QQuickItem* item) {
    // The assertion returns from this helper only; the test that called it goes on, with the
    // failure recorded.
    ASSERT_NE(item, nullptr);
    Click(window, item);
  }
  void DoubleClickItem(QQuickItem* item) {
    ASSERT_NE(item, nullptr);
    QTest::mouseDClick(window, Qt::LeftButton, Qt::NoModifier, Centre(item));
  }
  unsigned int BarTick(const std::string& bar) {
    // A bar has a record for more than its first beat, so beat 1 is asked for to get the tick
    // where the bar starts. Asking the player keeps tick numbers out of the tests.
    for (const TL::BarsBeats& record : player->GetBarsBeats(Song(), true))
      if (record.bar_number() == bar && record.beat == 1) return record.tick;
    // ASSERT macros need a function that returns void, so the failure is added by hand and 0
    // returned.
    ADD_FAILURE() << "no bar " << bar;
    return 0;
  }
  // Gives null when no such window comes in time. A test that expects none waits out the whole
  // time, so those pass a shorter one.
  QObject* ToolWindowTitled(const QString& title, int timeoutMs = 2000) { return WaitForDialog(title, timeoutMs); }

  vell::qt::EditModel* model = nullptr;
};

// ---- the Playlist ----------------------------------------------------------

TEST_F(EditListsOnTheDemoShow, thePlaylistListsEverySongWithItsAttaccaState) {
  struct Expected {
    const char* number;
    const char* name;
    const char* icon;
    const char* tip;
  };
  // The icon and tip follow the attacca state: Scene Change is the one song that starts with state
  // 1, the others have 0.
  const Expected songs[] = {
      {"1", "Overture", "check", "Play song when cued"},
      {"2", "Opening Number", "check", "Play song when cued"},
      {"3", "Ballad", "check", "Play song when cued"},
      {"4", "Scene Change", "down", "Auto-play next song (attacca)"},
      {"5", "Finale", "check", "Play song when cued"},
  };
  EXPECT_EQ(View("songListView")->property("count").toInt(), 5);
  for (const Expected& song : songs) {
    SCOPED_TRACE(song.number);
    // Song rows are named by song number, marker and event rows by index. Here song 1 is at index
    // 0, so the two differ by one.
    QQuickItem* row = Row("songListView", QString("songRow_") + song.number);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(TextOf(row, "songNumber"), song.number);
    EXPECT_EQ(TextOf(row, "songName"), song.name);
    QQuickItem* icon = FindItem(row, QString("songState_") + song.number);
    ASSERT_NE(icon, nullptr);
    EXPECT_EQ(icon->property("source").toUrl().toString(), QString("qrc:/images/%1.svg").arg(song.icon));
    EXPECT_EQ(icon->property("toolTipText").toString(), song.tip);
  }
  EXPECT_EQ(View("songListView")->property("currentIndex").toInt(), 0) << "the player's song";
}

TEST_F(EditListsOnTheDemoShow, aRowClickLoadsItsSongAndTheCurrentRowLoadsNothing) {
  // The playhead is moved away from the start first; at tick 0 a reload of the song could not be
  // told from no reload.
  JumpTo("9");
  const unsigned int inSong = player->GetTickIndex();
  ASSERT_GT(inSong, 0u);
  // The signal belongs to the window's QML, not to a C++ class, so it is named by its text.
  QSignalSpy songIndex(window, SIGNAL(songIndexChanged()));
  ClickItem(Row("songListView", "songRow_1"));
  // There is no event to wait for when nothing should happen, so a wrong load is given some time
  // to show itself.
  QTest::qWait(300);
  EXPECT_EQ(Song(), "1");
  EXPECT_EQ(player->GetTickIndex(), inSong) << "a load would have put the playhead back to the start";

  ClickItem(Row("songListView", "songRow_3"));
  EXPECT_TRUE(WaitForWindow("songTitle", "Ballad"));
  EXPECT_EQ(Song(), "3");
  EXPECT_EQ(View("songListView")->property("currentIndex").toInt(), 2);
  EXPECT_GE(songIndex.count(), 1) << "the window hears that the current song row moved";

  // A song loaded elsewhere (the transport) moves the highlight too.
  Emit("nextSong");
  // Song 3 was at index 2, so the next song is at index 3.
  EXPECT_TRUE(WaitFor([&] { return View("songListView")->property("currentIndex").toInt() == 3; }));
}

TEST_F(EditListsOnTheDemoShow, clicksOnAStateIconCycleItAndMarkTheLogForSaveAndShare) {
  // Both flags are cleared once, before the loop, so it is the first click that proves they get
  // set; the later clicks show that they stay set.
  model->SetNeedsSave(false);
  model->SetNeedsUpload(false);
  // The icon is looked up once and used for all three clicks, so the row has to be updated in
  // place: a list rebuilt on a click would leave this pointer behind.
  QQuickItem* icon = FindItem(Row("songListView", "songRow_2"), "songState_2");
  // Song 2 starts at 0, so three clicks give 1, 2 and 0 again, with the icons below in the same
  // order.
  const unsigned char expected[] = {1, 2, 0};
  const char* icons[] = {"down", "x", "check"};
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    ClickItem(icon);
    EXPECT_EQ(player->GetAttacca("2"), expected[i]);
    EXPECT_EQ(icon->property("source").toUrl().toString(), QString("qrc:/images/%1.svg").arg(icons[i]));
    EXPECT_TRUE(model->needsSave);
    EXPECT_TRUE(model->needsUpload);
  }
  // The icon lies inside the row, and a click on the row loads its song. The click must therefore
  // stop at the icon, or song 2 would be loaded.
  EXPECT_EQ(Song(), "1") << "an icon click loads no song";
  EXPECT_EQ(View("songListView")->property("currentIndex").toInt(), 0);
}

TEST_F(EditListsOnTheDemoShow, aSongSetToRunOnPlaysIntoTheNextWithoutAStopAndTheHighlightFollows) {
  ClickItem(Row("songListView", "songRow_2"));
  ASSERT_TRUE(WaitFor([&] { return Song() == "2"; }));
  ClickItem(FindItem(Row("songListView", "songRow_2"), "songState_2"));
  ASSERT_EQ(player->GetAttacca("2"), 1);
  // Starting late in song 2 keeps the wait for song 3 short, since the song is really played.
  JumpTo("36");
  // The spy is set before playback starts and read before the test's own stop, so a count above 0
  // can only come from a stop between the songs.
  QSignalSpy stopped(main, SIGNAL(Stopped()));
  Emit("play");
  EXPECT_TRUE(WaitFor([&] { return Song() == "3"; }, 15000));
  EXPECT_TRUE(WaitFor([&] { return View("songListView")->property("currentIndex").toInt() == 2; }));
  EXPECT_TRUE(WaitForWindow("songTitle", "Ballad"));
  EXPECT_TRUE(player->GetIsPlaying()) << "song 3 plays on";
  EXPECT_EQ(stopped.count(), 0);
  Emit("stop");
}

TEST_F(EditListsOnTheDemoShow, withoutTheEditPermissionAStateClickChangesNothing) {
  main->SetAdminPermission(false);
  model->SetNeedsSave(false);
  model->SetNeedsUpload(false);
  QQuickItem* icon = FindItem(Row("songListView", "songRow_4"), "songState_4");
  ClickItem(icon);
  // Song 4 starts at 1. A click that got through would make it 2 and show the "x" icon.
  EXPECT_EQ(player->GetAttacca("4"), 1);
  EXPECT_FALSE(model->needsSave);
  EXPECT_FALSE(model->needsUpload);
  EXPECT_EQ(icon->property("source").toUrl().toString(), "qrc:/images/down.svg") << "the list reads the player back";
}

// ---- markers ---------------------------------------------------------------

TEST_F(EditListsOnTheDemoShow, aMarkerRowShowsItsBarSeeksThereAndIsShadedOncePlaybackPassesIt) {
  QQuickItem* letterA = MarkerRow("Letter A");
  ASSERT_NE(letterA, nullptr);
  EXPECT_EQ(TextOf(letterA, "markerLocation"), "9");
  const unsigned int tick = BarTick("9");
  ClickItem(letterA);
  EXPECT_TRUE(WaitFor([&] { return player->GetTickIndex() == tick; }));
  EXPECT_EQ(Measure(), 9);
  // The comparison is by pointer: the selection has to be the very entry at this row in
  // markerRows, so that vector and the list's rows must keep the same order.
  EXPECT_EQ(model->selection, model->markerRows[static_cast<size_t>(MarkerRowIndex("Letter A"))])
      << "the marker is the edit selection";

  // Clear the list's row, so that the shading shows (the current row is highlighted instead).
  View("markerList")->setProperty("currentIndex", -1);
  // Bar 8 is just before the marker at bar 9, so the row starts unshaded and playback soon crosses
  // it.
  JumpTo("8");
  EXPECT_FALSE(letterA->property("shaded").toBool());
  Emit("play");
  EXPECT_TRUE(WaitFor([&] { return letterA->property("shaded").toBool(); }, 8000));
  EXPECT_EQ(View("markerList")->property("passedIndex").toInt(), MarkerRowIndex("Letter A"));
  Emit("stop");
}

TEST_F(EditListsOnTheDemoShow, aMarkerRowClickSelectsTheSameMarkerOnTheTimeline) {
  ClickItem(MarkerRow("Letter A"));
  vell::qt::TimelineController* timeline = main->GetTimeline();
  int selected = 0;
  for (auto& item : timeline->Items().markers) {
    const cmn::VellEvent* event = item->GetEvent();
    // Items that have no event or no QML object yet cannot show a selection and are skipped.
    if (!event || !item->GetQmlObject()) continue;
    const bool isSelected = item->GetQmlObject()->property("selected").toBool();
    // Checked both ways: the clicked marker is selected and the others are not.
    EXPECT_EQ(isSelected, event->value() == "Letter A") << event->value();
    selected += isSelected ? 1 : 0;
  }
  // If the loop skipped every item, its checks would pass without having tested anything; the
  // count rules that out.
  EXPECT_EQ(selected, 1);
}

TEST_F(EditListsOnTheDemoShow, aMarkerDoubleClickOpensTheMarkerToolOnlyWithThePermission) {
  DoubleClickItem(MarkerRow("Letter A"));
  QObject* tool = ToolWindowTitled("Edit Marker");
  ASSERT_NE(tool, nullptr);
  // The first tool has to be gone before the second double-click, or the search by title would
  // find it and take it for a new one.
  QMetaObject::invokeMethod(tool, "close");
  QTest::qWait(100);

  main->SetAdminPermission(false);
  DoubleClickItem(MarkerRow("Letter A"));
  EXPECT_EQ(ToolWindowTitled("Edit Marker", 800), nullptr);
}

// ---- edits -----------------------------------------------------------------

TEST_F(EditListsOnTheDemoShow, eventRowsShowBarsKindAndValue) {
  struct Expected {
    const char* in;
    const char* out;
    const char* type;
    const char* value;
  };
  // In bar order. An edit without an end shows "-" as its out bar, and a kind without a value
  // shows an empty text.
  const Expected rows[] = {
      {"2", "-", "OSC", "/demo/cue 1"}, {"5", "7", "Vamp", "2x"},   {"9", "11", "Repeat", "1x"},
      {"21", "23", "Cut", ""},          {"25", "27", "Skip", ""},  {"29", "-", "Caesura", ""},
  };
  ASSERT_EQ(View("eventListView")->property("count").toInt(), 6);
  for (int i = 0; i < 6; ++i) {
    SCOPED_TRACE(i);
    QQuickItem* row = Row("eventListView", QString("eventRow_%1").arg(i));
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(TextOf(row, "eventIn"), rows[i].in);
    EXPECT_EQ(TextOf(row, "eventOut"), rows[i].out);
    EXPECT_EQ(TextOf(row, "eventType"), rows[i].type);
    EXPECT_EQ(TextOf(row, "eventValue"), rows[i].value);
    EXPECT_FALSE(FindItem(row, "eventIcon")->property("source").toUrl().isEmpty()) << "every kind has its icon";
  }
}

TEST_F(EditListsOnTheDemoShow, anEventRowClickSelectsTheEditHereAndOnTheTimeline) {
  QQuickItem* vamp = EventRowOfType("Vamp");
  ClickItem(vamp);
  // The Vamp at bar 5 comes after the OSC edit at bar 2, so its index is 1.
  EXPECT_EQ(View("eventList")->property("currentIndex").toInt(), 1);
  QQuickItem* highlight = FindItem(View("eventListView"), "eventListHighlight");
  ASSERT_NE(highlight, nullptr);
  // The highlight may reach the row some time after the click, so its place and height are waited
  // for.
  EXPECT_TRUE(WaitFor([&] { return highlight->y() == vamp->y() && highlight->height() == vamp->height(); }))
      << "the highlight stands on the clicked row";
  ASSERT_NE(model->selection, nullptr);
  EXPECT_EQ(model->selection->code(), '@');
  int selected = 0;
  for (auto& item : main->GetTimeline()->Items().regions) {
    const cmn::VellEvent* event = item->GetEvent();
    if (!event || !item->GetQmlObject()) continue;
    const bool isSelected = item->GetQmlObject()->property("selected").toBool();
    EXPECT_EQ(isSelected, event->code() == '@') << "code " << event->code();
    selected += isSelected ? 1 : 0;
  }
  EXPECT_EQ(selected, 1);

  // A marker chosen next clears the event list's row, and the other way round.
  ClickItem(MarkerRow("Letter A"));
  // The two lists share one selection, so only one of them may have a current row.
  EXPECT_EQ(View("eventList")->property("currentIndex").toInt(), -1);
  ClickItem(EventRowOfType("Cut"));
  EXPECT_EQ(View("markerList")->property("currentIndex").toInt(), -1);
}

TEST_F(EditListsOnTheDemoShow, aDoubleClickOpensTheEditsToolOnIt) {
  DoubleClickItem(EventRowOfType("Vamp"));
  QObject* tool = ToolWindowTitled("Edit Vamp");
  ASSERT_NE(tool, nullptr);
  // The id fits the row that was clicked: song 1, bar 5. The tool's number 2 is what the row shows
  // as "2x".
  EXPECT_EQ(tool->property("eventId").toString(), "1-5-vamp");
  EXPECT_EQ(tool->property("intValue").toInt(), 2);
}

TEST_F(EditListsOnTheDemoShow, withOscOffAnOscRowOpensNothing) {
  window->setProperty("oscEnable", false);
  EXPECT_FALSE(View("eventList")->property("enableOsc").toBool());
  DoubleClickItem(EventRowOfType("OSC"));
  EXPECT_EQ(ToolWindowTitled("Edit OSC Command", 800), nullptr);
  window->setProperty("oscEnable", true);
  // This second half shows that the double-click does reach the row, so the missing window above
  // was due to the OSC setting.
  DoubleClickItem(EventRowOfType("OSC"));
  EXPECT_NE(ToolWindowTitled("Edit OSC Command"), nullptr) << "the same row opens with OSC on";
}

TEST_F(EditListsOnTheDemoShow, anEditMadeElsewhereRebuildsTheListWithNoRowCurrent) {
  ClickItem(EventRowOfType("Cut"));
  // A row has to be current first, or the -1 below would prove nothing.
  ASSERT_GE(View("eventList")->property("currentIndex").toInt(), 0);
  // The Vamp goes straight into the log through the show's editor, past the panel, and the
  // controller is told afterwards. The six rows become seven.
  main->GetEditModel()->show->PauseAndGetEditor()->AddEvent(
      CL::Vamp(BarTick("13"), BarTick("15"), "1-13-vamp", 3));
  main->onEditValueUpdated();
  EXPECT_EQ(View("eventListView")->property("count").toInt(), 7);
  EXPECT_EQ(View("eventList")->property("currentIndex").toInt(), -1);
  EXPECT_EQ(model->selection, nullptr);
}

// A song's lists are emptied in the turn of the event loop that shows its timeline
// and filled on later turns, one list a turn, so that the window draws and takes
// keys between them. A turn is counted by a call that posts itself again: the calls
// posted in a turn run on the next.
class EditListsFilling : public EditListsOnTheDemoShow {
 protected:
  void SetUp() override {
    EditListsOnTheDemoShow::SetUp();
    if (HasFatalFailure()) return;
    // The watcher is written in QML because the title and count signals come from QML objects.
    // Each change is stored with the turn it came in and, for a list, its row count, so emptying
    // and filling can be told apart.
    QQmlComponent component(engine.get());
    component.setData("import QtQuick\n"
                      "QtObject { property var window; property var markers; property var events;\n"
                      "  property int turn: 0; property var seen: []\n"
                      "  property Connections title: Connections { target: window\n"
                      "    function onSongTitleChanged() { seen.push(['title', turn, 0]) } }\n"
                      "  property Connections markerRows: Connections { target: markers\n"
                      "    function onCountChanged() { seen.push(['markers', turn, markers.count]) } }\n"
                      "  property Connections eventRows: Connections { target: events\n"
                      "    function onCountChanged() { seen.push(['events', turn, events.count]) } } }\n",
                      QUrl("qrc:/list_fill_watch.qml"));
    // The watched objects are given as initial properties, so that the Connections have their
    // targets once the watcher is complete.
    watch.reset(component.createWithInitialProperties(
        {{"window", QVariant::fromValue<QObject*>(window)},
         {"markers", QVariant::fromValue<QObject*>(View("markerListView"))},
         {"events", QVariant::fromValue<QObject*>(View("eventListView"))}}));
    ASSERT_NE(watch, nullptr) << component.errorString().toStdString();
    count = [this] {
      // The turn is raised before anything is recorded, so the first is 1 and the tests can use 0
      // for "not seen".
      watch->setProperty("turn", ++turn);
      // The queued call has the watcher as its context, so a call still waiting is dropped when
      // the watcher is destroyed.
      if (counting) QMetaObject::invokeMethod(watch.get(), count, Qt::QueuedConnection);
    };
    count();
  }
  void TearDown() override {
    // The counting ends and the watcher goes before the base class takes down the window and
    // engine that the watcher depends on.
    counting = false;
    watch.reset();
    EditListsOnTheDemoShow::TearDown();
  }

  // What the title and the lists did: [what, turn, rows].
  QVariantList Seen() const { return watch->property("seen").toList(); }

  std::unique_ptr<QObject> watch;
  int turn = 0;
  bool counting = true;
  std::function<void()> count;
};

TEST_F(EditListsFilling, aSongChangeFillsTheNewSongsListsOnLaterTurnsOneListATurn) {
  Click(window, Child(window, "nextButton"));
  ASSERT_TRUE(WaitFor([&] { return Song() == "2"; }, 2000));
  const bool filled = WaitFor([&] {
    return View("markerListView")->property("count").toInt() > 0 && View("eventListView")->property("count").toInt() > 0;
  }, 3000);
  // Some more turns are let through, so that a late second filling is recorded too and the last
  // one is compared.
  QTest::qWait(200);
  ASSERT_TRUE(filled) << "the check needs a second song with markers and edits";

  int titleTurn = 0, markersTurn = 0, eventsTurn = 0;
  for (const QVariant& each : Seen()) {
    const QVariantList seen = each.toList();
    const QString what = seen[0].toString();
    SCOPED_TRACE(what.toStdString() + " at turn " + std::to_string(seen[1].toInt()));
    if (what == "title") {
      titleTurn = seen[1].toInt();
    } else if (seen[2].toInt() > 0) {
      // Rows come only after the title: the song before's are never shown under it.
      EXPECT_GT(titleTurn, 0) << "rows came before the new song's title";
      (what == "markers" ? markersTurn : eventsTurn) = seen[1].toInt();
    }
  }
  ASSERT_GT(titleTurn, 0) << "the title did not change";
  EXPECT_GT(markersTurn, titleTurn) << "the marker list was filled in the title's turn";
  EXPECT_GT(eventsTurn, titleTurn) << "the event list was filled in the title's turn";
  EXPECT_NE(markersTurn, eventsTurn) << "both lists were filled in one turn";
}

// Next and Previous before the window takes up the first: the song shown is loaded
// again, and made again as a change is.
TEST_F(EditListsFilling, theSongShownLoadedAgainFillsItsListsOnLaterTurnsOneListATurn) {
  ASSERT_EQ(Song(), "1");
  // The row counts from before are kept, since the lists have to come back complete and not just
  // with some rows.
  const int markerRows = View("markerListView")->property("count").toInt();
  const int eventRows = View("eventListView")->property("count").toInt();
  ASSERT_GT(markerRows, 0);
  ASSERT_GT(eventRows, 0);
  // The start's own filling was recorded as well; entries up to this turn are left out.
  const int before = turn;
  // Both calls are made without returning to the event loop, so the window cannot take up song 2
  // in between.
  player->NextSong();
  player->PrevSong();
  int markersTurn = 0, eventsTurn = 0;  // the last turns each list got rows in
  const auto filledAgain = [&] {
    for (const QVariant& each : Seen()) {
      const QVariantList seen = each.toList();
      // Title entries carry 0 as their row count, so they drop out here together with the emptied
      // lists, and what is left is either markers or events.
      if (seen[1].toInt() > before && seen[2].toInt() > 0)
        (seen[0].toString() == "markers" ? markersTurn : eventsTurn) = seen[1].toInt();
    }
    return markersTurn > 0 && eventsTurn > 0;
  };
  WaitFor(filledAgain, 5000);
  QTest::qWait(200);
  // Run once more after the wait, because it is this call that stores the turns of a filling that
  // came late.
  filledAgain();
  EXPECT_EQ(Song(), "1");
  EXPECT_EQ(View("markerListView")->property("count").toInt(), markerRows);
  EXPECT_EQ(View("eventListView")->property("count").toInt(), eventRows);
  ASSERT_GT(markersTurn, 0) << "the marker list was not made again";
  ASSERT_GT(eventsTurn, 0) << "the event list was not made again";
  EXPECT_NE(markersTurn, eventsTurn) << "both lists were filled in one turn";
}

// ---- a log written by a newer version: read-only ---------------------------

class EditListsOnAReadOnlyLog : public EditListsOnTheDemoShow {
 protected:
  // The show's log claims a newer minor revision of the format: it loads read-only.
  void PrepareFactory(vell::qt::ArborDeckPlayerFactory&) override {
    QDir folder(installation->ShowFolder());
    // Each log in the folder is changed, so it does not matter which of them the player opens.
    for (const QString& name : folder.entryList({"*.logdata"}, QDir::Files)) {
      QFile file(folder.filePath(name));
      ASSERT_TRUE(file.open(QIODevice::ReadOnly));
      QJsonObject root = QJsonDocument::fromJson(file.readAll()).object();
      file.close();
      root["formatVersion"] = QJsonArray{1, 9};
      // The file is cut to nothing before it is written, so a shorter text leaves no rest of the
      // old one behind.
      ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
      file.write(QJsonDocument(root).toJson());
    }
  }
};

TEST_F(EditListsOnAReadOnlyLog, aStateClickChangesNeitherThePlayerNorTheFlags) {
  ASSERT_FALSE(main->HasEditPermission());
  EXPECT_EQ(startMessages, QStringList({"Upgrade to Edit", "Welcome to Arbor|Deck"})) << "the reason comes first";
  // The flags are compared with their values from before the click, so the test does not depend on
  // how the start left them.
  const bool needsSave = model->needsSave;
  const bool needsUpload = model->needsUpload;
  QQuickItem* icon = FindItem(Row("songListView", "songRow_2"), "songState_2");
  ClickItem(icon);
  // Song 2 starts at 0; a click that got through would make it 1.
  EXPECT_EQ(player->GetAttacca("2"), 0);
  EXPECT_EQ(model->needsSave, needsSave);
  EXPECT_EQ(model->needsUpload, needsUpload);
  EXPECT_EQ(icon->property("source").toUrl().toString(), "qrc:/images/check.svg");

  // Were the permission granted anyway, the log's refusal is shown and the state read back.
  main->SetAdminPermission(true);
  ClickItem(icon);
  EXPECT_NE(WaitForDialog("Edit Failed", 3000), nullptr);
  EXPECT_EQ(player->GetAttacca("2"), 0);
  EXPECT_EQ(icon->property("source").toUrl().toString(), "qrc:/images/check.svg");
  EXPECT_EQ(model->needsSave, needsSave);
}

}  // namespace
