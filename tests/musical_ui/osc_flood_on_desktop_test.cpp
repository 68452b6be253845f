// The main window answers through any OSC traffic: the program on the demo show,
// on an X display with a window manager (tools/lib/under-window-manager runs this
// program), with OSC datagrams sent over loopback UDP as a runaway desk sends them
// and keys typed through the X server as the operator types them.

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QQuickWindow>
#include <QSet>
#include <QTimer>
#include <QUdpSocket>
#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>

#include "../support/udp_flood.h"
#include "../support/x_server_keyboard.h"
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

  // Sends the song plays at once, as one burst, and waits until the last one's song
  // is current and the window has settled; returns how long the window stalled.
  qint64 StallOfSongPlays(const std::vector<std::string>& songs) {
    GuiStallWatch stall;
    std::vector<std::string> datagrams;
    for (const std::string& song : songs) datagrams.push_back(OscString("/vell/song/" + song + "/play"));
    SendBurst(datagrams);
    EXPECT_TRUE(WaitFor([&] { return Song() == songs.back() && player->GetIsPlaying(); }, 60000))
        << "song " << Song() << " is current";
    QTest::qWait(700);  // the window takes up the song
    return stall.LongestMs();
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

TEST_F(OscFloodOnTheDesktop, aBurstOfAlternatingSongChangesHoldsTheWindowNoLongerThanOneSongLoad) {
  const qint64 oneLoad = StallOfSongPlays({"2"});
  std::vector<std::string> alternating;
  for (int i = 0; i < 20; ++i) {
    alternating.push_back("3");
    alternating.push_back("4");
  }
  const qint64 burst = StallOfSongPlays(alternating);
  // One load and its take-up, with room for a busy machine.
  EXPECT_LE(burst, oneLoad * 3 / 2 + 200) << "one song load held the window " << oneLoad << " ms";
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
