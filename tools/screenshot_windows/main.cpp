// Writes PNGs of the program's windows for a person to look at: the About window, the
// acknowledgements window, a message dialog and the prompt, each created through its real
// controller, the main window on the demo show while its first song plays (music edit
// and score tabs; needs a PulseAudio server, which tools/screenshot starts), its editor
// bar, six edit tools opened over it, its timeline zoomed out over the whole first
// song, stopped at its start, the OSC Manager (a TCP destination among the rows), its
// destination editor, the MIDI Manager (a learned and a learning command), the Audio
// Manager and the Output Paths window with its dialog; then the main window with markers
// whose texts read as markup, shown as typed, and a long notice of edits the player plays
// otherwise than the log asks, at the end of its list.
// Usage: vell_screenshot <output folder>
#include "about_start_window.h"
#include "about_window_controller.h"
#include "arbor_deck_player_factory.h"
#include "changelog_manager_controller.h"
#include "cl/editor.h"
#include "cl/records.h"
#include "damaged_show_shots.h"
#include "dialog_controller.h"
#include "download_end_message.h"
#include "edit_model.h"
#include "input_dialog_controller.h"
#include "launcher.h"
#include "midi_manager_controller.h"
#include "musical_main_controller.h"
#include "notice_shot.h"
#include "osc_manager_controller.h"
#include "osc_settings.h"
#include "outside_text_shot.h"
#include "refused_download_shot.h"
#include "rich_text.h"
#include "sfx_panels.h"
#include "show_downloader_controller.h"
#include "show_manager.h"
#include "tl/timeline_sequence.h"
#include "vell/current_show.h"
#include "vell_player/interface.h"
#include "vell_player/midi.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QProcess>
#include <QQmlApplicationEngine>
#include <QSettings>
#include <QTemporaryDir>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

#include <QQuickItem>

#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>

Q_IMPORT_QML_PLUGIN(com_brindlewick_vell_uiPlugin)
Q_IMPORT_QML_PLUGIN(com_brindlewick_arbor_deck2_uiPlugin)
Q_IMPORT_QML_PLUGIN(com_brindlewick_musical_uiPlugin)

namespace {

bool Save(QObject* object, const QDir& folder, const QString& name) {
  auto* window = qobject_cast<QQuickWindow*>(object);
  if (window == nullptr || !QTest::qWaitForWindowExposed(window)) {
    std::fprintf(stderr, "%s: no window to take\n", qPrintable(name));
    return false;
  }
  QTest::qWait(600);  // popups' enter transitions, image loading
  const QImage image = window->grabWindow();
  const QString path = folder.filePath(name);
  if (image.isNull() || !image.save(path)) {
    std::fprintf(stderr, "%s: could not be written\n", qPrintable(path));
    return false;
  }
  std::printf("%s (%dx%d)\n", qPrintable(path), image.width(), image.height());
  return true;
}

QQuickItem* ItemNamed(QQuickItem* root, const QString& name) {
  if (!root || root->objectName() == name) return root;
  for (QQuickItem* child : root->childItems())
    if (QQuickItem* found = ItemNamed(child, name)) return found;
  return nullptr;
}

// The main window with its three lists filled while the first song plays on past
// its first marker: the vamp chosen in the event list (marked on the timeline too),
// the marker passed shaded.
bool SaveEditLists(QQuickWindow* window, const QDir& folder) {
  QQuickItem* vamp = nullptr;
  for (int row = 0; row < 10 && !vamp; ++row) {
    QQuickItem* item = ItemNamed(window->contentItem(), QString("eventRow_%1").arg(row));
    QQuickItem* type = item ? ItemNamed(item, "eventType") : nullptr;
    if (type && type->property("text").toString() == "Vamp") vamp = item;
  }
  if (!vamp) {
    std::fprintf(stderr, "edit_lists.png: no vamp row in the event list\n");
    return false;
  }
  // The row becomes current as a click makes it (synthesised clicks do not reach the
  // lists under Xvfb without a window manager).
  if (QQuickItem* list = ItemNamed(window->contentItem(), "eventListView"))
    list->setProperty("currentIndex", vamp->objectName().mid(QString("eventRow_").size()).toInt());
  return Save(window, folder, "edit_lists.png");
}

QObject* VisibleWindowTitled(QObject* root, const QString& title) {
  for (QObject* child : root->findChildren<QObject*>())
    if (child->inherits("QQuickWindow") && child->property("title").toString() == title &&
        child->property("visible").toBool())
      return child;
  return nullptr;
}

// The editor bar, cut from the main window as it shows it.
bool SaveEditorBar(QQuickWindow* window, const QDir& folder) {
  auto* bar = window->findChild<QQuickItem*>("editBar");
  if (!bar) {
    std::fprintf(stderr, "editor_bar.png: no editor bar\n");
    return false;
  }
  const QRectF area = bar->mapRectToScene(QRectF(0, 0, bar->width(), bar->height()));
  const QImage image = window->grabWindow().copy(area.toAlignedRect());
  const QString path = folder.filePath("editor_bar.png");
  if (image.isNull() || !image.save(path)) return false;
  std::printf("%s (%dx%d)\n", qPrintable(path), image.width(), image.height());
  return true;
}

// File > "Export Event Log..." opens its save dialog in the Documents folder of a
// home with a folder and an earlier report.
bool SaveExportDialog(QQuickWindow* window, const QDir& folder) {
  QTemporaryDir home;
  QDir(home.path()).mkpath("Documents/Reports");
  QFile(QDir(home.path()).filePath("Documents/Export - 2026-05-01 - Demo Musical - Arbor Players.pdf"))
      .open(QIODevice::WriteOnly);
  const QByteArray oldHome = qgetenv("HOME"), oldConfig = qgetenv("XDG_CONFIG_HOME");
  qputenv("HOME", QFile::encodeName(home.path()));
  qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.filePath(".config")));
  QMetaObject::invokeMethod(window->property("menu").value<QObject*>(), "openExportDialog");
  QTest::qWait(300);
  QObject* dialog = VisibleWindowTitled(window, "Export Event Log");
  const bool ok = dialog && Save(dialog, folder, "export_dialog.png");
  if (dialog) QMetaObject::invokeMethod(dialog, "close");
  qputenv("HOME", oldHome);
  if (oldConfig.isNull())
    qunsetenv("XDG_CONFIG_HOME");
  else
    qputenv("XDG_CONFIG_HOME", oldConfig);
  return ok;
}

// Six tool windows, opened through the main controller's create slots over bars
// 13 to 15 of the first song (the click tool with its notice closed, its counts open).
bool SaveTools(vell::qt::MusicalMainController* main, const QDir& folder) {
  auto* window = qobject_cast<QQuickWindow*>(main->GetQmlObject());
  auto bar = [&](const char* label) -> int {
    const auto player = main->GetEditModel()->show->GetPlayer();
    for (const TL::BarsBeats& record : player->GetBarsBeats(player->GetCurrentSongNumber(), true))
      if (record.bar_number() == label && record.beat == 1) return static_cast<int>(record.tick);
    return 0;
  };
  struct Tool {
    const char* file;
    const char* title;
    std::function<void()> open;
  };
  const Tool tools[] = {
      {"tool_vamp.png", "Create Vamp", [&] { main->onVampButton(bar("13"), bar("15")); }},
      {"tool_tempo.png", "Scale Tempo", [&] { main->onTempoButton(bar("13"), bar("15")); }},
      {"tool_caesura.png", "Create Caesura", [&] { main->onCaesuraButton(bar("13")); }},
      {"tool_click.png", "Change Click Resolution", [&] { main->onClickButton(bar("13"), bar("15")); }},
      {"tool_osc.png", "Create OSC Command", [&] { main->onOscButton(bar("13")); }},
      {"tool_marker.png", "Create Marker", [&] { main->onMarkerButton(bar("13")); }},
  };
  bool ok = true;
  for (const Tool& tool : tools) {
    tool.open();
    QTest::qWait(300);
    if (QObject* notice = VisibleWindowTitled(window, "About Click in Arbor|Deck"))
      QMetaObject::invokeMethod(notice, "close");
    QObject* opened = VisibleWindowTitled(window, tool.title);
    if (!opened) {
      std::fprintf(stderr, "%s: the tool did not open\n", tool.file);
      ok = false;
      continue;
    }
    if (QString(tool.file) == "tool_click.png")
      if (QObject* counts = opened->findChild<QObject*>("clickCountInput"))
        if (auto* popup = counts->property("choices").value<QObject*>()) QMetaObject::invokeMethod(popup, "open");
    ok &= Save(opened, folder, tool.file);
    QMetaObject::invokeMethod(opened, "close");
    QTest::qWait(200);
  }
  return ok;
}

// The OSC Manager with a TCP destination, the destination editor on that row, and the
// MIDI Manager with Play learned and Stop learning.
bool SaveManagerWindows(vell::qt::MusicalMainController& main, vell::midi::InProcessMidiSystem& midi,
                        const QDir& folder) {
  bool ok = true;
  auto show = main.GetEditModel()->show;
  auto player = show->GetPlayer();
  CL::NetworkPathVectorT networks = player->GetNetworks();
  networks.emplace_back("NETWORK1", "Lighting Desk", "192.168.1.20", 53000, 1);
  networks.emplace_back("NETWORK2", "Video Server", "192.168.1.31", 7000, 0);
  show->PauseAndGetEditor()->UpdateNetworks(networks);
  player->LoadNewChangeLog();

  main.ShowOscManager_();
  QObject* osc = main.GetOscManager() ? main.GetOscManager()->GetQmlObject() : nullptr;
  ok &= osc && Save(osc, folder, "osc_manager.png");
  if (QObject* list = osc ? osc->findChild<QObject*>("networkList") : nullptr) {
    list->setProperty("currentIndex", static_cast<int>(networks.size()) - 2);
    QTest::qWait(300);
    ok &= Save(osc, folder, "osc_manager_tcp_row.png");
    QMetaObject::invokeMethod(osc, "openEditNetwork");
    ok &= Save(osc->property("networkEditor").value<QObject*>(), folder, "network_edit_window.png");
    QMetaObject::invokeMethod(osc->property("networkEditor").value<QObject*>(), "close");
  }
  if (osc) QMetaObject::invokeMethod(osc, "close");

  if (!player->HasMidiSource()) player->SetMidiSource(0);
  player->LearnMidiCommand(midi_commands::Play);
  midi.Send(player->GetMidiSources()[player->GetConnectedSourceIndex()].GetSourceName(), {0x92, 60, 100});
  midi.Flush();
  for (int i = 0; i < 100 && player->GetLearnedCommands().count(midi_commands::Play) == 0; ++i) QTest::qWait(20);
  player->LearnMidiCommand(midi_commands::Stop);
  main.ShowMidiManager_();
  QObject* midiManager = main.GetMidiManager() ? main.GetMidiManager()->GetQmlObject() : nullptr;
  ok &= midiManager && Save(midiManager, folder, "midi_manager.png");
  if (midiManager) QMetaObject::invokeMethod(midiManager, "close");
  return ok;
}

// The Audio Manager, then the Output Paths window with two paths made through it
// and its dialog open for a third.
bool SaveAudioWindows(vell::qt::MusicalMainController* main, QQuickWindow* window, const QDir& folder) {
  bool ok = true;
  main->ShowAudioManager_();
  QObject* manager = VisibleWindowTitled(window, "Audio Manager");
  ok &= manager && Save(manager, folder, "audio_manager.png");
  if (manager) QMetaObject::invokeMethod(manager, "close");

  QMetaObject::invokeMethod(window, "outputPathsOpened");
  QObject* paths = VisibleWindowTitled(window, "Output Paths");
  if (!paths) {
    std::fprintf(stderr, "output paths: the window did not open\n");
    return false;
  }
  const QStringList devices = paths->property("deviceList").toStringList();
  QMetaObject::invokeMethod(paths, "createPathRequest", Q_ARG(QString, "Balcony"), Q_ARG(QString, devices.value(0)));
  QMetaObject::invokeMethod(paths, "createPathRequest", Q_ARG(QString, "Pit"), Q_ARG(QString, devices.last()));
  ok &= Save(paths, folder, "output_paths.png");
  if (QObject* newPath = paths->findChild<QObject*>("newPathButton")) QMetaObject::invokeMethod(newPath, "clicked");
  if (QObject* tool = paths->findChild<QObject*>("outputPathTool")) {
    tool->setProperty("pathName", "Stage Left");
    ok &= Save(tool, folder, "output_path_tool.png");
    QMetaObject::invokeMethod(tool, "close");
  }
  return ok;
}

// The main window on the demo show, installed in a temporary home with no web-service
// address: the start notice acknowledged, the first song playing for a few seconds.
bool SaveMainWindow(const QDir& folder) {
  QTemporaryDir home;
  if (InstallDemoShow(home).isEmpty()) return false;

  QQmlApplicationEngine engine;
  engine.addImportPath("qrc:/qt/qml");
  auto factory = std::make_unique<vell::qt::ArborDeckPlayerFactory>();
  // Two MIDI inputs fed from this process stand in for a keyboard and a pedal.
  auto midi = std::make_shared<vell::midi::InProcessMidiSystem>(
      std::vector<std::string>{"USB Keyboard", "Foot Pedal"});
  factory->playerOptions.midiSystem = midi;
  auto launcher = std::make_unique<vell::qt::Launcher>(&engine, std::move(factory), nullptr);
  auto* main = launcher->GetMainController();
  auto* window = main ? qobject_cast<QQuickWindow*>(main->GetQmlObject()) : nullptr;
  if (window == nullptr || !QTest::qWaitForWindowExposed(window)) {
    std::fprintf(stderr, "main window: did not open\n");
    return false;
  }
  bool ok = true;
  // The start notice first, as the operator sees it, then acknowledged.
  QObject* notice = nullptr;
  for (int i = 0; i < 100 && !(notice = VisibleWindowTitled(window, "Welcome to Arbor|Deck")); ++i)
    QTest::qWait(50);
  if (notice) {
    ok &= Save(notice, folder, "start_notice.png");
    if (QObject* box = notice->findChild<QObject*>("acknowledgeCheckbox")) box->setProperty("checked", true);
    if (QObject* button = notice->findChild<QObject*>("okButton")) QMetaObject::invokeMethod(button, "clicked");
  }
  QMetaObject::invokeMethod(window, "play");
  QTest::qWait(9000);  // into the song: a vamp, the second score page
  ok &= Save(window, folder, "main_window.png");
  QMetaObject::invokeMethod(window, "jumpToBar", Q_ARG(QString, "8"));
  QTest::qWait(3500);  // past "Letter A" at bar 9
  ok &= SaveEditLists(window, folder);
  if (QObject* modeBar = window->findChild<QObject*>("modeBar")) {
    modeBar->setProperty("currentIndex", 1);
    QTest::qWait(1500);
    ok &= Save(window, folder, "main_window_score.png");
    modeBar->setProperty("currentIndex", 0);
  }
  QMetaObject::invokeMethod(window, "stop");
  if (QObject* modeBar = window->findChild<QObject*>("modeBar")) modeBar->setProperty("currentIndex", 0);
  QTest::qWait(500);
  ok &= SaveToolsMenu(window, folder, Save);
  ok &= SaveEditorBar(window, folder);
  ok &= SaveExportDialog(window, folder);
  ok &= SaveTools(main, folder);
  // The whole first song on the timeline: stopped at its start, zoomed out.
  if (auto* timeline = window->property("timelineControl").value<QObject*>()) {
    QTest::qWait(1000);
    timeline->setProperty("viewScale", 0.15);
    QMetaObject::invokeMethod(timeline, "setViewStart", Q_ARG(int, 0));
    QTest::qWait(1500);
    ok &= Save(window, folder, "timeline_overview.png");
  }
  ok &= SaveManagerWindows(*main, *midi, folder);
  ok &= SaveAudioWindows(main, window, folder);
  HideWindows();
  // The windows go while their engine is still there, as when the program closes.
  launcher.reset();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  return ok;
}

// The "Downloading Show" window part way through, then its error dialog.
bool SaveDownloadWindow(QQmlEngine& engine, const QDir& folder) {
  auto now = std::chrono::steady_clock::now();
  vell::qt::ShowDownloaderController downloader(&engine, nullptr, [&now] { return now; });
  downloader.SetStatus("Waiting for \"03-ballad.ogg\"...");
  downloader.SetTotalSize(48ull << 20);
  now += std::chrono::seconds(1);
  downloader.ReportProgress("song", 17ull << 20, 20ull << 20);
  QCoreApplication::processEvents();
  bool ok = Save(downloader.GetQmlObject(), folder, "download_window.png");
  vell_download::DownloadEnd end;
  end.failures = {"\"03-ballad.ogg\": Timed out: nothing arrived for 30 s."};
  end.showUpdateWithheld = true;
  end.failuresFetchedAgain = true;
  downloader.ReportError(vell_download::DownloadEndMessage(end));
  QObject* dialog = nullptr;
  for (int i = 0; i < 100 && !(dialog = downloader.GetQmlObject()->findChild<QObject*>("downloadErrorDialog")); ++i)
    QTest::qWait(20);
  QTest::qWait(200);
  ok &= dialog && Save(dialog, folder, "download_error.png");
  HideWindows();
  return ok;
}

// The event-log manager over a show folder of a few local logs, one selected.
bool SaveEventLogManager(QQmlEngine& engine, const QDir& folder) {
  QTemporaryDir showFolder;
  const struct {
    const char* name;
    int major, minor;
    long long time;
  } logs[] = {{"Arbor Players-Demo Musical-1.0.logdata", 1, 0, 1666893600},
              {"Arbor Players-Demo Musical-1.1.logdata", 1, 1, 1667000000},
              {"Arbor Players-Demo Musical-2.0.logdata", 2, 0, 1668100000}};
  for (const auto& log : logs) {
    QFile file(QDir(showFolder.path()).filePath(log.name));
    if (!file.open(QIODevice::WriteOnly)) return false;
    file.write(QString(R"({"format": "vell-logdata", "formatVersion": [1, 0], "logVersion": [%1, %2], )"
                       R"("updateTime": %3, "songs": []})")
                   .arg(log.major).arg(log.minor).arg(log.time).toUtf8());
  }
  auto show = std::make_shared<CurrentShow>();
  show->show_folder = showFolder.path().toStdString();
  vell::qt::ChangelogManagerController manager(&engine, show, "arbor_deck", nullptr);
  manager.OpenWindow();
  auto* window = qobject_cast<QQuickWindow*>(manager.GetQmlObject());
  if (!window || !QTest::qWaitForWindowExposed(window)) return false;
  if (QObject* list = window->findChild<QObject*>("localLogList")) list->setProperty("currentIndex", 1);
  const bool ok = Save(window, folder, "event_log_manager.png");
  HideWindows();
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  QQuickStyle::setStyle("Basic");
  QGuiApplication application(argc, argv);
  const QDir folder(argc > 1 ? QString::fromLocal8Bit(argv[1]) : QDir::currentPath());
  if (!folder.mkpath(".")) {
    std::fprintf(stderr, "cannot make %s\n", qPrintable(folder.path()));
    return 1;
  }
  QQmlEngine engine;
  engine.addImportPath("qrc:/qt/qml");
  bool ok = true;

  vell::qt::AboutStartWindow start(&engine, std::make_unique<vell::qt::ArborDeckPlayerFactory>(),
                                   nullptr);
  ok &= Save(start.GetWindow(), folder, "about.png");

  QMetaObject::invokeMethod(start.GetAboutController()->GetQmlObject(), "acknowledgementsClicked");
  auto* acknowledgements = start.GetAboutController()->GetAcknowledgementsController();
  ok &= acknowledgements && Save(acknowledgements->GetQmlObject(), folder, "acknowledgements.png");

  vell::qt::DialogController message(
      vell::qt::RichMessage("The edit could not be completed because:\n" +
                            vell::qt::EscapeOutsideText(std::string(
                                "bar 12 lies outside song <b>3</b> (see <a href=\"x\">log</a>)"))),
      "Edit Failed", 0, nullptr, &engine, nullptr, true, "", false, false, false, "Acknowledge");
  ok &= Save(message.GetQmlObject(), folder, "message_dialog.png");

  vell::qt::InputDialogController prompt("You have unsaved changes to the edit log.",
                                         "Unsaved Changes", 1, nullptr, &engine, nullptr, false);
  prompt.SetDialogProperty("acceptButtonText", "Save and Close");
  prompt.SetDialogProperty("negateButtonText", "Close Without Saving");
  prompt.SetDialogProperty("showNegateButton", true);
  prompt.SetDialogProperty("showInputField", false);
  ok &= Save(prompt.GetWindow(), folder, "prompt.png");
  HideWindows();
  // Before the damaged shows: a show that cannot open ends the event loop, after which no
  // local event loop (the web requests') runs any more.
  ok &= SaveRefusedShowDataMessage(folder, Save);
  ok &= SaveDamagedShowDialogs(folder, Save);
  ok &= SaveStartMessages(folder);

  ok &= SaveDownloadWindow(engine, folder);
  ok &= SaveEventLogManager(engine, folder);
  ok &= SaveSfxPanels(engine, folder, Save);
  ok &= SaveMainWindow(folder);
  HideWindows();
  ok &= SaveMarkersAsTyped(folder, Save);
  ok &= SaveLongNotice(folder, Save);
  return ok ? 0 : 1;
}
