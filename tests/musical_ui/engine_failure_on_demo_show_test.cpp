// The sound server goes away under the real program on the demo show: a request
// that then fails in the audio engine reaches the operator as what was asked and
// the step that failed, without the engine's source file and line, which go to
// standard error.

#include <gtest/gtest.h>

#include <QRegularExpression>
#include <QWindow>

#include <functional>
#include <memory>
#include <string>

#include <unistd.h>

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
  for (const auto& request : requests) {
    SCOPED_TRACE(request.way);
    StderrCapture standardError;
    request.ask();
    const QString shown = TakePlaybackError();
    const std::string trace = standardError.Text();
    EXPECT_TRUE(QRegularExpression(R"(^<qt>Play failed: [a-z][a-z ]+ \(error -?\d+\)\.</qt>$)").match(shown).hasMatch())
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

}  // namespace
