// The module's logarithmic volume scale as the volume slider, the plain
// slider's keys and mouse, the dial and the level meter show it.
#include "qml_harness.h"

#include <gtest/gtest.h>

#include <QQuickItem>
#include <QSignalSpy>
#include <QTest>

#include <cmath>
#include <stdexcept>

using namespace vell_ui_test;

namespace {

// The fixture puts four controls in one window, and the tests find them by object name. A fatal
// failure in SetUp() keeps the test body from running, so the bodies can use root and window
// without checking them.
class Sliders : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The tests depend on these numbers: zoom starts in the middle of 1 to 3 with its mark at
        // 1 and no tolerance, and microshift starts at 4 so that a reset to 0 is visible.
        root = harness.createFromData(hostedInWindow(R"(
    Column {
      spacing: 20
      VellCustomVolumeSlider { objectName: "volume"; width: 300 }
      VellCustomSlider { objectName: "zoom"; width: 300; from: 1.0; to: 3.0; zeroMark: 1; snapTolerance: 0; value: 2 }
      VellCustomSlider { objectName: "microshift"; width: 300; from: -10; to: 10; value: 4; showZeroMark: false }
      VellCustomDial { objectName: "pan" }
    }
)"));
        ASSERT_NE(root, nullptr);
        window = QmlHarness::windowOf(root);
        ASSERT_TRUE(harness.showAndActivate(window));
    }
    QQuickItem* item(const char* name) { return qobject_cast<QQuickItem*>(harness.child(root, name)); }
    // Moves a slider or dial as a drag would: value, then moved().
    void moveTo(QQuickItem* control, double value)
    {
        // Setting the property alone is not a user's move. The moved() call has to follow, because
        // the snapping tests read the value after it. Invoking it by name fails the assertion if
        // the control has no such signal.
        control->setProperty("value", value);
        ASSERT_TRUE(QMetaObject::invokeMethod(control, "moved"));
    }
    void typeIntoPopup(QQuickItem* slider, const QString& text)
    {
        // A plain right click opens the value popup, while the same click with Alt resets the
        // slider. mouseClick() takes window coordinates, hence the mapping of the slider's centre
        // to the scene.
        QTest::mouseClick(window, Qt::RightButton, Qt::NoModifier,
                          slider->mapToScene(QPointF(slider->width() / 2, slider->height() / 2)).toPoint());
        auto* input = qobject_cast<QQuickItem*>(harness.child(root, "valueInput"));
        ASSERT_NE(input, nullptr);
        // The key press goes to whichever item has focus, so Return may be sent only once the
        // popup's inner field has it.
        QTRY_VERIFY(input->property("field").value<QQuickItem*>()->hasActiveFocus());
        input->setProperty("text", text);
        QTest::keyClick(window, Qt::Key_Return);
    }

    QmlHarness harness;
    QObject* root = nullptr;
    QQuickWindow* window = nullptr;
};

TEST_F(Sliders, volumeAtFullScaleReadsZeroDecibels)
{
    QQuickItem* volume = item("volume");
    ASSERT_NE(volume, nullptr);
    volume->setProperty("value", 1.0);
    EXPECT_EQ(childProperty(volume, "levelToolTip", "text").toString(), "Value: 0.0 dB");
    QTest::mouseClick(window, Qt::RightButton, Qt::NoModifier,
                      volume->mapToScene(QPointF(volume->width() / 2, volume->height() / 2)).toPoint());
    QTRY_COMPARE(childProperty(root, "valueInput", "text").toString(), QString("0.000"));
    QTest::keyClick(window, Qt::Key_Escape);
    QTRY_VERIFY(!childProperty(root, "valuePopup", "visible").toBool());
    // The scale is position = exp(dB / 25), so 0 dB sits at 1.0, the lower end of -80 dB at about
    // 0.041 and the mark of -6 dB at about 0.787.
    EXPECT_NEAR(volume->property("from").toDouble(), std::exp(-80.0 / 25), 1e-9);
    EXPECT_NEAR(volume->property("zeroMark").toDouble(), std::exp(-6.0 / 25), 1e-9);
    volume->setProperty("value", std::exp(-12.0 / 25));
    EXPECT_EQ(childProperty(volume, "levelToolTip", "text").toString(), "Value: -12.0 dB");
}

TEST_F(Sliders, typedDecibelsSetThePositionAndStayInRange)
{
    QQuickItem* volume = item("volume");
    ASSERT_NE(volume, nullptr);
    // The spy shows that a typed value is announced through moved() just as a drag is, and once
    // per entry.
    QSignalSpy moved(volume, SIGNAL(moved()));

    typeIntoPopup(volume, "-12");
    EXPECT_NEAR(volume->property("value").toDouble(), std::exp(-12.0 / 25), 1e-9);
    EXPECT_EQ(moved.count(), 1);
    EXPECT_FALSE(childProperty(root, "valuePopup", "visible").toBool());

    // Out-of-range entries are clamped, not rejected: -200 ends at the -80 dB position and 3 at
    // the 0 dB position, 1.0. The text that is no number is then checked against that same 1.0.
    typeIntoPopup(volume, "-200");
    EXPECT_NEAR(volume->property("value").toDouble(), std::exp(-80.0 / 25), 1e-9);
    typeIntoPopup(volume, "3");
    EXPECT_DOUBLE_EQ(volume->property("value").toDouble(), 1.0);
    // A text that is no number leaves the value alone.
    typeIntoPopup(volume, "loud");
    EXPECT_DOUBLE_EQ(volume->property("value").toDouble(), 1.0);
}

TEST_F(Sliders, volumeSnapsToMinusSixWithinItsToleranceOnly)
{
    QQuickItem* volume = item("volume");
    ASSERT_NE(volume, nullptr);
    // In positions, -6.5 dB is 0.771, about 0.016 from the mark at 0.787, and snaps. -7.5 dB is
    // 0.741, about 0.046 away, and stays. The tolerance must therefore lie between those two
    // distances.
    moveTo(volume, std::exp(-6.5 / 25));
    EXPECT_NEAR(volume->property("value").toDouble(), 0.7866278611, 1e-9);
    moveTo(volume, std::exp(-7.5 / 25));
    EXPECT_NEAR(volume->property("value").toDouble(), std::exp(-7.5 / 25), 1e-9);
}

TEST_F(Sliders, arrowKeysStepByTheSlidersOwnStepWithinTheRange)
{
    QQuickItem* zoom = item("zoom");
    ASSERT_NE(zoom, nullptr);
    QSignalSpy moved(zoom, SIGNAL(moved()));
    zoom->forceActiveFocus();
    // From 2, Left stops at the lower end 1, and a single Right then crosses the whole range to 3.
    // Any step of 2 or more gives this, so the pair tests the clamping at both ends as well. The
    // volume slider below moves by 0.01.
    QTest::keyClick(window, Qt::Key_Left);
    EXPECT_DOUBLE_EQ(zoom->property("value").toDouble(), 1.0);
    QTest::keyClick(window, Qt::Key_Right);
    EXPECT_DOUBLE_EQ(zoom->property("value").toDouble(), 3.0);
    EXPECT_EQ(moved.count(), 2);

    QQuickItem* volume = item("volume");
    volume->setProperty("value", 0.5);
    volume->forceActiveFocus();
    QTest::keyClick(window, Qt::Key_Right);
    EXPECT_NEAR(volume->property("value").toDouble(), 0.51, 1e-9);
}

TEST_F(Sliders, zoomWithoutToleranceNeverSnaps)
{
    QQuickItem* zoom = item("zoom");
    // The value is only 0.001 from zoom's mark at 1, so even a small tolerance would pull it back.
    moveTo(zoom, 1.001);
    EXPECT_DOUBLE_EQ(zoom->property("value").toDouble(), 1.001);
}

TEST_F(Sliders, altRightClickResetsWithoutMoved)
{
    QQuickItem* microshift = item("microshift");
    QQuickItem* volume = item("volume");
    ASSERT_TRUE(microshift && volume);
    QSignalSpy moved(microshift, SIGNAL(moved()));
    // The reset goes to 0 although microshift hides its mark, and it stays silent: code that
    // listens only to moved() does not hear of it.
    QTest::mouseClick(window, Qt::RightButton, Qt::AltModifier,
                      microshift->mapToScene(QPointF(150, microshift->height() / 2)).toPoint());
    EXPECT_DOUBLE_EQ(microshift->property("value").toDouble(), 0.0);
    EXPECT_EQ(moved.count(), 0);

    volume->setProperty("value", 0.3);
    QTest::mouseClick(window, Qt::RightButton, Qt::AltModifier,
                      volume->mapToScene(QPointF(150, volume->height() / 2)).toPoint());
    EXPECT_NEAR(volume->property("value").toDouble(), 0.7866278611, 1e-9);
}

TEST_F(Sliders, panDialSnapsToTheCentreWithinAFiftiethOfItsRange)
{
    QQuickItem* pan = item("pan");
    ASSERT_NE(pan, nullptr);
    EXPECT_EQ(pan->width(), 25);
    // Both sides of the centre are tried. 0.08 and -0.09 fall back to 0 while 0.12 stays, which
    // puts the limit between 0.09 and 0.12.
    moveTo(pan, 0.08);
    EXPECT_DOUBLE_EQ(pan->property("value").toDouble(), 0.0);
    moveTo(pan, 0.12);
    EXPECT_DOUBLE_EQ(pan->property("value").toDouble(), 0.12);
    moveTo(pan, -0.09);
    EXPECT_DOUBLE_EQ(pan->property("value").toDouble(), 0.0);
}

class Meter : public ::testing::Test {
protected:
    void SetUp() override
    {
        root = harness.createFromData(hostedInWindow(
            "    VolumeIndicatorSegmented { objectName: \"meter\"; width: 335; height: 20; segments: 10 }"));
        ASSERT_NE(root, nullptr);
        ASSERT_TRUE(harness.showAndActivate(QmlHarness::windowOf(root)));
        meter = qobject_cast<QQuickItem*>(harness.child(root, "meter"));
        ASSERT_NE(meter, nullptr);
    }
    // The lookups throw because gtest's ASSERT macros work only in functions returning void. The
    // exception ends the test as a failure before a null item is used.
    QQuickItem* segment(int index)
    {
        QQuickItem* found = findItem(meter, QString("segment%1").arg(index));
        if (!found)
            throw std::runtime_error("no segment");
        return found;
    }
    QQuickItem* lit(int index)
    {
        // Every segment has a child of this same name, so the search starts from the one segment
        // and not from the meter.
        QQuickItem* found = findItem(segment(index), "litPart");
        if (!found)
            throw std::runtime_error("no lit part");
        return found;
    }
    QString text() { return childProperty(meter, "meterText", "text").toString(); }

    QmlHarness harness;
    QObject* root = nullptr;
    QQuickItem* meter = nullptr;
};

TEST_F(Meter, fullLevelLightsEverySegmentAtZeroDecibels)
{
    meter->setProperty("value", 1.0);
    EXPECT_EQ(text(), "0 dB");
    for (int i = 0; i < 10; ++i) {
        EXPECT_GT(lit(i)->width(), 0) << i;
    }
    // The last segment is lit in part only at the very top, as the fraction
    // reaches its end exactly; all others are full.
    for (int i = 0; i < 9; ++i)
        EXPECT_DOUBLE_EQ(lit(i)->width(), segment(i)->width()) << i;
}

TEST_F(Meter, halfAmplitudeIsMinusSixDecibelsWithSevenSegmentsFullAndOnePartly)
{
    meter->setProperty("value", 0.5);
    EXPECT_EQ(text(), "-6 dB");
    // The value is a linear amplitude: 0.5 is 20 * log10(0.5) = -6.02 dB, and exp(-6.02 / 25)
    // gives 0.786. Over ten segments that is 7.86, so seven are full and the eighth is lit for
    // most of its width.
    EXPECT_NEAR(meter->property("fillFraction").toDouble(), 0.786, 0.001);
    for (int i = 0; i < 7; ++i)
        EXPECT_DOUBLE_EQ(lit(i)->width(), segment(i)->width()) << i;
    EXPECT_GT(lit(7)->width(), 0);
    EXPECT_LT(lit(7)->width(), segment(7)->width());
    EXPECT_EQ(lit(8)->width(), 0);
    EXPECT_EQ(lit(9)->width(), 0);
}

TEST_F(Meter, minusSixtyDecibelsLightsOnlyPartOfTheFirstSegment)
{
    meter->setProperty("value", 0.001);
    EXPECT_EQ(text(), "-60 dB");
    // 0.001 is -60 dB, and exp(-60 / 25) = 0.0907 fills about nine tenths of the first segment.
    EXPECT_NEAR(meter->property("fillFraction").toDouble(), 0.0907, 0.0001);
    EXPECT_GT(lit(0)->width(), 0);
    EXPECT_LT(lit(0)->width(), segment(0)->width());
    for (int i = 1; i < 10; ++i)
        EXPECT_EQ(lit(i)->width(), 0) << i;
}

TEST_F(Meter, silenceShowsMinusInfinityAndNothingLit)
{
    // Zero has no finite logarithm, so both the text and the fill need their own answer here.
    meter->setProperty("value", 0.0);
    EXPECT_EQ(text(), "-\u221e dB");
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(lit(i)->width(), 0) << i;
}

TEST_F(Meter, shadeBelongsToTheSegmentFromStartTowardsEndColour)
{
    meter->setProperty("value", 1.0);
    EXPECT_EQ(rgb(lit(0)->property("color")), QColor("green").name());
    const QColor start("green");
    const QColor end("lightgreen");
    const QColor last = lit(9)->property("color").value<QColor>();
    // The shade is index / count of the way between the two colours. Segment 0 has the start
    // colour exactly and segment 9 of 10 stands at 0.9, so the end colour itself is not reached.
    EXPECT_NEAR(last.redF(), start.redF() + (end.redF() - start.redF()) * 0.9, 0.01);
    EXPECT_NEAR(last.greenF(), start.greenF() + (end.greenF() - start.greenF()) * 0.9, 0.01);
    EXPECT_NEAR(last.blueF(), start.blueF() + (end.blueF() - start.blueF()) * 0.9, 0.01);
    // A segment that is not reached keeps the unlit colour.
    meter->setProperty("value", 0.001);
    EXPECT_EQ(rgb(lit(5)->property("color")), "#444444");
}

}  // namespace
