// The active-audio list with a host's model: what each row shows, and what a
// click on its bar, button and pin writes to the model or asks of it.
#include "qml_controller.h"
#include "qml_harness.h"
#include "sfx_host_models.h"

#include <gtest/gtest.h>

#include <QQmlExpression>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <cmath>

using namespace vell_ui_test;

namespace {

// Builds one row of the model keyed by role name. Progress is a fraction of the sound's length and
// duration is in seconds, so progress 0.5 with duration 200 stands at 100 seconds.
QVariantMap sound(int id, const QString& name, double progress, double duration, bool playing = false,
                  bool pinned = false)
{
    return {{"id", id},         {"name", name},         {"progress", progress},
            {"duration", duration}, {"isPlaying", playing}, {"isPinned", pinned}};
}

// Holds one window with one list over a host-side model. A test fills the model through open(),
// acts on the rows by player id, and then reads the outcome from the model, from the signal log or
// from the row's own items.
class ActiveAudio : public ::testing::Test {
protected:
    // The ASSERT lines return from open() alone, so the calling test goes on after a failure in
    // here. The default height leaves room for several 40-pixel rows, and the scroll test passes a
    // smaller one.
    void open(const QList<QVariantMap>& rows, int height = 300)
    {
        model.setRows(rows);
        const QByteArray qml = "import QtQuick\n"
                               "import QtQuick.Window\n"
                               "import com.brindlewick.vell_ui\n"
                               "Window {\n"
                               "  width: 320; height: " + QByteArray::number(height) + "\n"
                               "  ActiveAudioList { objectName: \"list\"; anchors.fill: parent }\n"
                               "}\n";
        root = harness.createFromData(qml);
        ASSERT_NE(root, nullptr);
        window = qobject_cast<QQuickWindow*>(root);
        list = findItem(window->contentItem(), "list");
        ASSERT_NE(list, nullptr);
        // The wrapper needs the list item, which exists once the QML is loaded, hence a pointer
        // filled here instead of a plain member. Its connection is made before any click, so the
        // log receives the first setPosition too.
        wrapper = std::make_unique<vell::qt::QmlController>(list, &harness.engine());
        ASSERT_TRUE(wrapper->ConnectQmlSignal(SIGNAL(setPosition(int,double)), &log, SLOT(setPosition(int,double))));
        // The property is handed over as a plain QObject pointer to the fixture's member, so the
        // test and the rows work on the same model and a write from either side is seen by the
        // other.
        list->setProperty("model", QVariant::fromValue<QObject*>(&model));
        ASSERT_TRUE(harness.showAndActivate(window));
        // Handles what is still queued after setting the model and showing the window, before a
        // test starts looking for rows.
        QCoreApplication::processEvents();
    }

    // Looks a row up by the id it shows, not by its position. Null means that no row item with
    // this id exists at the moment, which is what the scrolling test expects for a row far outside
    // the view.
    QQuickItem* row(int playerId)
    {
        for (QQuickItem* candidate : findItems(window->contentItem(), "activeAudioRow")) {
            if (candidate->property("playerId").toInt() == playerId)
                return candidate;
        }
        return nullptr;
    }
    QString text(int playerId, const char* line) { return findItem(row(playerId), line)->property("text").toString(); }
    // The fraction runs from 0 at the left end of the bar to 1 at the right end. The point is
    // rounded to a whole pixel, so the fraction really hit can be off by half a pixel's share of
    // the width; the click test allows 0.003 for this.
    void clickBarAt(int playerId, double fraction)
    {
        QQuickItem* bar = findItem(row(playerId), "playArea");
        const QPointF at = bar->mapToScene(QPointF(bar->width() * fraction, bar->height() / 2));
        QTest::mouseClick(window, Qt::LeftButton, {}, at.toPoint());
    }

    QmlHarness harness;
    ActiveAudioModel model;
    SignalLog log;
    // Declared after the harness and the log, so it is destroyed before them, while the engine and
    // the receiver it was given still exist.
    std::unique_ptr<vell::qt::QmlController> wrapper;
    QObject* root = nullptr;
    QQuickWindow* window = nullptr;
    QQuickItem* list = nullptr;
};

TEST_F(ActiveAudio, rowsShowNameAndTimesAsTheModelHoldsThem)
{
    // 0.5 of 200 seconds is 100 seconds, shown as 1:40 of 3:20. The second row has an empty name
    // and no length, and the third has 4500 seconds, which must stay 75:00 without turning into
    // hours.
    open({sound(1, "Thunder", 0.5, 200), sound(2, "", 0, 0), sound(3, "Long", 0, 75 * 60)});
    EXPECT_EQ(text(1, "nameLine"), "Thunder");
    EXPECT_EQ(text(1, "timeLine"), "1:40 / 3:20");
    EXPECT_EQ(text(2, "nameLine"), "Name not set");
    EXPECT_EQ(text(2, "timeLine"), "0:00 / 0:00");
    EXPECT_EQ(text(3, "timeLine"), "0:00 / 75:00");
    // Both lines inside the 40-pixel row.
    for (const char* line : {"nameLine", "timeLine"}) {
        QQuickItem* item = findItem(row(1), line);
        // The line's rectangle is converted to the row's coordinates, because its own y counts
        // from its direct parent and would not show whether it sticks out of the row.
        const QRectF inRow = item->mapRectToItem(row(1), QRectF(0, 0, item->width(), item->height()));
        EXPECT_GE(inRow.top(), 0) << line;
        EXPECT_LE(inRow.bottom(), 40) << line;
    }
    EXPECT_TRUE(harness.warnings().isEmpty()) << harness.warnings().join('\n').toStdString();
}

TEST_F(ActiveAudio, theTimeLineFollowsTheHostsWritesOfProgressAndDuration)
{
    open({sound(1, "Thunder", 0.5, 200)});
    struct Write {
        const char* role;
        double value;
        const char* expected;
    };
    // The writes build on each other in a single row. 0.504 of 200 is 100.8 and still reads 1:40,
    // while 0.505 reaches 101. Progress 1.0 is still in force when the duration becomes 100, and
    // the 0.25 written after it gives 15.25 seconds of 61, shown as 0:15.
    for (const Write w : {Write{"progress", 0.504, "1:40 / 3:20"}, Write{"progress", 0.505, "1:41 / 3:20"},
                          Write{"progress", 0.0, "0:00 / 3:20"}, Write{"progress", 1.0, "3:20 / 3:20"},
                          Write{"duration", 100, "1:40 / 1:40"}, Write{"progress", 0.25, "0:25 / 1:40"},
                          Write{"duration", 0, "0:00 / 0:00"}, Write{"duration", 61, "0:15 / 1:01"}}) {
        SCOPED_TRACE(std::string(w.role) + " " + std::to_string(w.value));
        model.setValue(0, w.role, w.value);
        EXPECT_EQ(text(1, "timeLine"), w.expected);
    }
}

// The row's formatTime as a caller in QML calls it: whole minutes unpadded,
// seconds in two digits, fractions dropped, no hours field.
TEST_F(ActiveAudio, formatTimeWritesMinutesAndTwoDigitSeconds)
{
    open({sound(1, "Thunder", 0, 200)});
    struct Case {
        const char* time;
        const char* expected;
    };
    // The values sit on both sides of each change of digit: 59.999 must not round up to a minute,
    // 599.5 is 9 minutes and 59 seconds, and 7407 is 123 times 60 plus 27.
    for (const Case c : {Case{"0", "0:00"}, Case{"0.99", "0:00"}, Case{"9.5", "0:09"}, Case{"59.999", "0:59"},
                         Case{"60", "1:00"}, Case{"61", "1:01"}, Case{"599.5", "9:59"}, Case{"600", "10:00"},
                         Case{"3703.4", "61:43"}, Case{"4500", "75:00"}, Case{"7407", "123:27"}}) {
        SCOPED_TRACE(c.time);
        // Evaluated in the row's own context and with the row as scope, so that formatTime
        // resolves as it does for a binding inside the row. The number is pasted in as source
        // text.
        QQmlExpression call(qmlContext(row(1)), row(1), QStringLiteral("formatTime(%1)").arg(QLatin1String(c.time)));
        const QVariant result = call.evaluate();
        // An expression that fails yields an invalid result, so the error is checked separately to
        // show the reason and not just an empty string.
        EXPECT_FALSE(call.hasError()) << call.error().toString().toStdString();
        EXPECT_EQ(result.toString().toStdString(), c.expected);
    }
}

// The played part is drawn from the left edge of the bar to the host's
// fraction (every pixel column it reaches into), as the host's writes move it
// either way.
TEST_F(ActiveAudio, theBarShowsThePlayedPartAsTheHostWritesProgress)
{
    open({sound(1, "Thunder", 0, 200)});
    QQuickItem* bar = findItem(row(1), "playArea");
    // Scene positions are used below as pixel positions in the grabbed image, which holds as long
    // as one scene unit is one image pixel. The samples come from the line one pixel below the
    // bar's top.
    const int left = qRound(bar->mapToScene(QPointF(0, 0)).x());
    const int y = qRound(bar->mapToScene(QPointF(0, 1)).y());
    const int width = int(bar->width());
    // The longest part in the fixed cases is 64.5 pixels, so a bar wider than 100 leaves unplayed
    // columns to compare in those cases.
    ASSERT_GT(width, 100);
    auto columnsAfterWrite = [&](double progress) {
        model.setValue(0, "progress", progress);
        QTest::qWait(20);
        const QImage image = window->grabWindow();
        QList<QRgb> columns;
        for (int x = left; x < left + width; ++x)
            columns << image.pixel(x, y);
        return columns;
    };
    // The two reference colours are taken from the bar itself, empty and full, so a new theme does
    // not break the test. If they were equal the comparison below would prove nothing, hence the
    // assertion.
    const QRgb unplayed = columnsAfterWrite(0).first();
    const QRgb played = columnsAfterWrite(1).last();
    ASSERT_NE(played, unplayed);
    // Whole and part columns, growing and sought back.
    for (const double pixels : {16.0, 15.5, 31.9, 32.0, 40.25, 47.0, 64.5, 63.0, 17.0, 3.4, 0.5, width - 0.5, 0.0}) {
        // Turns a pixel count into the fraction the host would write. For 15.5 pixels the expected
        // count is 16, so columns 0 to 15 are played and column 16 is not; for 0.5 just column 0
        // is.
        const double progress = pixels / width;
        SCOPED_TRACE(pixels);
        const QList<QRgb> columns = columnsAfterWrite(progress);
        const int expectedPlayed = int(std::ceil(pixels));
        for (int x = 0; x < width; ++x) {
            if (columns[x] != (x < expectedPlayed ? played : unplayed)) {
                ADD_FAILURE() << "column " << x << " of " << expectedPlayed << " played columns is "
                              << std::hex << columns[x];
                // One wrong column per case is reported; a misplaced edge would otherwise fill the
                // output with its neighbours.
                break;
            }
        }
    }
}

TEST_F(ActiveAudio, aClickOnTheBarMovesToTheClickedFractionWithTheFirstAndLastSecondSnapped)
{
    struct Case {
        double clickAt;
        double expected;
    };
    // With a duration of 100 seconds one second is 0.01 of the bar. A click at 0.005 is half a
    // second in and goes to the start, 0.995 is half a second before the end and goes to the end,
    // and 0.4 is kept.
    for (const Case c : {Case{0.005, 0.0}, Case{0.995, 1.0}, Case{0.4, 0.4}}) {
        SCOPED_TRACE(c.clickAt);
        // The window is opened for the first case and reused, so later clicks start from the
        // progress that the click before left behind. The log is emptied each time to count one
        // signal per click.
        if (!root)
            open({sound(7, "Rain", 0.2, 100)});
        log.entries.clear();
        clickBarAt(7, c.clickAt);
        EXPECT_NEAR(model.value(0, "progress").toDouble(), c.expected, 0.003);
        ASSERT_EQ(log.entries.size(), 1);
        EXPECT_TRUE(log.entries[0].startsWith("setPosition(7,")) << log.entries[0].toStdString();
        // An entry reads like "setPosition(7,0.4)": the part after the comma is "0.4)", and
        // chopping one character leaves the number.
        EXPECT_NEAR(log.entries[0].section(',', 1).chopped(1).toDouble(), c.expected, 0.003);
    }
}

TEST_F(ActiveAudio, aSoundWithoutDurationIgnoresClicksOnItsBar)
{
    // Without a duration a fraction means no position, so the click must neither change the stored
    // 0.3 nor emit setPosition.
    open({sound(4, "Silence", 0.3, 0)});
    clickBarAt(4, 0.5);
    EXPECT_DOUBLE_EQ(model.value(0, "progress").toDouble(), 0.3);
    EXPECT_TRUE(log.entries.isEmpty());
}

TEST_F(ActiveAudio, theButtonStopsAPlayingSoundAndPlaysAStoppedOne)
{
    open({sound(1, "A", 0.1, 10, /*playing=*/true), sound(2, "B", 0, 10, /*playing=*/false)});
    EXPECT_TRUE(findItem(row(1), "playButton")->property("playing").toBool());
    EXPECT_FALSE(findItem(row(2), "playButton")->property("playing").toBool());
    clickItem(findItem(row(1), "playButton"));
    clickItem(findItem(row(2), "playButton"));
    // Both requests reach the model in click order, and the model merely records them. Its
    // isPlaying roles stay as they were, which the next check relies on.
    EXPECT_EQ(model.calls, (QStringList{"stop(1,false)", "play(2)"}));
    // The host's flag, not the click, changes what the button shows.
    EXPECT_TRUE(findItem(row(1), "playButton")->property("playing").toBool());
    model.setValue(0, "isPlaying", false);
    EXPECT_FALSE(findItem(row(1), "playButton")->property("playing").toBool());
}

TEST_F(ActiveAudio, thePinFlipsTheModelAndItsLookAndShowsTheReleaseImageOnHover)
{
    open({sound(1, "A", 0, 10)});
    QQuickItem* pin = findItem(row(1), "pinArea");
    QQuickItem* image = findItem(row(1), "pinImage");
    EXPECT_TRUE(findItem(row(1), "pinOverlay")->isVisible());
    clickItem(pin);
    EXPECT_TRUE(model.value(0, "isPinned").toBool());
    EXPECT_FALSE(findItem(row(1), "pinOverlay")->isVisible());

    // The pointer first goes to a place below the single row, so that the second move really
    // enters the pin and starts the hover.
    QTest::mouseMove(window, QPoint(200, 200));
    QTest::mouseMove(window, pin->mapToScene(QPointF(24, 24)).toPoint());
    EXPECT_EQ(image->property("source").toUrl().toString(), "qrc:/images/keep_off.svg");
    clickItem(pin);
    EXPECT_FALSE(model.value(0, "isPinned").toBool());
    // The pointer is still over the pin, yet the normal image is back: the release image needs a
    // pinned row as well as the hover.
    EXPECT_EQ(image->property("source").toUrl().toString(), "qrc:/images/keep.svg");
    EXPECT_TRUE(findItem(row(1), "pinOverlay")->isVisible());
    QTest::mouseMove(window, QPoint(200, 200));
    EXPECT_EQ(image->property("source").toUrl().toString(), "qrc:/images/keep.svg");
}

TEST_F(ActiveAudio, rowsAreNarrowerByTheScrollBarAndAPinnedRowScrolledAwayComesBackPinned)
{
    QList<QVariantMap> rows;
    // Sixty rows of 40 pixels need 2400 pixels in a view of 200, so the scroll bar shows and the
    // first row can leave the view completely. Just row 0 starts pinned.
    for (int i = 0; i < 60; ++i)
        rows << sound(i, QString("Sound %1").arg(i), 0, 30, false, i == 0);
    open(rows, 200);
    QQuickItem* scrollBar = findItem(list, "activeAudioScrollBar");
    ASSERT_NE(scrollBar, nullptr);
    ASSERT_TRUE(scrollBar->isVisible());
    EXPECT_DOUBLE_EQ(row(0)->width(), list->width() - scrollBar->width());

    QQuickItem* view = findItem(list, "activeAudioListView");
    QMetaObject::invokeMethod(view, "positionViewAtEnd");
    // Gives the view time to let go of the rows it left behind; row 0 must be gone, not merely out
    // of sight, for the return trip to mean anything.
    QTest::qWait(100);
    EXPECT_EQ(row(0), nullptr) << "row 0 should be scrolled out; contentY " << view->property("contentY").toDouble()
                               << " currentIndex " << view->property("currentIndex").toInt();
    QMetaObject::invokeMethod(view, "positionViewAtBeginning");
    QTest::qWait(30);
    ASSERT_NE(row(0), nullptr);
    // The row item shown now was filled again from the model, so a hidden overlay shows that the
    // pin is read from the role and not remembered by the item.
    EXPECT_FALSE(findItem(row(0), "pinOverlay")->isVisible());
}

}  // namespace
