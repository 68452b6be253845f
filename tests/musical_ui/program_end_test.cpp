// Runs the application object in this process on the demo show with a log whose click edits
// the bars cannot take, and ends the program as the operator does, by closing the main
// window, while the notice about those edits is still open: the notice's window must go
// with the program, not outlive it with the engine it was made in.
#include "arbor_deck_app.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDirIterator>
#include <QGuiApplication>
#include <QPointer>
#include <QTimer>
#include <QWindow>

#include <memory>
#include <string>

#include "cl/change_log.h"
#include "cl/events.h"
#include "shell_environment.h"

namespace {

// What the run saw, for the test to read once the application object is gone.
QPointer<QWindow> openNotice;
bool closedByTheMainWindow = false;

QWindow* VisibleWindow(auto matches) {
  for (QWindow* window : QGuiApplication::allWindows())
    if (window->isVisible() && matches(window)) return window;
  return nullptr;
}

// Each turn: answers the start-up's messages as the operator does; once the notice is open,
// closes the main window. A run that gets nowhere ends after a minute.
void PlayTheOperator() {
  auto* turns = new QTimer(QCoreApplication::instance());
  QObject::connect(turns, &QTimer::timeout, [] {
    if (QWindow* message = VisibleWindow([](QWindow* w) {
          return w->modality() != Qt::NonModal && w->findChild<QObject*>("dialogHeading");
        })) {
      if (QObject* acknowledge = message->findChild<QObject*>("acknowledgeCheckbox"))
        acknowledge->setProperty("checked", true);
      if (QObject* ok = message->findChild<QObject*>("okButton")) QMetaObject::invokeMethod(ok, "clicked");
      return;
    }
    if (openNotice.isNull())
      openNotice = VisibleWindow([](QWindow* w) { return w->property("title").toString() == "Click Edits Changed"; });
    if (openNotice.isNull() || closedByTheMainWindow) return;
    if (QWindow* main = VisibleWindow([](QWindow* w) { return w->findChild<QObject*>("modeBar") != nullptr; })) {
      closedByTheMainWindow = true;
      main->close();
    }
  });
  turns->start(50);
  QTimer::singleShot(60000, QCoreApplication::instance(), &QCoreApplication::quit);
}

TEST(ProgramEnd, aNoticeLeftOpenGoesWithTheProgram) {
  std::string programName = "arbor_deck2";
  char* argv[] = {programName.data(), nullptr};
  int argc = 1;
  std::unique_ptr<shell_test::Installation> installation;
  {
    // The installation asks the fake web service for a session through an event loop; the
    // program makes its own application object once this one is gone.
    QCoreApplication setUp(argc, argv);
    installation = std::make_unique<shell_test::Installation>();
  }
  QDirIterator logs(installation->ShowFolder(), {"*.logdata"}, QDir::Files, QDirIterator::Subdirectories);
  int edited = 0;
  while (logs.hasNext()) {
    const std::string path = logs.next().toStdString();
    CL::ChangeLog log(path);
    // Seven clicks in a bar of four beats.
    log.SongLogFor("1").Append(std::make_shared<CL::Click>(960u, 1920u, "click-1", 7));
    log.SaveToFile(path);
    ++edited;
  }
  ASSERT_GT(edited, 0);

  qAddPreRoutine(PlayTheOperator);
  {
    vell::qt::ArborDeckApp app(argc, argv);
    ASSERT_FALSE(app.EndedByException());
    ASSERT_TRUE(closedByTheMainWindow) << "the notice never opened, or the main window never showed";
    ASSERT_FALSE(openNotice.isNull()) << "the notice closed before the program ended";
  }
  EXPECT_TRUE(openNotice.isNull()) << "the notice's window outlives the program";
}

}  // namespace
