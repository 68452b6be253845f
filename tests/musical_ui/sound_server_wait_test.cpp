// The real program (see driven_program.h) on a sound server that does not
// serve it: one that accepts the connection and never answers, one that is gone
// and comes back a moment after a failed Play, and one that stalls while a song
// plays. Whatever the server does, the window is never held up waiting for it.

#include <gtest/gtest.h>


#include <iostream>

#include <signal.h>
#include <unistd.h>

#include "../support/silent_sound_server.h"
#include "driven_program.h"
#include "support/own_sound_server.h"

using namespace driven_program;

namespace {

// ---- the scripts, inside the program's process ------------------------------

constexpr int kLongestHoldMs = 100;

// Presses Play and returns how long the window's thread was held by it.
double TimedPlay(QQuickWindow* window) {
  QElapsedTimer held;
  held.start();
  Press(window, "play");
  return static_cast<double>(held.nsecsElapsed()) / 1e6;
}

// The real server again, as the operator's restart of it brings back.
void ServerBack() { qputenv("PULSE_SERVER", qgetenv("VELL_REAL_PULSE_SERVER")); }

QWindow* Notice() { return VisibleDialog(QString::fromUtf8("Waiting for the sound server\u2026")); }

// Closes the message windows whose heading starts so (a repeated message counts
// itself in its heading), so that the next one opens anew.
void CloseMessages(const QString& heading) {
  for (QWindow* window : QGuiApplication::allWindows())
    if (window->isVisible() && Heading(window).startsWith(heading)) window->close();
}

// Signals the processes of the sound server the test started for this program.
void SignalServer(int signal) {
  for (const QString& pid : qEnvironmentVariable("VELL_SERVER_PIDS").split(' ', Qt::SkipEmptyParts))
    kill(pid.toInt(), signal);
}

const std::map<std::string, Script> scripts = {
    {"opens",
     [] {
       if (QQuickWindow* window = OpenedShow()) CloseMainWindow(window);
     }},
    {"server does not answer",
     [] {
       QQuickWindow* window = OpenedShow();
       if (!window) return;
       // The start's own try gives up on the server after the start: the operator is told then.
       if (WaitFor([] { return PlaybackErrors() > 0; }, 5000)) {
         facts.Set("toldAfterMs", static_cast<double>(sinceStart.elapsed()));
         facts.Set("startMessage", counter->lastMessage["Playback Error"]);
       }
       CloseMessages("Playback Error");
       // Plays far enough apart that each one may try the server again, and one at
       // once after another.
       const int before = PlaybackErrors();
       QJsonArray holds;
       for (int wait : {0, 400, 400, 50}) {
         QTest::qWait(wait);
         holds.append(TimedPlay(window));
       }
       // Each Play fails at once or, while a try is under way, once that try gives up.
       QTest::qWait(2500);
       WaitFor([&] { return PlaybackErrors() > before; }, 5000);
       facts.Set("playHoldsMs", holds);
       facts.Set("playMessage", counter->lastMessage["Playback Error"]);
       CloseMessages("Playback Error");
       ServerBack();
       QTest::qWait(300);
       const int beforeBack = PlaybackErrors();
       facts.Set("heard", PlayAndHear(window));
       facts.Set("errorsWhenBack", PlaybackErrors() - beforeBack);
       facts.Set("messageWhenBack", counter->lastMessage["Playback Error"]);
       CloseMainWindow(window);
     }},
    {"server back",
     [] {
       QQuickWindow* window = OpenedShow();
       if (!window) return;
       // Past any hold-off the start's own failed try left: this Play tries the server.
       QTest::qWait(1100);
       QElapsedTimer sincePlay;
       sincePlay.start();
       const QString startBar = window->property("measure").toString();
       Press(window, "play");
       if (WaitFor([] { return Notice() != nullptr; }, 3000))
         facts.Set("noticeAfterMs", static_cast<double>(sincePlay.elapsed()));
       // The server answers again 2 s after the Play, as a restart of it takes
       // that long; the operator presses nothing more.
       QTest::qWait(std::max<int>(0, 2000 - static_cast<int>(sincePlay.elapsed())));
       facts.Set("errorsBeforeBack", PlaybackErrors());
       ServerBack();
       QTemporaryDir recording;
       vell_audio_test::SinkRecorder recorder(vell_audio_test::TestSink(), recording.filePath("heard.raw").toStdString(),
                                              48000, 2);
       const bool moved = WaitFor([&] { return window->property("measure").toString() != startBar; }, 8000);
       QTest::qWait(500);
       const std::vector<short> samples = recorder.Stop();
       double sum = 0;
       for (short sample : samples) sum += double(sample) * sample;
       facts.Set("heard", moved && !samples.empty() && std::sqrt(sum / double(samples.size())) > 100.0);
       facts.Set("noticeWhileHeard", Notice() != nullptr);
       facts.Set("errors", PlaybackErrors());
       Press(window, "stop");
       CloseMainWindow(window);
     }},
    {"stall",
     [] {
       QQuickWindow* window = OpenedShow();
       if (!window) return;
       const QString startBar = window->property("measure").toString();
       Press(window, "play");
       if (!WaitFor([&] { return window->property("measure").toString() != startBar; }, 8000)) return;
       QTest::qWait(1000);
       QElapsedTimer stalled;
       stalled.start();
       SignalServer(SIGSTOP);
       QWindow* notice = nullptr;
       if (WaitFor([&] { return (notice = Notice()) != nullptr; }, 10000)) {
         facts.Set("noticeAfterMs", static_cast<double>(stalled.elapsed()));
         facts.Set("noticeModal", notice->modality() != Qt::NonModal);
         facts.Set("noticeTakesKeys", !(notice->flags() & Qt::WindowDoesNotAcceptFocus));
         auto* message = notice->findChild<QQuickItem*>("dialogMessage");
         facts.Set("noticeMessage", message ? message->property("text").toString() : QString());
       }
       QTest::qWait(std::max<int>(0, 5000 - static_cast<int>(stalled.elapsed())));
       const QString heldBar = window->property("measure").toString();
       QElapsedTimer resumed;
       resumed.start();
       SignalServer(SIGCONT);
       if (WaitFor([] { return Notice() == nullptr; }, 10000))
         facts.Set("noticeClosedAfterMs", static_cast<double>(resumed.elapsed()));
       facts.Set("wentOn", WaitFor([&] { return window->property("measure").toString() != heldBar; }, 5000));
       facts.Set("errors", PlaybackErrors());
       Press(window, "stop");
       CloseMainWindow(window);
     }},
    {"long stall",
     [] {
       QQuickWindow* window = OpenedShow();
       if (!window) return;
       const QString startBar = window->property("measure").toString();
       Press(window, "play");
       if (!WaitFor([&] { return window->property("measure").toString() != startBar; }, 8000)) return;
       QTest::qWait(1000);
       QElapsedTimer stalled;
       stalled.start();
       SignalServer(SIGSTOP);
       if (!WaitFor([] { return Notice() != nullptr; }, 10000)) return;
       facts.Set("noticeAfterMs", static_cast<double>(stalled.elapsed()));
       // Until the program gives playback up, or the server goes on at 40 s.
       WaitFor([] { return Notice() == nullptr || PlaybackErrors() > 0; }, 40000 - static_cast<int>(stalled.elapsed()));
       if (Notice() == nullptr) {
         facts.Set("noticeClosedAfterMs", static_cast<double>(stalled.elapsed()));
         // A message that goes with the close comes right after it.
         WaitFor([] { return PlaybackErrors() > 0; }, 2000);
       }
       if (PlaybackErrors() > 0) {
         facts.Set("toldAfterMs", static_cast<double>(stalled.elapsed()));
         facts.Set("message", counter->lastMessage["Playback Error"]);
         // Told while the notice was still open would be two windows saying two things.
         WaitFor([] { return Notice() == nullptr; }, 2000);
         facts.Set("noticeOpenWithMessage", Notice() != nullptr);
       }
       QTest::qWait(std::max<int>(0, 40000 - static_cast<int>(stalled.elapsed())));
       SignalServer(SIGCONT);
       QTest::qWait(3000);
       facts.Set("errors", PlaybackErrors());
       CloseMessages("Playback Error");
       facts.Set("heard", PlayAndHear(window));
       CloseMainWindow(window);
     }},
};

// ---- the tests ------------------------------------------------------------------

class SoundServerWait : public ::testing::Test {
 protected:
  using Run = ProgramRun;
  static void SetUpTestSuite() { installation = new Installation(); }
  static void TearDownTestSuite() {
    delete installation;
    installation = nullptr;
  }
  static Run Start(const char* script, const QStringList& environment) {
    return RunDriven(*installation, [](const QString&, const QString&) {}, script, environment);
  }
  static QString Text(const Run& run, const char* key) { return run.facts[key].toString(); }

  // Runs a script that stops the test's own sound server (its processes in
  // VELL_SERVER_PIDS) while a song plays; the server goes on afterwards whatever
  // became of the script. Fails the test where no notice said the stall.
  static Run RunThroughAStall(const char* script) {
    player_test::OwnSoundServer server(vell_audio_test::TestSink().empty() ? "vell_test_sink"
                                                                           : vell_audio_test::TestSink());
    if (!server.Start()) {
      ADD_FAILURE() << "the test's own sound server did not start";
      return {};
    }
    QStringList pids;
    for (pid_t pid : server.ServingProcesses()) pids << QString::number(pid);
    const Run run = Start(script, {"VELL_SERVER_PIDS=" + pids.join(' ')});
    server.Resume();
    EXPECT_EQ(run.exitCode, 0) << run.standardError.right(4000).toStdString();
    EXPECT_TRUE(run.facts.contains("noticeAfterMs")) << "no notice said the stall\n"
                                                     << run.standardError.right(4000).toStdString();
    return run;
  }
  static Installation* installation;
};
Installation* SoundServerWait::installation = nullptr;

// No autospawn: the library would otherwise start a server of its own where none answers.
QStringList WithoutAutospawn(const QTemporaryDir& folder, const QString& server) {
  QFile config(folder.filePath("client.conf"));
  if (config.open(QIODevice::WriteOnly)) config.write("autospawn = no\n");
  return {"PULSE_SERVER=" + server, "PULSE_CLIENTCONFIG=" + config.fileName()};
}

// A server that takes the connection and says nothing opens the show as fast as
// no server at all, says so at the start, and holds no Play.
TEST_F(SoundServerWait, aServerThatNeverAnswersHoldsNeitherTheStartNorAnyPlay) {
  if (vell_audio_test::TestSink().empty()) GTEST_SKIP() << "no test sound server";
  QTemporaryDir folder;
  SilentSoundServer silent;
  const Run refused = Start("opens", WithoutAutospawn(folder, "unix:" + folder.filePath("no-server")));
  const Run hung = Start("server does not answer", WithoutAutospawn(folder, QString::fromStdString(silent.Address())));
  EXPECT_EQ(hung.exitCode, 0) << hung.standardError.right(4000).toStdString();
  ASSERT_TRUE(refused.facts.contains("firstFrameMs")) << refused.standardError.right(4000).toStdString();
  ASSERT_TRUE(hung.facts.contains("firstFrameMs")) << hung.standardError.right(4000).toStdString();
  const double refusedFrame = refused.facts["firstFrameMs"].toDouble();
  const double hungFrame = hung.facts["firstFrameMs"].toDouble();
  EXPECT_LT(hungFrame, refusedFrame + 1000) << "first frame " << hungFrame << " ms against " << refusedFrame
                                            << " ms without a server";
  // Said once the start's try gave up on the server, a moment after the first frame.
  EXPECT_TRUE(Text(hung, "startMessage").contains("does not answer")) << Text(hung, "startMessage").toStdString();
  EXPECT_LT(hung.facts["toldAfterMs"].toDouble(), hungFrame + 5000);
  const QJsonArray holds = hung.facts["playHoldsMs"].toArray();
  ASSERT_EQ(holds.size(), 4) << hung.standardError.right(4000).toStdString();
  std::cout << "first frame " << hungFrame << " ms (without a server " << refusedFrame << " ms); Plays held the window";
  for (const auto& hold : holds) std::cout << " " << hold.toDouble() << " ms";
  std::cout << std::endl;
  for (const auto& hold : holds) EXPECT_LT(hold.toDouble(), kLongestHoldMs) << "a Play held the window";
  EXPECT_TRUE(Text(hung, "playMessage").contains("does not answer")) << Text(hung, "playMessage").toStdString();
  EXPECT_EQ(hung.facts["errorsWhenBack"].toInt(), 0) << Text(hung, "messageWhenBack").toStdString();
  EXPECT_TRUE(hung.facts["heard"].toBool()) << "Play plays once the server answers\n"
                                            << hung.standardError.right(4000).toStdString();
}

// A Play made while the server is away (being restarted) says at once that it
// waits for the server, and plays once the server answers 2 s later, with no
// error; the notice closes once it plays.
TEST_F(SoundServerWait, aPlayWithoutAServerWaitsForItSaysSoAndPlaysOnceItIsBack) {
  if (vell_audio_test::TestSink().empty()) GTEST_SKIP() << "no test sound server";
  QTemporaryDir folder;
  const Run run = Start("server back", WithoutAutospawn(folder, "unix:" + folder.filePath("no-server")));
  EXPECT_EQ(run.exitCode, 0) << run.standardError.right(4000).toStdString();
  ASSERT_TRUE(run.facts.contains("noticeAfterMs")) << "the Play's wait for the server was not said\n"
                                                   << run.standardError.right(4000).toStdString();
  EXPECT_LT(run.facts["noticeAfterMs"].toDouble(), 1000) << "the Play's wait was said late";
  EXPECT_EQ(run.facts["errorsBeforeBack"].toInt(), 0) << "the Play failed before the server was back";
  EXPECT_TRUE(run.facts["heard"].toBool()) << "the Play was not heard once the server was back\n"
                                           << run.standardError.right(4000).toStdString();
  EXPECT_EQ(run.facts["errors"].toInt(), 0) << run.standardError.right(4000).toStdString();
  EXPECT_FALSE(run.facts["noticeWhileHeard"].toBool()) << "the notice stayed open while the Play played";
}

// The server stalls for five seconds while a song plays: a notice that blocks
// nothing says the program waits for it, and closes once the song goes on.
TEST_F(SoundServerWait, aStallIsSaidWithoutBlockingAndUnsaidWhenSoundFlowsAgain) {
  if (!player_test::OwnSoundServer::Available()) GTEST_FAIL() << "needs the sound server's programs and parec";
  const Run run = RunThroughAStall("stall");
  if (HasFailure()) return;
  // From the first silent second on (the server may have last taken audio a timing update before the stall).
  EXPECT_GE(run.facts["noticeAfterMs"].toDouble(), 900);
  EXPECT_LT(run.facts["noticeAfterMs"].toDouble(), 3000);
  EXPECT_FALSE(run.facts["noticeModal"].toBool()) << "the notice blocks the main window";
  EXPECT_FALSE(run.facts["noticeTakesKeys"].toBool()) << "the notice takes the main window's keys";
  ASSERT_TRUE(run.facts.contains("noticeClosedAfterMs")) << "the notice stayed once sound flowed again";
  EXPECT_LT(run.facts["noticeClosedAfterMs"].toDouble(), 3000);
  EXPECT_TRUE(run.facts["wentOn"].toBool()) << "the song did not go on once the server did";
  EXPECT_EQ(run.facts["errors"].toInt(), 0) << "a stall that ends is no error";
}

// The server stalls for 40 s, past the time the client library waits for an
// answer: the program gives playback up while the server is still stopped. The
// waiting notice stays open until then and closes as the operator is told, once,
// what happened and that Play goes on once the server answers; it does.
TEST_F(SoundServerWait, aStallThatOutlastsTheConnectionIsToldOnceAsItIs) {
  if (!player_test::OwnSoundServer::Available()) GTEST_FAIL() << "needs the sound server's programs and parec";
  const Run run = RunThroughAStall("long stall");
  if (HasFailure()) return;
  std::cout << "notice at " << run.facts["noticeAfterMs"].toDouble() << " ms, closed at "
            << run.facts["noticeClosedAfterMs"].toDouble() << " ms, told at " << run.facts["toldAfterMs"].toDouble()
            << " ms: " << Text(run, "message").toStdString() << std::endl;
  if (run.facts.contains("toldAfterMs")) {
    // Given up: the notice was open until then, and closed with the message.
    EXPECT_FALSE(run.facts.contains("noticeClosedAfterMs") &&
                 run.facts["noticeClosedAfterMs"].toDouble() < run.facts["toldAfterMs"].toDouble() - 1000)
        << "the notice closed while nothing played";
    EXPECT_FALSE(run.facts["noticeOpenWithMessage"].toBool()) << "the notice stayed open beside the message";
    const QString message = Text(run, "message");
    EXPECT_TRUE(message.contains("stopped answering")) << message.toStdString();
    EXPECT_TRUE(message.contains("Play")) << message.toStdString();
    EXPECT_FALSE(message.contains("Unrecoverable")) << message.toStdString();
    EXPECT_EQ(run.facts["errors"].toInt(), 1) << "told more than once";
  } else {
    // Played on by itself: the notice stayed open until then.
    EXPECT_FALSE(run.facts.contains("noticeClosedAfterMs")) << "the notice closed while the server was stopped";
    EXPECT_EQ(run.facts["errors"].toInt(), 0);
  }
  EXPECT_TRUE(run.facts["heard"].toBool()) << "Play was not heard once the server answered again\n"
                                           << run.standardError.right(4000).toStdString();
}

}  // namespace

int main(int argc, char** argv) { return DrivenTestMain(argc, argv, scripts); }
