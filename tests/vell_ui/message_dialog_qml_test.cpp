// The message window on its own: OK and its keys, the two check boxes, the
// Ctrl-held secret box, the type table, the fixed width and a clicked link.
#include "qml_harness.h"

#include <gtest/gtest.h>

#include <QDesktopServices>
#include <QQuickItem>
#include <QSignalSpy>
#include <QTest>

using namespace vell_ui_test;

namespace {

// These tests work the FlatDialogWindow document through clicks, keys and close calls, counting
// accepted and checkboxConfirmed and watching whether the window hides. open() creates it with a
// default heading and message, shows it and keeps the pointer that item() searches below, so it
// comes first in each test. Other tests change properties on the open window and check that size,
// icon and visibility follow. The link test also registers a handler with QDesktopServices, which
// is shared by the whole process and so must be removed again.
class MessageWindow : public ::testing::Test {
protected:
    QQuickWindow* open(const QVariantMap& properties)
    {
        // insert() overwrites equal keys, so a caller's "text" replaces "Message" while an
        // untouched "title" stays "Heading".
        QVariantMap initial{{"title", "Heading"}, {"text", "Message"}};
        initial.insert(properties);
        window = qobject_cast<QQuickWindow*>(harness.createFromUrl(documentUrl("FlatDialogWindow"), initial));
        if (!window) {
            ADD_FAILURE() << "no window";
            return nullptr;
        }
        EXPECT_FALSE(window->isVisible());
        EXPECT_TRUE(harness.showAndActivate(window));
        return window;
    }
    QQuickItem* item(const char* name) { return qobject_cast<QQuickItem*>(harness.child(window, name)); }

    QmlHarness harness;
    QQuickWindow* window = nullptr;
};

TEST_F(MessageWindow, enterWithDoNotShowAgainTickedConfirmsThenAcceptsAndCloses)
{
    ASSERT_TRUE(open({{"showCheckbox", true}}));
    QSignalSpy confirmed(window, SIGNAL(checkboxConfirmed()));
    QSignalSpy accepted(window, SIGNAL(accepted()));

    QQuickItem* box = item("neverShowCheckbox");
    ASSERT_NE(box, nullptr);
    EXPECT_TRUE(box->isVisible());
    clickItem(box);
    EXPECT_TRUE(box->property("checked").toBool());

    // The click moved the focus to the box; keys are handled by the content.
    item("dialogContent")->forceActiveFocus();
    QTest::keyClick(window, Qt::Key_Enter);
    EXPECT_EQ(confirmed.count(), 1);
    EXPECT_EQ(accepted.count(), 1);
    EXPECT_FALSE(window->isVisible());
}

TEST_F(MessageWindow, okWithoutTickOnlyAccepts)
{
    ASSERT_TRUE(open({{"showCheckbox", true}}));
    QSignalSpy confirmed(window, SIGNAL(checkboxConfirmed()));
    QSignalSpy accepted(window, SIGNAL(accepted()));
    // The box is on offer but unticked, so accepting must not report a confirmation.
    clickItem(item("okButton"));
    EXPECT_EQ(confirmed.count(), 0);
    EXPECT_EQ(accepted.count(), 1);
    EXPECT_FALSE(window->isVisible());
}

TEST_F(MessageWindow, titleBarCloseEmitsNothing)
{
    ASSERT_TRUE(open({{"showCheckbox", true}}));
    QSignalSpy confirmed(window, SIGNAL(checkboxConfirmed()));
    QSignalSpy accepted(window, SIGNAL(accepted()));
    // The box is ticked first, as an unticked one would send no confirmation on any path and the
    // check below would prove nothing.
    clickItem(item("neverShowCheckbox"));
    window->close();
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(confirmed.count(), 0);
    EXPECT_EQ(accepted.count(), 0);
}

TEST_F(MessageWindow, acknowledgementHoldsOkButNotTheKeys)
{
    ASSERT_TRUE(open({{"acknowledgeCheckbox", true}, {"okCheckboxString", "I understand"}}));
    QQuickItem* ok = item("okButton");
    QQuickItem* acknowledge = item("acknowledgeCheckbox");
    ASSERT_TRUE(ok && acknowledge);
    EXPECT_TRUE(acknowledge->isVisible());
    EXPECT_TRUE(acknowledge->property("text").toString().contains("I understand"));
    EXPECT_FALSE(ok->isEnabled());
    clickItem(acknowledge);
    EXPECT_TRUE(ok->isEnabled());
    // The second click unticks the box, which shows that OK follows it both ways and leaves it
    // unticked for the key test below.
    clickItem(acknowledge);
    EXPECT_FALSE(ok->isEnabled());

    QSignalSpy accepted(window, SIGNAL(accepted()));
    item("dialogContent")->forceActiveFocus();
    // Escape accepts here, and does so while OK is disabled: the acknowledgement holds back the
    // button but not the keys.
    QTest::keyClick(window, Qt::Key_Escape);
    EXPECT_EQ(accepted.count(), 1);
    EXPECT_FALSE(window->isVisible());
}

TEST_F(MessageWindow, secretBoxShowsOnlyWhileCtrlIsHeldAndItsTickCountsAfterRelease)
{
    ASSERT_TRUE(open({{"makeNeverShowSecret", true}}));
    QQuickItem* box = item("neverShowCheckbox");
    ASSERT_NE(box, nullptr);
    EXPECT_FALSE(box->isVisible());

    QTest::keyPress(window, Qt::Key_Control, Qt::ControlModifier);
    EXPECT_TRUE(window->property("toggleNeverShowHeld").toBool());
    EXPECT_TRUE(box->isVisible());
    // The tick is set as a property, not by a click, so the focus stays where it was and the
    // following key events still reach the handler.
    box->setProperty("checked", true);
    QTest::keyRelease(window, Qt::Key_Control, Qt::NoModifier);
    EXPECT_FALSE(window->property("toggleNeverShowHeld").toBool());
    EXPECT_FALSE(box->isVisible());

    // Any key pressed with Ctrl held counts as well.
    QTest::keyPress(window, Qt::Key_A, Qt::ControlModifier);
    EXPECT_TRUE(box->isVisible());
    // QTest releases A with Ctrl held, then Ctrl itself: the box goes with Ctrl.
    QTest::keyRelease(window, Qt::Key_A, Qt::ControlModifier);
    EXPECT_FALSE(box->isVisible());

    QSignalSpy confirmed(window, SIGNAL(checkboxConfirmed()));
    // The box is hidden again by now, but its tick was kept, so Return still reports the
    // confirmation.
    QTest::keyClick(window, Qt::Key_Return);
    EXPECT_EQ(confirmed.count(), 1);
}

TEST_F(MessageWindow, keepsItsWidthAndGrowsInHeightWithALongMessage)
{
    ASSERT_TRUE(open({}));
    EXPECT_EQ(window->width(), 325);
    const int shortHeight = window->height();
    // Sixty copies of 16 characters make 960, far more than one line of a 325 wide window can
    // hold.
    window->setProperty("text", QString("A long message. ").repeated(60));
    // The height is polled because text layout may run only after the property has changed.
    QTRY_VERIFY(window->height() > shortHeight + 100);
    EXPECT_EQ(window->width(), 325);
    // The limits have to move along with the height; if they stayed at the old value they would
    // hold the window at its short size.
    EXPECT_EQ(window->minimumHeight(), window->height());
    EXPECT_EQ(window->maximumHeight(), window->height());

    window->setProperty("largerWindow", true);
    EXPECT_EQ(window->width(), 500);
    EXPECT_EQ(window->minimumWidth(), 500);
    EXPECT_EQ(window->maximumWidth(), 500);
}

TEST_F(MessageWindow, titleIsTheHeadingAndTheWindowTitleStaysUnset)
{
    ASSERT_TRUE(open({}));
    EXPECT_EQ(childProperty(window, "dialogHeading", "text").toString(), "Heading");
    EXPECT_EQ(childProperty(window, "dialogMessage", "text").toString(), "Message");
    // The qualified call reads the title held by QWindow itself, which must stay empty although
    // "title" was among the initial properties and appears as the heading.
    EXPECT_TRUE(window->QWindow::title().isEmpty());
    EXPECT_EQ(window->modality(), Qt::ApplicationModal);
}

// tint is written in lower case with a leading #, because it is compared with the text that
// QColor::name() returns.
struct TypeCase {
    const char* type;
    const char* icon;
    const char* tint;
};

TEST_F(MessageWindow, typeChoosesIconAndTintInAnyCase)
{
    ASSERT_TRUE(open({}));
    // Mixed spellings show that case is ignored. In this window "lock" gets the same result as an
    // unknown type, unlike in the prompt window, which has artwork for it.
    const TypeCase cases[] = {
        {"error", "qrc:/images/error_icon.svg", "#ff5757"},
        {"WARNING", "qrc:/images/warning_icon.svg", "#ffc400"},
        {"Info", "qrc:/images/info_icon.svg", "#00aeef"},
        {"lock", "", "#c0c0c0"},
        {"something", "", "#c0c0c0"},
    };
    for (const auto& c : cases) {
        QVariant icon, tint;
        ASSERT_TRUE(QMetaObject::invokeMethod(window, "getIconFromType", Q_RETURN_ARG(QVariant, icon),
                                              Q_ARG(QVariant, QString::fromLatin1(c.type))));
        ASSERT_TRUE(QMetaObject::invokeMethod(window, "getIconColorFromType", Q_RETURN_ARG(QVariant, tint),
                                              Q_ARG(QVariant, QString::fromLatin1(c.type))));
        EXPECT_EQ(icon.toString(), QString::fromLatin1(c.icon)) << c.type;
        EXPECT_EQ(QColor(tint.toString()).name(), QString::fromLatin1(c.tint)) << c.type;
    }
    // The functions above were called directly; this shows that the visible icon is bound to the
    // type property as well.
    window->setProperty("type", "warning");
    EXPECT_EQ(childProperty(window, "dialogIcon", "source").toUrl(), QUrl("qrc:/images/warning_icon.svg"));
    EXPECT_EQ(childProperty(window, "dialogIcon", "status").toInt(), 1);  // Image.Ready: the artwork exists
}

// Records the links the desktop would open.
class LinkRecorder : public QObject {
    Q_OBJECT
public:
    QList<QUrl> opened;
public slots:
    // QDesktopServices calls this by the name given to setUrlHandler(), so it has to remain a slot
    // taking a single QUrl, and a rename must be made in both places.
    void open(const QUrl& url) { opened << url; }
};

TEST_F(MessageWindow, aClickedLinkGoesToTheDesktopUrlHandler)
{
    LinkRecorder recorder;
    QDesktopServices::setUrlHandler("vell-test", &recorder, "open");
    // Removes the handler on every way out, including an early return from a failed ASSERT. It is
    // declared after recorder and so destroyed before it, which means the handler never outlives
    // its receiver.
    struct Unset {
        ~Unset() { QDesktopServices::unsetUrlHandler("vell-test"); }
    } unset;
    ASSERT_TRUE(open({{"text", "See <a href=\"vell-test://manual\">the manual</a> for more."}}));
    auto* message = item("dialogMessage");
    ASSERT_NE(message, nullptr);

    // Find a point over the link, then click it.
    QPointF linkPoint(-1, -1);
    const qreal y = message->height() / 2;
    // Scans along the middle of the message in steps of 2 pixels and stops at the first x that
    // lies on a link.
    for (int x = 0; x < message->width(); x += 2) {
        QString link;
        QMetaObject::invokeMethod(message, "linkAt", Q_RETURN_ARG(QString, link), Q_ARG(qreal, x), Q_ARG(qreal, y));
        if (!link.isEmpty()) {
            // One pixel further right is a little inside the link instead of on its edge: a hit at
            // 24 gives 25.
            linkPoint = QPointF(x + 1, y);
            break;
        }
    }
    ASSERT_GE(linkPoint.x(), 0) << "no link found in the message";
    // The click is given in window coordinates, so the point is first mapped out of the message
    // item's own.
    QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, message->mapToScene(linkPoint).toPoint());
    QTRY_COMPARE(recorder.opened.size(), 1);
    EXPECT_EQ(recorder.opened.first(), QUrl("vell-test://manual"));
}

}  // namespace

#include "message_dialog_qml_test.moc"
