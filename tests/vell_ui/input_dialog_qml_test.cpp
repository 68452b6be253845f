// The prompt window on its own: the confirmation box, the input field's hold
// on OK, the keys, the third button and the title-bar close.
#include "qml_harness.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include <QQuickItem>
#include <QSignalSpy>
#include <QTest>

using namespace vell_ui_test;

namespace {

// These tests work the FlatInputWindow document by keys, clicks and close calls, and check which
// of accepted, cancelled and negated comes out and whether the window hides. open() creates the
// window hidden, applies properties in two stages and shows it; item() then finds its children by
// object name. Spies are attached after open() and before the action they count. The list declared
// here is file-wide because a Qt message handler is a plain function pointer and cannot carry
// state of its own.
QStringList capturedMessages;
void captureMessage(QtMsgType, const QMessageLogContext&, const QString& message) { capturedMessages << message; }

// Sends one key click per character to the window, so the text lands in whichever item has the
// active focus. toLatin1() gives 0 for a character outside Latin-1, so pass only Latin-1 text.
void typeText(QWindow* window, const QString& text)
{
    for (QChar c : text)
        QTest::keyClick(window, c.toLatin1());
}

class PromptWindow : public ::testing::Test {
protected:
    // The initial values are handed over at creation, while the afterwards values are set on the
    // finished object, still before it is shown. setProperty() does not fail the test on an
    // unknown name, it just adds a dynamic property, so spell the keys exactly. Returns null, with
    // a failure recorded, when no window could be created, which is why callers wrap it in
    // ASSERT_TRUE.
    QQuickWindow* open(const QVariantMap& initial, const QVariantMap& afterwards = {})
    {
        window = qobject_cast<QQuickWindow*>(harness.createFromUrl(documentUrl("FlatInputWindow"), initial));
        if (!window) {
            ADD_FAILURE() << "no window";
            return nullptr;
        }
        EXPECT_FALSE(window->isVisible());
        for (auto it = afterwards.begin(); it != afterwards.end(); ++it)
            window->setProperty(it.key().toUtf8(), it.value());
        EXPECT_TRUE(harness.showAndActivate(window));
        return window;
    }
    QQuickItem* item(const char* name) { return qobject_cast<QQuickItem*>(harness.child(window, name)); }

    QmlHarness harness;
    QQuickWindow* window = nullptr;
};

TEST_F(PromptWindow, confirmationHoldsOkAndReturnUntilTicked)
{
    ASSERT_TRUE(open({{"showConfirmation", true}},
                     {{"showInputField", false}, {"confirmationText", "I am sure"}}));
    QSignalSpy accepted(window, SIGNAL(accepted()));
    QQuickItem* ok = item("okButton");
    QQuickItem* box = item("confirmationCheckbox");
    ASSERT_TRUE(ok && box);
    EXPECT_FALSE(ok->isEnabled());
    // Confirmation is on but no preamble text was given, and that alone keeps the preamble hidden.
    EXPECT_FALSE(item("confirmationPreamble")->isVisible());

    // The disabled OK button is not the only guard: Return must be refused as well while the box
    // is unticked.
    QTest::keyClick(window, Qt::Key_Return);
    EXPECT_EQ(accepted.count(), 0);
    EXPECT_TRUE(window->isVisible());

    clickItem(box);
    EXPECT_TRUE(ok->isEnabled());
    // Focus goes back to the content after the click on the box, so that Return reaches the
    // window's own key handling.
    item("inputContent")->forceActiveFocus();
    QTest::keyClick(window, Qt::Key_Return);
    EXPECT_EQ(accepted.count(), 1);
    EXPECT_FALSE(window->isVisible());
}

TEST_F(PromptWindow, preambleShowsOnlyWithConfirmationAndText)
{
    ASSERT_TRUE(open({{"showConfirmation", true}}, {{"confirmationPreamble", "Read this first."}}));
    EXPECT_TRUE(item("confirmationPreamble")->isVisible());
    // The preamble text stays set; only the other half of the condition is taken away.
    window->setProperty("showConfirmation", false);
    EXPECT_FALSE(item("confirmationPreamble")->isVisible());
}

TEST_F(PromptWindow, blankFieldDisablesOkButReturnStillAcceptsTheBlankText)
{
    ASSERT_TRUE(open({{"showConfirmation", false}}));
    QSignalSpy accepted(window, SIGNAL(accepted()));
    QQuickItem* ok = item("okButton");
    EXPECT_FALSE(ok->isEnabled());
    // Three spaces are stored as typed, yet still count as blank for the OK button.
    typeText(window, "   ");
    EXPECT_EQ(window->property("value").toString(), "   ");
    EXPECT_FALSE(ok->isEnabled());
    // Unlike an unticked confirmation box, a blank field does not hold back Return, so the two
    // ways of accepting differ here.
    QTest::keyClick(window, Qt::Key_Return);
    EXPECT_EQ(accepted.count(), 1);
    EXPECT_EQ(window->property("value").toString(), "   ");
}

TEST_F(PromptWindow, typedTextKeepsItsSpacesAndEnablesOk)
{
    ASSERT_TRUE(open({{"showConfirmation", false}}));
    typeText(window, "  take two ");
    // The value is not trimmed: two leading spaces and one trailing space survive.
    EXPECT_EQ(window->property("value").toString(), "  take two ");
    EXPECT_TRUE(item("okButton")->isEnabled());
    QSignalSpy accepted(window, SIGNAL(accepted()));
    clickItem(item("okButton"));
    EXPECT_EQ(accepted.count(), 1);
    EXPECT_FALSE(window->isVisible());
}

TEST_F(PromptWindow, escapeCancelsOrNegatesEvenWhenTheThirdButtonIsHidden)
{
    // showNegateButton is left unset, so the second half shows that escToNegate works without the
    // button on screen.
    ASSERT_TRUE(open({{"showConfirmation", false}}, {{"showInputField", false}}));
    QSignalSpy cancelled(window, SIGNAL(cancelled()));
    QSignalSpy negated(window, SIGNAL(negated()));
    QTest::keyClick(window, Qt::Key_Escape);
    EXPECT_EQ(cancelled.count(), 1);
    EXPECT_FALSE(window->isVisible());

    // Closing only hides the window, so the same object and its spies serve again. That is why
    // cancelled must still read 1 after the second Escape.
    ASSERT_TRUE(harness.showAndActivate(window));
    window->setProperty("escToNegate", true);
    QTest::keyClick(window, Qt::Key_Escape);
    EXPECT_EQ(negated.count(), 1);
    EXPECT_EQ(cancelled.count(), 1);
    EXPECT_FALSE(window->isVisible());
}

TEST_F(PromptWindow, threeButtonsEachCloseWithTheirOwnSignal)
{
    ASSERT_TRUE(open({{"showConfirmation", false}},
                     {{"showInputField", false},
                      {"showNegateButton", true},
                      {"acceptButtonText", "Save and Close"},
                      {"negateButtonText", "Close Without Saving"}}));
    QSignalSpy accepted(window, SIGNAL(accepted()));
    QSignalSpy cancelled(window, SIGNAL(cancelled()));
    QSignalSpy negated(window, SIGNAL(negated()));
    EXPECT_EQ(item("okButton")->property("text").toString(), "Save and Close");
    EXPECT_TRUE(item("okButton")->isEnabled());
    QQuickItem* negate = item("negateButton");
    ASSERT_TRUE(negate->isVisible());
    EXPECT_EQ(negate->property("text").toString(), "Close Without Saving");
    clickItem(negate);
    EXPECT_EQ(negated.count(), 1);
    EXPECT_FALSE(window->isVisible());

    // Each button closes the window, so it has to be shown again before the next click.
    ASSERT_TRUE(harness.showAndActivate(window));
    clickItem(item("cancelButton"));
    EXPECT_EQ(cancelled.count(), 1);
    ASSERT_TRUE(harness.showAndActivate(window));
    clickItem(item("okButton"));
    EXPECT_EQ(accepted.count(), 1);
}

// The unsaved-changes prompt's texts: every button shows its whole text, the three
// stand apart in one row, and all of them lie inside the window.
TEST_F(PromptWindow, buttonsTakeTheWidthOfTheirTextsWithAGapBetweenThem)
{
    ASSERT_TRUE(open({{"showConfirmation", false}},
                     {{"showInputField", false},
                      {"showNegateButton", true},
                      {"acceptButtonText", "Save and Close"},
                      {"cancelButtonText", "Close Without Saving"},
                      {"negateButtonText", "Cancel"}}));
    // Gives the layout time to settle before positions are measured.
    QTest::qWait(50);
    struct Box {
        const char* name;
        QRectF rect;
    };
    std::vector<Box> boxes;
    for (const char* name : {"cancelButton", "okButton", "negateButton"}) {
        QQuickItem* button = item(name);
        ASSERT_TRUE(button && button->isVisible()) << name;
        auto* label = button->findChild<QQuickItem*>("buttonLabel");
        ASSERT_NE(label, nullptr) << name;
        // Builds a rectangle as wide as the laid-out text, not as wide as the label, and moves it
        // into the button's coordinates. A text wider than its button then shows as a left edge
        // below 0 or a right edge past the button's width.
        const QRectF text = label->mapRectToItem(button, QRectF(0, 0, label->property("contentWidth").toReal(), label->height()));
        EXPECT_GE(text.left(), 0.0) << name << " clips its text";
        EXPECT_LE(text.right(), button->width()) << name << " clips its text";
        boxes.push_back({name, button->mapRectToScene(QRectF(0, 0, button->width(), button->height()))});
    }
    // Sorting by left edge lets the loop compare neighbours without fixing the order of the
    // buttons.
    std::sort(boxes.begin(), boxes.end(), [](const Box& a, const Box& b) { return a.rect.left() < b.rect.left(); });
    for (size_t i = 0; i + 1 < boxes.size(); ++i) {
        // The gap runs from one button's right edge to the next one's left edge: a button ending
        // at 100 needs its neighbour to start at 108 or later.
        EXPECT_GE(boxes[i + 1].rect.left() - boxes[i].rect.right(), 8.0)
            << boxes[i].name << " and " << boxes[i + 1].name << " touch or overlap";
        EXPECT_DOUBLE_EQ(boxes[i].rect.top(), boxes[i + 1].rect.top());
    }
    EXPECT_GE(boxes.front().rect.left(), 0.0);
    EXPECT_LE(boxes.back().rect.right(), window->width());
}

TEST_F(PromptWindow, titleBarCloseEmitsNothingAndLogsClosing)
{
    ASSERT_TRUE(open({{"showConfirmation", false}}));
    QSignalSpy accepted(window, SIGNAL(accepted()));
    QSignalSpy cancelled(window, SIGNAL(cancelled()));
    QSignalSpy negated(window, SIGNAL(negated()));
    capturedMessages.clear();
    // The handler is process-wide, so it is swapped in just around close() and the previous one
    // put back before any check can leave the test.
    QtMessageHandler previous = qInstallMessageHandler(captureMessage);
    window->close();
    qInstallMessageHandler(previous);
    EXPECT_FALSE(window->isVisible());
    // contains() on a string list compares whole entries, so one message must be exactly
    // "Closing".
    EXPECT_TRUE(capturedMessages.contains("Closing")) << capturedMessages.join('|').toStdString();
    // Counts cannot be negative, so a sum of 0 means that none of the three signals was sent.
    EXPECT_EQ(accepted.count() + cancelled.count() + negated.count(), 0);
}

TEST_F(PromptWindow, lockTypeHasItsOwnArtworkAndTint)
{
    ASSERT_TRUE(open({{"showConfirmation", false}}, {{"type", "lock"}}));
    EXPECT_EQ(childProperty(window, "inputIcon", "source").toUrl(), QUrl("qrc:/images/lock.svg"));
    EXPECT_EQ(childProperty(window, "inputIcon", "status").toInt(), 1);  // Image.Ready
    QVariant tint;
    // The argument is upper case while the property above was set in lower case, so the lookup
    // must ignore case. Untyped QML functions take and return QVariant, hence the argument types.
    ASSERT_TRUE(QMetaObject::invokeMethod(window, "getIconColorFromType", Q_RETURN_ARG(QVariant, tint),
                                          Q_ARG(QVariant, QStringLiteral("LOCK"))));
    EXPECT_EQ(QColor(tint.toString()).name(), "#aaaaaa");
    EXPECT_EQ(window->width(), 425);
}

}  // namespace
