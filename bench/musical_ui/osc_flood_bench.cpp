// The main window through an OSC flood, beside the idle program. Run on an X display
// with a window manager and a sound server (tools/bench-shell runs it; by hand:
// tools/lib/under-window-manager build/bin/musical_ui_osc_flood_bench [--seconds S]
// [--rounds N] [--rate R] [--address A] with the services of tools/lib/services.sh up).
//
// Each round runs the program twice on the demo show (Mesa's software OpenGL),
// playing into a null sink of its own: once left to play and once under a flood of
// R /vell/volume datagrams a second (50,000 unless given) for S seconds (60 unless
// given), the order swapped every round (3 rounds unless given); --address floods
// with another command instead, sent without arguments (such as /vell/sfx/1/play,
// which reaches no player, to tell the command's cost from the flood's). Both are driven
// alike: Space typed through the X server starts playback; S seconds later, 3 s
// before the flood's end, Space is typed again, and the key latency runs from that
// press to the sound's stop at the sink's monitor; once the flood has ended,
// /vell/pause is sent, and its latency runs to the sound coming back. The
// program's resident memory is read when the flood starts and when it ends; the
// frames its windows swap while it plays under the flood are counted by the child.
// Each pair prints both runs and the machine's load; the last line holds the
// medians against the goal: the key within 100 ms and at most 20 MiB more memory.

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QQuickWindow>
#include <QSettings>
#include <QTimer>
#include <QUdpSocket>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "arbor_deck_app.h"
#include "bench_installation.h"
#include "first_frame_watch.h"
#include "heard_timeline.h"
#include "paired_rounds.h"
#include "program_frame_watch.h"
#include "support/recording.h"
#include "udp_flood.h"
#include "x_server_keyboard.h"

namespace {

using bench_program::Ns;
using bench_program::OscString;
using Clock = std::chrono::steady_clock;  // CLOCK_MONOTONIC: one clock for parent and child
using namespace std::chrono_literals;
using bench_heard::HeardTimeline;

constexpr xcb_keysym_t kSpace = 0x20;
constexpr double kKeyGoalMs = 100;
constexpr double kGrowthGoalMiB = 20;

// ---------------------------------------------------------------- parent

using bench_program::ResidentKiB;

std::vector<std::string> FloodDatagrams(const QString& address) {
  if (!address.isEmpty()) return {OscString(address.toStdString()) + OscString(",")};
  std::vector<std::string> datagrams;
  for (int db = -1; db >= -12; --db) {
    std::string bytes = OscString("/vell/volume") + OscString(",f");
    const float decibels = float(db);
    uint32_t word;
    std::memcpy(&word, &decibels, sizeof word);
    for (int shift = 24; shift >= 0; shift -= 8) bytes.push_back(char(word >> shift));
    datagrams.push_back(bytes);
  }
  return datagrams;
}

struct RunFigures {
  double keyMs = -1;      // Space to the sound's stop
  double commandMs = -1;  // /vell/pause after the flood to the sound's return
  double growthMiB = 0;   // resident memory, end of the flood less its start
  int fewestFramesASecond = 0;
  double framesASecond = 0;
  long long sent = 0;  // datagrams of the flood
  double rate = 0;
};

std::optional<RunFigures> RunOnce(const bench_program::Installation& installation, const std::string& sink,
                                  const std::vector<std::string>& datagrams, bool flooded, int seconds, int rate) {
  QProcess child;
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  installation.Apply(environment);
  environment.insert("QT_QPA_PLATFORM", "xcb");
  environment.insert("LIBGL_ALWAYS_SOFTWARE", "1");
  environment.insert("VELL_BENCH_RUN_SECONDS", QString::number(seconds + 12));
  child.setProcessEnvironment(environment);
  child.setProcessChannelMode(QProcess::SeparateChannels);
  child.start(QFile::symLinkTarget("/proc/self/exe"), {"flood-program"});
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
  player_test::SinkRecorder recorder(sink);
  const Clock::time_point clickHeard = player_test::PlayCalibrationClick(sink);
  std::this_thread::sleep_for(300ms);
  keyboard.Type(kSpace);  // plays
  std::this_thread::sleep_for(2s);

  const long rssBefore = ResidentKiB(child.processId());
  const Clock::time_point start = Clock::now();
  std::optional<UdpFlood> flood;
  if (flooded) flood.emplace(static_cast<unsigned short>(installation.OscPort()), datagrams, rate);
  std::this_thread::sleep_until(start + std::chrono::seconds(seconds) - 3s);
  const Clock::time_point keyPressed = Clock::now();
  keyboard.Type(kSpace);  // pauses
  std::this_thread::sleep_until(start + std::chrono::seconds(seconds));
  const long rssAfter = ResidentKiB(child.processId());
  if (flood) {
    flood->Stop();
    figures.sent = flood->Sent();
    figures.rate = flood->Rate();
  }
  std::this_thread::sleep_for(500ms);
  QUdpSocket desk;
  const std::string pause = OscString("/vell/pause") + OscString(",");
  const Clock::time_point commandSent = Clock::now();
  desk.writeDatagram(pause.data(), qint64(pause.size()), QHostAddress::LocalHost, quint16(installation.OscPort()));
  std::this_thread::sleep_for(1500ms);
  const HeardTimeline heard(recorder.Stop(), clickHeard);

  if (!child.waitForFinished(120000)) {
    child.kill();
    child.waitForFinished();
  }
  said += child.readAllStandardOutput();
  if (!heard.Valid()) {
    std::cerr << "the calibration click was not heard\n";
    return std::nullopt;
  }
  if (!heard.SoundingBefore(keyPressed)) std::cerr << "nothing sounded before the key press\n";
  figures.keyMs = heard.SilenceAfterMs(keyPressed);
  // The command continues what the key paused: it is timed only where the pause was heard.
  if (!heard.SoundingBefore(commandSent)) figures.commandMs = heard.SoundAfterMs(commandSent);
  figures.growthMiB = (rssAfter - rssBefore) / 1024.0;

  // Frames in each whole second from 1 s into the flood to the key press.
  std::vector<int> perSecond(std::max(1, static_cast<int>((keyPressed - start) / 1s) - 1), 0);
  for (const QByteArray& line : said.split('\n')) {
    if (!line.startsWith("frame-ns ")) continue;
    const long long second = (line.mid(9).toLongLong() - Ns(start + 1s)) / 1000000000LL;
    if (second >= 0 && second < static_cast<long long>(perSecond.size())) ++perSecond[second];
  }
  figures.fewestFramesASecond = *std::min_element(perSecond.begin(), perSecond.end());
  int total = 0;
  for (int frames : perSecond) total += frames;
  figures.framesASecond = double(total) / perSecond.size();
  return figures;
}

int IntOption(const QStringList& args, const QString& name, int fallback) {
  const int at = args.indexOf(name);
  return at > 0 && at + 1 < args.size() ? args[at + 1].toInt() : fallback;
}

// A latency, or what stood in its way.
std::string Latency(double ms, const char* missing) {
  if (ms < 0 || ms >= 1e9) return missing;
  char text[32];
  std::snprintf(text, sizeof text, "%.0f ms", ms);
  return text;
}

std::string Describe(const RunFigures& f) {
  char text[256];
  std::snprintf(text, sizeof text, "key %s, memory %+.1f MiB, frames %.1f/s (fewest %d), command after %s",
                Latency(f.keyMs, "not heard to act").c_str(), f.growthMiB, f.framesASecond, f.fewestFramesASecond,
                Latency(f.commandMs, "not timed (still sounding)").c_str());
  return text;
}

// The median of latencies, where one that never came counts as the longest.
double MedianLatency(std::vector<double> ms) {
  for (double& value : ms)
    if (value < 0) value = 1e9;
  return bench::Percentile(ms, 0.5);
}

int RunBench(const QStringList& args) {
  if (qEnvironmentVariableIsEmpty("DISPLAY")) throw std::runtime_error("the bench needs an X display ($DISPLAY)");
  if (!player_test::SinkRecorder::Available())
    throw std::runtime_error("the bench needs the test sound server (tools/lib/services.sh) and parec");
  const int seconds = std::max(5, IntOption(args, "--seconds", 60));
  const int rounds = std::max(1, IntOption(args, "--rounds", 3));
  const int rate = std::max(1000, IntOption(args, "--rate", 50000));
  const int addressAt = args.indexOf("--address");
  const QString address = addressAt > 0 && addressAt + 1 < args.size() ? args[addressAt + 1] : QString();
  const std::vector<std::string> datagrams = FloodDatagrams(address);
  bench_program::Installation installation(bench_program::ShowSize{});
  player_test::PrivateSink sink;
  {
    QSettings settings(QDir(installation.DataFolder()).filePath("general_settings.vell"), QSettings::IniFormat);
    settings.setValue("defaultOutputDeviceString", QString::fromStdString(sink.name()));
    settings.sync();
  }
  const std::string flooding = address.isEmpty() ? "/vell/volume" : address.toStdString();
  std::printf(
      "OSC flood of %d %s datagrams a second for %d s beside the program left to play, on the "
      "demo show, X display %s (Mesa software OpenGL); load %s\n",
      rate, flooding.c_str(), seconds, qEnvironmentVariable("DISPLAY").toStdString().c_str(),
      bench::MachineLoad().c_str());
  std::vector<double> keyRatios, keys, idleKeys, growths, idleGrowths, commands;
  int fewestFrames = -1;
  bool failed = false;
  for (int round = 0; round < rounds && !failed; ++round) {
    std::optional<RunFigures> ours, idle;
    bench::RunPair(
        round,
        [&] {
          if (!failed) failed = !(ours = RunOnce(installation, sink.name(), datagrams, true, seconds, rate));
        },
        [&] {
          if (!failed) failed = !(idle = RunOnce(installation, sink.name(), datagrams, false, seconds, rate));
        });
    if (failed) break;
    keys.push_back(ours->keyMs);
    idleKeys.push_back(idle->keyMs);
    if (ours->keyMs >= 0 && idle->keyMs >= 0) keyRatios.push_back(ours->keyMs / std::max(1.0, idle->keyMs));
    growths.push_back(ours->growthMiB);
    idleGrowths.push_back(idle->growthMiB);
    commands.push_back(ours->commandMs);
    fewestFrames = fewestFrames < 0 ? ours->fewestFramesASecond : std::min(fewestFrames, ours->fewestFramesASecond);
    char ratio[32] = "none";
    if (ours->keyMs >= 0 && idle->keyMs >= 0)
      std::snprintf(ratio, sizeof ratio, "%.2f", ours->keyMs / std::max(1.0, idle->keyMs));
    std::printf("  pair %d (%s first): flood of %lld at %.0f/s: %s; idle: %s; key ratio %s; load %s\n", round + 1,
                round % 2 == 0 ? "flood" : "idle", ours->sent, ours->rate, Describe(*ours).c_str(),
                Describe(*idle).c_str(), ratio, bench::MachineLoad().c_str());
  }
  if (failed) return 1;
  if (!keyRatios.empty()) bench::PrintRatios("  key latency, flood / idle,", keyRatios);
  const double key = MedianLatency(keys), growth = bench::Percentile(growths, 0.5);
  const bool met = key <= kKeyGoalMs && growth <= kGrowthGoalMiB;
  std::printf(
      "OSC flood of %s %d/s for %d s: key latency %s (idle %s), memory growth %.1f MiB (idle %.1f MiB), at least %d "
      "frames a second, a command after the flood %s (medians over %d pairs; goal key within %.0f ms and growth "
      "within %.0f MiB): %s; load %s\n",
      flooding.c_str(), rate, seconds, Latency(key, "not heard to act").c_str(),
      Latency(MedianLatency(idleKeys), "not heard").c_str(), growth, bench::Percentile(idleGrowths, 0.5), fewestFrames,
      Latency(MedianLatency(commands), "not timed").c_str(), rounds, kKeyGoalMs, kGrowthGoalMiB, met ? "met" : "MISSED",
      bench::MachineLoad().c_str());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  QStringList args;
  for (int i = 0; i < argc; ++i) args << QString::fromLocal8Bit(argv[i]);
  try {
    if (args.size() > 1 && args[1] == "flood-program") {
      int childArgc = 1;
      return bench_program::RunWatchedProgram(childArgc, argv, false, 600000);
    }
    QCoreApplication app(argc, argv);
    return RunBench(args);
  } catch (const std::exception& e) {
    std::cerr << "OSC flood bench: " << e.what() << "\n";
    return 1;
  }
}
