// The main window's documents in a real engine: transport bar states and fade
// times, the window's close refusal and key relays, the status banner, the
// application menu's gating and shortcuts, jump to bar and the score view.

#include <gtest/gtest.h>

#include <QBuffer>
#include <QColor>
#include <QFont>
#include <QQuickItem>
#include <QImage>
#include <QSignalSpy>
#include <QTest>

#include <algorithm>
#include <cmath>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "qml_window.h"
#include "song_list_model.h"

using namespace shell_test;

namespace {

// Loads the main window's QML document into a real engine and checks it from both sides. State
// goes in through properties, functions and signals of the root object and its controls, and the
// result is read back from child objects found by object name. Input goes the other way:
// synthesized clicks and keys, whose effect is caught by signal spies on the root, the menu or a
// control, with the test itself playing the part of the controller. What settles within the call
// is read at once; what depends on layout, animation or a timer is polled with WaitFor. Every test
// starts from a window that is already exposed and focused.
const char* const kMainUrl = "qrc:/qt/qml/com/brindlewick/musical_ui/qml/MusicalMain.qml";

// Each test gets its own engine and window, so a property set or a menu opened in one test does
// not reach the next.
class MainWindowDocument : public ::testing::Test {
 protected:
  // A failed assertion here keeps the test body from running, so the tests may use window without
  // checking it again.
  void SetUp() override {
    PrepareEngine(engine);
    // The fade group is switched on from the start because several tests look up fadeButton; the
    // test of the switch turns it off itself.
    root = Create(engine, kMainUrl, {{"showFade", true}, {"showAlbumArtImage", false}});
    window = qobject_cast<QQuickWindow*>(root.get());
    ASSERT_NE(window, nullptr);
    window->show();
    window->requestActivate();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    // An exposed window need not have the keyboard focus yet. The shortcut tests and the jump
    // field's activeFocus depend on it, so it is awaited separately.
    ASSERT_TRUE(WaitFor([&] { return QGuiApplication::focusWindow() == window; }));
  }

  // The child is used at once, so the name must exist in the document. A property the object lacks
  // reads as an invalid variant and so as false, which matters where false is expected.
  bool Enabled(const char* name) { return Child(root.get(), name)->property("enabled").toBool(); }
  QVariant Transport(const char* property) {
    return Child(root.get(), "playControl")->property(property);
  }

  // The engine is declared before root so that it is destroyed after it: members go in reverse
  // order, and a QML object must not outlive its engine. window is the same object as root under
  // another type and owns nothing.
  QQmlApplicationEngine engine;
  std::unique_ptr<QObject> root;
  QQuickWindow* window = nullptr;
};

TEST_F(MainWindowDocument, beforeAnythingPlaysPauseAndFadeAreDisabledAndTheRestEnabled) {
  EXPECT_FALSE(Enabled("pauseButton"));
  EXPECT_FALSE(Enabled("fadeButton"));
  for (const char* name : {"playButton", "stopButton", "prevButton", "nextButton", "exitVampButton"})
    EXPECT_TRUE(Enabled(name)) << name;
}

// The rows run one after another on the same window, so each also checks the step from the row
// before. "fading" follows "paused", for example, and must therefore release the pause button.
TEST_F(MainWindowDocument, transportStateSignalsSetTheButtonsAsTheTableSays) {
  struct Row {
    const char* signal;
    bool stopToggled, pauseEnabled, pauseToggled, fadeEnabled;
  };
  const Row rows[] = {
      {"playStarted", true, true, false, true},
      {"paused", true, true, true, false},
      {"fading", true, true, false, false},
      {"stopped", false, false, false, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.signal);
    // Invoking a signal by name emits it. The assertion catches a name the document does not have,
    // which would otherwise leave the previous row's state to be compared.
    ASSERT_TRUE(QMetaObject::invokeMethod(root.get(), row.signal));
    EXPECT_EQ(Transport("stopToggled").toBool(), row.stopToggled);
    EXPECT_EQ(Transport("pauseEnabled").toBool(), row.pauseEnabled);
    EXPECT_EQ(Transport("pauseToggled").toBool(), row.pauseToggled);
    EXPECT_EQ(Transport("fadeEnabled").toBool(), row.fadeEnabled);
  }
}

TEST_F(MainWindowDocument, fadeClickSendsThreeSecondsAndTheHeldMenuOffersOtherTimes) {
  // Fade is disabled until something plays, so without this the click would send nothing.
  QMetaObject::invokeMethod(root.get(), "playStarted");
  // The signal carries milliseconds: the plain click gives 3000, and the entry for 7 seconds gives
  // 7000.
  QSignalSpy fades(root.get(), SIGNAL(fade(int)));
  QObject* fade = Child(root.get(), "fadeButton");
  Click(window, fade);
  ASSERT_EQ(fades.count(), 1);
  // takeFirst also empties the spy, so the counts that follow start from zero again.
  EXPECT_EQ(fades.takeFirst().at(0).toInt(), 3000);

  // Holding opens the menu; the release that ends the hold is no click.
  QTest::mousePress(window, Qt::LeftButton, Qt::NoModifier, Centre(fade));
  QObject* menu = Child(root.get(), "fadeTimeMenu");
  // The button must stay pressed for a while before the menu opens, so the release may only come
  // after this wait.
  ASSERT_TRUE(WaitFor([&] { return menu->property("opened").toBool(); }, 2000));
  QTest::mouseRelease(window, Qt::LeftButton, Qt::NoModifier, Centre(fade));
  EXPECT_EQ(fades.count(), 0);

  QObject* sevenSeconds = Child(root.get(), "fadeSeconds7");
  EXPECT_EQ(sevenSeconds->property("text").toString(), "7 seconds");
  // The entry is triggered directly, which keeps the test independent of where the pop-up places
  // it.
  QMetaObject::invokeMethod(sevenSeconds, "trigger");
  ASSERT_EQ(fades.count(), 1);
  EXPECT_EQ(fades.takeFirst().at(0).toInt(), 7000);
}

TEST_F(MainWindowDocument, theFadeSwitchOffHidesTheFadeGroupWithoutWidth) {
  QObject* bar = Child(root.get(), "playControl");
  // Gives the layout time to settle, so that withFade is the width with the fade group in place.
  QTest::qWait(100);
  const double withFade = bar->property("implicitWidth").toDouble();
  root->setProperty("showFade", false);
  EXPECT_FALSE(Child(root.get(), "fadeButton")->property("visible").toBool());
  // The six-button group alone: six 52-wide buttons and their frame.
  EXPECT_TRUE(WaitFor([&] { return bar->property("implicitWidth").toDouble() < withFade - 52; }));
  // Six buttons take 312, which leaves less than 10 for the frame. A hidden group that still kept
  // its space would go past 322.
  EXPECT_LT(bar->property("implicitWidth").toDouble(), 6 * 52 + 10);
}

TEST_F(MainWindowDocument, closingIsRefusedAndReported) {
  QSignalSpy closing(root.get(), SIGNAL(closing(QQuickCloseEvent*)));
  // The close event is handled within this call, so the signal can be counted at once. The
  // document hears of the request and declines it, which leaves the window on the screen.
  window->close();
  EXPECT_EQ(closing.count(), 1);
  EXPECT_TRUE(window->isVisible());
}

TEST_F(MainWindowDocument, bannerDigitsAreZeroFilled) {
  struct Row {
    const char* measure;
    const char* beat;
    const char* shownMeasure;
    const char* shownBeat;
  };
  // A whole measure is filled to four digits, 7 to 0007, and a beat to two. 12345 is already
  // longer and passes unchanged. 1.5 gains two zeros and becomes 001.5, five characters, so plain
  // filling to a width of four, which gives 01.5, would fail here.
  const Row rows[] = {{"7", "3", "0007", "03"}, {"12345", "12", "12345", "12"}, {"1.5", "1", "001.5", "01"}};
  for (const Row& row : rows) {
    root->setProperty("measure", row.measure);
    root->setProperty("beat", row.beat);
    EXPECT_EQ(Child(root.get(), "measureText")->property("text").toString(), row.shownMeasure);
    EXPECT_EQ(Child(root.get(), "beatText")->property("text").toString(), row.shownBeat);
  }
}

TEST_F(MainWindowDocument, flowControlCellIsTransparentUntilItHasText) {
  QObject* cell = Child(root.get(), "flowControlCell");
  QObject* background = Child(cell, "cellBackground");
  // Transparency is checked through the alpha value alone, so the colour beneath it does not
  // matter.
  EXPECT_EQ(background->property("color").value<QColor>().alpha(), 0);
  root->setProperty("flowControlBackgroundColor", "#00BFFF");
  root->setProperty("flowControlLabel", "Vamp");
  EXPECT_EQ(background->property("color").value<QColor>(), QColor("#00BFFF"));
  // Only the colour and the label have been set, so the cell's value line has nothing to show and
  // stays hidden.
  EXPECT_FALSE(Child(cell, "cellValue")->property("visible").toBool());
}

TEST_F(MainWindowDocument, bannerLampsLightAndGoDarkHalfASecondAfterTheLastNotice) {
  QObject* banner = root->property("statusBannerControl").value<QObject*>();
  QObject* osc = Child(root.get(), "oscLamp");
  // The resting colour is read before the first notice, so the test holds whatever colour the
  // document uses for it.
  const QColor dark = osc->property("color").value<QColor>();
  QMetaObject::invokeMethod(banner, "highlightOscOutgoingNotice");
  EXPECT_EQ(osc->property("color").value<QColor>(), QColor("#FFD700"));
  QTest::qWait(200);
  QMetaObject::invokeMethod(banner, "highlightOscNotice");
  EXPECT_EQ(osc->property("color").value<QColor>(), QColor("lawngreen"));
  // At this point 200 ms have passed since the first notice. After the wait it is 600 ms since the
  // first and 400 ms since the second, so the lamp is still lit only if the second notice started
  // the half second afresh.
  QTest::qWait(400);
  EXPECT_EQ(osc->property("color").value<QColor>(), QColor("lawngreen"));
  EXPECT_TRUE(WaitFor([&] { return osc->property("color").value<QColor>() == dark; }, 1000));
}

// WCAG relative luminance and contrast ratio.
double Luminance(const QColor& colour) {
  // Turns an encoded sRGB channel from 0 to 1 into linear light, with a straight line near black
  // and a power curve above it. The weights below apply to linear values only.
  auto channel = [](double c) { return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); };
  return 0.2126 * channel(colour.redF()) + 0.7152 * channel(colour.greenF()) + 0.0722 * channel(colour.blueF());
}
// Taking the lighter over the darker makes the order of the arguments irrelevant. The result runs
// from 1 for equal luminance to 21 for black and white: (1 + 0.05) / (0 + 0.05).
double Contrast(const QColor& a, const QColor& b) {
  const double la = Luminance(a), lb = Luminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

TEST_F(MainWindowDocument, bannerLampsAreLegibleAtRestAndStandOutWhenLit) {
  QObject* banner = root->property("statusBannerControl").value<QObject*>();
  auto* panel = qobject_cast<QQuickItem*>(Child(root.get(), "lampPanel"));
  const QColor background = panel->property("color").value<QColor>();
  for (const char* name : {"midiLamp", "oscLamp"}) {
    SCOPED_TRACE(name);
    auto* lamp = qobject_cast<QQuickItem*>(Child(root.get(), name));
    EXPECT_EQ(lamp->property("font").value<QFont>().pixelSize(), 12);
    // Uses the width of the painted text, not of the item, and maps it into the panel, so letters
    // that run over the panel's edge are found even where the item itself would fit.
    const QRectF text = lamp->mapRectToItem(panel, QRectF(0, 0, lamp->property("contentWidth").toReal(), lamp->height()));
    EXPECT_GE(text.left(), 0.0);
    EXPECT_LE(text.right(), panel->width());
    const QColor resting = lamp->property("color").value<QColor>();
    // Two different limits apply: 4.5 for reading the resting text on the panel, and 3.0 for
    // telling a lit lamp from a resting one.
    EXPECT_GE(Contrast(resting, background), 4.5);
    for (const QColor lit : {QColor("lawngreen"), QColor("#FFD700")}) EXPECT_GE(Contrast(lit, resting), 3.0) << lit.name().toStdString();
  }
  // The lit colours are the ones the lamps really take.
  QMetaObject::invokeMethod(banner, "highlightOscOutgoingNotice");
  EXPECT_EQ(Child(root.get(), "oscLamp")->property("color").value<QColor>(), QColor("#FFD700"));
  QMetaObject::invokeMethod(banner, "highlightMidiNotice");
  EXPECT_EQ(Child(root.get(), "midiLamp")->property("color").value<QColor>(), QColor("lawngreen"));
}

// The Tools menu shows every entry's whole text beside its shortcut, as Help does.
TEST_F(MainWindowDocument, toolsMenuShowsItsEntriesWholeBesideTheirShortcuts) {
  QObject* menu = root->property("menu").value<QObject*>();
  // As the user opens it: the menu icon, then the "Tools" entry.
  Click(window, Child(root.get(), "responsiveMenu"));
  QObject* top = Child(root.get(), "topMenu");
  ASSERT_TRUE(WaitFor([&] { return top->property("opened").toBool(); }, 2000));
  QObject* tools = nullptr;
  // The submenu is picked out by its class name and title among the menu's descendants, as a plain
  // lookup by object name would not tell one submenu from another here.
  for (QObject* candidate : menu->findChildren<QObject*>())
    if (candidate->inherits("QQuickMenu") && candidate->property("title").toString() == "Tools") tools = candidate;
  ASSERT_NE(tools, nullptr);
  QQuickItem* entry = nullptr;
  // Rows share the object name menuItemText, so the right one is found by its text, and it must be
  // visible to take a click.
  for (auto* text : top->findChildren<QQuickItem*>("menuItemText"))
    if (text->property("text").toString() == "Tools" && text->isVisible()) entry = text;
  ASSERT_NE(entry, nullptr);
  QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, Centre(entry));
  ASSERT_TRUE(WaitFor([&] { return tools->property("opened").toBool(); }, 2000));
  int rows = 0;
  for (auto* text : tools->findChildren<QQuickItem*>("menuItemText")) {
    if (!text->isVisible()) continue;
    ++rows;
    EXPECT_FALSE(text->property("truncated").toBool()) << text->property("text").toString().toStdString();
    auto* shortcut = text->parentItem()->findChild<QQuickItem*>("menuItemShortcut");
    ASSERT_NE(shortcut, nullptr);
    // The end of the painted text is mapped into the coordinates of the text's parent so that it
    // can be compared with the shortcut's x. The item's own width would not show where the letters
    // stop.
    const qreal textEnd = text->mapToItem(text->parentItem(), QPointF(text->property("contentWidth").toReal(), 0)).x();
    EXPECT_LT(textEnd, shortcut->x()) << text->property("text").toString().toStdString();
  }
  // Without this count the loop would also pass if it found no visible row at all.
  EXPECT_EQ(rows, 3);
  QMetaObject::invokeMethod(top, "close");
}

TEST_F(MainWindowDocument, songTitleFromTheShowIsShownAsTextNotMarkup) {
  root->setProperty("songTitle", "<b>Act 1</b> & Finale");
  const QString shown = Child(root.get(), "songTitleText")->property("text").toString();
  // The title's own markup characters arrive escaped, so its tags are displayed as letters. The
  // check is for containment, which leaves open what else the label's text holds.
  EXPECT_TRUE(shown.contains("&lt;b&gt;Act 1&lt;/b&gt; &amp; Finale"));
  EXPECT_FALSE(shown.contains("<b>"));
}

TEST_F(MainWindowDocument, menuEditEntriesFollowThePermissionAndTheSaveState) {
  QObject* menu = root->property("menu").value<QObject*>();
  QObject* save = Child(menu, "saveAction");
  // Unsaved edits alone do not enable Save; the permission is still missing at this point.
  menu->setProperty("canSave", true);
  EXPECT_FALSE(save->property("enabled").toBool());
  QMetaObject::invokeMethod(root.get(), "setAdminPermission", Q_ARG(bool, true));
  EXPECT_TRUE(save->property("enabled").toBool());
  // canShare has not been set, so the permission alone must not enable Share.
  EXPECT_FALSE(Child(menu, "shareAction")->property("enabled").toBool());
  // canSave is still true here, so it is the withdrawn permission that disables Save again.
  QMetaObject::invokeMethod(root.get(), "setAdminPermission", Q_ARG(bool, false));
  EXPECT_FALSE(save->property("enabled").toBool());
}

TEST_F(MainWindowDocument, keyboardShortcutsReachTheMenusSignals) {
  QObject* menu = root->property("menu").value<QObject*>();
  struct Row {
    int key;
    Qt::KeyboardModifiers modifiers;
    const char* signal;
  };
  const Row rows[] = {
      {Qt::Key_Space, Qt::NoModifier, SIGNAL(playPause())},
      {Qt::Key_Space, Qt::ShiftModifier, SIGNAL(stop())},
      {Qt::Key_Right, Qt::NoModifier, SIGNAL(continuePlay())},
      {Qt::Key_Period, Qt::NoModifier, SIGNAL(nextMarker())},
      {Qt::Key_Comma, Qt::NoModifier, SIGNAL(previousMarker())},
      {Qt::Key_Plus, Qt::NoModifier, SIGNAL(zoomIn())},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.signal);
    // The spy is made anew for each row, so exactly one signal per key press can be demanded.
    // Space stands in the table twice, and the Shift modifier alone decides between playPause and
    // stop.
    QSignalSpy spy(menu, row.signal);
    QTest::keyClick(window, static_cast<Qt::Key>(row.key), row.modifiers);
    EXPECT_EQ(spy.count(), 1);
  }
  // Ctrl+B opens the jump-to-bar pop-up.
  QObject* popup = Child(root.get(), "jumpToBarPopup");
  QTest::keyClick(window, Qt::Key_B, Qt::ControlModifier);
  EXPECT_TRUE(WaitFor([&] { return popup->property("opened").toBool(); }));
}

// The menu makes its rows after the window's first frame (or as it first opens,
// if that comes sooner): each submenu then lists its entries in their places (a
// dash for a separator), and a shortcut fires its signal once, before the menu's
// first opening and after it.
TEST_F(MainWindowDocument, theMenusEntriesAppearInTheirPlacesAndShortcutsFireOnceAroundItsFirstOpening) {
  QObject* menu = root->property("menu").value<QObject*>();
  QObject* top = Child(root.get(), "topMenu");
  // Ctrl+S fires only while Save is enabled, and that takes both the permission and canSave.
  QMetaObject::invokeMethod(root.get(), "setAdminPermission", Q_ARG(bool, true));
  menu->setProperty("canSave", true);
  struct Key {
    int key;
    Qt::KeyboardModifiers modifiers;
    const char* signal;
  };
  const Key keys[] = {
      {Qt::Key_Space, Qt::NoModifier, SIGNAL(playPause())},
      {Qt::Key_S, Qt::ControlModifier, SIGNAL(saveClicked())},
      {Qt::Key_Minus, Qt::NoModifier, SIGNAL(zoomOut())},
      {Qt::Key_M, Qt::ControlModifier | Qt::ShiftModifier, SIGNAL(midiCommandsClicked())},
  };
  const auto pressEachKey = [&] {
    for (const Key& key : keys) {
      SCOPED_TRACE(key.signal);
      QSignalSpy spy(menu, key.signal);
      QTest::keyClick(window, static_cast<Qt::Key>(key.key), key.modifiers);
      // Exactly one: none would mean that the shortcut still waits for its row to be made, two
      // that it was bound twice.
      EXPECT_EQ(spy.count(), 1);
    }
  };
  {
    SCOPED_TRACE("before the menu first opens");
    pressEachKey();
  }

  Click(window, Child(root.get(), "responsiveMenu"));
  ASSERT_TRUE(WaitFor([&] { return top->property("opened").toBool(); }, 2000));
  // Reads a menu's rows through its own count and itemAt, so the order on the screen is what is
  // compared. A missing row becomes "?" and shows up in the failure text at its place instead of
  // ending the program.
  const auto rows = [](QObject* shown) {
    QStringList texts;
    const int count = shown->property("count").toInt();
    for (int i = 0; i < count; ++i) {
      QQuickItem* item = nullptr;
      QMetaObject::invokeMethod(shown, "itemAt", Q_RETURN_ARG(QQuickItem*, item), Q_ARG(int, i));
      texts << (item && item->inherits("QQuickMenuSeparator") ? QString("-") : item ? item->property("text").toString() : QString("?"));
    }
    return texts.join(" | ").toStdString();
  };
  EXPECT_EQ(rows(top), "File | Edit | Player | View | Tools | Help");
  // The order of the titles in this map is irrelevant, since each submenu is looked up by its
  // title; the order within each list is what the test checks.
  const std::map<QString, QStringList> entries{
      {"File", {"Download Latest Log", "-", "View Past Logs...", "Export Event Log...", "Save Edits", "Share Edits", "-",
                "Quit Application"}},
      {"Edit", {"Undo", "Redo", "-", "Delete", "Select All"}},
      {"Player", {"Play/Pause", "Stop", "Advance", "-", "Jump to Bar...", "Previous Marker", "Next Marker",
                  "Previous Bar", "Next Bar"}},
      {"View", {"Zoom In Timeline", "Zoom Out Timeline"}},
      {"Tools", {"Audio Manager...", "MIDI Manager...", "OSC Manager..."}},
      {"Help", {"About Application...", "Performance Essentials...", "VELL Support Center..."}},
  };
  for (const auto& [title, shown] : entries) {
    QObject* submenu = nullptr;
    for (QObject* candidate : top->findChildren<QObject*>())
      if (candidate->inherits("QQuickMenu") && candidate->property("title").toString() == title) submenu = candidate;
    ASSERT_NE(submenu, nullptr) << title.toStdString();
    EXPECT_EQ(rows(submenu), shown.join(" | ").toStdString());
  }
  QMetaObject::invokeMethod(top, "close");
  // The menu stays visible while its closing transition runs. The keys are pressed again only
  // after that, so that the open menu cannot take them.
  ASSERT_TRUE(WaitFor([&] { return !top->property("visible").toBool(); }, 2000));
  {
    SCOPED_TRACE("after the menu has opened and closed");
    pressEachKey();
  }
}

TEST_F(MainWindowDocument, jumpToBarSubmitsTheTextAndShowsTheAnswer) {
  QSignalSpy jumps(root.get(), SIGNAL(jumpToBar(QString)));
  QObject* popup = Child(root.get(), "jumpToBarPopup");
  QObject* field = Child(root.get(), "barField");
  QMetaObject::invokeMethod(root.get(), "startJumpToBar");
  ASSERT_TRUE(WaitFor([&] { return popup->property("opened").toBool(); }));
  // An opened pop-up does not yet mean that the field has the focus, and keys typed before it does
  // would not land in the field.
  ASSERT_TRUE(WaitFor([&] { return field->property("activeFocus").toBool(); }));

  // The text is deliberately no number: the document hands on what was typed as a string and
  // leaves it to the receiver to judge it.
  for (char c : std::string("12a")) QTest::keyClick(window, c);
  QTest::keyClick(window, Qt::Key_Return);
  ASSERT_EQ(jumps.count(), 1);
  EXPECT_EQ(jumps.takeFirst().at(0).toString(), "12a");
  EXPECT_EQ(field->property("text").toString(), "");

  // The test answers in the controller's place. A refusal puts the message into the field itself,
  // selected, so that the next key typed replaces it, and the pop-up stays open for another try.
  QMetaObject::invokeMethod(root.get(), "jumpToBarResult", Q_ARG(bool, false));
  EXPECT_EQ(field->property("text").toString(), "Bar not found!");
  EXPECT_EQ(field->property("selectedText").toString(), "Bar not found!");
  EXPECT_TRUE(popup->property("opened").toBool());

  QMetaObject::invokeMethod(root.get(), "jumpToBarResult", Q_ARG(bool, true));
  EXPECT_TRUE(WaitFor([&] { return !popup->property("visible").toBool(); }));
  EXPECT_EQ(field->property("text").toString(), "");
}

// Makes an image source that needs no file: a small picture encoded as PNG in memory and wrapped
// in a data URL. Different colours give different URLs, so comparing the source is enough to tell
// the pages apart.
QString PngDataUrl(QColor colour) {
  QImage image(40, 60, QImage::Format_RGB32);
  image.fill(colour);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return "data:image/png;base64," + QString::fromLatin1(bytes.toBase64());
}

TEST_F(MainWindowDocument, scoreViewShowsThePageTheControllerSetsAndAsksForOthers) {
  QObject* score = root->property("scoreControl").value<QObject*>();
  // The score shows, as when the operator opens its tab.
  root->setProperty("showScore", true);
  Click(window, Child(root.get(), "scoreTab"));
  ASSERT_TRUE(WaitFor([&] { return score->property("visible").toBool(); }));
  QObject* pageText = Child(score, "pageText");
  EXPECT_EQ(pageText->property("text").toString(), "No Score");

  const QStringList pages = {PngDataUrl(Qt::red), PngDataUrl(Qt::green), PngDataUrl(Qt::blue)};
  score->setProperty("imageListModel", pages);
  // The index counts from 0 while the text counts from 1, so index 1 reads "Page 2 of 3".
  score->setProperty("currentIndex", 1);
  EXPECT_EQ(pageText->property("text").toString(), "Page 2 of 3");
  QObject* shown = Child(score, "leftPage");
  EXPECT_TRUE(WaitFor([&] { return shown->property("source").toString() == pages.at(1); }));

  QSignalSpy requests(score, SIGNAL(pageChanged(int)));
  QMetaObject::invokeMethod(Child(score, "nextPageButton"), "clicked");
  QMetaObject::invokeMethod(Child(score, "previousPageButton"), "clicked");
  ASSERT_EQ(requests.count(), 2);
  // The requests carry page numbers that count from 1: from page 2, next asks for 3 and previous
  // for 1.
  EXPECT_EQ(requests.at(0).at(0).toInt(), 3);
  EXPECT_EQ(requests.at(1).at(0).toInt(), 1);
  // The buttons never turn the page themselves.
  EXPECT_EQ(score->property("currentIndex").toInt(), 1);
}

// Behind the Music Edit tab the score reads no page the player turns to (a song
// change turns it); opening the tab shows the page the player stands on.
TEST_F(MainWindowDocument, aPageTurnedToBehindAnotherTabIsReadWhenTheScoreShows) {
  QObject* score = root->property("scoreControl").value<QObject*>();
  const QStringList pages = {PngDataUrl(Qt::red), PngDataUrl(Qt::green), PngDataUrl(Qt::blue)};
  score->setProperty("imageListModel", pages);
  QObject* shown = Child(score, "leftPage");
  // The first page is taken up even while the score is hidden, which gives the later checks a
  // known source to compare with.
  ASSERT_TRUE(WaitFor([&] { return shown->property("source").toString() == pages.at(0); }));
  ASSERT_FALSE(score->property("visible").toBool());

  for (const int page : {2, 1}) {
    SCOPED_TRACE(page);
    score->setProperty("currentIndex", page);
    // Nothing is expected to happen, so there is no condition to wait for; the pause gives a
    // wrongly started page change time to show.
    QTest::qWait(300);
    EXPECT_EQ(shown->property("source").toString(), pages.at(0)) << "a page was read for the hidden score";
  }
  root->setProperty("showScore", true);
  Click(window, Child(root.get(), "scoreTab"));
  EXPECT_TRUE(WaitFor([&] {
    // The source can be set before the picture has loaded, so the status is awaited as well. The
    // last index set was 1, so index 2, passed on the way, must not be what appears.
    return shown->property("source").toString() == pages.at(1) && shown->property("status").toInt() == 1;
  })) << "the score did not show the player's page";
  EXPECT_EQ(Child(score, "pageText")->property("text").toString(), "Page 2 of 3");
}

TEST_F(MainWindowDocument, topRowKeepsItsHeightAndThePanelsBelowTakeTheRest) {
  window->resize(1366, 768);
  QObject* topRow = Child(root.get(), "topRow");
  QObject* stack = Child(root.get(), "modeStack");
  ASSERT_TRUE(WaitFor([&] { return stack->property("height").toDouble() > 0; }));
  EXPECT_EQ(topRow->property("height").toDouble(), 100.0);
  EXPECT_LE(Child(root.get(), "statusBanner")->property("height").toDouble(), 100.0);
  // The transport bar sits at the bottom of the row.
  QObject* transport = Child(root.get(), "playControl");
  // The bar's lower edge is its y plus its height, and it must meet the row's lower edge at 100.
  EXPECT_EQ(transport->property("y").toDouble() + transport->property("height").toDouble(), 100.0);
  // The stack must get more than 518 of the window's 768, so the top row's 100 and whatever else
  // lies outside the stack may take less than 250 together.
  EXPECT_GT(stack->property("height").toDouble(), 768.0 - 250.0);
}

// A list's rows are items of its content, not QObject children.
QQuickItem* FindItem(QQuickItem* root, const QString& name) {
  // The search goes depth first through the visual children and returns the first match. A null
  // root simply gives null, so a caller can pass the result of a failed cast.
  if (!root) return nullptr;
  if (root->objectName() == name) return root;
  for (QQuickItem* child : root->childItems())
    if (QQuickItem* found = FindItem(child, name)) return found;
  return nullptr;
}

// Every state the player may hold, an unknown one included, shows its icon, with
// or without a song name, and a click on it asks for the song's next state. A song
// that cannot be played shows a warning there instead, why and its state in the tip.
TEST_F(MainWindowDocument, everySongShowsAStateIconThatTakesAClick) {
  window->resize(1366, 768);
  vell::qt::SongListModel songs({{"1", "Overture", 0},
                                 {"2", "Opening Number", 1},
                                 {"3", "Ballad", 2},
                                 {"4", "", 7},
                                 {"5", "Finale", 255},
                                 {"6", "", 0},
                                 {"7", "", 2},
                                 {"8", "Reprise", 0, "its audio file holds no audio after its headers"},
                                 {"9", "", 1, "its <b>audio</b> file is missing"}});
  QObject* view = root->property("editPanelControl").value<QObject*>()->property("songListControl").value<QObject*>();
  view->setProperty("model", QVariant::fromValue<QObject*>(&songs));
  QSignalSpy stateClicks(view, SIGNAL(attaccaStateChanged(QString)));
  QSignalSpy rowClicks(view, SIGNAL(itemClicked(int)));
  // State 0 shows the check, 1 the down arrow and 2 the x, and the unknown 7 and 255 are shown
  // like 0. Songs 8 and 9 carry a reason, so their icon changes, the reason leads the tip and the
  // state's own text moves to the second line, with tags left as they stand.
  const struct {
    const char* number;
    const char* icon;
    const char* tip;
  } rows[] = {
      {"1", "check", "Play song when cued"}, {"2", "down", "Auto-play next song (attacca)"},
      {"3", "x", "Skip song"},               {"4", "check", "Play song when cued"},
      {"5", "check", "Play song when cued"}, {"6", "check", "Play song when cued"},
      {"7", "x", "Skip song"},
      {"8", "cannot_play", "Cannot be played: its audio file holds no audio after its headers\nPlay song when cued"},
      {"9", "cannot_play", "Cannot be played: its <b>audio</b> file is missing\nAuto-play next song (attacca)"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.number);
    QQuickItem* icon = nullptr;
    ASSERT_TRUE(WaitFor([&] {
      // The lookup is repeated at each poll, because the list makes its rows in its own time and
      // an early search may find none.
      icon = FindItem(qobject_cast<QQuickItem*>(view), QString("songState_") + row.number);
      return icon && icon->isVisible() && icon->width() > 0;
    })) << "no state icon to click";
    EXPECT_EQ(icon->property("source").toUrl().toString(), QString("qrc:/images/%1.svg").arg(row.icon));
    EXPECT_EQ(icon->property("toolTipText").toString(), row.tip);
    // The spy gathers the clicks of all rows, so each row is measured against the count before its
    // own click.
    const int before = stateClicks.count();
    Click(window, icon);
    ASSERT_EQ(stateClicks.count(), before + 1);
    EXPECT_EQ(stateClicks.last().at(0).toString(), row.number);
  }
  EXPECT_EQ(rowClicks.count(), 0) << "an icon click selects no row";
}

// A song change shows the Playlist's highlight on the new song in the frame that
// shows its title, the list scrolled to it, wherever it lies: no slide over the
// rows between, which would draw a frame of its own at each step.
TEST_F(MainWindowDocument, thePlaylistHighlightStandsOnTheNewSongInTheFrameThatShowsItsTitle) {
  window->resize(1366, 768);
  std::vector<vell::qt::SongListItem> rows;
  for (int i = 1; i <= 40; ++i) rows.push_back({std::to_string(i), "Song " + std::to_string(i), 0});
  vell::qt::SongListModel songs(rows);
  QObject* view = root->property("editPanelControl").value<QObject*>()->property("songListControl").value<QObject*>();
  view->setProperty("model", QVariant::fromValue<QObject*>(&songs));
  QQuickItem* list = FindItem(qobject_cast<QQuickItem*>(view), "songListView");
  ASSERT_NE(list, nullptr);
  ASSERT_TRUE(WaitFor([&] { return list->property("count").toInt() == 40 && list->height() > 0; }));

  // Next, far down the list, back to the top, and the last song.
  for (const int to : {1, 30, 0, 39}) {
    SCOPED_TRACE("to row " + std::to_string(to));
    // Rows count from 0 and titles from 1, so row 30 holds "Song 31".
    const QString title = QString("Song %1").arg(to + 1);
    struct Drawn {
      // highlightY, rowY and viewTop are compared as positions in the list's scrolled content.
      // With a view 300 high scrolled to 900, a row 40 high at 1160 just fits, because 1160 + 40
      // equals 900 + 300.
      double highlightY, rowY, rowHeight, viewTop, viewHeight;
    };
    std::optional<Drawn> drawn;
    // What the frame that first shows the title draws, read before it is synchronised.
    const auto watch = QObject::connect(window, &QQuickWindow::afterAnimating, window, [&] {
      // Frames before the title changes still belong to the previous song, and frames after the
      // first match are ignored. A highlight that slid into place later would thus be recorded
      // where it started.
      if (drawn || root->property("songTitle").toString() != title) return;
      auto* highlight = FindItem(list, "songListHighlight");
      auto* row = list->property("currentItem").value<QQuickItem*>();
      // Without a highlight or a current row nothing is recorded, and the wait below then reports
      // the failure.
      if (!highlight || !row) return;
      drawn = Drawn{highlight->y(), row->y(), row->height(), list->property("contentY").toDouble(), list->height()};
    }, Qt::DirectConnection);
    // As the controller shows a song: its title and the Playlist's row in one turn.
    root->setProperty("songTitle", title);
    // No event loop runs between the two settings, so no frame can be drawn that has the new title
    // and the old row.
    view->setProperty("currentIndex", to);
    ASSERT_TRUE(WaitFor([&] { return drawn.has_value(); })) << "no frame showed the title";
    // The handler refers to this turn's title and drawn, so it must be disconnected before they go
    // out of scope.
    QObject::disconnect(watch);
    EXPECT_EQ(drawn->highlightY, drawn->rowY) << "the highlight was elsewhere when the title showed";
    EXPECT_GE(drawn->rowY, drawn->viewTop) << "the song's row was scrolled out above";
    EXPECT_LE(drawn->rowY + drawn->rowHeight, drawn->viewTop + drawn->viewHeight) << "the song's row was out below";
  }
}

}  // namespace
