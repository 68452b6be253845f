// The "Downloading Show" window against the show download alone, on the same plan,
// the same local fake web service and in the same run, rounds interleaved:
//   - wall time of the whole download (ratio window / alone per round),
//   - window progress updates per second, as they reach the GUI thread,
//   - lateness of a 10 ms GUI timer: beside the window, and on a bare event loop next
//     to the download alone; the p99 of each and their difference.
//   - the GUI thread's and the whole process's CPU time over each download.
// The machine's load average is printed beside each round.
// Run with the services up:  source tools/lib/services.sh; vell_start_services;
//                            QT_QPA_PLATFORM=offscreen build/bin/bench_download_window [rounds [small|large]]
#include "fetched_show_file_checks.h"
#include "ogg_writer.h"
#include "served_show.h"
#include "show_download.h"
#include "show_downloader_controller.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickStyle>
#include <QTemporaryDir>
#include <QTimer>
#include <QWindow>
#include <QtQml/qqmlextensionplugin.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <sys/resource.h>
#include <thread>

Q_IMPORT_QML_PLUGIN(com_brindlewick_vell_uiPlugin)
Q_IMPORT_QML_PLUGIN(com_brindlewick_musical_uiPlugin)

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

std::string Load() {
  std::ifstream file("/proc/loadavg");
  std::string one;
  file >> one;
  return one;
}

double Percentile(std::vector<double> values, double p) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  return values[std::min(values.size() - 1, static_cast<std::size_t>(p * static_cast<double>(values.size())))];
}

// Lateness of a 10 ms timer on the GUI thread while `running` holds, in ms.
class TimerProbe {
 public:
  TimerProbe() {
    timer_.setTimerType(Qt::PreciseTimer);
    timer_.setInterval(10);
    QObject::connect(&timer_, &QTimer::timeout, [this] {
      const auto now = Clock::now();
      if (last_ != Clock::time_point()) lateness_.push_back(std::chrono::duration<double, std::milli>(now - last_).count() - 10.0);
      last_ = now;
    });
    timer_.start();
  }
  double P99() const { return Percentile(lateness_, 0.99); }

 private:
  QTimer timer_;
  Clock::time_point last_;
  std::vector<double> lateness_;
};

// The show folder of the installation in `home`: the download stores only into it.
CurrentShow BenchShow(const fs::path& home) {
  CurrentShow show;
  show.show_folder = (home / "arbor_deck" / "Show").string();
  return show;
}

struct Run {
  double seconds = 0;
  double p99 = 0;
  int maxUpdatesPerSecond = 0;
  double guiCpuMs = 0;      // the GUI thread's CPU time over the download
  double processCpuMs = 0;  // the whole process's (transfers included)
};

double CpuMs(int who) {
  rusage usage{};
  getrusage(who, &usage);
  return (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3 + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
}

// Starts the CPU clocks of a run; Stop() writes their growth into the run.
class CpuClocks {
 public:
  CpuClocks() : gui_(CpuMs(RUSAGE_THREAD)), process_(CpuMs(RUSAGE_SELF)) {}
  void Stop(Run& run) const {
    run.guiCpuMs = CpuMs(RUSAGE_THREAD) - gui_;
    run.processCpuMs = CpuMs(RUSAGE_SELF) - process_;
  }

 private:
  double gui_, process_;
};

Run Alone(const fs::path& home) {
  qputenv("XDG_DATA_HOME", QByteArray::fromStdString(home.string()));
  const auto callbacks = bench::QuietDownloadCallbacks();
  TimerProbe probe;
  QEventLoop loop;
  bool done = false;
  const CpuClocks clocks;
  const auto start = Clock::now();
  std::thread worker([&] {
    try {
      // The same checks of the fetched files as the window's, so the two differ only by the window.
      vell_download::PerformShowDownload(BenchShow(home), callbacks, nullptr, "", nullptr,
                                         vell::qt::FetchedShowFileRefusal);
    } catch (const std::exception& e) {
      std::cerr << e.what() << std::endl;
    }
    QMetaObject::invokeMethod(&loop, [&] { done = true; loop.quit(); }, Qt::QueuedConnection);
  });
  loop.exec();
  worker.join();
  Run run;
  run.seconds = std::chrono::duration<double>(Clock::now() - start).count();
  clocks.Stop(run);
  run.p99 = probe.P99();
  (void)done;
  return run;
}

Run ThroughTheWindow(QQmlApplicationEngine& engine, const fs::path& home) {
  qputenv("XDG_DATA_HOME", QByteArray::fromStdString(home.string()));
  // The window is made and shown first: its creation is the same with or without
  // a download, and is not what is compared.
  vell::qt::ShowDownloaderController window(&engine, nullptr);
  if (auto* quick = qobject_cast<QWindow*>(window.GetQmlObject())) {
    QElapsedTimer shown;
    shown.start();
    while (!quick->isExposed() && shown.elapsed() < 5000) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  }
  QCoreApplication::processEvents();
  TimerProbe probe;
  QEventLoop loop;
  std::map<long long, int> updatesPerSecond;
  const CpuClocks clocks;
  const auto start = Clock::now();
  auto count = [&] {
    ++updatesPerSecond[std::chrono::duration_cast<std::chrono::seconds>(Clock::now() - start).count()];
  };
  // Progress updates of the window (the phase texts come a handful of times per run).
  QObject::connect(&window, &vell::qt::ShowDownloaderController::totalProgressChanged, &loop, count,
                   Qt::QueuedConnection);
  QObject::connect(&window, &vell::qt::ShowDownloaderController::DownloadFinishedSignal, &loop, &QEventLoop::quit,
                   Qt::QueuedConnection);
  QObject::connect(&window, &vell::qt::ShowDownloaderController::downloadError, &loop, [](QString text) {
    std::cerr << text.toStdString() << std::endl;
  });
  window.Download(BenchShow(home), nullptr);
  loop.exec();
  Run run;
  run.seconds = std::chrono::duration<double>(Clock::now() - start).count();
  clocks.Stop(run);
  run.p99 = probe.P99();
  for (const auto& [second, updates] : updatesPerSecond) run.maxUpdatesPerSecond = std::max(run.maxUpdatesPerSecond, updates);
  return run;
}

void Scenario(QQmlApplicationEngine& engine, const char* title, int files, std::size_t bytes, int rounds) {
  QTemporaryDir work;
  // The window lets a song take its place only once it reads to its end as Ogg Vorbis:
  // each served song is a whole one.
  const fs::path song = fs::path(work.path().toStdString()) / "song.ogg";
  vell_test::WriteLongOggVorbis(song.string(), static_cast<long long>(bytes));
  const bench::ServedShow served(fs::path(work.path().toStdString()) / "served", files, bytes, song);

  std::cout << title << "\n  round  alone_s  window_s  ratio  alone_p99_ms  window_p99_ms  diff_ms  progress_updates/s  gui_cpu_ms alone/window  process_cpu_ms alone/window  load\n";
  std::vector<double> ratios, diffs;
  int maxUpdates = 0;
  for (int round = 0; round < rounds; ++round) {
    const fs::path out = fs::path(work.path().toStdString()) / ("round" + std::to_string(round));
    bench::DiscardingBuffer quiet;
    std::streambuf* previous = std::cout.rdbuf(&quiet);
    // Which goes first alternates, so neither always meets a warm cache.
    Run alone, ours;
    if (round % 2 == 0) {
      alone = Alone(out / "alone");
      ours = ThroughTheWindow(engine, out / "window");
    } else {
      ours = ThroughTheWindow(engine, out / "window");
      alone = Alone(out / "alone");
    }
    std::cout.rdbuf(previous);
    fs::remove_all(out);
    ratios.push_back(ours.seconds / alone.seconds);
    diffs.push_back(ours.p99 - alone.p99);
    maxUpdates = std::max(maxUpdates, ours.maxUpdatesPerSecond);
    std::cout << "  " << round << "  " << alone.seconds << "  " << ours.seconds << "  " << ratios.back() << "  "
              << alone.p99 << "  " << ours.p99 << "  " << diffs.back() << "  " << ours.maxUpdatesPerSecond << "  "
              << alone.guiCpuMs << "/" << ours.guiCpuMs << "  " << alone.processCpuMs << "/" << ours.processCpuMs << "  "
              << Load() << std::endl;
  }
  std::cout << "  median ratio window / alone: " << Percentile(ratios, 0.5)
            << ", median p99 difference: " << Percentile(diffs, 0.5) << " ms, most progress updates in one second: "
            << maxUpdates << std::endl;
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QQuickStyle::setStyle("Basic");
  QGuiApplication application(argc, argv);
  if (bench::Env("VELL_FAKE_WEB_CONTROL").empty()) {
    std::cerr << "Start the services first: source tools/lib/services.sh; vell_start_services" << std::endl;
    return 2;
  }
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  QQmlApplicationEngine engine;
  engine.addImportPath("qrc:/qt/qml");
  // A second argument picks one plan: "small" (200 x 1 MiB) or "large" (5 x 50 MiB).
  const std::string only = argc > 2 ? argv[2] : "";
  if (only != "large") Scenario(engine, "200 files of 1 MiB", 200, 1024 * 1024, rounds);
  if (only != "small") Scenario(engine, "5 files of 50 MiB", 5, 50 * 1024 * 1024, rounds);
  return 0;
}
