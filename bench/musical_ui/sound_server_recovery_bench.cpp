// The program through a sound server that fails it, beside what the best client of
// the same server could do at the same moment. Run with the test sound server of
// tools/lib/services.sh up (tools/bench-shell runs it; by hand:
// build/bin/musical_ui_sound_server_recovery_bench [--rounds N] [--stall S]
// [--relay-ms 100,250,1000] [--stream-ms 1500,3000] [--graph-stall G]
// [--only start,stall,restart,relay,stream,graph]).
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
// - Play after Stop through a slow server: the program reaches the server through a
//   relay that hands each of its replies on R ms late (100, 250 and 1000 unless
//   given); it plays, /vell/stop is sent, and a second later /vell/play, while a fresh
//   client connects through the same relay and plays a tone, both timed as after a
//   stall. Goal: the program's sound within 2x the fresh client's time.
// - Play after Stop through a server slow to make a stream: the same through a relay
//   that holds the reply to every request for a playback stream M ms (1500 and 3000
//   unless given) and every reply after it behind it, as a PulseAudio server busy
//   making a stream answers nothing meanwhile. Same goal.
// - A stall of PipeWire's own daemon (only when the test server is PipeWire): while
//   the program plays, and a plain client plays a tone into a second null sink, the
//   `pipewire` process is stopped for G seconds (5 unless given) while
//   `pipewire-pulse` runs on, and goes on. Each sink is recorded from just after the
//   daemon goes on: the time from then to the first sound heard (at most the
//   recording's own start), and whether it is still heard 10 s later. Goal: heard
//   within 2x the plain client's time, and still heard.
// Each pair prints both figures, their ratio and the machine's load; one line per
// case holds the medians against the goal ("not measured" where a side did not do
// the work).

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
#include <atomic>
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
#include "support/slow_relay.h"
#include "udp_burst_sender.h"

namespace {

using Clock = std::chrono::steady_clock;  // CLOCK_MONOTONIC: one clock for parent and child
using namespace std::chrono_literals;
using bench_heard::HeardTimeline;

constexpr double kStartGoalMs = 2000;
constexpr double kSoundGoalMs = 1000;
constexpr double kSlowServerGoalRatio = 2;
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
void PlayToneFromFreshClient(const std::string& sink, const std::string& server) {
  pa_sample_spec spec{PA_SAMPLE_S16LE, 48000, 2};
  pa_buffer_attr attr{};
  attr.maxlength = attr.prebuf = attr.minreq = attr.fragsize = uint32_t(-1);
  attr.tlength = 48 * 20 * 4;  // 20 ms
  int error = 0;
  pa_simple* client =
      pa_simple_new(server.empty() ? nullptr : server.c_str(), "bench fresh client", PA_STREAM_PLAYBACK, sink.c_str(),
                    "tone", &spec, nullptr, &attr, &error);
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

enum class Failure { kStall, kRestart, kSlowServer };

struct RecoveryFigures {
  double playMs = kNever;   // /vell/play after the failure to the program's sound
  double freshMs = kNever;  // the fresh client's connect to its tone
  bool stillSounding = false;  // the Stop before the Play was not heard to act
};

// One failure of the server while the program plays; nothing when the program did not
// start or could not be timed.
std::optional<RecoveryFigures> RunFailure(const bench_program::Installation& installation, const std::string& programSink,
                                          const std::string& freshSink, Failure failure, pid_t& server,
                                          int stallSeconds, int round, const player_test::SlowRelay* relay,
                                          std::chrono::milliseconds listen = 6s) {
  QProcess child;
  QProcessEnvironment environment = ProgramEnvironment(installation);
  if (relay) {
    environment.insert("PULSE_SERVER", QString::fromStdString(relay->Address()));
    environment.insert("PULSE_CLIENTCONFIG", QString::fromStdString(relay->ClientConfig()));
  }
  child.setProcessEnvironment(environment);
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
  } else if (failure == Failure::kSlowServer) {
    send("/vell/stop");
    std::this_thread::sleep_for(1s);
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
  if (failure != Failure::kRestart)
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
        fresh = std::thread(PlayToneFromFreshClient, freshSinkName, relay ? relay->Address() : std::string());
      });
  std::this_thread::sleep_for(listen);
  fresh.join();
  const HeardTimeline programHeard(programRecorder.Stop(), programClick);
  const HeardTimeline freshHeard(freshRecorder.Stop(), freshClick);
  EndChild(child);
  if (!programHeard.Valid() || !freshHeard.Valid()) {
    std::cerr << "a calibration click was not heard\n";
    return std::nullopt;
  }
  RecoveryFigures figures;
  // The Play is timed only where the stop before it was heard. The clicks place the
  // recording only to within some tens of ms (more on PipeWire), so a Play heard at
  // once may seem to sound just before it was sent: the Stop is judged on the 100 ms
  // that end 100 ms before the Play, well after the clicks and well before the Play.
  figures.stillSounding = programHeard.SoundingBefore(played - 100ms);
  if (const double ms = programHeard.SoundAfterMs(played); ms >= 0 && !figures.stillSounding) figures.playMs = ms;
  if (const double ms = freshHeard.SoundAfterMs(connected); ms >= 0) figures.freshMs = ms;
  if (figures.playMs >= kNever && !figures.stillSounding)
    std::cerr << "the program was not heard after Play; it said:\n" << child.readAllStandardError().toStdString() << "\n";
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
        RunFailure(installation, programSinkName, freshSink ? freshSink->name() : std::string(), failure, server, stallSeconds, round, nullptr);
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

std::string Verdict(bool measured, bool met) { return !measured ? "not measured" : met ? "met" : "not met"; }

// Play after Stop with every reply of the server `delayMs` late, or with every stream
// taking `streamMs` to make (nothing answered meanwhile), beside a fresh client
// through the same relay.
bool SlowServerCase(const bench_program::Installation& installation, int rounds, int delayMs, int streamMs = 0) {
  player_test::SlowRelay relay(qEnvironmentVariable("PULSE_SERVER").toStdString());
  relay.SetDelay(std::chrono::milliseconds(delayMs));
  if (streamMs > 0) relay.SetStreamDelay(std::chrono::milliseconds(streamMs), true);
  const std::string what = streamMs > 0 ? "each stream made in " + std::to_string(streamMs) + " ms"
                                        : std::to_string(delayMs) + " ms per reply";
  // Long enough for a fresh client's handshake and stream through the relay.
  const auto listen = 6s + std::chrono::milliseconds(5 * delayMs + 2 * streamMs);
  const std::string notHeard = "not heard in " + std::to_string(std::chrono::duration_cast<std::chrono::seconds>(listen).count()) + " s";
  // The bench's own fresh client goes through the relay too, which passes no shared memory.
  ::setenv("PULSE_CLIENTCONFIG", relay.ClientConfig().c_str(), 1);
  player_test::PrivateSink programSink, freshSink;
  SetProgramSink(installation, programSink.name());
  pid_t unused = 0;
  std::vector<double> plays, freshes, ratios;
  bool timed = true;
  for (int round = 0; round < rounds; ++round) {
    const std::optional<RecoveryFigures> figures = RunFailure(installation, programSink.name(), freshSink.name(),
                                                              Failure::kSlowServer, unused, 0, round, &relay, listen);
    if (!figures) {
      timed = false;
      break;
    }
    const bool measured = figures->playMs < kNever && figures->freshMs < kNever;
    if (figures->stillSounding)
      std::printf("  pair %d: %s, the program still sounded when Play was sent (Stop not heard to act); "
                  "not measured; load %s\n",
                  round + 1, what.c_str(), bench::MachineLoad().c_str());
    else
      std::printf("  pair %d (%s first): %s, Play after Stop to sound %s, a fresh client to sound %s; "
                  "ratio %s; %s; load %s\n",
                  round + 1, round % 2 == 0 ? "Play" : "fresh client", what.c_str(),
                  Ms(figures->playMs, notHeard.c_str()).c_str(), Ms(figures->freshMs, notHeard.c_str()).c_str(),
                  measured ? Ratio(figures->playMs, figures->freshMs).c_str() : "not measured",
                  Verdict(measured, measured && figures->playMs <= kSlowServerGoalRatio * std::max(1.0, figures->freshMs))
                      .c_str(),
                  bench::MachineLoad().c_str());
    std::fflush(stdout);
    if (figures->stillSounding) continue;
    plays.push_back(figures->playMs);
    freshes.push_back(figures->freshMs);
    if (measured) ratios.push_back(figures->playMs / std::max(1.0, figures->freshMs));
  }
  ::unsetenv("PULSE_CLIENTCONFIG");
  if (!ratios.empty()) bench::PrintRatios("  Play after Stop through a slow server, Play / fresh client,", ratios);
  const double median = ratios.empty() ? kNever : bench::Percentile(ratios, 0.5);
  const bool allMeasured = static_cast<int>(ratios.size()) == rounds;
  std::printf(
      "Play after Stop with the sound server at %s: sound %s, a fresh client's %s (medians over "
      "%zu measured pairs of %d; goal within %.0fx the fresh client): %s; load %s\n",
      what.c_str(), Ms(plays.empty() ? kNever : bench::Percentile(plays, 0.5), "not heard").c_str(),
      Ms(freshes.empty() ? kNever : bench::Percentile(freshes, 0.5), "not heard").c_str(), ratios.size(), rounds,
      kSlowServerGoalRatio, Verdict(allMeasured, median <= kSlowServerGoalRatio).c_str(),
      bench::MachineLoad().c_str());
  std::fflush(stdout);
  return timed && allMeasured;
}

// The `pipewire` daemon serving this test server (the one whose runtime folder is ours),
// or 0 when there is none.
pid_t PipeWireDaemonPid() {
  const QByteArray runtime = "XDG_RUNTIME_DIR=" + qgetenv("XDG_RUNTIME_DIR");
  for (const QString& entry : QDir("/proc").entryList(QDir::Dirs)) {
    bool isPid = false;
    const pid_t pid = entry.toInt(&isPid);
    if (!isPid) continue;
    QFile command(QString("/proc/%1/comm").arg(pid)), environment(QString("/proc/%1/environ").arg(pid));
    if (!command.open(QIODevice::ReadOnly) || command.readAll().trimmed() != "pipewire") continue;
    if (environment.open(QIODevice::ReadOnly) && environment.readAll().split('\0').contains(runtime)) return pid;
  }
  return 0;
}

// A plain client that plays a tone into `sink` until told to stop, writing on through
// whatever the server does.
class PlainToneClient {
 public:
  explicit PlainToneClient(const std::string& sink) : thread_([this, sink] { Play(sink); }) {}
  ~PlainToneClient() {
    stop_ = true;
    thread_.join();
  }

 private:
  void Play(const std::string& sink) {
    pa_sample_spec spec{PA_SAMPLE_S16LE, 48000, 2};
    int error = 0;
    pa_simple* client =
        pa_simple_new(nullptr, "bench plain client", PA_STREAM_PLAYBACK, sink.c_str(), "tone", &spec, nullptr, nullptr, &error);
    if (!client) {
      std::cerr << "the plain client cannot connect: " << pa_strerror(error) << "\n";
      return;
    }
    std::vector<short> chunk(2 * 4800);  // 100 ms, 480 Hz at -12 dBFS: whole periods
    for (size_t i = 0; i < chunk.size() / 2; ++i)
      chunk[2 * i] = chunk[2 * i + 1] = short(8000 * std::sin(2 * std::numbers::pi * 480 * double(i) / 48000));
    while (!stop_ && pa_simple_write(client, chunk.data(), chunk.size() * sizeof(short), &error) == 0) {
    }
    pa_simple_free(client);
  }

  std::atomic<bool> stop_{false};
  std::thread thread_;
};

struct HeardAgain {
  double ms = kNever;  // from the daemon going on to the first sound heard
  bool later = false;  // sound heard 10-11 s after the daemon went on
};

// What a recording started at `recordingStarted` says of the sound after `resumed`.
HeardAgain HeardAfterResume(const std::vector<short>& frames, Clock::time_point recordingStarted,
                            Clock::time_point resumed) {
  constexpr long long kRate = 48000;
  const auto loud = [&frames](long long frame) {
    return std::abs(frames[2 * frame]) > 4 || std::abs(frames[2 * frame + 1]) > 4;
  };
  const long long count = static_cast<long long>(frames.size() / 2);
  const double startMs = std::chrono::duration<double, std::milli>(recordingStarted - resumed).count();
  HeardAgain heard;
  for (long long frame = 0; frame < count; ++frame)
    if (loud(frame)) {
      heard.ms = startMs + frame * 1000.0 / kRate;
      break;
    }
  const long long from = static_cast<long long>((10000 - startMs) * kRate / 1000);
  long long sounding = 0;
  for (long long frame = std::max(0LL, from); frame < std::min(count, from + kRate); ++frame) sounding += loud(frame);
  heard.later = sounding > kRate / 2;
  return heard;
}

// PipeWire's daemon stopped for `stallSeconds` while the program and a plain client play.
bool GraphStallCase(const bench_program::Installation& installation, int rounds, int stallSeconds) {
  const pid_t daemon = PipeWireDaemonPid();
  if (qEnvironmentVariable("VELL_SOUND_SERVER") != "pipewire" || daemon == 0) {
    std::printf("A %d s stall of PipeWire's daemon: not measured (the test sound server is not PipeWire); load %s\n",
                stallSeconds, bench::MachineLoad().c_str());
    return true;
  }
  player_test::PrivateSink programSink, plainSink;
  SetProgramSink(installation, programSink.name());
  std::vector<double> ours, references, ratios;
  int stillHeard = 0, plainStillHeard = 0;
  for (int round = 0; round < rounds; ++round) {
    QProcess child;
    child.setProcessEnvironment(ProgramEnvironment(installation));
    child.start(QFile::symLinkTarget("/proc/self/exe"), {"playing-program"});
    QByteArray said;
    if (!WaitForMark(child, said, "ready-ns", 180000)) {
      EndChild(child);
      std::cerr << "the program did not show its window:\n" << child.readAllStandardError().toStdString() << "\n";
      return false;
    }
    UdpSender desk("127.0.0.1", static_cast<unsigned short>(installation.OscPort()));
    desk.Send(OscString("/vell/play") + OscString(","));
    HeardAgain program, plain;
    {
      PlainToneClient plainClient(plainSink.name());
      std::this_thread::sleep_for(2s);
      ::kill(daemon, SIGSTOP);
      std::this_thread::sleep_for(std::chrono::seconds(stallSeconds));
      ::kill(daemon, SIGCONT);
      const Clock::time_point resumed = Clock::now();
      // Both recorders start at once, each on its own thread, the order swapped every round.
      std::optional<player_test::SinkRecorder> programRecorder, plainRecorder;
      Clock::time_point programStarted, plainStarted;
      std::thread first, second;
      bench::RunPair(
          round,
          [&] {
            first = std::thread([&] {
              programRecorder.emplace(programSink.name());
              programStarted = Clock::now();
            });
          },
          [&] {
            second = std::thread([&] {
              plainRecorder.emplace(plainSink.name());
              plainStarted = Clock::now();
            });
          });
      first.join();
      second.join();
      std::this_thread::sleep_until(resumed + 11500ms);
      program = HeardAfterResume(programRecorder->Stop(), programStarted, resumed);
      plain = HeardAfterResume(plainRecorder->Stop(), plainStarted, resumed);
    }
    EndChild(child);
    const bool measured = program.ms < kNever && plain.ms < kNever;
    stillHeard += program.later;
    plainStillHeard += plain.later;
    ours.push_back(program.ms);
    references.push_back(plain.ms);
    if (measured) ratios.push_back(program.ms / std::max(1.0, plain.ms));
    std::printf("  pair %d: after a %d s stall of PipeWire's daemon, the program heard again %s (%s 10 s later), a "
                "plain client %s (%s 10 s later); ratio %s; %s; load %s\n",
                round + 1, stallSeconds, Ms(program.ms, "not in 11 s").c_str(), program.later ? "heard" : "NOT heard",
                Ms(plain.ms, "not in 11 s").c_str(), plain.later ? "heard" : "NOT heard",
                measured ? Ratio(program.ms, plain.ms).c_str() : "not measured",
                Verdict(measured, measured && program.later &&
                                      program.ms <= kSlowServerGoalRatio * std::max(1.0, plain.ms))
                    .c_str(),
                bench::MachineLoad().c_str());
    std::fflush(stdout);
  }
  if (!ratios.empty()) bench::PrintRatios("  heard again after PipeWire's daemon stall, program / plain client,", ratios);
  const double median = ratios.empty() ? kNever : bench::Percentile(ratios, 0.5);
  std::printf(
      "A %d s stall of PipeWire's daemon: the program heard again after %s, a plain client after %s (medians over %zu "
      "measured pairs of %d); still heard 10 s later in %d of %d (plain client %d of %d); goal heard within %.0fx "
      "the plain client and still heard: %s; load %s\n",
      stallSeconds, Ms(bench::Percentile(ours, 0.5), "never").c_str(),
      Ms(bench::Percentile(references, 0.5), "never").c_str(), ratios.size(), rounds, stillHeard, rounds,
      plainStillHeard, rounds, kSlowServerGoalRatio,
      Verdict(static_cast<int>(ratios.size()) == rounds, median <= kSlowServerGoalRatio && stillHeard == rounds)
          .c_str(),
      bench::MachineLoad().c_str());
  std::fflush(stdout);
  return static_cast<int>(ratios.size()) == rounds;
}

int RunBench(const QStringList& args) {
  if (!player_test::SinkRecorder::Available())
    throw std::runtime_error("the bench needs the test sound server (tools/lib/services.sh) and parec");
  const int rounds = std::max(1, IntOption(args, "--rounds", 3));
  const int stallSeconds = std::max(1, IntOption(args, "--stall", 40));
  const int graphStallSeconds = std::max(1, IntOption(args, "--graph-stall", 5));
  const int onlyAt = args.indexOf("--only");
  const QStringList only = onlyAt > 0 && onlyAt + 1 < args.size() ? args[onlyAt + 1].split(',') : QStringList();
  const auto wanted = [&only](const char* name) { return only.isEmpty() || only.contains(name); };
  const int relayAt = args.indexOf("--relay-ms");
  const QStringList delays =
      relayAt > 0 && relayAt + 1 < args.size() ? args[relayAt + 1].split(',') : QStringList{"100", "250", "1000"};
  const int streamAt = args.indexOf("--stream-ms");
  const QStringList streams =
      streamAt > 0 && streamAt + 1 < args.size() ? args[streamAt + 1].split(',') : QStringList{"1500", "3000"};
  // Stopping and restarting the server itself is done to a PulseAudio server only.
  const bool pulseAudio = qEnvironmentVariable("VELL_SOUND_SERVER") != "pipewire";
  bench_program::Installation installation(bench_program::ShowSize{});
  std::printf("Sound server failures, the program on the demo show (offscreen) beside the reference; load %s\n",
              bench::MachineLoad().c_str());
  if (wanted("start")) StartCase(installation, rounds);
  bool timed = true;
  for (const auto& [name, failure] : {std::pair{"stall", Failure::kStall}, std::pair{"restart", Failure::kRestart}}) {
    if (!timed || !wanted(name)) continue;
    if (pulseAudio)
      timed = FailureCase(installation, rounds, failure, stallSeconds);
    else
      std::printf("Play after a %s of the sound server: not measured (done to a PulseAudio server only)\n", name);
  }
  // A case with a pair not measured still lets the next ones run; the bench then ends with status 1.
  if (wanted("relay"))
    for (const QString& delay : delays) timed = SlowServerCase(installation, rounds, std::max(0, delay.toInt())) && timed;
  if (wanted("stream"))
    for (const QString& delay : streams)
      timed = SlowServerCase(installation, rounds, 0, std::max(1, delay.toInt())) && timed;
  if (wanted("graph")) timed = GraphStallCase(installation, rounds, graphStallSeconds) && timed;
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
