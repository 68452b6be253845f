// The timeline's costs on a long song: 400 bars of 4/4 (1,600 bar and beat
// lines), with a key, tempo and meter change every 10 bars, drawn offscreen by
// the real controller, items and bar lines over a real player.
//
// Three songs share the bars: one with 2,000 events of every kind, one with 200,
// and one without events (the reference). Every measure runs round by round,
// the songs interleaved, with the machine's load average printed beside it.
//
// Measures (GUI thread, rendering excluded):
//   zoom step   from the scale write to the end of the next frame's sync, for 200
//               Ctrl+wheel steps across 0.15-4.0 and the frames of 20 animated zooms;
//   scroll step the same for wheel scrolls and for playhead moves that scroll;
//   rebuild     ResetItems_, Refresh and the deferred deletions around a one-event
//               add, move or delete (the edit and the player's reload excluded);
//   song load   LoadSong: the cold first load, then the median of 10 loads
//               alternating two songs.
// Then 1,000 edit-and-undo rebuilds, counting the items under the rows before and
// after. The last lines are the figures: zoom_step_p95_ms, scroll_step_p95_ms,
// rebuild_after_edit_median_ms, song_load_ms.
//
// Needs a PulseAudio server (the player opens its output); tools/bench-shell
// starts one. Usage: musical_ui_timeline_bench [--rounds N]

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
// animated zoom can be timed from its scale write.
class SteppedAnimationDriver : public QAnimationDriver {
 public:
  void Step() {
    elapsed_ += 16;
    advance();
  }
  qint64 elapsed() const override { return elapsed_; }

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
    for (int i = 0; i < 20; ++i) {
      const bool in = Scale() < 2.0;
      QMetaObject::invokeMethod(timeline, in ? "zoomin" : "zoomout", Q_ARG(QVariant, 0.6),
                                Q_ARG(QVariant, true));
      // The 250 ms animation, frame by frame.
      for (int frame = 0; frame < 18; ++frame) times.push_back(frames->Time([&] { animation.Step(); }));
    }
    const std::vector<double> animated(times.begin() + static_cast<long>(wheelSteps), times.end());
    std::printf("animated zoom frames: p50 %.2f ms p95 %.2f ms\n", Percentile(animated, 0.5),
                Percentile(animated, 0.95));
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
  int rounds = 3;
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
  bench.show = std::make_shared<vell::ShowManager>(bench.player, false);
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

  // Zoom and scroll, the songs interleaved round by round: 200 events ("2"), the
  // reference without events ("3"), 2,000 events ("1").
  std::map<std::string, std::vector<double>> zoom, scroll;
  for (int round = 0; round < rounds; ++round) {
    for (const char* song : {"2", "3", "1"}) {
      bench.Load(song);
      const auto z = bench.ZoomSteps();
      const auto s = bench.ScrollSteps();
      PrintSeries("zoom", song, round, z);
      PrintSeries("scroll", song, round, s);
      zoom[song].insert(zoom[song].end(), z.begin(), z.end());
      scroll[song].insert(scroll[song].end(), s.begin(), s.end());
    }
    std::printf("round %d ratio p95 (200 events / none): zoom %.2f scroll %.2f\n", round,
                Percentile(zoom["2"], 0.95) / std::max(1e-9, Percentile(zoom["3"], 0.95)),
                Percentile(scroll["2"], 0.95) / std::max(1e-9, Percentile(scroll["3"], 0.95)));
  }
  std::printf("zoom p95: 200 events %.2f ms, none %.2f ms, 2000 events %.2f ms\n", Percentile(zoom["2"], 0.95),
              Percentile(zoom["3"], 0.95), Percentile(zoom["1"], 0.95));
  std::printf("scroll p95: 200 events %.2f ms, none %.2f ms, 2000 events %.2f ms\n",
              Percentile(scroll["2"], 0.95), Percentile(scroll["3"], 0.95), Percentile(scroll["1"], 0.95));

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

  std::printf("zoom_step_p95_ms %.2f\n", Percentile(zoom["2"], 0.95));
  std::printf("scroll_step_p95_ms %.2f\n", Percentile(scroll["2"], 0.95));
  std::printf("rebuild_after_edit_median_ms %.2f\n", Median(rebuilds));
  std::printf("song_load_ms %.1f\n", Median(loads));

  bench.controller.reset();
  bench.window.reset();
  bench.player->Shutdown();
  return after == before ? 0 : 1;
}
