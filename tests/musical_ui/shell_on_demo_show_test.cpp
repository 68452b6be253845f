// The real launcher and main controller on the demo show, offscreen, playing
// into the test's null sink, with OSC on a real UDP port and the edit log
// shared through the local fake web service.

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QHostAddress>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPointer>
#include <QRegularExpression>
#include <QTimer>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTextDocumentFragment>
#include <QUdpSocket>

#include <algorithm>
#include <cmath>
#include <ctime>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "../support/stderr_capture.h"
#include "arbor_deck_player_factory.h"
#include "changelog_manager_controller.h"
#include "cl/change_log.h"
#include "cl/editor.h"
#include "cl/events.h"
#include "cl/records.h"
#include "edit_model.h"
#include "fresh_timeline.h"
#include "launcher.h"
#include "musical_main_controller.h"
#include "notify/event_observer.h"
#include "osc_udp_client.h"
#include "qml_window.h"
#include "quick_item_helpers.h"
#include "shell_environment.h"
#include "shell_on_demo_show_fixture.h"
#include "show_manager.h"
#include "support/recording.h"
#include "vell_player/interface.h"

using namespace shell_test;

namespace {

// The demo show with what the transport tests need: the transport bar as the
// window shows it after a stop, and a null sink of the test's own to hear.
class TransportOnTheDemoShow : public ShellOnTheDemoShow {
 protected:
  bool TransportShowsStopped() {
    return !Transport("stopToggled").toBool() && !Transport("pauseEnabled").toBool() &&
           !Transport("pauseToggled").toBool() && !Transport("fadeEnabled").toBool();
  }
  void PlayIntoAPrivateSink() {
    if (!player_test::SinkRecorder::Available()) GTEST_SKIP() << "no PulseAudio test sink (run through tools/test)";
    sink = std::make_unique<player_test::PrivateSink>();
    player->SetOutputDeviceUid(sink->name().c_str());
  }
  // The loudest sample the sink played over the next `milliseconds`.
  int PeakHeardFor(int milliseconds) {
    player_test::SinkRecorder recorder(sink->name());
    QTest::qWait(milliseconds);
    int peak = 0;
    for (short sample : recorder.Stop()) peak = std::max(peak, std::abs(int(sample)));
    return peak;
  }
  static constexpr int kSilence = 33;  // -60 dBFS

  std::unique_ptr<player_test::PrivateSink> sink;
};

TEST_F(ShellOnTheDemoShow, opensOnTheShowWithTitleArtworkScoreAndBanner) {
  EXPECT_EQ(Window("title").toString(), "Arbor|Deck - Demo Show - Brindlewick Players");
  EXPECT_TRUE(Window("albumArtImageUrl").toUrl().toLocalFile().endsWith("AlbumArtwork.jpg"));
  QObject* art = Window("albumArtImageControl").value<QObject*>();
  EXPECT_TRUE(art->property("visible").toBool());
  EXPECT_TRUE(WaitFor([&] { return art->property("status").toInt() == 1; }));
  // The score's pages are listed on a thread of their own once the window is up.
  QObject* score = Window("scoreControl").value<QObject*>();
  EXPECT_TRUE(WaitFor([&] { return score->property("imageListModel").toStringList().size() > 1; }, 10000));
  EXPECT_EQ(score->property("scoreMessage").toString(), "");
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

// Whatever stops the output, the transport bar shows it stopped: its Pause is
// disabled (a click on it starts nothing) and Space still starts playback.
TEST_F(TransportOnTheDemoShow, nextWhilePlayingOrTheEndOfAFadeLeavesSilenceAndAStoppedTransport) {
  PlayIntoAPrivateSink();
  if (IsSkipped()) return;
  const std::pair<const char*, std::function<void()>> stops[] = {
      {"Next while playing", [this] { Click(window, Child(window, "nextButton")); }},
      {"a one-second fade to its end",
       [this] {
         QObject* fade = Child(window, "fadeButton");
         QTest::mousePress(window, Qt::LeftButton, Qt::NoModifier, Centre(fade));
         ASSERT_TRUE(WaitFor([&] { return Child(window, "fadeTimeMenu")->property("opened").toBool(); }, 2000));
         QTest::mouseRelease(window, Qt::LeftButton, Qt::NoModifier, Centre(fade));
         QMetaObject::invokeMethod(Child(window, "fadeSeconds1"), "trigger");
       }},
  };
  for (const auto& [way, stop] : stops) {
    SCOPED_TRACE(way);
    const std::string song = Song();
    Click(window, Child(window, "playButton"));
    ASSERT_TRUE(WaitFor([&] { return Transport("pauseEnabled").toBool() && Transport("fadeEnabled").toBool(); }));
    EXPECT_GT(PeakHeardFor(400), 1000) << "the song is heard";
    stop();
    ASSERT_TRUE(WaitFor([&] { return Song() != song; }, 20000)) << "the next song is cued";
    EXPECT_TRUE(WaitFor([&] { return TransportShowsStopped(); }, 3000));
    Click(window, Child(window, "pauseButton"));
    EXPECT_LT(PeakHeardFor(800), kSilence) << "nothing plays after the stop, Pause included";
    EXPECT_FALSE(player->GetIsPlaying());
    EXPECT_TRUE(TransportShowsStopped());

    QTest::keyClick(window, Qt::Key_Space);  // Play/Pause starts from a stop
    EXPECT_TRUE(WaitFor([&] { return Transport("stopToggled").toBool() && player->GetIsPlaying(); }));
    EXPECT_GT(PeakHeardFor(400), 1000) << "the cued song is heard";
    QTest::keyClick(window, Qt::Key_Space, Qt::ShiftModifier);
    ASSERT_TRUE(WaitFor([&] { return TransportShowsStopped(); }));
  }
}

// A fade-out made on a song marked attacca with 1 to 3.1 s of it left: the song runs on
// into the next while the fade goes down (or not quite), and the fade's end cues the
// faded song's successor at its start, stopped; never the song after that one. With
// more left the fade ends before the song's end, and the same song is cued.
TEST_F(TransportOnTheDemoShow, aFadeOutOverARunOnCuesTheFadedSongsSuccessor) {
  PlayIntoAPrivateSink();
  if (IsSkipped()) return;
  QSignalSpy completed(main, SIGNAL(FadeComplete(bool)));
  player->SetAttacca("1", 1);
  // The playhead's ticks a second in the first song, as it plays.
  Click(window, Child(window, "playButton"));
  ASSERT_TRUE(WaitFor([&] { return player->GetIsPlaying(); }));
  QTest::qWait(500);
  QElapsedTimer clock;
  clock.start();
  const double firstTick = player->GetTickIndex();
  QTest::qWait(1500);
  const double ticksPerSecond = (player->GetTickIndex() - firstTick) / (static_cast<double>(clock.elapsed()) / 1000.0);
  Click(window, Child(window, "stopButton"));
  ASSERT_GT(ticksPerSecond, 100.0);
  for (const double left : {1.0, 2.0, 2.9, 3.1, 5.0}) {
    SCOPED_TRACE("seconds left when the fade began: " + std::to_string(left));
    player->LoadSong("1");
    ASSERT_TRUE(WaitFor([&] { return Song() == "1" && TransportShowsStopped(); }));
    player->Seek(100000000);  // held at the song's end
    const double end = player->GetTickIndex();
    player->Seek(static_cast<unsigned>(end - (left + 1.5) * ticksPerSecond));
    Click(window, Child(window, "playButton"));
    ASSERT_TRUE(WaitFor([&] { return Transport("fadeEnabled").toBool() && player->GetIsPlaying(); }));
    ASSERT_TRUE(WaitFor([&] { return (end - player->GetTickIndex()) / ticksPerSecond <= left; }, 5000));
    const int fades = completed.count();
    Click(window, Child(window, "fadeButton"));  // three seconds
    ASSERT_TRUE(WaitFor([&] { return completed.count() == fades + 1; }, 10000)) << "the fade never ended";
    EXPECT_TRUE(WaitFor([&] { return Song() == "2" && TransportShowsStopped() && !player->GetIsPlaying(); }, 5000))
        << "song " << Song() << " is cued";
    QTest::qWait(500);
    EXPECT_EQ(Song(), "2") << "not the faded song's successor";
    EXPECT_EQ(player->GetTickIndex(), player->GetSongStartTickIndex("2")) << "not cued at its start";
    EXPECT_FALSE(player->GetIsPlaying());
    EXPECT_LT(PeakHeardFor(300), kSilence) << "something plays after the fade";
  }
}

// A desk's jump forward past the song's end ends the song there, stopped, as its end
// does; the song never starts again from its first bar.
TEST_F(TransportOnTheDemoShow, aDeskJumpPastTheSongsEndStopsAtItsEnd) {
  PlayIntoAPrivateSink();
  if (IsSkipped()) return;
  player->Seek(100000000);
  const unsigned end = player->GetTickIndex();
  const unsigned twoBars = 2 * 1920;
  const struct {
    const char* name;
    unsigned from;
    const char* jump;
  } cases[] = {
      {"2 bars before the end, 2 bars forward", end - twoBars, "/vell/playheadfwd 3840"},
      {"100,000 ticks from 50,000 before the end", end - 50000, "/vell/playheadfwd 100000"},
      {"the most ticks a desk can send", end - twoBars, "/vell/playheadfwd 2147483647"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(Song(), "1");
    player->Seek(c.from);
    Click(window, Child(window, "playButton"));
    ASSERT_TRUE(WaitFor([&] { return Transport("pauseEnabled").toBool() && player->GetIsPlaying(); }));
    QTest::qWait(300);
    SendOsc(c.jump);
    EXPECT_TRUE(WaitFor([&] { return !player->GetIsPlaying() && TransportShowsStopped(); }, 5000))
        << "it plays on at tick " << player->GetTickIndex();
    QTest::qWait(700);
    EXPECT_FALSE(player->GetIsPlaying()) << "it started again at tick " << player->GetTickIndex();
    EXPECT_EQ(player->GetTickIndex(), end) << "not at the song's end";
    EXPECT_NE(Measure(), 1) << "the banner shows the first bar";
    EXPECT_EQ(Song(), "1");
    EXPECT_LT(PeakHeardFor(300), kSilence) << "something plays at the song's end";
  }
}

// The transport's Stop, however it is asked for, puts the banner back on the
// song's first bar and drops the cues held for where it stood: the cue at bar 2
// does not go out when Play starts again from the top.
TEST_F(TransportOnTheDemoShow, stopReturnsToTheFirstBarAndDropsTheCuesHeldForTheOldPlace) {
  QUdpSocket listener;
  ASSERT_TRUE(listener.bind(QHostAddress::LocalHost, 0));
  CL::Editor* editor = main->GetEditModel()->show->PauseAndGetEditor();
  editor->UpdateNetworks({CL::NetworkPath("demo-osc", "Demo OSC listener", "127.0.0.1", listener.localPort(), 0)});
  player->LoadNewChangeLog();
  auto received = [&] {
    bool cue = false;
    while (listener.hasPendingDatagrams()) {
      QByteArray datagram(static_cast<int>(listener.pendingDatagramSize()), '\0');
      listener.readDatagram(datagram.data(), datagram.size());
      cue = cue || datagram.contains("/demo/cue");
    }
    return cue;
  };
  const int firstBar = Measure();
  const unsigned firstTick = player->GetTickIndex();
  const std::pair<const char*, std::function<void()>> ways[] = {
      {"the Stop button", [this] { Click(window, Child(window, "stopButton")); }},
      {"Shift+Space", [this] { QTest::keyClick(window, Qt::Key_Space, Qt::ShiftModifier); }},
      {"OSC /vell/stop", [this] { SendOsc("/vell/stop"); }},
  };
  for (const auto& [way, stop] : ways) {
    SCOPED_TRACE(way);
    JumpTo("2");
    ASSERT_TRUE(WaitFor([&] { return main->QueuedOscEventCount() > 0; })) << "the cue at bar 2 is held";
    Click(window, Child(window, "playButton"));
    ASSERT_TRUE(WaitFor(received, 3000));
    ASSERT_TRUE(WaitFor([&] { return Measure() >= 3; }, 8000));
    player->Pause(false);
    JumpTo("2");  // held again, now while paused
    ASSERT_TRUE(WaitFor([&] { return main->QueuedOscEventCount() > 0; }));
    stop();
    EXPECT_TRUE(WaitFor([&] { return Measure() == firstBar && TransportShowsStopped(); }));
    EXPECT_EQ(player->GetTickIndex(), firstTick);
    EXPECT_TRUE(WaitFor([&] { return main->QueuedOscEventCount() == 0; }));
    Click(window, Child(window, "playButton"));
    ASSERT_TRUE(WaitFor([&] { return player->GetIsPlaying(); }));
    QTest::qWait(700);  // bar 2 is more than two seconds away
    EXPECT_FALSE(received()) << "the cue held at bar 2 went out from the top";
    EXPECT_LE(Measure(), 1);
    Click(window, Child(window, "stopButton"));
    ASSERT_TRUE(WaitFor([&] { return TransportShowsStopped(); }));
  }
}

// A second /vell/play while playing starts again from what was heard, which is
// where the song already plays on: the sound at the sink goes on without a gap
// and the playhead never steps back. Recorded with a short buffer, and with parec
// at its default latency (which makes the server raise the sink's latency, where
// stopping and starting the stream would leave a hole of some 30 to 40 ms).
TEST_F(TransportOnTheDemoShow, aSecondOscPlayWhilePlayingKeepsTheSoundGoingAndThePlayheadNeverGoesBack) {
  PlayIntoAPrivateSink();
  if (IsSkipped()) return;
  for (int latencyMs : {20, 0}) {
    SCOPED_TRACE(latencyMs > 0 ? "recorder at 20 ms" : "recorder at parec's default latency");
    player->Stop();
    JumpTo("12");  // past the vamp of bars 5 to 7 and the repeat of 9 to 11: a loop may take the playhead back
    SendOsc("/vell/play");
    ASSERT_TRUE(WaitFor([&] { return player->GetIsPlaying(); }));
    const unsigned startTick = player->GetTickIndex();
    // An idle sink may take its render-ahead to sound: wait until the playhead moves.
    ASSERT_TRUE(WaitFor([&] { return player->GetTickIndex() > startTick; }, 4000)) << "the song is not heard";
    player_test::SinkRecorder recorder(sink->name(), latencyMs);
    QTest::qWait(1000);
    std::vector<unsigned> ticks;
    for (int i = 0; i < 100; ++i) {  // one second before the second play
      ticks.push_back(player->GetTickIndex());
      QTest::qWait(10);
    }
    const size_t secondPlay = ticks.size();
    SendOsc("/vell/play");
    for (int i = 0; i < 250; ++i) {  // and two and a half after it
      ticks.push_back(player->GetTickIndex());
      QTest::qWait(10);
    }
    EXPECT_TRUE(player->GetIsPlaying());
    EXPECT_TRUE(Transport("stopToggled").toBool()) << "the transport shows playing";
    // A recorder at the default latency hands over what it heard in long blocks.
    if (latencyMs == 0) QTest::qWait(2500);
    const std::vector<short> frames = recorder.Stop();
    for (size_t k = 1; k < ticks.size(); ++k)
      ASSERT_GE(ticks[k], ticks[k - 1]) << "the playhead went back " << (int(k) - int(secondPlay)) * 10
                                        << " ms after the second play";
    // Left channel: from the first sound to the end of the recording, no run of
    // 30 ms or more below -60 dBFS.
    const size_t total = frames.size() / 2;
    size_t first = 0;
    while (first < total && std::abs(int(frames[2 * first])) <= kSilence) ++first;
    ASSERT_LT(first, total) << "nothing was recorded";
    ASSERT_GT(total - first, size_t(48000 * 3)) << "the recording is short";
    size_t quiet = 0, longest = 0, longestEnd = 0;
    for (size_t i = first; i < total; ++i) {
      quiet = std::abs(int(frames[2 * i])) <= kSilence ? quiet + 1 : 0;
      if (quiet > longest) {
        longest = quiet;
        longestEnd = i;
      }
    }
    EXPECT_LT(longest, size_t(48000) * 30 / 1000)
        << "a gap of " << longest * 1000 / 48000 << " ms ending " << double(longestEnd - first) / 48000
        << " s after the recording's first sound";
  }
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

// The vamp at bars 5 and 6 plays three times (it repeats twice) unless it is
// left: leaving it in its first pass goes on to bar 7 without going back to bar 5.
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

// Two changes made before the window takes the first up (a desk's or a key's
// quick Next and Previous): the song changed away from never shows its title,
// and every title the window shows stands over its own song's timeline.
TEST_F(ShellOnTheDemoShow, aSongChangedAwayFromBeforeTheWindowTookItUpNeverShowsItsTitle) {
  ASSERT_EQ(Song(), "1");
  const auto names = player->GetSongNamesBySongNumber();
  ASSERT_NE(player->GetSongLength("1"), player->GetSongLength("2")) << "the check below needs songs of other lengths";
  std::unique_ptr<QObject> titles = WatchTitles();
  ASSERT_NE(titles, nullptr);

  for (int round = 0; round < 3; ++round) {
    // Both on this thread before it turns, as a key's or a desk's commands come.
    player->NextSong();
    player->PrevSong();
    QTest::qWait(1000);
    EXPECT_EQ(Window("songTitle").toString().toStdString(), names.at("1"));
    EXPECT_NEAR((Window("timelineControl").value<QObject*>()->property("baseWidth").toDouble() - 200) * 25,
                player->GetSongLength("1"), 25);
  }
  for (const QVariant& each : titles->property("seen").toList()) {
    const QVariantList title = each.toList();
    EXPECT_NE(title[0].toString().toStdString(), names.at("2")) << "the title of a song changed away from showed";
    EXPECT_NEAR(title[1].toDouble(), player->GetSongLength("1"), 25) << "a title showed over another song's timeline";
  }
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
  ASSERT_TRUE(WaitFor([&] { return score->property("imageListModel").toStringList().size() > 2; }, 10000));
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
    // The page itself, read and decoded off the window's thread.
    QObject* shown = Child(score, "leftPage");
    const QString url = score->property("imageListModel").toStringList().value(page - 1);
    EXPECT_TRUE(WaitFor([&] { return shown->property("source").toString() == url && shown->property("status").toInt() == 1; }))
        << shown->property("source").toString().toStdString();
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

// Log 1.0 copied as 1.255, the highest minor version: the next save has no number left and
// fails. The copy's path, or "" when it could not be made.
QString FillTheMinorVersions(const QDir& show) {
  const QString log = show.entryList({"*-1.0.logdata"}).value(0);
  QString highest = log;
  highest.replace("-1.0.logdata", "-1.255.logdata");
  if (log.isEmpty() || !QFile::copy(show.filePath(log), show.filePath(highest))) return {};
  return show.filePath(highest);
}

TEST_F(ShellOnTheDemoShow, saveRefusesAVersionPastTheHighestAndWritesNothing) {
  const QDir show(installation->ShowFolder());
  ASSERT_FALSE(FillTheMinorVersions(show).isEmpty());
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
                                                                       {"recommendedFilename", "../../escaped-1.0.logdata"}}}}}});
  main->GetLatestLogClicked_();
  ASSERT_NE(WaitForDialog("Download successful"), nullptr);
  EXPECT_FALSE(QFileInfo::exists(QDir(installation->DataFolder()).filePath("escaped-1.0.logdata")));
  EXPECT_FALSE(QFileInfo::exists(QDir(installation->DataFolder()).filePath("../escaped-1.0.logdata")));
  const QString inside = QDir(installation->ShowFolder()).filePath("escaped-1.0.logdata");
  EXPECT_TRUE(QFileInfo::exists(inside));
  // Of two equal logs of the newest version, the greater name is the one in use.
  EXPECT_EQ(QFileInfo(QString::fromStdString(player->GetChangelogFilename())).fileName(), "escaped-1.0.logdata");
}

TEST_F(ShellOnTheDemoShow, whileAShareWaitsForTheServiceAnotherSaveShareOrDownloadDoesNotStart) {
  if (!installation->HasWebService()) GTEST_SKIP() << "the fake web service is not running";
  // The list of server versions arrives slowly: a few bytes every 200 ms.
  installation->SetFault("api/getavailablelogs",
                         {{"mode", "trickle"}, {"chunk", 16}, {"interval", 0.2}, {"times", 1}});
  const int logsBefore = QDir(installation->ShowFolder()).entryList({"*.logdata"}).size();
  auto requestsTo = [&](const QString& path) {
    const QJsonArray records =
        QJsonDocument::fromJson(installation->SessionState("records")["raw"].toString().toUtf8()).array();
    return std::count_if(records.begin(), records.end(),
                         [&](const QJsonValue& record) { return record["path"].toString() == path; });
  };
  // The start asked for the list of logs too.
  const auto listsBefore = requestsTo("api/getavailablelogs");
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
  EXPECT_EQ(requestsTo("api/getavailablelogs") - listsBefore, 1);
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

// Replies nested 200,000 deep during a share: a clean error naming the status, the
// reply cut short, and the program goes on.
TEST_F(ShellOnTheDemoShow, aShareAnsweredWithTwoHundredThousandNestedArraysFailsCleanly) {
  if (!installation->HasWebService()) GTEST_SKIP() << "the fake web service is not running";
  const struct {
    const char* path;
    const char* title;
  } rows[] = {
      {"api/getavailablelogs", "Server Error on Save"},
      {"api/sendchangelogbyversion", "Save and Share Failed"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.path);
    installation->SetFault(row.path, {{"mode", "deep_json"}, {"depth", 200000}, {"status", 500}, {"times", 1}});
    main->onSaveAndUploadButton();
    QObject* failed = WaitForDialog(row.title);
    ASSERT_NE(failed, nullptr);
    const QString text = failed->property("text").toString();
    EXPECT_TRUE(text.contains("The web service answered with status 500: [[[")) << text.left(300).toStdString();
    EXPECT_TRUE(text.contains("(400000 bytes)"));
    EXPECT_LT(text.size(), 1000);
  }
  // A success status with the same body parses to an empty list: the share goes on.
  installation->SetFault("api/getavailablelogs", {{"mode", "deep_json"}, {"depth", 200000}, {"times", 1}});
  main->onSaveAndUploadButton();
  EXPECT_TRUE(WaitFor([&] {
    return FindWindowWithTitle("Share Complete") || FindWindowWithTitle("Save and Share Failed") ||
           FindWindowWithTitle("Server Error on Save");
  }, 20000));
  Emit("play");
  EXPECT_TRUE(WaitFor([&] { return player->GetIsPlaying(); }, 10000)) << "the program goes on";
}

TEST_F(ShellOnTheDemoShow, aServiceMessageIsShownAsTextNotMarkup) {
  if (!installation->HasWebService()) GTEST_SKIP() << "the fake web service is not running";
  installation->SetFault("api/getlatestlog",
                         {{"status", 404}, {"json", QJsonObject{{"message", "<b>No</b> logs"}}}});
  main->GetLatestLogClicked_();
  QObject* failed = WaitForDialog("Download Error");
  ASSERT_NE(failed, nullptr);
  const QString text = failed->property("text").toString();
  EXPECT_TRUE(text.contains("Get Latest Log Version Failed: The web service answered with status 404: &lt;b&gt;No&lt;/b&gt; logs.")) << text.toStdString();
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

// The event-log manager opened from the menu: local and server versions of the
// edit log side by side, switching the player to one of them.
class EventLogManagerOnTheDemoShow : public ShellOnTheDemoShow {
 protected:
  struct ServedLog {
    const char* name;
    int major;
    int minor;
    qint64 modified;
  };

  QString ShowPath(const QString& name) const { return QDir(installation->ShowFolder()).filePath(name); }
  QString DemoLog() const { return QDir(installation->ShowFolder()).entryList({"*-1.0.logdata"}).value(0); }
  // The demo's log under another version and update time.
  QByteArray LogAs(int major, int minor, qint64 updateTime) const {
    QFile file(ShowPath(DemoLog()));
    if (!file.open(QIODevice::ReadOnly)) return {};
    QString text = QString::fromUtf8(file.readAll());
    text.replace(QRegularExpression(R"("logVersion"\s*:\s*\[\s*\d+\s*,\s*\d+\s*\])"),
                 QString(R"("logVersion": [%1, %2])").arg(major).arg(minor));
    text.replace(QRegularExpression(R"("updateTime"\s*:\s*\d+)"), QString(R"("updateTime": %1)").arg(updateTime));
    return text.toUtf8();
  }
  static QByteArray ReadAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
  }
  static void WriteFile(const QString& path, const QByteArray& bytes, qint64 modified = 0) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
    file.flush();  // or closing would stamp the time of the write
    if (modified) file.setFileTime(QDateTime::fromSecsSinceEpoch(modified), QFileDevice::FileModificationTime);
  }
  void WriteLocal(const QString& name, int major, int minor, qint64 modified = 0) {
    WriteFile(ShowPath(name), LogAs(major, minor, modified ? modified : 1600000000), modified);
  }
  // The logs the service keeps (their update time is the file's).
  void Serve(const std::vector<ServedLog>& logs, const QJsonObject& names = {}) {
    for (const ServedLog& log : logs)
      WriteFile(QDir(serverLogs.path()).filePath(log.name), LogAs(log.major, log.minor, log.modified), log.modified);
    installation->ConfigureSession({{"log_folder", serverLogs.path()}, {"log_names", names}});
  }

  // "View Past Logs..." in the menu, as the operator chooses it.
  QQuickWindow* OpenManager() {
    QObject* entry = nullptr;
    for (QObject* candidate : window->findChildren<QObject*>())
      if (QByteArray(candidate->metaObject()->className()).contains("Action") &&
          candidate->property("text").toString() == "View Past Logs...")
        entry = candidate;
    if (!entry) {
      ADD_FAILURE() << "no \"View Past Logs...\" entry";
      return nullptr;
    }
    EXPECT_TRUE(entry->property("enabled").toBool());
    QMetaObject::invokeMethod(entry, "trigger");
    if (!WaitFor([&] { return main->GetChangelogManager() != nullptr; })) return nullptr;
    auto* managerWindow = qobject_cast<QQuickWindow*>(main->GetChangelogManager()->GetQmlObject());
    if (!managerWindow || !QTest::qWaitForWindowExposed(managerWindow)) return nullptr;
    return managerWindow;
  }
  std::vector<std::string> Versions(vell::qt::ChangelogListModel* list) {
    std::vector<std::string> versions;
    for (int row = 0; row < list->rowCount(); ++row) versions.push_back(list->VersionText(row).toStdString());
    return versions;
  }
  void ClickRow(QQuickWindow* managerWindow, bool local, const QString& version) {
    auto* list = qobject_cast<QQuickItem*>(Child(managerWindow, local ? "localLogList" : "serverLogList"));
    QQuickItem* row = nullptr;
    // A view's rows are items of its content, not QObject children.
    std::function<QQuickItem*(QQuickItem*)> find = [&](QQuickItem* item) -> QQuickItem* {
      if (item->objectName() == "logRow_" + version) return item;
      for (QQuickItem* child : item->childItems())
        if (QQuickItem* found = find(child)) return found;
      return nullptr;
    };
    ASSERT_TRUE(WaitFor([&] { return (row = find(list)) != nullptr; })) << version.toStdString();
    Click(managerWindow, row);
  }
  void LoadSelected(QQuickWindow* managerWindow) { Click(managerWindow, Child(managerWindow, "loadSelectedButton")); }
  std::string LoadedLog() { return QFileInfo(QString::fromStdString(player->GetChangelogFilename())).fileName().toStdString(); }
  QString LogVersionLabel() {
    return Window("editPanelControl").value<QObject*>()->property("logVersionText").toString();
  }
  QStringList LocalLogs() const { return QDir(installation->ShowFolder()).entryList({"*.logdata"}, QDir::Files, QDir::Name); }

  QTemporaryDir serverLogs;
};

TEST_F(EventLogManagerOnTheDemoShow, listsLocalAndServerVersionsSortedWithDatesAndOneSelection) {
  if (!installation->HasWebService()) GTEST_SKIP() << "the fake web service is not running";
  const QByteArray zone = qgetenv("TZ");
  qputenv("TZ", "UTC0");
  tzset();
  WriteLocal("Local-1.1.logdata", 1, 1);
  Serve({{"S-1.2.logdata", 1, 2, 1666893600}, {"S-1.0.logdata", 1, 0, 1600000000}, {"S-2.0.logdata", 2, 0, 1700000000}});
  QQuickWindow* managerWindow = OpenManager();
  ASSERT_NE(managerWindow, nullptr);
  EXPECT_EQ(managerWindow->title(), "Event Log Manager");
  auto* manager = main->GetChangelogManager();
  EXPECT_EQ(Versions(manager->ServerList()), (std::vector<std::string>{"1.0", "1.2", "2.0"}));
  EXPECT_EQ(Versions(manager->LocalList()), (std::vector<std::string>{"1.0", "1.1"}));
  EXPECT_EQ(manager->ServerList()->ModifiedText(1), "Oct 27 2022 06:00 PM");

  QObject* load = Child(managerWindow, "loadSelectedButton");
  EXPECT_FALSE(load->property("enabled").toBool());
  ClickRow(managerWindow, true, "1.1");
  EXPECT_TRUE(load->property("enabled").toBool());
  ClickRow(managerWindow, false, "2.0");
  EXPECT_EQ(Child(managerWindow, "localLogList")->property("currentIndex").toInt(), -1);
  EXPECT_EQ(Child(managerWindow, "serverLogList")->property("currentIndex").toInt(), 2);
  QSignalSpy server(manager, SIGNAL(ChangelogServerSelected(int)));
  LoadSelected(managerWindow);
  ASSERT_EQ(server.count(), 1);
  EXPECT_EQ(server.first().at(0).toInt(), 2);
  if (zone.isEmpty()) qunsetenv("TZ"); else qputenv("TZ", zone);
  tzset();
}

TEST_F(EventLogManagerOnTheDemoShow, aLocalRowSwitchesThePlayerAndClosesTheWindow) {
  WriteLocal("Local-1.1.logdata", 1, 1);
  QQuickWindow* managerWindow = OpenManager();
  ASSERT_NE(managerWindow, nullptr);
  const QPointer<QQuickWindow> guard(managerWindow);
  QSignalSpy attacca(main, SIGNAL(SignalAttaccaUpdate()));
  ClickRow(managerWindow, true, "1.1");
  LoadSelected(managerWindow);
  EXPECT_EQ(LoadedLog(), "Local-1.1.logdata");
  EXPECT_TRUE(WaitFor([&] { return LogVersionLabel() == "Log v1.1"; })) << LogVersionLabel().toStdString();
  EXPECT_EQ(main->GetChangelogManager(), nullptr);
  EXPECT_TRUE(WaitFor([&] { return guard.isNull() || !guard->isVisible(); }));
  EXPECT_EQ(attacca.count(), 1);
}

// Another version of the log moves and renames events of the song on screen: the
// timeline then draws what a fresh build of the song draws.
TEST_F(EventLogManagerOnTheDemoShow, aLoadedVersionLeavesTheTimelineAsAFreshBuildDrawsIt) {
  QJsonDocument log = QJsonDocument::fromJson(LogAs(1, 1, 1600000000));
  QJsonObject root = log.object();
  QJsonArray songs = root["songs"].toArray();
  QJsonObject first = songs[0].toObject();
  QJsonArray events = first["events"].toArray();
  for (int i = 0; i < events.size(); ++i) {
    QJsonObject event = events[i].toObject();
    if (event["id"] == "1-9-marker") event["start"] = 4800;                // onto the OSC cue's bar
    if (event["id"] == "1-5-vamp") event["end"] = event["end"].toInt() + 960;
    if (event["id"] == "1-2-osc") event["start"] = 31680;                  // onto the marker's bar
    events[i] = event;
  }
  events.append(QJsonObject{{"code", "E"}, {"id", "1-9-marker-b"}, {"start", 31680}, {"text", "Letter A"}});
  first["events"] = events;
  songs[0] = first;
  root["songs"] = songs;
  WriteFile(ShowPath("Local-1.1.logdata"), QJsonDocument(root).toJson());
  QQuickWindow* managerWindow = OpenManager();
  ASSERT_NE(managerWindow, nullptr);
  ClickRow(managerWindow, true, "1.1");
  LoadSelected(managerWindow);
  ASSERT_EQ(LoadedLog(), "Local-1.1.logdata");
  auto* timeline = qobject_cast<QQuickItem*>(Window("timelineControl").value<QObject*>());
  ASSERT_TRUE(WaitFor([&] {
    const auto markers = DrawnItems(timeline->property("markersBar").value<QQuickItem*>());
    return markers.size() == 2 && markers[0]->x() == std::trunc(4800 / 25.0);
  })) << "Letter A moved to bar 2, another at bar 9";
  ExpectRowsAsAFreshBuildShows(engine.get(), timeline, player, main->GetEditModel()->show,
                               main->GetEditModel());
}

TEST_F(EventLogManagerOnTheDemoShow, aServerRowIsStoredPrunesItsOlderLocalCopyAndSwitches) {
  if (!installation->HasWebService()) GTEST_SKIP() << "the fake web service is not running";
  WriteLocal("Old-2.0.logdata", 2, 0, 1500000000);
  Serve({{"Server-2.0.logdata", 2, 0, 1700000000}});
  QQuickWindow* managerWindow = OpenManager();
  ASSERT_NE(managerWindow, nullptr);
  ClickRow(managerWindow, false, "2.0");
  LoadSelected(managerWindow);
  EXPECT_EQ(LoadedLog(), "Server-2.0.logdata");
  EXPECT_TRUE(LocalLogs().contains("Server-2.0.logdata"));
  EXPECT_FALSE(LocalLogs().contains("Old-2.0.logdata")) << "the older copy of 2.0 is pruned";
  EXPECT_TRUE(WaitFor([&] { return LogVersionLabel() == "Log v2.0"; })) << LogVersionLabel().toStdString();
  EXPECT_EQ(main->GetChangelogManager(), nullptr);
}

TEST_F(EventLogManagerOnTheDemoShow, aServerNameWithFoldersLandsDirectlyInTheShowFolder) {
  if (!installation->HasWebService()) GTEST_SKIP() << "the fake web service is not running";
  Serve({{"Server-2.0.logdata", 2, 0, 1700000000}}, {{"2.0", "dir/x-2.0.logdata"}});
  QQuickWindow* managerWindow = OpenManager();
  ASSERT_NE(managerWindow, nullptr);
  ClickRow(managerWindow, false, "2.0");
  LoadSelected(managerWindow);
  EXPECT_EQ(LoadedLog(), "x-2.0.logdata");
  EXPECT_TRUE(QFileInfo::exists(ShowPath("x-2.0.logdata")));
  EXPECT_FALSE(QFileInfo::exists(ShowPath("dir")));
}

struct ServerFailure {
  const char* name;
  const char* faultPath;       // empty: none
  QJsonObject fault;
  const char* recommended;     // empty: the served name
  const char* standardOutput;  // expected there
  bool serverListEmpty;
  const char* title;           // the dialog that says what failed
  const char* says;            // a part of its text
};
void PrintTo(const ServerFailure& c, std::ostream* out) { *out << c.name; }

class EventLogManagerFailures : public EventLogManagerOnTheDemoShow,
                                public ::testing::WithParamInterface<ServerFailure> {};

// Nothing is written or switched, the window stays open on its local list, and a
// dialog says what failed.
TEST_P(EventLogManagerFailures, sayWhatFailedLeaveTheWindowOpenAndWriteNothing) {
  const ServerFailure& c = GetParam();
  if (!installation->HasWebService()) GTEST_SKIP() << "the fake web service is not running";
  Serve({{"Server-2.0.logdata", 2, 0, 1700000000}},
        *c.recommended ? QJsonObject{{"2.0", c.recommended}} : QJsonObject{});
  if (*c.faultPath) installation->SetFault(c.faultPath, c.fault);
  const std::string loaded = LoadedLog();
  const QStringList before = LocalLogs();
  StderrCapture out(1);
  StderrCapture errors(2);
  QQuickWindow* managerWindow = OpenManager();
  ASSERT_NE(managerWindow, nullptr);
  if (!c.serverListEmpty) {
    ClickRow(managerWindow, false, "2.0");
    LoadSelected(managerWindow);
    EXPECT_NE(errors.Text().find("Server file does not exist.\n"), std::string::npos) << errors.Text();
  }
  EXPECT_EQ(main->GetChangelogManager()->ServerList()->rowCount(), c.serverListEmpty ? 0 : 1);
  EXPECT_NE(out.Text().find(c.standardOutput), std::string::npos) << out.Text();
  QObject* failed = WaitForDialog(c.title, 5000);
  ASSERT_NE(failed, nullptr) << c.title;
  // As the operator reads it: the service's names were escaped into the rich text.
  const QString text = QTextDocumentFragment::fromHtml(failed->property("text").toString()).toPlainText();
  EXPECT_TRUE(text.contains(c.says)) << text.toStdString();
  EXPECT_EQ(Versions(main->GetChangelogManager()->LocalList()), std::vector<std::string>{"1.0"}) << "the local list stays";
  EXPECT_EQ(LoadedLog(), loaded);
  EXPECT_EQ(LocalLogs(), before);
  EXPECT_EQ(QDir(installation->ShowFolder()).entryList(QDir::Hidden | QDir::Files).filter(".part").size(), 0);
  EXPECT_FALSE(QFileInfo::exists(ShowPath("a.showdata")));
  ASSERT_NE(main->GetChangelogManager(), nullptr);
  EXPECT_TRUE(managerWindow->isVisible());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, EventLogManagerFailures,
    ::testing::Values(
        ServerFailure{"unauthorized", "api/getavailablelogs",
                      QJsonObject{{"status", 401}, {"json", QJsonObject{{"message", "Who are you?"}}}}, "",
                      "Networking Issue: API_UNAUTHORIZED\n", true, "Server Logs Unavailable",
                      "status 401: Who are you?"},
        ServerFailure{"noLink", "api/getchangeloglinkbyversion", QJsonObject{{"status", 404}, {"body", "no"}}, "",
                      "Link was not successfully received.\n", false, "Loading Log Failed",
                      "The link to log version 2.0 was not received: The web service answered with status 404: no"},
        ServerFailure{"failedDownload", "logs/*", QJsonObject{{"status", 500}, {"body", "broken"}}, "",
                      "Download error: ", false, "Loading Log Failed",
                      "Log version 2.0 (\"Server-2.0.logdata\") was not stored: The web service answered with status 500"},
        ServerFailure{"notALogName", "", QJsonObject{}, "a.showdata", "Refused the server's file name", false,
                      "Loading Log Failed", "the name \"a.showdata\" is one the program keeps for the show data"},
        ServerFailure{"parentFolderName", "", QJsonObject{}, "..", "Refused the server's file name", false,
                      "Loading Log Failed", "the name \"..\" is not a plain file name"}),
    [](const ::testing::TestParamInfo<ServerFailure>& info) { return std::string(info.param.name); });

// No switch loses an edit: unsaved edits become a new local minor version first.
TEST_F(EventLogManagerOnTheDemoShow, unsavedEditsAreSavedAsANewLocalVersionBeforeTheSwitch) {
  if (!installation->HasWebService()) GTEST_SKIP() << "the fake web service is not running";
  Serve({{"Server-2.0.logdata", 2, 0, 1700000000}});
  main->GetEditModel()->SetNeedsSave(true);
  QQuickWindow* managerWindow = OpenManager();
  ASSERT_NE(managerWindow, nullptr);
  const QStringList before = LocalLogs();
  ClickRow(managerWindow, false, "2.0");
  LoadSelected(managerWindow);
  EXPECT_EQ(LoadedLog(), "Server-2.0.logdata");
  const QStringList after = LocalLogs();
  EXPECT_EQ(after.size(), before.size() + 2) << after.join(",").toStdString();
  EXPECT_EQ(after.filter("-1.1.logdata").size(), 1) << "the edits, as the next minor of the log they were made on";
  EXPECT_FALSE(main->EditLogNeedsSave());
  QObject* notice = WaitForDialog("Download successful", 5000);
  ASSERT_NE(notice, nullptr);
  EXPECT_TRUE(notice->property("text").toString().contains("saved as local version 1.1"));
  EXPECT_EQ(FindWindowWithTitle("Edits Saved"), nullptr) << "one message for the whole action";
}

TEST_F(EventLogManagerOnTheDemoShow, aServerVersionNamedLikeADifferentLocalFileKeepsTheLocalOneAsideAndSwitches) {
  if (!installation->HasWebService()) GTEST_SKIP() << "the fake web service is not running";
  WriteLocal("Server-2.0.logdata", 2, 0, 1500000000);
  const QByteArray localBytes = LogAs(2, 0, 1500000000);
  Serve({{"Server-2.0.logdata", 2, 0, 1700000000}});
  QQuickWindow* managerWindow = OpenManager();
  ASSERT_NE(managerWindow, nullptr);
  ClickRow(managerWindow, false, "2.0");
  LoadSelected(managerWindow);
  QObject* done = WaitForDialog("Download successful", 5000);
  ASSERT_NE(done, nullptr);
  EXPECT_EQ(LoadedLog(), "Server-2.0.logdata");
  EXPECT_EQ(ReadAll(ShowPath("Server-2.0.logdata")), LogAs(2, 0, 1700000000));
  const QStringList kept = QDir(installation->ShowFolder()).entryList({"Server-2.0.logdata.kept-*"}, QDir::Files);
  ASSERT_EQ(kept.size(), 1);
  EXPECT_EQ(ReadAll(ShowPath(kept[0])), localBytes) << "the local log is kept, not overwritten";
  EXPECT_TRUE(done->property("text").toString().contains(kept[0])) << done->property("text").toString().toStdString();
}

// While the link request trickles in, a close of the window and a second "Load
// Selected" wait or do nothing; the manager goes only after the request.
TEST_F(EventLogManagerOnTheDemoShow, aCloseDuringASlowRequestWaitsAndASecondLoadDoesNothing) {
  if (!installation->HasWebService()) GTEST_SKIP() << "the fake web service is not running";
  Serve({{"Server-2.0.logdata", 2, 0, 1700000000}});
  QQuickWindow* managerWindow = OpenManager();
  ASSERT_NE(managerWindow, nullptr);
  ClickRow(managerWindow, false, "2.0");
  installation->SetFault("api/getchangeloglinkbyversion",
                         {{"mode", "trickle"}, {"chunk", 16}, {"interval", 0.2}, {"times", 1}});
  bool duringRequest = false;
  bool stillThere = false;
  bool loadWasOff = false;
  QTimer::singleShot(300, main, [&] {
    duringRequest = true;
    loadWasOff = !Child(managerWindow, "loadSelectedButton")->property("enabled").toBool();
    LoadSelected(managerWindow);
    managerWindow->close();
    stillThere = main->GetChangelogManager() != nullptr && managerWindow->isVisible();
  });
  LoadSelected(managerWindow);
  EXPECT_TRUE(duringRequest) << "the request returned before the clicks";
  EXPECT_TRUE(loadWasOff);
  EXPECT_TRUE(stillThere) << "the close waited for the request";
  EXPECT_EQ(LoadedLog(), "Server-2.0.logdata");
  EXPECT_TRUE(WaitFor([&] { return main->GetChangelogManager() == nullptr; }));
  const QJsonArray records =
      QJsonDocument::fromJson(installation->SessionState("records")["raw"].toString().toUtf8()).array();
  EXPECT_EQ(std::count_if(records.begin(), records.end(),
                          [](const QJsonValue& r) { return r["path"].toString() == "api/getchangeloglinkbyversion"; }),
            1);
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

// A failed "Save and Close" once left the close pending, and the next plain save ended
// the program in the middle of the show.
TEST_F(UnsavedChangesOnClose, aFailedSaveAndCloseKeepsTheProgramOpenAndALaterSaveDoesNotEndIt) {
  const QString highest = FillTheMinorVersions(QDir(installation->ShowFolder()));
  ASSERT_FALSE(highest.isEmpty());
  QObject* prompt = Prompt();
  ASSERT_NE(prompt, nullptr);
  EXPECT_EQ(RunUntilTheProgramEnds([prompt] { QMetaObject::invokeMethod(prompt, "accept"); }, 3000), 7);
  auto* failed = qobject_cast<QQuickWindow*>(FindWindowWithTitle("Save Failed"));
  ASSERT_NE(failed, nullptr);
  EXPECT_TRUE(window->isVisible());
  Click(failed, Child(failed, "okButton"));
  ASSERT_TRUE(WaitFor([&] { return !failed->isVisible(); }));

  // The operator clears the way and saves again from the keyboard: saved, and the show goes on.
  ASSERT_TRUE(QFile::remove(highest));
  const int logs = LogCount();
  window->requestActivate();
  EXPECT_EQ(RunUntilTheProgramEnds([this] { QTest::keyClick(window, Qt::Key_S, Qt::ControlModifier); }, 3000), 7);
  EXPECT_EQ(LogCount(), logs + 1);
  EXPECT_NE(FindWindowWithTitle("Save Complete"), nullptr);
}

TEST_F(ShellOnTheDemoShow, closingWithoutUnsavedChangesEndsAtOnce) {
  QEventLoop loop;
  QTimer::singleShot(0, window, [this] { window->close(); });
  QTimer::singleShot(5000, &loop, [&loop] { loop.exit(7); });
  EXPECT_EQ(loop.exec(), 0);
}

}  // namespace

// ---- the show folder: one program at a time, a damaged device file -------------

namespace {

// Every file of the folder with its time and a hash of its bytes.
std::map<QString, QByteArray> FolderState(const QString& folder) {
  std::map<QString, QByteArray> state;
  QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QString path = it.next();
    QFile file(path);
    const QByteArray bytes = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
    state[QDir(folder).relativeFilePath(path)] =
        QByteArray::number(it.fileInfo().lastModified().toMSecsSinceEpoch()) + " " +
        QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex();
  }
  return state;
}

// Two programs on one show folder once both saved the same next version: one edit was lost.
// The second program now says the folder is open elsewhere, touches no file and ends with
// status 1; the first goes on saving.
TEST_F(ShellOnTheDemoShow, aSecondInstanceOnTheShowFolderIsRefusedAndTouchesNoFile) {
  const auto logs = [&] { return QDir(installation->ShowFolder()).entryList({"*.logdata"}, QDir::Files, QDir::Name); };
  const QStringList before = logs();
  main->GetEditModel()->SetNeedsSave(true);
  main->onSaveButton();
  ASSERT_EQ(logs().size(), before.size() + 1);
  const auto state = FolderState(installation->ShowFolder());

  StderrCapture captured;
  vell::qt::Launcher second(engine.get(), std::make_unique<vell::qt::ArborDeckPlayerFactory>(), nullptr);
  const std::string standardError = captured.Text();
  EXPECT_EQ(second.GetMainController(), nullptr);
  EXPECT_EQ(second.ExitStatus(), 1);
  QObject* refusal = WaitForDialog("Show Already Open", 5000);
  ASSERT_NE(refusal, nullptr);
  EXPECT_TRUE(refusal->property("text").toString().contains(installation->ShowFolder().toHtmlEscaped()))
      << refusal->property("text").toString().toStdString();
  EXPECT_EQ(standardError.find("Getting file list"), std::string::npos) << "no start-up check ran";
  EXPECT_EQ(FolderState(installation->ShowFolder()), state);
  EXPECT_FALSE(QFileInfo::exists(installation->DataFolder() + "/vell_ad_error_log.txt"));

  // The first program keeps the folder and its edits.
  main->GetEditModel()->SetNeedsSave(true);
  main->onSaveButton();
  EXPECT_EQ(logs().size(), before.size() + 2);
}

// A device file nested 200,000 deep (400 KB) once overflowed the stack at every start,
// before any window. Now the show opens and plays, and the Output Paths window (which
// reads the file when first opened) loses only this machine's saved routing, with one
// line on standard error.
class DeeplyNestedDeviceFile : public TransportOnTheDemoShow {
 protected:
  void BeforeLaunch() override {
    QFile file(installation->ShowFolder() + "/outputpathdevices.json");
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("{\"outputpaths\":" + QByteArray(200000, '[') + QByteArray(200000, ']') + "}");
    captured = std::make_unique<StderrCapture>();
  }
  std::unique_ptr<StderrCapture> captured;
};

TEST_F(DeeplyNestedDeviceFile, costsTheSavedRoutingOnlyAndTheShowOpensAndPlays) {
  PlayIntoAPrivateSink();
  Emit("play");
  EXPECT_GT(PeakHeardFor(400), 1000) << "the song is heard";
  Emit("stop");
  Emit("outputPathsOpened");
  ASSERT_TRUE(WaitFor([&] { return FindWindowWithTitle("Output Paths") != nullptr; }));
  EXPECT_NE(captured->Text().find("Output paths keep the show's devices: The output path config file has an "
                                  "invalid structure: an element of \"outputpaths\" is not an object."),
            std::string::npos);
}

}  // namespace

// ---- the timeline of the current song --------------------------------------

namespace {

// The row's drawn items, in child order.
std::vector<QQuickItem*> RowItems(QObject* timeline, const char* row) {
  std::vector<QQuickItem*> items;
  for (QQuickItem* child : timeline->property(row).value<QQuickItem*>()->childItems())
    if (child->isVisible()) items.push_back(child);
  return items;
}

QQuickItem* ItemWith(QObject* timeline, const char* row, const char* property, const QVariant& value) {
  for (QQuickItem* item : RowItems(timeline, row))
    if (item->property(property) == value) return item;
  return nullptr;
}

uint32_t BarStart(Interface& player, const std::string& song, const std::string& label) {
  const auto index = player.GetBarsBeats(song);
  for (const TL::BarsBeats& record : index.Records())
    if (record.beat == 1 && record.bar_number() == label) return record.tick;
  ADD_FAILURE() << "no bar " << label;
  return 0;
}

}  // namespace

TEST_F(ShellOnTheDemoShow, theTimelineShowsSongOneAndThenSongTwoAfterNextSong) {
  QObject* timeline = Window("timelineControl").value<QObject*>();
  ASSERT_NE(timeline, nullptr);
  // Zoomed out so far that the whole song is in view: the timeline makes items
  // only for what is near the view.
  const double scale = 0.25;
  timeline->setProperty("viewScale", scale);
  ASSERT_TRUE(WaitFor([&] { return RowItems(timeline, "editsBar").size() == 5; }));
  auto bar = [&](const char* label) { return BarStart(*player, "1", label); };
  struct Region {
    const char* colour;
    const char* from;
    const char* to;
  };
  for (const Region& region : {Region{"#00BFFF", "5", "7"}, Region{"#DAA520", "9", "11"},
                               Region{"#DC143C", "21", "23"}, Region{"#6e3493", "25", "27"}}) {
    SCOPED_TRACE(region.colour);
    QQuickItem* item = ItemWith(timeline, "editsBar", "baseColor", QColor(region.colour));
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->x(), std::trunc(bar(region.from) / 25.0) * scale);
    EXPECT_EQ(item->width(), std::trunc((bar(region.to) - bar(region.from)) / 25.0) * scale);
  }
  QQuickItem* caesura = RowItems(timeline, "editsBar").back();
  EXPECT_EQ(caesura->property("basePosition").toInt(), static_cast<int>(bar("29") / 25));
  QQuickItem* letterA = ItemWith(timeline, "markersBar", "labelText", " Letter A");
  ASSERT_NE(letterA, nullptr);
  EXPECT_EQ(letterA->x(), std::trunc(bar("9") / 25.0) * scale);
  ASSERT_EQ(RowItems(timeline, "effectBar").size(), 1u);
  QQuickItem* cue = RowItems(timeline, "effectBar")[0];
  EXPECT_EQ(cue->x(), std::trunc(bar("2") / 25.0) * scale - 10);
  EXPECT_EQ(cue->findChild<QQuickItem*>("glyphImage")->opacity(), 1.0) << "OSC is on";
  EXPECT_NE(ItemWith(timeline, "keyMarkersBar", "labelText", " C"), nullptr);
  EXPECT_NE(ItemWith(timeline, "keyMarkersBar", "labelText", " Eb"), nullptr);
  EXPECT_NE(ItemWith(timeline, "tempoMarkersBar", "labelText", " 120.00"), nullptr);
  EXPECT_NE(ItemWith(timeline, "meterMarkersBar", "labelText", " 4/4"), nullptr);

  // The pickup's beats before the first bar start make a line labelled "Unk" at 0.
  QObject* bars = timeline->property("barsRegion").value<QObject*>();
  bool unknownAtZero = false;
  for (QQuickItem* line : qobject_cast<QQuickItem*>(bars)->childItems())
    if (line->property("barLabel").toString() == "Unk" && line->property("basePos").toInt() == 0)
      unknownAtZero = true;
  EXPECT_TRUE(unknownAtZero);
  // The audio ends with the song: a fade of width 0 at the song's end, nothing before the start.
  EXPECT_EQ(bars->property("audioFadeRegionWidth").toInt(), 0);
  // Tick values go to the row's integer properties through the toolkit's number conversion.
  EXPECT_EQ(bars->property("audioFadeRegionPos").toInt(), qRound(player->GetSongLength("1") / 25.0));
  EXPECT_EQ(bars->property("audioInRegionWidth").toInt(), 0);
  EXPECT_EQ(bars->property("audioOutRegionWidth").toInt(), 0);

  timeline->setProperty("viewScale", 0.5);
  Emit("nextSong");
  ASSERT_TRUE(WaitFor([&] { return Song() == "2" && RowItems(timeline, "meterMarkersBar").size() > 1; }));
  EXPECT_EQ(timeline->property("viewScale").toDouble(), 1.0);
  bool lettered = false;
  for (QQuickItem* line : qobject_cast<QQuickItem*>(bars)->childItems())
    lettered = lettered || (line->isVisible() && line->property("barLabel").toString() == "12A");
  EXPECT_TRUE(lettered);
  timeline->setProperty("viewScale", 0.25);  // the whole song in view
  ASSERT_TRUE(WaitFor([&] { return ItemWith(timeline, "markersBar", "labelText", " Letter B") != nullptr; }));
  EXPECT_NE(ItemWith(timeline, "meterMarkersBar", "baseColor", QColor("#3da893")), nullptr) << "click";
  EXPECT_NE(ItemWith(timeline, "tempoMarkersBar", "baseColor", QColor("#0d6d97")), nullptr) << "tempo scale";
  EXPECT_NE(ItemWith(timeline, "keyMarkersBar", "baseColor", QColor("#FFFF00")), nullptr) << "transposition";
  EXPECT_NE(ItemWith(timeline, "markersBar", "labelText", " Letter B"), nullptr);
  EXPECT_NE(ItemWith(timeline, "meterMarkersBar", "labelText", " 3/4"), nullptr);
}

// Song 2 changes to 3/4 at bar 9; song 3 is in 3/4 from its first bar: each song
// change must leave the rows as a fresh build of the new song draws them.
TEST_F(ShellOnTheDemoShow, everySongChangeLeavesTheTimelineAsAFreshBuildDrawsIt) {
  auto* timeline = qobject_cast<QQuickItem*>(Window("timelineControl").value<QObject*>());
  ASSERT_NE(timeline, nullptr);
  for (const char* button : {"nextButton", "nextButton", "prevButton", "nextButton", "nextButton"}) {
    const std::string before = Song();
    Click(window, Child(window, button));
    ASSERT_TRUE(WaitFor([&] {
      return Song() != before && main->GetEditModel()->currentSongNumber == Song();
    })) << button;
    QTest::qWait(50);
    SCOPED_TRACE("song " + Song());
    ExpectRowsAsAFreshBuildShows(engine.get(), timeline, player, main->GetEditModel()->show,
                                 main->GetEditModel());
  }
}

TEST_F(ShellOnTheDemoShow, thePlayheadFollowsPlaybackAndTheViewJumpsWhenItLeaves) {
  QObject* timeline = Window("timelineControl").value<QObject*>();
  QObject* playhead = timeline->property("playheadItem").value<QObject*>();
  JumpTo("3");
  const unsigned tick = player->GetTickIndex();
  EXPECT_TRUE(WaitFor([&] {
    return playhead->property("basePos").toInt() == qRound((static_cast<int>(tick) - 8) / 25.0);
  }));
  timeline->setProperty("viewScale", 4.0);
  QMetaObject::invokeMethod(timeline, "setViewStart", Q_ARG(int, 0));
  const int viewEnd = timeline->property("viewEnd").toInt();
  ASSERT_LT(viewEnd, static_cast<int>(BarStart(*player, "1", "5") / 25));
  Emit("play");
  EXPECT_TRUE(WaitFor([&] { return timeline->property("viewStart").toInt() > viewEnd; }, 15000))
      << "the view jumps to the playhead when it leaves";
  const int basePos = playhead->property("basePos").toInt();
  EXPECT_GE(basePos + 1, timeline->property("viewStart").toInt());
  EXPECT_LE(basePos, timeline->property("viewEnd").toInt());
  Emit("stop");
}

TEST_F(ShellOnTheDemoShow, aClickOnTheTimelineSeeksToTheNearestBeatAndDropsQueuedCues) {
  JumpTo("2");
  ASSERT_TRUE(WaitFor([&] { return main->QueuedOscEventCount() > 0; }));
  QObject* timeline = Window("timelineControl").value<QObject*>();
  auto* content = timeline->findChild<QQuickItem*>("timelineContent");
  const uint32_t bar4 = BarStart(*player, "1", "4");
  // A click 10 ticks (well under half a beat) past bar 4's start.
  const double unit = (bar4 + 250) / 25.0;
  const QPoint at = content->mapToScene(QPointF(unit * timeline->property("viewScale").toDouble(), 195)).toPoint();
  QMetaObject::invokeMethod(timeline, "setViewStart", Q_ARG(int, 0));
  QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, at);
  EXPECT_TRUE(WaitFor([&] { return player->GetTickIndex() == bar4; }));
  EXPECT_EQ(main->QueuedOscEventCount(), 0u);
}

TEST_F(ShellOnTheDemoShow, zoomFromTheKeyboardAndTheViewMenu) {
  QObject* timeline = Window("timelineControl").value<QObject*>();
  auto scale = [&] { return timeline->property("viewScale").toDouble(); };
  // The start notice had the keyboard; the operator is back in the main window.
  window->requestActivate();
  ASSERT_TRUE(QTest::qWaitForWindowActive(window));
  QTest::keyClick(window, Qt::Key_Plus);
  EXPECT_TRUE(WaitFor([&] { return std::abs(scale() - 1.6) < 1e-9; }, 2000)) << scale();
  QMetaObject::invokeMethod(Window("menu").value<QObject*>(), "zoomOut");
  EXPECT_TRUE(WaitFor([&] { return std::abs(scale() - 1.0) < 1e-9; }, 2000)) << scale();
  QMetaObject::invokeMethod(Window("menu").value<QObject*>(), "zoomIn");
  EXPECT_TRUE(WaitFor([&] { return std::abs(scale() - 1.6) < 1e-9; }, 2000)) << scale();
}

// Help > About as the operator opens it, with the mouse, twice: the popup shows
// this product's version and logo each time, and its acknowledgements open.
TEST_F(ShellOnTheDemoShow, helpAboutShowsThisProductsVersionLogoAndAcknowledgements) {
  QObject* menu = Window("menu").value<QObject*>();
  for (int opening = 1; opening <= 2; ++opening) {
    SCOPED_TRACE(opening);
    window->requestActivate();
    Click(window, menu);  // the menu's icon
    QObject* top = Child(menu, "topMenu");
    ASSERT_TRUE(WaitFor([&] { return top->property("opened").toBool(); }, 2000));
    ASSERT_TRUE(ClickMenuText(top, "Help"));
    ASSERT_TRUE(ClickMenuText(top, "About Arbor|Deck..."));
    QObject* about = Window("aboutWindow").value<QObject*>();
    ASSERT_NE(about, nullptr);
    QObject* popup = Child(about, "aboutPopup");
    ASSERT_TRUE(WaitFor([&] { return popup->property("opened").toBool(); }, 2000));
    EXPECT_EQ(Child(about, "aboutVersion")->property("text").toString(), "Version 2.19.1");
    QObject* logo = Child(about, "aboutLogo");
    EXPECT_EQ(logo->property("source").toUrl(), QUrl("qrc:/images/arbor_deck_logo_light_long"));
    ASSERT_TRUE(WaitFor([&] { return logo->property("status").toInt() != 2; }));
    EXPECT_EQ(logo->property("status").toInt(), 1) << "the logo resource loads (Image.Ready)";
    if (opening == 1) {
      Click(window, Child(about, "acknowledgementsButton"));
      QWindow* acknowledgements = nullptr;
      WaitFor([&] {
        for (QWindow* candidate : QGuiApplication::allWindows())
          if (candidate->isVisible() && candidate->property("acknowledgementText").isValid()) acknowledgements = candidate;
        return acknowledgements != nullptr;
      }, 3000);
      ASSERT_NE(acknowledgements, nullptr);
      EXPECT_TRUE(acknowledgements->property("acknowledgementText").toString().contains("Rubber Band Library"));
      acknowledgements->close();
    }
    Click(window, Child(about, "closeButton"));
    ASSERT_TRUE(WaitFor([&] { return !popup->property("visible").toBool(); }, 2000));
  }
}

// Escape closes the Audio Manager, the event-log manager and the acknowledgements as their
// Cancel or close button does, as it closes the MIDI and OSC Managers: nothing is applied.
TEST_F(ShellOnTheDemoShow, escapeClosesTheAudioManagerTheEventLogManagerAndTheAcknowledgements) {
  const std::string device = player->GetOutputDeviceUid();
  const std::string log = player->GetChangelogFilename();
  const struct {
    const char* name;
    std::function<QQuickWindow*()> open;
  } rows[] = {
      {"Audio Manager",
       [&] {
         window->requestActivate();
         QTest::keyClick(window, Qt::Key_G, Qt::ShiftModifier | Qt::ControlModifier);
         auto* manager = qobject_cast<QQuickWindow*>(WaitForDialog("Audio Manager", 5000));
         // A device chosen, then abandoned.
         if (manager) manager->setProperty("outputDeviceIndex", manager->property("outputDeviceModel").toStringList().size() - 1);
         return manager;
       }},
      {"event-log manager",
       [&] {
         Emit("changelogManagerOpened");
         WaitFor([&] { return main->GetChangelogManager() != nullptr; });
         return main->GetChangelogManager() ? qobject_cast<QQuickWindow*>(main->GetChangelogManager()->GetQmlObject())
                                            : nullptr;
       }},
      {"acknowledgements",
       [&] {
         // Help > About, then its Acknowledgments.
         QObject* menu = Window("menu").value<QObject*>();
         window->requestActivate();
         Click(window, menu);
         QObject* top = Child(menu, "topMenu");
         WaitFor([&] { return top->property("opened").toBool(); }, 2000);
         if (!ClickMenuText(top, "Help") || !ClickMenuText(top, "About Arbor|Deck...")) return static_cast<QQuickWindow*>(nullptr);
         QObject* about = Window("aboutWindow").value<QObject*>();
         WaitFor([&] { return Child(about, "aboutPopup")->property("opened").toBool(); }, 2000);
         Click(window, Child(about, "acknowledgementsButton"));
         QQuickWindow* acknowledgements = nullptr;
         WaitFor([&] {
           for (QWindow* candidate : QGuiApplication::allWindows())
             if (candidate->isVisible() && candidate->property("acknowledgementText").isValid())
               acknowledgements = qobject_cast<QQuickWindow*>(candidate);
           return acknowledgements != nullptr;
         }, 3000);
         return acknowledgements;
       }},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    QQuickWindow* opened = row.open();
    ASSERT_NE(opened, nullptr);
    opened->requestActivate();
    ASSERT_TRUE(QTest::qWaitForWindowActive(opened));
    QTest::keyClick(opened, Qt::Key_Escape);
    if (!WaitFor([&] { return !opened->isVisible(); }, 2000)) {
      ADD_FAILURE() << "Escape left it open";
      opened->close();
    }
  }
  EXPECT_EQ(main->GetChangelogManager(), nullptr) << "the closed manager is released";
  EXPECT_EQ(player->GetOutputDeviceUid(), device);
  EXPECT_EQ(player->GetChangelogFilename(), log);
}

TEST_F(ShellOnTheDemoShow, selectAllFromTheKeyboardSelectsTheWholeSongForTheToolButtons) {
  QObject* timeline = Window("timelineControl").value<QObject*>();
  window->requestActivate();
  ASSERT_TRUE(QTest::qWaitForWindowActive(window));
  ASSERT_FALSE(timeline->property("selectionActive").toBool());
  QTest::keyClick(window, Qt::Key_A, Qt::ControlModifier);
  ASSERT_TRUE(WaitFor([&] { return timeline->property("selectionActive").toBool(); }, 2000));
  const unsigned int start = player->GetSongAudioStartTick(Song());
  const unsigned int end = player->GetSongAudioEndTick(Song());
  EXPECT_EQ(timeline->property("selectionStart").toInt(), int(start / 25));
  EXPECT_EQ(timeline->property("selectionEnd").toInt(), int(end / 25));
  // The tool buttons open on the selection's ends, not the playhead: the
  // song's first and last beats.
  const auto beats = player->GetBarsBeats(Song(), true);
  ASSERT_GT(beats.size(), 1u);
  const TL::BarsBeats& first = beats[0];
  const TL::BarsBeats& last = beats[beats.size() - 1];
  Click(window, Child(window, "edit_skip"));
  QObject* skip = WaitForDialog("Create Skip", 3000);
  ASSERT_NE(skip, nullptr);
  auto shown = [&](const char* picker) { return Child(skip, picker)->property("displayText").toString(); };
  EXPECT_EQ(shown("inBarInput").toStdString(), first.bar_number());
  EXPECT_EQ(shown("inBeatInput").toUInt(), first.beat);
  EXPECT_EQ(shown("outBarInput").toStdString(), last.bar_number());
  EXPECT_EQ(shown("outBeatInput").toUInt(), last.beat);
  QMetaObject::invokeMethod(skip, "close");
}

TEST_F(ShellOnTheDemoShow, withoutEditPermissionTheTimelineRebuildsItsItemsNotEditable) {
  QObject* timeline = Window("timelineControl").value<QObject*>();
  timeline->setProperty("viewScale", 0.25);  // the whole song in view
  ASSERT_TRUE(WaitFor([&] { return RowItems(timeline, "editsBar").size() == 5; }));
  const auto before = RowItems(timeline, "editsBar");
  for (QQuickItem* item : before) EXPECT_TRUE(item->property("editable").toBool());
  main->SetAdminPermission(false);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  const auto after = RowItems(timeline, "editsBar");
  ASSERT_EQ(after.size(), before.size());
  for (size_t i = 0; i < after.size(); ++i) {
    EXPECT_EQ(std::count(before.begin(), before.end(), after[i]), 0) << "item " << i << " is new";
    EXPECT_FALSE(after[i]->property("editable").toBool());
  }
}

// ---- presses and drags on the timeline's edits -----------------------------

namespace {

// What the director's presses and drags on the timeline's edits do, as the event
// list shows it and as the edit log is saved.
class TimelineEditsOnTheDemoShow : public ShellOnTheDemoShow {
 protected:
  void SetUp() override {
    ShellOnTheDemoShow::SetUp();
    if (HasFatalFailure()) return;
    window->requestActivate();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
  }

  QObject* Timeline() { return Window("timelineControl").value<QObject*>(); }
  double Scale() { return Timeline()->property("viewScale").toDouble(); }
  unsigned ViewStartTick() { return static_cast<unsigned>(Timeline()->property("viewStart").toInt() * 25); }
  QQuickItem* Region(const char* row, const char* colour) {
    return ItemWith(Timeline(), row, "baseColor", QColor(colour));
  }
  const cmn::VellEvent& Stored(const std::string& id) {
    for (const auto& event : player->GetSongLog()->Events())
      if (event->EventId() == id) return *event;
    throw std::runtime_error("no event " + id);
  }
  void MoveHeld(QPoint at) {
    QMouseEvent move(QEvent::MouseMove, at, window->mapToGlobal(at), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QCoreApplication::sendEvent(window, &move);
    QTest::qWait(5);
  }
  // A press, a move of dx in eight steps, a release.
  void DragBy(QPoint from, int dx) {
    QTest::mousePress(window, Qt::LeftButton, Qt::NoModifier, from);
    for (int step = 1; step <= 8; ++step) MoveHeld(from + QPoint(dx * step / 8, 0));
    QTest::mouseRelease(window, Qt::LeftButton, Qt::NoModifier, from + QPoint(dx, 0));
  }
  // The event list's selected row as it reads: in, out, type and value.
  QString SelectedEventRow() {
    auto* row = Child(window, "eventListView")->property("currentItem").value<QQuickItem*>();
    if (!row) return QStringLiteral("<none>");
    QStringList cells;
    for (const char* cell : {"eventIn", "eventOut", "eventType", "eventValue"})
      cells << Child(row, cell)->property("text").toString();
    return cells.join(' ');
  }
  // Saves with Ctrl+S and reads the file written: each edit's ends by its id.
  std::map<std::string, std::pair<unsigned, unsigned>> SaveAndRead(const std::string& song) {
    std::map<std::string, std::pair<unsigned, unsigned>> ends;
    QTest::keyClick(window, Qt::Key_S, Qt::ControlModifier);
    QObject* notice = WaitForDialog("Save Complete");
    if (!notice) {
      ADD_FAILURE() << "nothing saved";
      return ends;
    }
    vell_test::Click(vell_test::Child(notice, "okButton"));
    EXPECT_TRUE(WaitFor([&] { return FindWindowWithTitle("Save Complete") == nullptr; }));
    const CL::ChangeLog saved(player->GetChangelogFilename());
    if (const CL::SongLog* log = saved.FindSongLog(song))
      for (const auto& event : log->Events()) ends[event->EventId()] = {event->start(), event->end()};
    return ends;
  }
};

// An edit's body dragged 37 px keeps its length to the tick in the log saved: the
// vamp of song 1 (two bars of 4/4, 7,680 ticks) and one put over two bars of song
// 3, in 3/4 (5,760 ticks), neither a whole number of the timeline's 25-tick units.
TEST_F(TimelineEditsOnTheDemoShow, aBodyDragKeepsTheEditsLengthInTheSavedLog) {
  struct Case {
    const char* song;
    const char* id;
  };
  for (const Case& c : {Case{"1", "1-5-vamp"}, Case{"3", "3-5-vamp"}}) {
    SCOPED_TRACE(c.id);
    while (Song() != c.song) {
      const std::string before = Song();
      Click(window, Child(window, "nextButton"));
      ASSERT_TRUE(WaitFor([&] { return Song() != before && main->GetEditModel()->currentSongNumber == Song(); }));
    }
    if (c.song == std::string("3")) {
      // As an edit that comes in over OSC lands.
      CL::Editor* editor = main->GetEditModel()->show->PauseAndGetEditor();
      editor->SelectSongLogForEditing("3");
      editor->AddEvent(CL::Vamp(BarStart(*player, "3", "5"), BarStart(*player, "3", "7"), c.id, 2));
      main->onEditValueUpdated();
    }
    const unsigned start = Stored(c.id).start(), end = Stored(c.id).end();
    QMetaObject::invokeMethod(Timeline(), "setViewStart", Q_ARG(int, static_cast<int>(start / 25) - 10));
    QQuickItem* region = nullptr;
    ASSERT_TRUE(WaitFor([&] { return (region = Region("editsBar", "#00BFFF")) != nullptr; }));
    const double scale = Scale();
    DragBy(Centre(region), 37);
    const auto [savedStart, savedEnd] = SaveAndRead(c.song)[c.id];
    EXPECT_NEAR(savedStart, start + 37 / scale * 25, 50) << "moved as far as the pointer";
    EXPECT_EQ(savedEnd - savedStart, end - start);
  }
}

struct HeldPress {
  const char* name;
  bool byPlayback;  // the view jumps as the playhead leaves it, else by the Next Marker key
  int move;         // pixels moved before the release
};

void PrintTo(const HeldPress& press, std::ostream* out) { *out << press.name; }

class APressOnTheVampWhileTheViewJumps : public TimelineEditsOnTheDemoShow,
                                         public ::testing::WithParamInterface<HeldPress> {};

// Song 1: the vamp (bars 5-7) pressed and held while the view jumps on to the
// repeat (bars 9-11), by the Next Marker key (".") or by the playhead during
// playback. The release lands on the vamp: in place it selects the vamp in the
// event list; moved 64 px, it moves the vamp and leaves the repeat where it was in
// the log saved.
TEST_P(APressOnTheVampWhileTheViewJumps, landsOnTheVamp) {
  const HeldPress& c = GetParam();
  QObject* timeline = Timeline();
  const auto* flick = timeline->findChild<QQuickItem*>("timelineFlick");
  const double barUnits = (BarStart(*player, "1", "5") - BarStart(*player, "1", "4")) / 25.0;
  // A view three and a half bars wide: from bar 4 it holds the whole vamp and
  // nothing of the repeat.
  timeline->setProperty("viewScale", flick->width() / (3.5 * barUnits));
  JumpTo("13");
  JumpTo("4");
  ASSERT_TRUE(WaitFor([&] { return ViewStartTick() / 25 == BarStart(*player, "1", "4") / 25; }));
  if (c.byPlayback) JumpTo("7");  // in view: the playhead leaves it half a bar on
  QQuickItem* vamp = Region("editsBar", "#00BFFF");
  ASSERT_NE(vamp, nullptr);
  ASSERT_EQ(Region("editsBar", "#DAA520"), nullptr) << "the repeat is out of view";
  const cmn::VellEvent vampBefore = Stored("1-5-vamp");
  const cmn::VellEvent repeatBefore = Stored("1-9-repeat");
  const double scale = Scale();

  const QPoint at = Centre(vamp);
  QTest::mousePress(window, Qt::LeftButton, Qt::NoModifier, at);
  if (c.byPlayback)
    Emit("play");
  else
    QTest::keyClick(window, Qt::Key_Period);
  ASSERT_TRUE(WaitFor([&] { return ViewStartTick() > vampBefore.end(); }, 20000)) << "the view jumped on";
  ASSERT_NE(Region("editsBar", "#DAA520"), nullptr) << "the repeat came into view";
  for (int step = 1; c.move && step <= 8; ++step) MoveHeld(at + QPoint(c.move * step / 8, 0));
  QTest::mouseRelease(window, Qt::LeftButton, Qt::NoModifier, at + QPoint(c.move, 0));
  if (c.byPlayback) Emit("stop");

  if (c.move == 0) {
    EXPECT_TRUE(WaitFor([&] { return SelectedEventRow() == "5 7 Vamp 2x"; }, 2000))
        << SelectedEventRow().toStdString();
  } else {
    auto saved = SaveAndRead("1");
    const auto [start, end] = saved["1-5-vamp"];
    EXPECT_NEAR(start, vampBefore.start() + c.move / scale * 25, 50) << "the vamp moved";
    EXPECT_EQ(end - start, vampBefore.end() - vampBefore.start());
    EXPECT_EQ(saved["1-9-repeat"], std::make_pair(repeatBefore.start(), repeatBefore.end())) << "the repeat stayed";
  }
  QTest::mouseMove(window, QPoint(5, window->height() - 5));
  QTest::qWait(300);
  ExpectRowsAsAFreshBuildShows(engine.get(), qobject_cast<QQuickItem*>(timeline), player,
                               main->GetEditModel()->show, main->GetEditModel());
}

INSTANTIATE_TEST_SUITE_P(
    ByKeyAndByPlayback, APressOnTheVampWhileTheViewJumps,
    ::testing::Values(HeldPress{"clickByKey", false, 0}, HeldPress{"dragByKey", false, 64},
                      HeldPress{"clickByPlayback", true, 0}, HeldPress{"dragByPlayback", true, 64}),
    [](const ::testing::TestParamInfo<HeldPress>& info) { return std::string(info.param.name); });

}  // namespace
