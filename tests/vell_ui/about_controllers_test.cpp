// The About popup and the acknowledgements window driven through their controllers.
#include "about_window_controller.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QPointer>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTest>
#include "../support/quick_item_helpers.h"

namespace {

using vell_test::Child;
using vell_test::Click;

const QUrl kAboutWindow("qrc:/qt/qml/com/brindlewick/vell_ui/qml/AboutWindow.qml");

// Objects given to deleteLater normally go only when the event loop gets to them. Sending those
// events by hand makes the deletion happen now, so a test can check for it.
void ProcessDeferredDeletes() {
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  QCoreApplication::processEvents();
}

// Shows the About item in a real window, because popups and clicks need one. The engine and the
// host window are declared before aboutItem, and the destructor drops the item first, while both
// still exist.
class AboutTest : public ::testing::Test {
 protected:
  AboutTest() {
    engine.addImportPath("qrc:/qt/qml");
    host.resize(640, 480);
    host.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&host));
    aboutItem = std::make_unique<vell::qt::QmlController>(&engine, kAboutWindow,
                                                          host.contentItem(), true);
    acknowledgementsPath = folder.filePath("acknowledgements.txt");
    QFile file(acknowledgementsPath);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    // The text holds a non-ASCII dash as UTF-8 bytes, so a wrong decoding would show up in the
    // comparison.
    file.write("Rubber Band Library\n\nGPL \xe2\x80\x94 version 2\n");
  }
  ~AboutTest() override {
    aboutItem.reset();
    ProcessDeferredDeletes();
  }

  // The controller is attached to the item that is already there, so several controllers can be
  // made on the same item.
  std::unique_ptr<vell::qt::AboutWindowController> About(const QString& path,
                                                         const QString& identifier = "") {
    return std::make_unique<vell::qt::AboutWindowController>(
        aboutItem->GetQmlObject(), &engine, "2.19.1", "qrc:/images/info_icon.svg", path,
        identifier);
  }

  // Opens the popup and waits until it shows.
  void Open(vell::qt::AboutWindowController& about) {
    ASSERT_TRUE(about.InvokeQmlFunction("open"));
    QQuickItem* button = Child(aboutItem->GetQmlObject(), "acknowledgementsButton");
    ASSERT_NE(button, nullptr);
    // The button needs a size as well as visibility, or a click would have nothing to hit.
    ASSERT_TRUE(QTest::qWaitFor([&] { return button->isVisible() && button->width() > 0; }));
    QTest::qWait(300);  // the popup's enter transition, if any
  }

  QTemporaryDir folder;
  QQmlEngine engine;
  QQuickWindow host;
  std::unique_ptr<vell::qt::QmlController> aboutItem;
  QString acknowledgementsPath;
};

// The text checked here is the item's own default, which stays until a controller fills it in.
TEST_F(AboutTest, withoutAControllerThePopupAsksForTheInstallationFile) {
  EXPECT_EQ(Child(aboutItem->GetQmlObject(), "aboutVersion")->property("text").toString(),
            "Version See Installation File for Version Info");
}

TEST_F(AboutTest, controllerFillsVersionBuildTagAndLogo) {
  auto about = About(acknowledgementsPath, "nightly 42");
  QObject* item = aboutItem->GetQmlObject();
  EXPECT_EQ(Child(item, "aboutVersion")->property("text").toString(), "Version 2.19.1");
  EXPECT_EQ(Child(item, "aboutVersionIdentifier")->property("text").toString(), "nightly 42");
  EXPECT_EQ(item->property("logoSource").toUrl(), QUrl("qrc:/images/info_icon.svg"));
  EXPECT_EQ(about->GetQmlObject(), item);
  // The acknowledgements controller doesn't exist until its window is asked for.
  EXPECT_EQ(about->GetAcknowledgementsController(), nullptr);

  // A second controller on the same item, with no identifier, must clear the "nightly 42" left by
  // the first.
  auto untagged = About(acknowledgementsPath);
  EXPECT_EQ(Child(item, "aboutVersionIdentifier")->property("text").toString(), "");
}

TEST_F(AboutTest, acknowledgementsOpenFreshEachTimeWithTheTextReadAnew) {
  auto about = About(acknowledgementsPath);
  Open(*about);
  Click(Child(aboutItem->GetQmlObject(), "acknowledgementsButton"));
  vell::qt::AcknowledgementsWindowController* first = about->GetAcknowledgementsController();
  ASSERT_NE(first, nullptr);
  // A QPointer turns null when its window is destroyed, which is what the last check of this test
  // looks at.
  QPointer<QQuickWindow> firstWindow = qobject_cast<QQuickWindow*>(first->GetQmlObject());
  ASSERT_FALSE(firstWindow.isNull());
  EXPECT_TRUE(firstWindow->isVisible());
  EXPECT_EQ(firstWindow->modality(), Qt::ApplicationModal);
  EXPECT_EQ(firstWindow->transientParent(), &host);
  EXPECT_EQ(firstWindow->property("acknowledgementText").toString(),
            QString::fromUtf8("Rubber Band Library\n\nGPL \xe2\x80\x94 version 2\n"));
  firstWindow->close();

  {
    // The inner block closes the file, so the new text is written out before the window is opened
    // again.
    QFile file(acknowledgementsPath);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write("zlib\n");
  }
  // Raises the item's signal directly, without opening the popup and clicking again.
  QMetaObject::invokeMethod(aboutItem->GetQmlObject(), "acknowledgementsClicked");
  auto* second = about->GetAcknowledgementsController();
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(second->GetQmlObject()->property("acknowledgementText").toString(), "zlib\n");
  ProcessDeferredDeletes();
  EXPECT_TRUE(firstWindow.isNull()) << "the first window is gone";
}

// A missing file doesn't keep the window from opening; the error takes the place of the text.
TEST_F(AboutTest, anUnreadableAcknowledgementsFileShowsTheErrorText) {
  auto about = About(folder.filePath("missing.txt"));
  QMetaObject::invokeMethod(aboutItem->GetQmlObject(), "acknowledgementsClicked");
  ASSERT_NE(about->GetAcknowledgementsController(), nullptr);
  QObject* window = about->GetAcknowledgementsController()->GetQmlObject();
  ASSERT_NE(window, nullptr);
  EXPECT_TRUE(window->property("visible").toBool());
  EXPECT_EQ(window->property("acknowledgementText").toString(),
            "Error: Unable to Load Acknowledgements.");
}

TEST_F(AboutTest, destroyingTheAboutControllerLeavesTheItemAndTakesTheAcknowledgements) {
  auto about = About(acknowledgementsPath);
  QMetaObject::invokeMethod(aboutItem->GetQmlObject(), "acknowledgementsClicked");
  // The window belongs to the controller and goes with it, while the About item is held by the
  // fixture and stays.
  QPointer<QObject> window = about->GetAcknowledgementsController()->GetQmlObject();
  about.reset();
  ProcessDeferredDeletes();
  EXPECT_TRUE(window.isNull());
  EXPECT_NE(aboutItem->GetQmlObject(), nullptr);
}

}  // namespace
