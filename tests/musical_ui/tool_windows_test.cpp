// The tool windows in a real engine: the count field of each range tool by its
// window's rule, driven by typing, the "+" and "-" buttons and OK, and what
// the windows send on OK, Return, Cancel and the close button.

#include <gtest/gtest.h>

#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>

#include <functional>
#include <memory>
#include <vector>

#include "qml_window.h"

using namespace shell_test;

namespace {

// Resource folder of the windows' QML. Open appends a bare file name from the tables to it, so it
// must end in a slash.
const QString kQml = "qrc:/qt/qml/com/brindlewick/musical_ui/qml/";

// Shared fixture: every test gets its own engine and its own window, opened by a call to Open at
// the start of the test body. The helpers work through property names, object names and signals,
// because the windows are QML and have no C++ class to call.
class ToolWindow : public ::testing::Test {
 protected:
  // Has to run before any other helper, since they all use the window it stores. It returns void
  // because gtest's ASSERT macros need that; a failed one leaves only this function. It also waits
  // until the window is active, as the key presses in the tests rely on focus.
  void Open(const char* document) {
    PrepareEngine(engine);
    tool = Create(engine, kQml + document);
    window = qobject_cast<QQuickWindow*>(tool.get());
    ASSERT_NE(window, nullptr);
    window->setVisible(true);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    window->requestActivate();
    EXPECT_TRUE(QTest::qWaitForWindowActive(window));
  }
  // Shows the same window object again after a close has hidden it. Property values and signal
  // spies carry over, so counts keep adding up across several closes.
  void Reshow() {
    window->setVisible(true);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    window->requestActivate();
    EXPECT_TRUE(QTest::qWaitForWindowActive(window));
  }
  QObject* Field() { return Child(window, "countInput"); }
  QString Text() { return window->property("value").toString(); }
  int Count() { return window->property("intValue").toInt(); }
  bool PlusOn() { return Child(window, "plusButton")->property("enabled").toBool(); }
  bool MinusOn() { return Child(window, "minusButton")->property("enabled").toBool(); }
  // Sets the window's text property directly, with no key events and without ending the edit. A
  // case that needs the rule applied on leaving the field must add a Leave step.
  void Type(const QString& text) { window->setProperty("value", text); }
  // Emits the field's editingFinished signal by name, which runs its handlers without moving the
  // focus.
  void Leave() { QMetaObject::invokeMethod(Field(), "editingFinished"); }
  void Plus() { Click(window, Child(window, "plusButton")); }
  void Minus() { Click(window, Child(window, "minusButton")); }
  void Ok() { Click(window, Child(window, "okButton")); }

  // Declared before the tool, so it is destroyed after it: members go in reverse order, and a QML
  // object must not outlive its engine.
  QQmlEngine engine;
  std::unique_ptr<QObject> tool;
  // The same object as the tool, cast to a window. The tool owns it, so this pointer must never be
  // deleted.
  QQuickWindow* window = nullptr;
};

// One action on the count field. The default text lets a step such as {S::Plus} be written with
// its kind alone.
struct CountStep {
  enum Kind { Type, Leave, Plus, Minus, Set } kind;
  QString text = {};  // typed text, or the count set as the controller sets it
};

// One row of the count table: a window, the steps to run on it, and what must hold afterwards.
struct CountCase {
  // Becomes part of the gtest name, so it must be unique in the table and use only letters, digits
  // and underscores.
  const char* name;
  const char* document;
  const char* request;  // the create request's signature
  std::vector<CountStep> steps;
  QString shown;        // the text after the steps
  // The marker -999 lies outside the range of every window, so it cannot be mistaken for a real
  // count such as -6 in Transpose.
  int sent;             // the count OK sends (-999: OK is not pressed)
  // 1 means the button must be enabled and 0 disabled; minusOn reads the same way.
  int plusOn;           // -1: not checked
  int minusOn;
};

// Lets gtest print a failing row by its name instead of dumping its bytes.
std::ostream& operator<<(std::ostream& out, const CountCase& c) { return out << c.name; }

class CountField : public ToolWindow, public ::testing::WithParamInterface<CountCase> {};

TEST_P(CountField, followsItsWindowsRule) {
  const CountCase& c = GetParam();
  Open(c.document);
  // Attached before the steps run, so a request sent too early by a step would raise the count and
  // fail the check for exactly one.
  QSignalSpy created(tool.get(), c.request);
  // A misspelt signature gives an invalid spy that never counts anything, so it is caught here
  // rather than reported as a missing request.
  ASSERT_TRUE(created.isValid());
  for (const CountStep& step : c.steps) {
    switch (step.kind) {
      case CountStep::Type: Type(step.text); break;
      case CountStep::Leave: Leave(); break;
      case CountStep::Plus: Plus(); break;
      case CountStep::Minus: Minus(); break;
      // Sets number and text together, as opposed to Type, which changes only the text. With Set
      // "499", Plus shows "500"; with Type "7" in a new Repeat window, the count is still 2 and
      // Plus shows "3".
      case CountStep::Set:
        window->setProperty("intValue", step.text.toInt());
        window->setProperty("value", step.text);
        break;
    }
  }
  if (c.sent != -999) {
    Ok();
    ASSERT_EQ(created.count(), 1);
    // Index 4 is the fifth and last argument of the request, the count.
    EXPECT_EQ(created.at(0).at(4).toInt(), c.sent);
  } else {
    EXPECT_EQ(Text(), c.shown);
  }
  // After OK this reads the corrected text, not the typed one: "900" in Repeat has become "500".
  // An empty expected text on a row that presses OK would switch this check off.
  if (c.sent == -999 || !c.shown.isEmpty()) {
    EXPECT_EQ(Text(), c.shown);
  }
  if (c.plusOn >= 0) {
    EXPECT_EQ(PlusOn(), c.plusOn == 1);
  }
  if (c.minusOn >= 0) {
    EXPECT_EQ(MinusOn(), c.minusOn == 1);
  }
}

using S = CountStep;
// The leading 2 is the code Qt's SIGNAL macro puts before a signal's signature, and QSignalSpy
// expects it. These four strings serve both tables below.
const char* kVamp = "2createVampRequest(QString,int,QString,int,int)";
const char* kRepeat = "2createRepeatRequest(QString,int,QString,int,int)";
const char* kTempo = "2createTempoRequest(QString,int,QString,int,int)";
const char* kTranspose = "2createTransposeRequest(QString,int,QString,int,int)";

// Columns follow CountCase: name, document, request, steps, text, count sent, plus state, minus
// state. The rows probe both ends of each range and unreadable text, which each window treats
// differently: letters give 0 in Vamp, bring back the last count in Repeat and Tempo, and stay
// visible in Transpose while the last value is sent. Text and count can also differ for a number:
// "120.4" in Tempo keeps its text but sends 120.
const CountCase kCountCases[] = {
    // Vamp: 0 to 500, 0 shown as endless.
    {"vampNewIsEndless", "VampTool.qml", kVamp, {}, "\u221e", 0, 1, 0},
    {"vampPlusOnEndlessShowsOne", "VampTool.qml", kVamp, {{S::Plus}}, "1", -999, 1, 1},
    {"vampPlusTo500StopsPlus", "VampTool.qml", kVamp, {{S::Set, "499"}, {S::Plus}}, "500", -999, 0, 1},
    {"vampMinusOnOneIsEndless", "VampTool.qml", kVamp, {{S::Set, "1"}, {S::Minus}}, "\u221e", -999, 1, 0},
    {"vampMinusThenPlusFromFive", "VampTool.qml", kVamp, {{S::Set, "5"}, {S::Minus}, {S::Plus}}, "5", -999, 1, 1},
    {"vampZeroIsEndless", "VampTool.qml", kVamp, {{S::Type, "0"}, {S::Leave}}, "\u221e", -999, 1, 0},
    {"vampNegativeIsEndless", "VampTool.qml", kVamp, {{S::Type, "-4"}, {S::Leave}}, "\u221e", 0, 1, 0},
    {"vampLettersAreEndless", "VampTool.qml", kVamp, {{S::Type, "abc"}, {S::Leave}}, "\u221e", 0, -1, -1},
    {"vampEmptyIsEndless", "VampTool.qml", kVamp, {{S::Type, ""}}, "\u221e", 0, -1, -1},
    {"vamp600SendsFiveHundred", "VampTool.qml", kVamp, {{S::Type, "600"}}, "500", 500, 0, 1},
    {"vampTypedCountIsSentWithoutLeaving", "VampTool.qml", kVamp, {{S::Type, "12"}}, "12", 12, 1, 1},
    // Repeat: 1 to 500, validated on OK only.
    {"repeatNewIsTwo", "RepeatTool.qml", kRepeat, {}, "2", 2, 1, 1},
    {"repeatMinusFromTwoStopsMinus", "RepeatTool.qml", kRepeat, {{S::Minus}}, "1", -999, 1, 0},
    {"repeatPlusTo500StopsPlus", "RepeatTool.qml", kRepeat, {{S::Set, "499"}, {S::Plus}}, "500", -999, 0, 1},
    {"repeatZeroSendsOne", "RepeatTool.qml", kRepeat, {{S::Type, "0"}}, "1", 1, 1, 0},
    {"repeat900SendsFiveHundred", "RepeatTool.qml", kRepeat, {{S::Type, "900"}}, "500", 500, 0, 1},
    {"repeatLettersRestoreTheLastCount", "RepeatTool.qml", kRepeat, {{S::Type, "xy"}}, "2", 2, -1, -1},
    {"repeatEmptyRestoresTheLastCount", "RepeatTool.qml", kRepeat, {{S::Type, "  "}}, "2", 2, -1, -1},
    {"repeatPlusStepsFromTheLastSetCount", "RepeatTool.qml", kRepeat, {{S::Type, "7"}, {S::Plus}}, "3", -999, 1, 1},
    // Tempo: 50 to 200, validated on leaving the field and on OK.
    {"tempoNewIsHundred", "TempoTool.qml", kTempo, {}, "100", 100, 1, 1},
    {"tempo250IsTwoHundred", "TempoTool.qml", kTempo, {{S::Type, "250"}, {S::Leave}}, "200", 200, 0, 1},
    {"tempo20IsFifty", "TempoTool.qml", kTempo, {{S::Type, "20"}, {S::Leave}}, "50", 50, 1, 0},
    {"tempoLettersPutBackTheLastValue", "TempoTool.qml", kTempo, {{S::Type, "fast"}, {S::Leave}}, "100", 100, -1, -1},
    {"tempoEmptyPutsBackTheLastValue", "TempoTool.qml", kTempo, {{S::Type, ""}, {S::Leave}}, "100", 100, -1, -1},
    {"tempoFractionKeepsItsText", "TempoTool.qml", kTempo, {{S::Type, "120.4"}, {S::Leave}}, "120.4", 120, 1, 1},
    {"tempoStoredThirtySendsFifty", "TempoTool.qml", kTempo, {{S::Set, "30"}}, "50", 50, 1, 0},
    {"tempoPlusFrom199StopsPlus", "TempoTool.qml", kTempo, {{S::Set, "199"}, {S::Plus}}, "200", -999, 0, 1},
    // Transpose: -6 to 6; letters stay as typed, the last value is sent.
    {"transposeNewIsZero", "TransposeTool.qml", kTranspose, {}, "0", 0, 1, 1},
    {"transposeNineIsSix", "TransposeTool.qml", kTranspose, {{S::Type, "9"}, {S::Leave}}, "6", 6, 0, 1},
    {"transposeMinusEightIsMinusSix", "TransposeTool.qml", kTranspose, {{S::Type, "-8"}, {S::Leave}}, "-6", -6, 1, 0},
    {"transposeLettersStayAndSendTheLastValue", "TransposeTool.qml", kTranspose, {{S::Type, "up"}, {S::Leave}}, "up", 0, -1, -1},
    {"transposePlusThreeKeepsItsSign", "TransposeTool.qml", kTranspose, {{S::Type, "+3"}, {S::Leave}}, "+3", 3, 1, 1},
    {"transposeStoredSevenSendsSix", "TransposeTool.qml", kTranspose, {{S::Set, "7"}}, "6", 6, 0, 1},
    {"transposeMinusFromMinusFiveStops", "TransposeTool.qml", kTranspose, {{S::Set, "-5"}, {S::Minus}}, "-6", -999, 1, 0},
};

// Turns each row into a test of its own, so one failing case neither stops nor hides the others.
INSTANTIATE_TEST_SUITE_P(EveryRangeTool, CountField, ::testing::ValuesIn(kCountCases),
                         [](const ::testing::TestParamInfo<CountCase>& info) { return std::string(info.param.name); });

// ---- what each window sends ----

struct WindowCase {
  // Also the source of the test name, once its ending is cut off.
  const char* document;
  const char* create;
  const char* change;
  const char* closing;
  const char* createTitle;
  const char* editTitle;
  // Whether the event id label is visible in the newly opened window.
  bool idShown;
};

std::ostream& operator<<(std::ostream& out, const WindowCase& c) { return out << c.document; }

class ToolWindowFrame : public ToolWindow, public ::testing::WithParamInterface<WindowCase> {};

// Closes one window four times in a row: Return, OK, Escape and close. The spies are never
// cleared, so every expected count is a running total.
TEST_P(ToolWindowFrame, okSendsOneRequestByModeAndEveryCloseSendsOnlyTheClosing) {
  const WindowCase& c = GetParam();
  Open(c.document);
  EXPECT_EQ(window->title(), c.createTitle);
  EXPECT_EQ(Child(window, "eventIdLabel")->property("visible").toBool(), c.idShown);
  // Equal minimum and maximum sizes mean the user cannot resize the window.
  EXPECT_EQ(window->minimumSize(), window->maximumSize());
  EXPECT_EQ(Child(window, "eventIdField")->property("text").toString(), "(none)");
  QSignalSpy created(tool.get(), c.create);
  QSignalSpy changed(tool.get(), c.change);
  QSignalSpy closing(tool.get(), c.closing);
  ASSERT_TRUE(created.isValid() && changed.isValid() && closing.isValid());

  // Return while "Cancel" holds the focus confirms like OK.
  qobject_cast<QQuickItem*>(Child(window, "cancelButton"))->forceActiveFocus();
  QTest::keyClick(window, Qt::Key_Return);
  EXPECT_EQ(created.count(), 1);
  EXPECT_EQ(changed.count(), 0);
  EXPECT_EQ(closing.count(), 1);
  // Closing only hides the window; the object lives on, which lets the rest of the test reuse it.
  EXPECT_FALSE(window->isVisible());

  // In edit mode OK changes; Escape and the close button send nothing.
  window->setProperty("isEdit", true);
  // Read while the window is still hidden: the title follows the mode at once, without a new show.
  EXPECT_EQ(window->title(), c.editTitle);
  Reshow();
  Ok();
  EXPECT_EQ(changed.count(), 1);
  // Still 1 from the Return press earlier, so OK in edit mode sent no second create request.
  EXPECT_EQ(created.count(), 1);
  Reshow();
  // Puts the focus on the confirming button, so that Escape has to cancel even from there.
  qobject_cast<QQuickItem*>(Child(window, "okButton"))->forceActiveFocus();
  QTest::keyClick(window, Qt::Key_Escape);
  Reshow();
  QMetaObject::invokeMethod(window, "close");
  EXPECT_EQ(changed.count(), 1);
  EXPECT_EQ(created.count(), 1);
  // One closing signal for each of the four ways out, whether or not a request went with it.
  EXPECT_EQ(closing.count(), 4);
}

// Signatures must match the QML declarations exactly, type by type; a QML parameter of type var
// appears as QVariant. A new window needs a row here to be covered by the frame test.
const WindowCase kWindows[] = {
    {"CutTool.qml", "2createCutRequest(QVariant,QVariant,QVariant,QVariant)",
     "2changeCutRequest(QVariant,QVariant,QVariant,QVariant)", "2cutToolClosing()", "Create Cut", "Edit Cut", false},
    {"SkipTool.qml", "2createSkipRequest(QVariant,QVariant,QVariant,QVariant)",
     "2changeSkipRequest(QVariant,QVariant,QVariant,QVariant)", "2skipToolClosing()", "Create Skip", "Edit Skip", true},
    {"VampTool.qml", kVamp, "2changeVampRequest(QString,int,QString,int,int)", "2vampToolClosing()",
     "Create Vamp", "Edit Vamp", true},
    {"RepeatTool.qml", kRepeat, "2changeRepeatRequest(QString,int,QString,int,int)", "2repeatToolClosing()",
     "Create Repeat", "Edit Repeat", false},
    {"TempoTool.qml", kTempo, "2changeTempoRequest(QString,int,QString,int,int)", "2tempoToolClosing()",
     "Scale Tempo", "Edit Tempo Scale", false},
    {"TransposeTool.qml", kTranspose, "2changeTransposeRequest(QString,int,QString,int,int)",
     "2transposeToolClosing()", "Transpose Key", "Edit Transposition", false},
    {"ClickTool.qml", "2createClickRequest(QString,int,QString,int,int)",
     "2changeClickRequest(QString,int,QString,int,int)", "2clickToolClosing()", "Change Click Resolution",
     "Edit Click Resolution", false},
    {"CaesuraTool.qml", "2createCaesuraRequest(QVariant,QVariant,double)",
     "2changeCaesuraRequest(QVariant,QVariant,double)", "2caesuraToolClosing()", "Create Caesura", "Edit Caesura",
     true},
    {"MarkerTool.qml", "2createMarkerRequest(QString,int,QString)", "2changeMarkerRequest(QString,int,QString)",
     "2markerToolClosing()", "Create Marker", "Edit Marker", false},
    {"OscTool.qml", "2createRequest(QString,int,QString,QString,double)",
     "2changeRequest(QString,int,QString,QString,double)", "2toolClosing()", "Create OSC Command",
     "Edit OSC Command", false},
};

INSTANTIATE_TEST_SUITE_P(EveryTool, ToolWindowFrame, ::testing::ValuesIn(kWindows),
                         [](const ::testing::TestParamInfo<WindowCase>& info) {
                           // A copy, because remove edits the string in place. "CutTool.qml"
                           // becomes "CutTool", as a dot is not allowed in a gtest name.
                           QString name = info.param.document;
                           return name.remove(".qml").toStdString();
                         });

// Setting the note text is all it takes to make the hidden note visible. Since y grows downwards,
// the last check says the id line still sits lower than the button row while the note is shown.
TEST_F(ToolWindow, theCaesuraNoteShowsUnderTheButtonsAndLiftsTheIdLine) {
  Open("CaesuraTool.qml");
  QObject* note = Child(window, "toolNote");
  EXPECT_FALSE(note->property("visible").toBool());
  window->setProperty("toolNote", "Note: This caesura will only occur in Arbor|Deck.");
  EXPECT_TRUE(note->property("visible").toBool());
  auto* idLine = qobject_cast<QQuickItem*>(Child(window, "eventIdLabel"));
  auto* buttons = qobject_cast<QQuickItem*>(Child(window, "buttonRow"));
  EXPECT_GT(idLine->y(), buttons->y());
}

// Even with nothing filled in, OK must send one request. Arguments 2 and 3 are both compared with
// an empty string, which a null QString equals too. The example text is compared whole, including
// its final line break.
TEST_F(ToolWindow, theOscWindowSendsAnEmptyNetworkIdWithoutDestinations) {
  Open("OscTool.qml");
  QSignalSpy created(tool.get(), "2createRequest(QString,int,QString,QString,double)");
  window->setProperty("strValue", "");
  Ok();
  ASSERT_EQ(created.count(), 1);
  EXPECT_EQ(created.at(0).at(3).toString(), "");
  EXPECT_EQ(created.at(0).at(2).toString(), "");
  EXPECT_EQ(Child(window, "exampleCommands")->property("text").toString(),
            "/vell/volume (-#db)\n/vell/fadeout (#time)\n/vell/fadeto (-#db) (#time)\n");
}

TEST_F(ToolWindow, selectAllPicksTheFirstBeatOfTheFirstBarAndTheLastBeatOfTheLastBar) {
  Open("TempoTool.qml");
  QObject* panel = Child(window, "barAndBeatPanel");
  // The bar list as a plain list of labels; the beat requests are answered here.
  Child(window, "inBarInput")->setProperty("model", QStringList{"7", "8", "9"});
  Child(window, "outBarInput")->setProperty("model", QStringList{"7", "8", "9"});
  // Created after the bar lists are filled, so requests raised by filling them would not be
  // counted. The totals below belong to the beat lists and the click.
  QSignalSpy inRequest(panel, SIGNAL(inBeatInputUpdateRequest(QVariant)));
  QSignalSpy outRequest(panel, SIGNAL(outBeatInputUpdateRequest(QVariant)));
  // Filled before the click, as no model changes after it. The lists are chosen so that "3" is the
  // first beat of the opening bar and the last beat of the closing one.
  Child(window, "inBeatInput")->setProperty("model", QVariantList{3, 4});
  Child(window, "outBeatInput")->setProperty("model", QVariantList{1, 2, 3});
  Click(window, Child(window, "selectAllButton"));
  EXPECT_EQ(Child(window, "inBarInput")->property("currentIndex").toInt(), 0);
  EXPECT_EQ(Child(window, "outBarInput")->property("currentIndex").toInt(), 2);
  EXPECT_EQ(Child(window, "inBeatInput")->property("displayText").toString(), "3");
  EXPECT_EQ(Child(window, "outBeatInput")->property("displayText").toString(), "3");
  // One request per side, carrying the bar's index in the list and not its label: 0 for bar "7"
  // and 2 for bar "9".
  ASSERT_EQ(inRequest.count(), 1);
  EXPECT_EQ(inRequest.at(0).at(0).toInt(), 0);
  ASSERT_EQ(outRequest.count(), 1);
  EXPECT_EQ(outRequest.at(0).at(0).toInt(), 2);
}

}  // namespace
