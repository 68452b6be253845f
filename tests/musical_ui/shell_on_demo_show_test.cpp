// The real launcher and main controller on the demo show, offscreen, playing
// into the test's null sink, with OSC on a real UDP port and the edit log
// shared through the local fake web service.

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QHostAddress>
#include <QJsonArray>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QUdpSocket>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>

#include "arbor_deck_player_factory.h"
#include "cl/editor.h"
#include "cl/records.h"
#include "edit_model.h"
#include "launcher.h"
#include "musical_main_controller.h"
#include "notify/event_observer.h"
#include "osc_udp_client.h"
#include "qml_window.h"
#include "shell_environment.h"
#include "show_manager.h"
#include "vell_player/interface.h"

using namespace shell_test;

namespace {

class ShellOnTheDemoShow : public ::testing::Test {
 protected:
  void SetUp() override {
    installation = std::make_unique<Installation>();
    engine = std::make_unique<QQmlApplicationEngine>();
    PrepareEngine(*engine);
    launcher = std::make_unique<vell::qt::Launcher>(
        engine.get(), std::make_unique<vell::qt::ArborDeckPlayerFactory>(), nullptr);
    main = launcher->GetMainController();
    ASSERT_NE(main, nullptr);
    window = qobject_cast<QQuickWindow*>(main->GetQmlObject());
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    AcknowledgeStartNotice();
    player = main->GetEditModel()->show->GetPlayer();
    ASSERT_TRUE(WaitFor([&] { return !Window("songTitle").toString().isEmpty(); }, 10000));
  }

  void TearDown() override {
    launcher.reset();
    engine.reset();
  }

  // The performance-essentials notice waits for its acknowledgement box.
  void AcknowledgeStartNotice() {
    QObject* notice = nullptr;
    ASSERT_TRUE(WaitFor([&] {
      notice = FindWindowWithTitle("Welcome to Arbor|Deck");
      return notice != nullptr;
    }));
    QObject* ok = Child(notice, "okButton");
    EXPECT_FALSE(ok->property("enabled").toBool());
    Child(notice, "acknowledgeCheckbox")->setProperty("checked", true);
    EXPECT_TRUE(ok->property("enabled").toBool());
    QMetaObject::invokeMethod(ok, "clicked");
  }

  // Dialogs open over the main window or, like the unsaved-changes prompt, on their
  // own. Their heading is their "title" property.
  static QObject* FindWindowWithTitle(const QString& title) {
    for (QWindow* candidate : QGuiApplication::allWindows()) {
      if (candidate->property("title").toString() == title && candidate->isVisible()) return candidate;
    }
    return nullptr;
  }
  QObject* WaitForDialog(const QString& title, int timeoutMs = 20000) {
    QObject* found = nullptr;
    WaitFor([&] { return (found = FindWindowWithTitle(title)) != nullptr; }, timeoutMs);
    return found;
  }

  QVariant Window(const char* property) { return window->property(property); }
  void Emit(const char* signal, QGenericArgument argument = QGenericArgument()) {
    ASSERT_TRUE(QMetaObject::invokeMethod(window, signal, argument));
  }
  bool WaitForWindow(const char* property, const QVariant& value, int timeoutMs = 10000) {
    return WaitFor([&] { return Window(property) == value; }, timeoutMs);
  }
  int Measure() { return Window("measure").toString().toInt(); }
  std::string Song() { return player->GetCurrentSongNumber(); }
  QVariant Transport(const char* property) {
    return Child(window, "playControl")->property(property);
  }
  void SendOsc(const QString& text) {
    vell::osc::OscUdpClient client;
    ASSERT_TRUE(client.Send(text, QHostAddress::LocalHost, main->OscListenPort()));
  }
  void JumpTo(const char* bar) {
    Emit("jumpToBar", Q_ARG(QString, bar));
    ASSERT_TRUE(WaitFor([&] { return Window("measure").toString().toInt() == QString(bar).toInt(); }));
  }

  std::unique_ptr<Installation> installation;
  std::unique_ptr<QQmlApplicationEngine> engine;
  std::unique_ptr<vell::qt::Launcher> launcher;
  vell::qt::MusicalMainController* main = nullptr;
  QQuickWindow* window = nullptr;
  std::shared_ptr<Interface> player;
};

TEST_F(ShellOnTheDemoShow, opensOnTheShowWithTitleArtworkScoreAndBanner) {
  EXPECT_EQ(Window("title").toString(), "Arbor|Deck - Demo Show - Brindlewick Players");
  EXPECT_TRUE(Window("albumArtImageUrl").toUrl().toLocalFile().endsWith("AlbumArtwork.jpg"));
  QObject* art = Window("albumArtImageControl").value<QObject*>();
  EXPECT_TRUE(art->property("visible").toBool());
  EXPECT_TRUE(WaitFor([&] { return art->property("status").toInt() == 1; }));
  QObject* score = Window("scoreControl").value<QObject*>();
  EXPECT_GT(score->property("imageListModel").toStringList().size(), 1);
  EXPECT_TRUE(Window("showScore").toBool());
  EXPECT_NE(Window("key").toString(), "TBD");
  EXPECT_NE(Window("tempo").toString(), "TBD");
  EXPECT_NE(Window("meter").toString(), "TBD");
  EXPECT_NE(main->OscListenPort(), 0);
}

TEST_F(ShellOnTheDemoShow, playPauseAndStopFromTheWindowAndTheKeyboard) {
  Emit("play");
  ASSERT_TRUE(WaitFor([&] { return Transport("stopToggled").toBool(); }));
  EXPECT_TRUE(Transport("fadeEnabled").toBool());
  const int startBar = Measure();
  EXPECT_TRUE(WaitFor([&] { return Measure() > startBar; }, 8000)) << "the banner follows playback";

  QTest::keyClick(window, Qt::Key_Space);  // Play/Pause
  EXPECT_TRUE(WaitFor([&] { return Transport("pauseToggled").toBool(); }));
  EXPECT_TRUE(player->GetIsPaused());

  QTest::keyClick(window, Qt::Key_Space);
  EXPECT_TRUE(WaitFor([&] { return !Transport("pauseToggled").toBool() && player->GetIsPlaying(); }));

  QTest::keyClick(window, Qt::Key_Space, Qt::ShiftModifier);  // Stop
  EXPECT_TRUE(WaitFor([&] { return !Transport("stopToggled").toBool(); }));
  EXPECT_FALSE(player->GetIsPlaying());
}

// The fade's length is timed to its completion, which the player reports from its
// own thread; loading the next song afterwards takes as long as the machine needs.
TEST_F(ShellOnTheDemoShow, fadeButtonFadesOutOverThreeSecondsAndCuesTheNextSong) {
  ASSERT_EQ(Song(), "1");
  QSignalSpy completed(main, SIGNAL(FadeComplete(bool)));
  Emit("play");
  ASSERT_TRUE(WaitFor([&] { return Transport("fadeEnabled").toBool(); }));
  QElapsedTimer fading;
  fading.start();
  Click(window, Child(window, "fadeButton"));
  EXPECT_TRUE(WaitFor([&] { return !Transport("fadeEnabled").toBool(); }));
  ASSERT_TRUE(WaitFor([&] { return completed.count() == 1; }, 10000));
  EXPECT_GE(fading.elapsed(), 2700);
  EXPECT_LT(fading.elapsed(), 5000);
  ASSERT_TRUE(WaitFor([&] { return Song() == "2"; }, 20000));

  // Holding the button offers other times: one second ends much sooner.
  Emit("play");
  ASSERT_TRUE(WaitFor([&] { return Transport("fadeEnabled").toBool(); }, 20000));
  QObject* fade = Child(window, "fadeButton");
  QTest::mousePress(window, Qt::LeftButton, Qt::NoModifier, Centre(fade));
  ASSERT_TRUE(WaitFor([&] { return Child(window, "fadeTimeMenu")->property("opened").toBool(); }, 2000));
  QTest::mouseRelease(window, Qt::LeftButton, Qt::NoModifier, Centre(fade));
  EXPECT_TRUE(player->GetIsPlaying()) << "the release that ends the hold starts no fade";
  fading.restart();
  QMetaObject::invokeMethod(Child(window, "fadeSeconds1"), "trigger");
  ASSERT_TRUE(WaitFor([&] { return completed.count() == 2; }, 10000));
  EXPECT_GE(fading.elapsed(), 800);
  EXPECT_LT(fading.elapsed(), 2500);
  EXPECT_TRUE(WaitFor([&] { return Song() == "3"; }, 20000));
}

// The vamp at bars 5 and 6 plays twice unless it is left: leaving it in its first
// pass goes on to bar 7 without going back to bar 5.
TEST_F(ShellOnTheDemoShow, exitVampAndAdvanceLeaveTheVampAfterItsFirstPass) {
  const std::pair<const char*, std::function<void()>> ways[] = {
      {"the Exit Vamp button", [this] { Emit("continueFlow"); }},
      {"Advance on the right arrow key", [this] { QTest::keyClick(window, Qt::Key_Right); }},
  };
  for (const auto& [way, leave] : ways) {
    SCOPED_TRACE(way);
    Emit("stop");
    JumpTo("5");
    Emit("play");
    ASSERT_TRUE(WaitForWindow("highlightContinueButton", true, 8000));
    EXPECT_TRUE(Window("flowControlLabel").toString().toLower().contains("vamp"));
    EXPECT_EQ(Window("flowControlBackgroundColor").value<QColor>(), QColor("#00BFFF"));
    leave();
    int last = Measure();
    bool wentBack = false;
    EXPECT_TRUE(WaitFor(
        [&] {
          const int now = Measure();
          wentBack = wentBack || now < last;
          last = now;
          return now >= 7;
        },
        10000));
    EXPECT_FALSE(wentBack) << "the vamp played a second pass";
    EXPECT_TRUE(WaitForWindow("highlightContinueButton", false, 2000));
  }
}

TEST_F(ShellOnTheDemoShow, exitVampResumesAfterACaesuraAndJumpsOutOfASkip) {
  // A caesura without a length of its own holds until it is released.
  JumpTo("31");
  const unsigned bar31 = player->GetTickIndex();
  CL::Editor* editor = main->GetEditModel()->show->PauseAndGetEditor();
  editor->SelectSongLogForEditing("1");
  editor->AddEvent(CL::Caesura(bar31, "held-caesura", 0));
  player->LoadNewChangeLog();

  JumpTo("30");
  Emit("play");
  ASSERT_TRUE(WaitFor([&] { return Window("flowControlLabel").toString().toLower().contains("caesura"); }, 10000));
  EXPECT_EQ(Window("flowControlBackgroundColor").value<QColor>(), QColor("#DC143C"));
  QTest::qWait(2500);  // longer than a bar
  EXPECT_EQ(Measure(), 31) << "the caesura holds on its bar's first beat";
  EXPECT_EQ(Window("beat").toString(), "01");
  Emit("continueFlow");
  EXPECT_TRUE(WaitFor([&] { return Measure() == 32; }, 5000));
  Emit("stop");

  // The skip over bars 25 and 26: leaving it goes straight to bar 27.
  JumpTo("25");
  Emit("play");
  ASSERT_TRUE(WaitFor([&] { return Window("flowControlLabel").toString().toLower().contains("skip"); }, 10000));
  EXPECT_EQ(Window("flowControlBackgroundColor").value<QColor>(), QColor("#6e3493"));
  Emit("continueFlow");
  bool playedBar26 = false;
  EXPECT_TRUE(WaitFor(
      [&] {
        playedBar26 = playedBar26 || Measure() == 26;
        return Measure() >= 27;
      },
      5000));
  EXPECT_FALSE(playedBar26);
}

// The banner follows the position through the player's own notifications; the
// demo show's first two songs change key, tempo scale, meter and transposition.
TEST_F(ShellOnTheDemoShow, bannerShowsKeyTempoMeterScaleAndTranspositionOfThePosition) {
  struct Row {
    const char* song;
    const char* bar;
    const char* key;
    const char* tempo;
    const char* meter;
    const char* tempoScale;
    const char* transpose;
  };
  const Row rows[] = {
      {"1", "1", "C", "120", "4/4", "100%", "0"},
      {"1", "17", "Eb", "120", "4/4", "100%", "0"},
      {"2", "6", "G", "100", "4/4", "110%", "0"},
      {"2", "10", "G", "100", "3/4", "100%", "2"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string("song ") + row.song + " bar " + row.bar);
    if (Song() != row.song) {
      Emit("nextSong");
      ASSERT_TRUE(WaitFor([&] { return Song() == row.song; }));
    }
    JumpTo(row.bar);
    EXPECT_TRUE(WaitForWindow("key", QString(row.key)));
    EXPECT_TRUE(WaitForWindow("tempo", QString(row.tempo)));
    EXPECT_TRUE(WaitForWindow("meter", QString(row.meter)));
    EXPECT_TRUE(WaitForWindow("tempoScale", QString(row.tempoScale)));
    EXPECT_TRUE(WaitForWindow("transpose", QString(row.transpose)));
    EXPECT_EQ(Window("beat").toString(), "01");
  }
}

TEST_F(ShellOnTheDemoShow, nextAndPreviousSongFromTheTransportBar) {
  const QString first = Window("songTitle").toString();
  Click(window, Child(window, "nextButton"));
  ASSERT_TRUE(WaitFor([&] { return Song() == "2"; }));
  EXPECT_TRUE(WaitFor([&] { return Window("songTitle").toString() != first; }));
  Click(window, Child(window, "prevButton"));
  ASSERT_TRUE(WaitFor([&] { return Song() == "1"; }));
  EXPECT_TRUE(WaitForWindow("songTitle", first));
}

TEST_F(ShellOnTheDemoShow, markerAndBarSeeksOverOscAndTheKeyboard) {
  SendOsc("/vell/nextmarker");
  EXPECT_TRUE(WaitFor([&] { return Measure() == 1; })) << "the show's own marker \"Curtain\" stands at bar 1";
  QObject* lamp = Child(window, "oscLamp");
  EXPECT_TRUE(WaitFor([&] { return lamp->property("color").value<QColor>() == QColor("lawngreen"); }, 1000))
      << "the banner's OSC lamp lights for a command that came in";
  SendOsc("/vell/nextmarker");
  EXPECT_TRUE(WaitFor([&] { return Measure() == 9; })) << "the edit log's \"Letter A\" stands at bar 9";
  SendOsc("/vell/nextbar");
  EXPECT_TRUE(WaitFor([&] { return Measure() == 10; }));
  QTest::keyClick(window, Qt::Key_Comma, Qt::ShiftModifier);  // previous bar
  EXPECT_TRUE(WaitFor([&] { return Measure() == 9; }));
  QTest::keyClick(window, Qt::Key_Period, Qt::ShiftModifier);  // next bar
  EXPECT_TRUE(WaitFor([&] { return Measure() == 10; }));
  SendOsc("/vell/prevmarker");
  EXPECT_TRUE(WaitFor([&] { return Measure() == 9; }));
}

TEST_F(ShellOnTheDemoShow, oscPlayheadJumpsStopAtTheSongsStart) {
  JumpTo("3");
  // The song begins with a pickup bar, numbered 0.
  SendOsc("/vell/playheadback 100000000");
  EXPECT_TRUE(WaitFor([&] { return Measure() == 0; }));
  EXPECT_EQ(player->GetTickIndex(), player->GetSongStartTickIndex(""));
}

TEST_F(ShellOnTheDemoShow, jumpToBarMovesPlaybackOrSaysTheBarIsMissing) {
  QObject* field = Child(window, "barField");
  QTest::keyClick(window, Qt::Key_B, Qt::ControlModifier);  // Jump to Bar...
  ASSERT_TRUE(WaitFor([&] { return field->property("activeFocus").toBool(); }));
  for (char c : std::string("999")) QTest::keyClick(window, c);
  QTest::keyClick(window, Qt::Key_Return);
  EXPECT_TRUE(WaitFor([&] { return field->property("text").toString() == "Bar not found!"; }));
  for (char c : std::string("12")) QTest::keyClick(window, c);
  QTest::keyClick(window, Qt::Key_Return);
  EXPECT_TRUE(WaitFor([&] { return Measure() == 12; }));
  EXPECT_TRUE(WaitFor([&] { return !Child(window, "jumpToBarPopup")->property("visible").toBool(); }));
}

TEST_F(ShellOnTheDemoShow, flowControlColoursComeThroughTheRealObserver) {
  struct Row {
    const char* text;
    int value;
    const char* label;
    const char* shownValue;
    const char* colour;
  };
  const Row rows[] = {
      {"Skip", 0, "Skip", "", "#6e3493"},
      {"Repeat 2 of 3", 2, "Repeat 2 of 3", "2", "#DAA520"},
      {"  VAMP  ", 2, "VAMP", "2", "#00BFFF"},
      {"Caesura", 1, "Caesura", "1", "#DC143C"},
      {"Repeat into vamp", 1, "Repeat into vamp", "1", "#DAA520"},
      {"ClearPickupBeat", 4, "", "", "#333333"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.text);
    notify::PostPlayerNotification(notify::PlayerNotification::StatusFlowControl, row.value, row.text);
    ASSERT_TRUE(WaitForWindow("flowControlLabel", QString(row.label)));
    EXPECT_EQ(Window("flowControlValue").toString(), row.shownValue);
    EXPECT_EQ(Window("flowControlBackgroundColor").value<QColor>(), QColor(row.colour));
  }
  notify::PostPlayerNotification(notify::PlayerNotification::Transposition, -3, nullptr);
  EXPECT_TRUE(WaitForWindow("transpose", QString("-3")));
  notify::PostPlayerNotification(notify::PlayerNotification::StatusVolume, 500, nullptr);
  EXPECT_TRUE(WaitFor([&] { return Window("volumeLevelPercent").toDouble() == 0.5; }));
  QSignalSpy learned(main, SIGNAL(MidiLearned(int, int, int, int)));
  notify::PostPlayerNotification(notify::PlayerNotification::LearnedMIDICommand, (5 << 16) | (0x90 << 8) | 0x45,
                                 nullptr);
  ASSERT_TRUE(WaitFor([&] { return learned.count() == 1; }));
  EXPECT_EQ(learned.at(0), (QVariantList{5, 0x90, 0, 0x45}));
}

TEST_F(ShellOnTheDemoShow, scorePagesTurnWithPlaybackAndAPageClickMovesPlayback) {
  QObject* score = Window("scoreControl").value<QObject*>();
  ASSERT_GT(score->property("imageListModel").toStringList().size(), 2);
  Click(window, Child(window, "scoreTab"));
  QObject* next = Child(score, "nextPageButton");
  ASSERT_TRUE(WaitFor([&] { return static_cast<QQuickItem*>(next)->isVisible(); }));

  // Each click asks for the following page; the player moves there and its page
  // notification turns the view.
  QSignalSpy requests(score, SIGNAL(pageChanged(int)));
  for (int click = 1; click <= 2; ++click) {
    SCOPED_TRACE(click);
    Click(window, next);
    ASSERT_EQ(requests.count(), click);
    const int page = requests.at(click - 1).at(0).toInt();
    const auto [song, tick] = player->LookupPage(static_cast<unsigned>(page));
    EXPECT_TRUE(WaitFor([&] { return score->property("currentIndex").toInt() == page - 1; }));
    EXPECT_EQ(Song(), song);
    EXPECT_EQ(player->GetTickIndex(), tick);
  }
  // Playing on over the next page's start turns the view; the playhead starts two
  // beats before it.
  const int before = score->property("currentIndex").toInt();
  const auto [nextSong, nextTick] = player->LookupPage(static_cast<unsigned>(before + 2));
  ASSERT_EQ(nextSong, Song());
  player->Seek(nextTick - 2 * 960);
  Emit("play");
  EXPECT_TRUE(WaitFor([&] { return score->property("currentIndex").toInt() == before + 1; }, 10000));
}

TEST_F(ShellOnTheDemoShow, theDemoLogsOscCueReachesItsListenerAndQueuedCuesGoOutOnPlay) {
  QUdpSocket listener;
  ASSERT_TRUE(listener.bind(QHostAddress::LocalHost, 0));
  // The demo's destination points at this test's listener.
  CL::Editor* editor = main->GetEditModel()->show->PauseAndGetEditor();
  editor->UpdateNetworks({CL::NetworkPath("demo-osc", "Demo OSC listener", "127.0.0.1", listener.localPort(), 0)});
  player->LoadNewChangeLog();

  auto received = [&] {
    while (listener.hasPendingDatagrams()) {
      QByteArray datagram(static_cast<int>(listener.pendingDatagramSize()), '\0');
      listener.readDatagram(datagram.data(), datagram.size());
      if (datagram.contains("/demo/cue")) return true;
    }
    return false;
  };
  // Played: the cue at bar 2 goes out as playback reaches it, and the banner's
  // OSC lamp shows it in gold.
  QObject* lamp = Child(window, "oscLamp");
  bool lampWentGold = false;
  auto watchLamp = [&] {
    if (lamp->property("color").value<QColor>() == QColor("#FFD700")) lampWentGold = true;
  };
  Emit("play");
  EXPECT_TRUE(WaitFor([&] { watchLamp(); return received(); }, 10000));
  WaitFor([&] { watchLamp(); return lampWentGold; }, 1000);
  EXPECT_TRUE(lampWentGold);
  Emit("stop");

  // Placed on the cue while stopped: it waits in the queue until Play.
  JumpTo("2");
  EXPECT_TRUE(WaitFor([&] { return main->QueuedOscEventCount() > 0; }));
  EXPECT_FALSE(received());
  Emit("play");
  EXPECT_TRUE(WaitFor(received, 3000));
  EXPECT_EQ(main->QueuedOscEventCount(), 0u);
}

TEST_F(ShellOnTheDemoShow, saveWritesTheNextMinorVersion) {
  const QStringList before = QDir(installation->ShowFolder()).entryList({"*.logdata"});
  QSignalSpy completed(main, SIGNAL(SaveCompleted()));
  // Ctrl+S saves only when there is something to save.
  QTest::keyClick(window, Qt::Key_S, Qt::ControlModifier);
  QTest::qWait(200);
  EXPECT_EQ(completed.count(), 0);
  main->GetEditModel()->SetNeedsSave(true);
  QTest::keyClick(window, Qt::Key_S, Qt::ControlModifier);
  ASSERT_NE(WaitForDialog("Save Complete"), nullptr);
  EXPECT_EQ(completed.count(), 1);
  EXPECT_FALSE(main->EditLogNeedsSave());
  const QStringList after = QDir(installation->ShowFolder()).entryList({"*.logdata"});
  ASSERT_EQ(after.size(), before.size() + 1);
  EXPECT_TRUE(after.filter("-1.1.logdata").size() == 1) << after.join(",").toStdString();
}

TEST_F(ShellOnTheDemoShow, shareUploadsThroughTheWebServiceAndDownloadLatestSwitchesToIt) {
  if (!installation->HasWebService()) GTEST_SKIP() << "the fake web service is not running";
  main->onSaveAndUploadButton();
  ASSERT_NE(WaitForDialog("Share Complete"), nullptr);
  const QStringList logs = QDir(installation->ShowFolder()).entryList({"*-*.0.logdata"});
  EXPECT_FALSE(logs.filter("-2.0.logdata").isEmpty() && logs.filter("-1.0.logdata").size() < 2)
      << logs.join(",").toStdString();
  const QJsonObject records = installation->SessionState("logs");
  EXPECT_TRUE(QJsonDocument(records).toJson().contains("2.0") ||
              QJsonDocument(records).toJson().contains("\"major\": 2"))
      << QJsonDocument(records).toJson().toStdString();

  main->GetLatestLogClicked_();
  ASSERT_NE(WaitForDialog("Download successful"), nullptr);
  EXPECT_NE(player->GetChangelogFilename().find("-2.0.logdata"), std::string::npos);
}

TEST_F(ShellOnTheDemoShow, saveRefusesAVersionPastTheHighestAndWritesNothing) {
  const QDir show(installation->ShowFolder());
  const QString newest = show.entryList({"*-1.0.logdata"}).value(0);
  ASSERT_FALSE(newest.isEmpty());
  QString full = newest;
  full.replace("-1.0.logdata", "-1.255.logdata");
  ASSERT_TRUE(QFile::copy(show.filePath(newest), show.filePath(full)));
  const QStringList before = show.entryList({"*.logdata"});

  QSignalSpy completed(main, SIGNAL(SaveCompleted()));
  main->onSaveButton();
  QObject* failed = WaitForDialog("Save Failed", 5000);
  ASSERT_NE(failed, nullptr);
  EXPECT_TRUE(failed->property("text").toString().contains("1.255"));
  EXPECT_EQ(show.entryList({"*.logdata"}), before) << "no 1.0 (wrapped) or 2.0 file appears";
  EXPECT_EQ(completed.count(), 0);
  EXPECT_EQ(FindWindowWithTitle("Save Complete"), nullptr);
}

TEST_F(ShellOnTheDemoShow, shareRefusesAMajorVersionPastTheHighestAndSavesNothing) {
  if (!installation->HasWebService()) GTEST_SKIP() << "the fake web service is not running";
  // The service already holds major version 255.
  QTemporaryDir serverFolder;
  const QDir show(installation->ShowFolder());
  const QString log = show.entryList({"*-1.0.logdata"}).value(0);
  ASSERT_FALSE(log.isEmpty());
  QString highest = log;
  highest.replace("-1.0.logdata", "-255.0.logdata");
  ASSERT_TRUE(QFile::copy(show.filePath(log), QDir(serverFolder.path()).filePath(highest)));
  installation->ConfigureSession({{"show_folder", serverFolder.path()}});
  const QStringList before = show.entryList({"*.logdata"});

  main->onSaveAndUploadButton();
  QObject* failed = WaitForDialog("Save Failed", 5000);
  ASSERT_NE(failed, nullptr);
  EXPECT_TRUE(failed->property("text").toString().contains("255"));
  EXPECT_EQ(show.entryList({"*.logdata"}), before) << "no 0.0 (wrapped) file appears";
  EXPECT_EQ(FindWindowWithTitle("Share Complete"), nullptr);
  const QJsonArray records =
      QJsonDocument::fromJson(installation->SessionState("records")["raw"].toString().toUtf8()).array();
  EXPECT_TRUE(std::none_of(records.begin(), records.end(), [](const QJsonValue& record) {
    return record["path"].toString() == "api/sendchangelogbyversion";
  }));
}

TEST_F(ShellOnTheDemoShow, aFailedDownloadOfTheLatestLogSaysSoAndKeepsTheLoadedLog) {
  if (!installation->HasWebService()) GTEST_SKIP() << "the fake web service is not running";
  const std::string loaded = player->GetChangelogFilename();
  const QStringList before = QDir(installation->ShowFolder()).entryList({"*.logdata"});
  installation->SetFault("logs/*", {{"status", 500}, {"body", "broken"}});

  main->GetLatestLogClicked_();
  QObject* failed = WaitForDialog("Download Error");
  ASSERT_NE(failed, nullptr);
  EXPECT_TRUE(failed->property("text").toString().contains("Log failed to download. ")) << failed->property("text").toString().toStdString();
  EXPECT_EQ(FindWindowWithTitle("Download successful"), nullptr);
  EXPECT_EQ(player->GetChangelogFilename(), loaded);
  EXPECT_EQ(QDir(installation->ShowFolder()).entryList({"*.logdata"}), before);
}

TEST_F(ShellOnTheDemoShow, aServerFileNameWithFoldersLandsInTheShowFolderOnly) {
  if (!installation->HasWebService()) GTEST_SKIP() << "the fake web service is not running";
  // The service answers with a name that climbs out of the show folder.
  installation->SetFault("api/getchangeloglinkbyversion",
                         {{"status", 200},
                          {"json", QJsonObject{{"result", QJsonObject{{"major", 1},
                                                                       {"minor", 0},
                                                                       {"update_time", 1},
                                                                       {"download_link", installation->SessionRoot() + "/logs/1.0"},
                                                                       {"recommendedFilename", "../../escaped-7.0.logdata"}}}}}});
  main->GetLatestLogClicked_();
  ASSERT_NE(WaitForDialog("Download successful"), nullptr);
  EXPECT_FALSE(QFileInfo::exists(QDir(installation->DataFolder()).filePath("escaped-7.0.logdata")));
  EXPECT_FALSE(QFileInfo::exists(QDir(installation->DataFolder()).filePath("../escaped-7.0.logdata")));
  const QString inside = QDir(installation->ShowFolder()).filePath("escaped-7.0.logdata");
  EXPECT_TRUE(QFileInfo::exists(inside));
  EXPECT_EQ(QFileInfo(QString::fromStdString(player->GetChangelogFilename())).fileName(), "escaped-7.0.logdata");
}

TEST_F(ShellOnTheDemoShow, whileAShareWaitsForTheServiceAnotherSaveShareOrDownloadDoesNotStart) {
  if (!installation->HasWebService()) GTEST_SKIP() << "the fake web service is not running";
  // The list of server versions arrives slowly: a few bytes every 200 ms.
  installation->SetFault("api/getavailablelogs",
                         {{"mode", "trickle"}, {"chunk", 16}, {"interval", 0.2}, {"times", 1}});
  const int logsBefore = QDir(installation->ShowFolder()).entryList({"*.logdata"}).size();
  bool secondCallsMade = false;
  QTimer::singleShot(300, main, [&] {
    main->onSaveAndUploadButton();
    main->onSaveButton();
    main->GetLatestLogClicked_();
    secondCallsMade = true;
  });
  main->onSaveAndUploadButton();
  ASSERT_TRUE(secondCallsMade) << "the share returned before its reply arrived";
  ASSERT_NE(WaitForDialog("Share Complete"), nullptr);
  EXPECT_EQ(QDir(installation->ShowFolder()).entryList({"*.logdata"}).size(), logsBefore + 1);
  const QJsonArray records =
      QJsonDocument::fromJson(installation->SessionState("records")["raw"].toString().toUtf8()).array();
  auto requestsTo = [&](const QString& path) {
    return std::count_if(records.begin(), records.end(),
                         [&](const QJsonValue& record) { return record["path"].toString() == path; });
  };
  EXPECT_EQ(requestsTo("api/getavailablelogs"), 1);
  EXPECT_EQ(requestsTo("api/getlatestlog"), 0);
  EXPECT_EQ(requestsTo("api/sendchangelogbyversion"), 1);
}

TEST_F(ShellOnTheDemoShow, aCloseWhileAShareWaitsEndsTheProgramOnlyAfterTheShare) {
  if (!installation->HasWebService()) GTEST_SKIP() << "the fake web service is not running";
  installation->SetFault("api/getavailablelogs",
                         {{"mode", "trickle"}, {"chunk", 16}, {"interval", 0.2}, {"times", 1}});
  QTimer::singleShot(300, window, [this] { window->close(); });
  main->onSaveAndUploadButton();
  // "Share Complete" comes only after the service took the upload.
  EXPECT_NE(FindWindowWithTitle("Share Complete"), nullptr) << "the share went through whole";
  EXPECT_EQ(QDir(installation->ShowFolder()).entryList({"*-2.0.logdata"}).size(), 1);
  // No helper that runs an event loop of its own may come before this one: the
  // close that waited is queued now and ends every loop.
  QEventLoop loop;
  QTimer::singleShot(5000, &loop, [&loop] { loop.exit(7); });
  EXPECT_EQ(loop.exec(), 0) << "then the close ends the program";
}

TEST_F(ShellOnTheDemoShow, aServiceMessageIsShownAsTextNotMarkup) {
  if (!installation->HasWebService()) GTEST_SKIP() << "the fake web service is not running";
  installation->SetFault("api/getlatestlog",
                         {{"status", 404}, {"json", QJsonObject{{"message", "<b>No</b> logs"}}}});
  main->GetLatestLogClicked_();
  QObject* failed = WaitForDialog("Download Error");
  ASSERT_NE(failed, nullptr);
  const QString text = failed->property("text").toString();
  EXPECT_TRUE(text.contains("Get Latest Log Version Failed. &lt;b&gt;No&lt;/b&gt; logs")) << text.toStdString();
}

TEST_F(ShellOnTheDemoShow, closingDuringAFadeShutsThePlayerDownBeforeTheCallbackComes) {
  Emit("play");
  ASSERT_TRUE(WaitFor([&] { return player->GetIsPlaying(); }));
  main->Fade_(1000);
  std::weak_ptr<Interface> stillThere = player;
  player.reset();
  launcher.reset();  // the controller goes while the fade runs
  EXPECT_TRUE(stillThere.expired()) << "nothing keeps the player beyond its controller";
  QTest::qWait(2000);  // the fade's end would have come by now
}

// Closing with unsaved edits asks first; each answer is checked in a process of
// its own, since ending the event loop ends it for the rest of the process.
class UnsavedChangesOnClose : public ShellOnTheDemoShow {
 protected:
  QObject* Prompt() {
    main->GetEditModel()->SetNeedsSave(true);
    window->close();
    return WaitForDialog("Unsaved Changes", 5000);
  }
  // Runs an event loop until the program ends it (0) or the time is up (7).
  int RunUntilTheProgramEnds(std::function<void()> answer, int timeoutMs = 15000) {
    QEventLoop loop;
    QTimer::singleShot(0, answer);
    QTimer::singleShot(timeoutMs, &loop, [&loop] { loop.exit(7); });
    return loop.exec();
  }
  int LogCount() { return QDir(installation->ShowFolder()).entryList({"*.logdata"}).size(); }
};

TEST_F(UnsavedChangesOnClose, cancelKeepsTheProgramOpen) {
  QObject* prompt = Prompt();
  ASSERT_NE(prompt, nullptr);
  EXPECT_EQ(prompt->property("acceptButtonText").toString(), "Save and Close");
  EXPECT_EQ(prompt->property("cancelButtonText").toString(), "Close Without Saving");
  EXPECT_EQ(prompt->property("negateButtonText").toString(), "Cancel");
  const int logs = LogCount();
  EXPECT_EQ(RunUntilTheProgramEnds([prompt] { QMetaObject::invokeMethod(prompt, "negate"); }, 3000), 7);
  EXPECT_TRUE(window->isVisible());
  // A later ordinary save does not end the program either.
  EXPECT_EQ(RunUntilTheProgramEnds([this] { main->onSaveButton(); }, 3000), 7);
  EXPECT_EQ(LogCount(), logs + 1);
}

TEST_F(UnsavedChangesOnClose, closeWithoutSavingEndsTheProgramAndSavesNothing) {
  QObject* prompt = Prompt();
  ASSERT_NE(prompt, nullptr);
  const int logs = LogCount();
  EXPECT_EQ(RunUntilTheProgramEnds([prompt] { QMetaObject::invokeMethod(prompt, "cancel"); }), 0);
  EXPECT_EQ(LogCount(), logs);
}

TEST_F(UnsavedChangesOnClose, saveAndCloseSavesThenEndsTheProgram) {
  QObject* prompt = Prompt();
  ASSERT_NE(prompt, nullptr);
  const int logs = LogCount();
  EXPECT_EQ(RunUntilTheProgramEnds([prompt] { QMetaObject::invokeMethod(prompt, "accept"); }), 0);
  EXPECT_EQ(LogCount(), logs + 1);
}

TEST_F(ShellOnTheDemoShow, closingWithoutUnsavedChangesEndsAtOnce) {
  QEventLoop loop;
  QTimer::singleShot(0, window, [this] { window->close(); });
  QTimer::singleShot(5000, &loop, [&loop] { loop.exit(7); });
  EXPECT_EQ(loop.exec(), 0);
}

}  // namespace
