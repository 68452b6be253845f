// The sound server goes away under the real program on the demo show: a request
// that then fails in the audio engine reaches the operator as what was asked and
// the step that failed, without the engine's source file and line, which go to
// standard error; a desk that keeps pressing Play meanwhile never holds the window
// or OSC, and playing goes on once the server is back.

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QRegularExpression>
#include <QTimer>
#include <QWindow>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

#include "../support/silent_sound_server.h"
#include "../support/stderr_capture.h"
#include "shell_on_demo_show_fixture.h"
#include "support/own_sound_server.h"

using namespace shell_test;

namespace {

class SoundServerGoneOnTheDemoShow : public ShellOnTheDemoShow {
 protected:
  void BeforeLaunch() override {
    if (!player_test::OwnSoundServer::Available()) GTEST_SKIP() << "needs pulseaudio and parec";
    server = std::make_unique<player_test::OwnSoundServer>("vell_gone_sink_" + std::to_string(getpid()));
    ASSERT_TRUE(server->Start()) << "the test's own sound server did not start";
  }
  void TearDown() override {
    ShellOnTheDemoShow::TearDown();
    server.reset();
  }

  // The open "Playback Error" dialog's message, once it shows; closes it.
  QString TakePlaybackError() {
    QObject* dialog = WaitForDialog("Playback Error", 10000);
    if (!dialog) return QStringLiteral("<no dialog>");
    const QString text = dialog->property("text").toString();
    QMetaObject::invokeMethod(dialog, "close");
    WaitFor([&] { return FindWindowWithTitle("Playback Error") == nullptr; });
    return text;
  }

  std::unique_ptr<player_test::OwnSoundServer> server;
};

TEST_F(SoundServerGoneOnTheDemoShow, aRequestThatFailsInTheEngineNamesWhatWasAskedAndTheStepNotTheSourceLine) {
  Click(window, Child(window, "playButton"));
  ASSERT_TRUE(WaitFor([&] { return player->GetIsPlaying(); }));
  server->Kill();
  EXPECT_EQ(TakePlaybackError(), "<qt>Unrecoverable error in audio.</qt>") << "the player's own text stays";

  const struct {
    const char* way;
    std::function<void()> ask;
  } requests[] = {
      {"the Play button", [this] { Click(window, Child(window, "playButton")); }},
      {"Space",
       [this] {
         window->requestActivate();
         ASSERT_TRUE(QTest::qWaitForWindowActive(window));
         QTest::keyClick(window, Qt::Key_Space);
       }},
      {"OSC /vell/play", [this] { SendOsc("/vell/play"); }},
  };
  // Told as the Play's failure whether the new connection fails within the
  // Play's short wait for it (a server that is gone: at once, or late on a
  // loaded machine) or only after the Play returned (a server that takes the
  // connection and says nothing, given up after the connection bound).
  SilentSoundServer silent;
  const std::string gone = server->Address();
  for (const bool answersNothing : {false, true}) {
    if (answersNothing) setenv("PULSE_SERVER", silent.Address().c_str(), 1);
    for (const auto& request : requests) {
      SCOPED_TRACE(std::string(request.way) + (answersNothing ? ", a server that answers nothing" : ", no server"));
      // Past the short hold-off after a try that failed, so that this Play tries.
      QTest::qWait(300);
      StderrCapture standardError;
      request.ask();
      const QString shown = TakePlaybackError();
      const std::string trace = standardError.Text();
      EXPECT_TRUE(QRegularExpression(R"(^<qt>Play failed: [a-z][a-z ]+ \(error -?\d+\)\.</qt>$)")
                      .match(shown)
                      .hasMatch())
          << shown.toStdString();
      EXPECT_FALSE(shown.contains(" line ")) << shown.toStdString();
      EXPECT_TRUE(QRegularExpression(R"(Play failed: \S+\.cpp line \d+: Error -?\d+ )")
                      .match(QString::fromStdString(trace))
                      .hasMatch())
          << "the engine's whole text goes to standard error:\n"
          << trace;
      EXPECT_FALSE(player->GetIsPlaying());
    }
  }
  setenv("PULSE_SERVER", gone.c_str(), 1);
}

// A desk sends /vell/play five times a second for 20 s while the server is away,
// each followed by a volume change whose arrival tells when OSC was read. Every
// Play fails without holding the GUI thread, and the first Play more than a
// second after the server is back plays on. A Play that waited on the server held
// the window about 0.4 s each time, so every press stalled it and OSC fell further
// behind; a loaded machine may hold the odd turn of the event loop by itself, so
// a few stalls over 100 ms are allowed where a waiting Play makes one per press.
TEST_F(SoundServerGoneOnTheDemoShow, aDeskPressingPlayWithoutAServerNeverHoldsTheWindowAndPlaysOnOnceItIsBack) {
  using namespace std::chrono_literals;
  Click(window, Child(window, "playButton"));
  ASSERT_TRUE(WaitFor([&] { return player->GetIsPlaying(); }));
  server->Kill();
  EXPECT_EQ(TakePlaybackError(), "<qt>Unrecoverable error in audio.</qt>");

  // The GUI thread's stalls over 100 ms, from a 10-ms timer on it.
  std::vector<double> stallsMs;
  QElapsedTimer sinceTick;
  QTimer ticker;
  ticker.setInterval(10);
  QObject::connect(&ticker, &QTimer::timeout, [&] {
    const double gapMs = sinceTick.nsecsElapsed() / 1e6;
    if (gapMs > 100) stallsMs.push_back(gapMs);
    sinceTick.restart();
  });
  const quint16 port = main->OscListenPort();
  std::vector<double> answersMs;
  std::atomic<bool> deskDone{false};
  std::thread desk([&] {
    vell::osc::OscUdpClient client;
    for (int press = 0; press < 100; ++press) {
      const auto at = std::chrono::steady_clock::now();
      const int decibels = -1 - press % 10;
      client.Send("/vell/play", QHostAddress::LocalHost, port);
      client.Send(QString("/vell/volume %1").arg(decibels), QHostAddress::LocalHost, port);
      const double gain = std::pow(10.0, decibels / 20.0);
      while (std::abs(player->GetVolume() - gain) > 1e-3 && std::chrono::steady_clock::now() - at < 5s)
        std::this_thread::sleep_for(1ms);
      answersMs.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - at).count());
      std::this_thread::sleep_until(at + 200ms);
    }
    deskDone = true;
  });
  sinceTick.start();
  ticker.start();
  const bool finished = WaitFor([&] { return deskDone.load(); }, 120000);
  ticker.stop();
  desk.join();
  ASSERT_TRUE(finished);
  EXPECT_LE(stallsMs.size(), 3u) << "the window was held while Play had no server, " << stallsMs.size()
                                 << " times over 100 ms of " << answersMs.size() << " presses";
  std::vector<double> sortedAnswers = answersMs;
  std::sort(sortedAnswers.begin(), sortedAnswers.end());
  const double slowest = sortedAnswers.back();
  const double ninetyFifth = sortedAnswers[sortedAnswers.size() * 95 / 100];
  EXPECT_LT(ninetyFifth, 100) << "OSC was read late: 95 % of the presses within " << ninetyFifth << " ms";
  EXPECT_LT(slowest, 1000) << "OSC fell behind: the slowest press was read after " << slowest << " ms";
  EXPECT_FALSE(player->GetIsPlaying());

  ASSERT_TRUE(server->Start()) << "the test's own sound server did not start again";
  const auto back = std::chrono::steady_clock::now();
  WaitFor([&] { return std::chrono::steady_clock::now() - back > 1100ms; }, 2000);
  const unsigned kept = player->GetTickIndex();
  SendOsc("/vell/play");
  EXPECT_TRUE(WaitFor([&] { return player->GetIsPlaying() && player->GetTickIndex() > kept + 480; }, 10000))
      << "the first Play after the server came back did not play on";
}

}  // namespace
