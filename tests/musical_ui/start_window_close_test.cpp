// The start-up's "Downloading Show" window closed by the operator, in the real program (this
// test program started again with "--drive", its application object and event loop, with
// the application's own rule that the last window closed ends the program), against the
// local fake web service: while the start waits for the service's list, during a slow
// transfer and during the check of a fetched score. A close is a Cancel: the main window
// opens on the files that are here within 2 s, the update not taken, and the program ends
// only when the operator closes the main window. Offscreen the close is the platform's close
// event; run on an X display with a window manager (VELL_CLOSE_BY=window-manager, through
// tools/lib/under-window-manager), the window manager is asked to close the window, as its
// title bar's menu or a pager asks it.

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
#include "x_desktop.h"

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

// Notes a close event that reaches the window it watches.
class CloseWatch : public QObject {
 public:
  using QObject::QObject;
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Close) facts.Set("closeReached", true);
    return false;
  }
};

bool ByTheWindowManager() { return qEnvironmentVariable("VELL_CLOSE_BY") == "window-manager"; }

// Asks the window manager to close the window (_NET_CLOSE_WINDOW, from a pager), which asks
// the program in turn (WM_DELETE_WINDOW).
void AskTheWindowManagerToClose(QWindow* window) {
  xcb_connection_t* connection = x_desktop::XConnection();
  const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
  xcb_client_message_event_t event{};
  event.response_type = XCB_CLIENT_MESSAGE;
  event.format = 32;
  event.window = static_cast<xcb_window_t>(window->winId());
  event.type = x_desktop::Atom("_NET_CLOSE_WINDOW");
  event.data.data32[0] = XCB_CURRENT_TIME;
  event.data.data32[1] = 2;  // a pager, as the operator's direct action
  xcb_send_event(connection, 0, root, XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
                 reinterpret_cast<const char*>(&event));
  xcb_flush(connection);
}

// Notes when the main window shows (it is set visible) and when it has drawn its first
// frame: on an X display with Mesa's software OpenGL, the first frame of a window this large
// takes seconds of shader compiling, and the window's thread waits for it.
class MainWindowWatch : public QObject {
 public:
  explicit MainWindowWatch(const QElapsedTimer& sinceClose) : sinceClose_(sinceClose) {}
  bool eventFilter(QObject* watched, QEvent* event) override {
    auto* window = qobject_cast<QQuickWindow*>(watched);
    if (seen_ || event->type() != QEvent::Show || !window || !window->property("statusBannerControl").isValid())
      return false;
    seen_ = true;
    facts.Set("mainWindowAfterMs", static_cast<double>(sinceClose_.elapsed()));
    connect(window, &QQuickWindow::frameSwapped, this, [this] {
      if (!framed_) facts.Set("firstFrameAfterMs", static_cast<double>(sinceClose_.elapsed()));
      framed_ = true;
    });
    return false;
  }

 private:
  QElapsedTimer sinceClose_;
  bool seen_ = false;
  bool framed_ = false;
};

// Once the main window shows: what the start said, the score, and then the main window
// closed as the operator closes it, which ends the program.
void WatchForTheMainWindow(const QElapsedTimer& sinceClose) {
  QCoreApplication::instance()->installEventFilter(new MainWindowWatch(sinceClose));
  auto* watch = new QTimer(QCoreApplication::instance());
  watch->setInterval(10);
  QObject::connect(watch, &QTimer::timeout, [watch] {
    if (!MainWindow()) return;
    watch->stop();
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
       // Whether the close reached the window (from the window manager, by way of the X server).
       download->installEventFilter(new CloseWatch(download));
       QElapsedTimer sinceClose;
       sinceClose.start();
       if (ByTheWindowManager()) {
         if (!x_desktop::XConnection()) return;
         AskTheWindowManagerToClose(download);
       } else {
         // The close event the platform sends when the window manager closes the window.
         download->close();
       }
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

  QStringList environment{QString("VELL_CLOSE_IN_PHASE=") + c.phase,
                          QString("VELL_CLOSE_AFTER_MS=%1").arg(c.closeAfterMs)};
  if (ByTheWindowManager())
    environment << "VELL_CLOSE_BY=window-manager" << "QT_QPA_PLATFORM=xcb";
  const ProgramRun run = RunDriven(
      *templateInstall,
      [&](const QString& show, const QString& data) {
        QSettings settings(QDir(data).filePath("general_settings.vell"), QSettings::IniFormat);
        settings.setValue("web_service/base_url", api);
        settings.sync();
        WriteAll(QDir(show).filePath("../score-before-the-start"), ReadAll(QDir(show).filePath(kScore)));
      },
      "close the download window", environment);
  for (const char* path : {"api/getavailablelogs", "files/*"}) templateInstall->ClearFault(path);
  templateInstall->ClearFault("files/" + CloudId(kScore));

  const QString seen = run.facts["phaseSeen"].toString();
  ASSERT_EQ(seen, c.phase) << run.standardError.toStdString();
  ASSERT_TRUE(run.facts["closeReached"].toBool()) << "the close never reached the window";
  ASSERT_TRUE(run.facts.contains("mainWindowAfterMs"))
      << "no main window after the close; the program ended with status " << run.exitCode << "\n"
      << run.standardError.toStdString();
  const double after = run.facts["mainWindowAfterMs"].toDouble();
  std::cerr << "[ measured ] main window shown " << after << " ms after the close, its first frame "
            << run.facts["firstFrameAfterMs"].toDouble() << " ms after it" << std::endl;
  EXPECT_LT(after, 2000) << "the main window follows the close\n" << run.standardError.toStdString();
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
