// The frame every edit tool window shares: a fixed-size modal window, the
// Cancel/OK row with its keys, and the event-id line that copies its id.
#include "hosted_items_fixture.h"

#include <gtest/gtest.h>

#include <QClipboard>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QQuickItem>
#include <QSignalSpy>
#include <QTest>

using namespace vell_ui_test;

namespace {

// Each test builds QML from a source string, either as a window of its own or through host(),
// which wraps it in a themed window that is shown and active. It then reads properties, sends real
// mouse and key events and counts the signals that come back. item() searches below root, so
// host() has to succeed first. GoogleTest makes a new fixture for each test, so harness, root and
// window start afresh, while the clipboard belongs to the whole application and keeps its text
// between tests.
class EditToolFrame : public HostedItemsTest {};

TEST_F(EditToolFrame, windowIsAHiddenModalDialogFixedAtTheSizeItAsksFor)
{
    QObject* tool = harness.createFromData("import QtQuick\nimport com.brindlewick.vell_ui\n"
                                           "EditTool { fixedWidth: 410; fixedHeight: 230 }\n");
    auto* window = qobject_cast<QQuickWindow*>(tool);
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->title(), "Edit Tool");
    EXPECT_EQ(window->modality(), Qt::ApplicationModal);
    EXPECT_TRUE(window->flags() & Qt::Dialog);
    EXPECT_FALSE(window->isVisible());
    EXPECT_FALSE(tool->property("isEdit").toBool());
    EXPECT_EQ(tool->property("eventId").toString(), "");
    // Equal minimum and maximum sizes are what make the window fixed: no other size is left to
    // resize to.
    EXPECT_EQ(window->minimumSize(), QSize(410, 230));
    EXPECT_EQ(window->maximumSize(), QSize(410, 230));

    // Content that grows once the window is shown takes the window with it.
    ASSERT_TRUE(harness.showAndActivate(window));
    tool->setProperty("fixedHeight", 320);
    EXPECT_EQ(window->minimumSize(), QSize(410, 320));
    EXPECT_EQ(window->maximumSize(), QSize(410, 320));
    // The limits follow the property at once, but the real size is polled, since a platform may
    // resize a shown window later.
    EXPECT_TRUE(QTest::qWaitFor([&] { return window->size() == QSize(410, 320); }));
}

TEST_F(EditToolFrame, closingByTitleBarOrCloseCallSendsWindowClosingButHidingDoesNot)
{
    QObject* tool = harness.createFromData("import QtQuick\nimport com.brindlewick.vell_ui\nEditTool {}\n");
    auto* window = qobject_cast<QQuickWindow*>(tool);
    ASSERT_NE(window, nullptr);
    // The string form finds the signal by name at run time; there is only a QObject pointer here,
    // with no C++ class to take a member address from.
    QSignalSpy closing(tool, SIGNAL(windowClosing()));
    ASSERT_TRUE(harness.showAndActivate(window));
    window->setVisible(false);
    EXPECT_EQ(closing.count(), 0);

    // Hiding left the window invisible, so it is shown again to give close() a visible window to
    // act on.
    ASSERT_TRUE(harness.showAndActivate(window));
    QMetaObject::invokeMethod(window, "close");
    EXPECT_EQ(closing.count(), 1);
    EXPECT_FALSE(window->isVisible());
}

// One row of the key table: the focused button, the key pressed, and how often each signal must
// then arrive. {"okButton", Qt::Key_Escape, 0, 1} means that Escape cancels once although OK has
// the focus.
struct ButtonKey {
    const char* focused;  // object name of the button that holds the focus
    Qt::Key key;
    int okays;
    int cancels;
};

// GoogleTest finds this by argument lookup and uses it to describe a parameter; without it the
// struct would be printed as raw bytes.
std::ostream& operator<<(std::ostream& out, const ButtonKey& k)
{
    return out << k.focused << " key " << k.key;
}

// WithParamInterface is added because EditToolFrame already derives from ::testing::Test;
// TestWithParam would bring in a second Test base.
class StandardButtonKeys : public EditToolFrame, public ::testing::WithParamInterface<ButtonKey> {};

TEST_P(StandardButtonKeys, confirmOrCancelWhicheverButtonHasTheFocus)
{
    const ButtonKey k = GetParam();
    ASSERT_TRUE(host("    StandardEditButtons { objectName: \"buttons\"; width: 300 }"));
    QSignalSpy okay(item("buttons"), SIGNAL(okayClicked()));
    QSignalSpy cancel(item("buttons"), SIGNAL(cancelClicked()));
    item(k.focused)->forceActiveFocus();
    QTest::keyClick(window, k.key);
    EXPECT_EQ(okay.count(), k.okays);
    EXPECT_EQ(cancel.count(), k.cancels);
}

// Return and Enter run with Cancel focused and Escape with OK focused, so triggering the focused
// button cannot pass these rows. Space is the opposite: it must press whichever button has the
// focus.
INSTANTIATE_TEST_SUITE_P(EveryKey, StandardButtonKeys,
                         ::testing::Values(ButtonKey{"cancelButton", Qt::Key_Return, 1, 0},
                                           ButtonKey{"cancelButton", Qt::Key_Enter, 1, 0},
                                           ButtonKey{"okButton", Qt::Key_Escape, 0, 1},
                                           ButtonKey{"cancelButton", Qt::Key_Space, 0, 1},
                                           ButtonKey{"okButton", Qt::Key_Space, 1, 0}));

TEST_F(EditToolFrame, standardButtonsAreCancelThenOkEightyWideAtTheRight)
{
    ASSERT_TRUE(host("    StandardEditButtons { objectName: \"buttons\"; width: 300 }"));
    QQuickItem* cancel = item("cancelButton");
    QQuickItem* ok = item("okButton");
    EXPECT_EQ(cancel->property("text").toString(), "Cancel");
    EXPECT_EQ(ok->property("text").toString(), "OK");
    EXPECT_TRUE(ok->property("isDefault").toBool());
    EXPECT_DOUBLE_EQ(cancel->width(), 80);
    EXPECT_DOUBLE_EQ(ok->width(), 80);
    EXPECT_LT(cancel->mapToScene({0, 0}).x(), ok->mapToScene({0, 0}).x());
    // The right edge of OK has to meet the row's width of 300, so the 80 wide button spans 220 to
    // 300.
    EXPECT_DOUBLE_EQ(ok->mapToScene({ok->width(), 0}).x(), 300);

    QSignalSpy okay(item("buttons"), SIGNAL(okayClicked()));
    QSignalSpy cancelled(item("buttons"), SIGNAL(cancelClicked()));
    clickItem(ok);
    clickItem(cancel);
    EXPECT_EQ(okay.count(), 1);
    EXPECT_EQ(cancelled.count(), 1);
}

TEST_F(EditToolFrame, eventIdShowsNoneWhenEmptyAndCopiesWhatItShows)
{
    ASSERT_TRUE(host("    EventIdLabel { objectName: \"idLabel\"; width: 300 }"));
    EXPECT_EQ(childProperty(root, "eventIdCaption", "text").toString(), "Event ID:");
    EXPECT_EQ(childProperty(root, "eventIdField", "text").toString(), "(none)");
    // A different text goes in first, so that reading "(none)" afterwards proves the click wrote
    // it.
    QGuiApplication::clipboard()->setText("before");
    clickItem(item("eventIdField"));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "(none)");

    item("idLabel")->setProperty("value", "VMP-12");
    EXPECT_EQ(childProperty(root, "eventIdField", "text").toString(), "VMP-12");
    clickItem(item("eventIdField"));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "VMP-12");
}

TEST_F(EditToolFrame, copiedNoticeHidesOneSecondAfterTheFirstClickEvenWhenClickedAgain)
{
    ASSERT_TRUE(host("    EventIdLabel { objectName: \"idLabel\"; width: 300; value: \"SKP-3\" }"));
    QQuickItem* notice = item("copiedNotice");
    EXPECT_FALSE(notice->isVisible());
    QElapsedTimer since;
    clickItem(item("eventIdField"));
    // The clock starts after the click returns, so it can read slightly less than the notice's
    // true age; hence a lower bound of 950 rather than 1000.
    since.start();
    EXPECT_TRUE(notice->isVisible());
    QTest::qWait(600);
    clickItem(item("eventIdField"));
    EXPECT_TRUE(notice->isVisible());
    EXPECT_TRUE(QTest::qWaitFor([&] { return !notice->isVisible(); }, 3000));
    // Hidden by the first click's timer, not restarted by the second.
    EXPECT_GE(since.elapsed(), 950);
    // A second click at about 600 ms that restarted a one-second timer would hide the notice near
    // 1600 ms, beyond this limit.
    EXPECT_LT(since.elapsed(), 1500);
}

}  // namespace
