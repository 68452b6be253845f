// The level a /vell/fadeto reaches, heard at the sink through the real program
// on the demo show: it holds after the fade, through Pause and Play and song
// changes, until a volume set, Stop or the Fade button brings back full level.

#include <gtest/gtest.h>

#include <QTest>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "qml_window.h"
#include "shell_on_demo_show_fixture.h"
#include "support/recording.h"

using namespace shell_test;

namespace {

class FadeLevelOnTheDemoShow : public ShellOnTheDemoShow {
 protected:
  void BeforeLaunch() override {
    if (!player_test::SinkRecorder::Available()) GTEST_SKIP() << "no PulseAudio test sink (run through tools/test)";
  }

  // The tone's level over the next `milliseconds`, in dB against `full`.
  double HeardDb(int milliseconds, double full) {
    player_test::SinkRecorder recorder(sink->name());
    QTest::qWait(milliseconds);
    const double level = player_test::ToneLevel(recorder.Stop());
    return level > 0 ? 20 * std::log10(level / full) : -100.0;
  }
  void ClickButton(const char* name) { Click(window, Child(window, name)); }
  bool Playing() { return WaitFor([&] { return player->GetIsPlaying(); }); }

  std::unique_ptr<player_test::PrivateSink> sink;
};

TEST_F(FadeLevelOnTheDemoShow, aFadeToHoldsItsLevelUntilAVolumeSetStopOrAFadeOut) {
  sink = std::make_unique<player_test::PrivateSink>();
  player->SetOutputDeviceUid(sink->name().c_str());
  JumpTo("13");  // past the vamp and the repeat
  const unsigned bar13 = player->GetTickIndex();
  ClickButton("playButton");
  ASSERT_TRUE(Playing());
  // An idle sink may take its render-ahead to sound.
  ASSERT_TRUE(WaitFor([&] { return player->GetTickIndex() > bar13 + 480; }, 4000));
  player_test::SinkRecorder reference(sink->name());
  QTest::qWait(800);
  const double full = player_test::ToneLevel(reference.Stop());
  ASSERT_GT(full, 300) << "the song is not heard";
  const QVariant bannerVolume = Window("volumeLevelPercent");

  const struct {
    const char* name;
    std::function<void()> action;
    double expectedDb;
  } cases[] = {
      {"Pause, then Play",
       [&] {
         ClickButton("pauseButton");
         ASSERT_TRUE(WaitFor([&] { return !player->GetIsPlaying(); }));
         QTest::qWait(300);
         ClickButton("playButton");
       },
       -12},
      {"Next, then Play",
       [&] {
         const std::string song = Song();
         ClickButton("nextButton");
         ASSERT_TRUE(WaitFor([&] { return Song() != song; }));
         ClickButton("playButton");
       },
       -12},
      {"/vell/volume 0", [&] { SendOsc("/vell/volume 0"); }, 0},
      {"Stop, then Play",
       [&] {
         ClickButton("stopButton");
         ASSERT_TRUE(WaitFor([&] { return !player->GetIsPlaying(); }));
         ClickButton("playButton");
       },
       0},
      {"a one-second fade-out with the Fade button, then Play",
       [&] {
         const std::string song = Song();
         // The window takes the Fade button away while a fade runs and gives it
         // back when play starts again: Pause and Play first, the level held.
         ClickButton("pauseButton");
         ASSERT_TRUE(WaitFor([&] { return !player->GetIsPlaying(); }));
         ClickButton("playButton");
         ASSERT_TRUE(WaitFor([&] { return Transport("fadeEnabled").toBool(); }));
         QObject* fade = Child(window, "fadeButton");
         QTest::mousePress(window, Qt::LeftButton, Qt::NoModifier, Centre(fade));
         ASSERT_TRUE(WaitFor([&] { return Child(window, "fadeTimeMenu")->property("opened").toBool(); }, 2000));
         QTest::mouseRelease(window, Qt::LeftButton, Qt::NoModifier, Centre(fade));
         QMetaObject::invokeMethod(Child(window, "fadeSeconds1"), "trigger");
         ASSERT_TRUE(WaitFor([&] { return Song() != song; }, 5000)) << "the fade-out cues the next song";
         ClickButton("playButton");
       },
       0},
  };
  bool first = true;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(player->GetIsPlaying());
    SendOsc("/vell/fadeto -12.0 1.0");
    QTest::qWait(1300);  // the fade and its completion
    EXPECT_NEAR(HeardDb(first ? 3000 : 600, full), -12, 1.5) << "the fade-to's level holds";
    EXPECT_EQ(Window("volumeLevelPercent"), bannerVolume) << "the banner shows the set volume, not the fade's";
    first = false;
    c.action();
    ASSERT_TRUE(Playing());
    QTest::qWait(300);  // a start may take the sink's latency to sound
    EXPECT_NEAR(HeardDb(800, full), c.expectedDb, 1.5);
  }
}

}  // namespace
