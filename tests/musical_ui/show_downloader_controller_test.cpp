// The "Downloading Show" window's controller in a real engine: the progress gate
// on an injected clock, the label the operator reads, and the error delivery.

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QSignalSpy>
#include <QPointer>
#include <QWindow>

#include <chrono>
#include <memory>
#include <thread>

#include "qml_window.h"
#include "show_downloader_controller.h"

using namespace shell_test;
using namespace std::chrono_literals;

namespace {

// Drives the download controller through its public calls and checks the outcome in the QML items
// it loads and in its signals. The fixture hands the controller a clock that reads `now`, so a
// test moves time by adding to that field instead of sleeping. Progress tests advance the clock,
// report bytes, then read the signal spies, the label or the bar. Error and cancel tests run real
// Qt events, so they wait for a state before they check what follows from it.
class ShowDownloaderWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    PrepareEngine(engine);
    controller = std::make_unique<vell::qt::ShowDownloaderController>(&engine, nullptr, [this] { return now; });
    window = controller->GetQmlObject();
    ASSERT_NE(window, nullptr);
  }

  QString Label() { return Child(window, "progressLabel")->property("text").toString(); }
  double Bar() { return Child(window, "progressBar")->property("value").toDouble(); }

  std::chrono::steady_clock::time_point now = std::chrono::steady_clock::time_point(1h);
  QQmlApplicationEngine engine;
  // Declared after `now` and `engine` so that it is destroyed before them: it holds a pointer to
  // the engine, and its clock lambda reads `now`.
  std::unique_ptr<vell::qt::ShowDownloaderController> controller;
  // Obtained from the controller, so it must be fetched again whenever a test replaces the
  // controller.
  QObject* window = nullptr;
};

TEST_F(ShowDownloaderWindow, opensAsDownloadingShowStartingUp) {
  EXPECT_TRUE(WaitFor([&] { return window->property("visible").toBool(); }));
  EXPECT_EQ(window->property("title").toString(), "Downloading Show");
  EXPECT_EQ(window->property("width").toInt(), 480);
  EXPECT_EQ(Child(window, "statusText")->property("text").toString(), "Starting up...");
  controller->SetStatus("Getting Show Info...");
  EXPECT_EQ(Child(window, "statusText")->property("text").toString(), "Getting Show Info...");
}

TEST_F(ShowDownloaderWindow, withoutAShowTotalOnlyFileProgressGoesOut) {
  QSignalSpy file(controller.get(), &vell::qt::ShowDownloaderController::progressChanged);
  QSignalSpy total(controller.get(), &vell::qt::ShowDownloaderController::totalProgressChanged);
  controller->ReportProgress("a", 10, 100);  // within 0.1 s of the start
  EXPECT_EQ(file.count(), 0);
  now += 150ms;
  controller->ReportProgress("a", 10, 100);
  controller->ReportProgress("a", 20, 100);  // the gate stays open until a total is known
  controller->ReportProgress("a", 0, 0);     // a file without a size says nothing
  EXPECT_EQ(file.count(), 2);
  EXPECT_EQ(total.count(), 0);
  EXPECT_EQ(Label(), "");
}

TEST_F(ShowDownloaderWindow, theShowTotalSumsTheGrowthOfEveryFileOncePerTenthOfASecond) {
  QSignalSpy total(controller.get(), &vell::qt::ShowDownloaderController::totalProgressChanged);
  controller->SetTotalSize(100);
  // The gate measures from the last accepted report: the fourth step comes only 50 ms after the
  // dropped one but 100 ms after the second, so it passes. Its growth is 30 - 10 = 20, which takes
  // the sum from 30 to 50.
  const struct {
    const char* file;
    std::uint64_t received;
    std::chrono::milliseconds after;
    double expectedSum;  // -1: dropped by the gate
  } steps[] = {
      {"first", 10, 100ms, 10}, {"second", 20, 100ms, 30}, {"second", 25, 50ms, -1}, {"first", 30, 50ms, 50},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.file);
    now += step.after;
    const int before = total.count();
    controller->ReportProgress(step.file, step.received, 1000);
    if (step.expectedSum < 0) {
      EXPECT_EQ(total.count(), before);
    } else {
      // Fatal on mismatch, because `last()` on an empty spy is not valid.
      ASSERT_EQ(total.count(), before + 1);
      EXPECT_EQ(total.last().at(0).toDouble(), step.expectedSum);
      EXPECT_EQ(total.last().at(1).toDouble(), 100.0);
    }
  }
  // The dropped growth of "second" (5 bytes) is counted at its next accepted report.
  now += 100ms;
  // The same 25 bytes as the dropped report still add 25 - 20 = 5, giving 55; had the gate
  // recorded the dropped value, the sum would stay at 50.
  controller->ReportProgress("second", 25, 1000);
  EXPECT_EQ(total.last().at(0).toDouble(), 55.0);
}

TEST_F(ShowDownloaderWindow, theLabelCountsKilobytesThenMegabytesAndBeyondFourGigabytes) {
  const struct {
    std::uint64_t total;
    std::uint64_t received;
    const char* label;
    // Computed from bytes, not from the rounded label: 50 of 100 bytes reads "0/1 kB" yet fills
    // half the bar.
    double bar;
  } cases[] = {
      {512 * 1024, 256 * 1024, "256/512 kB", 0.5},
      {1024 * 1024 + 1, 0, "0/1 MB", 0.0},
      {5ull << 30, 5ull << 29, "2560/5120 MB", 0.5},
      {100, 50, "0/1 kB", 0.5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    // A new controller for each case starts with no bytes counted and a fresh gate.
    controller = std::make_unique<vell::qt::ShowDownloaderController>(&engine, nullptr, [this] { return now; });
    window = controller->GetQmlObject();
    controller->SetTotalSize(c.total);
    // Takes the report past the 0.1 s gate that runs from the controller's construction.
    now += 200ms;
    controller->ReportProgress("song", c.received, c.total);
    EXPECT_EQ(Label(), c.label);
    EXPECT_DOUBLE_EQ(Bar(), c.bar);
  }
}

// The error comes from the worker: it is posted, the window hides and the dialog
// shows the text as typed, never as markup.
TEST_F(ShowDownloaderWindow, anErrorShowsTheDialogWithTheTextAsTypedAndHidesTheWindow) {
  // Without this wait, the later check that the window is hidden could pass on a window that had
  // never been shown.
  ASSERT_TRUE(WaitFor([&] { return window->property("visible").toBool(); }));
  std::thread worker([&] { controller->ReportError("Getting file list failed: <b>down</b>"); });
  worker.join();  // returns without the GUI thread's help
  QObject* dialog = Child(window, "downloadErrorDialog");
  ASSERT_TRUE(WaitFor([&] { return dialog->property("visible").toBool(); }));
  EXPECT_FALSE(window->property("visible").toBool());
  EXPECT_EQ(dialog->property("title").toString(), "Error");
  const QString text = dialog->property("text").toString();
  EXPECT_TRUE(text.contains("&lt;b&gt;down&lt;/b&gt;")) << text.toStdString();
}

// Its close button counts as OK; the acknowledgement goes out once.
TEST_F(ShowDownloaderWindow, closingTheErrorDialogAcknowledgesItOnce) {
  QSignalSpy finished(controller.get(), &vell::qt::ShowDownloaderController::DownloadFinishedSignal);
  controller->ReportError("There has been a network error.");
  auto* dialog = qobject_cast<QWindow*>(Child(window, "downloadErrorDialog"));
  ASSERT_TRUE(WaitFor([&] { return dialog->isVisible(); }));
  dialog->close();
  ASSERT_TRUE(WaitFor([&] { return finished.count() == 1; }));
  // A failed download still finishes, but carries an empty show.
  EXPECT_TRUE(finished.first().at(0).value<CurrentShow>().IsEmpty());
  QMetaObject::invokeMethod(dialog, "activateOk");
  // Lets a wrongly repeated signal arrive before the count is read.
  QTest::qWait(50);
  EXPECT_EQ(finished.count(), 1);
}

TEST_F(ShowDownloaderWindow, destroyingTheControllerWithAnErrorPendingReturnsAndShowsNothing) {
  QObject* dialog = Child(window, "downloadErrorDialog");
  // Becomes null if the dialog is deleted with the controller, so the last check never touches a
  // dangling pointer; a surviving dialog must be hidden.
  QPointer<QObject> guard(dialog);
  controller->ReportError("late");
  controller.reset();
  QTest::qWait(50);
  EXPECT_TRUE(guard.isNull() || !guard->property("visible").toBool());
}

TEST_F(ShowDownloaderWindow, cancelHidesTheWindowAtOnceAndSaysSoOnce) {
  QSignalSpy cancelled(controller.get(), &vell::qt::ShowDownloaderController::Cancelled);
  auto* quickWindow = qobject_cast<QQuickWindow*>(window);
  ASSERT_TRUE(WaitFor([&] { return window->property("visible").toBool(); }));
  ASSERT_TRUE(QTest::qWaitForWindowExposed(quickWindow));
  Click(quickWindow, Child(window, "cancelButton"));
  // Read without waiting, so hiding must happen within the click's own handling.
  EXPECT_FALSE(window->property("visible").toBool());
  // A second cancel, called directly, must not emit the signal again.
  controller->Cancel_();
  EXPECT_EQ(cancelled.count(), 1);
}

}  // namespace
