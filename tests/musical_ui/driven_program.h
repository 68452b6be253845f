#pragma once
// The program started as a user starts it: the real application object and
// launcher in a process of their own (the test program run again with
// "--drive <result file>"), offscreen, in a private data folder, playing into
// the test's sound server. The driver inside that process acts as the user does
// (reads the dialogs by object name, clicks their buttons, presses the main
// window's controls), running the script the test names, and writes what it saw
// to the result file after every step; the test reads that file and the
// process's exit status.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QProcess>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>

#include <cmath>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "arbor_deck_app.h"
#include "osc_settings.h"
#include "qml_window.h"
#include "shell_environment.h"
#include "sink_recorder.h"
#include "vell/current_show.h"

namespace driven_program {

using namespace shell_test;

// ---- inside the program's process ------------------------------------------

// What the driver saw, written to the result file after every step.
class Facts {
 public:
  void Set(const QString& key, const QJsonValue& value) {
    facts_[key] = value;
    QFile file(path_);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate)) file.write(QJsonDocument(facts_).toJson());
  }
  void SetPath(const QString& path) { path_ = path; }

 private:
  QString path_;
  QJsonObject facts_;
};
inline Facts facts;

// The heading of a message dialog; empty for any other window (the main window holds
// its dialogs as children, but they show in windows of their own).
inline QString Heading(QWindow* window) {
  for (auto* heading : window->findChildren<QQuickItem*>("dialogHeading"))
    if (heading->window() == window) return heading->property("text").toString();
  return {};
}

// Counts every message dialog that opens, by its heading.
class DialogCounter : public QObject {
 public:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Show) {
      if (auto* window = qobject_cast<QWindow*>(watched)) {
        const QString heading = Heading(window);
        if (!heading.isEmpty()) {
          ++shown[heading];
          QQuickItem* message = nullptr;
          for (auto* item : window->findChildren<QQuickItem*>("dialogMessage"))
            if (item->window() == window) message = item;
          lastMessage[heading] = message ? message->property("text").toString() : QString();
        }
      }
    }
    return false;
  }
  std::map<QString, int> shown;
  std::map<QString, QString> lastMessage;
};
inline DialogCounter* counter = nullptr;

inline QWindow* VisibleDialog(const QString& heading) {
  for (QWindow* window : QGuiApplication::allWindows())
    if (window->isVisible() && Heading(window) == heading) return window;
  return nullptr;
}

inline QStringList VisibleDialogHeadings() {
  QStringList headings;
  for (QWindow* window : QGuiApplication::allWindows())
    if (window->isVisible() && !Heading(window).isEmpty()) headings << Heading(window);
  headings.sort();
  return headings;
}

inline void ClickItem(QQuickItem* item) {
  if (!item) return;
  QTest::mouseClick(item->window(), Qt::LeftButton, Qt::NoModifier,
                    item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint());
}

// Reads the dialog and clicks its OK button, as the user does.
inline bool ReadAndClose(const QString& heading, const QString& key) {
  QWindow* dialog = nullptr;
  if (!WaitFor([&] { return (dialog = VisibleDialog(heading)) != nullptr; }, 30000)) return false;
  auto* message = dialog->findChild<QQuickItem*>("dialogMessage");
  facts.Set(key + ".title", Heading(dialog));
  facts.Set(key + ".message", message ? message->property("text").toString() : QString());
  if (auto* box = dialog->findChild<QQuickItem*>("acknowledgeCheckbox"); box && box->isVisible()) {
    ClickItem(box);
    if (!box->property("checked").toBool()) box->setProperty("checked", true);
  }
  ClickItem(dialog->findChild<QQuickItem*>("okButton"));
  return WaitFor([&] { return !dialog->isVisible(); }, 5000);
}

// The start-up's "Downloading Show" window while it shows.
inline QQuickWindow* DownloadWindow() {
  for (QWindow* window : QGuiApplication::allWindows())
    if (window->isVisible() && window->title() == "Downloading Show") return qobject_cast<QQuickWindow*>(window);
  return nullptr;
}

inline QQuickWindow* MainWindow() {
  for (QWindow* window : QGuiApplication::allWindows())
    if (window->isVisible() && window->property("statusBannerControl").isValid())
      return qobject_cast<QQuickWindow*>(window);
  return nullptr;
}

inline QString SongTitle(QQuickWindow* window) { return window->property("songTitle").toString(); }

inline int PlaybackErrors() { return counter->shown["Playback Error"]; }

// Presses the window's button (its signal, as the transport bar raises it).
inline void Press(QQuickWindow* window, const char* signal) { QMetaObject::invokeMethod(window, signal); }

// Plays from where the window stands and reports whether the sink heard the song.
inline bool PlayAndHear(QQuickWindow* window) {
  const std::string sink = vell_audio_test::TestSink();
  if (sink.empty()) return false;
  QTemporaryDir folder;
  vell_audio_test::SinkRecorder recorder(sink, folder.filePath("heard.raw").toStdString(), 48000, 2);
  const QString startBar = window->property("measure").toString();
  Press(window, "play");
  const bool moved = WaitFor([&] { return window->property("measure").toString() != startBar; }, 8000);
  QTest::qWait(500);
  const std::vector<short> samples = recorder.Stop();
  Press(window, "stop");
  double sum = 0;
  for (short s : samples) sum += double(s) * s;
  const double rms = samples.empty() ? 0 : std::sqrt(sum / double(samples.size()));
  return moved && rms > 100.0;
}

// Closes the main window as the user does; the program then ends.
inline void CloseMainWindow(QQuickWindow* window) { window->close(); }

using Script = std::function<void()>;

// The start-up's messages open one at a time, the start notice last: each is read and
// closed as the operator does ("start.<heading>.message"), and "startDialogs" lists them
// in the order they opened.
inline QQuickWindow* OpenedShow() {
  QQuickWindow* window = nullptr;
  if (!WaitFor([&] { return (window = MainWindow()) != nullptr; }, 30000)) return nullptr;
  QStringList opened;
  QStringList open;
  while (!opened.contains("Welcome to Arbor|Deck") &&
         WaitFor([&] { return !(open = VisibleDialogHeadings()).isEmpty(); }, 10000)) {
    QTest::qWait(300);
    open = VisibleDialogHeadings();
    if (open.size() != 1) {
      facts.Set("startDialogsAtOnce", QJsonArray::fromStringList(open));
      break;
    }
    opened << open.front();
    facts.Set("startDialogs", QJsonArray::fromStringList(opened));
    if (!ReadAndClose(open.front(), "start." + open.front())) break;
  }
  WaitFor([&] { return !SongTitle(window).isEmpty(); }, 10000);
  facts.Set("firstSong", SongTitle(window));
  return window;
}


// The scripts a test may name (VELL_DRIVE_SCRIPT); set before RunProgram.
inline const std::map<std::string, Script>* drivenScripts = nullptr;
// Since the program's process made its application object.
inline QElapsedTimer sinceStart;

inline void StartDriver() {
  counter = new DialogCounter;
  QCoreApplication::instance()->installEventFilter(counter);
  // The main window's first frame, in ms since the start ("firstFrameMs").
  auto* watch = new QTimer(QCoreApplication::instance());
  watch->setInterval(5);
  QObject::connect(watch, &QTimer::timeout, [watch] {
    QQuickWindow* window = MainWindow();
    if (!window) return;
    watch->stop();
    QObject::connect(window, &QQuickWindow::frameSwapped, QCoreApplication::instance(),
                     [] {
                       static bool seen = false;
                       if (seen) return;
                       seen = true;
                       facts.Set("firstFrameMs", static_cast<double>(sinceStart.elapsed()));
                     },
                     Qt::QueuedConnection);
  });
  watch->start();
  // The script starts once the start-up has shown a window: the launcher's own waits
  // (the web request) run local event loops that the script must not sit inside, unless
  // they show the start-up's window, which the operator may close meanwhile.
  QTimer::singleShot(0, QCoreApplication::instance(), [] {
    auto* poll = new QTimer(QCoreApplication::instance());
    poll->setInterval(100);
    QObject::connect(poll, &QTimer::timeout, [poll] {
      if (!MainWindow() && VisibleDialogHeadings().isEmpty() && !DownloadWindow()) return;
      poll->stop();
      const auto found = drivenScripts->find(qEnvironmentVariable("VELL_DRIVE_SCRIPT").toStdString());
      facts.Set("script", found != drivenScripts->end());
      if (found != drivenScripts->end()) found->second();
      facts.Set("done", true);
    });
    poll->start();
  });
}

inline int RunProgram(const QString& resultPath, const std::map<std::string, Script>& programScripts) {
  facts.SetPath(resultPath);
  drivenScripts = &programScripts;
  sinceStart.start();
  qAddPreRoutine(StartDriver);
  std::string name = "arbor_deck2";
  char* argv[] = {name.data(), nullptr};
  int argc = 1;
  vell::qt::ArborDeckApp app(argc, argv);
  return app.ExitStatus();
}

// ---- in the test's process -------------------------------------------------

// The test program's main: run again with "--drive <result file>", it is the
// program driven by `programScripts`; else it runs its tests.
inline int DrivenTestMain(int argc, char** argv, const std::map<std::string, Script>& programScripts) {
  if (argc == 3 && std::string(argv[1]) == "--drive")
    return RunProgram(QString::fromLocal8Bit(argv[2]), programScripts);
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QQuickStyle::setStyle("Basic");
  QGuiApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}

struct ProgramRun {
  int exitCode = -1;
  QJsonObject facts;
  QString standardError;
  QString errorLog;  // the program's error log file, empty when none was written
};

inline void CopyFolder(const QString& from, const QString& to) {
  QDirIterator it(from, QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QString source = it.next();
    const QString target = QDir(to).filePath(QDir(from).relativeFilePath(source));
    QDir().mkpath(QFileInfo(target).path());
    QFile::copy(source, target);
  }
}

// A fresh copy of the installation, changed by `apply`, and the program run on it
// with `script`; `environment` holds "NAME=value" entries for the program.
inline ProgramRun RunDriven(const Installation& installation,
                     const std::function<void(const QString& showFolder, const QString& dataFolder)>& apply,
                     const char* script, const QStringList& environmentEntries) {
    QTemporaryDir home;
    const QString data = QDir(home.path()).filePath("arbor_deck");
    CopyFolder(installation.DataFolder(), data);
    const QString show = QDir(data).filePath("Demo Show");
    CurrentShow record = *vell::ReadCurrentShow(QDir(data).filePath("current_show.json").toStdString());
    record.show_folder = show.toStdString();
    vell::WriteCurrentShow(record, QDir(data).filePath("current_show.json").toStdString());
    // Offline: a download at start would repair the damage from the service's copy.
    QSettings settings(QDir(data).filePath("general_settings.vell"), QSettings::IniFormat);
    settings.setValue("web_service/base_url", "https://127.0.0.1:9/api");
    settings.sync();
    // A port free now: the template's may have been taken since it was made.
    vell::osc::OscSettings(true, FreeUdpPort()).Write(QDir(data).filePath("osc_settings.vell").toStdString());
    apply(show, data);

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("XDG_DATA_HOME", home.path());
    environment.insert("XDG_CACHE_HOME", QDir(home.path()).filePath(".cache"));
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    environment.insert("VELL_DRIVE_SCRIPT", script);
    environment.insert("VELL_REAL_PULSE_SERVER", environment.value("PULSE_SERVER"));
    for (const QString& entry : environmentEntries)
      environment.insert(entry.section('=', 0, 0), entry.section('=', 1));
    const QString result = QDir(home.path()).filePath("facts.json");
    QProcess program;
    program.setProcessEnvironment(environment);
    program.start(QCoreApplication::applicationFilePath(), {"--drive", result});
    ProgramRun run;
    if (!program.waitForFinished(240000)) {
      program.kill();
      program.waitForFinished(5000);
      ADD_FAILURE() << "the program did not end:\n" << program.readAllStandardError().toStdString();
    }
    run.exitCode = program.exitStatus() == QProcess::NormalExit ? program.exitCode() : -1;
    run.standardError = QString::fromLocal8Bit(program.readAllStandardError());
    QFile file(result);
    if (file.open(QIODevice::ReadOnly)) run.facts = QJsonDocument::fromJson(file.readAll()).object();
    QFile log(QDir(data).filePath("vell_ad_error_log.txt"));
    if (log.open(QIODevice::ReadOnly)) run.errorLog = QString::fromLocal8Bit(log.readAll());
    return run;
}

}  // namespace driven_program
