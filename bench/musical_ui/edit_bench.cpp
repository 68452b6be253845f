// The edit road's costs, offscreen over the real player, edit controller and
// tool windows: on the demo show's first song and on the timeline bench's long
// song (400 bars of 4/4 with 2,000 events of every kind, long_song_show.h),
// each beside a song of the same bars without events (the reference: for the
// demo show, its first song copied under a number of its own, which the edit
// log does not name), round by round with the order swapped every round, a
// ratio per pair, and the machine's load average printed.
//
// Measures (GUI thread):
//   edit road     a create request (the marker tool's), Delete, Undo and Redo,
//                 each to the end of RefreshAfterEdit, player stopped; 50 of
//                 each; the shares inside (editor, reload into the player, edit
//                 rows, markers, bar list) are timed alone and printed; the pause
//                 while playing is reported, not gated;
//   tool open     a create slot to the window shown with its pickers filled and
//                 its id proposed (vamp, caesura, click, OSC tools);
//   picker change a bar picked in the vamp and the click tool: new beats, a new
//                 proposed id, and for the click tool the allowed counts.
// The last lines are the figures: edit_road_median_ms, tool_open_p95_ms,
// picker_change_p95_ms.
//
// Needs a PulseAudio server (the player opens its output); tools/bench-shell
// starts one. Usage: musical_ui_edit_bench [--rounds N]

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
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
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "cl/change_log.h"
#include "cl/editor.h"
#include "cl/events.h"
#include "click_tool_controller.h"
#include "edit_controller.h"
#include "edit_model.h"
#include "edit_layer.h"
#include "long_song_show.h"
#include "permissions.h"
#include "point_tool_controllers.h"
#include "range_tool_controller.h"
#include "show_manager.h"
#include "vell_player/ad2_audio_interface.h"
#include "vell_player/interface.h"

Q_IMPORT_QML_PLUGIN(com_brindlewick_vell_uiPlugin)
Q_IMPORT_QML_PLUGIN(com_brindlewick_musical_uiPlugin)

namespace {

using namespace bench_long_song;

// ---- one loaded show with its edit layer --------------------------------

struct Session : EditLayer {
  std::unique_ptr<QObject> window;
  Permissions permissions;
  std::unique_ptr<vell::qt::EditController> edit;

  Session(QQmlEngine& engine, const QString& folder, const QString& data)
      : EditLayer(engine, folder, data), window(CreateEditPanel(engine)) {
    permissions.editPermission = true;
    edit = std::make_unique<vell::qt::EditController>(&engine, show, model, player, window.get(), permissions, true);
    emit edit->AdminPermissionSet(true);
  }
  ~Session() {
    edit.reset();
    window.reset();
  }
  void Select(const std::string& song) {
    player->LoadSong(song);
    edit->SelectSong(song);
  }
  QObject* Window() const { return window.get(); }
  unsigned int Bar(const std::string& label) {
    for (const TL::BarsBeats& record : player->GetBarsBeats(player->GetCurrentSongNumber(), true))
      if (record.bar_number() == label && record.beat == 1) return record.tick;
    return 0;
  }
};

struct Road {
  std::vector<double> create, remove, undo, redo;
  std::vector<double> editor, reload, rows, markers, bars;
  std::vector<double> All() const {
    std::vector<double> all;
    for (const auto* part : {&create, &remove, &undo, &redo}) all.insert(all.end(), part->begin(), part->end());
    return all;
  }
};

// One round of the road on the current song: a marker made through the marker
// tool's create request, selected, deleted, the delete undone and redone.
void RoadRound(QQmlEngine& engine, Session& s, const std::string& bar, Road& road) {
  vell::qt::MarkerToolController tool(&engine, s.player, s.edit.get(), s.Window());
  tool.ConnectSignals();
  road.create.push_back(Time([&] {
    tool.onMarkerCreationRequest(QString::fromStdString(bar), 2, QStringLiteral("Bench marker"));
  }));
  const cmn::VellEvent* made = nullptr;
  for (const auto* marker : s.model->markerRows)
    if (marker->value() == "Bench marker") made = marker;
  // A road that deleted nothing would time nothing; the bench stops instead.
  if (!made) {
    std::fprintf(stderr, "the bench marker was not made on song %s\n", s.player->GetCurrentSongNumber().c_str());
    std::exit(2);
  }
  s.model->SelectEvent(made);
  road.remove.push_back(Time([&] { s.edit->DeleteRequested(); }));
  road.undo.push_back(Time([&] { s.edit->UndoRequested(); }));
  road.redo.push_back(Time([&] { s.edit->RedoRequested(); }));
  // The shares, each alone.
  CL::Editor* editor = s.show->PauseAndGetEditor();
  road.editor.push_back(Time([&] {
    editor->AddEvent(CL::Marker(s.Bar(bar) + 480, "share", "share"));
    editor->Undo();
  }));
  road.reload.push_back(Time([&] { s.player->LoadNewChangeLog(); }));
  road.rows.push_back(Time([&] { s.model->editRows = s.show->GetChangeLogPanelEvents(); }));
  road.markers.push_back(Time([&] { s.model->RefreshMarkers(); }));
  road.bars.push_back(Time([&] { s.model->UpdateBarsBeats(); }));
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void PrintRoad(const char* name, const Road& road, const Road& reference) {
  std::printf("%-10s create %.2f  delete %.2f  undo %.2f  redo %.2f ms (median; reference %.2f %.2f %.2f %.2f)\n",
              name, Median(road.create), Median(road.remove), Median(road.undo), Median(road.redo),
              Median(reference.create), Median(reference.remove), Median(reference.undo), Median(reference.redo));
  std::printf("%-10s shares: editor %.2f  reload %.2f  edit rows %.2f  markers %.2f  bar list %.2f ms  load %.2f\n",
              name, Median(road.editor), Median(road.reload), Median(road.rows), Median(road.markers),
              Median(road.bars), LoadAverage());
  std::vector<double> ratios;
  const auto ours = road.All();
  const auto ref = reference.All();
  for (size_t i = 0; i < std::min(ours.size(), ref.size()); ++i) ratios.push_back(ours[i] / std::max(ref[i], 1e-3));
  std::printf("%-10s ratio to the reference per pair: median %.2f p95 %.2f\n", name, Median(ratios),
              Percentile(ratios, 0.95));
}

// A tool opened and shown, pickers filled and its id proposed; then bars picked.
template <typename Open>
void ToolRound(Open&& open, std::vector<double>& opening, std::vector<double>& picking, int picks) {
  std::unique_ptr<vell::qt::EditToolController> tool;
  opening.push_back(Time([&] {
    tool = open();
    auto* window = qobject_cast<QQuickWindow*>(tool->GetQmlObject());
    QTest::qWaitForWindowExposed(window);
  }));
  QObject* bars = tool->GetQmlObject()->findChild<QObject*>("inBarInput");
  for (int i = 1; i <= picks; ++i) {
    picking.push_back(Time([&] {
      bars->setProperty("currentIndex", i * 7);
      QMetaObject::invokeMethod(bars, "activated", Q_ARG(int, i * 7));
    }));
  }
  QMetaObject::invokeMethod(tool->GetQmlObject(), "close");
  tool.reset();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Adds to the show folder a copy of song `number` under `copyNumber` with no
// score pages (so that no page belongs to two songs); the edit log names only
// the original, so the copy has the same bars, meter and audio and no edits.
void AddUneditedCopy(const QString& folder, const std::string& number, const std::string& copyNumber) {
  const std::string file = vell::FindShowDataFile(folder.toStdString());
  vell::ShowData show = vell::ReadShowData(file);
  const vell::ShowSong* original = show.FindSong(number);
  if (!original) {
    std::fprintf(stderr, "the demo show has no song %s\n", number.c_str());
    std::exit(2);
  }
  vell::ShowSong copy = *original;
  copy.number = copyNumber;
  copy.title += " (no edits)";
  copy.pages.clear();
  show.songs.push_back(std::move(copy));
  vell::WriteShowData(show, file);
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QQuickStyle::setStyle("Basic");
  QGuiApplication app(argc, argv);
  int rounds = 50;
  for (int i = 1; i + 1 < argc; ++i)
    if (std::strcmp(argv[i], "--rounds") == 0) rounds = std::max(1, std::atoi(argv[i + 1]));

  QTemporaryDir home;
  const QString data = QDir(home.path()).filePath("data");
  QDir().mkpath(data);
  const QString longShow = QDir(home.path()).filePath("long");
  WriteLongShow(longShow, "Edit Bench", {{"1", 2000}, {"2", 0}});
  const QString demoShow = QDir(home.path()).filePath("demo");
  QProcess maker;
  maker.start(QCoreApplication::applicationDirPath() + "/make-demo-show", {demoShow});
  if (!maker.waitForFinished(300000) || maker.exitCode() != 0) {
    std::fprintf(stderr, "the demo show could not be made\n");
    return 2;
  }
  const std::string demoSong = "1", demoReferenceSong = "1-unedited";
  AddUneditedCopy(demoShow, demoSong, demoReferenceSong);

  QQmlEngine engine;
  engine.addImportPath("qrc:/qt/qml");
  std::printf("rounds %d, load before %.2f\n", rounds, LoadAverage());

  Road longRoad, referenceRoad, demoRoad, demoReference;
  std::vector<double> opening, picking, vampPicks, clickPicks, playingPause;
  {
    Session s(engine, longShow, data);
    // The order is swapped every round, so that a change of the machine's load falls on both.
    for (int round = 0; round < rounds; ++round) {
      for (const bool eventsTurn : {round % 2 == 0, round % 2 != 0}) {
        s.Select(eventsTurn ? "1" : "2");
        RoadRound(engine, s, std::to_string(kBars), eventsTurn ? longRoad : referenceRoad);
      }
    }
    s.Select("1");
    for (int round = 0; round < std::max(10, rounds / 5); ++round) {
      ToolRound([&] {
        auto tool = std::make_unique<vell::qt::VampToolController>(&engine, s.player, s.edit.get(), s.Window());
        tool->onButtonClicked(s.player->GetBarBeatByTick(s.Bar("200")), s.player->GetBarBeatByTick(s.Bar("202")));
        tool->ConnectSignals();
        return tool;
      }, opening, vampPicks, 5);
      ToolRound([&] {
        auto tool = std::make_unique<vell::qt::ClickToolController>(&engine, s.player, s.edit.get(), s.Window());
        tool->onClickButtonClicked(s.player->GetBarBeatByTick(s.Bar("200"), false, true),
                                   s.player->GetBarBeatByTick(s.Bar("202"), false, true));
        tool->ConnectSignals();
        return tool;
      }, opening, clickPicks, 5);
      ToolRound([&] {
        auto tool = std::make_unique<vell::qt::CaesuraToolController>(&engine, s.player, s.edit.get(), s.Window());
        tool->onCaesuraButtonClicked(s.player->GetBarBeatByTick(s.Bar("200")), s.player->GetMinStartTickIndex());
        tool->ConnectSignals();
        return tool;
      }, opening, picking, 0);
      ToolRound([&] {
        auto tool = std::make_unique<vell::qt::OscToolController>(&engine, s.player, s.edit.get(), s.Window());
        tool->onToolButtonClicked(s.player->GetBarBeatByTick(s.Bar("200")), s.player->GetMinStartTickIndex());
        tool->ConnectSignals();
        return tool;
      }, opening, picking, 0);
    }
    // The pause while playing: the road's create with the song running.
    s.player->Play();
    QTest::qWait(1000);
    for (int round = 0; round < 10; ++round) {
      vell::qt::MarkerToolController tool(&engine, s.player, s.edit.get(), s.Window());
      playingPause.push_back(Time([&] {
        tool.onMarkerCreationRequest(QString::number(kBars), 3, QStringLiteral("while playing"));
      }));
      s.edit->UndoRequested();
      s.player->Play();
      QTest::qWait(200);
    }
    s.player->Stop();
  }
  {
    Session s(engine, demoShow, data);
    for (int round = 0; round < rounds; ++round) {
      for (const bool editedTurn : {round % 2 == 0, round % 2 != 0}) {
        s.Select(editedTurn ? demoSong : demoReferenceSong);
        RoadRound(engine, s, "20", editedTurn ? demoRoad : demoReference);
      }
    }
  }

  picking = vampPicks;
  picking.insert(picking.end(), clickPicks.begin(), clickPicks.end());
  std::printf("picker change p95: vamp %.2f ms, click (with its counts) %.2f ms\n", Percentile(vampPicks, 0.95),
              Percentile(clickPicks, 0.95));
  PrintRoad("long song", longRoad, referenceRoad);
  PrintRoad("demo show", demoRoad, demoReference);
  std::printf("create while playing (pause included): median %.2f ms max %.2f ms  load %.2f\n",
              Median(playingPause), Percentile(playingPause, 1.0), LoadAverage());
  std::printf("tool open: median %.2f ms p95 %.2f ms (%zu)  picker change: median %.2f ms p95 %.2f ms (%zu)\n",
              Median(opening), Percentile(opening, 0.95), opening.size(), Median(picking),
              Percentile(picking, 0.95), picking.size());
  std::printf("edit_road_median_ms %.2f\n", Median(longRoad.All()));
  std::printf("tool_open_p95_ms %.2f\n", Percentile(opening, 0.95));
  std::printf("picker_change_p95_ms %.2f\n", Percentile(picking, 0.95));
  return 0;
}
