// Behaviour of the module's controls that lives in their QML: spin boxes,
// combo box keys, the two-column list, tabs, progress indicators, the text
// field, the About popup and the input molecules.
#include "hosted_items_fixture.h"

#include <gtest/gtest.h>

#include <QFont>
#include <QQuickItem>
#include <QSignalSpy>
#include <QTest>

using namespace vell_ui_test;

namespace {

// Adds helpers for finding nested items, typing, and checking for QML warnings. Its item() hides
// the one inherited from the hosted-items fixture within these tests.
class Controls : public HostedItemsTest {
protected:
    // Fails the test on a missing item.
    QQuickItem* item(const char* name)
    {
        auto* found = qobject_cast<QQuickItem*>(harness.child(root, name));
        if (!found)
            ADD_FAILURE() << "no item " << name;
        return found;
    }
    // Finds a named part inside a control. Unlike item() it records no failure, so a missing part
    // comes back as a bare null.
    QQuickItem* inner(QQuickItem* parent, const char* name) { return parent->findChild<QQuickItem*>(name); }
    // Sends one key click per character to the window, so the field meant to receive the text must
    // have focus first. Characters pass through Latin-1, which limits the text to that set.
    void typeText(const QString& text)
    {
        for (QChar c : text)
            QTest::keyClick(window, c.toLatin1());
    }
    void expectNoWarnings()
    {
        // A binding that fails in QML is reported as a warning while the test's property checks
        // may still pass; this makes such a warning fail the test and prints it.
        EXPECT_TRUE(harness.warnings().isEmpty()) << harness.warnings().join('\n').toStdString();
    }
};

// --- spin boxes -------------------------------------------------------------

TEST_F(Controls, customSpinBoxClampsTypedNumbersAndRestoresOnLetters)
{
    ASSERT_TRUE(host("    CustomSpinBox { objectName: \"spin\"; width: 150; from: 0; to: 127; intValue: 78 }"));
    QQuickItem* spin = item("spin");
    const struct {
        const char* typed;
        int value;
        // The order matters. "12abc" keeps its leading number, and "letters" has none, so the 12
        // from the case before it is restored. 500 and -4 end at the limits 127 and 0.
        const char* shown;
    } cases[] = {{"500", 127, "127"}, {"12abc", 12, "12"}, {"letters", 12, "12"}, {"-4", 0, "0"}, {" 7", 7, "7"}};
    for (const auto& c : cases) {
        // The text is set and validated directly instead of being typed, so each case covers
        // validateInput without focus or key handling.
        spin->setProperty("value", QString::fromLatin1(c.typed));
        ASSERT_TRUE(QMetaObject::invokeMethod(spin, "validateInput"));
        EXPECT_EQ(spin->property("intValue").toInt(), c.value) << c.typed;
        EXPECT_EQ(spin->property("value").toString(), QString::fromLatin1(c.shown)) << c.typed;
    }
    expectNoWarnings();
}

TEST_F(Controls, customSpinBoxUnderflowShowsInfiniteAndDisablesMinus)
{
    ASSERT_TRUE(host("    CustomSpinBox { objectName: \"spin\"; width: 150; from: 1; to: 10; underflowWithInfinite: true }"));
    QQuickItem* spin = item("spin");
    QQuickItem* minus = inner(spin, "minusButton");
    QQuickItem* plus = inner(spin, "plusButton");
    // With underflowWithInfinite, text without a number becomes Infinite, held as 0, one below the
    // lowest number. Minus has nothing left to do there, and plus returns to 1, the start of the
    // range.
    spin->setProperty("value", "none");
    ASSERT_TRUE(QMetaObject::invokeMethod(spin, "validateInput"));
    EXPECT_EQ(spin->property("value").toString(), "Infinite");
    EXPECT_EQ(spin->property("intValue").toInt(), 0);
    EXPECT_FALSE(minus->isEnabled());
    clickItem(plus);
    EXPECT_EQ(spin->property("intValue").toInt(), 1);
    EXPECT_EQ(spin->property("value").toString(), "1");
    EXPECT_TRUE(minus->isEnabled());
}

TEST_F(Controls, customSpinBoxHostValueAboveRangeEndsAtTheTop)
{
    ASSERT_TRUE(host("    CustomSpinBox { objectName: \"spin\"; width: 150 }"));
    QQuickItem* spin = item("spin");
    EXPECT_EQ(spin->property("value").toString(), "1");
    // No limits are given in this test, so the control's own range applies: it starts at 1 and a
    // host value of 200 is cut to 99. At the top plus is off and minus stays on.
    spin->setProperty("intValue", 200);
    EXPECT_EQ(spin->property("intValue").toInt(), 99);
    EXPECT_EQ(spin->property("value").toString(), "99");
    EXPECT_FALSE(inner(spin, "plusButton")->isEnabled());
    EXPECT_TRUE(inner(spin, "minusButton")->isEnabled());
}

TEST_F(Controls, recessedSpinBoxStartsFromItsDefaultAndOnlyReports)
{
    ASSERT_TRUE(host("    Column {\n"
                     "      RecessedSpinBox { objectName: \"vamp\"; from: 0; to: 500 }\n"
                     "      RecessedSpinBox { objectName: \"repeat\"; from: 1; to: 500; defaultValue: \"2\" }\n"
                     "      RecessedSpinBox { objectName: \"one\"; from: 1; to: 500 }\n"
                     "    }"));
    QQuickItem* vamp = item("vamp");
    EXPECT_EQ(vamp->property("intValue").toInt(), 0);
    // A range that starts at 0 shows its 0 as the infinity sign, and minus is off since nothing
    // lies below.
    EXPECT_EQ(vamp->property("value").toString(), "\u221e");
    EXPECT_FALSE(inner(vamp, "minusButton")->isEnabled());
    EXPECT_TRUE(inner(vamp, "plusButton")->isEnabled());

    QQuickItem* repeat = item("repeat");
    // The default is given as text, "2", and must arrive both as the number and as the shown
    // value.
    EXPECT_EQ(repeat->property("intValue").toInt(), 2);
    EXPECT_EQ(repeat->property("value").toString(), "2");

    // No change of intValue yet: both buttons stay as they were.
    QQuickItem* one = item("one");
    EXPECT_TRUE(inner(one, "minusButton")->isEnabled());
    EXPECT_TRUE(inner(one, "plusButton")->isEnabled());

    // A click emits incrementValue and leaves the number alone; changing intValue is up to the
    // host. The value therefore stays 2 although the signal came once.
    QSignalSpy increments(repeat, SIGNAL(incrementValue()));
    clickItem(inner(repeat, "plusButton"));
    EXPECT_EQ(increments.count(), 1);
    EXPECT_EQ(repeat->property("intValue").toInt(), 2);
    EXPECT_EQ(repeat->property("value").toString(), "2");
}

TEST_F(Controls, doubleClickStepsCustomSpinBoxTwice)
{
    ASSERT_TRUE(host("    CustomSpinBox { objectName: \"spin\"; width: 150; intValue: 5 }"));
    QQuickItem* plus = inner(item("spin"), "plusButton");
    // A fast second press reaches the control as a double click. Both presses must count as steps,
    // 5 to 7, or quick clicking would lose every other step.
    QTest::mouseDClick(window, Qt::LeftButton, Qt::NoModifier,
                       plus->mapToScene(QPointF(plus->width() / 2, plus->height() / 2)).toPoint());
    EXPECT_EQ(item("spin")->property("intValue").toInt(), 7);
}

// --- combo box --------------------------------------------------------------

class ComboBox : public Controls {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(host(R"(
    CustomComboBox {
      objectName: "combo"
      y: 20; width: 100
      model: ["one", "two", "three", "four"]
      minimumPopupWidth: 220
    }
)"));
        combo = item("combo");
        control = combo->property("comboControl").value<QQuickItem*>();
        ASSERT_NE(control, nullptr);
        // The outer item is a wrapper; the keys are handled by the control inside, so that is what
        // needs the focus.
        control->forceActiveFocus();
        // The popup is fetched as a QObject because a Qt Quick popup is not an item; its rows hang
        // below its contentItem, which list() returns.
        popup = combo->property("choices").value<QObject*>();
        ASSERT_NE(popup, nullptr);
    }
    bool open() { return popup->property("visible").toBool(); }
    QQuickItem* list() { return popup->property("contentItem").value<QQuickItem*>(); }

    QQuickItem* combo = nullptr;
    QQuickItem* control = nullptr;
    QObject* popup = nullptr;
};

TEST_F(ComboBox, spaceOpensAndCommitsTheHighlightWithoutActivated)
{
    QSignalSpy activated(combo, SIGNAL(activated(int)));
    EXPECT_EQ(combo->property("displayText").toString(), "one");
    QTest::keyClick(window, Qt::Key_Space);
    // Opening and closing may take several turns of the event loop, so the state is awaited
    // instead of being checked once.
    QTRY_VERIFY(open());
    QTest::keyClick(window, Qt::Key_Down);
    QTest::keyClick(window, Qt::Key_Down);
    // The arrows move the highlight in the list to row 2 while the box itself stays at 0 until
    // Space commits it. The commit changes the index to 2 without emitting activated, unlike
    // Return or a click.
    EXPECT_EQ(list()->property("currentIndex").toInt(), 2);
    EXPECT_TRUE(control->property("arrowSelection").toBool());
    EXPECT_EQ(combo->property("currentIndex").toInt(), 0);
    QTest::keyClick(window, Qt::Key_Space);
    QTRY_VERIFY(!open());
    EXPECT_EQ(combo->property("currentIndex").toInt(), 2);
    EXPECT_EQ(combo->property("displayText").toString(), "three");
    EXPECT_EQ(activated.count(), 0);
}

TEST_F(ComboBox, enterOnTheOpenListActivatesEvenWithTheSameRow)
{
    QSignalSpy activated(combo, SIGNAL(activated(int)));
    QSignalSpy enter(combo, SIGNAL(enterPressed()));
    QTest::keyClick(window, Qt::Key_Space);
    QTRY_VERIFY(open());
    // The highlight is still on row 0, the current one. Return must emit activated(0) all the
    // same, so a host can react to a choice that changes nothing, and the key must not also count
    // as enterPressed.
    QTest::keyClick(window, Qt::Key_Return);
    QTRY_VERIFY(!open());
    ASSERT_EQ(activated.count(), 1);
    EXPECT_EQ(activated.first().first().toInt(), 0);
    EXPECT_EQ(enter.count(), 0);

    // On the closed box Return is the window's OK key.
    QTest::keyClick(window, Qt::Key_Return);
    EXPECT_EQ(enter.count(), 1);
    EXPECT_EQ(activated.count(), 1);
    EXPECT_FALSE(open());
    EXPECT_EQ(combo->property("currentIndex").toInt(), 0);
}

TEST_F(ComboBox, arrowsStopAtTheEndsAndDoNothingOnAClosedBox)
{
    // On the closed box the arrows must neither change the choice nor open the list, so a stray
    // key press alters nothing.
    QTest::keyClick(window, Qt::Key_Down);
    QTest::keyClick(window, Qt::Key_Up);
    EXPECT_EQ(combo->property("currentIndex").toInt(), 0);
    EXPECT_FALSE(open());

    QTest::keyClick(window, Qt::Key_Space);
    QTRY_VERIFY(open());
    QTest::keyClick(window, Qt::Key_Up);
    EXPECT_EQ(list()->property("currentIndex").toInt(), 0);
    // Six presses in a list of four rows would run past the end; the highlight must stay at index
    // 3 and not wrap to the first row.
    for (int i = 0; i < 6; ++i)
        QTest::keyClick(window, Qt::Key_Down);
    EXPECT_EQ(list()->property("currentIndex").toInt(), 3);
    // Key_Enter is the key of the number pad, and it commits in the same way as Return does.
    QTest::keyClick(window, Qt::Key_Enter);
    QTRY_VERIFY(!open());
    EXPECT_EQ(combo->property("currentIndex").toInt(), 3);
}

TEST_F(ComboBox, stringRowsShowTheStringsAndThePopupKeepsItsMinimumWidth)
{
    // A text role does not stop plain strings from showing as themselves.
    combo->setProperty("textRole", "name");
    QTest::keyClick(window, Qt::Key_Space);
    QTRY_VERIFY(open());
    // The box is 100 wide, but the popup asks for at least 220, so the list is wider than the box
    // it belongs to.
    EXPECT_DOUBLE_EQ(popup->property("width").toReal(), 220);
    QStringList texts;
    for (auto* text : findItems(list(), "comboRowText"))
        texts << text->property("text").toString();
    // Sorted because the order in which items are found in the tree need not be the order of the
    // rows.
    texts.sort();
    EXPECT_EQ(texts, QStringList({"four", "one", "three", "two"}));
    EXPECT_EQ(callQml(combo, "indexOfValue", {QString("three")}).toInt(), 2);
    // A value that is not in the model gives -1, not the current row.
    EXPECT_EQ(callQml(combo, "indexOfValue", {QString("five")}).toInt(), -1);
    expectNoWarnings();
}

TEST_F(ComboBox, aClickOnARowChoosesItAndCloses)
{
    QSignalSpy activated(combo, SIGNAL(activated(int)));
    QTest::keyClick(window, Qt::Key_Space);
    QTRY_VERIFY(open());
    QQuickItem* rowText = nullptr;
    // The row is picked by its text, so the click lands on "four" wherever the list has placed it.
    for (auto* text : findItems(list(), "comboRowText"))
        if (text->property("text").toString() == "four")
            rowText = text;
    ASSERT_NE(rowText, nullptr);
    clickItem(rowText);
    QTRY_VERIFY(!open());
    EXPECT_EQ(combo->property("currentIndex").toInt(), 3);
    ASSERT_EQ(activated.count(), 1);
    EXPECT_EQ(activated.first().first().toInt(), 3);
}

TEST_F(Controls, comboListNearTheBottomIsShiftedUpToEndAtTheWindowEdge)
{
    // A number as model gives that many rows. The box sits at y 330 in a window 400 high, so at
    // most 70 pixels remain below it, far too few for six rows.
    ASSERT_TRUE(host(R"(
    CustomComboBox {
      objectName: "combo"
      y: 330; width: 120
      model: 6
    }
)",
                     400, 400));
    QQuickItem* combo = item("combo");
    QQuickItem* control = combo->property("comboControl").value<QQuickItem*>();
    control->forceActiveFocus();
    QTest::keyClick(window, Qt::Key_Space);
    auto* popup = combo->property("choices").value<QQuickItem*>();
    QObject* popupObject = combo->property("choices").value<QObject*>();
    QTRY_VERIFY(popupObject->property("visible").toBool());
    (void)popup;
    const qreal height = popupObject->property("height").toReal();
    const qreal y = popupObject->property("y").toReal();
    // More than 200 pixels shows that the list was moved and not shortened to the space under the
    // box.
    EXPECT_GT(height, 200);
    // The popup's y counts from the box, so the box's own y is added to get the lower end in the
    // window, which must meet the edge at 400.
    EXPECT_NEAR(combo->y() + y + height, 400, 1.0);
}

// --- two-column list --------------------------------------------------------

TEST_F(Controls, twoColumnListMovesWithTheKeysAndStopsAtTheEnds)
{
    ASSERT_TRUE(host(R"(
    Column {
      FlatButton { objectName: "other"; text: "Other" }
      CustomTwoColumnListView {
        objectName: "list"
        width: 300; height: 200
        model: ListModel {
          ListElement { first: "Desk"; second: "10.0.0.2:53000 UDP" }
          ListElement { first: "Lights"; second: "10.0.0.3:8000 UDP" }
          ListElement { first: "Video"; second: "10.0.0.4:9000 UDP" }
          ListElement { first: "Backup"; second: "10.0.0.5:53000 UDP" }
          ListElement { first: "Spare"; second: "10.0.0.6:53000 UDP" }
        }
      }
    }
)"));
    QQuickItem* list = item("list");
    // Focus starts on another control, so the active focus found after the click must have come
    // from the click on the row.
    item("other")->forceActiveFocus();
    QTRY_COMPARE(list->property("count").toInt(), 5);
    QList<QQuickItem*> firsts = findItems(list, "firstText");
    QQuickItem* third = nullptr;
    // Searched by text because the order of the found items need not follow the model.
    for (auto* text : firsts)
        if (text->property("text").toString() == "Video")
            third = text;
    ASSERT_NE(third, nullptr);
    clickItem(third);
    EXPECT_EQ(list->property("currentIndex").toInt(), 2);
    EXPECT_TRUE(list->hasActiveFocus());
    EXPECT_EQ(rgb(third->property("color")), "#ffffff");
    QTest::keyClick(window, Qt::Key_Down);
    QTest::keyClick(window, Qt::Key_Down);
    EXPECT_EQ(list->property("currentIndex").toInt(), 4);
    // The list has five rows and index 4 is the last, so one more Down must change nothing.
    QTest::keyClick(window, Qt::Key_Down);
    EXPECT_EQ(list->property("currentIndex").toInt(), 4);
    // The text clicked before has lost the highlight and returns from white to its grey; the
    // colour follows the current row, not the last click.
    EXPECT_EQ(rgb(third->property("color")), "#a4a4a4");
    expectNoWarnings();
}

// --- tabs -------------------------------------------------------------------

TEST_F(Controls, tabBarBreaksItsBottomLineUnderTheCurrentTabOnly)
{
    ASSERT_TRUE(host(R"(
    CustomTabBar {
      objectName: "bar"
      width: 500
      currentIndex: 0
      CustomTabButton { objectName: "tab0"; text: "Playlist" }
      CustomTabButton { objectName: "tab1"; text: "Marker List" }
      CustomTabButton { objectName: "tab2"; text: "Mixer"; enabled: false }
    }
)"));
    QQuickItem* bar = item("bar");
    QQuickItem* tab0 = item("tab0");
    QQuickItem* tab1 = item("tab1");
    QQuickItem* left = inner(bar, "openingLineLeft");
    QQuickItem* right = inner(bar, "openingLineRight");
    // The bottom line is made of a left and a right piece with a gap under the current tab. With
    // the first tab current the left piece has no width and the right one starts where the tab
    // ends.
    EXPECT_EQ(left->width(), 0);
    EXPECT_DOUBLE_EQ(right->x(), tab0->width());

    // Widths are kept from before the switch, because the current tab is bold: the wider letters
    // must not change a tab's width, or the tabs would shift at every click.
    const qreal width0 = tab0->width();
    const qreal width1 = tab1->width();
    EXPECT_TRUE(tab0->property("isSelected").toBool());
    EXPECT_TRUE(tab0->property("font").value<QFont>().bold());
    EXPECT_FALSE(tab1->property("font").value<QFont>().bold());

    clickItem(tab1);
    EXPECT_EQ(bar->property("currentIndex").toInt(), 1);
    EXPECT_TRUE(tab1->property("isSelected").toBool());
    EXPECT_TRUE(tab1->property("font").value<QFont>().bold());
    EXPECT_DOUBLE_EQ(tab0->width(), width0);
    EXPECT_DOUBLE_EQ(tab1->width(), width1);
    // After the switch the gap has moved: the left piece runs up to the second tab's x, and the
    // right piece begins at that x plus the tab's width.
    EXPECT_DOUBLE_EQ(left->width(), tab1->x());
    EXPECT_DOUBLE_EQ(right->x(), tab1->x() + tab1->width());

    // Icon silhouettes: white when selected, gray when not, dimgray disabled.
    EXPECT_EQ(rgb(inner(tab1, "tabIcon")->property("overlayColor")), "#ffffff");
    EXPECT_EQ(rgb(inner(tab0, "tabIcon")->property("overlayColor")), "#808080");
    EXPECT_EQ(rgb(inner(item("tab2"), "tabIcon")->property("overlayColor")), "#696969");
    expectNoWarnings();
}

TEST_F(Controls, modeTabShowsItsStripAndLabelColours)
{
    ASSERT_TRUE(host(R"(
    TabBar {
      objectName: "modes"
      ModeTabButton { objectName: "edit"; text: "Music Edit" }
      ModeTabButton { objectName: "score"; text: "Score" }
      ModeTabButton { objectName: "off"; text: "Off"; enabled: false }
    }
)"));
    QQuickItem* edit = item("edit");
    QQuickItem* score = item("score");
    EXPECT_EQ(edit->height(), 35);
    // The TabBar sets no index and starts on its first tab, so edit is white with a visible strip,
    // while the others are grey or, when disabled, dimmer.
    EXPECT_EQ(rgb(childProperty(edit, "modeTabLabel", "color")), "#ffffff");
    EXPECT_EQ(rgb(childProperty(score, "modeTabLabel", "color")), "#808080");
    EXPECT_EQ(rgb(childProperty(item("off"), "modeTabLabel", "color")), "#696969");
    EXPECT_TRUE(childProperty(edit, "modeTabTopStrip", "visible").toBool());
    EXPECT_EQ(rgb(childProperty(edit, "modeTabTopStrip", "color")), "#ffffff");
    EXPECT_FALSE(childProperty(score, "modeTabTopStrip", "visible").toBool());
    clickItem(score);
    // The strip item comes from a plain TabBar, so its currentIndex shows that the mode button
    // passes clicks on to it.
    EXPECT_EQ(item("modes")->property("currentIndex").toInt(), 1);
    expectNoWarnings();
}

// --- progress indicators ----------------------------------------------------

TEST_F(Controls, progressTipAppearsAboveTheCornerRadiusAndRoundsAtTheEnd)
{
    ASSERT_TRUE(host("    FlatProgressBar { objectName: \"progress\"; width: 300; value: 0.02 }"));
    QQuickItem* progress = item("progress");
    QQuickItem* tip = inner(progress, "progressTip");
    // The tip's width follows 64 times the value: 32 at 0.5 and 64 at 1.0. At 0.02 that would be
    // 1.28, less than the corner radius of 3, so no tip is drawn.
    EXPECT_EQ(tip->width(), 0);
    progress->setProperty("value", 1.0);
    EXPECT_EQ(tip->width(), 64);
    EXPECT_EQ(tip->property("radius").toReal(), 3);
    progress->setProperty("value", 0.5);
    EXPECT_EQ(tip->width(), 32);
    // The tip has round corners just at the full end; halfway along the bar it must have a
    // straight edge.
    EXPECT_EQ(tip->property("radius").toReal(), 0);

    // Each new value starts the shading sweep again from the left.
    QObject* stop = progress->findChild<QObject*>("movingStop");
    ASSERT_NE(stop, nullptr);
    // The sweep gets time to pass 0.05 first. The position is then read right after the new value,
    // before the event loop can move it on, so a value below 0.05 can come from a restart alone.
    QTest::qWait(300);
    EXPECT_GT(stop->property("position").toReal(), 0.05);
    progress->setProperty("value", 0.6);
    EXPECT_LT(stop->property("position").toReal(), 0.05);
}

TEST_F(Controls, waitIndicatorFillsOverItsTimeAndHides)
{
    ASSERT_TRUE(host("    WaitIndicator { objectName: \"wait\" }"));
    QQuickItem* wait = item("wait");
    EXPECT_FALSE(wait->isVisible());
    // A time of zero must not show the indicator or start its timer, so a host may pass a wait of
    // no length.
    callQml(wait, "start", {0});
    EXPECT_FALSE(wait->isVisible());
    EXPECT_FALSE(wait->property("timer").value<QObject*>()->property("running").toBool());

    callQml(wait, "start", {0.4});
    EXPECT_TRUE(wait->isVisible());
    QTRY_VERIFY(wait->property("angle").toReal() > 0);
    // The indicator hides itself when its time is over, with a generous limit for slow machines.
    // Progress and angle keep their final values of 1 and 360 and are not reset.
    QTRY_VERIFY_WITH_TIMEOUT(!wait->isVisible(), 2000);
    EXPECT_DOUBLE_EQ(wait->property("progress").toReal(), 1.0);
    EXPECT_DOUBLE_EQ(wait->property("angle").toReal(), 360.0);
}

// --- text field, check box ---------------------------------------------------

TEST_F(Controls, recessedTextInputSelectsAllOnTabAndOffersPasteWithoutSelection)
{
    ASSERT_TRUE(host(R"(
    Column {
      FlatButton { objectName: "before"; text: "Before" }
      RecessedTextInput { objectName: "input"; width: 200; text: "Act One" }
      RecessedTextInput { objectName: "locked"; width: 200; text: "fixed"; editable: false }
    }
)"));
    QQuickItem* input = item("input");
    auto* field = input->property("field").value<QQuickItem*>();
    item("before")->forceActiveFocus();
    // Tab moves from the button to the input and must end in the inner field with its whole text
    // selected. The selection can come after the focus, so it is awaited on its own before typing.
    QTest::keyClick(window, Qt::Key_Tab);
    QTRY_VERIFY(field->hasActiveFocus());
    QTRY_COMPARE(field->property("selectedText").toString(), QString("Act One"));
    // One letter replaces the selected "Act One" completely; without the selection the x would be
    // added to the old text.
    typeText("x");
    EXPECT_EQ(input->property("text").toString(), "x");

    // Right click with nothing selected: Copy and Cut off, Paste on.
    field->setProperty("cursorPosition", 0);
    // Typing left no selection to rely on, but it is cleared explicitly so that the state of the
    // menu's rows has one known cause.
    ASSERT_TRUE(QMetaObject::invokeMethod(field, "deselect"));
    QTest::mouseClick(window, Qt::RightButton, Qt::NoModifier,
                      field->mapToScene(QPointF(20, field->height() / 2)).toPoint());
    QObject* menu = input->findChild<QObject*>("contextMenu");
    ASSERT_NE(menu, nullptr);
    QTRY_VERIFY(menu->property("opened").toBool());
    QStringList enabled;
    // Collects the first three rows as text plus a sign for enabled or not, so that a mismatch
    // shows all names and states in one message.
    for (int i = 0; i < 3; ++i) {
        QQuickItem* row = nullptr;
        // The menu is known here as a plain QObject, so its itemAt is called through the
        // meta-object with the row returned in an argument.
        QMetaObject::invokeMethod(menu, "itemAt", Q_RETURN_ARG(QQuickItem*, row), Q_ARG(int, i));
        ASSERT_NE(row, nullptr);
        enabled << row->property("text").toString() + (row->isEnabled() ? "+" : "-");
    }
    EXPECT_EQ(enabled, QStringList({"Copy-", "Cut-", "Paste+"}));
    QMetaObject::invokeMethod(menu, "close");

    // Not editable: darker background, dimmer text, no menu.
    QQuickItem* locked = item("locked");
    EXPECT_FALSE(locked->property("field").value<QQuickItem*>()->isEnabled());
    EXPECT_NE(rgb(childProperty(locked, "inputBackground", "color")),
              rgb(childProperty(input, "inputBackground", "color")));
    EXPECT_FALSE(childProperty(locked, "contextMenuArea", "enabled").toBool());
    expectNoWarnings();
}

TEST_F(Controls, checkboxLabelIsRichTextInItsColour)
{
    ASSERT_TRUE(host("    Column {\n"
                     "      CustomCheckbox { objectName: \"loop\"; checkboxTextStr: \"Loop\" }\n"
                     "      CustomCheckbox { objectName: \"white\"; checkboxTextStr: \"Loop\"; checkboxTextColor: \"white\" }\n"
                     "    }"));
    // The colour is written into the text as a font tag, so the label has to be read as rich text;
    // the default is the theme's grey, and a given colour is used by its name as is.
    EXPECT_EQ(item("loop")->property("text").toString(), "<font color='#a4a4a4'>Loop</font>");
    EXPECT_EQ(item("white")->property("text").toString(), "<font color='white'>Loop</font>");
    EXPECT_EQ(childProperty(item("loop"), "checkboxLabel", "textFormat").toInt(), 1);  // Text.RichText
}

// --- About popup ------------------------------------------------------------

TEST_F(Controls, aboutPopupShowsTheDefaultVersionAndCentresOnItsWindow)
{
    ASSERT_TRUE(host("    AboutWindow { objectName: \"about\" }", 800, 600));
    QQuickItem* about = item("about");
    QSignalSpy acknowledgements(about, SIGNAL(acknowledgementsClicked()));
    ASSERT_TRUE(QMetaObject::invokeMethod(about, "open"));
    QObject* popup = about->findChild<QObject*>("aboutPopup");
    ASSERT_NE(popup, nullptr);
    // Position and buttons are checked once the popup reports opened, which is after any opening
    // transition.
    QTRY_VERIFY(popup->property("opened").toBool());
    EXPECT_EQ(childProperty(about, "aboutVersion", "text").toString(),
              "Version See Installation File for Version Info");
    EXPECT_EQ(childProperty(about, "aboutVersionIdentifier", "text").toString(), "");
    EXPECT_DOUBLE_EQ(popup->property("width").toReal(), 525);
    // For a window 800 wide and a popup 525 wide, x is 137.5. The height depends on the content,
    // so y is computed from the measured height and may be off by half a pixel.
    EXPECT_DOUBLE_EQ(popup->property("x").toReal(), (800 - 525) * 0.5);
    EXPECT_NEAR(popup->property("y").toReal(), (600 - popup->property("height").toReal()) * 0.5, 0.5);

    clickItem(qobject_cast<QQuickItem*>(about->findChild<QObject*>("acknowledgementsButton")));
    // The acknowledgements button reports by signal and leaves the popup open, as the close button
    // is still clicked after it.
    EXPECT_EQ(acknowledgements.count(), 1);
    clickItem(qobject_cast<QQuickItem*>(about->findChild<QObject*>("closeButton")));
    QTRY_VERIFY(!popup->property("visible").toBool());
    expectNoWarnings();
}

// --- input molecules --------------------------------------------------------

TEST_F(Controls, textInputControlReportsEachEditAndKeepsItsLabel)
{
    ASSERT_TRUE(host("    TextInputControl { objectName: \"name\"; width: 200; text: \"Show name\" }"));
    QQuickItem* control = item("name");
    // In this control text is the label and value is what was typed. The signal counts edits of
    // the field, two for two letters, while the label remains "Show name".
    QSignalSpy changed(control, SIGNAL(textChanged()));
    control->setProperty("hasFocus", true);
    QTRY_VERIFY(control->property("field").value<QQuickItem*>()->hasActiveFocus());
    // If the selection came between the two letters, the b would replace the a and the value would
    // end as "b".
    QTest::qWait(10);  // the field selects its text on focus, one turn of the event loop later
    typeText("ab");
    EXPECT_EQ(changed.count(), 2);
    EXPECT_EQ(control->property("value").toString(), "ab");
    EXPECT_EQ(control->property("text").toString(), "Show name");
    EXPECT_EQ(rgb(control->property("theme").value<QObject*>()->property("default_text_color")), "#a4a4a4");
}

TEST_F(Controls, fileInputControlKeepsItsFolderUrlUntilAFileIsChosen)
{
    ASSERT_TRUE(host("    FileInputControl { objectName: \"file\"; width: 300; nameFilters: [\"WAV Files (*.wav)\", \"All files (*)\"] }"));
    QQuickItem* control = item("file");
    // Before a choice the URL names a folder inside the module while value stays empty, so value
    // and not fileUrl tells whether a file was chosen.
    EXPECT_EQ(control->property("fileUrl").toUrl(),
              QUrl("qrc:/qt/qml/com/brindlewick/vell_ui/qml/molecules/"));
    EXPECT_EQ(control->property("value").toString(), "");
    // The field cannot be typed in, so a path enters through the file choice and not from the
    // keyboard.
    EXPECT_FALSE(control->property("field").value<QQuickItem*>()->isEnabled());
    EXPECT_EQ(control->property("spacing").toInt(), 10);
    EXPECT_EQ(control->property("button").value<QQuickItem*>()->width(), 60);
    EXPECT_EQ(control->property("nameFilters").toStringList().size(), 2);
    expectNoWarnings();
}

TEST_F(Controls, fileAndFolderChoicesBecomeLocalPaths)
{
    ASSERT_TRUE(host("    Column {\n"
                     "      FileInputControl { objectName: \"file\"; width: 300 }\n"
                     "      DirectoryInputControl { objectName: \"folder\"; width: 300 }\n"
                     "    }"));
    QQuickItem* file = item("file");
    QQuickItem* folder = item("folder");
    QSignalSpy fileChanged(file, SIGNAL(textChanged()));
    QSignalSpy folderChanged(folder, SIGNAL(textChanged()));
    // The accept functions are called directly with the URL a dialog would deliver, so no dialog
    // has to be opened in the test.
    callQml(file, "acceptFile", {QUrl("file:///home/sound/My%20Sounds/a.wav")});
    // The file control's value keeps the URL's %20 and loses just the scheme, while the folder
    // control's value below has a real space. Code that uses these values meets two spellings of
    // the same folder.
    EXPECT_EQ(file->property("value").toString(), "/home/sound/My%20Sounds/a.wav");
    EXPECT_EQ(file->property("fileUrl").toUrl(), QUrl("file:///home/sound/My%20Sounds/a.wav"));
    EXPECT_EQ(fileChanged.count(), 1);
    callQml(folder, "acceptFolder", {QUrl("file:///home/sound/My%20Sounds")});
    EXPECT_EQ(folder->property("value").toString(), "/home/sound/My Sounds");
    EXPECT_EQ(folderChanged.count(), 1);
}

}  // namespace
