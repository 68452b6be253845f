// The program through a sound server that fails it, beside what the best client of
// the same server could do at the same moment. Run with the test sound server of
// tools/lib/services.sh up (tools/bench-shell runs it; by hand:
// build/bin/musical_ui_sound_server_recovery_bench [--rounds N] [--stall S]).
//
// Each round (3 unless given), the order swapped every round:
// - Start against a server that never answers: the program on the demo show
//   (offscreen) with PULSE_SERVER on a Unix socket that takes every connection and
//   reads nothing, from its start to the first frame of its main window showing the
//   song, beside the same program started with no server at all (PULSE_SERVER on a
//   path where nothing listens). Goal: the first frame within 2 s of the reference.
// - Play after a stall: the program plays the demo show into a null sink of its own;
//   the test sound server is stopped (SIGSTOP) for S seconds (40 unless given) and
//   goes on (SIGCONT); then /vell/stop and /vell/play are sent over OSC, and at the
//   same moment a fresh client of the server connects and plays a tone into a second
//   null sink. Each is timed from its start (the Play sent, the client's connect) to
//   its first sound heard at its sink's monitor. Goal: the program's sound within 1 s
//   of the fresh client's.
// - Play after a restart: the program plays into the server's own null sink; the
//   server is killed and started again as it was; 0.5 s after it answers (or once the
//   recordings are ready, if later) /vell/play is sent, and a fresh client starts at
//   the same moment, timed as after a stall.
// Each pair prints both figures, their ratio and the machine's load; one line per
// case holds the medians against the goal.

#include <pulse/error.h>
#include <pulse/simple.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <functional>
#include <iostream>
#include <numbers>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "arbor_deck_app.h"
#include "bench_installation.h"
#include "first_frame_watch.h"
#include "heard_timeline.h"
#include "paired_rounds.h"
#include "program_windows.h"
#include "support/recording.h"
#include "udp_burst_sender.h"

namespace {

using Clock = std::chrono::steady_clock;  // CLOCK_MONOTONIC: one clock for parent and child
using namespace std::chrono_literals;
using bench_heard::HeardTimeline;

constexpr double kStartGoalMs = 2000;
constexpr double kSoundGoalMs = 1000;
constexpr double kNever = 1e9;  // a figure that never came counts as the longest

// ---------------------------------------------------------------- children

int RunFirstFrameProgram(int argc, char** argv) {
  qAddPreRoutine([] { bench_start::InstallFirstFrameWatch(); });
  vell::qt::ArborDeckApp app(argc, argv);
  return app.EndedByException() ? 1 : 0;
}

// The program, which says "ready-ns" once its main window shows and the start's
// messages are closed, and then plays on until the bench ends it.
int RunPlayingProgram(int argc, char** argv) {
  qAddPreRoutine([] {
    static QElapsedTimer quiet;
    auto* poll = new QTimer(QCoreApplication::instance());
    QObject::connect(poll, &QTimer::timeout, poll, [poll] {
      if (bench_program::CloseOpenMessage()) {
        quiet.restart();
      } else if (bench_program::MainWindowShown() && quiet.elapsed() >= 1000) {
        poll->stop();
        bench_start::Mark("ready-ns");
      }
    });
    quiet.start();
    poll->start(100);
    QTimer::singleShot(900000, QCoreApplication::instance(), [] { QCoreApplication::exit(3); });
  });
  vell::qt::ArborDeckApp app(argc, argv);
  return app.EndedByException() ? 1 : 0;
}

// ---------------------------------------------------------------- parent

long long Ns(Clock::time_point t) {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(t.time_since_epoch()).count();
}

// A Unix socket that takes every connection and never reads or answers.
class SilentServer {
 public:
  explicit SilentServer(const std::string& path) : fd_(::socket(AF_UNIX, SOCK_STREAM, 0)) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path.size() >= sizeof address.sun_path) throw std::runtime_error("socket path too long: " + path);
    path.copy(address.sun_path, path.size());
    if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(fd_, 64) != 0)
      throw std::runtime_error("cannot listen on " + path);
    taker_ = std::thread([this] {
      for (int client; (client = ::accept(fd_, nullptr, nullptr)) >= 0;) held_.push_back(client);
    });
  }
  ~SilentServer() {
    ::shutdown(fd_, SHUT_RDWR);  // ends the accept
    taker_.join();
    ::close(fd_);
    for (int client : held_) ::close(client);
  }

 private:
  int fd_;
  std::vector<int> held_;
  std::thread taker_;
};

QProcessEnvironment ProgramEnvironment(const bench_program::Installation& installation) {
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  installation.Apply(environment);
  return environment;
}

// Waits for a line starting with `mark` on the child's output; its value, or nothing.
std::optional<long long> WaitForMark(QProcess& child, QByteArray& said, const QByteArray& mark, int boundMs) {
  QElapsedTimer waiting;
  waiting.start();
  for (;;) {
    for (const QByteArray& line : said.split('\n'))
      if (line.startsWith(mark + ' ')) return line.mid(mark.size() + 1).toLongLong();
    if (waiting.elapsed() > boundMs || child.state() == QProcess::NotRunning || said.contains("no-first-frame"))
      return std::nullopt;
    child.waitForReadyRead(100);
    said += child.readAllStandardOutput();
  }
}

void EndChild(QProcess& child) {
  child.terminate();
  if (!child.waitForFinished(20000)) {
    child.kill();
    child.waitForFinished();
  }
}

// Milliseconds from the program's start to its main window's first frame with the
// song, with PULSE_SERVER on `server`; kNever when it did not come within 90 s.
double StartToFirstFrameMs(const bench_program::Installation& installation, const QString& server) {
  QProcess child;
  QProcessEnvironment environment = ProgramEnvironment(installation);
  environment.insert("PULSE_SERVER", server);
  child.setProcessEnvironment(environment);
  const Clock::time_point started = Clock::now();
  child.start(QFile::symLinkTarget("/proc/self/exe"), {"first-frame-program"});
  QByteArray said;
  const std::optional<long long> frame = WaitForMark(child, said, "first-frame-ns", 90000);
  EndChild(child);
  return frame ? (*frame - Ns(started)) / 1e6 : kNever;
}

// The test sound server's process, from its pid file; only a PulseAudio server is stopped.
pid_t TestServerPid() {
  QFile file(QDir(qEnvironmentVariable("PULSE_RUNTIME_PATH")).filePath("pid"));
  const pid_t pid = file.open(QIODevice::ReadOnly) ? file.readAll().trimmed().toInt() : 0;
  QFile command(QString("/proc/%1/comm").arg(pid));
  if (pid <= 0 || !command.open(QIODevice::ReadOnly) || command.readAll().trimmed() != "pulseaudio")
    throw std::runtime_error("the bench stops the test PulseAudio server of tools/lib/services.sh; none is running");
  return pid;
}

// A fresh client of the sound server: connects and plays half a second of a tone into
// `sink` with a short buffer, as a client that starts at once would.
void PlayToneFromFreshClient(const std::string& sink) {
  pa_sample_spec spec{PA_SAMPLE_S16LE, 48000, 2};
  pa_buffer_attr attr{};
  attr.maxlength = attr.prebuf = attr.minreq = attr.fragsize = uint32_t(-1);
  attr.tlength = 48 * 20 * 4;  // 20 ms
  int error = 0;
  pa_simple* client =
      pa_simple_new(nullptr, "bench fresh client", PA_STREAM_PLAYBACK, sink.c_str(), "tone", &spec, nullptr, &attr, &error);
  if (!client) {
    std::cerr << "the fresh client cannot connect: " << pa_strerror(error) << "\n";
    return;
  }
  std::vector<short> tone(48000);  // 0.5 s, stereo, 440 Hz at -12 dBFS
  for (size_t i = 0; i < tone.size() / 2; ++i)
    tone[2 * i] = tone[2 * i + 1] = short(8000 * std::sin(2 * std::numbers::pi * 440 * double(i) / 48000));
  if (pa_simple_write(client, tone.data(), tone.size() * sizeof(short), &error) == 0) pa_simple_drain(client, &error);
  pa_simple_free(client);
}

// Whether the process is gone (or only waits to be reaped by its parent).
bool ProcessGone(pid_t pid) {
  QFile stat(QString("/proc/%1/stat").arg(pid));
  if (!stat.open(QIODevice::ReadOnly)) return true;
  const QByteArray text = stat.readAll();
  const int end = text.lastIndexOf(')');
  return end < 0 || text.mid(end + 2, 1) == "Z";
}

QList<QByteArray> ProcessStrings(pid_t pid, const char* what) {
  QFile file(QString("/proc/%1/%2").arg(pid).arg(what));
  if (!file.open(QIODevice::ReadOnly)) throw std::runtime_error("cannot read the sound server's " + std::string(what));
  QList<QByteArray> strings = file.readAll().split('\0');
  strings.removeAll(QByteArray());
  return strings;
}

// Kills the test server and starts it again as it was started (its command line and
// environment), calling `whileDown` once it is gone; returns when it answers a client
// again, with `server` its new process.
Clock::time_point RestartServer(pid_t& server, const std::function<void()>& whileDown) {
  const QList<QByteArray> arguments = ProcessStrings(server, "cmdline"), environment = ProcessStrings(server, "environ");
  ::kill(server, SIGKILL);
  while (!ProcessGone(server)) std::this_thread::sleep_for(10ms);
  whileDown();
  QFile::remove(QDir(qEnvironmentVariable("PULSE_RUNTIME_PATH")).filePath("pid"));
  std::vector<char*> argv, envp;
  for (const QByteArray& argument : arguments) argv.push_back(const_cast<char*>(argument.constData()));
  for (const QByteArray& variable : environment) envp.push_back(const_cast<char*>(variable.constData()));
  argv.push_back(nullptr);
  envp.push_back(nullptr);
  pid_t starter = 0;
  int status = 0;
  // The server daemonizes: its first process ends once the server runs.
  if (::posix_spawnp(&starter, argv[0], nullptr, nullptr, argv.data(), envp.data()) != 0 ||
      ::waitpid(starter, &status, 0) != starter)
    throw std::runtime_error("cannot start the sound server again");
  for (QElapsedTimer waiting; !waiting.isValid() || waiting.elapsed() < 20000;) {
    if (!waiting.isValid()) waiting.start();
    QProcess info;
    info.start("pactl", {"info"});
    if (info.waitForFinished(5000) && info.exitStatus() == QProcess::NormalExit && info.exitCode() == 0) {
      const Clock::time_point answered = Clock::now();
      server = TestServerPid();
      return answered;
    }
    std::this_thread::sleep_for(20ms);
  }
  throw std::runtime_error("the sound server started again does not answer");
}

enum class Failure { kStall, kRestart };

struct RecoveryFigures {
  double playMs = kNever;   // /vell/play after the failure to the program's sound
  double freshMs = kNever;  // the fresh client's connect to its tone
  bool stillSounding = false;  // the Stop before the Play was not heard to act
};

// One failure of the server while the program plays; nothing when the program did not
// start or could not be timed.
std::optional<RecoveryFigures> RunFailure(const bench_program::Installation& installation, const std::string& programSink,
                                          const std::string& freshSink, Failure failure, pid_t& server,
                                          int stallSeconds, int round) {
  QProcess child;
  child.setProcessEnvironment(ProgramEnvironment(installation));
  child.start(QFile::symLinkTarget("/proc/self/exe"), {"playing-program"});
  QByteArray said;
  if (!WaitForMark(child, said, "ready-ns", 180000)) {
    EndChild(child);
    std::cerr << "the program did not show its window:\n" << child.readAllStandardError().toStdString() << "\n";
    return std::nullopt;
  }
  UdpSender desk("127.0.0.1", static_cast<unsigned short>(installation.OscPort()));
  const auto send = [&desk](const char* address) { desk.Send(OscString(address) + OscString(",")); };
  send("/vell/play");
  std::this_thread::sleep_for(2s);
  std::optional<player_test::PrivateSink> restartedFreshSink;
  std::string freshSinkName = freshSink;
  Clock::time_point answered;
  if (failure == Failure::kStall) {
    ::kill(server, SIGSTOP);
    std::this_thread::sleep_for(std::chrono::seconds(stallSeconds));
    ::kill(server, SIGCONT);
    std::this_thread::sleep_for(500ms);
    send("/vell/stop");
  } else {
    answered = RestartServer(server, [&] { send("/vell/stop"); });
    restartedFreshSink.emplace();
    freshSinkName = restartedFreshSink->name();
  }

  // Both sinks are recorded from here on, each tied to the clock by a click.
  player_test::SinkRecorder programRecorder(programSink), freshRecorder(freshSinkName);
  const Clock::time_point programClick = player_test::PlayCalibrationClick(programSink);
  const Clock::time_point freshClick = player_test::PlayCalibrationClick(freshSinkName);
  // The clicks are over well before the Play, which is timed from silence.
  if (failure == Failure::kStall)
    std::this_thread::sleep_for(300ms);
  else
    std::this_thread::sleep_until(std::max(Clock::now() + 300ms, answered + 500ms));
  Clock::time_point played, connected;
  std::thread fresh;
  bench::RunPair(
      round,
      [&] {
        played = Clock::now();
        send("/vell/play");
      },
      [&] {
        connected = Clock::now();
        fresh = std::thread(PlayToneFromFreshClient, freshSinkName);
      });
  std::this_thread::sleep_for(6s);
  fresh.join();
  const HeardTimeline programHeard(programRecorder.Stop(), programClick);
  const HeardTimeline freshHeard(freshRecorder.Stop(), freshClick);
  EndChild(child);
  if (!programHeard.Valid() || !freshHeard.Valid()) {
    std::cerr << "a calibration click was not heard\n";
    return std::nullopt;
  }
  RecoveryFigures figures;
  // The Play is timed only where the stop before it was heard.
  figures.stillSounding = programHeard.SoundingBefore(played);
  if (const double ms = programHeard.SoundAfterMs(played); ms >= 0 && !figures.stillSounding) figures.playMs = ms;
  if (const double ms = freshHeard.SoundAfterMs(connected); ms >= 0) figures.freshMs = ms;
  return figures;
}

int IntOption(const QStringList& args, const QString& name, int fallback) {
  const int at = args.indexOf(name);
  return at > 0 && at + 1 < args.size() ? args[at + 1].toInt() : fallback;
}

std::string Ms(double ms, const char* missing) {
  if (ms >= kNever) return missing;
  char text[32];
  std::snprintf(text, sizeof text, "%.0f ms", ms);
  return text;
}

std::string Ratio(double ours, double reference) {
  if (ours >= kNever || reference >= kNever) return "none";
  char text[32];
  std::snprintf(text, sizeof text, "%.2f", ours / std::max(1.0, reference));
  return text;
}

void SetProgramSink(const bench_program::Installation& installation, const std::string& sink) {
  QSettings settings(QDir(installation.DataFolder()).filePath("general_settings.vell"), QSettings::IniFormat);
  settings.setValue("defaultOutputDeviceString", QString::fromStdString(sink));
  settings.sync();
}

void StartCase(const bench_program::Installation& installation, int rounds) {
  QTemporaryDir folder;
  const std::string silentPath = QDir(folder.path()).filePath("native").toStdString();
  const QString silent = "unix:" + QString::fromStdString(silentPath);
  const QString nothing = "unix:" + QDir(folder.path()).filePath("nothing-listens");
  SilentServer server(silentPath);
  std::vector<double> ours, references, ratios;
  for (int round = 0; round < rounds; ++round) {
    double withSilent = kNever, withNothing = kNever;
    bench::RunPair(
        round, [&] { withSilent = StartToFirstFrameMs(installation, silent); },
        [&] { withNothing = StartToFirstFrameMs(installation, nothing); });
    ours.push_back(withSilent);
    references.push_back(withNothing);
    if (withSilent < kNever && withNothing < kNever) ratios.push_back(withSilent / withNothing);
    std::printf("  pair %d (%s first): first frame with a server that never answers %s, with none %s; ratio %s; load %s\n",
                round + 1, round % 2 == 0 ? "silent server" : "no server", Ms(withSilent, "never").c_str(),
                Ms(withNothing, "never").c_str(), Ratio(withSilent, withNothing).c_str(), bench::MachineLoad().c_str());
    std::fflush(stdout);
  }
  if (!ratios.empty()) bench::PrintRatios("  first frame, silent server / no server,", ratios);
  const double median = bench::Percentile(ours, 0.5), reference = bench::Percentile(references, 0.5);
  std::printf(
      "Start with a sound server that never answers: first frame %s, with no server %s (medians over %d pairs; goal "
      "within %.0f ms of no server): %s; load %s\n",
      Ms(median, "never").c_str(), Ms(reference, "never").c_str(), rounds, kStartGoalMs,
      median < kNever && median <= reference + kStartGoalMs ? "met" : "MISSED", bench::MachineLoad().c_str());
  std::fflush(stdout);
}

bool FailureCase(const bench_program::Installation& installation, int rounds, Failure failure, int stallSeconds) {
  pid_t server = TestServerPid();
  // A restart takes the sinks that clients made with it: the program then plays into
  // the server's own, and the fresh client into one made after each restart.
  std::optional<player_test::PrivateSink> programSink, freshSink;
  if (failure == Failure::kStall) {
    programSink.emplace();
    freshSink.emplace();
  }
  const std::string programSinkName =
      programSink ? programSink->name() : qEnvironmentVariable("VELL_TEST_SINK").toStdString();
  SetProgramSink(installation, programSinkName);
  char what[64];
  if (failure == Failure::kStall)
    std::snprintf(what, sizeof what, "a %d s stall", stallSeconds);
  else
    std::snprintf(what, sizeof what, "a restart");
  std::vector<double> plays, freshes, ratios;
  for (int round = 0; round < rounds; ++round) {
    const std::optional<RecoveryFigures> figures =
        RunFailure(installation, programSinkName, freshSink ? freshSink->name() : std::string(), failure, server, stallSeconds, round);
    if (!figures) return false;
    if (figures->stillSounding) {
      std::printf("  pair %d: after %s, the program still sounded when Play was sent (Stop not heard to act); not "
                  "timed; load %s\n",
                  round + 1, what, bench::MachineLoad().c_str());
      continue;
    }
    plays.push_back(figures->playMs);
    freshes.push_back(figures->freshMs);
    if (figures->playMs < kNever && figures->freshMs < kNever)
      ratios.push_back(figures->playMs / std::max(1.0, figures->freshMs));
    std::printf("  pair %d (%s first): after %s, Play to sound %s, a fresh client to sound %s; ratio %s; load %s\n",
                round + 1, round % 2 == 0 ? "Play" : "fresh client", what,
                Ms(figures->playMs, "not heard in 6 s").c_str(), Ms(figures->freshMs, "not heard in 6 s").c_str(),
                Ratio(figures->playMs, figures->freshMs).c_str(), bench::MachineLoad().c_str());
    std::fflush(stdout);
  }
  if (!ratios.empty()) bench::PrintRatios("  sound after the failure, Play / fresh client,", ratios);
  const double play = plays.empty() ? kNever : bench::Percentile(plays, 0.5);
  const double fresh = freshes.empty() ? kNever : bench::Percentile(freshes, 0.5);
  std::printf(
      "Play after %s of the sound server: sound %s, a fresh client's %s (medians over %zu timed pairs of %d; goal "
      "within %.0f ms of the fresh client): %s; load %s\n",
      what, Ms(play, "not heard").c_str(), Ms(fresh, "not heard").c_str(), plays.size(), rounds, kSoundGoalMs,
      play < kNever && play <= fresh + kSoundGoalMs ? "met" : "MISSED", bench::MachineLoad().c_str());
  std::fflush(stdout);
  return true;
}

int RunBench(const QStringList& args) {
  if (!player_test::SinkRecorder::Available())
    throw std::runtime_error("the bench needs the test sound server (tools/lib/services.sh) and parec");
  const int rounds = std::max(1, IntOption(args, "--rounds", 3));
  const int stallSeconds = std::max(1, IntOption(args, "--stall", 40));
  bench_program::Installation installation(bench_program::ShowSize{});
  std::printf("Sound server failures, the program on the demo show (offscreen) beside the reference; load %s\n",
              bench::MachineLoad().c_str());
  StartCase(installation, rounds);
  const bool timed = FailureCase(installation, rounds, Failure::kStall, stallSeconds) &&
                     FailureCase(installation, rounds, Failure::kRestart, stallSeconds);
  return timed ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  QStringList args;
  for (int i = 0; i < argc; ++i) args << QString::fromLocal8Bit(argv[i]);
  try {
    int childArgc = 1;
    if (args.size() > 1 && args[1] == "first-frame-program") return RunFirstFrameProgram(childArgc, argv);
    if (args.size() > 1 && args[1] == "playing-program") return RunPlayingProgram(childArgc, argv);
    QCoreApplication app(argc, argv);
    return RunBench(args);
  } catch (const std::exception& e) {
    std::cerr << "sound server recovery bench: " << e.what() << "\n";
    return 1;
  }
}
