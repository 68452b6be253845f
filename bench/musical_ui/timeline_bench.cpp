// The timeline's costs on a long song: 400 bars of 4/4 (1,600 bar and beat
// lines), with a key, tempo and meter change every 10 bars, drawn offscreen by
// the real controller, items and bar lines over a real player.
//
// Three songs share the bars: one with 2,000 events of every kind (the hard case,
// whose figures are the headline), one with 200, and one without events (the
// reference). Zoom and scroll run round by round, the song with 2,000 events and
// the reference interleaved (their order swapped every round), the 200-event song
// after them; each round prints its ratio of p95s (2,000 events / none) and the
// machine's load.
//
// Measures (GUI thread, rendering excluded):
//   zoom step   from the scale write to the end of the next frame's sync, for 200
//               Ctrl+wheel steps across 0.15-4.0 and the frames of 20 animated zooms;
//               only frames in which the animation changed the scale are steps (the
//               frames after its end do nothing and are counted apart), and each
//               animated zoom's whole cost, all its frames summed, is printed too;
//   scroll step the same for wheel scrolls and for playhead moves that scroll;
//   rebuild     ResetItems_, Refresh and the deferred deletions around a one-event
//               add, move or delete (the edit and the player's reload excluded);
//   song load   LoadSong: the cold first load, then the median of 10 loads
//               alternating two songs.
// Then 1,000 edit-and-undo rebuilds, counting the items under the rows before and
// after. The last lines are the figures of the song with 2,000 events, each with
// its goal: zoom_step_p95_ms (<= 16), scroll_step_p95_ms (<= 16),
// rebuild_after_edit_median_ms (<= 10), song_load_ms (<= 400).
//
// Needs a PulseAudio server (the player opens its output); tools/bench-shell
// starts one. Usage: musical_ui_timeline_bench [--rounds N] (5 by default)

#include <QAnimationDriver>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQmlComponent>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QTemporaryDir>
#include <QWheelEvent>
#include <QtQml/qqmlextensionplugin.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "cl/change_log.h"
#include "cl/editor.h"
#include "cl/events.h"
#include "edit_model.h"
#include "long_song_show.h"
#include "paired_rounds.h"
#include "show_manager.h"
#include "timeline_controller.h"
#include "vell_player/ad2_audio_interface.h"
#include "vell_player/interface.h"

Q_IMPORT_QML_PLUGIN(com_brindlewick_vell_uiPlugin)
Q_IMPORT_QML_PLUGIN(com_brindlewick_musical_uiPlugin)

namespace {

using namespace bench_long_song;

// ---- frames ---------------------------------------------------------------

// Animations advance only when the bench says so, so that each frame of an
// animated zoom can be timed from its scale write. The animation system adds the
// driver's time to where it stood when the driver (re)started, so that time
// starts at 0 on every start: carried over, the first step of the next animation
// would jump past its end.
class SteppedAnimationDriver : public QAnimationDriver {
 public:
  void Step() {
    elapsed_ += 16;
    advance();
  }
  qint64 elapsed() const override { return elapsed_; }
  void start() override {
    elapsed_ = 0;
    QAnimationDriver::start();
  }

 private:
  qint64 elapsed_ = 0;
};

class Frames {
 public:
  explicit Frames(QQuickWindow* window) : window_(window) {
    QObject::connect(window, &QQuickWindow::afterSynchronizing, window, [this] {
      syncedAt_ = Clock::now();
      synced_.store(true);
    }, Qt::DirectConnection);
  }
  // Runs `write`, then the next frame; the time ends with the frame's sync (the
  // rendering after it is not counted). The frame is asked for at once: waiting
  // for the platform's update timer would count idle time.
  double Time(const std::function<void()>& write) {
    Settle();
    synced_.store(false);
    const auto start = Clock::now();
    write();
    window_->update();
    QEvent request(QEvent::UpdateRequest);
    QCoreApplication::sendEvent(window_, &request);
    // A render loop with its own thread syncs on its own schedule.
    while (!synced_.load()) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    return Ms(syncedAt_ - start);
  }
  // Lets what is pending (frames, deferred deletions) pass untimed.
  void Settle() {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    synced_.store(false);
    window_->update();
    const auto until = Clock::now() + std::chrono::milliseconds(200);
    while (!synced_.load() && Clock::now() < until) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  }

 private:
  QQuickWindow* window_;
  std::atomic<bool> synced_{false};
  Clock::time_point syncedAt_;
};

struct Bench {
  std::shared_ptr<Interface> player;
  std::shared_ptr<vell::ShowManager> show;
  std::shared_ptr<vell::qt::EditModel> model;
  std::unique_ptr<QQuickWindow> window;
  QQuickItem* timeline = nullptr;
  std::unique_ptr<vell::qt::TimelineController> controller;
  std::unique_ptr<Frames> frames;
  SteppedAnimationDriver animation;

  void Load(const std::string& song) {
    player->LoadSong(song);
    controller->LoadSong(song);
    frames->Settle();
  }
  QPoint Inside() const {
    auto* content = timeline->findChild<QQuickItem*>("timelineContent");
    return content->mapToScene(QPointF(content->mapFromScene(QPointF(600, 0)).x(), 195)).toPoint();
  }
  void Wheel(int dy, Qt::KeyboardModifiers modifiers) {
    const QPoint at = Inside();
    QWheelEvent event(at, window->mapToGlobal(at), QPoint(), QPoint(0, dy), Qt::NoButton, modifiers,
                      Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(window.get(), &event);
  }
  double Scale() const { return timeline->property("viewScale").toDouble(); }

  // The wheel steps and the animated frames that changed the scale.
  std::vector<double> ZoomSteps() {
    std::vector<double> times;
    timeline->setProperty("viewScale", 1.0);
    frames->Settle();
    int direction = 1;
    double lowest = Scale(), highest = Scale();
    for (int i = 0; i < 200; ++i) {
      if (Scale() >= 4.0) direction = -1;
      if (Scale() <= 0.15 + 1e-9) direction = 1;
      times.push_back(frames->Time([&] { Wheel(120 * direction, Qt::ControlModifier); }));
      lowest = std::min(lowest, Scale());
      highest = std::max(highest, Scale());
    }
    std::printf("wheel steps reached scales %.3f to %.3f: p50 %.2f ms p95 %.2f ms\n", lowest, highest,
                Percentile(times, 0.5), Percentile(times, 0.95));
    const size_t wheelSteps = times.size();
    std::vector<double> wholeZooms;
    int idleFrames = 0;
    for (int i = 0; i < 20; ++i) {
      const bool in = Scale() < 2.0;
      QMetaObject::invokeMethod(timeline, in ? "zoomin" : "zoomout", Q_ARG(QVariant, 0.6),
                                Q_ARG(QVariant, true));
      // The 250 ms animation, frame by frame, until a frame leaves the scale as it was.
      double whole = 0;
      for (int frame = 0; frame < 30; ++frame) {
        const double before = Scale();
        const double ms = frames->Time([&] { animation.Step(); });
        whole += ms;
        if (Scale() == before) {
          ++idleFrames;
          break;
        }
        times.push_back(ms);
      }
      wholeZooms.push_back(whole);
    }
    const std::vector<double> animated(times.begin() + static_cast<long>(wheelSteps), times.end());
    std::printf("animated zoom frames that changed the scale: %zu, p50 %.2f ms p95 %.2f ms; "
                "frames after the end: %d; whole zoom p50 %.2f ms max %.2f ms\n",
                animated.size(), Percentile(animated, 0.5), Percentile(animated, 0.95), idleFrames,
                Percentile(wholeZooms, 0.5), *std::max_element(wholeZooms.begin(), wholeZooms.end()));
    return times;
  }

  std::vector<double> ScrollSteps() {
    std::vector<double> times;
    timeline->setProperty("viewScale", 1.0);
    QMetaObject::invokeMethod(timeline, "setViewStart", Q_ARG(int, 0));
    frames->Settle();
    for (int i = 0; i < 100; ++i) times.push_back(frames->Time([&] { Wheel(-120, Qt::NoModifier); }));
    for (int i = 0; i < 100; ++i) {
      // Each move leaves the view, which jumps to it.
      const int tick = (i % 2 ? 5000 : 60000) + i * 3000;
      times.push_back(frames->Time([&] { controller->SetPlayhead(tick); }));
    }
    return times;
  }

  // One add, move or delete of a marker: the timeline's share timed, the edit not.
  double RebuildAfterEdit(int which) {
    CL::Editor* editor = show->PauseAndGetEditor();
    editor->SelectSongLogForEditing(player->GetCurrentSongNumber());
    const auto started = Clock::now();
    controller->ResetItems_();
    const auto reset = Clock::now();
    const uint32_t tick = 1000 + static_cast<uint32_t>(which) * 17;
    const CL::Marker marker(tick, "Edit", "bench-edit");
    if (which % 3 == 0) {
      editor->AddEvent(marker);
    } else if (which % 3 == 1) {
      editor->EditEventStartEndValues(*editor->GetEventsByEventId().at("bench-edit"), tick + 480, 0);
    } else {
      editor->DeleteEvent(*editor->GetEventsByEventId().at("bench-edit"));
    }
    player->LoadNewChangeLog();
    const auto refreshing = Clock::now();
    controller->Refresh();
    DeleteLeftovers();
    return Ms(reset - started) + Ms(Clock::now() - refreshing);
  }

  // Controllers are deleted later, and their items later again: both passes run.
  static void DeleteLeftovers() {
    for (int pass = 0; pass < 2; ++pass) QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }

  size_t ItemsUnderRows() {
    DeleteLeftovers();
    size_t count = 0;
    for (const char* row : {"keyMarkersBar", "tempoMarkersBar", "meterMarkersBar", "markersBar", "editsBar",
                            "effectBar", "barsRegion"})
      count += timeline->property(row).value<QQuickItem*>()->childItems().size();
    return count;
  }
};

void PrintSeries(const char* what, const char* song, int round, const std::vector<double>& times) {
  std::printf("%-8s round %d song %-5s p50 %6.2f ms  p95 %6.2f ms  max %6.2f ms  load %.2f\n", what, round,
              song, Percentile(times, 0.5), Percentile(times, 0.95), *std::max_element(times.begin(), times.end()),
              LoadAverage());
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  // Rendering is not measured: the scene graph renders through the graphics layer's
  // null backend, so a frame costs its sync and not the drawing of thousands of lines.
  if (qEnvironmentVariableIsEmpty("QSG_RHI_BACKEND")) qputenv("QSG_RHI_BACKEND", "null");
  // Frames on the GUI thread, when the bench asks for them.
  if (qEnvironmentVariableIsEmpty("QSG_RENDER_LOOP")) qputenv("QSG_RENDER_LOOP", "basic");
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  QQuickStyle::setStyle("Basic");
  // The offscreen platform has no OpenGL, which would select the software renderer
  // (painting every frame); the null graphics backend keeps the hardware scene graph.
  if (qEnvironmentVariableIsEmpty("QT_QUICK_BACKEND")) qputenv("QT_QUICK_BACKEND", "rhi");
  QQuickWindow::setGraphicsApi(QSGRendererInterface::Null);
  QGuiApplication app(argc, argv);
  int rounds = 5;
  for (int i = 1; i + 1 < argc; ++i)
    if (std::strcmp(argv[i], "--rounds") == 0) rounds = std::max(1, std::atoi(argv[i + 1]));

  QTemporaryDir root;
  const QString folder = root.filePath("show");
  QDir().mkpath(root.filePath("data"));
  WriteLongShow(folder, "Timeline Bench", {{"1", 2000}, {"2", 200}, {"3", 0}});

  Bench bench;
  bench.animation.install();
  bench.player = std::shared_ptr<Interface>(
      vell::CreatePlayer(folder.toStdString(), root.filePath("data").toStdString(), nullptr));
  bench.show = std::make_shared<vell::ShowManager>(bench.player);
  bench.model = std::make_shared<vell::qt::EditModel>(bench.show, true);

  QQmlApplicationEngine engine;
  engine.addImportPath("qrc:/qt/qml");
  QQmlComponent component(&engine);
  component.setData(
      "import QtQuick\nimport com.brindlewick.musical_ui\n"
      "Window { width: 1366; height: 260; visible: true\n"
      "  TimeLineEditPanel { objectName: 'panel'; width: parent.width } }\n",
      QUrl("qrc:/timeline_bench.qml"));
  bench.window.reset(qobject_cast<QQuickWindow*>(component.create()));
  if (!bench.window) {
    std::fprintf(stderr, "%s\n", qPrintable(component.errorString()));
    return 1;
  }
  bench.window->show();
  std::printf("scene graph: %s\n", bench.window->rendererInterface()->graphicsApi() == QSGRendererInterface::Null
                                        ? "null graphics backend"
                                        : "another backend (rendering is timed too)");
  bench.timeline = bench.window->findChild<QObject*>("panel")->property("timelineControl").value<QQuickItem*>();
  bench.frames = std::make_unique<Frames>(bench.window.get());
  Permissions permissions;
  permissions.editPermission = true;
  bench.controller = std::make_unique<vell::qt::TimelineController>(
      bench.timeline, &engine, bench.player, bench.show, bench.model, true, permissions, true);

  // Song load: the cold first load, then 10 alternating the two songs with events.
  bench.player->LoadSong("1");
  auto loadStart = Clock::now();
  bench.controller->LoadSong("1");
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  const double coldLoad = Ms(Clock::now() - loadStart);
  std::vector<double> loads;
  for (int i = 0; i < 10; ++i) {
    const std::string song = i % 2 ? "1" : "2";
    bench.player->LoadSong(song);
    loadStart = Clock::now();
    bench.controller->LoadSong(song);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    loads.push_back(Ms(Clock::now() - loadStart));
    std::printf("load     %d song %s %7.1f ms  load %.2f\n", i, song.c_str(), loads.back(), LoadAverage());
  }
  std::printf("song load: cold first %.1f ms, median of 10 %.1f ms\n", coldLoad, Median(loads));

  // Zoom and scroll round by round: 2,000 events ("1") and the reference without
  // events ("3") in a pair, their order swapped every round, then 200 events ("2").
  std::map<std::string, std::vector<double>> zoom, scroll;
  std::vector<double> zoomRatios, scrollRatios;
  for (int round = 0; round < rounds; ++round) {
    std::map<std::string, std::vector<double>> zoomOfRound, scrollOfRound;
    const std::vector<const char*> order =
        round % 2 == 0 ? std::vector<const char*>{"1", "3", "2"} : std::vector<const char*>{"3", "1", "2"};
    for (const char* song : order) {
      bench.Load(song);
      zoomOfRound[song] = bench.ZoomSteps();
      scrollOfRound[song] = bench.ScrollSteps();
      PrintSeries("zoom", song, round, zoomOfRound[song]);
      PrintSeries("scroll", song, round, scrollOfRound[song]);
      zoom[song].insert(zoom[song].end(), zoomOfRound[song].begin(), zoomOfRound[song].end());
      scroll[song].insert(scroll[song].end(), scrollOfRound[song].begin(), scrollOfRound[song].end());
    }
    zoomRatios.push_back(Percentile(zoomOfRound["1"], 0.95) /
                         std::max(1e-9, Percentile(zoomOfRound["3"], 0.95)));
    scrollRatios.push_back(Percentile(scrollOfRound["1"], 0.95) /
                           std::max(1e-9, Percentile(scrollOfRound["3"], 0.95)));
    std::printf("round %d p95 2000 events / none: zoom %.2f / %.2f ms = %.2f, scroll %.2f / %.2f ms = %.2f, "
                "machine load %s\n",
                round, Percentile(zoomOfRound["1"], 0.95), Percentile(zoomOfRound["3"], 0.95), zoomRatios.back(),
                Percentile(scrollOfRound["1"], 0.95), Percentile(scrollOfRound["3"], 0.95), scrollRatios.back(),
                bench::MachineLoad().c_str());
  }
  bench::PrintRatios("zoom step p95, 2000 events / none,", zoomRatios);
  bench::PrintRatios("scroll step p95, 2000 events / none,", scrollRatios);
  std::printf("zoom p95: 2000 events %.2f ms, none %.2f ms, 200 events %.2f ms\n", Percentile(zoom["1"], 0.95),
              Percentile(zoom["3"], 0.95), Percentile(zoom["2"], 0.95));
  std::printf("scroll p95: 2000 events %.2f ms, none %.2f ms, 200 events %.2f ms\n",
              Percentile(scroll["1"], 0.95), Percentile(scroll["3"], 0.95), Percentile(scroll["2"], 0.95));

  // Rebuilds after one-event edits on the song with 2,000 events, and the items
  // under the rows after 1,000 edit-and-undo rebuilds.
  bench.Load("1");
  std::vector<double> rebuilds;
  for (int i = 0; i < 60; ++i) rebuilds.push_back(bench.RebuildAfterEdit(i));
  std::printf("rebuild after edit (2000 events): median %.2f ms p95 %.2f ms  load %.2f\n", Median(rebuilds),
              Percentile(rebuilds, 0.95), LoadAverage());
  const size_t before = bench.ItemsUnderRows();
  CL::Editor* editor = bench.show->PauseAndGetEditor();
  editor->SelectSongLogForEditing("1");
  for (int i = 0; i < 1000; ++i) {
    bench.controller->ResetItems_();
    if (i % 2 == 0)
      editor->AddEvent(CL::Marker(2000 + static_cast<uint32_t>(i), "Undo me", "bench-undo"));
    else
      editor->Undo();
    bench.player->LoadNewChangeLog();
    bench.controller->Refresh();
    // As back in the event loop: events, then what waits for deletion.
    QCoreApplication::processEvents();
    Bench::DeleteLeftovers();
  }
  const size_t after = bench.ItemsUnderRows();
  std::printf("items under the rows: before %zu, after 1000 edit-and-undo rebuilds %zu\n", before, after);

  auto figure = [](const char* name, double value, double goal) {
    std::printf("%s %.2f (goal <= %.0f: %s)\n", name, value, goal, value <= goal ? "met" : "not met");
  };
  std::printf("figures of the song with 2000 events, machine load %s:\n", bench::MachineLoad().c_str());
  figure("zoom_step_p95_ms", Percentile(zoom["1"], 0.95), 16);
  figure("scroll_step_p95_ms", Percentile(scroll["1"], 0.95), 16);
  figure("rebuild_after_edit_median_ms", Median(rebuilds), 10);
  figure("song_load_ms", Median(loads), 400);

  bench.controller.reset();
  bench.window.reset();
  bench.player->Shutdown();
  return after == before ? 0 : 1;
}
