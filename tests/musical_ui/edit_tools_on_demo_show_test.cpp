// The edit tools end to end: the real main controller on the demo show,
// offscreen, the player into the null sink. Tools are opened from the editor
// bar's buttons and from the create and edit slots, driven by clicks and keys
// on their windows, and checked in the edit log, the bar and the menu.

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QWindow>

#include <functional>
#include <string>
#include <vector>

#include "app_settings.h"
#include "cl/editor.h"
#include "cl/events.h"
#include "edit_model.h"
#include "musical_main_controller.h"
#include "read_only_folder.h"
#include "shell_on_demo_show_fixture.h"
#include "show_manager.h"
#include "tl/timeline_sequence.h"
#include "vell_player/interface.h"

using namespace shell_test;

namespace {

// The editor bar's tool buttons and the windows they open; a range tool has
// out pickers, the others hold their one position in both.
struct BarTool {
  // Handed to BarButton to find the item in the main window.
  const char* button;
  const char* title;
  // Decides the expected text after a drag selection: a range tool reads "3:1-4:1", a one-position
  // tool "3:1-3:1".
  bool range;
};

// The titles are the create-mode ones and double as the key for finding the window. Each test that
// loops over this table covers a new tool as soon as it has a row here.
const BarTool kBarTools[] = {
    {"edit_caesura", "Create Caesura", false},    {"edit_click", "Change Click Resolution", true},
    {"edit_cut", "Create Cut", true},             {"edit_marker", "Create Marker", false},
    {"edit_repeat", "Create Repeat", true},       {"edit_skip", "Create Skip", true},
    {"edit_tempo", "Scale Tempo", true},          {"edit_transpose", "Transpose Key", true},
    {"edit_vamp", "Create Vamp", true},           {"edit_osc", "Create OSC Command", false},
};

// Adds to the demo show fixture the song's editor, a collector for connection warnings and helpers
// that act on windows as a user would. Event pointers handed out by the helpers belong to the log,
// so tests look an event up again by its id after an edit instead of keeping the old pointer.
class EditToolsOnTheDemoShow : public ShellOnTheDemoShow {
 protected:
  void SetUp() override {
    ShellOnTheDemoShow::SetUp();
    // A failed ASSERT in the base SetUp only returns from that function, so without this check the
    // lines below would use a controller that may not be there.
    if (HasFatalFailure()) return;
    editor = main->GetEditModel()->show->GetEditor();
    ASSERT_NE(editor, nullptr);
    // The bar numbers and event ids used in the tests, such as "1-5-vamp", belong to song 1, so
    // starting on another song would make them meaningless.
    ASSERT_EQ(Song(), "1");
    // Every connection by signature is checked: a missing signal or slot fails.
    previousHandler = qInstallMessageHandler(&EditToolsOnTheDemoShow::CollectWarning);
    // The list is static and outlives each test, so entries left by an earlier one would be
    // reported again here.
    Warnings().clear();
  }
  // GoogleTest calls this even after a fatal failure in SetUp. In that case previousHandler is
  // still null, and installing null gives Qt its default handler back.
  void TearDown() override {
    // Goes first, so that messages from tearing down the application reach the usual handler and
    // not the list.
    qInstallMessageHandler(previousHandler);
    for (const QString& warning : Warnings())
      ADD_FAILURE() << "connection warning: " << warning.toStdString();
    ShellOnTheDemoShow::TearDown();
  }
  // Qt takes a plain function pointer as message handler, which has no object to store into, so
  // the list lives in a function-local static that CollectWarning can reach.
  static QStringList& Warnings() {
    static QStringList warnings;
    return warnings;
  }
  // Keeps only warnings that speak of a connection. Other messages are dropped while this handler
  // is installed, because it does not pass them on to the previous one.
  static void CollectWarning(QtMsgType type, const QMessageLogContext&, const QString& text) {
    if (type == QtWarningMsg && (text.contains("QObject::connect") || text.contains("could not connect") ||
                                 text.contains("no object to connect")))
      Warnings().append(text);
  }

  // Tick of a bar's beat in the current song, from the player's bar list.
  unsigned int BarTick(const std::string& bar, unsigned int beat = 1) {
    // Bar numbers are compared as text, and the first record that matches both bar and beat wins.
    const auto bars = player->GetBarsBeats(Song(), true);
    for (const TL::BarsBeats& record : bars)
      if (record.bar_number() == bar && record.beat == beat) return record.tick;
    // ASSERT cannot be used in a function that returns a value, so the failure is recorded and the
    // caller goes on with tick 0.
    ADD_FAILURE() << "no bar " << bar << " beat " << beat;
    return 0;
  }
  // Codes are single characters, and the create cases show which is which: '@' vamp, 'A' repeat,
  // 'B' cut, 'C' transpose, 'D' tempo, 'E' marker, 'L' click, 'M' skip, 'N' caesura and 'S' OSC.
  std::vector<const cmn::VellEvent*> Events(unsigned char code) {
    return editor->GetSongLog(Song()).GetEventsByCode(code);
  }
  // Searches the log of the current song only, so after a song change an id from the previous song
  // is no longer looked for in its own log. Null means that no event has the id.
  const cmn::VellEvent* EventWithId(const std::string& id) {
    for (const auto& event : editor->GetSongLog(Song()).Events())
      if (event->EventId() == id) return event.get();
    return nullptr;
  }
  QQuickWindow* ToolWindow(const QString& title) {
    QObject* found = nullptr;
    // The lookup is repeated until it succeeds, and the last result is kept in found. It stays
    // null when the time runs out, and the cast then gives null too, so callers must test the
    // result.
    WaitFor([&] { return (found = FindWindowWithTitle(title)) != nullptr; }, 3000);
    return qobject_cast<QQuickWindow*>(found);
  }
  QObject* BarButton(const char* name) { return Child(window, name); }
  QObject* Menu() { return Window("menu").value<QObject*>(); }
  // Presses the real button, so the tool's own path from OK to the log is exercised, including any
  // refusal.
  void Ok(QQuickWindow* tool) { Click(tool, Child(tool, "okButton")); }
  void SelectInPicker(QQuickWindow* tool, const char* picker, int row) {
    QObject* combo = Child(tool, picker);
    // The index is set before the signal is raised, so whatever handles activated already finds
    // the new row. Changing the property alone would not count as a user's pick.
    combo->setProperty("currentIndex", row);
    // The operator's pick of a bar also asks for that bar's beats.
    QMetaObject::invokeMethod(combo, "activated", Q_ARG(int, row));
  }
  // Looks only at the in picker's list, yet callers use the row for the out picker as well, which
  // relies on both listing the bars in the same order. The result is -1 when the picker has no
  // model or the bar is not in it.
  int RowOfBar(QQuickWindow* tool, const QString& bar) {
    QObject* combo = Child(tool, "inBarInput");
    auto* model = combo->property("model").value<QAbstractItemModel*>();
    for (int row = 0; model && row < model->rowCount(); ++row)
      if (model->data(model->index(row, 0), Qt::UserRole + 1).toString() == bar) return row;
    return -1;
  }

  QObject* Timeline() { return Window("timelineControl").value<QObject*>(); }
  static void TypeKeys(QWindow* into, const QString& text) {
    // toLatin1 gives 0 for a character outside Latin-1, so the text passed in has to stay within
    // that set.
    for (const QChar c : text) QTest::keyClick(into, c.toLatin1());
  }
  // Jump to Bar as the director does it: a click on the banner's bar number,
  // the bar typed, OK.
  void JumpWithThePopup(const QString& bar) {
    Click(window, Child(window, "measureText"));
    QObject* field = Child(window, "barField");
    // Typed keys go to the item with active focus, so typing before the field has it would lose
    // the bar number. A failed ASSERT here leaves this helper only, and the calling test carries
    // on.
    ASSERT_TRUE(WaitFor([&] { return field->property("activeFocus").toBool(); }));
    TypeKeys(window, bar);
    QQuickItem* ok = nullptr;
    // Tool windows have an okButton too, so the button is taken from the siblings of the bar
    // field, which ties the click to this popup.
    for (QQuickItem* item : qobject_cast<QQuickItem*>(field)->parentItem()->childItems())
      if (item->objectName() == "okButton") ok = item;
    ASSERT_NE(ok, nullptr);
    Click(window, ok);
    // Measure is turned into text for the comparison, so the label must be a plain number such as
    // "3".
    ASSERT_TRUE(WaitFor([&] { return QString::number(Measure()) == bar; }));
  }
  // The bar and beat the banner's counter shows, as the pickers write them.
  QString Counter() {
    return QString::number(Measure()) + ":" + QString::number(Window("beat").toString().toInt());
  }
  // Where a press on a bar's line lands: the line's pixel, under the rows.
  QPoint OnBarLine(const QString& bar) {
    auto* bars = Timeline()->property("barsRegion").value<QQuickItem*>();
    // Lines that are hidden or that mark a beat inside a bar are passed over, so the label is
    // matched against visible bar lines only.
    for (QQuickItem* line : bars->childItems())
      if (line->isVisible() && line->property("isBar").toBool() && line->property("barLabel").toString() == bar)
        return line->mapToScene(QPointF(0, bars->height() - 5)).toPoint();
    ADD_FAILURE() << "no line for bar " << bar.toStdString();
    return {};
  }
  // Opens a tool with its button on the editor bar and reads where it opened,
  // as "in bar:in beat-out bar:out beat"; then closes it.
  std::string OpenedWith(const BarTool& tool) {
    // This is a real click on the main window. Tool windows are application modal, so the tool
    // opened before must be gone by now or the click would not get through.
    Click(window, BarButton(tool.button));
    QQuickWindow* opened = ToolWindow(tool.title);
    if (!opened) {
      ADD_FAILURE() << tool.title << " did not open";
      return {};
    }
    // The click tool brings up this notice in create mode. For the other tools the lookup gives
    // null, the cast keeps it null and nothing is closed.
    if (QWindow* notice = qobject_cast<QWindow*>(FindWindowWithTitle("About Click in Arbor|Deck")))
      notice->close();
    // Reads the text the pickers display, not their indices, so the result is what the user would
    // see, for example "3:1-4:1".
    auto shown = [&](const char* picker) { return Child(opened, picker)->property("displayText").toString(); };
    const QString where = shown("inBarInput") + ":" + shown("inBeatInput") + "-" + shown("outBarInput") + ":" +
                          shown("outBeatInput");
    QMetaObject::invokeMethod(opened, "close");
    // Waiting until the title is gone keeps the next lookup of the same tool from finding the
    // window that is still closing.
    EXPECT_TRUE(WaitFor([&] { return FindWindowWithTitle(tool.title) == nullptr; }, 3000));
    return where.toStdString();
  }
  // Types into a text field as the director does: a click into it, all of its
  // text selected, the new text typed over it.
  void TypeInto(QQuickWindow* tool, const char* field, const QString& text) {
    Click(tool, Child(tool, field));
    // With everything selected, the first typed key replaces the old text, so the helper need not
    // know what the field held. The keys also pass through the field's own input handling, which
    // setting a property would skip.
    QTest::keyClick(tool, Qt::Key_A, Qt::ControlModifier);
    TypeKeys(tool, text);
  }

  // Borrowed from the show and not deleted here.
  CL::Editor* editor = nullptr;
  QtMessageHandler previousHandler = nullptr;
};

// ---- opening from the bar ----

TEST_F(EditToolsOnTheDemoShow, eachBarButtonOpensItsToolWithItsCreateTitle) {
  for (const BarTool& tool : kBarTools) {
    SCOPED_TRACE(tool.button);
    // The button is clicked with no selection made and no tick passed in, so the tool has to work
    // out its own position from the playhead.
    Click(window, BarButton(tool.button));
    QQuickWindow* opened = ToolWindow(tool.title);
    ASSERT_NE(opened, nullptr);
    // An application-modal window blocks input to the main window, so no second tool can be opened
    // from the bar while this one is up.
    EXPECT_TRUE(opened->modality() == Qt::ApplicationModal);
    EXPECT_FALSE(opened->property("isEdit").toBool());
    // An empty text would mean that the tool opened without a bar to stand on.
    EXPECT_FALSE(Child(opened, "inBarInput")->property("displayText").toString().isEmpty());
    EXPECT_EQ(opened->minimumSize(), opened->maximumSize()) << "a tool window has a fixed size";
    if (QWindow* notice = qobject_cast<QWindow*>(FindWindowWithTitle("About Click in Arbor|Deck")))
      notice->close();
    QMetaObject::invokeMethod(opened, "close");
    EXPECT_TRUE(WaitFor([&] { return FindWindowWithTitle(tool.title) == nullptr; }, 3000));
  }
}

// ---- where a tool opens ----

// After Jump to bar every tool opens on the bar's first beat, the one the
// counter shows: in a song in 4/4 and in one in 3/4, whose bars mostly start
// between two of the timeline's 25-tick units.
TEST_F(EditToolsOnTheDemoShow, afterJumpToBarEveryToolOpensOnTheBarsFirstBeat) {
  for (const std::string song : {"1", "3"}) {
    // Next moves one song at a time, so reaching song 3 from song 1 takes two passes through song
    // 2.
    while (Song() != song) {
      const std::string before = Song();
      Click(window, Child(window, "nextButton"));
      // Waits for each change to finish before clicking again; a click during the change could be
      // lost or counted twice.
      ASSERT_TRUE(WaitFor([&] { return Song() != before; }, 20000));
    }
    for (int bar = 2; bar <= 13; ++bar) {
      const QString label = QString::number(bar);
      SCOPED_TRACE("song " + song + ", bar " + label.toStdString());
      JumpWithThePopup(label);
      // Checked ahead of the tools, so a jump that went wrong is reported once and not as ten
      // tools opening in the wrong place.
      ASSERT_EQ(Counter(), label + ":1");
      // With no selection both ends fall on the same beat, also for range tools, so bar 5 is
      // expected as "5:1-5:1".
      const std::string first = (label + ":1").toStdString();
      for (const BarTool& tool : kBarTools) EXPECT_EQ(OpenedWith(tool), first + "-" + first) << tool.title;
    }
  }
}

// A selection dragged from one bar line to another opens every tool on those
// two bars at every zoom: each end is the beat nearest to it.
TEST_F(EditToolsOnTheDemoShow, aSelectionDraggedFromBarLineToBarLineOpensEveryToolOnThoseBars) {
  QObject* timeline = Timeline();
  for (double zoom : {0.5, 1.0, 2.0}) {
    SCOPED_TRACE("zoom " + std::to_string(zoom));
    // Clears the selection left by the previous zoom, so that the check after the drag shows that
    // this drag made one.
    timeline->setProperty("selectionActive", false);
    timeline->setProperty("viewScale", zoom);
    // Scrolls to the start and does so before the line positions are read, because both zoom and
    // scroll move the lines in the window.
    QMetaObject::invokeMethod(timeline, "setViewStart", Q_ARG(int, 0));
    const QPoint from = OnBarLine("3");
    const QPoint to = OnBarLine("4");
    QTest::mousePress(window, Qt::LeftButton, Qt::NoModifier, from);
    // Goes through the midpoint first, so the timeline sees the pointer travel with the button
    // held before it reaches the end.
    QTest::mouseMove(window, (from + to) / 2);
    QTest::mouseMove(window, to);
    QTest::mouseRelease(window, Qt::LeftButton, Qt::NoModifier, to);
    ASSERT_TRUE(timeline->property("selectionActive").toBool());
    // A range tool takes both ends of the selection, while a one-position tool takes the start and
    // shows it in both pairs of pickers.
    for (const BarTool& tool : kBarTools)
      EXPECT_EQ(OpenedWith(tool), tool.range ? "3:1-4:1" : "3:1-3:1") << tool.title;
  }
}

// A playhead that stops between two beats opens every tool on the beat the
// counter shows, the one at or before it, also when the next beat is nearer.
TEST_F(EditToolsOnTheDemoShow, aPlayheadStoppedBetweenBeatsOpensEveryToolOnTheCountersBeat) {
  // The entries run in order on the same player, so the second one starts from the paused state
  // the first one leaves.
  const std::pair<const char*, std::function<void()>> stops[] = {
      {"Pause while playing",
       [&] {
         Click(window, Child(window, "playButton"));
         // Any tick after the start of bar 2 will do. Where the pause lands differs from run to
         // run, which is why the expected beat is worked out after the stop.
         ASSERT_TRUE(WaitFor([&] { return Measure() >= 2; }, 8000));
         Click(window, Child(window, "pauseButton"));
         ASSERT_TRUE(WaitFor([&] { return player->GetIsPaused(); }));
       }},
      {"three quarters of a beat past bar 3",
       [&] {
         JumpWithThePopup("3");
         SendOsc("/vell/playheadfwd 720");
         // With 720 ticks as three quarters of a beat, a beat has 960 and its half is 480. The
         // playhead at 720 is 240 ticks from beat 2 and 720 from beat 1, so rounding to the
         // nearest beat would give 3:2, while the tools must show 3:1.
         ASSERT_TRUE(WaitFor([&] { return player->GetTickIndex() > BarTick("3") + 480; }));
         ASSERT_LT(player->GetTickIndex(), BarTick("3", 2));
       }},
  };
  for (const auto& [way, stop] : stops) {
    SCOPED_TRACE(way);
    // An ASSERT that fails inside the function returns from that function only, so the checks
    // below still run.
    stop();
    // The expected beat comes from the player's own tick, so the counter and the tools are both
    // measured against the player.
    const TL::BarsBeats at = player->GetBarBeatByTick(player->GetTickIndex());
    const QString counted = QString::fromStdString(at.bar_number()) + ":" + QString::number(at.beat);
    // The counter follows the player with some delay, so it is given time to catch up before the
    // tools are compared with it.
    ASSERT_TRUE(WaitFor([&] { return Counter() == counted; })) << Counter().toStdString();
    const std::string shown = counted.toStdString();
    for (const BarTool& tool : kBarTools) EXPECT_EQ(OpenedWith(tool), shown + "-" + shown) << tool.title;
  }
}

// ---- creating ----

struct CreateCase {
  const char* name;
  // Called with the controller, the start tick and the end tick; the entries for one-position
  // tools ignore the end.
  std::function<void(vell::qt::MusicalMainController*, unsigned int, unsigned int)> open;
  const char* title;
  unsigned char code;
  const char* startBar;
  const char* endBar;  // "" for a one-position tool
  // Sets the tool's values before OK. A null entry leaves the tool's defaults in place, so the
  // test then covers what the tool proposes.
  std::function<void(QQuickWindow*)> fill;
  // Looks at the value of the new event. It is null for kinds where start and end are all there is
  // to compare.
  std::function<void(const cmn::VellEvent&)> check;
};

TEST_F(EditToolsOnTheDemoShow, okInEachToolAddsItsEventMarksTheLogAndEnablesUndo) {
  using M = vell::qt::MusicalMainController;
  // All cases write to the same log and nothing is undone in between, so the ranges must not
  // cross, as a crossing jump would be refused. Bars 13 to 15, 15 to 17 and 17 to 19 are equal or
  // meet end to end. The repeat has no fill and so expects the default count of 2, and the tempo
  // value 105 is a percentage that is stored as 1.05.
  const CreateCase cases[] = {
      {"vamp", [](M* m, unsigned s, unsigned e) { m->onVampButton(s, e); }, "Create Vamp", '@', "13", "15",
       [](QQuickWindow* w) { w->setProperty("value", "3"); },
       [](const cmn::VellEvent& e) { EXPECT_EQ(e.int_value(), 3); }},
      {"repeat", [](M* m, unsigned s, unsigned e) { m->onRepeatButton(s, e); }, "Create Repeat", 'A', "13", "15",
       nullptr, [](const cmn::VellEvent& e) { EXPECT_EQ(e.int_value(), 2); }},
      {"cut", [](M* m, unsigned s, unsigned e) { m->onCutButton(s, e); }, "Create Cut", 'B', "15", "17",
       nullptr, nullptr},
      {"skip", [](M* m, unsigned s, unsigned e) { m->onSkipButton(s, e); }, "Create Skip", 'M', "17", "19",
       nullptr, nullptr},
      {"tempo", [](M* m, unsigned s, unsigned e) { m->onTempoButton(s, e); }, "Scale Tempo", 'D', "13", "15",
       [](QQuickWindow* w) { w->setProperty("value", "105"); },
       [](const cmn::VellEvent& e) { EXPECT_FLOAT_EQ(e.float_value(), 1.05f); }},
      {"transpose", [](M* m, unsigned s, unsigned e) { m->onTransposeButton(s, e); }, "Transpose Key", 'C', "13",
       "15", [](QQuickWindow* w) { w->setProperty("value", "-3"); },
       [](const cmn::VellEvent& e) { EXPECT_EQ(e.int_value(), -3); }},
      {"click", [](M* m, unsigned s, unsigned e) { m->onClickButton(s, e); }, "Change Click Resolution", 'L',
       "13", "15", nullptr, [](const cmn::VellEvent& e) { EXPECT_GT(e.int_value(), 0); }},
      {"caesura", [](M* m, unsigned s, unsigned) { m->onCaesuraButton(s); }, "Create Caesura", 'N', "19", "",
       nullptr, nullptr},
      {"marker", [](M* m, unsigned s, unsigned) { m->onMarkerButton(s); }, "Create Marker", 'E', "19", "",
       [](QQuickWindow* w) { w->setProperty("strValue", "  Letter C "); },
       [](const cmn::VellEvent& e) { EXPECT_EQ(e.value(), "  Letter C "); }},
      {"osc", [](M* m, unsigned s, unsigned) { m->onOscButton(s); }, "Create OSC Command", 'S', "19", "",
       [](QQuickWindow* w) {
         w->setProperty("strValue", "/vell/volume -6");
         w->setProperty("networkCurrentIndex", 0);
       },
       [](const cmn::VellEvent& e) { EXPECT_EQ(e.osc_properties().Message(), "/vell/volume -6"); }},
  };
  for (const CreateCase& c : cases) {
    SCOPED_TRACE(c.name);
    // The OK of the previous case set both flags, so without clearing them the checks at the end
    // would pass even if this OK marked nothing.
    main->GetEditModel()->SetNeedsSave(false);
    main->GetEditModel()->SetNeedsUpload(false);
    const size_t before = Events(c.code).size();
    const unsigned start = BarTick(c.startBar);
    // An empty end bar stands for a one-position tool, and its end is then the same tick as its
    // start.
    const unsigned end = *c.endBar ? BarTick(c.endBar) : start;
    c.open(main, start, end);
    QQuickWindow* tool = ToolWindow(c.title);
    ASSERT_NE(tool, nullptr);
    EXPECT_EQ(Child(tool, "inBarInput")->property("displayText").toString(), c.startBar);
    if (*c.endBar) {
      EXPECT_EQ(Child(tool, "outBarInput")->property("displayText").toString(), c.endBar);
    }
    // Read before OK, while the window is still there. It is later used to find exactly the event
    // this tool made, whatever others of the same kind the log holds.
    const QString proposedId = tool->property("eventId").toString();
    EXPECT_FALSE(proposedId.isEmpty()) << "a new event gets an id proposed";
    if (QWindow* notice = qobject_cast<QWindow*>(FindWindowWithTitle("About Click in Arbor|Deck")))
      notice->close();
    if (c.fill) c.fill(tool);
    Ok(tool);
    // There is no wait after the click, so the edit has to be in the log by the time the click
    // returns.
    const auto after = Events(c.code);
    ASSERT_EQ(after.size(), before + 1) << "OK adds one event";
    const cmn::VellEvent* made = EventWithId(proposedId.toStdString());
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->start(), start);
    if (*c.endBar) {
      EXPECT_EQ(made->end(), end);
    }
    if (c.check) c.check(*made);
    EXPECT_TRUE(main->GetEditModel()->needsSave);
    EXPECT_TRUE(main->GetEditModel()->needsUpload);
    EXPECT_TRUE(BarButton("undo")->property("enabled").toBool());
    EXPECT_TRUE(Menu()->property("canUndo").toBool());
    EXPECT_TRUE(WaitFor([&] { return FindWindowWithTitle(c.title) == nullptr; }, 3000)) << "OK closes the tool";
  }
}

TEST_F(EditToolsOnTheDemoShow, aCutMadeWithTheToolIsSkippedInPlayback) {
  main->onCutButton(BarTick("15"), BarTick("17"));
  QQuickWindow* tool = ToolWindow("Create Cut");
  ASSERT_NE(tool, nullptr);
  Ok(tool);
  // The demo song already has one cut, "1-21-cut", so the new one makes two.
  ASSERT_EQ(Events('B').size(), 2u);
  // Starts one bar ahead of the cut, so playback runs into it almost at once.
  JumpTo("14");
  Emit("play");
  bool playedCut = false;
  EXPECT_TRUE(WaitFor(
      [&] {
        // Once set, the flag stays set, so a single glimpse of bar 15 or 16 while polling is
        // enough to fail the test. The wait ends at bar 17, the first bar after the cut.
        playedCut = playedCut || Measure() == 15 || Measure() == 16;
        return Measure() >= 17;
      },
      10000));
  EXPECT_FALSE(playedCut) << "the player follows the new cut at once";
  Emit("stop");
}

// ---- refusals ----

TEST_F(EditToolsOnTheDemoShow, aCrossingJumpRangeIsRefusedWithTheReasonAndNothingIsAdded) {
  main->GetEditModel()->SetNeedsSave(false);
  const size_t cuts = Events('B').size();
  // The cut would start inside the vamp and end outside it, so neither range contains the other.
  main->onCutButton(BarTick("6"), BarTick("8"));  // crosses the vamp over bars 5 to 7
  QQuickWindow* tool = ToolWindow("Create Cut");
  ASSERT_NE(tool, nullptr);
  Ok(tool);
  QObject* failed = WaitForDialog("Edit Failed", 3000);
  ASSERT_NE(failed, nullptr);
  // Only the opening sentence is compared. Its trailing space shows that more text, the reason,
  // follows.
  EXPECT_TRUE(failed->property("text").toString().contains("The edit could not be made on this song. "))
      << failed->property("text").toString().toStdString();
  EXPECT_EQ(Events('B').size(), cuts);
  EXPECT_FALSE(main->GetEditModel()->needsSave) << "a refused edit leaves the log's flags";
}

TEST_F(EditToolsOnTheDemoShow, anEndBeforeTheStartIsRefused) {
  const size_t repeats = Events('A').size();
  // The slot accepts the reversed range and the tool opens with it; the refusal comes only when OK
  // is pressed.
  main->onRepeatButton(BarTick("17"), BarTick("15"));
  QQuickWindow* tool = ToolWindow("Create Repeat");
  ASSERT_NE(tool, nullptr);
  Ok(tool);
  EXPECT_NE(WaitForDialog("Edit Failed", 3000), nullptr);
  EXPECT_EQ(Events('A').size(), repeats);
}

// ---- changing ----

TEST_F(EditToolsOnTheDemoShow, eachKindOpensForEditShowingItsStoredValue) {
  // Chooses the log that AddEvent writes to, so it has to come before the first event is added.
  editor->SelectSongLogForEditing(Song());
  editor->AddEvent(CL::Vamp(BarTick("13"), BarTick("14"), "endless-vamp", 0));
  editor->AddEvent(CL::TempoScale(BarTick("15"), BarTick("16"), "tempo-105", 1.05f));
  editor->AddEvent(CL::Transpose(BarTick("17"), BarTick("18"), "down-three", -3));
  editor->AddEvent(CL::Click(BarTick("19"), BarTick("20"), "eighths", 8));
  // The events were put straight into the log, past the tools, so the player has to be told to
  // load the changed log.
  player->LoadNewChangeLog();

  struct EditCase {
    const char* id;
    const char* title;
    const char* property;
    // Held as a variant because some rows expect a text and others a bool. Both sides are compared
    // as text, so true becomes "true".
    QVariant shown;
  };
  // The expected texts are in the tool's terms, not the log's: a vamp stored with count 0 shows
  // the infinity sign, and a tempo factor of 1.05 shows 105. Cut, skip and caesura have no value
  // to compare, so their rows look at isEdit again.
  const EditCase cases[] = {
      {"endless-vamp", "Edit Vamp", "value", QString("\u221e")},
      {"tempo-105", "Edit Tempo Scale", "value", QString("105")},
      {"down-three", "Edit Transposition", "value", QString("-3")},
      {"1-9-marker", "Edit Marker", "strValue", QString("Letter A")},
      {"1-2-osc", "Edit OSC Command", "strValue", QString("/demo/cue 1")},
      {"1-21-cut", "Edit Cut", "isEdit", true},
      {"1-25-skip", "Edit Skip", "isEdit", true},
      {"1-9-repeat", "Edit Repeat", "value", QString("1")},
      {"1-29-caesura", "Edit Caesura", "isEdit", true},
  };
  for (const EditCase& c : cases) {
    SCOPED_TRACE(c.id);
    const cmn::VellEvent* event = EventWithId(c.id);
    ASSERT_NE(event, nullptr);
    // The slot takes a non-const pointer while the lookup gives a const one, hence the cast.
    main->onEditButton(const_cast<cmn::VellEvent*>(event));
    QQuickWindow* tool = ToolWindow(c.title);
    ASSERT_NE(tool, nullptr);
    EXPECT_TRUE(tool->property("isEdit").toBool());
    EXPECT_EQ(tool->property("eventId").toString(), c.id);
    EXPECT_EQ(tool->property(c.property).toString(), c.shown.toString());
    // Closing without OK discards the tool, so each event still has its stored value for the cases
    // that follow.
    QMetaObject::invokeMethod(tool, "close");
    EXPECT_TRUE(WaitFor([&] { return FindWindowWithTitle(c.title) == nullptr; }, 3000));
  }

  // The click count is picked from a list and not typed, so it is checked apart from the table:
  // first that 8 is on offer at this bar, then that the picker shows it.
  const cmn::VellEvent* click = EventWithId("eighths");
  main->onEditButton(const_cast<cmn::VellEvent*>(click));
  QQuickWindow* clickTool = ToolWindow("Edit Click Resolution");
  ASSERT_NE(clickTool, nullptr);
  ASSERT_TRUE(clickTool->property("clickCountModel").toList().contains(8));
  EXPECT_EQ(Child(clickTool, "clickCountInput")->property("displayText").toString(), "8");
  EXPECT_EQ(FindWindowWithTitle("About Click in Arbor|Deck"), nullptr) << "no notice in edit mode";
  QMetaObject::invokeMethod(clickTool, "close");
}

TEST_F(EditToolsOnTheDemoShow, rangeAndCountChangedOnOneOkBothLandAndTwoUndosRestore) {
  const cmn::VellEvent* vamp = EventWithId("1-5-vamp");
  ASSERT_NE(vamp, nullptr);
  // A copy, because the edits below change the stored event and the final comparison needs it as
  // it was.
  const cmn::VellEvent original = *vamp;
  main->onEditButton(const_cast<cmn::VellEvent*>(vamp));
  QQuickWindow* tool = ToolWindow("Edit Vamp");
  ASSERT_NE(tool, nullptr);
  // Both rows are looked up before either picker is touched, so the two picks cannot affect the
  // lookups.
  const int bar13 = RowOfBar(tool, "13");
  const int bar15 = RowOfBar(tool, "15");
  ASSERT_GE(bar13, 0);
  SelectInPicker(tool, "inBarInput", bar13);
  SelectInPicker(tool, "outBarInput", bar15);
  tool->setProperty("value", "4");
  Ok(tool);

  // Looked up again by id, which the move leaves unchanged.
  const cmn::VellEvent* moved = EventWithId("1-5-vamp");
  ASSERT_NE(moved, nullptr);
  EXPECT_EQ(moved->start(), BarTick("13"));
  EXPECT_EQ(moved->end(), BarTick("15"));
  EXPECT_EQ(moved->int_value(), 4) << "the count lands on the moved vamp";
  EXPECT_EQ(FindWindowWithTitle("Edit Failed"), nullptr);

  // One OK with a new range and a new count is recorded as two steps, so it takes two undos to get
  // the original back.
  Click(window, BarButton("undo"));
  Click(window, BarButton("undo"));
  const cmn::VellEvent* restored = EventWithId("1-5-vamp");
  ASSERT_NE(restored, nullptr);
  EXPECT_EQ(*restored, original);
}

// The second change of an OK names the event as the first left it, for every kind.
TEST_F(EditToolsOnTheDemoShow, aMoveAndAValueChangeOnOneOkBothLandForEveryValueKind) {
  struct ValueCase {
    // The id is the only handle that survives the edit, since start, end and value may all differ
    // afterwards.
    const char* id;
    const char* title;
    const char* property;
    QVariant value;
    std::function<void(const cmn::VellEvent&)> check;
  };
  editor->SelectSongLogForEditing(Song());
  editor->AddEvent(CL::TempoScale(BarTick("13"), BarTick("14"), "tempo-105", 1.05f));
  editor->AddEvent(CL::Transpose(BarTick("17"), BarTick("18"), "down-three", -3));
  player->LoadNewChangeLog();
  const ValueCase cases[] = {
      {"1-9-repeat", "Edit Repeat", "value", QString("5"), [](const cmn::VellEvent& e) { EXPECT_EQ(e.int_value(), 5); }},
      {"tempo-105", "Edit Tempo Scale", "value", QString("110"),
       [](const cmn::VellEvent& e) { EXPECT_FLOAT_EQ(e.float_value(), 1.1f); }},
      {"down-three", "Edit Transposition", "value", QString("2"),
       [](const cmn::VellEvent& e) { EXPECT_EQ(e.int_value(), 2); }},
      {"1-9-marker", "Edit Marker", "strValue", QString("Letter Z"),
       [](const cmn::VellEvent& e) { EXPECT_EQ(e.value(), "Letter Z"); }},
      {"1-2-osc", "Edit OSC Command", "strValue", QString("/vell/fadeout 2"),
       [](const cmn::VellEvent& e) { EXPECT_EQ(e.osc_properties().Message(), "/vell/fadeout 2"); }},
  };
  for (const ValueCase& c : cases) {
    SCOPED_TRACE(c.id);
    const cmn::VellEvent* event = EventWithId(c.id);
    ASSERT_NE(event, nullptr);
    // Taken before the edit, because the pointer to the event may no longer be valid once OK has
    // changed the log.
    const unsigned oldStart = event->start();
    main->onEditButton(const_cast<cmn::VellEvent*>(event));
    QQuickWindow* tool = ToolWindow(c.title);
    ASSERT_NE(tool, nullptr);
    // Bar 31 is a new position for every case, so a start at that tick can only come from the
    // move.
    const int row = RowOfBar(tool, "31");
    ASSERT_GE(row, 0);
    SelectInPicker(tool, "inBarInput", row);
    // A one-position tool does not show its out picker, or has none. findChild then gives null or
    // an invisible item, and the second pick is left out.
    if (QObject* out = tool->findChild<QObject*>("outBarInput"); out && out->property("visible").toBool())
      SelectInPicker(tool, "outBarInput", RowOfBar(tool, "32"));
    // Set after the move, so a single OK carries both changes and the value must land on the event
    // at its new place.
    tool->setProperty(c.property, c.value);
    Ok(tool);
    const cmn::VellEvent* changed = EventWithId(c.id);
    ASSERT_NE(changed, nullptr);
    // Guards the next check: if the event had been at bar 31 from the start, that check would say
    // nothing about the move.
    EXPECT_NE(changed->start(), oldStart);
    EXPECT_EQ(changed->start(), BarTick("31"));
    c.check(*changed);
  }
}

TEST_F(EditToolsOnTheDemoShow, anOscEventOpenedForEditAndConfirmedUntouchedKeepsItsTick) {
  editor->SelectSongLogForEditing(Song());
  // Thirty ticks past the first beat of bar 3 is a position the bar and beat pickers cannot
  // express.
  const unsigned tick = BarTick("3") + 30;
  editor->AddEvent(CL::Osc(tick, "shifted-osc", CL::OscProperties("/vell/volume -3", "")));
  player->LoadNewChangeLog();
  main->onEditButton(const_cast<cmn::VellEvent*>(EventWithId("shifted-osc")));
  QQuickWindow* tool = ToolWindow("Edit OSC Command");
  ASSERT_NE(tool, nullptr);
  EXPECT_EQ(Child(tool, "inBarInput")->property("displayText").toString(), "3");
  // The pickers show 3:1 and the tool keeps the remaining 30 ticks as a shift. Dropping it would
  // move the event to the beat on an untouched OK.
  EXPECT_DOUBLE_EQ(tool->property("inShift").toDouble(), 30.0);
  Ok(tool);
  const cmn::VellEvent* kept = EventWithId("shifted-osc");
  ASSERT_NE(kept, nullptr);
  EXPECT_EQ(kept->start(), tick);
  EXPECT_EQ(kept->osc_properties().Message(), "/vell/volume -3");
}

// ---- what an OK in edit mode keeps ----

// What the director does in an edit tool before OK: nothing, or one control.
struct Touch {
  // The kind tells how value is read: a bar label for InBar and OutBar, a whole number for Count
  // and ClickCount, and the new text for Text.
  enum Kind { Nothing, InBar, OutBar, Count, ClickCount, Text } kind;
  QString value;
};

// The event is built by a function and not stored ready-made, because its ticks come from the
// loaded song and each case is run twice.
struct KeepCase {
  const char* name;
  const char* title;
  // The stored event, from the ticks of the song's bars.
  std::function<cmn::VellEvent(const std::function<unsigned(const char*)>& bar)> stored;
  Touch touch;  // the one field changed
};

// Serves the failure messages only; the comparison itself uses the event's operator==. The code
// and the id are not printed, so two events that differ just there would look the same here.
std::string Described(const cmn::VellEvent& e) {
  return std::to_string(e.start()) + ".." + std::to_string(e.end()) + " int " + std::to_string(e.int_value()) +
         " float " + std::to_string(e.float_value()) + " \"" + e.value() + "\" osc \"" + e.osc_properties().Message() +
         "\" to \"" + e.osc_properties().NetworkId() + "\"";
}

// Each of start, end and value keeps what is stored unless the director
// changed the control that shows it: an untouched OK leaves the event as it
// was, between beats or with a value the control cannot show, records no step
// to undo and leaves the log unmarked; changing one control changes that field
// alone, and one Undo takes it back.
TEST_F(EditToolsOnTheDemoShow, anOkInEditModeChangesOnlyWhatTheDirectorChanged) {
  using T = Touch;
  using Bar = std::function<unsigned(const char*)>;
  // Each kind is tried on the beats and between them, and several with a value their control
  // cannot show, such as a transposition of 7. In "vamp between beats" the event runs from bar 13
  // plus 100 ticks to bar 15 plus 100. Picking bar 14 must put the start exactly on bar 14, while
  // the end keeps its 100 ticks. All events share the id "k", so one must be gone before the next
  // is added.
  const KeepCase cases[] = {
      {"vamp on the beats", "Edit Vamp", [](const Bar& b) { return CL::Vamp(b("13"), b("15"), "k", 3); }, {T::Count, "4"}},
      {"vamp between beats", "Edit Vamp", [](const Bar& b) { return CL::Vamp(b("13") + 100, b("15") + 100, "k", 3); },
       {T::InBar, "14"}},
      {"vamp of 700", "Edit Vamp", [](const Bar& b) { return CL::Vamp(b("13"), b("15"), "k", 700); }, {T::OutBar, "16"}},
      {"repeat on the beats", "Edit Repeat", [](const Bar& b) { return CL::Repeat(b("13"), b("15"), "k", 2); },
       {T::Count, "5"}},
      {"repeat between beats", "Edit Repeat",
       [](const Bar& b) { return CL::Repeat(b("13") + 100, b("15") + 100, "k", 2); }, {T::OutBar, "16"}},
      {"repeat of 900", "Edit Repeat", [](const Bar& b) { return CL::Repeat(b("13"), b("15"), "k", 900); },
       {T::InBar, "14"}},
      {"cut on the beats", "Edit Cut", [](const Bar& b) { return CL::Cut(b("13"), b("15"), "k"); }, {T::OutBar, "16"}},
      {"cut between beats", "Edit Cut", [](const Bar& b) { return CL::Cut(b("13") + 100, b("15") + 75, "k"); },
       {T::InBar, "14"}},
      {"skip on the beats", "Edit Skip", [](const Bar& b) { return CL::Fermata(b("13"), b("15"), "k"); },
       {T::InBar, "14"}},
      {"skip between beats", "Edit Skip", [](const Bar& b) { return CL::Fermata(b("13") + 25, b("15") + 100, "k"); },
       {T::OutBar, "16"}},
      {"tempo scale on the beats", "Edit Tempo Scale",
       [](const Bar& b) { return CL::TempoScale(b("13"), b("15"), "k", 1.05); }, {T::Count, "110"}},
      {"tempo scale between beats", "Edit Tempo Scale",
       [](const Bar& b) { return CL::TempoScale(b("13") + 100, b("15") + 100, "k", 1.05); }, {T::InBar, "14"}},
      {"tempo scale of 0.3", "Edit Tempo Scale", [](const Bar& b) { return CL::TempoScale(b("13"), b("15"), "k", 0.3); },
       {T::OutBar, "16"}},
      {"transposition on the beats", "Edit Transposition",
       [](const Bar& b) { return CL::Transpose(b("13"), b("15"), "k", -3); }, {T::Count, "2"}},
      {"transposition between beats", "Edit Transposition",
       [](const Bar& b) { return CL::Transpose(b("13") + 100, b("15") + 100, "k", -3); }, {T::OutBar, "16"}},
      {"transposition of 7", "Edit Transposition", [](const Bar& b) { return CL::Transpose(b("13"), b("15"), "k", 7); },
       {T::InBar, "14"}},
      {"click on the beats", "Edit Click Resolution", [](const Bar& b) { return CL::Click(b("13"), b("15"), "k", 8); },
       {T::ClickCount, "4"}},
      {"click between beats", "Edit Click Resolution",
       [](const Bar& b) { return CL::Click(b("13") + 100, b("15") + 100, "k", 8); }, {T::InBar, "14"}},
      {"click of a count 4/4 does not allow", "Edit Click Resolution",
       [](const Bar& b) { return CL::Click(b("13"), b("15"), "k", 5); }, {T::OutBar, "16"}},
      {"caesura on the beat", "Edit Caesura", [](const Bar& b) { return CL::Caesura(b("19"), "k", 1000); },
       {T::InBar, "20"}},
      {"caesura between beats", "Edit Caesura", [](const Bar& b) { return CL::Caesura(b("19") + 100, "k", 1000); },
       {T::InBar, "20"}},
      {"marker on the beat", "Edit Marker", [](const Bar& b) { return CL::Marker(b("19"), "Letter C", "k"); },
       {T::InBar, "20"}},
      {"marker between beats", "Edit Marker", [](const Bar& b) { return CL::Marker(b("19") + 100, "Letter C", "k"); },
       {T::Text, "Letter D"}},
      {"OSC event on the beat", "Edit OSC Command",
       [](const Bar& b) { return CL::Osc(b("19"), "k", CL::OscProperties("/vell/volume -3", "demo-osc")); },
       {T::Text, "/vell/volume -9"}},
      {"OSC event between beats", "Edit OSC Command",
       [](const Bar& b) { return CL::Osc(b("19") + 100, "k", CL::OscProperties("/vell/volume -3", "demo-osc")); },
       {T::InBar, "20"}},
      {"OSC event to a destination the show lacks", "Edit OSC Command",
       [](const Bar& b) { return CL::Osc(b("19") + 100, "k", CL::OscProperties("/vell/volume -3", "gone-osc")); },
       {T::Text, "/vell/volume -9"}},
  };
  // Wraps BarTick so that the table can ask for a bar by its label alone, which means its first
  // beat.
  const Bar bar = [this](const char* label) { return BarTick(label); };
  for (const KeepCase& c : cases) {
    for (const bool touched : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (touched ? ", one control changed" : ", untouched"));
      editor->SelectSongLogForEditing(Song());
      // AddEvent returns the event as the log holds it. The copy is the baseline for both the
      // untouched OK and the first undo.
      const cmn::VellEvent stored = editor->AddEvent(c.stored(bar));
      player->LoadNewChangeLog();
      // Cleared after the event is added, so that the flag afterwards tells only what OK did.
      main->GetEditModel()->SetNeedsSave(false);
      main->onEditButton(const_cast<cmn::VellEvent*>(EventWithId("k")));
      QQuickWindow* tool = ToolWindow(c.title);
      ASSERT_NE(tool, nullptr);
      // Begins as a full copy and gets just the one changed field, so a change to any other field
      // makes the comparison fail.
      cmn::VellEvent expected = stored;
      if (touched) {
        const Touch& t = c.touch;
        switch (t.kind) {
          case T::InBar:
            SelectInPicker(tool, "inBarInput", RowOfBar(tool, t.value));
            // A picked bar means its first beat, so an offset such as 100 ticks is dropped at this
            // end and kept at the other.
            expected.set_start(BarTick(t.value.toStdString()));
            break;
          case T::OutBar:
            SelectInPicker(tool, "outBarInput", RowOfBar(tool, t.value));
            expected.set_end(BarTick(t.value.toStdString()));
            break;
          case T::Count:
            TypeInto(tool, "spinInput", t.value);
            // The tempo scale stores a factor and not a count, so the typed 110 is divided by 100
            // and expected as 1.1.
            if (stored.code() == 'D')
              expected.set_float_value(static_cast<float>(t.value.toInt() / 100.0));
            else
              expected.set_int_value(t.value.toInt());
            break;
          case T::ClickCount:
            // The tool holds the place in its list and not the count itself. For 4/4 the list is
            // 1, 2, 4, 8, 12, 16, so the count 4 is index 2.
            tool->setProperty("clickCountIndex", tool->property("clickCountModel").toList().indexOf(t.value.toInt()));
            expected.set_int_value(t.value.toInt());
            break;
          case T::Text:
            if (stored.code() == 'E') {
              TypeInto(tool, "markerInput", t.value);
              expected.set_value(t.value.toStdString());
            } else {
              TypeInto(tool, "commandInput", t.value);
              // The destination is taken over from the stored event, so editing the command must
              // not replace it, even with "gone-osc", which the show does not list.
              expected.set_osc_properties(
                  CL::OscProperties(t.value.toStdString(), stored.osc_properties().NetworkId()));
            }
            break;
          case T::Nothing:
            break;
        }
      }
      Ok(tool);
      ASSERT_TRUE(WaitFor([&] { return FindWindowWithTitle(c.title) == nullptr; }, 3000));
      const cmn::VellEvent* now = EventWithId("k");
      ASSERT_NE(now, nullptr);
      EXPECT_TRUE(*now == expected) << Described(*now) << "\n instead of " << Described(expected);
      // An untouched OK must leave the flag off, and one changed control must set it.
      EXPECT_EQ(main->GetEditModel()->needsSave, touched);
      EXPECT_EQ(FindWindowWithTitle("Edit Failed"), nullptr);
      // Undo takes back the change the director made, then the event's addition.
      if (touched) {
        // Steps are undone newest first, so this takes back the change made in the tool and the
        // event itself must still be there.
        QMetaObject::invokeMethod(Menu(), "undo");
        now = EventWithId("k");
        ASSERT_NE(now, nullptr);
        EXPECT_TRUE(*now == stored) << Described(*now);
      }
      // Takes back the addition. Had an untouched OK recorded a step of its own, this undo would
      // have used that one up and "k" would still be in the log.
      QMetaObject::invokeMethod(Menu(), "undo");
      EXPECT_EQ(EventWithId("k"), nullptr) << "Undo took back a step nobody could see";
      // After a failed undo the event is removed by hand, so that the next run can add its own "k"
      // without meeting this one.
      if (const cmn::VellEvent* left = EventWithId("k")) editor->DeleteEvent(*left);
    }
  }
}

// ---- drags ----

struct DragCase {
  // Positions are signed and wide, because a drag may ask for a tick before the song or even below
  // zero, such as s0 - 5000.
  const char* name;
  // From the song's start s0 and length L: the event, and where it is dragged.
  std::function<std::pair<long long, long long>(long long s0, long long L)> event;
  std::function<std::pair<long long, long long>(long long s0, long long L)> dragged;
  // Tells which edge the drag holds. With both flags false the whole event moves.
  bool adjustLeft;
  bool adjustRight;
  std::function<std::pair<long long, long long>(long long s0, long long L)> expected;
};

TEST_F(EditToolsOnTheDemoShow, dragsStayInsideTheSongAndKeepTheirLength) {
  using P = std::pair<long long, long long>;
  // A whole event is pushed back inside with its length kept: dragged to s0 - 200 and s0 + 800, it
  // must end up at s0 and s0 + 1000. With one edge held, only that edge is brought back to the
  // limit and the other stays, so the length changes.
  const DragCase cases[] = {
      {"whole event before the song's start", [](auto s0, auto) { return P{s0 + 4000, s0 + 5000}; },
       [](auto s0, auto) { return P{s0 - 200, s0 + 800}; }, false, false,
       [](auto s0, auto) { return P{s0, s0 + 1000}; }},
      {"whole event past the song's end", [](auto, auto L) { return P{L - 3000, L - 2000}; },
       [](auto, auto L) { return P{L - 500, L + 500}; }, false, false,
       [](auto, auto L) { return P{L - 1000, L}; }},
      {"left edge before the song's start", [](auto s0, auto) { return P{s0 + 4000, s0 + 5000}; },
       [](auto s0, auto) { return P{s0 - 300, s0 + 5000}; }, true, false,
       [](auto s0, auto) { return P{s0, s0 + 5000}; }},
      {"right edge past the song's end", [](auto, auto L) { return P{L - 3000, L - 2000}; },
       [](auto, auto L) { return P{L - 3000, L + 900}; }, false, true,
       [](auto, auto L) { return P{L - 3000, L}; }},
      // The corner: a left edge dragged far before the start on an event that
      // ends near the song's end would come out below the song's start.
      {"left edge corner near the end", [](auto, auto L) { return P{L - 3000, L - 100}; },
       [](auto s0, auto L) { return P{s0 - 5000, L - 100}; }, true, false,
       [](auto s0, auto L) { return P{s0, L - 100}; }},
  };
  const std::string song = Song();
  const long long s0 = main->GetEditModel()->show->GetSongStartTickIndex(song);
  // The cases take L itself as the last position an event may end on, not as a distance to be
  // added to s0.
  const long long L = main->GetEditModel()->show->GetSongLength(song);
  editor->SelectSongLogForEditing(song);
  int n = 0;
  for (const DragCase& c : cases) {
    SCOPED_TRACE(c.name);
    const auto [start, end] = c.event(s0, L);
    const std::string id = "drag-" + std::to_string(n++);
    editor->AddEvent(CL::Transpose(static_cast<unsigned>(start), static_cast<unsigned>(end), id, 1));
    // The handler gets a pointer to this copy, so the event it reads cannot change while the log
    // is being edited.
    const cmn::VellEvent event = *EventWithId(id);
    const auto [toStart, toEnd] = c.dragged(s0, L);
    main->onVellEditDragged(&event, static_cast<int>(toStart), static_cast<int>(toEnd), c.adjustLeft,
                            c.adjustRight);
    const cmn::VellEvent* moved = EventWithId(id);
    ASSERT_NE(moved, nullptr);
    const auto [wantStart, wantEnd] = c.expected(s0, L);
    EXPECT_EQ(moved->start(), static_cast<unsigned>(wantStart));
    EXPECT_EQ(moved->end(), static_cast<unsigned>(wantEnd));
    EXPECT_GE(moved->start(), static_cast<unsigned>(s0));
    EXPECT_EQ(FindWindowWithTitle("Edit Failed"), nullptr);
    // Removed so that the next case starts without an earlier event in its way.
    editor->DeleteEvent(*moved);
  }
}

// ---- delete, undo, redo ----

TEST_F(EditToolsOnTheDemoShow, deleteUndoAndRedoFromTheMenuTheKeysAndTheBar) {
  // One way of giving the three commands. The same sequence is run for each, so menu, keys and bar
  // must all have the same effect on the log.
  struct Way {
    const char* name;
    std::function<void()> remove;
    std::function<void()> undo;
    std::function<void()> redo;
  };
  // Raises the menu's signal by name, which stands in for choosing the entry.
  auto menuEntry = [this](const char* signal) { QMetaObject::invokeMethod(Menu(), signal); };
  const Way ways[] = {
      {"menu", [&] { menuEntry("deleteSelected"); }, [&] { menuEntry("undo"); }, [&] { menuEntry("redo"); }},
      {"keys", [&] { QTest::keyClick(window, Qt::Key_Backspace); },
       [&] { QTest::keyClick(window, Qt::Key_Z, Qt::ControlModifier); },
       [&] { QTest::keyClick(window, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier); }},
      {"delete key", [&] { QTest::keyClick(window, Qt::Key_Delete); },
       [&] { QTest::keyClick(window, Qt::Key_Z, Qt::ControlModifier); },
       [&] { QTest::keyClick(window, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier); }},
      {"bar", [&] { Click(window, BarButton("edit_delete")); }, [&] { Click(window, BarButton("undo")); },
       [&] { Click(window, BarButton("redo")); }},
  };
  for (const Way& way : ways) {
    SCOPED_TRACE(way.name);
    // Key events reach the shortcuts only in the active window, so the key rows need it to be
    // active before anything is sent.
    window->requestActivate();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    const size_t cuts = Events('B').size();
    // The demo song has one cut, and each round ends with it restored, so every way starts from
    // the same count.
    ASSERT_EQ(cuts, 1u);
    // A selection as the timeline or the list makes it.
    main->onVellEditSelectedExternally(main->GetEditModel()->editRows.empty()
                                           ? nullptr
                                           : [&]() -> const cmn::VellEvent* {
                                               // The pointer is taken from the edit rows and not
                                               // from the log. Null is passed on if no cut is
                                               // listed, and the next check then fails.
                                               for (const auto& row : main->GetEditModel()->editRows)
                                                 if (row->code() == 'B') return row.get();
                                               return nullptr;
                                             }());
    ASSERT_NE(main->GetEditModel()->selection, nullptr);
    EXPECT_TRUE(BarButton("edit_delete")->property("enabled").toBool());
    way.remove();
    ASSERT_TRUE(WaitFor([&] { return Events('B').empty(); }, 2000));
    EXPECT_TRUE(Menu()->property("canUndo").toBool());
    way.undo();
    ASSERT_TRUE(WaitFor([&] { return Events('B').size() == 1; }, 2000));
    EXPECT_TRUE(Menu()->property("canRedo").toBool());
    way.redo();
    ASSERT_TRUE(WaitFor([&] { return Events('B').empty(); }, 2000));
    // Takes back the redone delete, so the following way finds the cut again.
    way.undo();
    ASSERT_TRUE(WaitFor([&] { return Events('B').size() == 1; }, 2000));
  }
}

// ---- permission, notice, song change, closing ----

TEST_F(EditToolsOnTheDemoShow, withoutTheEditPermissionNoToolOpens) {
  // Has to come before the calls below, which go straight to the slots. This shows that the slots
  // themselves refuse, not just the disabled buttons.
  main->SetAdminPermission(false);
  const cmn::VellEvent* marker = EventWithId("1-9-marker");
  main->onEditButton(const_cast<cmn::VellEvent*>(marker));
  main->onMarkerButton(BarTick("3"));
  main->onVampButton(BarTick("3"), BarTick("4"));
  main->onEditDoubleClicked();
  // There is no event to wait for when nothing should happen, so a fixed pause gives a wrongly
  // opened window time to appear.
  QTest::qWait(200);
  for (const char* title : {"Edit Marker", "Create Marker", "Create Vamp"})
    EXPECT_EQ(FindWindowWithTitle(title), nullptr) << title;
  EXPECT_FALSE(BarButton("undo")->property("enabled").toBool());
  EXPECT_FALSE(Menu()->property("canUndo").toBool());
}

TEST_F(EditToolsOnTheDemoShow, theClickNoticeFollowsCreateModeUntilItIsTurnedOff) {
  main->onClickButton(BarTick("13"), BarTick("15"));
  QObject* notice = WaitForDialog("About Click in Arbor|Deck", 3000);
  ASSERT_NE(notice, nullptr);
  EXPECT_TRUE(notice->property("text").toString().contains("no audible click track"));
  // "Do not show again", then OK.
  QMetaObject::invokeMethod(notice, "checkboxConfirmed");
  QMetaObject::invokeMethod(notice, "close");
  // The tool is closed as well, so that the second call opens a new one and the notice has a fresh
  // occasion to appear.
  QMetaObject::invokeMethod(ToolWindow("Change Click Resolution"), "close");
  QTest::qWait(100);
  main->onClickButton(BarTick("13"), BarTick("15"));
  ASSERT_NE(ToolWindow("Change Click Resolution"), nullptr);
  // The notice is looked for only after a pause, since a lookup right after opening could miss one
  // that comes late.
  QTest::qWait(200);
  EXPECT_EQ(FindWindowWithTitle("About Click in Arbor|Deck"), nullptr);
}

// The click tool offers the counts of the meter at its in bar; the list's rows
// draw their noteheads once it opens.
TEST_F(EditToolsOnTheDemoShow, theClickCountsFollowTheMeterOfThePickedBar) {
  Emit("nextSong");
  ASSERT_TRUE(WaitFor([&] { return Song() == "2"; }, 20000));
  main->onClickButton(BarTick("2"), BarTick("3"));
  QQuickWindow* tool = ToolWindow("Change Click Resolution");
  ASSERT_NE(tool, nullptr);
  if (QWindow* notice = qobject_cast<QWindow*>(FindWindowWithTitle("About Click in Arbor|Deck")))
    notice->close();
  // Reads the tool's list afresh on every call, so each use shows the counts after the latest
  // pick.
  auto counts = [&] {
    std::vector<int> values;
    for (const QVariant& count : tool->property("clickCountModel").toList()) values.push_back(count.toInt());
    return values;
  };
  // The lists are compared whole and in order, so an extra, missing or misplaced count fails.
  const std::vector<int> fourBeats{1, 2, 4, 8, 12, 16};
  const std::vector<int> threeBeats{1, 3, 6, 9, 12};
  EXPECT_EQ(counts(), fourBeats) << "bar 2, 4/4";
  SelectInPicker(tool, "inBarInput", RowOfBar(tool, "10"));
  EXPECT_EQ(counts(), threeBeats) << "bar 10, 3/4";
  SelectInPicker(tool, "inBarInput", RowOfBar(tool, "11"));
  EXPECT_EQ(counts(), threeBeats) << "bar 11, still 3/4";
  // The count 1 is offered in both meters, so it remains a valid choice whichever list is shown.
  EXPECT_EQ(Child(tool, "clickCountInput")->property("displayText").toString(), "1");
  SelectInPicker(tool, "inBarInput", RowOfBar(tool, "4"));
  EXPECT_EQ(counts(), fourBeats) << "back to 4/4";

  QObject* list = Child(tool, "clickCountInput")->property("choices").value<QObject*>();
  ASSERT_NE(list, nullptr);
  QMetaObject::invokeMethod(list, "open");
  // The rows live in the list's visual tree.
  std::function<int(QQuickItem*)> drawnNoteheads = [&](QQuickItem* item) {
    // Counts an item as 1 if it is a row's image and has finished loading, then adds the counts of
    // everything below it.
    int drawn = item->objectName() == "clickCountRowImage" && item->property("status").toInt() == 1;  // Ready
    for (QQuickItem* child : item->childItems()) drawn += drawnNoteheads(child);
    return drawn;
  };
  EXPECT_TRUE(WaitFor([&] {
    auto* rows = list->property("contentItem").value<QQuickItem*>();
    // Images may load after the list opens, so the count is polled until all six rows of the 4/4
    // list have theirs. Until the list has a content item the test counts as not yet met.
    return rows && drawnNoteheads(rows) == static_cast<int>(fourBeats.size());
  }, 3000)) << "a notehead in every row of the open list";
  QMetaObject::invokeMethod(list, "close");
  QMetaObject::invokeMethod(tool, "close");
}

TEST_F(EditToolsOnTheDemoShow, aToolOpenAtASongChangeClosesWithoutWriting) {
  const size_t vamps = Events('@').size();
  main->onVampButton(BarTick("13"), BarTick("15"));
  QQuickWindow* tool = ToolWindow("Create Vamp");
  ASSERT_NE(tool, nullptr);
  Emit("nextSong");
  ASSERT_TRUE(WaitFor([&] { return Song() == "2"; }, 20000));
  EXPECT_NE(WaitForDialog("Edit Tool Closed", 5000), nullptr);
  EXPECT_TRUE(WaitFor([&] { return FindWindowWithTitle("Create Vamp") == nullptr; }, 3000));
  // Names song 1 outright, because the current song is now 2 and the Events helper would read that
  // song's log.
  EXPECT_EQ(editor->GetSongLog("1").GetEventsByCode('@').size(), vamps);
}

TEST_F(EditToolsOnTheDemoShow, aToolClosedInItsOwnSignalAndReopenedRunsClean) {
  // Repeated so that leftovers from one round, such as a window that was closed but not yet
  // destroyed, meet the next opening.
  for (int round = 0; round < 3; ++round) {
    main->onVampButton(BarTick("13"), BarTick("15"));
    QQuickWindow* tool = ToolWindow("Create Vamp");
    ASSERT_NE(tool, nullptr);
    // Opening the same kind again replaces the open tool.
    main->onVampButton(BarTick("13"), BarTick("15"));
    // The window is looked up again because the pointer in tool belongs to the one that was just
    // replaced.
    Click(ToolWindow("Create Vamp"), Child(ToolWindow("Create Vamp"), "cancelButton"));
    // Lets the event loop run, so that work put off until later, such as a deferred delete,
    // happens before the next round.
    QTest::qWait(50);
  }
  EXPECT_TRUE(WaitFor([&] { return FindWindowWithTitle("Create Vamp") == nullptr; }, 3000));
}

TEST_F(EditToolsOnTheDemoShow, afterAFailedSaveSaveIsOnAgain) {
  // Save is enabled only when there is something to save, so the flag is set by hand instead of
  // making an edit.
  main->GetEditModel()->SetNeedsSave(true);
  ASSERT_TRUE(BarButton("edit_save")->property("enabled").toBool());
  {
    // A show folder that cannot be written makes the save fail.
    vell::testing::ReadOnlyFolder readOnly(installation->ShowFolder().toStdString());
    // If the folder could still be written, the save would succeed and the missing dialog would
    // point to the wrong cause.
    ASSERT_TRUE(readOnly.Holds());
    Click(window, BarButton("edit_save"));
    ASSERT_NE(WaitForDialog("Save Failed", 5000), nullptr);
  }
  // Checked after the block, once readOnly has gone out of scope. The button must be on again
  // without a new edit, so that the user can retry.
  EXPECT_TRUE(BarButton("edit_save")->property("enabled").toBool());
}

TEST_F(EditToolsOnTheDemoShow, anEmptyBarCreatesNothing) {
  const size_t markers = Events('E').size();
  main->onMarkerButton(BarTick("3"));
  QQuickWindow* tool = ToolWindow("Create Marker");
  ASSERT_NE(tool, nullptr);
  // An invalid variant leaves the picker with no bars at all, so OK has no position to work from.
  Child(tool, "inBarInput")->setProperty("model", QVariant());
  Ok(tool);
  EXPECT_EQ(Events('E').size(), markers);
  // Adding nothing is not enough: the user must also be told that the edit was refused.
  EXPECT_NE(WaitForDialog("Edit Failed", 3000), nullptr);
}

}  // namespace
