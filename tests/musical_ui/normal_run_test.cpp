// Runs the application object in this process and ends its event loop as soon as it starts:
// a normal end writes no error log and leaves an earlier one as it was.
#include "arbor_deck_app.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

namespace {

// Runs when the run's QGuiApplication is constructed: the event loop ends at its first turn.
void QuitOnFirstTurn() {
  QTimer::singleShot(0, QCoreApplication::instance(), &QCoreApplication::quit);
}

TEST(NormalRunTest, aNormalEndWritesNoErrorLogAndKeepsAnEarlierOne) {
  QTemporaryDir home;
  qputenv("XDG_DATA_HOME", home.path().toLocal8Bit());
  qputenv("QT_QPA_PLATFORM", "offscreen");
  ASSERT_TRUE(QDir(home.path()).mkpath("arbor_deck"));
  const QString logPath = QDir(home.path()).filePath("arbor_deck/vell_ad_error_log.txt");
  {
    QFile earlier(logPath);
    ASSERT_TRUE(earlier.open(QIODevice::WriteOnly));
    earlier.write("an earlier run's log\n");
  }

  qAddPreRoutine(QuitOnFirstTurn);
  std::string programName = "arbor_deck2";
  char* argv[] = {programName.data(), nullptr};
  int argc = 1;
  bool endedByException = true;
  {
    vell::qt::ArborDeckApp app(argc, argv);
    endedByException = app.EndedByException();
  }
  EXPECT_FALSE(endedByException);
  QFile log(logPath);
  ASSERT_TRUE(log.open(QIODevice::ReadOnly));
  EXPECT_EQ(log.readAll(), "an earlier run's log\n");
}

}  // namespace
