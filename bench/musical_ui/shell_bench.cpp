// Benchmarks of the shell, offscreen unless a mode is asked otherwise, into the PulseAudio sink of the session
// (tools/bench-shell starts the PulseAudio null sink of the tests and runs them all):
//
//   start [--songs N --score-pages P] [--runs K] [--drop-page-cache]
//       Installs a show in a temporary home (the demo show, or a generated one of
//       N songs with a P-page score), with no web-service address, then starts
//       the program K times (16 unless given) as a child process, each start
//       paired with a start of the reference, the order swapped every pair. The
//       reference is a bare Qt Quick window with a tool bar and a title in the
//       program's Qt style: musical_ui_bare_window, a program of its own that
//       links Qt alone (bare_window.cpp). Each start is timed from just before
//       the child's exec to the first frame that shows a song title (for the
//       program: its main window, the start notice included); each pair gives the
//       ratio program / reference, printed with the machine's load, the shared
//       objects each had mapped at its first frame and when each GUI thread
//       first waited for events after it (the work left past the frame done).
//       The last line holds the ratio's median against the goal (3.5 x the bare
//       window). The program's child is this executable in the mode "program",
//       which runs the program's own application object; both children only
//       watch their windows (first_frame_watch.h).
//       --drop-page-cache first empties the whole machine's page cache (it writes
//       /proc/sys/vm/drop_caches, needs root, and makes every other process on
//       the machine read from the disk again) and times one cold start of each;
//       without it nothing outside the bench's own temporary folder is written.
//   big-log [--events markers|vamps|spread] [--count N] [--runs K] [--on-display]
//       The program's start with a big edit log beside the same show without it,
//       the two in turn, the order swapped every pair (5 pairs unless given). The
//       logs: N markers in song 1 of the demo show at ticks (i x 7) mod 120,000
//       (half of them past the song's end), N one-pass vamps of one beat placed
//       the same way, or N events of every kind spread over a song of 400 bars
//       (the timeline bench's); N is 10,000 and then 100,000 unless given. Each
//       start is timed from before the child's exec to the first frame that shows
//       the song title and the song's timeline items (its key label; with the log,
//       also the rows of its events; all the items of the view, which may make
//       them over a few frames: the frames before are counted) after the OSC
//       server's port is open (as /proc/net/udp lists it), with the peak resident
//       size (VmHWM) then. The
//       child then zooms the timeline out to its smallest scale and back, wheel
//       step by wheel step and then each way at once, each step timed to its next
//       frame, and reports the longest step and the peak resident size after. The
//       goals, each the median of the per-pair differences against the show
//       without the log: 10,000 events within 1 s and 150 MiB more, 100,000
//       within 5 s and 1 GiB more, at start and after the zoom; no zoom step over
//       1 s. The absolute medians are printed beside.
//       Offscreen, the program draws with Qt's software renderer. --on-display
//       runs it instead on the X display that $DISPLAY names, as an operator's
//       desktop does (its window manager and OpenGL driver): a crowded timeline
//       costs a different amount of memory and time there.
//   play [--songs N --score-pages P] [--seconds S]
//       Plays the show's first song (and the next ones, should it end) for S
//       seconds in this process and reports the CPU time of the GUI and render
//       threads (from /proc/self/task) and how long each player notification
//       waits between being posted and being handled on the GUI thread.
//   idle [--runs K] [--seconds S]
//       The program started on the demo show and left stopped with no dialog open
//       (the start's messages closed as the operator closes them), on the X display
//       that $DISPLAY names with Mesa's software OpenGL (LIBGL_ALWAYS_SOFTWARE), and
//       the same program offscreen, the two in turn, the order swapped every pair
//       (3 pairs unless given). After 2 s of rest each counts the frames its windows
//       swap and the CPU time of the whole process over S seconds (10 unless given);
//       each pair gives the difference in points of a core and the ratio, printed
//       with the machine's load. Goal: no frame, and the X display within 3 points
//       of offscreen. tools/bench-shell runs it on Xvfb with openbox.

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QUdpSocket>
#include <QGuiApplication>
#include <QPointer>
#include <QProcess>
#include <QQmlApplicationEngine>
#include <QQuickStyle>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <deque>
#include <functional>
#include <iostream>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "arbor_deck_app.h"
#include "arbor_deck_player_factory.h"
#include "cl/change_log.h"
#include "cl/events.h"
#include "bench_installation.h"
#include "first_frame_watch.h"
#include "launcher.h"
#include "long_song_show.h"
#include "musical_main_controller.h"
#include "notify/event_observer.h"
#include "osc_settings.h"
#include "paired_rounds.h"
#include "program_windows.h"
#include "vell/current_show.h"

namespace {

using Clock = std::chrono::steady_clock;  // CLOCK_MONOTONIC: one clock for parent and child

double MsSince(Clock::time_point from, Clock::time_point to) {
  return std::chrono::duration<double, std::milli>(to - from).count();
}

using bench_start::ItemsPending;
using bench_start::MonotonicNs;
using bench_start::PeakResidentKiB;
using bench_start::Report;
using bench_program::BinaryFolder;
using bench_program::Installation;
using bench_program::MakeDemoShow;
using bench_program::ShowSize;

ShowSize ReadShowSize(const QStringList& args) {
  ShowSize size;
  const int songs = args.indexOf("--songs"), pages = args.indexOf("--score-pages");
  if (songs > 0 && songs + 1 < args.size()) size.songs = args[songs + 1].toInt();
  if (pages > 0 && pages + 1 < args.size()) size.scorePages = args[pages + 1].toInt();
  return size;
}

int IntOption(const QStringList& args, const QString& name, int fallback) {
  const int at = args.indexOf(name);
  return at > 0 && at + 1 < args.size() ? args[at + 1].toInt() : fallback;
}

std::string SizeText(const ShowSize& size) {
  if (size.songs == 0) return "the demo show";
  return "a generated show of " + std::to_string(size.songs) + " songs with a " +
         std::to_string(size.scorePages) + "-page score";
}

// ---------------------------------------------------------------- start


// Zooms the main window's timeline out to its smallest scale and back, as Ctrl+wheel
// steps do, then each way in one step; each step is timed to the end of its frame.
void ZoomOutAndBack(QQuickWindow* window) {
  auto* timeline = window->property("timelineControl").value<QObject*>();
  if (!timeline) return;
  std::atomic<bool> swapped{false};
  const auto connection = QObject::connect(window, &QQuickWindow::frameSwapped, window,
                                           [&swapped] { swapped.store(true); }, Qt::DirectConnection);
  double worst = 0;
  int steps = 0;
  auto step = [&](const char* function, double delta) {
    swapped.store(false);
    const auto start = Clock::now();
    QMetaObject::invokeMethod(timeline, function, Q_ARG(QVariant, delta), Q_ARG(QVariant, false));
    window->update();
    while (!swapped.load()) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    worst = std::max(worst, MsSince(start, Clock::now()));
    ++steps;
  };
  auto scale = [timeline] { return timeline->property("viewScale").toDouble(); };
  const double smallest = timeline->property("minScale").toDouble();
  while (scale() > smallest + 1e-9) step("zoomout", 1.0 / 12);
  while (scale() < 1.0) step("zoomin", 1.0 / 12);
  step("zoomout", 10);
  step("zoomin", 1.0 - smallest);
  // The view may make its items over a few frames: the peak counts once they are all there.
  while (ItemsPending(window) > 0) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  QObject::disconnect(connection);
  Report("zoom-worst-ms", worst);
  Report("zoom-steps", steps);
  Report("peak-after-zoom-kb", PeakResidentKiB());
}

// Child side ("program" mode): the program's application object runs as in the
// program's own main(), watched by a pre-routine (first_frame_watch.h).
int RunProgram(int argc, char** argv) {
  qAddPreRoutine([] { bench_start::InstallFirstFrameWatch(&ZoomOutAndBack); });
  vell::qt::ArborDeckApp app(argc, argv);
  return app.EndedByException() ? 1 : 0;
}

// The two children a start bench times: the program (this executable in the
// mode "program") and the bare window (a program of its own, linking Qt alone).
enum class Child { program, bare };

const char* NameOf(Child child) { return child == Child::program ? "program" : "bare window"; }

// Parent side: one timed start of the child, in ms from before its exec to each
// of its marks: "application" (the QGuiApplication exists), "window" (the main
// window is first shown: its document created and the show loaded),
// "first-frame" (the first frame with a song title has been swapped) and
// "settled" (the GUI thread first waited for events after it).
using StartMarks = std::map<std::string, double>;
std::optional<StartMarks> TimeOneStart(const Installation& installation, Child which, const QStringList& waits = {},
                                       int timeoutMs = 90000) {
  QProcess child;
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  installation.Apply(environment);
  for (const QString& wait : waits) environment.insert(wait.section('=', 0, 0), wait.section('=', 1));
  child.setProcessEnvironment(environment);
  child.setProcessChannelMode(QProcess::SeparateChannels);
  const long long before = MonotonicNs();  // taken before fork and exec
  if (which == Child::program)
    child.start(QFile::symLinkTarget("/proc/self/exe"), {"program"});
  else
    child.start(BinaryFolder() + "/musical_ui_bare_window", QStringList());
  if (!child.waitForFinished(timeoutMs)) {
    child.kill();
    child.waitForFinished();
    std::cerr << "the program did not end\n";
    return std::nullopt;
  }
  StartMarks marks;
  for (const QByteArray& line : child.readAllStandardOutput().split('\n')) {
    const QList<QByteArray> words = line.split(' ');
    if (words.size() == 2 && words[0].endsWith("-ns"))
      marks[words[0].chopped(3).toStdString()] = (words[1].toLongLong() - before) / 1e6;
    else if (words.size() == 2 && (words[0].endsWith("-kb") || words[0].endsWith("-ms") || words[0].endsWith("-steps") ||
                                   words[0].endsWith("-frames") || words[0].endsWith("-count")))
      marks[words[0].toStdString()] = words[1].toDouble();
  }
  if (marks.count("first-frame")) return marks;
  std::cerr << "no first frame reported; the " << NameOf(which) << " said:\n"
            << child.readAllStandardError().toStdString() << "\n";
  return std::nullopt;
}

// Empties the whole machine's page cache, so that the next start reads the
// program, its libraries and the show from the disk; only on the explicit
// option. False where the system does not allow it (no root, or a read-only
// /proc/sys in a container).
bool DropWholePageCache() {
  ::sync();
  QFile control("/proc/sys/vm/drop_caches");
  if (!control.open(QIODevice::WriteOnly)) return false;
  return control.write("3\n") == 2 && control.flush();
}

constexpr double kStartGoal = 3.5;  // first frame, times the bare window's

int RunStart(const QStringList& args) {
  const ShowSize size = ReadShowSize(args);
  const int runs = std::max(1, IntOption(args, "--runs", 16));
  Installation installation(size);
  std::cout << "start to the first frame with a song title, " << SizeText(size)
            << ", beside a bare Qt Quick window with a tool bar (a program of its own linking Qt alone); machine load "
            << bench::MachineLoad() << "\n";
  if (args.contains("--drop-page-cache")) {
    for (const Child child : {Child::program, Child::bare}) {
      if (!DropWholePageCache()) {
        std::cout << "  cold start not measured: /proc/sys/vm/drop_caches is not writable here\n";
        break;
      }
      const auto marks = TimeOneStart(installation, child);
      if (!marks) return 1;
      std::cout << "  cold start of the " << NameOf(child) << " (whole page cache dropped): "
                << marks->at("first-frame") << " ms\n";
    }
  }
  std::vector<double> program, bare, ratios, programSettled, bareSettled;
  int atOrUnderGoal = 0;
  for (int run = 0; run < runs; ++run) {
    std::optional<StartMarks> ours, reference;
    for (const bool programTurn : {run % 2 == 0, run % 2 != 0}) {
      auto& marks = programTurn ? ours : reference;
      marks = TimeOneStart(installation, programTurn ? Child::program : Child::bare);
      if (!marks) return 1;
    }
    const auto at = [](const StartMarks& marks, const char* name) {
      return marks.count(name) ? marks.at(name) : -1.0;
    };
    const double ms = ours->at("first-frame"), bareMs = reference->at("first-frame");
    program.push_back(ms);
    bare.push_back(bareMs);
    ratios.push_back(ms / bareMs);
    programSettled.push_back(at(*ours, "settled") - ms);
    bareSettled.push_back(at(*reference, "settled") - bareMs);
    if (ms / bareMs <= kStartGoal) ++atOrUnderGoal;
    std::printf("  pair %d (%s first): program %.0f ms (application at %.0f ms, main window shown at %.0f ms, "
                "GUI thread busy %.0f ms more, %.0f shared objects), bare window %.0f ms (busy %.0f ms more, "
                "%.0f shared objects); ratio %.2f; load %s\n",
                run + 1, run % 2 == 0 ? "program" : "bare", ms, at(*ours, "application"), at(*ours, "window"),
                programSettled.back(), at(*ours, "shared-objects-count"), bareMs, bareSettled.back(),
                at(*reference, "shared-objects-count"), ms / bareMs, bench::MachineLoad().c_str());
  }
  const bench::Summary a = bench::Summarise(program), b = bench::Summarise(bare);
  std::printf("  program: median %.0f ms (min %.0f, max %.0f), GUI thread busy a median %.0f ms more; bare window: "
              "median %.0f ms (min %.0f, max %.0f), busy a median %.0f ms more\n",
              a.median, a.min, a.max, bench::Percentile(programSettled, 0.5), b.median, b.min, b.max,
              bench::Percentile(bareSettled, 0.5));
  bench::PrintRatios("  program / bare window", ratios);
  const double median = bench::Percentile(ratios, 0.5);
  std::printf("first frame / bare window (Qt alone), %s: median %.2f per pair over %d pairs, %d at or under the goal "
              "(goal <= %.1f): %s; load %s\n",
              SizeText(size).c_str(), median, runs, atOrUnderGoal, kStartGoal, median <= kStartGoal ? "met" : "MISSED",
              bench::MachineLoad().c_str());
  return 0;
}

// ---------------------------------------------------------------- big-log

enum class BigLog { markers, vamps, spread };

const char* NameOf(BigLog log) {
  switch (log) {
    case BigLog::markers: return "markers at (i x 7) mod 120,000 in song 1 of the demo show";
    case BigLog::vamps: return "one-pass vamps of a beat at (i x 7) mod 120,000 in song 1 of the demo show";
    default: return "events of every kind spread over a 400-bar song";
  }
}

// The show of the log, with `count` events of it (none: the reference).
void MakeBigLogShow(BigLog log, int count, const QString& showFolder) {
  if (log == BigLog::spread) {
    bench_long_song::WriteLongShow(showFolder, "Bench Show", {{"1", count}});
    return;
  }
  MakeDemoShow({}, showFolder);
  if (count == 0) return;
  const std::string path =
      QDir(showFolder).filePath(QString::fromStdString(CL::NewestLogFileName(showFolder.toStdString()))).toStdString();
  CL::ChangeLog changeLog(path);
  CL::SongLog& song = changeLog.SongLogFor("1");
  for (int i = 0; i < count; ++i) {
    const auto tick = static_cast<uint32_t>((static_cast<long long>(i) * 7) % 120000);
    const std::string id = "bench-" + std::to_string(i);
    if (log == BigLog::vamps)
      song.Append(std::make_shared<CL::Vamp>(tick, tick + 480, id, 1));
    else
      song.Append(std::make_shared<CL::Marker>(tick, "Marker " + std::to_string(i), id));
  }
  changeLog.SaveToFile(path);
}

int RunBigLog(const QStringList& args) {
  const int runs = std::max(5, IntOption(args, "--runs", 5));
  std::vector<BigLog> logs = {BigLog::markers, BigLog::vamps, BigLog::spread};
  const int eventsAt = args.indexOf("--events");
  if (eventsAt > 0 && eventsAt + 1 < args.size()) {
    const QString name = args[eventsAt + 1];
    logs = {name == "vamps" ? BigLog::vamps : name == "spread" ? BigLog::spread : BigLog::markers};
  }
  std::vector<int> counts = {10000, 100000};
  if (IntOption(args, "--count", 0) > 0) counts = {IntOption(args, "--count", 0)};
  const bool onDisplay = args.contains("--on-display");
  if (onDisplay && qEnvironmentVariableIsEmpty("DISPLAY")) throw std::runtime_error("--on-display needs $DISPLAY");
  const QString platform = onDisplay ? "on the X display " + qEnvironmentVariable("DISPLAY")
                                     : QString("offscreen (software renderer)");
  constexpr double kMiB = 1024.0;
  bool allMet = true;
  for (const BigLog log : logs) {
    for (const int count : counts) {
      const double secondsGoal = count <= 10000 ? 1.0 : 5.0;
      const double mibGoal = count <= 10000 ? 150.0 : 1024.0;
      std::printf("start with %d %s, beside the same show without them, %s; machine load %s\n", count,
                  NameOf(log), qPrintable(platform), bench::MachineLoad().c_str());
      Installation withLog([&](const QString& folder) { MakeBigLogShow(log, count, folder); });
      Installation without([&](const QString& folder) { MakeBigLogShow(log, 0, folder); });
      const QString rows = log == BigLog::markers ? "keyMarkersBar,markersBar"
                           : log == BigLog::vamps ? "keyMarkersBar,editsBar"
                                                  : "keyMarkersBar,markersBar,editsBar";
      std::vector<double> ours, reference, extraMs, extraMiB, extraMiBZoomed, worstZoom;
      for (int run = 0; run < runs; ++run) {
        std::optional<StartMarks> a, b;
        for (const bool oursTurn : {run % 2 == 0, run % 2 != 0}) {
          const Installation& installation = oursTurn ? withLog : without;
          QStringList waits = {"VELL_BENCH_ROWS=" + (oursTurn ? rows : QString("keyMarkersBar")),
                               "VELL_BENCH_OSC_PORT=" + QString::number(installation.OscPort()),
                               "VELL_BENCH_ZOOM=1"};
          if (onDisplay) waits << "QT_QPA_PLATFORM=xcb";
          (oursTurn ? a : b) = TimeOneStart(installation, Child::program, waits, 900000);
          if (!(oursTurn ? a : b)) return 1;
        }
        auto mark = [](const StartMarks& marks, const char* name) {
          return marks.count(name) ? marks.at(name) : -1.0;
        };
        ours.push_back(mark(*a, "first-frame"));
        reference.push_back(mark(*b, "first-frame"));
        extraMs.push_back(ours.back() - reference.back());
        extraMiB.push_back((mark(*a, "peak-first-frame-kb") - mark(*b, "peak-first-frame-kb")) / kMiB);
        extraMiBZoomed.push_back((mark(*a, "peak-after-zoom-kb") - mark(*b, "peak-after-zoom-kb")) / kMiB);
        worstZoom.push_back(mark(*a, "zoom-worst-ms"));
        std::printf("  pair %d (%s first): with the log %.0f ms, %.0f MiB; without %.0f ms, %.0f MiB; "
                    "%.0f ms and %.0f MiB more; after zooming out and back %.0f MiB more, longest zoom step "
                    "%.0f ms (without the log %.0f ms); frames shown while the view made its items %.0f; load %s\n",
                    run + 1, run % 2 == 0 ? "with the log" : "without", ours.back(),
                    mark(*a, "peak-first-frame-kb") / kMiB, reference.back(), mark(*b, "peak-first-frame-kb") / kMiB,
                    extraMs.back(), extraMiB.back(), extraMiBZoomed.back(), worstZoom.back(),
                    mark(*b, "zoom-worst-ms"), std::max(0.0, mark(*a, "fill-frames")), bench::MachineLoad().c_str());
      }
      const double start = bench::Percentile(ours, 0.5), more = bench::Percentile(extraMs, 0.5);
      const double mib = bench::Percentile(extraMiB, 0.5), mibZoomed = bench::Percentile(extraMiBZoomed, 0.5);
      const double stall = *std::max_element(worstZoom.begin(), worstZoom.end());
      // The time goal, like the memory goal, is what the log adds to the same show: the show without it
      // alone takes from under one to two seconds to its first frame, depending on the machine's load.
      const bool met = more <= secondsGoal * 1000 && mib <= mibGoal && mibZoomed <= mibGoal && stall <= 1000;
      allMet = allMet && met;
      std::printf("%d %s, %s: first frame %.0f ms more per pair (medians: with the log %.0f ms, without %.0f ms), "
                  "%.0f MiB more at the first frame and %.0f MiB more after zooming out and back (medians per "
                  "pair), longest zoom step %.0f ms; goal <= %.0f s more, <= %.0f MiB more, no step over 1 s: %s; "
                  "load %s\n",
                  count, NameOf(log), qPrintable(platform), more, start, bench::Percentile(reference, 0.5), mib, mibZoomed, stall,
                  secondsGoal, mibGoal, met ? "met" : "MISSED", bench::MachineLoad().c_str());
    }
  }
  return allMet ? 0 : 4;
}

// ---------------------------------------------------------------- play

// utime + stime of the GUI thread and of the scene-graph render threads, in seconds.
double GuiAndRenderCpuSeconds(std::vector<std::string>* names = nullptr) {
  double total = 0;
  const QString self = QString::number(getpid());
  for (const QString& tid : QDir("/proc/self/task").entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
    QFile comm("/proc/self/task/" + tid + "/comm");
    if (!comm.open(QIODevice::ReadOnly)) continue;
    const QByteArray name = comm.readAll().trimmed();
    if (tid != self && !name.startsWith("QSGRenderThread")) continue;
    QFile stat("/proc/self/task/" + tid + "/stat");
    if (!stat.open(QIODevice::ReadOnly)) continue;
    const QList<QByteArray> fields = stat.readAll().split(')').last().trimmed().split(' ');
    total += (fields.at(11).toDouble() + fields.at(12).toDouble()) / sysconf(_SC_CLK_TCK);
    if (names) names->push_back(name.toStdString() + (tid == self ? " (GUI)" : ""));
  }
  return total;
}

double ProcessCpuSeconds() {
  QFile stat("/proc/self/stat");
  if (!stat.open(QIODevice::ReadOnly)) return 0;
  const QList<QByteArray> fields = stat.readAll().split(')').last().trimmed().split(' ');
  return (fields.at(11).toDouble() + fields.at(12).toDouble()) / sysconf(_SC_CLK_TCK);
}

// Follows every player notification: the probe's observer is made after the main
// controller's, so the player calls it right after the controller's own, and it
// queues a marker behind the controller's queued handler on the same object. The
// marker's run therefore comes after the controller has handled the notification,
// and its delay from the post bounds the controller's.
class NotificationProbe {
 public:
  explicit NotificationProbe(QObject* controller) : controller_(controller) {
    observer_.SetCallbackFunc([this](int id, int, const char*, void*) { Posted(id); }, nullptr);
    observer_.RegisterPlaybackStarted(0);
    observer_.RegisterPlaybackStopped(1);
    observer_.RegisterPlaybackPaused(2);
    observer_.RegisterPlaybackFading(3);
    observer_.RegisterStatusFlowControl(4);
    observer_.RegisterKey(5);
    observer_.RegisterTempo(6);
    observer_.RegisterMeter(7);
    observer_.RegisterTransposition(8);
    observer_.RegisterTempoScale(9);
    observer_.RegisterBarBeat(10);
    observer_.RegisterMarker(11);
    observer_.RegisterPageNum(12);
    observer_.RegisterPlayhead(13);
    observer_.RegisterSongTitle(14);
    observer_.RegisterSongLoaded(15);
    observer_.RegisterLearnedMIDICommand(16);
    observer_.RegisterMIDICommandCanceled(17);
    observer_.RegisterMidiNotification(18);
    observer_.RegisterVampOn(19);
    observer_.RegisterVampOff(20);
    observer_.RegisterStatusVolume(21);
  }

  void Start() { measuring_.store(true); }
  void Finish() { measuring_.store(false); }

  struct Figures {
    size_t posted = 0, handled = 0;
    std::map<int, size_t> postedById;
    std::vector<double> latenciesMs;
  };
  Figures Take() {
    std::lock_guard<std::mutex> lock(mutex_);
    return figures_;
  }

 private:
  void Posted(int id) {
    if (!measuring_.load()) return;
    const auto at = Clock::now();
    {
      std::lock_guard<std::mutex> lock(mutex_);
      ++figures_.posted;
      ++figures_.postedById[id];
    }
    QMetaObject::invokeMethod(controller_, [this, at] {
      const double ms = MsSince(at, Clock::now());
      std::lock_guard<std::mutex> lock(mutex_);
      ++figures_.handled;
      figures_.latenciesMs.push_back(ms);
    }, Qt::QueuedConnection);
  }

  QObject* controller_;
  std::atomic<bool> measuring_{false};
  std::mutex mutex_;
  Figures figures_;
  notify::EventObserver observer_;
};

int RunPlay(int argc, char** argv, const QStringList& args) {
  const ShowSize size = ReadShowSize(args);
  const int seconds = std::max(1, IntOption(args, "--seconds", 60));
  Installation installation(size);
  installation.ApplyHere();

  QQuickStyle::setStyle("Basic");
  QGuiApplication app(argc, argv);
  QQmlApplicationEngine engine;
  engine.addImportPath("qrc:/qt/qml");
  vell::qt::Launcher launcher(&engine, std::make_unique<vell::qt::ArborDeckPlayerFactory>(), nullptr);
  auto* main = launcher.GetMainController();
  if (!main) {
    std::cerr << "the main window did not open\n";
    return 2;
  }
  QObject* window = main->GetQmlObject();
  NotificationProbe probe(main);

  // Settle after the start, then play; a song that ends hands over to the next one.
  QElapsedTimer clock;
  int songsStarted = 0;
  double playingMs = 0;
  QElapsedTimer playing;
  int pauses = 0;
  const auto stopClock = [&] {
    if (playing.isValid()) playingMs += playing.elapsed();
    playing.invalidate();
  };
  QObject::connect(main, &vell::qt::MusicalMainController::PlayStarted, &app, [&] {
    if (!playing.isValid()) playing.start();
  });
  QObject::connect(main, &vell::qt::MusicalMainController::Paused, &app, [&] {
    ++pauses;
    stopClock();
  });
  QObject::connect(main, &vell::qt::MusicalMainController::Stopped, &app, [&] {
    stopClock();
    if (clock.isValid() && clock.elapsed() < seconds * 1000) {
      QMetaObject::invokeMethod(window, "nextSong");
      QMetaObject::invokeMethod(window, "play");
      ++songsStarted;
    }
  });

  double cpuBefore = 0, processBefore = 0;
  QTimer::singleShot(1000, &app, [&] {
    probe.Start();
    cpuBefore = GuiAndRenderCpuSeconds();
    processBefore = ProcessCpuSeconds();
    clock.start();
    QMetaObject::invokeMethod(window, "play");
    ++songsStarted;
    QTimer::singleShot(seconds * 1000, &app, [&] {
      probe.Finish();
      const double wall = clock.elapsed() / 1000.0;
      std::vector<std::string> threads;
      const double cpu = GuiAndRenderCpuSeconds(&threads) - cpuBefore;
      const double process = ProcessCpuSeconds() - processBefore;
      stopClock();
      std::cout << "playback of " << SizeText(size) << " for " << wall << " s (" << playingMs / 1000.0
                << " s playing, " << songsStarted << " song starts, " << pauses << " pauses)\n";
      std::cout << "  GUI and render threads: " << 100.0 * cpu / wall << " % of one core (threads:";
      for (const auto& name : threads) std::cout << " " << name;
      std::cout << "); whole process " << 100.0 * process / wall << " %\n";
      // Markers still queued run before the figures are read.
      QTimer::singleShot(1000, &app, &QCoreApplication::quit);
    });
  });
  app.exec();

  NotificationProbe::Figures figures = probe.Take();
  std::sort(figures.latenciesMs.begin(), figures.latenciesMs.end());
  const auto percentile = [&](double p) {
    const auto& l = figures.latenciesMs;
    return l.empty() ? 0.0 : l[std::min(l.size() - 1, static_cast<size_t>(p * l.size()))];
  };
  std::cout << "  notifications: " << figures.posted << " posted, " << figures.handled
            << " handled on the GUI thread, " << figures.posted - figures.handled << " dropped; by id:";
  for (const auto& [id, count] : figures.postedById) std::cout << " " << id << "x" << count;
  std::cout << "\n  post to handled: p50 " << percentile(0.5) << " ms, p99 " << percentile(0.99) << " ms, max "
            << (figures.latenciesMs.empty() ? 0.0 : figures.latenciesMs.back()) << " ms\n";
  std::cout << "  banner at the end: bar " << window->property("measure").toString().toStdString() << " beat "
            << window->property("beat").toString().toStdString() << ", song \""
            << window->property("songTitle").toString().toStdString() << "\"\n";
  return 0;
}

// ---------------------------------------------------------------- idle

// Child side ("idle-program" mode): the program's application object as in its own
// main(). Once its main window shows, the start's messages are closed as the
// operator closes them (the start notice after its acknowledgement box); after
// 2 s with no dialog open, every frame swapped by any of its windows and the CPU
// time of the whole process are counted for the measured seconds.
class IdleWatch : public QObject {
 public:
  explicit IdleWatch(QObject* parent) : QObject(parent) {
    auto* poll = new QTimer(this);
    connect(poll, &QTimer::timeout, this, [this, poll] {
      if (bench_program::CloseOpenMessage()) {
        quiet_.restart();
      } else if (bench_program::MainWindowShown() && quiet_.elapsed() >= kSettleMs) {
        poll->stop();
        Measure();
      }
    });
    quiet_.start();
    poll->start(100);
  }

 private:
  static constexpr int kSettleMs = 2000;

  void Measure() {
    for (QWindow* window : QGuiApplication::allWindows())
      if (auto* quick = qobject_cast<QQuickWindow*>(window))
        connect(quick, &QQuickWindow::frameSwapped, this, [this] { ++frames_; }, Qt::DirectConnection);
    const int seconds = std::max(1, qEnvironmentVariableIntValue("VELL_BENCH_IDLE_SECONDS"));
    const double cpuBefore = ProcessCpuSeconds();
    QElapsedTimer wall;
    wall.start();
    QTimer::singleShot(seconds * 1000, this, [this, cpuBefore, wall] {
      Report("idle-cpu-percent", 100.0 * (ProcessCpuSeconds() - cpuBefore) / (wall.elapsed() / 1000.0));
      Report("idle-frames", frames_.load());
      QCoreApplication::exit(0);
    });
  }

  QElapsedTimer quiet_;
  std::atomic<int> frames_{0};
};

void InstallIdleWatch() {
  new IdleWatch(QCoreApplication::instance());
  QTimer::singleShot(180000, QCoreApplication::instance(), [] { QCoreApplication::exit(3); });
}

int RunIdleProgram(int argc, char** argv) {
  qAddPreRoutine(InstallIdleWatch);
  vell::qt::ArborDeckApp app(argc, argv);
  return app.EndedByException() ? 1 : 0;
}

struct IdleFigures {
  double cpuPercent = 0;
  int frames = 0;
};

// One idle run of the program on the platform ("xcb" or "offscreen").
std::optional<IdleFigures> RunIdleOnce(const Installation& installation, const QString& platform, int seconds) {
  QProcess child;
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  installation.Apply(environment);
  environment.insert("QT_QPA_PLATFORM", platform);
  environment.insert("LIBGL_ALWAYS_SOFTWARE", "1");
  environment.insert("VELL_BENCH_IDLE_SECONDS", QString::number(seconds));
  child.setProcessEnvironment(environment);
  child.start(QFile::symLinkTarget("/proc/self/exe"), {"idle-program"});
  if (!child.waitForFinished(240000) || child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0) {
    child.kill();
    child.waitForFinished();
    std::cerr << "the program on " << platform.toStdString() << " did not end as asked:\n"
              << child.readAllStandardError().toStdString() << "\n";
    return std::nullopt;
  }
  std::optional<IdleFigures> figures;
  for (const QByteArray& line : child.readAllStandardOutput().split('\n')) {
    const QList<QByteArray> words = line.split(' ');
    if (words.size() != 2 || !words[0].startsWith("idle-")) continue;
    if (!figures) figures.emplace();
    if (words[0] == "idle-cpu-percent") figures->cpuPercent = words[1].toDouble();
    if (words[0] == "idle-frames") figures->frames = static_cast<int>(words[1].toDouble());
  }
  if (!figures) std::cerr << "the program on " << platform.toStdString() << " reported nothing\n";
  return figures;
}

constexpr double kIdleCpuGoalPoints = 3.0;  // X display over offscreen, in points of a core

int RunIdle(const QStringList& args) {
  if (qEnvironmentVariableIsEmpty("DISPLAY")) throw std::runtime_error("idle needs an X display ($DISPLAY)");
  const int runs = std::max(1, IntOption(args, "--runs", 3));
  const int seconds = std::max(1, IntOption(args, "--seconds", 10));
  Installation installation(ShowSize{});
  std::cout << "the idle program on the demo show, stopped with no dialog open, " << seconds
            << " s: on the X display " << qEnvironmentVariable("DISPLAY").toStdString()
            << " (Mesa software OpenGL) beside offscreen; machine load " << bench::MachineLoad() << "\n";
  std::vector<double> differences, ratios;
  int mostFrames = 0;
  for (int run = 0; run < runs; ++run) {
    std::optional<IdleFigures> onDisplay, offscreen;
    for (const bool displayTurn : {run % 2 == 0, run % 2 != 0}) {
      (displayTurn ? onDisplay : offscreen) = RunIdleOnce(installation, displayTurn ? "xcb" : "offscreen", seconds);
      if (!(displayTurn ? onDisplay : offscreen)) return 1;
    }
    differences.push_back(onDisplay->cpuPercent - offscreen->cpuPercent);
    ratios.push_back(onDisplay->cpuPercent / std::max(0.1, offscreen->cpuPercent));
    mostFrames = std::max({mostFrames, onDisplay->frames, offscreen->frames});
    std::printf("  pair %d (%s first): X display %d frames, %.1f %% of a core; offscreen %d frames, %.1f %%; "
                "difference %.1f points, ratio %.2f; load %s\n",
                run + 1, run % 2 == 0 ? "X display" : "offscreen", onDisplay->frames, onDisplay->cpuPercent,
                offscreen->frames, offscreen->cpuPercent, differences.back(), ratios.back(),
                bench::MachineLoad().c_str());
  }
  bench::PrintRatios("  X display / offscreen CPU", ratios);
  const double median = bench::Percentile(differences, 0.5);
  const bool met = mostFrames == 0 && median <= kIdleCpuGoalPoints;
  std::printf("idle program, X display beside offscreen: at most %d frames in %d s, CPU %.1f points more "
              "(median per pair; goal no frame and <= %.0f points): %s; load %s\n",
              mostFrames, seconds, median, kIdleCpuGoalPoints, met ? "met" : "MISSED", bench::MachineLoad().c_str());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  QStringList args;
  for (int i = 0; i < argc; ++i) args << QString::fromLocal8Bit(argv[i]);
  const QString mode = args.size() > 1 ? args[1] : QString();
  try {
    if (mode == "program") {
      int childArgc = 1;
      return RunProgram(childArgc, argv);
    }
    if (mode == "start") {
      QCoreApplication app(argc, argv);
      return RunStart(args);
    }
    if (mode == "play") return RunPlay(argc, argv, args);
    if (mode == "idle-program") {
      int childArgc = 1;
      return RunIdleProgram(childArgc, argv);
    }
    if (mode == "idle") {
      QCoreApplication app(argc, argv);
      return RunIdle(args);
    }
    if (mode == "big-log") {
      QCoreApplication app(argc, argv);
      return RunBigLog(args);
    }
  } catch (const std::exception& e) {
    std::cerr << "shell bench: " << e.what() << "\n";
    return 1;
  }
  std::cerr << "usage: musical_ui_shell_bench start|play [--songs N --score-pages P] [--runs K] [--drop-page-cache] "
               "[--seconds S]\n"
               "       musical_ui_shell_bench big-log [--events markers|vamps|spread] [--count N] [--runs K] "
               "[--on-display]\n"
               "       musical_ui_shell_bench idle [--runs K] [--seconds S]\n";
  return 2;
}
