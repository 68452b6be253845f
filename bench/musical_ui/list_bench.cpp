// The edit panel's lists at scale, offscreen over the real player, edit
// controller and list views, with the machine's load average printed:
//
//   event list    a song of 400 bars with 2,001 listed edits: UpdateList to the first
//                 frame drawn after it (20 rounds, median), interleaved round by
//                 round with the same on a song of the same bars without edits
//                 (the reference), and the ratio per pair;
//   scrolling     that list scrolled from top to bottom, one step of 3 rows a
//                 frame, each step timed to its frame: p95 and the worst frame;
//   10,000 edits  the same song with 10,001 listed edits, timed in the same rounds
//                 (the order of the three songs turning every round) and scrolled
//                 in turn with the 2,001-edit list (3 pairs, the order swapped):
//                 its update median and scroll p95 against the 2,001-edit figures
//                 of the same run, per pair; the goal is at most 1.5 x;
//   marker search MarkerIndexAtTick: 10^6 lookups over 10,000 markers against
//                 10^6 over 100, 21 rounds interleaved, the median ratio.
//
// The last lines are the figures: event_list_update_median_ms,
// event_list_scroll_p95_ms, event_list_scroll_worst_ms, the 10,000-edit ratios
// with their goal, marker_search_ratio.
//
// Needs a PulseAudio server (the player opens its output); tools/bench-shell
// starts one. Usage: musical_ui_list_bench [--rounds N]

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "edit_controller.h"
#include "edit_model.h"
#include "event_list_controller.h"
#include "edit_layer.h"
#include "long_song_show.h"
#include "marker_list_model.h"
#include "permissions.h"
#include "show_manager.h"
#include "vell_player/ad2_audio_interface.h"
#include "vell_player/interface.h"

Q_IMPORT_QML_PLUGIN(com_brindlewick_vell_uiPlugin)
Q_IMPORT_QML_PLUGIN(com_brindlewick_musical_uiPlugin)

namespace {

using namespace bench_long_song;

// Song "1" carries 2,223 events of every kind: 2,001 listed edits beside 222
// markers. Song "2" (the reference) has the same bars without any; song "3"
// carries 11,112 events (10,001 listed edits) spread the same way.
constexpr int kSpreadEvents = 2223;
constexpr int kLargeSpreadEvents = 11112;
constexpr double kLargeGoal = 1.5;

// The edit panel in a window of its own, with the edit layer over the real player.
struct Session : EditLayer {
  QQuickWindow window;
  std::unique_ptr<QQuickItem> panel;
  Permissions permissions;
  std::unique_ptr<vell::qt::EditController> edit;

  Session(QQmlEngine& engine, const QString& folder, const QString& data) : EditLayer(engine, folder, data) {
    panel.reset(qobject_cast<QQuickItem*>(CreateEditPanel(engine).release()));
    window.resize(1400, 700);
    panel->setParentItem(window.contentItem());
    panel->setSize(QSizeF(1400, 700));
    window.show();
    QTest::qWaitForWindowExposed(&window);
    permissions.editPermission = true;
    edit = std::make_unique<vell::qt::EditController>(&engine, show, model, player, panel.get(), permissions, true);
  }
  ~Session() {
    edit.reset();
    panel.reset();
  }
  QQuickItem* EventListView() { return panel->findChild<QQuickItem*>("eventListView"); }
  // Runs the event loop until the window has swapped a frame.
  double UntilFrame(Clock::time_point start) {
    bool swapped = false;
    auto connection = QObject::connect(&window, &QQuickWindow::frameSwapped, [&] { swapped = true; });
    window.update();
    while (!swapped) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    QObject::disconnect(connection);
    return Ms(Clock::now() - start);
  }
  // The song's event list scrolled from top to bottom, 3 rows a step, each step timed to its frame.
  std::vector<double> ScrollFrames(const std::string& song) {
    UpdateToFirstFrame(song);
    Settle();
    QQuickItem* list = EventListView();
    const double rowHeight = 25;
    const double end = list->property("contentHeight").toDouble() - list->height();
    std::vector<double> frames;
    for (double y = 0; y <= end; y += 3 * rowHeight) {
      const auto start = Clock::now();
      list->setProperty("contentY", y);
      frames.push_back(UntilFrame(start));
    }
    return frames;
  }
  static void Settle() {
    for (int i = 0; i < 5; ++i) {
      QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
      QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
  }
  double UpdateToFirstFrame(const std::string& song) {
    if (player->GetCurrentSongNumber() != song) player->LoadSong(song);
    model->currentSongNumber = song;
    show->SelectSongLogForEditing(song);
    const auto start = Clock::now();
    edit->EventList()->UpdateList();
    return UntilFrame(start);
  }
};

void Settle() { Session::Settle(); }

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  QQuickStyle::setStyle("Basic");
  QGuiApplication app(argc, argv);
  int rounds = 20;
  for (int i = 1; i + 1 < argc; ++i)
    if (std::strcmp(argv[i], "--rounds") == 0) rounds = std::max(1, std::atoi(argv[i + 1]));

  QTemporaryDir home;
  const QString data = QDir(home.path()).filePath("data");
  QDir().mkpath(data);
  const QString longShow = QDir(home.path()).filePath("long");
  WriteLongShow(longShow, "List Bench", {{"1", kSpreadEvents}, {"2", 0}, {"3", kLargeSpreadEvents}});

  QQmlEngine engine;
  engine.addImportPath("qrc:/qt/qml");
  std::printf("rounds %d, load before %.2f\n", rounds, LoadAverage());

  std::vector<double> ours, reference, ratios, frames, largeList, largeRatios, largeScrollRatios;
  double largeScrollP95 = 0;
  int largeRows = 0;
  {
    Session s(engine, longShow, data);
    s.UpdateToFirstFrame("1");  // warm-up: delegates, images, caches
    s.UpdateToFirstFrame("2");
    s.UpdateToFirstFrame("3");
    for (int round = 0; round < rounds; ++round) {
      // The three songs in turn, each round starting one further on.
      const char* const songs[] = {"1", "2", "3"};
      double times[3] = {};
      for (int i = 0; i < 3; ++i) {
        const int which = (round + i) % 3;
        times[which] = s.UpdateToFirstFrame(songs[which]);
        Settle();
      }
      ours.push_back(times[0]);
      reference.push_back(times[1]);
      largeList.push_back(times[2]);
      ratios.push_back(ours.back() / std::max(reference.back(), 1e-3));
      largeRatios.push_back(largeList.back() / std::max(ours.back(), 1e-3));
      std::printf("round %2d  update+frame %.2f ms  reference %.2f ms  ratio %.2f  10,000 edits %.2f ms "
                  "(%.2f x the 2,000)  load %.2f\n",
                  round, ours.back(), reference.back(), ratios.back(), largeList.back(), largeRatios.back(),
                  LoadAverage());
    }
    s.UpdateToFirstFrame("3");
    largeRows = s.edit->EventList()->Model()->rowCount();
    s.UpdateToFirstFrame("1");
    const int rows = s.edit->EventList()->Model()->rowCount();
    // The two lists scrolled in turn, the order swapped every pair.
    std::vector<double> largeFrames;
    for (int pair = 0; pair < 3; ++pair) {
      std::vector<double> small, big;
      for (const bool smallTurn : {pair % 2 == 0, pair % 2 != 0})
        (smallTurn ? small : big) = s.ScrollFrames(smallTurn ? "1" : "3");
      largeScrollRatios.push_back(Percentile(big, 0.95) / std::max(Percentile(small, 0.95), 1e-3));
      std::printf("scroll pair %d: p95 %.2f ms with %d rows, %.2f ms with %d rows, ratio %.2f, load %.2f\n",
                  pair + 1, Percentile(small, 0.95), rows, Percentile(big, 0.95), largeRows,
                  largeScrollRatios.back(), LoadAverage());
      frames.insert(frames.end(), small.begin(), small.end());
      largeFrames.insert(largeFrames.end(), big.begin(), big.end());
    }
    largeScrollP95 = Percentile(largeFrames, 0.95);
    std::printf("event list: %d rows, %zu scroll frames, load %.2f\n", rows, frames.size(), LoadAverage());
  }

  // The marker search: ten thousand markers against a hundred, interleaved.
  std::vector<double> large, small, searchRatios;
  {
    auto markers = [](int count) {
      auto model = std::make_unique<vell::qt::MarkerListModel>();
      std::vector<vell::qt::MarkerInfoItem> rows;
      for (int i = 0; i < count; ++i)
        rows.push_back({"M" + std::to_string(i), "", static_cast<uint32_t>(i) * (kBars * kTicksPerBar / count)});
      model->SetItems(std::move(rows));
      return model;
    };
    auto many = markers(10000);
    auto few = markers(100);
    std::mt19937 random(7);
    std::vector<unsigned int> ticks(1000000);
    for (auto& tick : ticks) tick = random() % (kBars * kTicksPerBar);
    auto lookups = [&](const vell::qt::MarkerListModel& model) {
      long long sum = 0;
      const auto start = Clock::now();
      for (unsigned int tick : ticks) sum += model.IndexAtTick(tick);
      const double ms = Ms(Clock::now() - start);
      if (sum == 42) std::printf(" ");  // keeps the loop
      return ms;
    };
    for (int round = 0; round < 21; ++round) {
      large.push_back(lookups(*many));
      small.push_back(lookups(*few));
      searchRatios.push_back(large.back() / std::max(small.back(), 1e-6));
    }
    std::printf("marker search: 10^6 lookups over 10,000 markers %.2f ms, over 100 %.2f ms (medians), load %.2f\n",
                Median(large), Median(small), LoadAverage());
  }

  std::printf("event_list_update_median_ms %.2f (reference %.2f, ratio per pair median %.2f)\n", Median(ours),
              Median(reference), Median(ratios));
  std::printf("event list scroll frames: median %.2f ms\n", Median(frames));
  std::printf("event_list_scroll_p95_ms %.2f\n", Percentile(frames, 0.95));
  std::printf("event_list_scroll_worst_ms %.2f\n", frames.empty() ? 0.0 : *std::max_element(frames.begin(), frames.end()));
  const double largeUpdate = Median(largeRatios), largeScroll = Median(largeScrollRatios);
  std::printf("event list with %d edits: update+frame median %.2f ms, scroll p95 %.2f ms\n", largeRows,
              Median(largeList), largeScrollP95);
  std::printf("event_list_10000_update_ratio %.2f (goal <= %.1f x the 2,000-edit list, median per pair) %s\n",
              largeUpdate, kLargeGoal, largeUpdate <= kLargeGoal ? "met" : "NOT MET");
  std::printf("event_list_10000_scroll_p95_ratio %.2f (goal <= %.1f x the 2,000-edit list, median per pair) %s\n",
              largeScroll, kLargeGoal, largeScroll <= kLargeGoal ? "met" : "NOT MET");
  std::printf("marker_search_ratio %.2f\n", Median(searchRatios));
  std::printf("load after %.2f\n", LoadAverage());
  return 0;
}
