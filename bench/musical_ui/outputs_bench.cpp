// Benchmark of the audio-output windows, offscreen, into null sinks of its own on
// the PulseAudio server of the session (start the test services first:
// source tools/lib/services.sh; vell_start_services). It installs the demo show in
// a temporary home and reports, with the machine's load average beside each:
//
//   1. Opening the Audio Manager (ShowAudioManager_) to the window's first frame,
//      with four sinks of its own loaded: the median of 10.
//   2. Confirming a device switch (the OK that stops, switches, sets the volume and
//      writes the settings): the median of 10; and the next Play to the first
//      non-silent frame on the chosen sink's monitor against a Play on the same
//      sink without a switch, 10 interleaved pairs, the median of the per-pair
//      ratios (switched / unswitched).
//   3. An output-paths controller over 500 paths with a 500-entry device file:
//      construction (median of 10), and one creation with its committed write
//      (median of 20), with the write's own time (QSaveFile's commit, which syncs
//      the file to disk) beside it.
//   4. The mixer page with 8 sections of 16 tracks: setting its model to the first
//      frame (reported only; this product never shows the page).

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QQmlApplicationEngine>
#include <QQmlComponent>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include <pulse/simple.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "arbor_deck_player_factory.h"
#include "edit_model.h"
#include "launcher.h"
#include "mixer_model.h"
#include "mixer_tracks_model.h"
#include "musical_main_controller.h"
#include "osc_settings.h"
#include "output_paths_manager_controller.h"
#include "show_manager.h"
#include "string_value_list_model.h"
#include "vell/current_show.h"
#include "vell/directories.h"
#include "vell_player/interface.h"

namespace {

using Clock = std::chrono::steady_clock;

// The default for the end time is evaluated afresh at each call, so MsSince(start) measures up to
// the moment of the call; FirstSound's stamp is passed instead where the end was noted earlier on
// another thread.
double MsSince(Clock::time_point from, Clock::time_point to = Clock::now()) {
  return std::chrono::duration<double, std::milli>(to - from).count();
}

// Takes a copy, so sorting leaves the caller's run order alone. An even count averages the two
// middle values: for 10 runs, the fifth and sixth smallest. An empty list gives 0.
double Median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// Reads the first three fields of /proc/loadavg, the averages over 1, 5 and 15 minutes. They stay
// text, so a file that cannot be read leaves them blank instead of failing the bench.
std::string Load() {
  std::ifstream in("/proc/loadavg");
  std::string one, five, fifteen;
  in >> one >> five >> fifteen;
  return "load " + one + " " + five + " " + fifteen;
}

// Polls the condition while running the event loop in slices of at most 5 ms, so windows and
// timers keep working during the wait. The condition is tested first: one that already holds
// returns true without handling any event. Call it on the GUI thread.
template <typename Condition>
bool WaitFor(Condition condition, int timeoutMs = 10000) {
  const auto start = Clock::now();
  while (!condition()) {
    if (MsSince(start) > timeoutMs) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  }
  return true;
}

// Owns one null sink on the sound server: the constructor loads the module, the destructor unloads
// it by the index the load reported.
class NullSink {
 public:
  explicit NullSink(const std::string& description) {
    static int counter = 0;
    // The process id keeps two benches on one server apart, and the counter keeps the sinks of one
    // process apart.
    name_ = "vell_bench_" + std::to_string(getpid()) + "_" + std::to_string(++counter);
    const std::string command = "pactl load-module module-null-sink sink_name=" + name_ +
                                " rate=48000 channels=2 sink_properties=device.description=" + description;
    FILE* pipe = popen(command.c_str(), "r");
    char line[64] = {};
    // pactl prints the index of the module it loaded; module_ stays -1 when it prints nothing.
    if (pipe && std::fgets(line, sizeof line, pipe)) module_ = std::atoi(line);
    // pclose both reaps the child and yields its exit status, and is skipped when popen gave no
    // pipe. Throwing here means the destructor never runs, so no unload is tried.
    if (!pipe || pclose(pipe) != 0 || module_ < 0) throw std::runtime_error("cannot load a null sink");
  }
  ~NullSink() { std::system(("pactl unload-module " + std::to_string(module_) + " >/dev/null 2>&1").c_str()); }
  const std::string& name() const { return name_; }

 private:
  std::string name_;
  int module_ = -1;
};

// Reads a sink's monitor in 5 ms pieces on a thread of its own and notes when
// the first piece that is not silent arrives.
class FirstSound {
 public:
  explicit FirstSound(const std::string& sink) {
    const pa_sample_spec spec{PA_SAMPLE_S16LE, 48000, 2};
    pa_buffer_attr attr{};
    attr.maxlength = static_cast<uint32_t>(-1);
    // 240 frames of 4 bytes (two 16-bit channels) are 960 bytes, 5 ms at 48000 Hz. Asking for
    // fragments this small keeps the server from delivering the sound in larger, later lumps,
    // which would blur the measured start.
    attr.fragsize = 240 * 4;
    int error = 0;
    stream_ = pa_simple_new(nullptr, "outputs bench", PA_STREAM_RECORD, (sink + ".monitor").c_str(), "monitor",
                            &spec, nullptr, &attr, &error);
    if (!stream_) throw std::runtime_error("cannot record the monitor of " + sink);
    thread_ = std::thread([this] {
      std::vector<short> piece(240 * 2);
      while (!stop_) {
        // Blocks until a whole piece has arrived, so a stop request is noticed once the current
        // read returns.
        if (pa_simple_read(stream_, piece.data(), piece.size() * sizeof(short), nullptr) < 0) break;
        // Once sound was heard the stream is still drained, but heardAt_ is never written again,
        // so the caller can read it while the thread runs.
        if (heard_) continue;
        for (short sample : piece)
          if (std::abs(sample) > 300) {
            // The time is stored before the flag: heard_ is atomic and publishes heardAt_ to the
            // other thread. Swapping the two lines would let a caller read an unset time.
            heardAt_ = Clock::now();
            heard_ = true;
            break;
          }
      }
    });
    // Gives the recording time to get going before the caller starts a sound. Callers take their
    // start time after construction, so this pause is not measured.
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
  }
  // The thread uses stream_ until it ends, so it must be joined before the stream is freed.
  ~FirstSound() {
    stop_ = true;
    thread_.join();
    pa_simple_free(stream_);
  }
  bool Heard() const { return heard_; }
  Clock::time_point HeardAt() const { return heardAt_; }

 private:
  pa_simple* stream_ = nullptr;
  std::thread thread_;
  std::atomic<bool> stop_{false};
  std::atomic<bool> heard_{false};
  // Not atomic itself: read it only after Heard() has returned true.
  Clock::time_point heardAt_;
};

// Builds the temporary home and points this process at it through XDG_DATA_HOME. It must exist
// before the launcher is created and outlive it, since the folder is deleted with home_.
class Installation {
 public:
  Installation() {
    const QString data = QDir(home_.path()).filePath("arbor_deck");
    const QString show = QDir(data).filePath("Bench Show");
    QDir().mkpath(show);
    QProcess maker;
    maker.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    maker.start(QCoreApplication::applicationDirPath() + "/make-demo-show", {show});
    // Waits up to ten minutes. A maker that cannot be started also ends here, because
    // waitForFinished then returns false.
    if (!maker.waitForFinished(600000) || maker.exitCode() != 0) throw std::runtime_error("make-demo-show failed");
    qputenv("XDG_DATA_HOME", home_.path().toUtf8());
    CurrentShow current;
    current.show_name = "Bench Show";
    current.customer_name = "Bench Players";
    current.show_folder = show.toStdString();
    vell::WriteCurrentShow(current, QDir(data).filePath(vell::kCurrentShowFileName).toStdString());
    QSettings(QDir(data).filePath("general_settings.vell"), QSettings::IniFormat).sync();
    // OSC off: the rounds time the audio windows, and an explicit "off" is no fault to report.
    vell::osc::OscSettings(false, vell::osc::OscSettings::kDefaultListenPort)
        .Write(QDir(data).filePath("osc_settings.vell").toStdString());
  }

 private:
  QTemporaryDir home_;
};

// Matches the exact title and skips hidden windows, so a dialog that was closed but not destroyed
// is not found. Returns null when nothing matches or the match is not a Qt Quick window.
QQuickWindow* VisibleWindow(const QString& title) {
  for (QWindow* window : QGuiApplication::allWindows())
    if (window->isVisible() && window->title() == title) return qobject_cast<QQuickWindow*>(window);
  return nullptr;
}

// Waits for the next frame of the window.
bool NextFrame(QQuickWindow* window, int timeoutMs = 5000) {
  bool swapped = false;
  // Connected only now, so frames swapped before the call do not count.
  auto connection = QObject::connect(window, &QQuickWindow::frameSwapped, [&] { swapped = true; });
  const bool ok = WaitFor([&] { return swapped; }, timeoutMs);
  // The lambda refers to a local variable; left connected, a later frame would write to it after
  // this function has returned.
  QObject::disconnect(connection);
  return ok;
}

// Times the Audio Manager's opening, then its OK and the Play that follows. The four sinks live
// until the function returns, as the second part plays into the first two.
void AudioManagerRuns(vell::qt::MusicalMainController* main, QQuickWindow* mainWindow,
                      std::shared_ptr<Interface> player) {
  std::vector<std::unique_ptr<NullSink>> sinks;
  for (const char* name : {"Stage", "Pit", "Foyer", "Booth"}) sinks.push_back(std::make_unique<NullSink>(name));

  std::vector<double> opening;
  for (int run = 0; run < 10; ++run) {
    // The clock covers the show call as well as the frame. The window has to be visible as soon as
    // that call returns, for it is looked up once without waiting.
    const auto start = Clock::now();
    main->ShowAudioManager_();
    QQuickWindow* manager = VisibleWindow("Audio Manager");
    if (!manager || !NextFrame(manager)) throw std::runtime_error("the Audio Manager showed no frame");
    opening.push_back(MsSince(start));
    manager->close();
    QCoreApplication::processEvents();
  }
  std::printf("Audio Manager, open to first frame (4 sinks of its own): median %.1f ms of 10 [%s]\n",
              Median(opening), Load().c_str());

  // Plays from the song's start on the current device; ms from Play to the first sound.
  const auto timePlay = [&](const std::string& sink) {
    // Listens before the clock starts, so neither connecting to the monitor nor the listener's
    // start-up pause counts towards the latency.
    FirstSound listener(sink);
    const auto start = Clock::now();
    QMetaObject::invokeMethod(mainWindow, "play");
    if (!WaitFor([&] { return listener.Heard(); }, 5000)) throw std::runtime_error("nothing heard on " + sink);
    // Uses the listener's own stamp, not the moment WaitFor noticed the flag, which can come later
    // by a pass of the event loop.
    const double ms = MsSince(start, listener.HeardAt());
    QMetaObject::invokeMethod(mainWindow, "stop");
    // Gives the player time to stop, so that the next Play starts from rest.
    WaitFor([&] { return !player->GetIsPlaying(); });
    return ms;
  };
  // Times the OK alone; opening the window and choosing the row are left out. The description must
  // equal an entry of the window's device list, since indexOf gives -1 for anything else.
  const auto confirmDevice = [&](const char* description) {
    main->ShowAudioManager_();
    QQuickWindow* manager = VisibleWindow("Audio Manager");
    if (!manager) throw std::runtime_error("no Audio Manager");
    const int row = manager->property("outputDeviceModel").toStringList().indexOf(description);
    manager->setProperty("outputDeviceIndex", row);
    const auto start = Clock::now();
    QMetaObject::invokeMethod(manager, "okay");
    return MsSince(start);
  };

  // Puts the program on sinks[0], the device pair 0 takes as its current one.
  confirmDevice("Stage");
  std::vector<double> confirming, ratios, plain, switched;
  for (int pair = 0; pair < 10; ++pair) {
    // Even pairs go from Stage (0) to Pit (1), odd pairs back again, so each pair starts on the
    // device the one before switched to. Changing this order would make the listener wait on a
    // sink that is not playing.
    const std::size_t current = pair % 2 == 0 ? 0 : 1, next = 1 - current;
    plain.push_back(timePlay(sinks[current]->name()));
    confirming.push_back(confirmDevice(next == 0 ? "Stage" : "Pit"));
    switched.push_back(timePlay(sinks[next]->name()));
    // Above 1 means Play took longer to sound after the switch: 120 ms against 100 ms gives 1.2.
    ratios.push_back(switched.back() / plain.back());
  }
  std::printf("Audio Manager OK (stop, switch, volume, settings written): median %.1f ms of 10 [%s]\n",
              Median(confirming), Load().c_str());
  std::printf("Play to first sound: after a switch median %.1f ms, without %.1f ms; "
              "median of 10 per-pair ratios %.3f [%s]\n",
              Median(switched), Median(plain), Median(ratios), Load().c_str());
}

void OutputPathRuns(QQmlEngine& engine) {
  QTemporaryDir show;
  directories.SetShowDirectory(show.path().toStdString());
  std::map<std::string, CL::OutputPath> paths, routing;
  for (int i = 0; i < 500; ++i) {
    char id[64];
    // Zero-padded, so the ids are distinct and sort by number: i = 42 begins with 00000042.
    std::snprintf(id, sizeof id, "%08d-0000-4000-8000-000000000000", i);
    paths[id] = CL::OutputPath(id, "Path " + std::to_string(i), "", "");
    // Uses the same id as the path, and spreads the 500 entries over seven names, sink_0 to
    // sink_6.
    routing[id] = CL::OutputPath(id, "", "sink_" + std::to_string(i % 7));
  }
  const std::string file = show.path().toStdString() + "/outputpathdevices.json";
  vell::qt::OutputPathsManagerController::WriteOutputPathDevices(file, routing);

  std::vector<double> construction;
  std::unique_ptr<vell::qt::OutputPathsManagerController> controller;
  for (int run = 0; run < 10; ++run) {
    // Destroys the previous controller and handles pending events before the clock starts;
    // otherwise the assignment below would add its destruction to the time.
    controller.reset();
    QCoreApplication::processEvents();
    const auto start = Clock::now();
    controller = std::make_unique<vell::qt::OutputPathsManagerController>(paths, &engine, nullptr);
    construction.push_back(MsSince(start));
  }
  std::vector<double> creation, writes;
  for (int run = 0; run < 20; ++run) {
    auto start = Clock::now();
    controller->onPathCreationRequest("Pit", "(default)");
    creation.push_back(MsSince(start));
    start = Clock::now();
    // Writes the same 500 entries to a separate file, so the comparison leaves the controller's
    // device file alone.
    vell::qt::OutputPathsManagerController::WriteOutputPathDevices(file + ".copy", routing);
    writes.push_back(MsSince(start));
  }
  std::printf("Output paths, 500 paths and a 500-entry device file: construction median %.1f ms of 10 [%s]\n",
              Median(construction), Load().c_str());
  std::printf("Output paths, one creation with its committed write: median %.1f ms of 20; the write alone "
              "(QSaveFile commit with its sync) median %.1f ms [%s]\n",
              Median(creation), Median(writes), Load().c_str());
}

// Hosts the mixer in a window of its own and times only the step from setting a filled model to
// the next frame.
void MixerRun(QQmlEngine& engine) {
  QQmlComponent component(&engine);
  component.setData("import QtQuick\nimport com.brindlewick.vell_ui\nimport com.brindlewick.musical_ui\n"
                    "Window { width: 900; height: 700; visible: true\n VellTheme { id: theme }\n"
                    " MixerView { objectName: \"mixer\"; anchors.fill: parent } }",
                    QUrl("qrc:/bench/Host.qml"));
  // A QML error gives a null object, which the cast passes on as a null window, and the exception
  // then carries the component's error text.
  std::unique_ptr<QObject> object(component.create());
  auto* window = qobject_cast<QQuickWindow*>(object.get());
  if (!window) throw std::runtime_error(component.errorString().toStdString());
  QTest::qWaitForWindowExposed(window);

  // Tracks, sections and the model refer to one another by plain pointers. Declared in this order
  // they are destroyed in reverse, the model first and the instruments last, so nothing is left
  // pointing at a destroyed list.
  StringValueListModel instruments;
  for (int i = 0; i < 12; ++i) instruments.AppendItem("Instrument " + QString::number(i), i);
  std::vector<std::unique_ptr<vell::qt::MixerTracksModel>> tracks;
  std::vector<std::unique_ptr<vell::qt::MixerSectionItem>> sections;
  vell::qt::MixerModel model;
  for (int s = 0; s < 8; ++s) {
    tracks.push_back(std::make_unique<vell::qt::MixerTracksModel>());
    for (int t = 0; t < 16; ++t) {
      auto track = std::make_unique<vell::qt::MixerTrackItem>();
      // Unique over all sections, 0 to 127: track 3 of section 2 gets 35.
      track->trackId = s * 16 + t;
      track->name = "Track " + QString::number(t);
      track->instrumentModel = &instruments;
      // Stays within the 12 instruments: tracks 12 to 15 reuse 0 to 3.
      track->instrument = t % 12;
      tracks.back()->AppendTrack(std::move(track));
    }
    sections.push_back(std::make_unique<vell::qt::MixerSectionItem>());
    sections.back()->name = "Section " + QString::number(s);
    sections.back()->tracksModel = tracks.back().get();
    model.AppendSection(sections.back().get());
  }
  QObject* view = window->findChild<QObject*>("mixer");
  const auto start = Clock::now();
  view->setProperty("mixerModel", QVariant::fromValue(static_cast<QObject*>(&model)));
  if (!NextFrame(window)) throw std::runtime_error("the mixer page showed no frame");
  std::printf("Mixer page, 8 sections x 16 tracks: model set to first frame %.1f ms (not gated) [%s]\n",
              MsSince(start), Load().c_str());
}

}  // namespace

int main(int argc, char** argv) {
  // Must be set before QGuiApplication is constructed, which picks the platform from it. A value
  // already in the environment wins.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QQuickStyle::setStyle("Basic");
  QGuiApplication application(argc, argv);
  try {
    // Both pactl and the recording stream find their server through this variable, so the bench
    // stops here rather than load sinks elsewhere.
    if (qEnvironmentVariableIsEmpty("PULSE_SERVER")) throw std::runtime_error("no PulseAudio test server");
    Installation installation;
    QQmlApplicationEngine engine;
    engine.addImportPath("qrc:/qt/qml");
    {
      // The inner block destroys the launcher before the later runs, while the engine they share
      // lives on.
      vell::qt::Launcher launcher(&engine, std::make_unique<vell::qt::ArborDeckPlayerFactory>(), nullptr);
      auto* main = launcher.GetMainController();
      auto* window = main ? qobject_cast<QQuickWindow*>(main->GetQmlObject()) : nullptr;
      if (!window) throw std::runtime_error("the main window did not open");
      QTest::qWaitForWindowExposed(window);
      // Takes the notice at once if it is already up, else waits up to 5 s for it. Its absence is
      // no error. The box is ticked before OK is clicked.
      if (QQuickWindow* notice = VisibleWindow("Welcome to Arbor|Deck"); notice || WaitFor([&] {
            return (notice = VisibleWindow("Welcome to Arbor|Deck")) != nullptr;
          }, 5000)) {
        if (QObject* box = notice->findChild<QObject*>("acknowledgeCheckbox")) box->setProperty("checked", true);
        if (QObject* ok = notice->findChild<QObject*>("okButton")) QMetaObject::invokeMethod(ok, "clicked");
      }
      AudioManagerRuns(main, window, main->GetEditModel()->show->GetPlayer());
    }
    OutputPathRuns(engine);
    MixerRun(engine);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "outputs bench: %s\n", e.what());
    return 1;
  }
  return 0;
}
