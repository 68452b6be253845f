// Benchmarks of the OSC Manager and the MIDI Manager in the real program,
// offscreen, on a generated show of 40 songs (PulseAudio must run: tools/bench-shell
// starts its null sink; so does `source tools/lib/services.sh; vell_start_services`).
//
//  1. Menu signal to the first frame of the window: the OSC Manager with 200
//     destinations and the MIDI Manager with 16 inputs, 20 openings each, each
//     round interleaved with the reference, a message dialog over the main window
//     opened the same way (ratio per pair); then 100 more openings and the
//     growth of VmRSS after the first 10.
//  2. A MIDI message sent into an in-process input while a command learns, to the
//     row's lamp turning on: 200 learns.
//  3. OK in the OSC Manager on the 40-song show with about 5,000 edits in its log
//     and 200 destinations: the time OK spends on the GUI thread, and from its
//     return to the first command handled on the new port; 20 rounds.
//
// Each figure is printed with the machine's load average beside it.

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHostAddress>
#include <QProcess>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QSettings>
#include <QTemporaryDir>
#include <QUdpSocket>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "arbor_deck_player_factory.h"
#include "cl/editor.h"
#include "cl/events.h"
#include "edit_model.h"
#include "launcher.h"
#include "midi_manager_command_controller.h"
#include "midi_manager_controller.h"
#include "musical_main_controller.h"
#include "osc_manager_controller.h"
#include "osc_settings.h"
#include "osc_udp_client.h"
#include "show_manager.h"
#include "vell/current_show.h"
#include "vell_player/interface.h"
#include "vell_player/midi.h"

namespace {

QString BinaryFolder() { return QFileInfo(QFile::symLinkTarget("/proc/self/exe")).absolutePath(); }

std::string Load() {
  std::ifstream in("/proc/loadavg");
  std::string one, five;
  in >> one >> five;
  return "load " + one + " / " + five;
}

long VmRssKiB() {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
  return -1;
}

double Percentile(std::vector<double> samples, double p) {
  std::sort(samples.begin(), samples.end());
  const size_t at = std::min(samples.size() - 1, static_cast<size_t>(p * (samples.size() - 1) + 0.5));
  return samples[at];
}

void Wait(const std::function<bool()>& done, int timeoutMs = 20000) {
  QElapsedTimer timer;
  timer.start();
  while (!done()) {
    if (timer.elapsed() > timeoutMs) throw std::runtime_error("timed out");
    QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
  }
}

quint16 FreePort() {
  QUdpSocket probe;
  probe.bind(QHostAddress::LocalHost, 0);
  return probe.localPort();
}

class Installation {
 public:
  Installation() {
    if (!home_.isValid()) throw std::runtime_error("no temporary folder");
    const QString data = QDir(home_.path()).filePath("arbor_deck");
    const QString showFolder = QDir(data).filePath("Bench Show");
    QDir().mkpath(showFolder);
    QProcess maker;
    maker.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    maker.start(BinaryFolder() + "/make-demo-show", {"--songs", "40", showFolder});
    if (!maker.waitForFinished(600000) || maker.exitCode() != 0) throw std::runtime_error("make-demo-show failed");
    CurrentShow show;
    show.show_name = "Bench Show";
    show.customer_name = "Bench Players";
    show.show_folder = showFolder.toStdString();
    vell::WriteCurrentShow(show, QDir(data).filePath(vell::kCurrentShowFileName).toStdString());
    QSettings(QDir(data).filePath("general_settings.vell"), QSettings::IniFormat).sync();
    vell::osc::OscSettings(true, FreePort()).Write(QDir(data).filePath("osc_settings.vell").toStdString());
    qputenv("XDG_DATA_HOME", home_.path().toUtf8());
  }

 private:
  QTemporaryDir home_;
};

struct Opening {
  double builtMs = 0;       // the trigger's own call returned (the window made)
  double firstFrameMs = 0;  // the window's first frame swapped
};

// Milliseconds from the trigger to the first frame swapped by the window it opens
// (the window may show on a later turn of the event loop).
Opening FirstFrameMs(const char* what, const std::function<void()>& trigger,
                     const std::function<QQuickWindow*()>& window) {
  QElapsedTimer timer;
  timer.start();
  trigger();
  const double built = timer.nsecsElapsed() / 1e6;
  QQuickWindow* opened = nullptr;
  try {
    Wait([&] { return (opened = window()) != nullptr; }, 5000);
  } catch (const std::runtime_error&) {
    throw std::runtime_error(std::string(what) + ": no window opened");
  }
  bool swapped = false;
  double ms = 0;
  auto connection = QObject::connect(opened, &QQuickWindow::frameSwapped, opened, [&] {
    if (!swapped) ms = timer.nsecsElapsed() / 1e6;
    swapped = true;
  }, Qt::DirectConnection);
  Wait([&] { return swapped; });
  QObject::disconnect(connection);
  opened->close();
  return {built, ms};
}

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QQuickStyle::setStyle("Basic");
  QGuiApplication application(argc, argv);
  Installation installation;

  std::vector<std::string> inputs;
  for (int i = 1; i <= 16; ++i) inputs.push_back("Bench Input " + std::to_string(i));
  auto midi = std::make_shared<vell::midi::InProcessMidiSystem>(inputs);
  auto factory = std::make_unique<vell::qt::ArborDeckPlayerFactory>();
  factory->playerOptions.midiSystem = midi;
  QQmlApplicationEngine engine;
  engine.addImportPath("qrc:/qt/qml");
  vell::qt::Launcher launcher(&engine, std::move(factory), nullptr);
  auto* main = launcher.GetMainController();
  if (!main) return 1;
  auto* window = qobject_cast<QQuickWindow*>(main->GetQmlObject());
  auto player = main->GetEditModel()->show->GetPlayer();
  QObject* menu = window->property("menu").value<QObject*>();

  // About 5,000 edits over the 40 songs, and 200 destinations.
  CL::Editor* editor = main->GetEditModel()->show->PauseAndGetEditor();
  int edits = 0;
  for (const auto& song : main->GetEditModel()->show->SongList()) {
    editor->SelectSongLogForEditing(song.number);
    const unsigned end = main->GetEditModel()->show->GetSongLength(song.number);
    for (int i = 0; i < 125; ++i) {
      const uint32_t tick = static_cast<uint32_t>((static_cast<unsigned long long>(end) * i) / 126) + 1;
      try {
        if (i % 2)
          editor->AddEvent(CL::Marker(tick, "Letter " + std::to_string(i), "m" + song.number + "-" + std::to_string(i)));
        else
          editor->AddEvent(CL::Osc(tick, "o" + song.number + "-" + std::to_string(i), CL::OscProperties("/cue/go", "NETWORK0")));
        ++edits;
      } catch (const std::exception&) {
      }
    }
  }
  CL::NetworkPathVectorT networks;
  for (int i = 0; i < 200; ++i)
    networks.emplace_back("NETWORK" + std::to_string(i), "Destination " + std::to_string(i), "127.0.0.1", 9000 + i, i % 2);
  editor->UpdateNetworks(networks);
  player->LoadNewChangeLog();
  std::printf("show: 40 songs, %d edits added, %zu destinations, 16 MIDI inputs\n", edits, player->GetNetworks().size());

  auto oscWindow = [&]() -> QQuickWindow* {
    return main->GetOscManager() ? qobject_cast<QQuickWindow*>(main->GetOscManager()->GetQmlObject()) : nullptr;
  };
  auto midiWindow = [&]() -> QQuickWindow* {
    return main->GetMidiManager() ? qobject_cast<QQuickWindow*>(main->GetMidiManager()->GetQmlObject()) : nullptr;
  };
  auto openOsc = [&] { QMetaObject::invokeMethod(menu, "oscManagerClicked"); };
  auto openMidi = [&] { QMetaObject::invokeMethod(menu, "midiCommandsClicked"); };
  // A notice's heading is its window's "title" property (the window's own title stays
  // empty); the new notice is the visible one that was not visible before the trigger.
  std::vector<QWindow*> visibleBefore;
  auto openDialog = [&] {
    visibleBefore.clear();
    for (QWindow* candidate : QGuiApplication::allWindows())
      if (candidate->isVisible()) visibleBefore.push_back(candidate);
    main->onInformation("Reference notice.", "Reference");
  };
  auto dialogWindow = [&]() -> QQuickWindow* {
    for (QWindow* candidate : QGuiApplication::allWindows())
      if (candidate->property("title").toString() == "Reference" && candidate->isVisible() &&
          std::find(visibleBefore.begin(), visibleBefore.end(), candidate) == visibleBefore.end())
        return qobject_cast<QQuickWindow*>(candidate);
    return nullptr;
  };

  // 1. Openings.
  for (const auto& [name, open, opened] :
       {std::tuple{"OSC Manager (200 destinations)", std::function<void()>(openOsc), std::function<QQuickWindow*()>(oscWindow)},
        std::tuple{"MIDI Manager (16 inputs)", std::function<void()>(openMidi), std::function<QQuickWindow*()>(midiWindow)}}) {
    std::vector<double> ours, built, reference, ratios;
    for (int round = 0; round < 20; ++round) {
      const Opening mine = FirstFrameMs(name, open, opened);
      const Opening theirs = FirstFrameMs("reference notice", openDialog, dialogWindow);
      ours.push_back(mine.firstFrameMs);
      built.push_back(mine.builtMs);
      reference.push_back(theirs.firstFrameMs);
      ratios.push_back(mine.firstFrameMs / theirs.firstFrameMs);
    }
    std::printf("%s: menu signal to first frame p50 %.1f ms, p95 %.1f ms, of which the window's making p50 %.1f ms "
                "(reference dialog p95 %.1f ms; ratio p50 %.2f); %s\n",
                name, Percentile(ours, 0.5), Percentile(ours, 0.95), Percentile(built, 0.5),
                Percentile(reference, 0.95), Percentile(ratios, 0.5), Load().c_str());
    for (int round = 0; round < 10; ++round) FirstFrameMs(name, open, opened);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    const long before = VmRssKiB();
    for (int round = 0; round < 100; ++round) {
      FirstFrameMs(name, open, opened);
      QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    const long after = VmRssKiB();
    std::printf("%s: 100 more openings after the first 10 add %.2f MiB to VmRSS (%ld -> %ld KiB)\n", name,
                (after - before) / 1024.0, before, after);
  }

  // 2. Learns.
  {
    openMidi();
    QQuickWindow* manager = midiWindow();
    Wait([&] { return manager->isExposed(); });
    if (!player->HasMidiSource()) player->SetMidiSource(0);
    const std::string source = inputs[player->GetConnectedSourceIndex()];
    auto* row = main->GetMidiManager()->Rows().front().get();
    QObject* lamp = row->GetQmlObject()->findChild<QObject*>("learnIndicator");
    std::vector<double> learns;
    for (int round = 0; round < 200; ++round) {
      QMetaObject::invokeMethod(row->GetQmlObject(), "learnClicked");
      Wait([&] { return lamp->property("color").value<QColor>() == QColor("#87CEEB"); });
      QElapsedTimer timer;
      timer.start();
      midi->Send(source, {static_cast<unsigned char>(0x90 | (round % 16)), static_cast<unsigned char>(round % 128), 100});
      Wait([&] { return lamp->property("color").value<QColor>() == QColor("lawngreen"); });
      learns.push_back(timer.nsecsElapsed() / 1e6);
    }
    std::printf("MIDI learn, Send to lamp on over 200 learns: p50 %.2f ms, p99 %.2f ms, worst %.2f ms; %s\n",
                Percentile(learns, 0.5), Percentile(learns, 0.99), Percentile(learns, 1.0), Load().c_str());
    manager->close();
  }

  // 3. OK.
  {
    QObject* lamp = window->findChild<QObject*>("oscLamp");
    std::vector<double> oks, answers;
    for (int round = 0; round < 20; ++round) {
      openOsc();
      QQuickWindow* manager = oscWindow();
      Wait([&] { return manager->isExposed(); });
      const quint16 port = FreePort();
      manager->setProperty("oscListenPortString", QString::number(port));
      QElapsedTimer timer;
      timer.start();
      QMetaObject::invokeMethod(manager, "okay");
      const double ok = timer.nsecsElapsed() / 1e6;
      timer.restart();
      const QColor before = lamp->property("color").value<QColor>();
      vell::osc::OscUdpClient client;
      client.Send("/vell/nextmarker", QHostAddress::LocalHost, port);
      Wait([&] { return lamp->property("color").value<QColor>() != before; });
      answers.push_back(timer.nsecsElapsed() / 1e6);
      oks.push_back(ok);
      QElapsedTimer settle;
      settle.start();
      Wait([&] { return settle.elapsed() > 1100; });  // the lamp returns to its resting colour
    }
    std::printf("OK (40 songs, %d edits, 200 destinations): on the GUI thread p50 %.1f ms, p95 %.1f ms; "
                "new port handles a command p50 %.1f ms, p95 %.1f ms after; %s\n",
                edits, Percentile(oks, 0.5), Percentile(oks, 0.95), Percentile(answers, 0.5),
                Percentile(answers, 0.95), Load().c_str());
  }
  player.reset();
  return 0;
}
