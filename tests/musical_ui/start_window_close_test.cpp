// The start-up's "Downloading Show" window closed by the operator, in the real program (this
// test program started again with "--drive", its application object and event loop, with
// the application's own rule that the last window closed ends the program), against the
// local fake web service: while the start waits for the service's list, during a slow
// transfer and during the check of a fetched score. A close is a Cancel: the main window
// opens on the files that are here within 2 s, the update not taken, and the program ends
// only when the operator closes the main window.

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>

#include <functional>
#include <map>
#include <memory>
#include <string>

#include "driven_program.h"
#include "score_archives.h"

namespace {

using namespace driven_program;

inline constexpr const char* kScore = "Arbor Players-Demo Musical.score";

QByteArray ReadAll(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

void WriteAll(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  if (file.open(QIODevice::WriteOnly | QIODevice::Truncate)) file.write(bytes);
}

// ---- in the program's process ------------------------------------------------

// The show folder of the installed show, and the copy of its score taken before the start.
QString ShowFolder() { return QString::fromStdString(vell::ReadCurrentShow()->show_folder); }
QString ScoreBeforeTheStart() { return QDir(ShowFolder()).filePath("../score-before-the-start"); }

// Once the main window shows: the time since the close, what the start said, the score, and
// then the main window closed as the operator closes it, which ends the program.
void WatchForTheMainWindow(const QElapsedTimer& sinceClose) {
  auto* watch = new QTimer(QCoreApplication::instance());
  watch->setInterval(10);
  QObject::connect(watch, &QTimer::timeout, [watch, sinceClose] {
    if (!MainWindow()) return;
    watch->stop();
    facts.Set("mainWindowAfterMs", static_cast<double>(sinceClose.elapsed()));
    QTimer::singleShot(0, QCoreApplication::instance(), [] {
      QQuickWindow* window = OpenedShow();
      if (!window) return;
      facts.Set("updateNotices", counter->shown["Files Were Updated"]);
      facts.Set("downloadWindowAgain", DownloadWindow() != nullptr);
      facts.Set("scoreKept",
                ReadAll(QDir(ShowFolder()).filePath(kScore)) == ReadAll(ScoreBeforeTheStart()));
      facts.Set("mainWindowClosed", true);
      CloseMainWindow(window);
    });
  });
  watch->start();
}

const std::map<std::string, Script> scripts = {
    {"close the download window",
     [] {
       const QString phase = qEnvironmentVariable("VELL_CLOSE_IN_PHASE");
       QQuickWindow* download = nullptr;
       if (!WaitFor([&] {
             download = DownloadWindow();
             return download && download->property("downloadStatus").toString() == phase;
           }, 60000)) {
         facts.Set("phaseSeen", download ? download->property("downloadStatus").toString() : QString("<no window>"));
         return;
       }
       facts.Set("phaseSeen", phase);
       QTest::qWait(qEnvironmentVariableIntValue("VELL_CLOSE_AFTER_MS"));
       QElapsedTimer sinceClose;
       sinceClose.start();
       // The close event the platform sends when the window manager closes the window.
       download->close();
       // From here the program goes on by itself: this script returns to its event loop.
       WatchForTheMainWindow(sinceClose);
     }},
};

// ---- the test ----------------------------------------------------------------

struct CloseCase {
  const char* name;
  // The served show folder (a copy of the installed one) and the session, before the start.
  std::function<void(const QString& served, const Installation& service)> arrange;
  const char* phase;   // the window's text when it is closed
  int closeAfterMs;    // and how long after that text showed
};
void PrintTo(const CloseCase& c, std::ostream* out) { *out << c.name; }

QString CloudId(const QString& relative) {
  return "c" + QString::fromLatin1(QCryptographicHash::hash(relative.toUtf8(), QCryptographicHash::Sha1).toHex().left(16));
}

class StartWindowClose : public ::testing::TestWithParam<CloseCase> {
 protected:
  static void SetUpTestSuite() { templateInstall = new Installation(); }
  static void TearDownTestSuite() {
    delete templateInstall;
    templateInstall = nullptr;
  }
  static Installation* templateInstall;
};
Installation* StartWindowClose::templateInstall = nullptr;

TEST_P(StartWindowClose, isACancelAndTheMainWindowOpensOnTheFilesThatAreHere) {
  if (!templateInstall->HasWebService()) GTEST_SKIP() << "the fake web service is not running (use tools/test)";
  const CloseCase& c = GetParam();
  QTemporaryDir served;
  QProcess copy;
  copy.start("cp", {"-a", templateInstall->ShowFolder() + "/.", served.path()});
  ASSERT_TRUE(copy.waitForFinished(60000) && copy.exitCode() == 0);
  c.arrange(served.path(), *templateInstall);
  templateInstall->ConfigureSession(
      {{"show_folder", served.path()}, {"customer_name", "Arbor Players"}, {"show_name", "Demo Musical"}});
  const QString api = QSettings(QDir(templateInstall->DataFolder()).filePath("general_settings.vell"),
                                QSettings::IniFormat)
                          .value("web_service/base_url")
                          .toString();

  const ProgramRun run = RunDriven(
      *templateInstall,
      [&](const QString& show, const QString& data) {
        QSettings settings(QDir(data).filePath("general_settings.vell"), QSettings::IniFormat);
        settings.setValue("web_service/base_url", api);
        settings.sync();
        WriteAll(QDir(show).filePath("../score-before-the-start"), ReadAll(QDir(show).filePath(kScore)));
      },
      "close the download window",
      {QString("VELL_CLOSE_IN_PHASE=") + c.phase, QString("VELL_CLOSE_AFTER_MS=%1").arg(c.closeAfterMs)});
  for (const char* path : {"api/getavailablelogs", "files/*"}) templateInstall->ClearFault(path);
  templateInstall->ClearFault("files/" + CloudId(kScore));

  const QString seen = run.facts["phaseSeen"].toString();
  ASSERT_EQ(seen, c.phase) << run.standardError.toStdString();
  ASSERT_TRUE(run.facts.contains("mainWindowAfterMs"))
      << "no main window after the close; the program ended with status " << run.exitCode << "\n"
      << run.standardError.toStdString();
  const double after = run.facts["mainWindowAfterMs"].toDouble();
  std::cerr << "[ measured ] main window " << after << " ms after the close" << std::endl;
  EXPECT_LT(after, 2000) << "the main window follows the close";
  EXPECT_TRUE(run.facts["mainWindowClosed"].toBool()) << "the program ended before the operator closed it";
  EXPECT_EQ(run.exitCode, 0) << run.standardError.toStdString();
  EXPECT_EQ(run.facts["updateNotices"].toInt(), 0) << "the update was not taken";
  EXPECT_FALSE(run.facts["downloadWindowAgain"].toBool());
  EXPECT_TRUE(run.facts["scoreKept"].toBool()) << "the update was not taken";
  EXPECT_TRUE(run.errorLog.isEmpty()) << run.errorLog.toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Cases, StartWindowClose,
    ::testing::Values(
        // Held by the service before any transfer: the window says what the start waits for.
        CloseCase{"whileTheStartWaitsForTheService",
                  [](const QString& served, const Installation& service) {
                    WriteAll(QDir(served).filePath(kScore), ReadAll(QDir(served).filePath(kScore)) + "x");
                    service.SetFault("api/getavailablelogs", {{"mode", "hang"}, {"seconds", 30}});
                  },
                  "Waiting for the web service's list of edit logs...", 300},
        // A score of a few hundred kilobytes, a kilobyte every 0.2 s.
        CloseCase{"duringASlowTransfer",
                  [](const QString& served, const Installation& service) {
                    WriteAll(QDir(served).filePath(kScore), ReadAll(QDir(served).filePath(kScore)) + "x");
                    service.SetFault("files/" + CloudId(kScore), {{"mode", "trickle"}, {"chunk", 1024}, {"interval", 0.2}});
                  },
                  "Waiting for \"Arbor Players-Demo Musical.score\"...", 300},
        // 150 pages of 64 MiB of zeros, a few megabytes on the wire: it arrives at once, and
        // its check takes long.
        CloseCase{"duringTheCheckOfAScore",
                  [](const QString& served, const Installation&) {
                    WriteAll(QDir(served).filePath(kScore), score_test::ScoreOfLargeScans(150));
                  },
                  "Waiting for \"Arbor Players-Demo Musical.score\"...", 500}),
    [](const ::testing::TestParamInfo<CloseCase>& info) { return std::string(info.param.name); });

}  // namespace

int main(int argc, char** argv) { return DrivenTestMain(argc, argv, scripts); }
