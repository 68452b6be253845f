/*
 * Checks how a QmlController creates or wraps a QML object, reaches its members by name, and lets
 * go of it. Most tests build a controller on a probe document and compare the live object with
 * what the controller reports. Ownership is watched through a QPointer: the controller drops its
 * pointer at once, but the object goes only when deferred deletes are delivered, so tests run
 * ProcessDeferredDeletes before they judge whether it is gone. Failures are read from captured
 * stderr, and the capture has to exist before the call that writes.
 */
#include "qml_controller.h"

#include "../support/stderr_capture.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QPointer>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>

#include <stdexcept>

namespace {

const QUrl kProbeItem("qrc:/vell_ui_tests/qml/ProbeItem.qml");
const QUrl kProbeWindow("qrc:/vell_ui_tests/qml/ProbeWindow.qml");

// Delivers pending deleteLater calls for all objects. They are sent by type because processEvents
// alone leaves deferred deletes waiting when no event loop is running, as in these tests.
void ProcessDeferredDeletes() {
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  QCoreApplication::processEvents();
}

// Counts line ends, not pieces of text: "a\nb" gives 1, and a message without its final newline
// gives 0.
int CountLines(const std::string& text) {
  return static_cast<int>(std::count(text.begin(), text.end(), '\n'));
}

}  // namespace

// Receives the probe's signal by signature string.
class PingReceiver : public QObject {
  Q_OBJECT
 public:
  QStringList received;
 public slots:
  // Adds one entry for each delivery, so a signal connected twice would show up as two entries.
  void onPinged(const QString& what) { received << what; }
};

// A controller whose slot turns a failed binding into its error signal, as slots do.
class BindingController : public vell::qt::QmlController {
  Q_OBJECT
 public:
  using QmlController::QmlController;
 public slots:
  // Has to be a slot, because the test calls it by name through the meta-object.
  void WriteMissingProperty() {
    if (!SetQmlProperty("noSuchProperty", 1)) {
      emit error(LastBindingError(), "Binding Failed");
    }
  }
};

class QmlControllerTest : public ::testing::Test {
 protected:
  // A new engine for each test. As a fixture member it outlives the controllers, which are locals
  // of the test bodies.
  QQmlEngine engine;
};

TEST_F(QmlControllerTest, missingDocumentLeavesAnEmptyControllerAndReportsEachErrorOnItsOwnLine) {
  // Capturing starts before the controller is built, since the load errors are written during
  // construction.
  StderrCapture capture;
  auto controller = std::make_unique<vell::qt::QmlController>(
      &engine, QUrl("qrc:/vell_ui_tests/qml/DoesNotExist.qml"), nullptr, true);
  const std::string text = capture.Text();

  EXPECT_EQ(controller->GetQmlObject(), nullptr);
  EXPECT_NE(text.find("DoesNotExist.qml"), std::string::npos) << text;
  // Guards the substr below: with fewer than two characters, size() - 2 would wrap around and
  // substr would throw.
  ASSERT_GE(text.size(), 2u);
  EXPECT_EQ(text.substr(text.size() - 2), "\n\n") << "errors are followed by an empty line";
  // Caught by hand instead of with EXPECT_THROW, so that the exact message can be compared too.
  try {
    controller->SetVisible(true);
    FAIL() << "SetVisible without an object must throw";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "Cannot Set QML Object visible. Qml Object is null.");
  }
  // The end of a controller that never got an object must work as well.
  EXPECT_NO_THROW(controller.reset());
}

TEST_F(QmlControllerTest, brokenDocumentIsReportedAndCreatesNothing) {
  StderrCapture capture;
  vell::qt::QmlController controller(&engine, QUrl("qrc:/vell_ui_tests/qml/Broken.qml"), nullptr,
                                     true);
  const std::string text = capture.Text();
  EXPECT_EQ(controller.GetQmlObject(), nullptr);
  EXPECT_NE(text.find("Broken.qml"), std::string::npos) << text;
}

TEST_F(QmlControllerTest, initialPropertiesAreInPlaceWhenTheDocumentCompletes) {
  vell::qt::QmlController controller(&engine, kProbeItem, nullptr, true,
                                     {{"label", QStringLiteral("from the controller")}});
  ASSERT_NE(controller.GetQmlObject(), nullptr);
  // Reads labelAtCompletion and not label, because label would hold the same text if it were only
  // set after creation.
  EXPECT_EQ(controller.GetQmlObject()->property("labelAtCompletion").toString(),
            "from the controller");
}

TEST_F(QmlControllerTest, itemCreatedWithAParentItemIsPlacedInsideItAndCarriesTransientParent) {
  vell::qt::QmlController host(&engine, kProbeItem, nullptr, true);
  auto* hostItem = qobject_cast<QQuickItem*>(host.GetQmlObject());
  ASSERT_NE(hostItem, nullptr);

  vell::qt::QmlController child(&engine, kProbeItem, hostItem, true);
  auto* childItem = qobject_cast<QQuickItem*>(child.GetQmlObject());
  ASSERT_NE(childItem, nullptr);
  // An item has two parents: the QObject parent governs its lifetime, the parent item places it in
  // the scene. Both must be the host.
  EXPECT_EQ(childItem->parent(), hostItem);
  EXPECT_EQ(childItem->parentItem(), hostItem);
  // QQuickItem declares no transientParent, so the value can only be found among the dynamic
  // properties.
  EXPECT_TRUE(childItem->dynamicPropertyNames().contains("transientParent"));
  EXPECT_EQ(childItem->property("transientParent").value<QQuickItem*>(), hostItem);
}

TEST_F(QmlControllerTest, windowCreatedWithAParentWindowIsTransientForItAndHasNoParentItem) {
  vell::qt::QmlController parentWindow(&engine, kProbeWindow, nullptr, true);
  auto* parent = qobject_cast<QQuickWindow*>(parentWindow.GetQmlObject());
  ASSERT_NE(parent, nullptr);

  vell::qt::QmlController dialog(&engine, kProbeWindow, parent, true);
  auto* window = qobject_cast<QQuickWindow*>(dialog.GetQmlObject());
  ASSERT_NE(window, nullptr);
  // QWindow::parent() hides QObject::parent() and returns the native parent window. The cast
  // reaches the QObject parent, and the next check uses the hiding one.
  EXPECT_EQ(static_cast<QObject*>(window)->parent(), parent);
  EXPECT_EQ(window->parent(), nullptr) << "a QObject child, not a native child window";
  EXPECT_EQ(window->transientParent(), parent);
}

TEST_F(QmlControllerTest, objectCreatedWithoutParentHasNoParentAndNoTransientParent) {
  vell::qt::QmlController controller(&engine, kProbeItem, nullptr, true);
  QObject* object = controller.GetQmlObject();
  ASSERT_NE(object, nullptr);
  EXPECT_EQ(object->parent(), nullptr);
  EXPECT_FALSE(object->dynamicPropertyNames().contains("transientParent"));
}

TEST_F(QmlControllerTest, ownedObjectIsDeletedLaterOnReleaseAndASecondReleaseDoesNothing) {
  vell::qt::QmlController controller(&engine, kProbeItem, nullptr, true);
  // A QPointer turns null when its object is destroyed, which lets the test tell a released object
  // from a deleted one.
  QPointer<QObject> object = controller.GetQmlObject();
  ASSERT_FALSE(object.isNull());

  // The controller forgets the object at once, while the object lives on until the deferred delete
  // is delivered.
  controller.DeleteQmlObject();
  EXPECT_EQ(controller.GetQmlObject(), nullptr);
  EXPECT_FALSE(object.isNull()) << "deletion is deferred";
  ProcessDeferredDeletes();
  EXPECT_TRUE(object.isNull());
  EXPECT_NO_THROW(controller.DeleteQmlObject());
}

TEST_F(QmlControllerTest, destroyingAnOwningControllerDeletesItsObjectLater) {
  auto controller = std::make_unique<vell::qt::QmlController>(&engine, kProbeItem, nullptr, true);
  QPointer<QObject> object = controller->GetQmlObject();
  // The destructor takes the same deferred path as an explicit release, so the object is still
  // there right after it.
  controller.reset();
  ASSERT_FALSE(object.isNull());
  ProcessDeferredDeletes();
  EXPECT_TRUE(object.isNull());
}

TEST_F(QmlControllerTest, wrappedObjectSurvivesReleaseClosingAndTheControllersEnd) {
  vell::qt::QmlController owner(&engine, kProbeItem, nullptr, true);
  QPointer<QObject> object = owner.GetQmlObject();
  {
    // Built from an existing object instead of a document, the controller does not own it. Neither
    // a release nor a closing may then clear its pointer.
    vell::qt::QmlController wrapper(object.data(), &engine);
    wrapper.DeleteQmlObject();
    EXPECT_EQ(wrapper.GetQmlObject(), object.data());
    wrapper.Closing_(nullptr);
    EXPECT_EQ(wrapper.GetQmlObject(), object.data());
  }
  // Runs after the wrapper's scope has ended, so a deleteLater posted by its destructor would also
  // be delivered here and noticed.
  ProcessDeferredDeletes();
  EXPECT_FALSE(object.isNull());
}

TEST_F(QmlControllerTest, ownedObjectCreatedWithoutOwnershipIsLeftToItsOwner) {
  QPointer<QObject> object;
  {
    // The last argument, false, declines ownership although the controller itself creates the
    // object.
    vell::qt::QmlController controller(&engine, kProbeItem, nullptr, false);
    object = controller.GetQmlObject();
  }
  ProcessDeferredDeletes();
  ASSERT_FALSE(object.isNull());
  // Nobody else owns the object now, so the test deletes it while the fixture's engine still
  // exists.
  delete object.data();
}

TEST_F(QmlControllerTest, closingAWindowReleasesItThroughTheClosingSlot) {
  vell::qt::QmlController controller(&engine, kProbeWindow, nullptr, true);
  QPointer<QObject> window = controller.GetQmlObject();
  // Signal and slot are matched by their signature strings, so a mismatch shows only at run time,
  // as a false result.
  ASSERT_TRUE(controller.ConnectQmlSignal(SIGNAL(closing(QQuickCloseEvent*)), &controller,
                                          SLOT(Closing_(QQuickCloseEvent*))));
  controller.SetVisible(true);
  // close() emits closing before it returns, and the slot runs within that call. The pointer is
  // therefore null on the next line without any event processing. Deferring the deletion matters
  // here, as the window is still inside its own close().
  qobject_cast<QQuickWindow*>(window.data())->close();
  EXPECT_EQ(controller.GetQmlObject(), nullptr);
  ProcessDeferredDeletes();
  EXPECT_TRUE(window.isNull());
}

TEST_F(QmlControllerTest, geometryHelpersConvertEachPropertyToIntegerSeparately) {
  vell::qt::QmlController controller(&engine, kProbeItem, nullptr, true);
  // QVariant rounds a real to the nearest integer.
  EXPECT_EQ(controller.GetX(), 11);
  // Rounded one by one, 10.7 gives 11 and 20.6 gives 21, together 32. Rounding the sum 31.3 would
  // give 31.
  EXPECT_EQ(controller.GetRightEdge(), 32) << "int(10.7) + int(20.6), not int(10.7 + 20.6)";
  EXPECT_EQ(controller.CurrentIndex(), 3);
  controller.SetZ(7);
  EXPECT_EQ(qobject_cast<QQuickItem*>(controller.GetQmlObject())->z(), 7.0);
}

TEST_F(QmlControllerTest, helpersOnAnEmptyControllerTouchNothing) {
  StderrCapture capture;
  vell::qt::QmlController controller(&engine, QUrl("qrc:/vell_ui_tests/qml/Missing.qml"),
                                     nullptr, true);
  capture.Text();
  EXPECT_EQ(controller.GetX(), 0);
  EXPECT_EQ(controller.GetRightEdge(), 0);
  // An empty controller answers -1 here and not 0, which would be a valid first index.
  EXPECT_EQ(controller.CurrentIndex(), -1);
  EXPECT_NO_THROW(controller.SetZ(3));
}

TEST_F(QmlControllerTest, propertiesFunctionsSignalsAndChildrenAreReachedByName) {
  vell::qt::QmlController controller(&engine, kProbeItem, nullptr, true);
  PingReceiver receiver;

  EXPECT_TRUE(controller.SetQmlProperty("label", QStringLiteral("Act One")));
  EXPECT_EQ(controller.GetQmlProperty("label").toString(), "Act One");

  QVariant sum;
  // The arguments go in as a list of variants, and the result comes back through the pointer. The
  // call to ping further down leaves that pointer out.
  EXPECT_TRUE(controller.InvokeQmlFunction("add", {2, 40}, &sum));
  EXPECT_EQ(sum.toInt(), 42);

  EXPECT_TRUE(controller.ConnectQmlSignal(SIGNAL(pinged(QString)), &receiver,
                                          SLOT(onPinged(QString))));
  // Connecting again keeps one connection.
  EXPECT_TRUE(controller.ConnectQmlSignal(SIGNAL(pinged(QString)), &receiver,
                                          SLOT(onPinged(QString))));
  EXPECT_TRUE(controller.InvokeQmlFunction("ping", {QStringLiteral("go")}));
  // With a second connection the list would be "go", "go".
  EXPECT_EQ(receiver.received, QStringList{"go"});

  QObject* child = controller.FindQmlChild("innerChild");
  ASSERT_NE(child, nullptr);
  EXPECT_EQ(child->objectName(), "innerChild");
}

TEST_F(QmlControllerTest, unknownNamesReturnFalseWithOneLineNamingControllerObjectAndMember) {
  vell::qt::QmlController controller(&engine, kProbeItem, nullptr, true);
  PingReceiver receiver;
  struct Case {
    const char* member;
    std::function<bool()> call;
  };
  // Each call must come out false. A read has no success flag, so it is judged by an invalid
  // QVariant, and a child by its null pointer. The add case names a function that exists but
  // passes one argument instead of two, which must fail like an unknown name.
  const std::vector<Case> cases = {
      {"noSuchProperty", [&] { return controller.SetQmlProperty("noSuchProperty", 5); }},
      {"noSuchRead", [&] { return controller.GetQmlProperty("noSuchRead").isValid(); }},
      {"noSuchFunction", [&] { return controller.InvokeQmlFunction("noSuchFunction"); }},
      {"add", [&] { return controller.InvokeQmlFunction("add", {1}); }},
      {"noSuchSignal()",
       [&] {
         return controller.ConnectQmlSignal(SIGNAL(noSuchSignal()), &receiver,
                                            SLOT(onPinged(QString)));
       }},
      {"noSuchSlot(QString)",
       [&] {
         return controller.ConnectQmlSignal(SIGNAL(pinged(QString)), &receiver,
                                            SLOT(noSuchSlot(QString)));
       }},
      {"noSuchChild", [&] { return controller.FindQmlChild("noSuchChild") != nullptr; }},
  };
  for (const Case& c : cases) {
    // A capture for each case keeps the line count from including messages of the cases before it.
    StderrCapture capture;
    EXPECT_FALSE(c.call()) << c.member;
    const std::string text = capture.Text();
    EXPECT_EQ(CountLines(text), 1) << text;
    EXPECT_NE(text.find("vell::qt::QmlController"), std::string::npos) << text;
    EXPECT_NE(text.find("probeItem"), std::string::npos) << text;
    EXPECT_NE(text.find(c.member), std::string::npos) << text;
    // LastBindingError holds the same text as the printed line, only without the line end.
    EXPECT_EQ(controller.LastBindingError() + "\n", text);
  }
  // QObject::setProperty creates a dynamic property for an unknown name, so a plain write would
  // have left one behind.
  EXPECT_FALSE(controller.GetQmlObject()->dynamicPropertyNames().contains("noSuchProperty"))
      << "a missing property is not created on the fly";
}

TEST_F(QmlControllerTest, aSlotTurnsAFailedBindingIntoAnErrorSignal) {
  BindingController controller(&engine, kProbeItem, nullptr, true);
  QSignalSpy errors(&controller, &vell::qt::QmlController::error);
  StderrCapture capture;
  // Controller and test share a thread, so the slot runs directly and the signal has been recorded
  // when the call returns.
  QMetaObject::invokeMethod(&controller, "WriteMissingProperty");
  capture.Text();
  ASSERT_EQ(errors.count(), 1);
  const auto message = errors.at(0).at(0).value<std::string>();
  const auto title = errors.at(0).at(1).value<std::string>();
  EXPECT_EQ(title, "Binding Failed");
  // The message must name the derived class, so a maintainer can tell which controller failed and
  // not just that some QmlController did.
  EXPECT_NE(message.find("BindingController"), std::string::npos) << message;
  EXPECT_NE(message.find("noSuchProperty"), std::string::npos) << message;
}

#include "qml_controller_test.moc"
