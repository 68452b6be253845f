// The message and prompt dialogs driven through their controllers, in a real engine with the
// toolkit's own documents.
#include "app_settings.h"
#include "dialog_controller.h"
#include "input_dialog_controller.h"
#include "rich_text.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QPointer>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTextDocument>
#include <QtQml/qqmlextensionplugin.h>
#include "../support/quick_item_helpers.h"

// Pulls the statically linked QML plugin into the test binary. Nothing else here names its
// symbols, so without this the linker could drop it and the engine could not load the module's
// types.
Q_IMPORT_QML_PLUGIN(com_brindlewick_vell_uiPlugin)

namespace {

using vell_test::Child;
using vell_test::Click;

// A plain processEvents() does not reliably run deleteLater() requests made outside an event loop,
// so they are sent explicitly first. The second call then handles events those deletions left
// behind.
void ProcessDeferredDeletes() {
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  QCoreApplication::processEvents();
}

// Types the text into the window's focused item, key by key.
void Type(QWindow* window, const QString& text) {
  // toLatin1() turns characters outside Latin-1 into 0, so the helper suits Latin-1 text only. An
  // item must already have focus, which is why callers click the field first.
  for (const QChar c : text) {
    QTest::keyClick(window, c.toLatin1());
  }
}

// Keys go to the active window, so tests that send input call this first. It returns false on a
// timeout rather than failing by itself; callers wrap it in ASSERT_TRUE.
bool ShowAndActivate(QQuickWindow* window) {
  window->requestActivate();
  const bool ready = QTest::qWaitForWindowExposed(window) && QTest::qWaitForWindowActive(window);
  QTest::qWait(20);  // lets the first layout and focus settle
  return ready;
}

// A real click at the item's centre.
// True when any point of the text item lies on a link.
bool ShowsALink(QQuickItem* text) {
  // Probes a grid of points two pixels apart. An item without a size gives no points and returns
  // false, so the window has to be shown and laid out before a negative result means anything.
  for (int y = 0; y < static_cast<int>(text->height()); y += 2) {
    for (int x = 0; x < static_cast<int>(text->width()); x += 2) {
      QString link;
      // linkAt is invoked by name because the C++ class behind the QML Text item is not public. If
      // the call failed, link would stay empty and count as no link.
      QMetaObject::invokeMethod(text, "linkAt", Q_RETURN_ARG(QString, link), Q_ARG(qreal, x),
                                Q_ARG(qreal, y));
      if (!link.isEmpty()) {
        return true;
      }
    }
  }
  return false;
}

// The fixture gives each test its own engine and settings folder. Its destructor body runs before
// the members are destroyed, so pending deletions of QML objects finish while the engine still
// exists.
class DialogTest : public ::testing::Test {
 protected:
  DialogTest() { engine.addImportPath("qrc:/qt/qml"); }
  ~DialogTest() override { ProcessDeferredDeletes(); }

  // Each call builds a separate object on the same ini file in the temporary folder. A second call
  // therefore shows what was really stored, not what the first object remembers.
  std::shared_ptr<vell::AppSettings> Settings() const {
    return std::make_shared<vell::AppSettings>(std::make_unique<QSettings>(
        folder.filePath(vell::AppSettings::kFileName), QSettings::IniFormat));
  }

  // The flags are positional and easy to mix up: showCheckbox, secret, larger, acknowledge. The
  // fixed type 2 is the "info" type.
  std::unique_ptr<vell::qt::DialogController> Dialog(
      std::shared_ptr<vell::AppSettings> settings, const std::string& name, bool showCheckbox,
      bool secret = false, bool larger = false, bool acknowledge = false,
      const std::string& text = "The show folder was updated.") {
    return std::make_unique<vell::qt::DialogController>(text, "Notice", 2, nullptr, &engine,
                                                        settings, showCheckbox, name, secret,
                                                        larger, acknowledge, "I have read this");
  }

  // Gives null when the root object is missing or is not a window.
  static QQuickWindow* WindowOf(const vell::qt::QmlController& controller) {
    return qobject_cast<QQuickWindow*>(controller.GetQmlObject());
  }

  QTemporaryDir folder;
  QQmlEngine engine;
};

TEST_F(DialogTest, shortFormShowsTitleTextAndTheTypesIcon) {
  struct Case {
    int type;
    QString typeName;
    QString icon;
  };
  // Type 7 has no entry of its own and checks the fallback: an unknown number shows as "info".
  const std::vector<Case> cases = {
      {0, "error", "qrc:/images/error_icon.svg"},
      {1, "warning", "qrc:/images/warning_icon.svg"},
      {2, "info", "qrc:/images/info_icon.svg"},
      {7, "info", "qrc:/images/info_icon.svg"},
  };
  for (const Case& c : cases) {
    // With the trailing arguments left out, both checkboxes must stay hidden and the acknowledge
    // label falls back to "Acknowledge".
    vell::qt::DialogController dialog("Could not reach the server.", "Share Failed", c.type,
                                      nullptr, &engine);
    QQuickWindow* window = WindowOf(dialog);
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->modality(), Qt::ApplicationModal);
    EXPECT_EQ(window->property("title").toString(), "Share Failed");
    EXPECT_EQ(window->property("text").toString(), "Could not reach the server.");
    EXPECT_EQ(window->property("type").toString(), c.typeName);
    EXPECT_EQ(window->property("okCheckboxString").toString(), "Acknowledge");
    EXPECT_EQ(Child(window, "dialogIcon")->property("source").toUrl(), QUrl(c.icon));
    EXPECT_FALSE(Child(window, "neverShowCheckbox")->isVisible());
    EXPECT_FALSE(Child(window, "acknowledgeCheckbox")->isVisible());
  }
}

TEST_F(DialogTest, okClosesTheWindowAndEmitsAcceptedWithoutStoringAnything) {
  auto settings = Settings();
  auto dialog = Dialog(settings, "ClickToolNotification", false);
  QQuickWindow* window = WindowOf(*dialog);
  ASSERT_TRUE(ShowAndActivate(window));
  // accepted is declared in QML and has no C++ member pointer, so the spy needs the string form of
  // SIGNAL.
  QSignalSpy accepted(window, SIGNAL(accepted()));
  Click(Child(window, "okButton"));
  EXPECT_EQ(accepted.count(), 1);
  EXPECT_FALSE(window->isVisible());
  // The file starts empty, so true here also shows that a name with no stored value counts as
  // "show".
  EXPECT_TRUE(settings->ShouldShowDialog("ClickToolNotification"));
}

TEST_F(DialogTest, tickedDoNotShowAgainAndEnterStoresFalseForTheDialogName) {
  {
    // The inner block destroys the dialog and its settings object before the file is read again.
    // Key_Enter is the keypad key; other tests cover Key_Return.
    auto dialog = Dialog(Settings(), "ClickToolNotification", true);
    QQuickWindow* window = WindowOf(*dialog);
    ASSERT_TRUE(ShowAndActivate(window));
    QQuickItem* box = Child(window, "neverShowCheckbox");
    ASSERT_TRUE(box->isVisible());
    Click(box);
    ASSERT_TRUE(box->property("checked").toBool());
    QTest::keyClick(window, Qt::Key_Enter);
    EXPECT_FALSE(window->isVisible());
  }
  // A new settings object on the same file: the choice outlives the run.
  EXPECT_FALSE(Settings()->ShouldShowDialog("ClickToolNotification"));

  // The next dialog of that name stays hidden and unconnected, and goes with its controller.
  auto settings = Settings();
  auto hidden = Dialog(settings, "ClickToolNotification", true);
  QPointer<QQuickWindow> window = WindowOf(*hidden);
  ASSERT_FALSE(window.isNull());
  EXPECT_FALSE(window->isVisible());
  // The stored false is set back to true so that a write by the suppressed dialog would show. If
  // its checkboxConfirmed signal were still connected, the next line would turn the value to false
  // again.
  settings->SetShowDialog("ClickToolNotification", true);
  QMetaObject::invokeMethod(window.data(), "checkboxConfirmed");
  EXPECT_TRUE(settings->ShouldShowDialog("ClickToolNotification"))
      << "a suppressed dialog does not listen to its box";
  // The window may be deleted through deleteLater(), so the queue is flushed before the QPointer
  // is checked. It turns null once the window is destroyed.
  hidden.reset();
  ProcessDeferredDeletes();
  EXPECT_TRUE(window.isNull());
}

TEST_F(DialogTest, closingWithTheTitleBarButtonStoresNothing) {
  auto settings = Settings();
  auto dialog = Dialog(settings, "ClickToolNotification", true);
  QQuickWindow* window = WindowOf(*dialog);
  ASSERT_TRUE(ShowAndActivate(window));
  QSignalSpy accepted(window, SIGNAL(accepted()));
  // The box is ticked but the dialog is not accepted: a tick alone must not reach the settings,
  // only a tick followed by acceptance.
  Click(Child(window, "neverShowCheckbox"));
  window->close();
  EXPECT_FALSE(window->isVisible());
  EXPECT_EQ(accepted.count(), 0);
  EXPECT_TRUE(settings->ShouldShowDialog("ClickToolNotification"));
}

TEST_F(DialogTest, withoutSettingsOrWithoutANameTheBoxStoresNothing) {
  auto settings = Settings();
  struct Case {
    std::shared_ptr<vell::AppSettings> settings;
    std::string name;
  };
  // Each case lacks one half of what storing needs: the first has a name but no settings, the
  // second has settings but an empty name.
  for (const Case& c : {Case{nullptr, "ShowRehearsalNotice"}, Case{settings, ""}}) {
    auto dialog = Dialog(c.settings, c.name, true);
    QQuickWindow* window = WindowOf(*dialog);
    ASSERT_TRUE(ShowAndActivate(window));
    Click(Child(window, "neverShowCheckbox"));
    QTest::keyClick(window, Qt::Key_Return);
    EXPECT_FALSE(window->isVisible());
  }
  EXPECT_TRUE(settings->ShouldShowDialog("ShowRehearsalNotice"));
  // Reads the raw keys because a value saved under an empty or unexpected key would escape the
  // ShouldShowDialog check. QSettings objects on one file within a process see each other's
  // changes at once.
  QSettings raw(folder.filePath(vell::AppSettings::kFileName), QSettings::IniFormat);
  EXPECT_TRUE(raw.allKeys().isEmpty());
}

TEST_F(DialogTest, acknowledgementHoldsOkButNotTheKeys) {
  auto dialog = Dialog(nullptr, "", false, false, true, true);
  QQuickWindow* window = WindowOf(*dialog);
  ASSERT_TRUE(ShowAndActivate(window));
  QQuickItem* ok = Child(window, "okButton");
  QQuickItem* box = Child(window, "acknowledgeCheckbox");
  ASSERT_TRUE(box->isVisible());
  EXPECT_EQ(window->property("okCheckboxString").toString(), "I have read this");
  EXPECT_FALSE(ok->isEnabled());
  Click(box);
  EXPECT_TRUE(ok->isEnabled());
  // The second click unticks the box, so OK is disabled again when Escape is pressed below. Escape
  // still emits accepted, since the acknowledgement gates the button and not the keys.
  Click(box);
  EXPECT_FALSE(ok->isEnabled());

  QSignalSpy accepted(window, SIGNAL(accepted()));
  QTest::keyClick(window, Qt::Key_Escape);
  EXPECT_EQ(accepted.count(), 1);
  EXPECT_FALSE(window->isVisible());
}

TEST_F(DialogTest, secretDoNotShowAgainAppearsWhileCtrlIsHeldAndItsTickCountsAfterRelease) {
  auto settings = Settings();
  // showCheckbox is false and secret is true, so the box starts hidden and appears only through
  // Ctrl.
  auto dialog = Dialog(settings, "ShowRehearsalNotice", false, true, true, false);
  QQuickWindow* window = WindowOf(*dialog);
  ASSERT_TRUE(ShowAndActivate(window));
  QQuickItem* box = Child(window, "neverShowCheckbox");
  EXPECT_FALSE(box->isVisible());
  QTest::keyPress(window, Qt::Key_Control);
  EXPECT_TRUE(box->isVisible());
  // The click carries ControlModifier so that the mouse event agrees with the key still held down.
  Click(box, Qt::ControlModifier);
  EXPECT_TRUE(box->property("checked").toBool());
  QTest::keyRelease(window, Qt::Key_Control);
  EXPECT_FALSE(box->isVisible());
  // The box is hidden again by now, yet its checked state remains and is stored on acceptance.
  Click(Child(window, "okButton"));
  EXPECT_FALSE(settings->ShouldShowDialog("ShowRehearsalNotice"));
}

TEST_F(DialogTest, aLongMessageKeepsTheWidthAndGrowsTheHeight) {
  for (bool larger : {false, true}) {
    auto shortDialog = Dialog(nullptr, "", false, false, larger, false, "Short.");
    std::string words;
    // 120 repeats of 8 characters make 960, far more than fits on one line at either width. The
    // text must wrap, so the height grows while the width stays at 325 or 500.
    for (int i = 0; i < 120; ++i) {
      words += "measure ";
    }
    auto longDialog = Dialog(nullptr, "", false, false, larger, false, words);
    ASSERT_TRUE(ShowAndActivate(WindowOf(*shortDialog)));
    ASSERT_TRUE(ShowAndActivate(WindowOf(*longDialog)));
    const int width = larger ? 500 : 325;
    EXPECT_EQ(WindowOf(*shortDialog)->width(), width);
    EXPECT_EQ(WindowOf(*longDialog)->width(), width);
    EXPECT_GT(WindowOf(*longDialog)->height(), WindowOf(*shortDialog)->height());
  }
}

TEST_F(DialogTest, markupAndALinkInsideAnExceptionTextShowEscaped) {
  const std::string exceptionText =
      "bad <b>header</b> near <a href=\"https://attacker.invalid/\">click me</a>";
  // Only the exception text goes through EscapeOutsideText; RichMessage then wraps the whole and
  // turns the newline into a line break. Escaping after wrapping would show the wrapper's own tags
  // as text.
  auto escaped = std::make_unique<vell::qt::DialogController>(
      vell::qt::RichMessage("The edit log could not be loaded.\n" +
                            vell::qt::EscapeOutsideText(exceptionText)),
      "Edit Log Error", 0, nullptr, &engine);
  ASSERT_TRUE(ShowAndActivate(WindowOf(*escaped)));
  QQuickItem* message = Child(escaped->GetQmlObject(), "dialogMessage");
  ASSERT_NE(message, nullptr);
  EXPECT_FALSE(ShowsALink(message));
  // Finding "&lt;b&gt;" rather than "&amp;lt;b&amp;gt;" shows that the text was escaped exactly
  // once and that RichMessage does not escape again.
  EXPECT_NE(message->property("text").toString().indexOf("&lt;b&gt;header&lt;/b&gt;"), -1);

  // The same text unescaped would have become a live link: the check above can fail.
  auto raw = std::make_unique<vell::qt::DialogController>(
      "The edit log could not be loaded: " + exceptionText, "Edit Log Error", 0, nullptr,
      &engine);
  ASSERT_TRUE(ShowAndActivate(WindowOf(*raw)));
  EXPECT_TRUE(ShowsALink(Child(raw->GetQmlObject(), "dialogMessage")));
}

TEST(RichTextTest, outsideTextIsEscapedAndLineBreaksSurvive) {
  // The input's own ampersand becomes "&amp;" while the entities made for the brackets and quotes
  // stay intact. The newline becomes a "<br>" tag that is not itself escaped.
  EXPECT_EQ(vell::qt::EscapeOutsideText(std::string("a <b> & \"c\"\nd")),
            "a &lt;b&gt; &amp; &quot;c&quot;<br>d");
  EXPECT_EQ(vell::qt::RichMessage(std::string("first\nsecond")), "<qt>first<br>second</qt>");
  // The "<qt>" wrapper makes Qt's format detection choose rich text even when the message has no
  // other tags. Otherwise entities such as "&amp;" could appear literally.
  EXPECT_TRUE(Qt::mightBeRichText(vell::qt::RichMessage(QStringLiteral("plain first line\n&amp;"))));
}

// The prompt.
class InputDialogTest : public DialogTest {
 protected:
  // The callback captures the fixture, which outlives the prompts made in a test body. The default
  // type 1 is "warning".
  std::unique_ptr<vell::qt::InputDialogController> Prompt(bool showConfirmation = false,
                                                          int type = 1) {
    return std::make_unique<vell::qt::InputDialogController>(
        "Name the new edit log version.", "Save Edits", type, nullptr, &engine,
        [this](std::string value) { received.push_back(value); }, showConfirmation);
  }
  // Hides the base version within this fixture, because a prompt hands out its window through
  // GetWindow.
  static QQuickWindow* WindowOf(const vell::qt::InputDialogController& prompt) {
    return qobject_cast<QQuickWindow*>(prompt.GetWindow());
  }
  void TearDown() override {
    // Runs before the fixture's members are destroyed, so the windows go while the engine still
    // exists, even after a failed ASSERT. A window already gone leaves a null QPointer, and
    // deleting null does nothing.
    for (QPointer<QQuickWindow> window : windows) {
      delete window.data();
    }
  }
  // The prompt's window is not owned by its controller; the test deletes it.
  QQuickWindow* Keep(QQuickWindow* window) {
    windows << window;
    return window;
  }

  // Gets one entry per callback call, so an empty list proves that the callback did not run.
  std::vector<std::string> received;
  QList<QPointer<QQuickWindow>> windows;
};

TEST_F(InputDialogTest, isShownAtOnceWithTitleTextAndType) {
  struct Case {
    int type;
    QString typeName;
    QString icon;
  };
  // Prompts also know type 3, "lock". Type 9 checks the fallback to "info".
  const std::vector<Case> cases = {{0, "error", "qrc:/images/error_icon.svg"},
                                   {1, "warning", "qrc:/images/warning_icon.svg"},
                                   {2, "info", "qrc:/images/info_icon.svg"},
                                   {3, "lock", "qrc:/images/lock.svg"},
                                   {9, "info", "qrc:/images/info_icon.svg"}};
  for (const Case& c : cases) {
    auto prompt = Prompt(false, c.type);
    QQuickWindow* window = Keep(WindowOf(*prompt));
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->property("title").toString(), "Save Edits");
    EXPECT_EQ(window->property("text").toString(), "Name the new edit log version.");
    EXPECT_EQ(window->property("type").toString(), c.typeName);
    EXPECT_EQ(Child(window, "inputIcon")->property("source").toUrl(), QUrl(c.icon));
    // Without a parent, no other QObject deletes the window. The cast selects QObject::parent(),
    // which QWindow hides with its own parent().
    EXPECT_EQ(static_cast<QObject*>(window)->parent(), nullptr);
  }
}

TEST_F(InputDialogTest, typedValueReachesTheCallbackExactlyAsTyped) {
  auto prompt = Prompt();
  QQuickWindow* window = Keep(WindowOf(*prompt));
  ASSERT_TRUE(ShowAndActivate(window));
  QQuickItem* ok = Child(window, "okButton");
  EXPECT_FALSE(ok->isEnabled()) << "an empty field holds OK back";
  Click(Child(window, "inputField"));
  // The spaces around "Act 2" must survive in both the value property and the callback, which
  // rules out trimming.
  Type(window, "  Act 2  ");
  EXPECT_EQ(window->property("value").toString(), "  Act 2  ");
  EXPECT_TRUE(ok->isEnabled());
  QSignalSpy accepted(window, SIGNAL(accepted()));
  Click(ok);
  EXPECT_EQ(accepted.count(), 1);
  EXPECT_FALSE(window->isVisible());
  EXPECT_EQ(received, std::vector<std::string>{"  Act 2  "});
}

TEST_F(InputDialogTest, returnAcceptsABlankFieldWhenNoConfirmationIsAsked) {
  auto prompt = Prompt();
  QQuickWindow* window = Keep(WindowOf(*prompt));
  ASSERT_TRUE(ShowAndActivate(window));
  Click(Child(window, "inputField"));
  Type(window, "   ");
  // Three spaces do not enable OK, so the button requires more than a non-empty field. Return does
  // not apply that test and passes the blanks on unchanged.
  EXPECT_FALSE(Child(window, "okButton")->isEnabled());
  QTest::keyClick(window, Qt::Key_Return);
  EXPECT_FALSE(window->isVisible());
  EXPECT_EQ(received, std::vector<std::string>{"   "});
}

TEST_F(InputDialogTest, confirmationHoldsOkAndReturnUntilTicked) {
  auto prompt = Prompt(true);
  QQuickWindow* window = Keep(WindowOf(*prompt));
  // Without the input field, the confirmation box alone decides whether OK is enabled. Unlike a
  // blank field, a missing tick also blocks Return.
  prompt->SetDialogProperty("showInputField", false);
  prompt->SetConfirmationPreamble("Saving replaces the <a href=\"https://example.invalid\">log</a>.");
  ASSERT_TRUE(ShowAndActivate(window));
  EXPECT_TRUE(Child(window, "confirmationPreamble")->isVisible());
  QQuickItem* ok = Child(window, "okButton");
  EXPECT_FALSE(ok->isEnabled());
  QTest::keyClick(window, Qt::Key_Return);
  EXPECT_TRUE(window->isVisible());
  EXPECT_TRUE(received.empty());
  Click(Child(window, "confirmationCheckbox"));
  EXPECT_TRUE(ok->isEnabled());
  QTest::keyClick(window, Qt::Key_Return);
  EXPECT_FALSE(window->isVisible());
  EXPECT_EQ(received.size(), 1u);
}

TEST_F(InputDialogTest, escapeNegatesWhenAskedEvenWithTheThirdButtonHidden) {
  auto prompt = Prompt();
  QQuickWindow* window = Keep(WindowOf(*prompt));
  // showNegateButton is left unset, so the key has to work without a visible button. Escape must
  // then emit negated in place of cancelled.
  prompt->SetDialogProperty("escToNegate", true);
  ASSERT_TRUE(ShowAndActivate(window));
  QSignalSpy negated(window, SIGNAL(negated()));
  QSignalSpy cancelled(window, SIGNAL(cancelled()));
  QTest::keyClick(window, Qt::Key_Escape);
  EXPECT_EQ(negated.count(), 1);
  EXPECT_EQ(cancelled.count(), 0);
  EXPECT_FALSE(window->isVisible());
  EXPECT_TRUE(received.empty());
}

TEST_F(InputDialogTest, threeAnswersWithCallerLabels) {
  auto prompt = Prompt();
  QQuickWindow* window = Keep(WindowOf(*prompt));
  prompt->SetDialogProperty("acceptButtonText", "Save and Close");
  prompt->SetDialogProperty("negateButtonText", "Close Without Saving");
  prompt->SetDialogProperty("showNegateButton", true);
  prompt->SetDialogProperty("showInputField", false);
  ASSERT_TRUE(ShowAndActivate(window));
  QQuickItem* negate = Child(window, "negateButton");
  ASSERT_TRUE(negate->isVisible());
  EXPECT_EQ(negate->property("text").toString(), "Close Without Saving");
  EXPECT_EQ(Child(window, "okButton")->property("text").toString(), "Save and Close");
  QSignalSpy negated(window, SIGNAL(negated()));
  // The negative answer closes the window and emits its signal but does not run the callback,
  // which belongs to acceptance.
  Click(negate);
  EXPECT_EQ(negated.count(), 1);
  EXPECT_FALSE(window->isVisible());
  EXPECT_TRUE(received.empty());
}

TEST_F(InputDialogTest, titleBarCloseAndCancelCallNoCallback) {
  auto prompt = Prompt();
  QQuickWindow* window = Keep(WindowOf(*prompt));
  ASSERT_TRUE(ShowAndActivate(window));
  QSignalSpy accepted(window, SIGNAL(accepted()));
  QSignalSpy cancelled(window, SIGNAL(cancelled()));
  window->close();
  EXPECT_FALSE(window->isVisible());
  // Counts cannot be negative, so a sum of zero means neither signal was emitted. Closing by the
  // title bar is thus distinct from the cancel button, which emits cancelled below.
  EXPECT_EQ(accepted.count() + cancelled.count(), 0);

  auto second = Prompt();
  QQuickWindow* secondWindow = Keep(WindowOf(*second));
  ASSERT_TRUE(ShowAndActivate(secondWindow));
  QSignalSpy secondCancelled(secondWindow, SIGNAL(cancelled()));
  Click(Child(secondWindow, "cancelButton"));
  EXPECT_EQ(secondCancelled.count(), 1);
  EXPECT_TRUE(received.empty());
}

TEST_F(InputDialogTest, anEmptyCallbackOnlyClosesTheWindow) {
  // nullptr becomes an empty std::function, and calling one throws std::bad_function_call.
  // Accepting must therefore get by without invoking it.
  auto prompt = std::make_unique<vell::qt::InputDialogController>(
      "Text", "Title", 2, nullptr, &engine, nullptr, false);
  QQuickWindow* window = Keep(WindowOf(*prompt));
  // Hiding the field lets OK be clicked without typing, since an empty visible field would keep it
  // disabled.
  prompt->SetDialogProperty("showInputField", false);
  ASSERT_TRUE(ShowAndActivate(window));
  QSignalSpy accepted(window, SIGNAL(accepted()));
  Click(Child(window, "okButton"));
  EXPECT_EQ(accepted.count(), 1);
  EXPECT_FALSE(window->isVisible());
}

TEST_F(InputDialogTest, deletingTheControllerLeavesThePromptAndItsAnswerCallsNothing) {
  auto prompt = Prompt();
  QPointer<QQuickWindow> window = Keep(WindowOf(*prompt));
  prompt->SetDialogProperty("showInputField", false);
  prompt.reset();
  // Flushing the queue first makes the next check meaningful: a window merely scheduled for
  // deletion would be gone by then.
  ProcessDeferredDeletes();
  ASSERT_FALSE(window.isNull());
  EXPECT_TRUE(window->isVisible());
  ASSERT_TRUE(ShowAndActivate(window));
  // The window still closes itself on OK, but the callback went with the controller, so received
  // stays empty.
  Click(Child(window, "okButton"));
  EXPECT_FALSE(window->isVisible());
  EXPECT_TRUE(received.empty());
}

}  // namespace
