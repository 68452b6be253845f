// A desk that changes the song 5 times a second, beside the program left to play.
// Run on an X display with a window manager and a sound server (tools/bench-shell
// runs it; by hand: tools/lib/under-window-manager
// build/bin/musical_ui_desk_song_change_bench [--seconds S] [--rounds N] [--rate R]
// [--changes N] [--part desk|by-hand] [--only 40-songs,20-minutes] with the services of tools/lib/services.sh up).
//
// Two shows: the 40-song show of make-demo-show, and the demo show whose second
// song is 20 minutes long, its bars too. Each round runs the program twice on a
// show (Mesa's software OpenGL), playing into a null sink of its own, the order swapped every
// round (2 rounds unless given): once left to play, and once while a desk sends
// /vell/song/N/play R times a second (5 unless given) for S seconds (100 unless
// given, 500 changes), through the show's songs (on the second show every other
// change is to the 20-minute song). Both runs are driven alike: Space typed
// through the X server starts playback; then, every 1.5 s, Shift is typed, and
// its latency runs from the press to the window's thread taking the key, and to
// the next frame the window draws after it. The frames the windows swap are
// counted in each whole second. The program's resident memory is read 1 s after
// the first change, at the last change and 3 s after it.
// Each pair prints both runs, the ratio of their key latencies and the machine's
// load; the last line per show holds the medians against the goal: at least 20
// frames in every second, the key taken within 100 ms, and the memory after the
// last change within 50 MiB of the memory after the first.
//
// Then, on each show, song changes by the operator's hand: the program runs once,
// stopped, and N times (20 unless --changes N) the transport bar's Next button is
// clicked through the X server (on the second show Next and Previous in turn, so
// that every other change is to the 20-minute song) and Space typed at once (Play);
// the reference is as long a time playing the current song with no change (Space
// alone: the paused song plays on). The two alternate, the order
// swapped each pair; each is 1.5 s long and is followed by Space (Pause) and
// 0.5 s unmeasured. The longest time the window's GUI thread went without turning
// its event loop is taken in each (a timer in the program asks to run every 2 ms);
// each pair prints the ratio, and the last line per show the longest against the
// goal: no stall over 50 ms from a song change (one within its pair's reference
// is not from the change).

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QProcess>
#include <QQuickWindow>
#include <QSettings>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <iostream>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "arbor_deck_app.h"
#include "bench_installation.h"
#include "first_frame_watch.h"
#include "long_song.h"
#include "paired_rounds.h"
#include "program_frame_watch.h"
#include "support/recording.h"
#include "udp_flood.h"
#include "vell/show_data.h"
#include "x_server_keyboard.h"
#include "x_server_pointer.h"

namespace {

using bench_program::Ns;
using bench_program::OscString;
using Clock = std::chrono::steady_clock;  // CLOCK_MONOTONIC: one clock for parent and child
using namespace std::chrono_literals;

constexpr xcb_keysym_t kSpace = 0x20;
constexpr xcb_keysym_t kShift = 0xffe1;
constexpr double kKeyGoalMs = 100;
constexpr int kFramesGoal = 20;
constexpr double kMemoryGoalMiB = 50;
constexpr auto kKeyEvery = 1500ms;
constexpr double kStallGoalMs = 50;
constexpr auto kChangeWindow = 1500ms;
constexpr auto kAfterWindow = 500ms;

// ---------------------------------------------------------------- parent

double ResidentMiB(qint64 pid) {
  const long kib = bench_program::ResidentKiB(pid);
  return kib < 0 ? -1 : kib / 1024.0;
}

std::vector<std::string> SongChanges(const std::vector<std::string>& songNumbers) {
  std::vector<std::string> datagrams;
  for (const std::string& number : songNumbers)
    datagrams.push_back(OscString("/vell/song/" + number + "/play") + OscString(","));
  return datagrams;
}

struct Show {
  std::string name;
  std::unique_ptr<bench_program::Installation> installation;
  std::vector<std::string> desk;  // the desk's song changes, sent in turn
};

std::vector<std::string> SongNumbers(const bench_program::Installation& installation) {
  const QString showFolder = QDir(installation.DataFolder()).filePath("Bench Show");
  const vell::ShowData show = vell::ReadShowData(vell::FindShowDataFile(showFolder.toStdString()));
  std::vector<std::string> numbers;
  for (const auto& song : show.songs) numbers.push_back(song.number);
  return numbers;
}

Show FortySongShow() {
  Show show{"the 40-song show", std::make_unique<bench_program::Installation>(bench_program::ShowSize{40}), {}};
  show.desk = SongChanges(SongNumbers(*show.installation));
  return show;
}

// The demo show with its second song made 20 minutes of a steady tone, its bars
// running on to the end (some 2,600 bar and beat lines).
Show TwentyMinuteSongShow() {
  Show show{"the demo show with a 20-minute song",
            std::make_unique<bench_program::Installation>([](const QString& showFolder) {
              bench_program::MakeDemoShow(bench_program::ShowSize{}, showFolder);
              vell_test::MakeSongLong(showFolder, 1, 20);
            }),
            {}};
  const std::vector<std::string> numbers = SongNumbers(*show.installation);
  std::vector<std::string> order;
  for (size_t i = 0; i < numbers.size(); ++i) {
    if (i == 1) continue;
    order.push_back(numbers[1]);
    order.push_back(numbers[i]);
  }
  show.desk = SongChanges(order);
  return show;
}

struct RunFigures {
  std::vector<double> keyTakenMs;  // press to the window's thread taking it
  std::vector<double> keySeenMs;   // press to the next frame after that
  int keysLost = 0;                // presses the window never took in the run
  int fewestFramesASecond = 0;
  double framesASecond = 0;
  double firstMiB = 0, lastMiB = 0, settledMiB = 0;
  long long sent = 0;
};

std::optional<RunFigures> RunOnce(const Show& show, bool withDesk, int seconds, int rate) {
  const bench_program::Installation& installation = *show.installation;
  QProcess child;
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  installation.Apply(environment);
  environment.insert("QT_QPA_PLATFORM", "xcb");
  environment.insert("LIBGL_ALWAYS_SOFTWARE", "1");
  environment.insert("VELL_BENCH_RUN_SECONDS", QString::number(seconds + 10));
  child.setProcessEnvironment(environment);
  child.setProcessChannelMode(QProcess::SeparateChannels);
  child.start(QFile::symLinkTarget("/proc/self/exe"), {"desk-program"});
  QByteArray said;
  QElapsedTimer waiting;
  waiting.start();
  while (!said.contains("ready-ns") && waiting.elapsed() < 180000 && child.state() != QProcess::NotRunning) {
    child.waitForReadyRead(100);
    said += child.readAllStandardOutput();
  }
  if (!said.contains("ready-ns")) {
    child.kill();
    child.waitForFinished();
    std::cerr << "the program did not show its window:\n" << child.readAllStandardError().toStdString() << "\n";
    return std::nullopt;
  }

  RunFigures figures;
  XServerKeyboard keyboard;
  keyboard.Type(kSpace);  // plays
  std::this_thread::sleep_for(2s);

  const Clock::time_point start = Clock::now();
  const Clock::time_point end = start + std::chrono::seconds(seconds);
  std::optional<UdpFlood> desk;
  if (withDesk) desk.emplace(static_cast<unsigned short>(installation.OscPort()), show.desk, rate);
  std::vector<Clock::time_point> presses;
  bool firstRead = false;
  for (Clock::time_point next = start + 1s; next + 1s < end; next += kKeyEvery) {
    std::this_thread::sleep_until(next);
    if (!firstRead) {
      figures.firstMiB = ResidentMiB(child.processId());
      firstRead = true;
    }
    presses.push_back(Clock::now());
    keyboard.Type(kShift);
  }
  std::this_thread::sleep_until(end);
  if (desk) {
    desk->Stop();
    figures.sent = desk->Sent();
  }
  figures.lastMiB = ResidentMiB(child.processId());
  std::this_thread::sleep_for(3s);
  figures.settledMiB = ResidentMiB(child.processId());

  if (!child.waitForFinished(180000)) {
    child.kill();
    child.waitForFinished();
  }
  said += child.readAllStandardOutput();
  std::vector<long long> frames, keys;
  for (const QByteArray& line : said.split('\n')) {
    if (line.startsWith("frame-ns ")) frames.push_back(line.mid(9).toLongLong());
    if (line.startsWith("key-ns ")) keys.push_back(line.mid(7).toLongLong());
  }
  std::sort(frames.begin(), frames.end());
  std::sort(keys.begin(), keys.end());

  // Each press against the first key its thread took after it, and the next frame after that.
  for (size_t i = 0; i < presses.size(); ++i) {
    const long long pressed = Ns(presses[i]);
    const long long before = i + 1 < presses.size() ? Ns(presses[i + 1]) : Ns(end) + 3000000000LL;
    const auto key = std::lower_bound(keys.begin(), keys.end(), pressed);
    if (key == keys.end() || *key >= before) {
      ++figures.keysLost;
      continue;
    }
    figures.keyTakenMs.push_back((*key - pressed) / 1e6);
    const auto frame = std::lower_bound(frames.begin(), frames.end(), *key);
    if (frame != frames.end()) figures.keySeenMs.push_back((*frame - pressed) / 1e6);
  }

  // Frames in each whole second from 1 s into the run to its end.
  std::vector<int> perSecond(std::max(1, seconds - 1), 0);
  for (long long ns : frames) {
    const long long second = (ns - Ns(start + 1s)) / 1000000000LL;
    if (second >= 0 && second < static_cast<long long>(perSecond.size())) ++perSecond[second];
  }
  figures.fewestFramesASecond = *std::min_element(perSecond.begin(), perSecond.end());
  int total = 0;
  for (int n : perSecond) total += n;
  figures.framesASecond = double(total) / perSecond.size();
  return figures;
}

// ------------------------------------------------- song changes by hand

double MedianOf(const std::vector<double>& values) { return values.empty() ? NAN : bench::Percentile(values, 0.5); }
double MaxOf(const std::vector<double>& values) {
  return values.empty() ? NAN : *std::max_element(values.begin(), values.end());
}


struct ByHandFigures {
  std::vector<double> changeMs, referenceMs;  // longest stall of each window, pair by pair
};

// Starts the program on the show with the GUI-thread watch; the child's output so
// far in `said`; false when it showed no window.
bool StartWatched(QProcess& child, const Show& show, int runSeconds, QByteArray& said) {
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  show.installation->Apply(environment);
  environment.insert("QT_QPA_PLATFORM", "xcb");
  environment.insert("LIBGL_ALWAYS_SOFTWARE", "1");
  environment.insert("VELL_BENCH_RUN_SECONDS", QString::number(runSeconds));
  environment.insert("VELL_BENCH_STALLS", "1");
  child.setProcessEnvironment(environment);
  child.setProcessChannelMode(QProcess::SeparateChannels);
  child.start(QFile::symLinkTarget("/proc/self/exe"), {"desk-program"});
  QElapsedTimer waiting;
  waiting.start();
  while (!said.contains("ready-ns") && waiting.elapsed() < 180000 && child.state() != QProcess::NotRunning) {
    child.waitForReadyRead(100);
    said += child.readAllStandardOutput();
  }
  if (said.contains("ready-ns")) return true;
  child.kill();
  child.waitForFinished();
  std::cerr << "the program did not show its window:\n" << child.readAllStandardError().toStdString() << "\n";
  return false;
}

std::optional<ByHandFigures> RunByHand(const Show& show, int changes, bool alternate) {
  const auto pairTime = 2 * (kChangeWindow + kAfterWindow);
  const int runSeconds = int(std::chrono::duration_cast<std::chrono::seconds>(pairTime * changes).count()) + 8;
  QProcess child;
  QByteArray said;
  if (!StartWatched(child, show, runSeconds, said)) return std::nullopt;
  std::map<std::string, std::pair<int, int>> buttons;
  for (const QByteArray& line : said.split('\n'))
    if (line.startsWith("button ")) {
      const QList<QByteArray> words = line.split(' ');
      if (words.size() == 4) buttons[words[1].toStdString()] = {words[2].toInt(), words[3].toInt()};
    }
  if (!buttons.count("nextButton") || !buttons.count("prevButton")) {
    child.kill();
    child.waitForFinished();
    std::cerr << "the program's window has no Next and Previous buttons\n";
    return std::nullopt;
  }
  XServerKeyboard keyboard;
  XServerPointer pointer;
  std::vector<std::pair<long long, long long>> changeWindows, referenceWindows;
  const auto window = [&](bool change, int i) {
    const long long from = Ns(Clock::now());
    if (change) {
      const auto& [x, y] = buttons[alternate && i % 2 == 1 ? "prevButton" : "nextButton"];
      pointer.Click(x, y);
    }
    // Both play: Play's own work and the frames it draws hold the window's thread too
    // (on a software renderer it waits for the last frame before it hands over the
    // next); an idle reference has neither, so it cannot tell them from the change's.
    keyboard.Type(kSpace);  // Play
    std::this_thread::sleep_for(kChangeWindow);
    (change ? changeWindows : referenceWindows).emplace_back(from, Ns(Clock::now()));
    keyboard.Type(kSpace);  // Pause, for the next pair to start alike
    std::this_thread::sleep_for(kAfterWindow);
  };
  std::this_thread::sleep_for(1s);
  for (int i = 0; i < changes; ++i) bench::RunPair(i, [&] { window(true, i); }, [&] { window(false, i); });

  if (!child.waitForFinished(180000)) {
    child.kill();
    child.waitForFinished();
  }
  said += child.readAllStandardOutput();
  std::vector<std::pair<long long, double>> stalls;  // end, milliseconds
  for (const QByteArray& line : said.split('\n'))
    if (line.startsWith("stall-ns ")) {
      const QList<QByteArray> words = line.split(' ');
      if (words.size() == 3) stalls.emplace_back(words[1].toLongLong(), words[2].toLongLong() / 1000.0);
    }
  // A window's longest stall: the longest that ended in it (shorter than the
  // watch's 4 ms counts as 4).
  const auto longest = [&](const std::pair<long long, long long>& span) {
    double ms = 4;
    for (const auto& [end, length] : stalls)
      if (end > span.first && end <= span.second) ms = std::max(ms, length);
    return ms;
  };
  ByHandFigures figures;
  for (const auto& span : changeWindows) figures.changeMs.push_back(longest(span));
  for (const auto& span : referenceWindows) figures.referenceMs.push_back(longest(span));
  return figures;
}

bool BenchShowByHand(const Show& show, int changes, bool alternate) {
  std::printf("%s: %d song changes by hand (Next%s, then Play) beside as long playing with no change; load %s\n",
              show.name.c_str(), changes, alternate ? " and Previous in turn" : "", bench::MachineLoad().c_str());
  const std::optional<ByHandFigures> figures = RunByHand(show, changes, alternate);
  if (!figures) return false;
  std::vector<double> ratios;
  int over = 0;
  for (size_t i = 0; i < figures->changeMs.size() && i < figures->referenceMs.size(); ++i) {
    const double change = figures->changeMs[i], reference = figures->referenceMs[i];
    ratios.push_back(change / reference);
    if (change > kStallGoalMs && change > reference) ++over;
    std::printf("  pair %zu (%s first): longest stall %.0f ms after the change, %.0f ms with none (ratio %.2f)\n",
                i + 1, i % 2 == 0 ? "change" : "no change", change, reference, ratios.back());
  }
  bench::PrintRatios("  longest stall, change / no change,", ratios);
  const double longestChange = MaxOf(figures->changeMs), longestReference = MaxOf(figures->referenceMs);
  std::printf("%s, song changes by hand: longest GUI stall %.0f ms after a change (median %.0f), %.0f ms playing "
              "with none (median %.0f); %d of %zu changes held it over %.0f ms and over their reference (goal none): %s; "
              "load %s\n",
              show.name.c_str(), longestChange, MedianOf(figures->changeMs), longestReference,
              MedianOf(figures->referenceMs), over, figures->changeMs.size(), kStallGoalMs, over == 0 ? "met" : "MISSED",
              bench::MachineLoad().c_str());
  std::fflush(stdout);
  return true;
}

int IntOption(const QStringList& args, const QString& name, int fallback) {
  const int at = args.indexOf(name);
  return at > 0 && at + 1 < args.size() ? args[at + 1].toInt() : fallback;
}


std::string Describe(const RunFigures& f) {
  char text[320];
  std::snprintf(text, sizeof text,
                "key taken %.0f ms (max %.0f), seen %.0f ms (max %.0f), %d of %zu not taken; frames %.1f/s "
                "(fewest %d); memory %.0f MiB after 1 s, %.0f MiB at the end (%+.0f), %.0f MiB 3 s later",
                MedianOf(f.keyTakenMs), MaxOf(f.keyTakenMs), MedianOf(f.keySeenMs), MaxOf(f.keySeenMs), f.keysLost,
                f.keyTakenMs.size() + size_t(f.keysLost), f.framesASecond, f.fewestFramesASecond, f.firstMiB,
                f.lastMiB, f.lastMiB - f.firstMiB, f.settledMiB);
  return text;
}

// One show, round by round; false when a run could not be made.
bool BenchShow(const Show& show, int rounds, int seconds, int rate) {
  std::printf("%s: a desk sending %d song changes a second for %d s beside the program left to play; load %s\n",
              show.name.c_str(), rate, seconds, bench::MachineLoad().c_str());
  std::vector<double> ratios, keys, keyMaxes, seen, growths;
  int fewestFrames = -1, lost = 0;
  for (int round = 0; round < rounds; ++round) {
    std::optional<RunFigures> ours, idle;
    bool failed = false;
    bench::RunPair(
        round, [&] { failed = failed || !(ours = RunOnce(show, true, seconds, rate)); },
        [&] { failed = failed || !(idle = RunOnce(show, false, seconds, rate)); });
    if (failed) return false;
    const double ourKey = MedianOf(ours->keyTakenMs), idleKey = MedianOf(idle->keyTakenMs);
    keys.push_back(std::isnan(ourKey) ? 1e9 : ourKey);
    keyMaxes.push_back(std::isnan(ourKey) ? 1e9 : MaxOf(ours->keyTakenMs));
    if (!ours->keySeenMs.empty()) seen.push_back(MedianOf(ours->keySeenMs));
    if (!std::isnan(ourKey) && !std::isnan(idleKey)) ratios.push_back(ourKey / std::max(1.0, idleKey));
    growths.push_back(ours->lastMiB - ours->firstMiB);
    lost += ours->keysLost;
    fewestFrames = fewestFrames < 0 ? ours->fewestFramesASecond : std::min(fewestFrames, ours->fewestFramesASecond);
    std::printf("  pair %d (%s first): desk, %lld changes: %s\n    left to play: %s\n    key ratio %.2f; load %s\n",
                round + 1, round % 2 == 0 ? "desk" : "left to play", ours->sent, Describe(*ours).c_str(),
                Describe(*idle).c_str(), ratios.empty() ? NAN : ratios.back(), bench::MachineLoad().c_str());
  }
  if (!ratios.empty()) bench::PrintRatios("  key taken, desk / left to play,", ratios);
  const double key = bench::Percentile(keys, 0.5), growth = bench::Percentile(growths, 0.5);
  const bool met = fewestFrames >= kFramesGoal && key <= kKeyGoalMs && lost == 0 && growth <= kMemoryGoalMiB;
  std::printf(
      "%s, %d changes a second: at least %d frames a second, key taken in %.0f ms (longest %.0f, seen in %.0f ms, "
      "%d presses never taken), memory after the last change %+.0f MiB from the first (medians over %d pairs; goal "
      "%d frames, key within %.0f ms, memory within %.0f MiB): %s; load %s\n",
      show.name.c_str(), rate, fewestFrames, key, bench::Percentile(keyMaxes, 0.5), MedianOf(seen), lost, growth,
      rounds, kFramesGoal, kKeyGoalMs, kMemoryGoalMiB, met ? "met" : "MISSED", bench::MachineLoad().c_str());
  std::fflush(stdout);
  return true;
}

int RunBench(const QStringList& args) {
  if (qEnvironmentVariableIsEmpty("DISPLAY")) throw std::runtime_error("the bench needs an X display ($DISPLAY)");
  if (!player_test::SinkRecorder::Available())
    throw std::runtime_error("the bench needs the test sound server (tools/lib/services.sh)");
  const int seconds = std::max(5, IntOption(args, "--seconds", 100));
  const int rounds = std::max(1, IntOption(args, "--rounds", 2));
  const int rate = std::max(1, IntOption(args, "--rate", 5));
  const int changes = std::max(1, IntOption(args, "--changes", 20));
  // --part desk or --part by-hand runs that part alone.
  const int partAt = args.indexOf("--part");
  const QString part = partAt > 0 && partAt + 1 < args.size() ? args[partAt + 1] : QString();
  const int onlyAt = args.indexOf("--only");
  const QString only = onlyAt > 0 && onlyAt + 1 < args.size() ? args[onlyAt + 1] : "40-songs,20-minutes";
  player_test::PrivateSink sink;
  bool ok = true;
  for (const QString& which : only.split(',')) {
    Show show = which == "40-songs"     ? FortySongShow()
                : which == "20-minutes" ? TwentyMinuteSongShow()
                                        : throw std::runtime_error("--only takes 40-songs and 20-minutes");
    QSettings settings(QDir(show.installation->DataFolder()).filePath("general_settings.vell"), QSettings::IniFormat);
    settings.setValue("defaultOutputDeviceString", QString::fromStdString(sink.name()));
    settings.sync();
    if (part != "by-hand") ok = BenchShow(show, rounds, seconds, rate) && ok;
    if (part != "desk") ok = BenchShowByHand(show, changes, which == "20-minutes") && ok;
  }
  return ok ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  QStringList args;
  for (int i = 0; i < argc; ++i) args << QString::fromLocal8Bit(argv[i]);
  try {
    if (args.size() > 1 && args[1] == "desk-program") {
      int childArgc = 1;
      return bench_program::RunWatchedProgram(childArgc, argv, true, 900000);
    }
    QCoreApplication app(argc, argv);
    return RunBench(args);
  } catch (const std::exception& e) {
    std::cerr << "Desk song change bench: " << e.what() << "\n";
    return 1;
  }
}
