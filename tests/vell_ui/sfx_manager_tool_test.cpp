// The SFX manager window driven as a host drives it: created through a
// controller from its resource URL, models set, signals connected by their
// signature strings, then mouse and keys on the offscreen window.
#include "qml_controller.h"
#include "qml_harness.h"
#include "sfx_host_models.h"

#include <gtest/gtest.h>

#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>

#include <functional>
#include <memory>

using namespace vell_ui_test;

namespace {

// Builds rows "src0", "src1" and so on, with ids that match the row numbers so that expected
// signals can be read off directly.
QList<QVariantMap> sources(int count)
{
    QList<QVariantMap> rows;
    for (int i = 0; i < count; ++i)
        rows << QVariantMap{{"sfxid", QString("src%1").arg(i)}, {"displayname", QString("Source %1").arg(i)}};
    return rows;
}

// Builds rows "Q0", "Q1" and so on, all marked ready; a test that needs a row that is not ready
// changes it in the model.
QList<QVariantMap> instances(int count)
{
    QList<QVariantMap> rows;
    for (int i = 0; i < count; ++i)
        rows << QVariantMap{{"eventId", QString("Q%1").arg(i)}, {"summary", QString("Instance %1").arg(i)},
                            {"isReady", true}};
    return rows;
}

// Public, so that the action table below can drive it.
class SfxManager : public ::testing::Test {
public:
    // Only fills the models. The window is left to open, so a test can change rows first and see
    // how the window starts with them.
    void SetUp() override
    {
        sourceModel.setRows(sources(3));
        instanceModel.setRows(instances(3));
    }

    // Creates the window as a program controller would and connects every
    // signal of the host contract by its signature.
    void open(bool sourcesFirst = true)
    {
        controller = std::make_unique<vell::qt::QmlController>(&harness.engine(), documentUrl("SfxManagerTool"),
                                                               nullptr, true);
        window = qobject_cast<QQuickWindow*>(controller->GetQmlObject());
        ASSERT_NE(window, nullptr);
        // The signals are connected before the models are set, because setting the sources already
        // emits soundEffectSelected(0), which tests look for in the log.
        const char* signalsAndSlots[][2] = {
            {SIGNAL(playSfx(QString)), SLOT(playSfx(QString))},
            {SIGNAL(stopSfx(QString)), SLOT(stopSfx(QString))},
            {SIGNAL(soundEffectSelected(QVariant)), SLOT(soundEffectSelected(QVariant))},
            {SIGNAL(playStateUpdated()), SLOT(playStateUpdated())},
            {SIGNAL(addSoundEffectInstanceClicked(QString)), SLOT(addSoundEffectInstanceClicked(QString))},
            {SIGNAL(editSoundEffectInstanceClicked(QString)), SLOT(editSoundEffectInstanceClicked(QString))},
            {SIGNAL(deleteSoundEffectInstanceClicked(QString)), SLOT(deleteSoundEffectInstanceClicked(QString))},
            {SIGNAL(requestClose()), SLOT(requestClose())},
        };
        for (const auto& pair : signalsAndSlots)
            ASSERT_TRUE(controller->ConnectQmlSignal(pair[0], &log, pair[1])) << pair[0];
        // The order decides the initial instance selection. Selecting a source clears the selected
        // instance, so sources set last leave none selected, while instances set last leave "Q0"
        // selected.
        if (sourcesFirst) {
            window->setProperty("availableSoundEffectsModel", QVariant::fromValue<QObject*>(&sourceModel));
            window->setProperty("soundEffectInstancesModel", QVariant::fromValue<QObject*>(&instanceModel));
        } else {
            window->setProperty("soundEffectInstancesModel", QVariant::fromValue<QObject*>(&instanceModel));
            window->setProperty("availableSoundEffectsModel", QVariant::fromValue<QObject*>(&sourceModel));
        }
        ASSERT_TRUE(harness.showAndActivate(window));
        QCoreApplication::processEvents();
    }

    QString selectedInstance() const { return window->property("selectedSfxInstanceEventId").toString(); }
    QStringList playing() const { return window->property("playing").toStringList(); }
    bool enabled(const char* button) { return childProperty(window, button, "enabled").toBool(); }
    QQuickItem* item(const char* name) { return findItem(window->contentItem(), name); }

    // Finds a row by its index property, since all rows share one object name. The list keeps
    // items only for rows in or near the view, so a row scrolled far away counts as a failure and
    // gives null.
    QQuickItem* instanceRow(int row)
    {
        for (QQuickItem* candidate : findItems(window->contentItem(), "instanceRow")) {
            if (candidate->property("index").toInt() == row)
                return candidate;
        }
        ADD_FAILURE() << "no instance row " << row;
        return nullptr;
    }
    QQuickItem* sourceRow(int row)
    {
        for (QQuickItem* candidate : findItems(window->contentItem(), "sourceRow")) {
            if (candidate->property("index").toInt() == row)
                return candidate;
        }
        ADD_FAILURE() << "no source row " << row;
        return nullptr;
    }
    // Searches below one row only, because every row repeats the same part names.
    QQuickItem* rowPart(QQuickItem* row, const char* name) { return findItem(row, name); }

    // A point 30 percent across the row and 20 pixels down, in window coordinates. In a row 400
    // wide that is 120 from its left edge.
    QPoint selectPoint(int row)
    {
        QQuickItem* target = instanceRow(row);
        return target ? target->mapToScene(QPointF(target->width() * 0.3, 20)).toPoint() : QPoint();
    }
    void clickPlay(int row) { clickItem(rowPart(instanceRow(row), "instancePlayButton")); }
    void clickSelect(int row) { QTest::mouseClick(window, Qt::LeftButton, {}, selectPoint(row)); }
    // The single click comes first, as with a real mouse, so an unselected row is selected before
    // the double click acts on it. The point is worked out again for the second event in case the
    // row has moved.
    void doubleClickSelect(int row)
    {
        QTest::mouseClick(window, Qt::LeftButton, {}, selectPoint(row));
        QTest::mouseDClick(window, Qt::LeftButton, {}, selectPoint(row));
    }
    // Plays the host's part when a sound ends, by calling the window's own function. The argument
    // type given here has to match that function's parameter.
    void finished(const QString& id)
    {
        QMetaObject::invokeMethod(window, "sfxFinished", Q_ARG(QString, id));
    }

    // The harness, models and log are declared before the controller, so they are still alive
    // while it is destroyed.
    QmlHarness harness;
    RoleListModel sourceModel{{"sfxid", "displayname"}};
    RoleListModel instanceModel{{"eventId", "summary", "isReady"}};
    SignalLog log;
    std::unique_ptr<vell::qt::QmlController> controller;
    QQuickWindow* window = nullptr;
};

TEST_F(SfxManager, filledModelsSelectTheFirstSourceAndTheFirstInstanceUnlessALaterSourceSelectionClearsIt)
{
    open(/*sourcesFirst=*/true);
    // Only the presence of the signal is checked, as opening the window may log others too.
    EXPECT_TRUE(log.entries.contains("soundEffectSelected(0)")) << log.entries.join(' ').toStdString();
    EXPECT_EQ(window->property("selectedSfxEffectId").toString(), "src0");
    EXPECT_EQ(selectedInstance(), "Q0");
    EXPECT_EQ(window->title(), "SFX Manager");
    // Binding errors and the like reach the harness as engine warnings, so an empty list shows
    // that the document loads and binds without any.
    EXPECT_TRUE(harness.warnings().isEmpty()) << harness.warnings().join('\n').toStdString();
}

TEST_F(SfxManager, instancesSetBeforeSourcesLoseTheirSelectionToTheSourceSelection)
{
    open(/*sourcesFirst=*/false);
    EXPECT_TRUE(log.entries.contains("soundEffectSelected(0)"));
    EXPECT_EQ(selectedInstance(), "");
    // Edit depends on a selected instance and create on a selected source, so here only create is
    // available.
    EXPECT_FALSE(enabled("editButton"));
    EXPECT_TRUE(enabled("addButton"));
}

// One row per action: what the host sees, in order.
struct ActionCase {
    const char* name;
    // Optional preparation, null when the action starts from the freshly opened window. Its
    // signals are cleared from the log before act runs.
    std::function<void(SfxManager&)> setUp;
    std::function<void(SfxManager&)> act;
    QStringList expected;
};

// The parameter is an index into the table of actionCase, which also supplies the test names.
class SfxManagerActions : public SfxManager, public ::testing::WithParamInterface<int> {};

// Returns one row of the table, which is built on the first call. The index is not checked, so it
// must lie below kActionCount.
const ActionCase& actionCase(int index)
{
    static const ActionCase cases[] = {
        {"playButtonOfAnInstanceNotPlaying", nullptr, [](SfxManager& t) { t.clickPlay(1); },
         {"playSfx(Q1)", "playStateUpdated()"}},
        {"playButtonOfAPlayingInstance", [](SfxManager& t) { t.clickPlay(1); },
         [](SfxManager& t) { t.clickPlay(1); }, {"stopSfx(Q1)", "playStateUpdated()"}},
        {"createButton", nullptr, [](SfxManager& t) { clickItem(t.item("addButton")); },
         {"add(src0)", "playStateUpdated()"}},
        {"doubleClickOnASourceRow", nullptr,
         [](SfxManager& t) {
             QQuickItem* row = t.sourceRow(2);
             const QPoint at = row->mapToScene(QPointF(20, 20)).toPoint();
             // The single click selects the source and logs soundEffectSelected(2). The double
             // click then asks for a new instance of that source.
             QTest::mouseClick(t.window, Qt::LeftButton, {}, at);
             QTest::mouseDClick(t.window, Qt::LeftButton, {}, at);
         },
         {"soundEffectSelected(2)", "add(src2)", "playStateUpdated()"}},
        {"spaceOnTheSourceList", nullptr,
         [](SfxManager& t) {
             t.item("availableSoundEffectsListView")->forceActiveFocus();
             QTest::keyClick(t.window, Qt::Key_Space);
         },
         {"add(src0)", "playStateUpdated()"}},
        {"editButton", nullptr, [](SfxManager& t) { clickItem(t.item("editButton")); },
         {"stopSfx(Q0)", "edit(Q0)", "playStateUpdated()"}},
        {"spaceOnTheInstanceList", nullptr,
         [](SfxManager& t) {
             // Space on this list acts like the edit button on the selected instance: it is
             // stopped first and then edited.
             t.item("soundEffectInstancesListView")->forceActiveFocus();
             QTest::keyClick(t.window, Qt::Key_Space);
         },
         {"stopSfx(Q0)", "edit(Q0)", "playStateUpdated()"}},
        {"doubleClickOnTheSelectedInstanceRow", nullptr, [](SfxManager& t) { t.doubleClickSelect(0); },
         {"stopSfx(Q0)", "edit(Q0)"}},
        {"doubleClickOnAnUnselectedInstanceRow", nullptr, [](SfxManager& t) { t.doubleClickSelect(2); },
         {"playStateUpdated()", "playStateUpdated()", "stopSfx(Q2)", "edit(Q2)"}},
        {"doubleClickWhileSomethingPlaysOnlySelects", [](SfxManager& t) { t.clickPlay(1); },
         [](SfxManager& t) { t.doubleClickSelect(2); }, {"playStateUpdated()", "playStateUpdated()"}},
        {"deleteButton", nullptr, [](SfxManager& t) { clickItem(t.item("deleteButton")); },
         {"stopSfx(Q0)", "delete(Q0)", "playStateUpdated()"}},
        {"clickOnTheSelectedInstanceRowEmitsNothing", nullptr, [](SfxManager& t) { t.clickSelect(0); }, {}},
        {"clickOnAnotherInstanceRow", nullptr, [](SfxManager& t) { t.clickSelect(1); },
         {"playStateUpdated()", "playStateUpdated()"}},
        {"clickOnASourceRow", nullptr,
         [](SfxManager& t) { clickItem(t.rowPart(t.sourceRow(1), "sourceName")); },
         {"soundEffectSelected(1)"}},
        {"hostFinishesAPlayingInstance", [](SfxManager& t) { t.clickPlay(2); },
         [](SfxManager& t) { t.finished("Q2"); }, {"playStateUpdated()"}},
        {"hostFinishesAShownInstanceThatIsNotPlaying", nullptr, [](SfxManager& t) { t.finished("Q1"); },
         {"playStateUpdated()"}},
        {"hostFinishesAnUnknownId", nullptr, [](SfxManager& t) { t.finished("nobody"); }, {}},
        {"closeButton", nullptr, [](SfxManager& t) { clickItem(t.item("closeButton")); }, {"requestClose()"}},
        {"escape", nullptr, [](SfxManager& t) { QTest::keyClick(t.window, Qt::Key_Escape); }, {"requestClose()"}},
        {"returnOnAFocusedButton", nullptr,
         [](SfxManager& t) {
             // Return closes the window even while a button has the focus. Space, in the next
             // case, is the key that presses the button.
             t.item("addButton")->forceActiveFocus();
             QTest::keyClick(t.window, Qt::Key_Return);
         },
         {"requestClose()"}},
        {"spaceOnAFocusedCreateButtonPressesIt", nullptr,
         [](SfxManager& t) {
             t.item("addButton")->forceActiveFocus();
             QTest::keyClick(t.window, Qt::Key_Space);
         },
         {"add(src0)", "playStateUpdated()"}},
        {"closeBoxOfTheWindow", nullptr, [](SfxManager& t) { t.window->close(); }, {"requestClose()"}},
    };
    return cases[index];
}

// Must equal the number of rows in the table. A smaller value would leave the last actions
// untested and a larger one would read past the end.
constexpr int kActionCount = 22;

TEST_P(SfxManagerActions, emitTheirSignalsInOrder)
{
    const ActionCase& action = actionCase(GetParam());
    open();
    if (action.setUp)
        action.setUp(*this);
    // Drops what opening and preparation logged, so that expected lists the signals of the action
    // alone.
    log.entries.clear();
    action.act(*this);
    QCoreApplication::processEvents();
    EXPECT_EQ(log.entries, action.expected) << action.name << ": " << log.entries.join(' ').toStdString();
}

// Row names become part of the test names, so they must be unique and hold only letters and
// digits, as GoogleTest requires.
INSTANTIATE_TEST_SUITE_P(EveryAction, SfxManagerActions, ::testing::Range(0, kActionCount),
                         [](const ::testing::TestParamInfo<int>& info) { return actionCase(info.param).name; });

TEST_F(SfxManager, playingInstancesDisableCreateEditDeleteUntilTheLastEnds)
{
    open();
    EXPECT_TRUE(enabled("addButton"));
    EXPECT_TRUE(enabled("editButton"));
    EXPECT_TRUE(enabled("deleteButton"));
    clickPlay(0);
    clickPlay(1);
    // Ids are listed in the order in which they were started.
    EXPECT_EQ(playing(), (QStringList{"Q0", "Q1"}));
    EXPECT_TRUE(rowPart(instanceRow(0), "instancePlayButton")->property("playing").toBool());
    EXPECT_FALSE(enabled("addButton"));
    EXPECT_FALSE(enabled("editButton"));
    EXPECT_TRUE(enabled("closeButton"));
    // With "Q1" still playing, the create button stays off although the play button of row 0 has
    // already gone back. The buttons depend on the whole list, each row on its own id.
    finished("Q0");
    EXPECT_FALSE(enabled("addButton"));
    EXPECT_FALSE(rowPart(instanceRow(0), "instancePlayButton")->property("playing").toBool());
    finished("Q1");
    EXPECT_TRUE(enabled("addButton"));
    EXPECT_TRUE(enabled("deleteButton"));
}

TEST_F(SfxManager, anEmptySourceListKeepsCreateOffAndSpaceStillAsksWithAnEmptyId)
{
    sourceModel.setRows({});
    open();
    EXPECT_FALSE(enabled("addButton"));
    item("availableSoundEffectsListView")->forceActiveFocus();
    log.entries.clear();
    QTest::keyClick(window, Qt::Key_Space);
    // The key does not go through the create button, so the disabled button does not stop it and
    // the request goes out with an empty id.
    EXPECT_EQ(log.entries, (QStringList{"add()", "playStateUpdated()"}));
}

TEST_F(SfxManager, choosingASourceClearsTheInstanceSelectionAndAClickSelectsItAgain)
{
    open();
    clickItem(rowPart(sourceRow(1), "sourceName"));
    EXPECT_EQ(selectedInstance(), "");
    EXPECT_FALSE(enabled("editButton"));
    // The row that was selected at the start can be selected again, as choosing a source really
    // cleared it.
    clickSelect(0);
    EXPECT_EQ(selectedInstance(), "Q0");
    EXPECT_TRUE(enabled("editButton"));
}

TEST_F(SfxManager, aRowNotReadyRefusesTheMouseButArrowsAndSpaceStillReachIt)
{
    instanceModel.setValue(1, "isReady", false);
    open();
    EXPECT_TRUE(rowPart(instanceRow(1), "notReadyCover")->isVisible());
    log.entries.clear();
    clickSelect(1);
    clickPlay(1);
    doubleClickSelect(1);
    // A single click, the play button and a double click all end at the cover: nothing is emitted
    // and "Q0" stays selected.
    EXPECT_EQ(log.entries, QStringList{});
    EXPECT_EQ(selectedInstance(), "Q0");

    item("soundEffectInstancesListView")->forceActiveFocus();
    // The arrow key moves the selection from "Q0" to the covered row, since the cover stops only
    // the mouse.
    QTest::keyClick(window, Qt::Key_Down);
    EXPECT_EQ(selectedInstance(), "Q1");
    // Moving the selection can log signals of its own, so they are dropped before Space is tested.
    log.entries.clear();
    QTest::keyClick(window, Qt::Key_Space);
    EXPECT_EQ(log.entries, (QStringList{"stopSfx(Q1)", "edit(Q1)", "playStateUpdated()"}));
}

TEST_F(SfxManager, aSoundEndingWhileItsRowIsScrolledAwayStillEnablesTheButtons)
{
    // With 500 rows, row 5 is far outside the view once the list stands at its end.
    instanceModel.setRows(instances(500));
    open();
    clickPlay(5);
    EXPECT_FALSE(enabled("editButton"));
    auto* list = item("soundEffectInstancesListView");
    QMetaObject::invokeMethod(list, "positionViewAtEnd");
    QTest::qWait(100);
    // Proves the precondition: no item shows "Q5" any more, so the end of the sound has to be
    // handled by the window and not by its row.
    for (QQuickItem* row : findItems(window->contentItem(), "instanceRow"))
        ASSERT_NE(row->property("eventId").toString(), "Q5") << "row 5 should be scrolled away";
    log.entries.clear();
    finished("Q5");
    EXPECT_EQ(log.entries, QStringList{"playStateUpdated()"});
    EXPECT_TRUE(playing().isEmpty());
    EXPECT_TRUE(enabled("editButton"));
}

TEST_F(SfxManager, closingWhileInstancesPlayKeepsThemInPlaying)
{
    open();
    clickPlay(2);
    log.entries.clear();
    QTest::keyClick(window, Qt::Key_Return);
    EXPECT_EQ(log.entries, QStringList{"requestClose()"});
    EXPECT_FALSE(window->isVisible());
    // Closing hides the window without sending stopSfx, so the host still has "Q2" running and the
    // window still lists it.
    EXPECT_EQ(playing(), QStringList{"Q2"});
}

TEST_F(SfxManager, summariesAndNamesFromTheHostShowTheirTagsAsText)
{
    // The tags would turn the text bold if it were read as markup, and the 200 letters make it too
    // long for its row, so it is cut short and gets a tool tip.
    instanceModel.setValue(0, "summary", QString("<b>x</b>") + QString(200, QChar('y')));
    sourceModel.setValue(0, "displayname", "<i>kick</i>");
    open();
    QQuickItem* summary = rowPart(instanceRow(0), "instanceSummary");
    EXPECT_EQ(summary->property("textFormat").toInt(), 0 /* Text.PlainText */);
    EXPECT_TRUE(summary->property("truncated").toBool());
    EXPECT_EQ(rowPart(sourceRow(0), "sourceName")->property("textFormat").toInt(), 0);

    // Hover the elided summary: the tool tip shows the whole text, tags included.
    const QPoint over = summary->mapToScene(QPointF(summary->width() / 2, summary->height() / 2)).toPoint();
    // Two moves, the first one pixel lower, so that the second is a real change of position when
    // it arrives over the summary.
    QTest::mouseMove(window, over + QPoint(0, 1));
    QTest::mouseMove(window, over);
    EXPECT_TRUE(findItem(instanceRow(0), "instanceSelectArea")->property("containsMouse").toBool());
    QQuickItem* tipText = nullptr;
    // The tip appears only after a delay, so the search is repeated for up to three seconds. It
    // goes through QObject children because a tool tip is a popup and not an item in the row's
    // visual tree.
    QTest::qWaitFor([&] {
        for (QObject* candidate : instanceRow(0)->findChildren<QObject*>()) {
            if (candidate->inherits("QQuickToolTip") && candidate->property("visible").toBool()) {
                auto* content = qvariant_cast<QQuickItem*>(candidate->property("contentItem"));
                // Comparing the start of the text picks the summary's tip from others that may be
                // visible in the row.
                if (content && content->property("text").toString().startsWith("<b>x</b>"))
                    tipText = content;
            }
        }
        return tipText != nullptr;
    }, 3000);
    ASSERT_NE(tipText, nullptr) << "the tool tip did not show";
    EXPECT_EQ(tipText->property("textFormat").toInt(), 0);
    // The first eight characters are exactly the tagged part, so the tip shows the tags as
    // written.
    EXPECT_EQ(tipText->property("text").toString().left(8), "<b>x</b>");
}

}  // namespace
