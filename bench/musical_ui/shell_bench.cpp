// Benchmarks of the shell on the demo show, offscreen, into the null sink:
//   start   time from process start to the first frame of the main window with
//           the song title set (the start notice included)
//   play    60 s of playback: CPU of the GUI and render threads, and how long
//           bar-and-beat notifications take from the player's post to the window
// Usage: musical_ui_shell_bench start|play [seconds]

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQmlProperty>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QTimer>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <deque>
#include <iostream>
#include <mutex>
#include <vector>

#include "arbor_deck_player_factory.h"
#include "launcher.h"
#include "musical_main_controller.h"
#include "notify/event_observer.h"
#include "shell_environment.h"
#include "vell_player/interface.h"


namespace {

double SecondsSinceProcessStart() {
  QFile stat("/proc/self/stat");
  stat.open(QIODevice::ReadOnly);
  const QList<QByteArray> fields = stat.readAll().split(')').last().trimmed().split(' ');
  const double startTicks = fields.at(19).toDouble();  // field 22 of the whole line
  QFile uptime("/proc/uptime");
  uptime.open(QIODevice::ReadOnly);
  const double now = uptime.readAll().split(' ').first().toDouble();
  return now - startTicks / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// utime + stime of the GUI thread and of the scene-graph render threads, in seconds.
double GuiAndRenderCpuSeconds() {
  double total = 0;
  const QString self = QString::number(getpid());
  for (const QString& tid : QDir("/proc/self/task").entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
    QFile comm("/proc/self/task/" + tid + "/comm");
    comm.open(QIODevice::ReadOnly);
    const QByteArray name = comm.readAll().trimmed();
    if (tid != self && !name.startsWith("QSGRenderThread")) continue;
    QFile stat("/proc/self/task/" + tid + "/stat");
    stat.open(QIODevice::ReadOnly);
    const QList<QByteArray> fields = stat.readAll().split(')').last().trimmed().split(' ');
    total += (fields.at(11).toDouble() + fields.at(12).toDouble()) / sysconf(_SC_CLK_TCK);
  }
  return total;
}

using Clock = std::chrono::steady_clock;

struct Posted {
  QString text;
  Clock::time_point at;
};

}  // namespace

int main(int argc, char** argv) {
  const double atEntry = SecondsSinceProcessStart();
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QQuickStyle::setStyle("Basic");
  QGuiApplication app(argc, argv);
  const QString mode = argc > 1 ? argv[1] : "start";
  const int seconds = argc > 2 ? atoi(argv[2]) : 60;

  shell_test::Installation installation;  // made before the clock of the run matters below
  const double afterSetUp = SecondsSinceProcessStart();

  QQmlApplicationEngine engine;
  engine.addImportPath("qrc:/qt/qml");

  // The bench's own observer sees each bar-and-beat notification when it is posted.
  std::mutex postedMutex;
  std::deque<Posted> posted;
  notify::EventObserver probe;
  probe.SetCallbackFunc(
      [&](int, int, const char* text, void*) {
        std::lock_guard<std::mutex> lock(postedMutex);
        posted.push_back({QString::fromUtf8(text ? text : "").trimmed(), Clock::now()});
      },
      nullptr);
  probe.RegisterBarBeat(10);

  vell::qt::Launcher launcher(&engine, std::make_unique<vell::qt::ArborDeckPlayerFactory>(), nullptr);
  auto* main = launcher.GetMainController();
  if (!main) return 2;
  auto* window = qobject_cast<QQuickWindow*>(main->GetQmlObject());

  if (mode == "start") {
    QObject::connect(window, &QQuickWindow::frameSwapped, &app, [&] {
      if (window->property("songTitle").toString().isEmpty()) return;
      const double total = SecondsSinceProcessStart();
      std::cout << "start to first frame with title: " << (total - (afterSetUp - atEntry)) * 1000.0
                << " ms (show set-up of " << (afterSetUp - atEntry) * 1000.0 << " ms excluded)\n";
      app.quit();
    });
    QTimer::singleShot(30000, &app, [&] { std::cout << "no frame with a title\n"; app.exit(1); });
    return app.exec();
  }

  std::vector<double> latenciesMs;
  size_t dropped = 0;
  auto onBeat = [&] {
    const QString shown = window->property("measure").toString() + window->property("beat").toString();
    const auto now = Clock::now();
    std::lock_guard<std::mutex> lock(postedMutex);
    // Every notification posted before the one now shown was superseded: counted
    // as dropped only when its text differs (an equal text changes nothing).
    while (!posted.empty()) {
      Posted front = posted.front();
      posted.pop_front();
      const QString expected = front.text.left(4) + front.text.right(2);
      if (expected == shown) {
        latenciesMs.push_back(std::chrono::duration<double, std::milli>(now - front.at).count());
        break;
      }
      ++dropped;
    }
  };
  // A change of the banner's bar or beat wakes a zero-time timer, which reads
  // the pair once both have been written.
  QTimer changed;
  changed.setSingleShot(true);
  changed.setInterval(0);
  QString lastShown;
  QObject::connect(&changed, &QTimer::timeout, &app, [&] {
    const QString shown = window->property("measure").toString() + window->property("beat").toString();
    if (shown != lastShown) {
      lastShown = shown;
      onBeat();
    }
  });
  QQmlProperty(window, "beat").connectNotifySignal(&changed, SLOT(start()));
  QQmlProperty(window, "measure").connectNotifySignal(&changed, SLOT(start()));

  QMetaObject::invokeMethod(window, "play");
  const double cpuBefore = GuiAndRenderCpuSeconds();
  QElapsedTimer wall;
  wall.start();
  QTimer::singleShot(seconds * 1000, &app, &QGuiApplication::quit);
  app.exec();
  const double cpu = GuiAndRenderCpuSeconds() - cpuBefore;
  std::sort(latenciesMs.begin(), latenciesMs.end());
  const auto pct = [&](double p) {
    return latenciesMs.empty() ? 0.0 : latenciesMs[std::min(latenciesMs.size() - 1, size_t(p * latenciesMs.size()))];
  };
  std::cout << "playback " << wall.elapsed() / 1000.0 << " s: GUI+render CPU "
            << 100.0 * cpu / (wall.elapsed() / 1000.0) << " % of one core; bar-beat notifications "
            << latenciesMs.size() << " handled, " << dropped << " superseded; latency p50 " << pct(0.5)
            << " ms, p99 " << pct(0.99) << " ms, max " << (latenciesMs.empty() ? 0 : latenciesMs.back())
            << " ms \n";
  return 0;
}
