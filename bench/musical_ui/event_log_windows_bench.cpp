// Two timings of the start-up and event-log windows, offscreen, against the local
// fake web service, with the machine's load average beside each round:
//   cancel   - the real launcher on the demo show whose files trickle in: from the
//              click on "Cancel" to the first frame of the main window;
//   manager  - the event-log manager over 100 local logs of 5,000 events each and
//              100 server versions: from its creation to the first frame of its
//              window with both lists filled.
// Run with the services up:  source tools/lib/services.sh; vell_start_services;
//   build/bin/bench_event_log_windows [rounds]
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

#include <fstream>
#include <iostream>
#include <memory>

#include "../../tests/musical_ui/qml_window.h"
#include "../../tests/musical_ui/shell_environment.h"
#include "arbor_deck_player_factory.h"
#include "changelog_manager_controller.h"
#include "launcher.h"
#include "musical_main_controller.h"
#include "show_downloader_controller.h"
#include "web_service_settings.h"

// A statically linked QML module is registered only if something refers to its plugin; without
// these lines the engine would not find the modules' types.
Q_IMPORT_QML_PLUGIN(com_brindlewick_vell_uiPlugin)
Q_IMPORT_QML_PLUGIN(com_brindlewick_arbor_deck2_uiPlugin)
Q_IMPORT_QML_PLUGIN(com_brindlewick_musical_uiPlugin)

namespace {

// The first field of the file, the one-minute average, kept as text; an empty string if the file
// cannot be read.
std::string Load() {
  std::ifstream file("/proc/loadavg");
  std::string one;
  file >> one;
  return one;
}

// Waits for the next frame the window shows; the time it came, in ms since `clock` started.
double NextFrameMs(QQuickWindow* window, const QElapsedTimer& clock, int timeoutMs = 20000) {
  // Stays -1 until a frame comes, so -1 is also what the caller gets on a timeout.
  double at = -1;
  // The render thread may emit frameSwapped; with the window as context the lambda runs on the
  // window's own thread, the one that waits on `at`. Later frames do not overwrite the first.
  QMetaObject::Connection connection =
      QObject::connect(window, &QQuickWindow::frameSwapped, window, [&] { if (at < 0) at = clock.nsecsElapsed() / 1e6; });
  shell_test::WaitFor([&] { return at >= 0; }, timeoutMs);
  QObject::disconnect(connection);
  return at;
}

// Serves an untouched copy of the show, changes one local file so that a download is due, slows
// the transfer, then cancels it in the launcher's window. Both printed times count from just
// before the click.
void CancelRound(int round) {
  shell_test::Installation installation;
  QTemporaryDir served;
  QProcess copy;
  // Copied before the local score is changed below, or the two sides would be equal. The "/."
  // copies the folder's contents, not the folder itself.
  copy.start("cp", {"-a", installation.ShowFolder() + "/.", served.path()});
  copy.waitForFinished(60000);
  installation.ConfigureSession({{"show_folder", served.path()}});
  // The local score differs, so it is fetched, a kilobyte every 0.2 s.
  const QString score = QDir(installation.ShowFolder()).entryList({"*.score"}).value(0);
  QFile file(QDir(installation.ShowFolder()).filePath(score));
  file.open(QIODevice::Append);
  file.write("x");
  file.close();
  // Set before the launcher exists, so its transfers are slow from the start: at five chunks a
  // second, 100 KiB would take about 20 s.
  installation.SetFault("files/*", {{"mode", "trickle"}, {"chunk", 1024}, {"interval", 0.2}});

  QQmlApplicationEngine engine;
  shell_test::PrepareEngine(engine);
  vell::qt::Launcher launcher(&engine, std::make_unique<vell::qt::ArborDeckPlayerFactory>(), nullptr);
  auto* window = launcher.GetDownloader() ? qobject_cast<QQuickWindow*>(launcher.GetDownloader()->GetQmlObject()) : nullptr;
  if (!window || !QTest::qWaitForWindowExposed(window)) {
    std::cerr << "no download window" << std::endl;
    return;
  }
  // The click has to land in a running download, so the round waits for this status text and then
  // a little longer.
  shell_test::WaitFor([&] { return window->property("downloadStatus").toString() == "Getting Show Data..."; });
  QTest::qWait(300);
  QElapsedTimer clock;
  clock.start();
  shell_test::Click(window, shell_test::Child(window, "cancelButton"));
  shell_test::WaitFor([&] { return launcher.GetMainController() != nullptr; }, 20000);
  auto* main = launcher.GetMainController() ? qobject_cast<QQuickWindow*>(launcher.GetMainController()->GetQmlObject()) : nullptr;
  // Taken once the main controller exists; the frame time below is on the same clock and so
  // includes this one.
  const double opened = clock.nsecsElapsed() / 1e6;
  const double frame = main ? NextFrameMs(main, clock) : -1;
  std::cout << "  cancel round " << round << ": main window made after " << opened << " ms, first frame after "
            << frame << " ms, load " << Load() << std::endl;
}

// Builds the JSON text of one log: 40 songs of 125 events make the 5,000. The update time grows
// with the version, as minor stays below 1000: version 3.7 gives 1600003007.
QByteArray BigLog(int major, int minor) {
  QByteArray text = QString(R"({"format": "vell-logdata", "formatVersion": [1, 0], "logVersion": [%1, %2], )"
                            R"("updateTime": %3, "networks": [], "outputPaths": [], "songs": [)")
                        .arg(major).arg(minor).arg(1600000000 + major * 1000 + minor).toUtf8();
  for (int song = 1; song <= 40; ++song) {
    text += QString(R"(%1{"number": "%2", "attacca": 0, "events": [)").arg(song > 1 ? "," : "").arg(song).toUtf8();
    for (int i = 0; i < 125; ++i) {
      // Starts are 11520 apart within a song: i = 2 gives 23040 and the last, i = 124, gives
      // 1428480.
      const unsigned bar = 3840u * static_cast<unsigned>(i * 3);
      // The comma goes before every entry but the first, which keeps the array valid JSON. Song
      // and index together make the id unique in the log, such as "m2-5".
      text += QString(R"(%1{"code": "E", "id": "m%2-%3", "start": %4, "text": "Letter %3"})")
                  .arg(i ? "," : "").arg(song).arg(i).arg(bar).toUtf8();
    }
    text += "]}";
  }
  return text + "]}";
}

// Writes the same 100 logs to a local and a served folder, points the web service settings at a
// session on the served one, then times the manager from its construction.
void ManagerRound(int round) {
  QTemporaryDir show, server;
  for (int i = 0; i < 100; ++i) {
    // The tens of i give the major version and the units the minor: i = 37 becomes 4.7, and the
    // range runs from 1.0 to 10.9 without duplicates.
    const QByteArray log = BigLog(1 + i / 10, i % 10);
    for (const QTemporaryDir* folder : {&show, &server}) {
      QFile file(QDir(folder->path()).filePath(QString("Bench-%1.%2.logdata").arg(1 + i / 10).arg(i % 10)));
      file.open(QIODevice::WriteOnly);
      file.write(log);
    }
  }
  // The service's reply carries the base address of this session, which is why the settings can be
  // filled only afterwards. They are installed before the manager is made.
  const QJsonObject session = shell_test::HttpJson(
      "POST", QString::fromLocal8Bit(qgetenv("VELL_FAKE_WEB_CONTROL")) + "/sessions", {{"log_folder", server.path()}});
  vell::networking::WebServiceSettings settings;
  settings.baseUrl = session["api"].toString().toStdString();
  settings.caCertificateFile = qgetenv("VELL_FAKE_WEB_CA").toStdString();
  vell::networking::InstallWebServiceSettings(settings);

  QQmlApplicationEngine engine;
  shell_test::PrepareEngine(engine);
  auto current = std::make_shared<CurrentShow>();
  current->show_folder = show.path().toStdString();
  QElapsedTimer clock;
  clock.start();
  vell::qt::ChangelogManagerController manager(&engine, current, "arbor_deck", nullptr);
  auto* window = qobject_cast<QQuickWindow*>(manager.GetQmlObject());
  manager.SetVisible(true);
  manager.OpenWindow();
  // Read as soon as OpenWindow() returns; creation and opening are both inside this time, and
  // inside the frame time too.
  const double filled = clock.nsecsElapsed() / 1e6;
  const double frame = NextFrameMs(window, clock);
  std::cout << "  manager round " << round << ": " << manager.LocalList()->rowCount() << " local and "
            << manager.ServerList()->rowCount() << " server rows filled after " << filled
            << " ms, first frame after " << frame << " ms, load " << Load() << std::endl;
}

}  // namespace

int main(int argc, char** argv) {
  // The platform is chosen when the application object is constructed, so the default must be in
  // the environment before that. A value set by the user is kept.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QQuickStyle::setStyle("Basic");
  QGuiApplication application(argc, argv);
  if (qEnvironmentVariableIsEmpty("VELL_FAKE_WEB_CONTROL")) {
    std::cerr << "Start the services first: source tools/lib/services.sh; vell_start_services" << std::endl;
    return 2;
  }
  // applicationDirPath() needs the application object, so this comes after it. The parent of the
  // executable's folder is used: build/bin leads to build.
  if (qEnvironmentVariableIsEmpty("VELL_BINARY_DIR"))
    qputenv("VELL_BINARY_DIR", QDir(QCoreApplication::applicationDirPath() + "/..").absolutePath().toUtf8());
  // atoi gives 0 for text that is not a number, which the lower bound turns into one round.
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
  std::cout << "Cancel during a trickling transfer, click to the main window's first frame:" << std::endl;
  for (int round = 0; round < rounds; ++round) CancelRound(round);
  std::cout << "Event-log manager, 100 local logs of 5,000 events and 100 server versions:" << std::endl;
  for (int round = 0; round < rounds; ++round) ManagerRound(round);
  return 0;
}
