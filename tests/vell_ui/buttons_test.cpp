// Buttons: colourings and states of the flat button, the bubble button's
// press-and-hold and Return key, the graphic button's sizes and the bubble bar.
#include "hosted_items_fixture.h"

#include <gtest/gtest.h>

#include <QQuickItem>
#include <QSignalSpy>
#include <QTest>

#include <map>
#include <string>

using namespace vell_ui_test;

namespace {

// Adds to the hosted-items fixture a reader for the colour a button's background has at the
// moment, which is where default, cancel, focus, press and disabled states show.
class Buttons : public HostedItemsTest {
protected:
    QString background(QQuickItem* button) { return rgb(childProperty(button, "buttonBackground", "color")); }
};

TEST_F(Buttons, flatButtonColouringsAndTheirDisabledGrey)
{
    ASSERT_TRUE(host("    Column {\n"
                     "      FlatButton { objectName: \"both\"; text: \"OK\"; isDefault: true; isCancel: true }\n"
                     "      FlatButton { objectName: \"cancel\"; text: \"Cancel\"; isCancel: true }\n"
                     "      FlatButton { objectName: \"plain\"; text: \"Plain\" }\n"
                     "      FlatButton { objectName: \"off\"; text: \"Off\"; isDefault: true; enabled: false }\n"
                     "    }"));
    // A button that is both default and cancel takes the default's blue; the cancel red needs
    // isCancel alone.
    EXPECT_EQ(background(item("both")), "#26a5de");
    EXPECT_EQ(background(item("cancel")), "#de2926");
    EXPECT_EQ(background(item("plain")), "#525252");
    // The disabled button is a default one but shows no blue: it uses the plain grey darkened by
    // QColor's factor 125, which divides the brightness by 1.25, so 82 becomes about 66.
    EXPECT_EQ(background(item("off")), QColor("#525252").darker(125).name());
    EXPECT_EQ(rgb(childProperty(item("plain"), "buttonLabel", "color")), "#ffffff");
    EXPECT_DOUBLE_EQ(childProperty(item("off"), "buttonLabel", "opacity").toReal(), 0.3);
}

TEST_F(Buttons, flatButtonWithFocusShowsHoverColourAndNeverWhenDisabled)
{
    ASSERT_TRUE(host("    Column {\n"
                     "      FlatButton { objectName: \"ok\"; text: \"OK\"; isDefault: true }\n"
                     "      FlatButton { objectName: \"off\"; text: \"Off\"; enabled: false }\n"
                     "    }"));
    QQuickItem* ok = item("ok");
    // Keyboard focus alone gives the hover colour, with no pointer over the button. Holding Space
    // then gives the pressed colour, so the check has to come before the key is released.
    ok->forceActiveFocus();
    EXPECT_EQ(background(ok), QColor("#26a5de").lighter(125).name());
    QTest::keyPress(window, Qt::Key_Space);
    EXPECT_EQ(background(ok), QColor("#26a5de").darker(156).name());
    QTest::keyRelease(window, Qt::Key_Space);
    // Asking for focus on the disabled button must leave its dark grey untouched.
    item("off")->forceActiveFocus();
    EXPECT_EQ(background(item("off")), QColor("#525252").darker(125).name());
}

TEST_F(Buttons, flatButtonWithoutImageIsItsLabelPlusTwentyFive)
{
    ASSERT_TRUE(host("    FlatButton { objectName: \"ok\"; text: \"Acknowledgments\" }"));
    QQuickItem* ok = item("ok");
    auto* label = ok->findChild<QQuickItem*>("buttonLabel");
    ASSERT_NE(label, nullptr);
    // The expected width is computed from the label's own width, so the test does not depend on
    // the font installed on the machine.
    EXPECT_DOUBLE_EQ(ok->implicitWidth(), label->implicitWidth() + 25);
    EXPECT_DOUBLE_EQ(ok->implicitHeight(), 25);
    EXPECT_FALSE(ok->property("hasImageSource").toBool());
}

TEST_F(Buttons, bubbleButtonHoldGivesShortPressAndHoldThenStillClicks)
{
    ASSERT_TRUE(host("    BubbleButton { objectName: \"play\"; checkable: true }"));
    QQuickItem* play = item("play");
    EXPECT_EQ(play->width(), 52);
    EXPECT_EQ(play->height(), 52);
    QSignalSpy held(play, SIGNAL(shortPressAndHold()));
    QSignalSpy clicked(play, SIGNAL(clicked()));
    const QPoint centre = play->mapToScene(QPointF(26, 26)).toPoint();

    QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, centre);
    // Waits after a quick click so that a hold timer still running after the release would have
    // time to fire and be counted.
    QTest::qWait(600);
    EXPECT_EQ(held.count(), 0);
    EXPECT_EQ(clicked.count(), 1);

    QTest::mousePress(window, Qt::LeftButton, Qt::NoModifier, centre);
    // Waits for the hold signal while the button is still down. The release afterwards must count
    // as a normal click too, which takes the count from 1 to 2.
    QTRY_COMPARE(held.count(), 1);
    QTest::mouseRelease(window, Qt::LeftButton, Qt::NoModifier, centre);
    EXPECT_EQ(clicked.count(), 2);

    // Return emits clicked() directly and leaves the checked state alone.
    const bool checked = play->property("checked").toBool();
    play->forceActiveFocus();
    QTest::keyClick(window, Qt::Key_Return);
    EXPECT_EQ(clicked.count(), 3);
    EXPECT_EQ(play->property("checked").toBool(), checked);
}

TEST_F(Buttons, bubbleButtonTintAndGlowNeedAnEnabledButton)
{
    ASSERT_TRUE(host("    Column {\n"
                     "      BubbleButton { objectName: \"on\"; toggled: true; colorToggledOn: true; radiant: true }\n"
                     "      BubbleButton { objectName: \"off\"; toggled: true; colorToggledOn: true; radiant: true; enabled: false }\n"
                     "      BubbleButton { objectName: \"untoggled\"; colorToggledOn: true }\n"
                     "    }"));
    // The first two buttons differ in enabled alone, so that is what removes tint and glow. The
    // third has colorToggledOn without toggled, and that is not enough for the tint.
    EXPECT_TRUE(childProperty(item("on"), "toggledTint", "visible").toBool());
    EXPECT_TRUE(childProperty(item("on"), "glow", "visible").toBool());
    EXPECT_FALSE(childProperty(item("off"), "toggledTint", "visible").toBool());
    EXPECT_FALSE(childProperty(item("off"), "glow", "visible").toBool());
    EXPECT_FALSE(childProperty(item("untoggled"), "toggledTint", "visible").toBool());
}

// The glow's lightness changes only while it shows and its host lets it pulse; a
// resting glow keeps its first colour.
TEST_F(Buttons, bubbleButtonGlowPulsesOnlyWhileShownAndAskedTo)
{
    ASSERT_TRUE(host("    Column {\n"
                     "      BubbleButton { objectName: \"shown\"; radiant: true }\n"
                     "      BubbleButton { objectName: \"disabled\"; radiant: true; enabled: false }\n"
                     "      BubbleButton { objectName: \"resting\"; radiant: true; pulsing: false }\n"
                     "    }"));
    // One button that should pulse and two that should not, for different reasons: one is
    // disabled, the other is told to rest by pulsing: false.
    const struct {
        const char* button;
        bool pulses;
    } cases[] = {{"shown", true}, {"disabled", false}, {"resting", false}};
    auto lightness = [&](const char* button) { return childProperty(item(button), "glow", "lightness").toReal(); };
    // The first samples are taken for all buttons before the wait, so a single half second serves
    // every case. A pulsing glow must differ between the two samples, and a resting one must still
    // have its starting lightness and hue.
    std::map<std::string, qreal> before;
    for (const auto& c : cases) before[c.button] = lightness(c.button);
    QTest::qWait(500);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.button);
        EXPECT_EQ(lightness(c.button) != before[c.button], c.pulses);
        if (!c.pulses) {
            EXPECT_DOUBLE_EQ(lightness(c.button), 0.10);
            EXPECT_DOUBLE_EQ(childProperty(item(c.button), "glow", "hue").toReal(), 0.547);
        }
    }
}

TEST_F(Buttons, graphicButtonIsEighteenHighWithoutAnIconAndMovesWhenPressed)
{
    ASSERT_TRUE(host("    Column {\n"
                     "      spacing: 10\n"
                     "      GraphicButton { objectName: \"undo\"; text: \"Undo\"; width: 42 }\n"
                     "      GraphicButton { objectName: \"hidden\"; text: \"Redo\"; imageSource: \"qrc:/images/info_icon.svg\"; showImage: false }\n"
                     "      GraphicButton { objectName: \"vamp\"; text: \"Vamp\"; imageSource: \"qrc:/images/info_icon.svg\" }\n"
                     "    }"));
    // The second button has an image source but showImage is false, so it gets the low height of a
    // button without an icon. The third shows its icon and grows to 64 by 42.
    EXPECT_EQ(item("undo")->height(), 18);
    EXPECT_EQ(item("hidden")->height(), 18);
    QQuickItem* vamp = item("vamp");
    EXPECT_EQ(vamp->height(), 42);
    EXPECT_EQ(vamp->width(), 64);
    QSignalSpy clicked(vamp, SIGNAL(clicked()));
    const QPoint centre = vamp->mapToScene(QPointF(32, 21)).toPoint();
    QTest::mousePress(window, Qt::LeftButton, Qt::NoModifier, centre);
    // The press moves the first child by 2 pixels each way, and the release puts it back at x 0.
    // It is read between press and release, as a complete click would leave nothing to see.
    auto* innerButton = vamp->childItems().value(0);
    ASSERT_NE(innerButton, nullptr);
    EXPECT_EQ(innerButton->x(), 2);
    EXPECT_EQ(innerButton->y(), 2);
    QTest::mouseRelease(window, Qt::LeftButton, Qt::NoModifier, centre);
    EXPECT_EQ(innerButton->x(), 0);
    EXPECT_EQ(clicked.count(), 1);
}

TEST_F(Buttons, bubbleBarWithOneButtonDrawsItsStripOnePixelBeyond)
{
    ASSERT_TRUE(host("    BubbleButtonBar { objectName: \"bar\"; BubbleButton {} }"));
    QQuickItem* bar = item("bar");
    EXPECT_EQ(bar->width(), 52);
    EXPECT_EQ(bar->height(), 52);
    auto* strip = bar->findChild<QQuickItem*>("strip");
    ASSERT_NE(strip, nullptr);
    EXPECT_EQ(strip->x(), 0);
    EXPECT_EQ(strip->y(), 0);
    // The strip is 54 against the bar's 52 in both directions. Its x and y of 0 count from its own
    // parent item.
    EXPECT_EQ(strip->width(), 54);
    EXPECT_EQ(strip->height(), 54);
}

}  // namespace
