// OSC commands over a real socket into the server, acted out by the command
// processor on the real player of the demo show.
#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QUdpSocket>
#include <climits>
#include <cmath>

#include "cl/editor.h"
#include "cl/events.h"
#include "cmn/vell_event.h"
#include "demo_player.h"
#include "event_loop_wait.h"
#include "osc_bytes.h"
#include "osc_server.h"
#include "vell_osc_callbacks.h"

using namespace osc_bytes;
using vell::VellOscCallbacks;

namespace {

// Runs each test against one player shared by the whole suite, with a fresh server and callbacks
// object per test. A command goes out as a real datagram through Send; the server passes it to the
// callbacks, which act on the player or emit signals that the spies record. The server owns the
// callbacks, so callbacks_ is a plain pointer that is valid only until TearDown resets server_.
class OscOnThePlayer : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    // The folder has to outlive the player made on it, so TearDownTestSuite shuts the player down
    // and drops it before deleting the folder.
    dataFolder_ = new QTemporaryDir;
    player_ = MakeDemoPlayer(*dataFolder_);
  }
  static void TearDownTestSuite() {
    player_->Shutdown();
    player_.reset();
    delete dataFolder_;
  }

  void SetUp() override {
    // The player keeps its state from one test to the next, so every test starts stopped, on song
    // 1 and at full gain. Tests that name song 1 as the current song rely on this.
    player_->Stop();
    player_->LoadSong("1");
    player_->SetVolume(1.0);
    auto callbacks = std::make_unique<VellOscCallbacks>(player_, kDemoShowName);
    // The pointer is taken before the move below, which leaves the local unique_ptr empty.
    callbacks_ = callbacks.get();
    released_ = std::make_unique<QSignalSpy>(callbacks_, &VellOscCallbacks::RequestPlayQueudOscEvents);
    notified_ = std::make_unique<QSignalSpy>(callbacks_, &VellOscCallbacks::Notification);
    // What the server prints while starting is captured and dropped, which keeps it out of the
    // test output.
    testing::internal::CaptureStdout();
    // Port 0 lets the system pick a free port, so parallel runs don't collide; Send asks the
    // server which one it got.
    server_ = std::make_unique<vell::osc::OscServer>(0, std::move(callbacks));
    testing::internal::GetCapturedStdout();
  }
  void TearDown() override {
    testing::internal::CaptureStdout();
    // The spies go first because the object they watch is destroyed along with the server.
    released_.reset();
    notified_.reset();
    server_.reset();
    testing::internal::GetCapturedStdout();
    player_->Stop();
  }

  // Sends one datagram and waits until the server has handled it.
  void Send(const std::string& bytes) {
    // The count is taken before sending, so a quick notification can't be missed. Commands that
    // end up ignored must notify too, or the wait below would run out.
    const int before = notified_->count();
    QUdpSocket sender;
    // A failed ASSERT leaves only this helper, not the calling test, which runs on with the
    // failure recorded.
    ASSERT_EQ(sender.writeDatagram(Q(bytes), QHostAddress::LocalHost, server_->Port()), qint64(bytes.size()));
    ASSERT_TRUE(WaitUntil([&] { return notified_->count() > before; })) << "no reply to " << Hex(bytes);
  }
  // Sends the address alone, without even a type tag, which is the form of a command with no
  // argument.
  void SendCommand(const std::string& address) { Send(Str(address)); }
  void SendFloat(const std::string& address, float value) { Send(Str(address) + Str(",f") + F32(value)); }
  // The cast keeps the bit pattern of a negative number: -20 travels as 4294967276 and is read
  // back as -20.
  void SendInt(const std::string& address, int value) { Send(Str(address) + Str(",i") + I32(uint32_t(value))); }

  // Starts the song directly on the player, not over OSC, so it adds nothing to the released_
  // count. Playback may begin a little after Play returns, hence the wait.
  void PlaySong(const std::string& song) {
    player_->LoadSong(song);
    player_->Play();
    ASSERT_TRUE(WaitUntil([&] { return player_->GetIsPlaying(); }));
  }

  static inline QTemporaryDir* dataFolder_ = nullptr;
  static inline std::shared_ptr<Interface> player_;
  VellOscCallbacks* callbacks_ = nullptr;
  std::unique_ptr<vell::osc::OscServer> server_;
  std::unique_ptr<QSignalSpy> released_, notified_;
};

}  // namespace

TEST_F(OscOnThePlayer, playRestartsTheCurrentSongAndReleasesTheQueuedCues) {
  PlaySong("3");
  SendCommand("/vell/play");
  EXPECT_TRUE(WaitUntil([&] { return player_->GetIsPlaying(); }));
  EXPECT_EQ(player_->GetCurrentSongNumber(), "3");
  EXPECT_EQ(released_->count(), 1);

  // Naming the song that is already current behaves like a plain play, so the release count goes
  // from 1 to 2.
  player_->Stop();
  SendCommand("/vell/song/3/play");
  EXPECT_TRUE(WaitUntil([&] { return player_->GetIsPlaying(); }));
  EXPECT_EQ(player_->GetCurrentSongNumber(), "3");
  EXPECT_EQ(released_->count(), 2);
}

TEST_F(OscOnThePlayer, playNamingAnotherSongLoadsAndPlaysIt) {
  PlaySong("3");
  SendCommand("/vell/song/5/play");
  // The song number is checked without waiting: the change is complete once Send has seen the
  // notification. Only the start of playback needs a wait.
  EXPECT_EQ(player_->GetCurrentSongNumber(), "5");
  EXPECT_TRUE(WaitUntil([&] { return player_->GetIsPlaying(); }));
  EXPECT_EQ(released_->count(), 1);

  player_->Stop();
  SendCommand("/vell/song/05/play");  // the show's own spelling is looked up
  EXPECT_EQ(player_->GetCurrentSongNumber(), "5");
}

TEST_F(OscOnThePlayer, playNamingAMissingSongChangesNothingAndReportsIt) {
  player_->LoadSong("3");
  // Only one stderr capture can be open at a time, so it starts just before the command and is
  // read out right after it.
  testing::internal::CaptureStderr();
  SendCommand("/vell/song/99/play");
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "OSC was unable to load and play the specified song number: Song 99 does not exist.\n\n");
  EXPECT_EQ(player_->GetCurrentSongNumber(), "3");
  EXPECT_FALSE(player_->GetIsPlaying());
  // A refused play must not release the queued cues either.
  EXPECT_EQ(released_->count(), 0);
}

// What lets a later play make earlier song changes of a batch moot: the same test
// Play makes before it loads.
TEST_F(OscOnThePlayer, aPlayLoadsAnotherSongOnlyWhenItNamesAnExistingOtherSongOfThisShow) {
  player_->LoadSong("3");
  // An empty show stands for the loaded one and an empty song for the current one, so two empty
  // selectors load nothing. Show names must match exactly: "Demo Musical" is refused although
  // "demo_musical" is accepted, even with the existing song 5.
  const struct {
    const char* show;
    const char* song;
    bool loads;
  } cases[] = {
      {"", "5", true},          {"demo_musical", "5", true}, {"", "05", true},  // the show's own spelling loads
      {"", "3", false},         {"", "", false},             {"", "99", false},
      {"other", "5", false},    {"Demo Musical", "5", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(callbacks_->LoadsAnotherSong(c.show, c.song), c.loads) << "show " << c.show << " song " << c.song;
  EXPECT_EQ(player_->GetCurrentSongNumber(), "3") << "asking loads nothing";
}

TEST_F(OscOnThePlayer, showAndSongSelectorsMustMatchTheLoadedShowAndCurrentSong) {
  PlaySong("3");
  // Each address has one selector that doesn't match: song 5 while 3 is current, another show, the
  // show name spelled differently, and the right show with song 4. A single mismatch is enough to
  // ignore the command.
  for (const char* ignored : {"/vell/song/5/stop", "/vell/show/other/stop", "/vell/show/Demo Musical/stop",
                              "/vell/show/demo_musical/song/4/stop"}) {
    SendCommand(ignored);
    EXPECT_TRUE(WaitUntil([&] { return player_->GetIsPlaying(); })) << ignored;
  }
  SendCommand("/vell/show/demo_musical/song/3/stop");
  EXPECT_FALSE(player_->GetIsPlaying());
}

// /vell/play on the current song goes on from the playhead; /vell/stop is the
// transport's Stop and goes back to the song's start.
TEST_F(OscOnThePlayer, playResumesAtTheSeekedBarAndStopReturnsToTheStart) {
  player_->LoadSong("1");
  const unsigned start = player_->GetTickIndex();
  ASSERT_TRUE(player_->SeekToBar("20"));
  const unsigned bar20 = player_->GetTickIndex();
  ASSERT_GT(bar20, start);
  SendCommand("/vell/play");
  ASSERT_TRUE(WaitUntil([&] { return player_->GetIsPlaying(); }));
  // The position is read once, so that the checks below judge the same tick while playback moves
  // on.
  const unsigned playing = player_->GetTickIndex();
  EXPECT_GE(playing, bar20);
  EXPECT_LT(playing, bar20 + 480) << "playback resumed at bar 20, not at the start";
  EXPECT_EQ(player_->GetBarString(playing), "20");

  SendCommand("/vell/stop");
  EXPECT_FALSE(player_->GetIsPlaying());
  // Stop gives up the seeked position as well: the playhead is back at the tick noted before the
  // seek to bar 20.
  EXPECT_EQ(player_->GetTickIndex(), start);
}

TEST_F(OscOnThePlayer, pauseTogglesAndResumingReleasesTheQueuedCues) {
  PlaySong("2");
  SendCommand("/vell/pause");
  EXPECT_TRUE(player_->GetIsPaused());
  // Pausing releases nothing; the count rises only when the second pause command resumes playback.
  EXPECT_EQ(released_->count(), 0);
  SendCommand("/vell/pause");
  EXPECT_TRUE(WaitUntil([&] { return player_->GetIsPlaying(); }));
  EXPECT_EQ(released_->count(), 1);
  // From a stopped player the toggle has nothing to resume, so it neither starts playback nor
  // releases cues.
  player_->Stop();
  SendCommand("/vell/pause");
  EXPECT_FALSE(player_->GetIsPlaying());
  EXPECT_EQ(released_->count(), 1);
}

TEST_F(OscOnThePlayer, advanceAndGoContinueAndReleaseTheQueuedCues) {
  player_->LoadSong("2");
  // From a stopped player, advance works as a start and releases the cues once.
  SendCommand("/vell/advance");
  EXPECT_TRUE(WaitUntil([&] { return player_->GetIsPlaying(); }));
  EXPECT_EQ(released_->count(), 1);
  SendCommand("/vell/pause");
  // Go resumes from the pause. The pause in between adds nothing, so the count is 2 and not 3.
  SendCommand("/vell/go");
  EXPECT_TRUE(WaitUntil([&] { return player_->GetIsPlaying(); }));
  EXPECT_EQ(released_->count(), 2);
}

TEST_F(OscOnThePlayer, nextAndPreviousSongChangeTheCurrentSong) {
  player_->LoadSong("3");
  SendCommand("/vell/nextsong");
  EXPECT_EQ(player_->GetCurrentSongNumber(), "4");
  // Song 4 goes back to 3 and then to 2, so each command counts from the song that is current when
  // it arrives.
  SendCommand("/vell/prevsong");
  SendCommand("/vell/prevsong");
  EXPECT_EQ(player_->GetCurrentSongNumber(), "2");
}

TEST_F(OscOnThePlayer, volumeCommandsSetTheGainInDecibels) {
  // Gain is 10^(dB/20): -6 gives 0.501187 and -20 gives 0.1. A missing or non-numeric argument to
  // volume sets full gain. A step multiplies the present gain, by one decibel when no argument is
  // given: 0.5 * 1.122 = 0.561 up and 0.5 / 1.122 = 0.4456 down. So silence stays silent, and
  // volumedown with -6 raises 0.25 to 0.4988.
  struct Case {
    const char* name;
    double before;
    std::string datagram;
    double after;
  } cases[] = {
      {"volume -6", 1.0, Str("/vell/volume") + Str(",f") + F32(-6.0f), 0.501187},
      {"volume -20 as int", 1.0, Str("/vell/volume") + Str(",i") + I32(uint32_t(-20)), 0.1},
      {"volume without argument", 0.3, Str("/vell/volume"), 1.0},
      {"volume with a string", 0.3, Str("/vell/volume") + Str(",s") + Str("loud"), 1.0},
      {"volumeup from half", 0.5, Str("/vell/volumeup"), 0.561},
      {"volumedown -6 from a quarter", 0.25, Str("/vell/volumedown") + Str(",i") + I32(uint32_t(-6)), 0.4988},
      {"volumedown", 0.5, Str("/vell/volumedown"), 0.4456},
      {"volumeup from silence", 0.0, Str("/vell/volumeup"), 0.0},
      {"volume NaN is refused", 0.3, Str("/vell/volume") + Str(",f") + F32(NAN), 0.3},
      {"volume far beyond the range", 0.3, Str("/vell/volume") + Str(",f") + F32(-1e30f), 0.0},
      {"other show", 0.3, Str("/vell/show/x/volumeup"), 0.3},
  };
  for (const Case& c : cases) {
    // Each row sets its own starting gain, so the result of one row can't carry over into the
    // next.
    player_->SetVolume(c.before);
    // Error reports are captured and dropped here; the resulting gain alone decides each case.
    testing::internal::CaptureStderr();
    Send(c.datagram);
    testing::internal::GetCapturedStderr();
    // The tolerance covers the rounding of the table, such as 0.4988 for 0.49882.
    EXPECT_NEAR(player_->GetVolume(), c.after, 0.0005) << c.name;
  }
}

TEST_F(OscOnThePlayer, transportCommandsForTheControllerEmitTheirSignals) {
  // These commands are checked by the signals they emit and the arguments those carry, not by any
  // change in the player.
  QSignalSpy fade(callbacks_, &VellOscCallbacks::FadeRequested);
  QSignalSpy fadeTo(callbacks_, &VellOscCallbacks::FadeToRequested);
  QSignalSpy jump(callbacks_, &VellOscCallbacks::PlayheadJumpRequested);
  QSignalSpy nextMarker(callbacks_, &VellOscCallbacks::NextMarkerRequested);
  QSignalSpy prevMarker(callbacks_, &VellOscCallbacks::PrevMarkerRequested);
  QSignalSpy nextBar(callbacks_, &VellOscCallbacks::NextBarRequested);
  QSignalSpy prevBar(callbacks_, &VellOscCallbacks::PrevBarRequested);

  // Fade times arrive in seconds and are signalled in milliseconds, held between 0 and 10000: 30
  // becomes 10000, 0.25 becomes 250 and -3 becomes 0.
  SendInt("/vell/fadeout", 30);
  SendFloat("/vell/fadeout", 0.25f);
  SendFloat("/vell/fadeout", -3.0f);
  // The message puts the level in decibels first and the seconds second, while the signal carries
  // the time first and the gain second. The third signal argument is false when the message has no
  // third value.
  Send(Str("/vell/fadeto") + Str(",ii") + I32(uint32_t(-6)) + I32(2));
  Send(Str("/vell/fadeto") + Str(",fi") + F32(-6.0f) + I32(12));
  SendInt("/vell/playheadfwd", 480);
  SendInt("/vell/playheadback", 480);
  // The type of the argument matters, not just its value: the int 480 is signalled as -480, but
  // the float 480.0 as -1920.
  SendFloat("/vell/playheadback", 480.0f);
  // Negating INT_MIN doesn't fit in an int, so the jump is held at INT_MAX.
  SendInt("/vell/playheadback", INT_MIN);
  SendCommand("/vell/nextmarker");
  SendCommand("/vell/prevmarker");
  SendCommand("/vell/song/1/nextbar");
  SendCommand("/vell/prevbar");
  SendCommand("/vell/song/2/prevbar");  // song 1 is current: ignored

  ASSERT_EQ(fade.count(), 3);
  EXPECT_FLOAT_EQ(fade.at(0).at(0).toFloat(), 10000.0f);
  EXPECT_FLOAT_EQ(fade.at(1).at(0).toFloat(), 250.0f);
  EXPECT_FLOAT_EQ(fade.at(2).at(0).toFloat(), 0.0f);
  ASSERT_EQ(fadeTo.count(), 2);
  EXPECT_FLOAT_EQ(fadeTo.at(0).at(0).toFloat(), 2000.0f);
  EXPECT_NEAR(fadeTo.at(0).at(1).toFloat(), 0.501187f, 1e-6);
  EXPECT_FALSE(fadeTo.at(0).at(2).toBool());
  EXPECT_FLOAT_EQ(fadeTo.at(1).at(0).toFloat(), 10000.0f);
  ASSERT_EQ(jump.count(), 4);
  EXPECT_EQ(jump.at(0).at(0).toInt(), 480);
  EXPECT_EQ(jump.at(1).at(0).toInt(), -480);
  EXPECT_EQ(jump.at(2).at(0).toInt(), -1920);
  EXPECT_EQ(jump.at(3).at(0).toInt(), INT_MAX);
  EXPECT_EQ(nextMarker.count(), 1);
  EXPECT_EQ(prevMarker.count(), 1);
  EXPECT_EQ(nextBar.count(), 1);
  EXPECT_EQ(prevBar.count(), 1);
  // All 14 datagrams notify, including the prevbar that was ignored for naming song 2.
  EXPECT_EQ(notified_->count(), 14);
}

// An infinite time is refused rather than held at the ten-second limit: the error is reported and
// no fade is signalled. The notification still comes, otherwise Send would fail.
TEST_F(OscOnThePlayer, aNonFiniteFadeTimeFailsTheCommandThroughItsReport) {
  QSignalSpy fade(callbacks_, &VellOscCallbacks::FadeRequested);
  testing::internal::CaptureStderr();
  SendFloat("/vell/fadeout", INFINITY);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "Unable to process OSC command: OSC argument is not a finite number.\n\n");
  EXPECT_EQ(fade.count(), 0);
}

TEST_F(OscOnThePlayer, eventGoJumpsToTheEventAndContinues) {
  const auto events = player_->GetChangeLogEditor()->GetEventsByEventId();
  // The ids are checked first because at() below would throw on a missing one, which would hide
  // the clear message.
  for (const char* id : {"2-9-transpose", "1-5-vamp", "1-9-marker"})
    ASSERT_TRUE(events.count(id)) << "the demo show's log changed: no " << id;
  const unsigned rangeStart = events.at("2-9-transpose")->start();
  const unsigned rangeEnd = events.at("2-9-transpose")->end();
  const unsigned vampStart = events.at("1-5-vamp")->start();
  const unsigned vampEnd = events.at("1-5-vamp")->end();
  const unsigned marker = events.at("1-9-marker")->start();

  // Before a range: pause, seek to its end, continue and release the queued cues.
  player_->LoadSong("2");
  SendCommand("/vell/event/2-9-transpose/go");
  EXPECT_TRUE(WaitUntil([&] { return player_->GetIsPlaying(); }));
  EXPECT_GE(player_->GetTickIndex(), rangeEnd);
  // The upper bound leaves room for playback to move on between the jump and this reading.
  EXPECT_LT(player_->GetTickIndex(), rangeEnd + 3840);
  EXPECT_EQ(released_->count(), 1);

  // Inside a range: only continue (no release).
  player_->Stop();
  // A hundred ticks past the start puts the playhead inside the range, not on its edge.
  player_->Seek(rangeStart + 100);
  SendCommand("/vell/event/2-9-transpose/advance");
  EXPECT_TRUE(WaitUntil([&] { return player_->GetIsPlaying(); }));
  // Still being short of the range's end shows that the command did not jump there, unlike the
  // case before.
  EXPECT_LT(player_->GetTickIndex(), rangeEnd);
  EXPECT_EQ(released_->count(), 1);

  // Inside a vamp: the same.
  player_->LoadSong("1");
  player_->Seek(vampStart + 100);
  SendCommand("/vell/event/1-5-vamp/go");
  EXPECT_TRUE(WaitUntil([&] { return player_->GetIsPlaying(); }));
  EXPECT_LT(player_->GetTickIndex(), vampEnd);
  EXPECT_EQ(released_->count(), 1);

  // A point event at the playhead: continue and release.
  player_->Stop();
  player_->Seek(marker);
  // This case depends on the playhead being exactly on the marker, so the seek is checked before
  // the command is sent.
  ASSERT_EQ(player_->GetTickIndex(), marker);
  SendCommand("/vell/event/1-9-marker/go");
  EXPECT_TRUE(WaitUntil([&] { return player_->GetIsPlaying(); }));
  EXPECT_EQ(released_->count(), 2);

  // Elsewhere: jump to the point.
  player_->Stop();
  // The vamp's start is away from the marker, so this time the same command has to move the
  // playhead first.
  player_->Seek(vampStart);
  SendCommand("/vell/event/1-9-marker/go");
  EXPECT_TRUE(WaitUntil([&] { return player_->GetIsPlaying(); }));
  EXPECT_GE(player_->GetTickIndex(), marker);
  EXPECT_LT(player_->GetTickIndex(), marker + 3840);
  EXPECT_EQ(released_->count(), 3);

  // Unknown ids, other commands and other songs do nothing.
  player_->Stop();
  player_->Seek(vampStart);
  testing::internal::CaptureStderr();
  // The expected text holds a single report, the one for the verb play. An unknown id and an event
  // command for another song are dropped silently.
  SendCommand("/vell/event/no-such-id/go");
  SendCommand("/vell/song/2/event/1-9-marker/go");
  SendCommand("/vell/event/1-9-marker/play");
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "Unable to process OSC command: Unknown command for OSC event command.\n\n");
  EXPECT_FALSE(player_->GetIsPlaying());
  EXPECT_EQ(player_->GetTickIndex(), vampStart);
}

// Puts a temporary marker at the tick where a song's audio ends and sends go to it. Song 3 has no
// attacca, so song 4 is loaded and stays stopped without a release; song 4 has one, so song 5 is
// loaded, plays and releases the cues.
TEST_F(OscOnThePlayer, anEventAtTheEndOfTheAudioMovesOnAndPlaysOnlyIntoAnAttacca) {
  CL::Editor* editor = player_->GetChangeLogEditor();
  struct Case {
    std::string song, next;
    bool plays;
  } cases[] = {{"3", "4", false}, {"4", "5", true}};
  for (const Case& c : cases) {
    // Guards the assumption the table rests on, so that a changed demo show is not mistaken for a
    // broken command.
    ASSERT_EQ(player_->GetAttacca(c.song), c.plays ? 1 : 0) << "the demo show's attacca states changed";
    const unsigned end = player_->GetSongAudioEndTick(c.song);
    const std::string id = "osc-test-end-" + c.song;
    player_->LoadSong(c.song);
    editor->SelectSongLogForEditing(c.song);  // as the window does for the song it shows
    editor->AddEvent(CL::Marker(end, "End", id));
    // The log is reloaded after the edit and before the command, which has to find the new id.
    player_->LoadNewChangeLog();
    // The spy keeps counting across both rounds, so each round compares with its own starting
    // count.
    const int releasedBefore = released_->count();
    SendCommand("/vell/event/" + id + "/go");
    EXPECT_EQ(player_->GetCurrentSongNumber(), c.next) << c.song;
    // A song that runs on starts once its audio is read.
    if (c.plays) WaitUntil([&] { return player_->GetIsPlaying(); });
    EXPECT_EQ(player_->GetIsPlaying(), c.plays) << c.song;
    EXPECT_EQ(released_->count(), releasedBefore + (c.plays ? 1 : 0)) << c.song;
    // The player is shared with the other tests, so the marker has to be removed again. The
    // command has moved on to the next song, so the edited one is loaded first, and the editor is
    // fetched anew after each load rather than kept across it.
    player_->Stop();
    player_->LoadSong(c.song);
    editor = player_->GetChangeLogEditor();
    editor->SelectSongLogForEditing(c.song);
    editor->DeleteEvent(*editor->GetEventsByEventId().at(id));
    player_->LoadNewChangeLog();
    editor = player_->GetChangeLogEditor();
  }
}
