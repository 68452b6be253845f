// The play button's drawing, read back from the rendered window.
#include "qml_harness.h"

#include <gtest/gtest.h>

#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>

using namespace vell_ui_test;

namespace {

class SfxPlayButtonDrawing : public ::testing::TestWithParam<int> {
protected:
    // Hosts one button of the given size at the window's origin on a black
    // ground, so what the canvas leaves clear reads black.
    void host(int width, int height)
    {
        const QByteArray qml = "import QtQuick\n"
                               "import QtQuick.Window\n"
                               "import com.brindlewick.vell_ui\n"
                               "Window {\n"
                               "  width: 100; height: 100; color: \"black\"\n"
                               "  SfxPlayButton { objectName: \"button\"; width: " + QByteArray::number(width) +
                               "; height: " + QByteArray::number(height) + " }\n"
                               "}\n";
        root = harness.createFromData(qml);
        ASSERT_NE(root, nullptr);
        window = qobject_cast<QQuickWindow*>(root);
        ASSERT_TRUE(harness.showAndActivate(window));
        button = findItem(window->contentItem(), "button");
        ASSERT_NE(button, nullptr);
    }

    // The colour at a point given on the 24-pixel grid, scaled to the button.
    QColor pixelAt(double x24, double y24)
    {
        const double scale = GetParam() / 24.0;
        QImage image;
        // The canvas paints on the next frame after a change.
        for (int attempt = 0; attempt < 5; ++attempt) {
            QTest::qWait(30);
            image = window->grabWindow();
        }
        return image.pixelColor(int(x24 * scale), int(y24 * scale));
    }

    QmlHarness harness;
    QObject* root = nullptr;
    QQuickWindow* window = nullptr;
    QQuickItem* button = nullptr;
};

TEST_P(SfxPlayButtonDrawing, showsTheGreenTriangleThenTheRedSquareAndClearsBetween)
{
    host(GetParam(), GetParam());
    EXPECT_EQ(pixelAt(9, 12).name(), "#008000");
    EXPECT_EQ(pixelAt(16, 8).name(), "#000000");  // inside the square, outside the triangle

    button->setProperty("playing", true);
    EXPECT_EQ(pixelAt(16, 8).name(), "#ff0000");
    EXPECT_EQ(pixelAt(9, 12).name(), "#ff0000");

    button->setProperty("playing", false);
    EXPECT_EQ(pixelAt(16, 8).name(), "#000000") << "no trace of the square";
    EXPECT_EQ(pixelAt(9, 12).name(), "#008000");
}

INSTANTIATE_TEST_SUITE_P(AtTheSizesOfBothOwners, SfxPlayButtonDrawing, ::testing::Values(24, 28));

TEST(SfxPlayButton, handleClickFollowsTheStateOnlyWhenTheButtonManagesIt)
{
    struct Case {
        bool managed;
        bool clicked;
        bool expected;
        int changes;
    };
    const Case cases[] = {{true, true, true, 1}, {true, false, false, 0}, {false, true, false, 0}, {false, false, false, 0}};
    for (const Case& c : cases) {
        QmlHarness harness;
        QObject* item = harness.createFromData(QByteArray("import com.brindlewick.vell_ui\nSfxPlayButton { buttonManagesState: ") +
                                               (c.managed ? "true" : "false") + " }\n");
        ASSERT_NE(item, nullptr);
        QSignalSpy changes(item, SIGNAL(playingChanged()));
        // Twice: the second click with the same state changes nothing more.
        for (int click = 0; click < 2; ++click)
            QMetaObject::invokeMethod(item, "handleClick", Q_ARG(QVariant, c.clicked));
        EXPECT_EQ(item->property("playing").toBool(), c.expected) << "managed " << c.managed << " click " << c.clicked;
        EXPECT_EQ(changes.count(), c.changes);
    }
}

class SfxPlayButtonZeroSize : public SfxPlayButtonDrawing {};

TEST_P(SfxPlayButtonZeroSize, drawsNothing)
{
    const bool zeroWidth = GetParam() == 0;
    host(zeroWidth ? 0 : 24, zeroWidth ? 24 : 0);
    QTest::qWait(60);
    const QImage image = window->grabWindow();
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 30; ++x)
            ASSERT_EQ(image.pixelColor(x, y).name(), "#000000") << x << "," << y;
}

INSTANTIATE_TEST_SUITE_P(WidthOrHeight, SfxPlayButtonZeroSize, ::testing::Values(0, 1));

}  // namespace
