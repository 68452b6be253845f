// The main window answers through any OSC traffic: the program on the demo show,
// on an X display with a window manager (tools/lib/under-window-manager runs this
// program), with OSC datagrams sent over loopback UDP as a runaway desk sends them
// and keys typed through the X server as the operator types them.

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QQuickWindow>
#include <QSet>
#include <QSettings>
#include <QTimer>
#include <QUdpSocket>
#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <chrono>
#include <cstring>
#include <optional>
#include <thread>

#include "../support/ogg_writer.h"
#include "../support/udp_flood.h"
#include "../support/x_server_keyboard.h"
#include "support/recording.h"
#include "shell_on_demo_show_fixture.h"

using namespace shell_test;

namespace {

using Clock = std::chrono::steady_clock;

constexpr xcb_keysym_t kSpace = 0x20;

std::string OscString(const std::string& text) {
  std::string bytes = text;
  bytes.push_back('\0');
  while (bytes.size() % 4 != 0) bytes.push_back('\0');
  return bytes;
}

std::string VolumeDatagram(float decibels) {
  std::string bytes = OscString("/vell/volume") + OscString(",f");
  uint32_t word;
  std::memcpy(&word, &decibels, sizeof word);
  for (int shift = 24; shift >= 0; shift -= 8) bytes.push_back(char(word >> shift));
  return bytes;
}

// Milliseconds from `since` until the condition holds, looked at every millisecond
// on the calling thread (not the GUI thread); -1 when it does not within the time.
long long MillisecondsUntil(Clock::time_point since, const std::function<bool()>& condition, int timeoutMs) {
  while (!condition()) {
    if (Clock::now() - since > std::chrono::milliseconds(timeoutMs)) return -1;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - since).count();
}

// The longest wait between the beats of a 5 ms timer on the GUI thread: how long
// the window could not answer.
class GuiStallWatch {
 public:
  GuiStallWatch() {
    beat_.setTimerType(Qt::PreciseTimer);
    QObject::connect(&beat_, &QTimer::timeout, [this] { longest_ = std::max(longest_, sinceBeat_.restart()); });
    sinceBeat_.start();
    beat_.start(5);
  }
  qint64 LongestMs() const { return std::max(longest_, sinceBeat_.elapsed()); }

 private:
  QTimer beat_;
  QElapsedTimer sinceBeat_;
  qint64 longest_ = 0;
};

class OscFloodOnTheDesktop : public ShellOnTheDemoShow {
 protected:
  void SetUp() override {
    if (QGuiApplication::platformName() != "xcb")
      GTEST_SKIP() << "needs an X display (run through tools/lib/under-window-manager)";
    ShellOnTheDemoShow::SetUp();
    if (HasFatalFailure()) return;
    window->requestActivate();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window)) << "the keys go to the active window";
  }

  int FramesWhile(const std::function<void()>& wait) {
    std::atomic<int> frames{0};
    const auto counting = QObject::connect(
        window, &QQuickWindow::frameSwapped, window, [&frames] { ++frames; }, Qt::DirectConnection);
    wait();
    QObject::disconnect(counting);
    return frames.load();
  }

  void SendBurst(const std::vector<std::string>& datagrams) {
    QUdpSocket socket;
    for (const std::string& bytes : datagrams)
      ASSERT_EQ(
          socket.writeDatagram(bytes.data(), qint64(bytes.size()), QHostAddress::LocalHost, main->OscListenPort()),
          qint64(bytes.size()));
  }
};

TEST_F(OscFloodOnTheDesktop, duringAFloodOfVolumeCommandsFramesComeSpacePausesAndACommandAfterItActsAtOnce) {
  XServerKeyboard keyboard;
  ASSERT_TRUE(keyboard.Type(kSpace));
  ASSERT_TRUE(WaitFor([&] { return player->GetIsPlaying(); })) << "Space plays the stopped song";

  std::vector<std::string> levels;
  for (int db = -1; db >= -12; --db) levels.push_back(VolumeDatagram(float(db)));
  UdpFlood flood(main->OscListenPort(), levels, 50000, std::chrono::milliseconds(4500));
  QTest::qWait(500);

  // Frames while it plays under the flood, then Space typed from another thread
  // while the GUI thread goes on with its event loop.
  const int frames = FramesWhile([] { QTest::qWait(2000); });
  std::atomic<long long> pauseMs{-2};
  std::thread operatorHand([&] {
    const Clock::time_point pressed = Clock::now();
    if (!keyboard.Type(kSpace)) return;
    pauseMs = MillisecondsUntil(
        pressed, [&] { return player->GetIsPaused(); }, 10000);
  });
  QTest::qWait(2000);
  operatorHand.join();
  flood.Stop();

  // The desk's next command, once the flood has ended.
  std::atomic<long long> continueMs{-2};
  std::thread desk([&] {
    vell::osc::OscUdpClient client;
    const Clock::time_point sent = Clock::now();
    if (!client.Send("/vell/pause", QHostAddress::LocalHost, main->OscListenPort())) return;
    continueMs = MillisecondsUntil(
        sent, [&] { return player->GetIsPlaying() && !player->GetIsPaused(); }, 10000);
  });
  WaitFor([&] { return continueMs.load() != -2; }, 15000);
  desk.join();

  const std::string flooded =
      std::to_string(flood.Sent()) + " datagrams at " + std::to_string(static_cast<int>(flood.Rate())) + " a second";
  EXPECT_GT(flood.Rate(), 40000) << flooded;
  EXPECT_GE(frames, 20) << "frames in 2 s of " << flooded;
  EXPECT_GE(pauseMs.load(), 0) << "Space did not pause during " << flooded;
  EXPECT_LE(pauseMs.load(), 100) << "Space during " << flooded;
  EXPECT_GE(continueMs.load(), 0) << "/vell/pause did not continue after " << flooded;
  EXPECT_LE(continueMs.load(), 100) << "/vell/pause after " << flooded;
}

// The program plays into a null sink of the test's own, whose monitor the test
// records; song 3 may be made a long song first.
class OscDeskHeard : public OscFloodOnTheDesktop {
 protected:
  virtual bool LongSongThree() const { return false; }

  void BeforeLaunch() override {
    if (!player_test::SinkRecorder::Available()) GTEST_SKIP() << "no PulseAudio test server";
    sink = std::make_unique<player_test::PrivateSink>();
    QSettings settings(QDir(installation->DataFolder()).filePath("general_settings.vell"), QSettings::IniFormat);
    settings.setValue("defaultOutputDeviceString", QString::fromStdString(sink->name()));
    settings.sync();
    // About 20 minutes of audio: its decode takes seconds.
    if (LongSongThree())
      vell_test::WriteLongOggVorbis(QDir(installation->ShowFolder()).filePath("data/03-ballad.ogg").toStdString(),
                                    20LL * 60 * 16000);
  }
  void TearDown() override {
    OscFloodOnTheDesktop::TearDown();
    sink.reset();
  }

  // Whether the sink sounds during the next `ms` milliseconds.
  bool Heard(int ms = 700) {
    player_test::SinkRecorder recorder(sink->name());
    QTest::qWait(ms);
    return player_test::ToneLevel(recorder.Stop()) > 0.01;
  }
  bool Silent(int ms = 700) {
    player_test::SinkRecorder recorder(sink->name());
    QTest::qWait(ms);
    const std::vector<short> frames = recorder.Stop();
    return !frames.empty() && std::all_of(frames.begin(), frames.end(), [](short v) { return std::abs(v) < 30; });
  }

  // Sends the plays as one burst and waits until the last one's song plays from
  // near its start (`fromBar` is where the song stood before) and the window has
  // shown nothing else for 1.5 s; the time from the send until the window's event
  // loop first saw it so for good.
  long long MillisecondsToLastSong(const std::vector<std::string>& songs, int fromBar = 1) {
    const auto arrived = [&] {
      return Song() == songs.back() && player->GetIsPlaying() && (fromBar == 1 || Measure() < fromBar);
    };
    std::vector<std::string> datagrams;
    for (const std::string& song : songs) datagrams.push_back(OscString("/vell/song/" + song + "/play"));
    const Clock::time_point sent = Clock::now();
    std::optional<Clock::time_point> arrivedSince;
    QTimer watch;
    watch.setInterval(1);
    QObject::connect(&watch, &QTimer::timeout, [&] {
      if (!arrived())
        arrivedSince.reset();
      else if (!arrivedSince)
        arrivedSince = Clock::now();
    });
    watch.start();
    SendBurst(datagrams);
    const bool settled = WaitFor(
        [&] { return arrivedSince && Clock::now() - *arrivedSince > std::chrono::milliseconds(1500); }, 60000);
    EXPECT_TRUE(settled) << "song " << Song() << (player->GetIsPlaying() ? " plays" : " is stopped") << " at bar "
                         << Measure();
    return settled ? std::chrono::duration_cast<std::chrono::milliseconds>(*arrivedSince - sent).count() : 60000;
  }

  std::unique_ptr<player_test::PrivateSink> sink;
};

TEST_F(OscDeskHeard, aBurstOfAlternatingSongChangesEndsAtItsLastSongHeardWithinOneLoad) {
  // The longest of single changes to the songs the bursts end on.
  long long oneLoad = 0;
  for (const char* song : {"5", "2"}) oneLoad = std::max(oneLoad, MillisecondsToLastSong({song}));
  ASSERT_TRUE(Heard()) << "song 2 plays into the sink";
  JumpTo("3");  // song 2 plays from bar 3: a burst ending in it starts it afresh

  struct Case {
    const char* what;
    std::string first, second;  // alternated, 40 in all, the second last
    int fromBar;
  } cases[] = {
      {"between another song and the current one", "3", "2", 3},
      {"between two songs of which neither is current", "4", "5", 1},
  };
  for (const Case& c : cases) {
    std::vector<std::string> songs;
    for (int i = 0; i < 20; ++i) {
      songs.push_back(c.first);
      songs.push_back(c.second);
    }
    GuiStallWatch stall;
    const long long burst = MillisecondsToLastSong(songs, c.fromBar);
    // Read before the test starts its recorder, which waits on this thread for the
    // sound server (up to 150 ms seen on a busy machine): that is not the window's stall.
    const long long longestStall = stall.LongestMs();
    // One change's time, with room for a busy machine (change by change, the bursts
    // take 40 or 20 times as long).
    EXPECT_LE(burst, oneLoad * 2 + 500) << c.what << ": one song change took up to " << oneLoad << " ms";
    EXPECT_TRUE(Heard()) << c.what << ": song " << c.second << " is not heard";
    EXPECT_EQ(Song(), c.second) << c.what;
    EXPECT_LE(longestStall, std::max<long long>(oneLoad * 2 + 500, 1000)) << c.what;
  }
}

class OscDeskDuringALongSongLoad : public OscDeskHeard {
 protected:
  bool LongSongThree() const override { return true; }
};

TEST_F(OscDeskDuringALongSongLoad, aStopAmongAFloodOfVolumeStepsActsWhileTheSongLoads) {
  SendOsc("/vell/play");
  ASSERT_TRUE(WaitFor([&] { return player->GetIsPlaying(); })) << "the desk plays song 1";
  // Steps up and down, so that the level stays where it is.
  UdpFlood flood(main->OscListenPort(), {OscString("/vell/volumeup"), OscString("/vell/volumedown")}, 50000,
                 std::chrono::seconds(15));
  QTest::qWait(300);
  SendBurst({OscString("/vell/song/3/play"), OscString("/vell/stop")});
  const Clock::time_point sent = Clock::now();
  const bool stopped = WaitFor([&] { return Song() == "3" && !player->GetIsPlaying(); }, 14000);
  const long long stopMs = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - sent).count();
  const bool silent = stopped && Silent();
  const bool stillStopped = !player->GetIsPlaying();
  flood.Stop();

  const std::string flooded = std::to_string(flood.Sent()) + " steps at " +
                              std::to_string(static_cast<int>(flood.Rate())) + " a second";
  EXPECT_GT(flood.Rate(), 40000) << flooded;
  EXPECT_TRUE(stopped) << "the Stop sent after the change to the long song was lost among " << flooded << ": song "
                       << Song() << (player->GetIsPlaying() ? " plays" : " is stopped");
  EXPECT_TRUE(silent && stillStopped) << "the song sounds after the Stop (" << stopMs << " ms after it)";
  EXPECT_EQ(FindWindowWithTitle("OSC Commands Dropped"), nullptr) << "only steps were dropped";
}

TEST_F(OscFloodOnTheDesktop, transportDroppedWhileTheWindowIsHeldIsToldOnceByANoticeThatBlocksNothing) {
  // Marker jumps: transport, each of them kept while there is room.
  UdpFlood flood(main->OscListenPort(), {OscString("/vell/nextmarker"), OscString("/vell/prevmarker")}, 20000,
                 std::chrono::seconds(8));
  const auto holdWindow = [] { std::this_thread::sleep_for(std::chrono::milliseconds(600)); };
  QTest::qWait(200);
  holdWindow();  // some 12,000 commands come meanwhile
  QObject* notice = WaitForDialog("OSC Commands Dropped", 5000);
  ASSERT_NE(notice, nullptr) << "no notice after " << flood.Sent() << " commands";
  auto* text = qobject_cast<QQuickItem*>(Child(notice, "dialogMessage"));
  ASSERT_NE(text, nullptr);
  EXPECT_TRUE(text->property("text").toString().contains("/vell/nextmarker") ||
              text->property("text").toString().contains("/vell/prevmarker"))
      << text->property("text").toString().toStdString();
  EXPECT_EQ(text->property("textFormat").toInt(), 0) << "read as markup";  // Text.PlainText

  // More drops say nothing more, and the main window still takes the operator's keys.
  holdWindow();
  QTest::qWait(500);
  int notices = 0;
  for (QWindow* shown : QGuiApplication::allWindows())
    if (shown->isVisible() && shown->property("title").toString() == "OSC Commands Dropped") ++notices;
  EXPECT_EQ(notices, 1);
  window->requestActivate();
  ASSERT_TRUE(QTest::qWaitForWindowActive(window));
  XServerKeyboard keyboard;
  ASSERT_TRUE(keyboard.Type(kSpace));
  EXPECT_TRUE(WaitFor([&] { return player->GetIsPlaying(); }, 5000)) << "Space did not play beside the notice";
  flood.Stop();
}

// A desk that sends 200 commands a second for 10 s from before the program starts,
// four in ten of them song changes.
class OscDeskAtStartUp : public OscFloodOnTheDesktop {
 protected:
  void BeforeLaunch() override {
    vell::osc::OscSettings settings;
    settings.Read(QDir(installation->DataFolder()).filePath("osc_settings.vell").toStdString());
    std::vector<std::string> commands;
    for (const char* address :
         {"/vell/song/2/play", "/vell/volume", "/vell/song/3/play", "/vell/play", "/vell/song/4/play", "/vell/nextbar",
          "/vell/song/5/play", "/vell/volume", "/vell/stop", "/vell/prevbar"})
      commands.push_back(OscString(address));
    desk = std::make_unique<UdpFlood>(static_cast<unsigned short>(settings.listenPort), commands, 200,
                                      std::chrono::seconds(10));
    launched = Clock::now();
    // The main window's first frame that shows a song, looked for as soon as the
    // event loop first turns. The title that takes part in a frame is the one there
    // when the scene is synchronised (the GUI thread waits meanwhile).
    windowWatch.setInterval(1);
    QObject::connect(&windowWatch, &QTimer::timeout, [this] {
      for (QWindow* shown : QGuiApplication::allWindows()) {
        auto* quick = qobject_cast<QQuickWindow*>(shown);
        if (!quick || !quick->property("songTitle").isValid() || watched.contains(quick)) continue;
        watched.insert(quick);
        QObject::connect(
            quick, &QQuickWindow::afterSynchronizing, quick,
            [this, quick] {
              if (!quick->property("songTitle").toString().isEmpty()) titleSynced = true;
            },
            Qt::DirectConnection);
        QObject::connect(
            quick, &QQuickWindow::frameSwapped, quick,
            [this] {
              long long none = -1;
              if (titleSynced)
                firstFrameMs.compare_exchange_strong(
                    none, std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - launched).count());
            },
            Qt::DirectConnection);
      }
    });
    windowWatch.start();
  }
  void TearDown() override {
    windowWatch.stop();
    desk.reset();
    OscFloodOnTheDesktop::TearDown();
  }

  std::unique_ptr<UdpFlood> desk;
  Clock::time_point launched;
  QTimer windowWatch;
  QSet<QQuickWindow*> watched;
  std::atomic<bool> titleSynced{false};
  std::atomic<long long> firstFrameMs{-1};
};

TEST_F(OscDeskAtStartUp, aDeskSendingSongChangesFromTheStartDoesNotKeepTheFirstFrameFromComing) {
  EXPECT_GE(firstFrameMs.load(), 0) << "no frame showed the song";
  EXPECT_LE(firstFrameMs.load(), 10000) << "the first frame that shows the song, with " << desk->Sent()
                                        << " commands sent meanwhile";
  // The desk's last song stays current once it stops.
  desk->Stop();
  EXPECT_TRUE(WaitFor([&] { return !Song().empty() && Song() != "1"; }, 20000)) << "song " << Song();
}

}  // namespace
