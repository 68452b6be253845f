// A change to a 20-minute song through the real program on the demo show: the
// song is not read on the window's thread (which held it for seconds), so the
// window stalls little longer than for a change to one of the show's own
// songs, a Play made at once is heard, and a Stop made while it loads silences
// at once.

#include <gtest/gtest.h>

#include <QTest>
#include <QTimer>

#include <chrono>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "ogg_writer.h"
#include "qml_window.h"
#include "shell_on_demo_show_fixture.h"
#include "support/recording.h"
#include "vell/show_data.h"

using namespace shell_test;

namespace {

using Clock = std::chrono::steady_clock;
// Over the window's longest stall for a change to an ordinary song: the
// window's own work on a new song (its timeline among it) grows with the
// song's length, by 0.1 to 0.7 s for 20 minutes on a loaded machine.
constexpr double kStallBoundMs = 1000;
constexpr double kSilence = 32768.0 / 1000;  // -60 dBFS

// The longest the GUI thread went without turning its event loop, from a timer
// that asks to run every 2 ms.
class GuiThreadWatch {
 public:
  GuiThreadWatch() {
    timer_.setInterval(2);
    QObject::connect(&timer_, &QTimer::timeout, [this] {
      const auto now = Clock::now();
      const double gap = std::chrono::duration<double, std::milli>(now - last_).count();
      if (gap > 50) fprintf(stderr, "GAP %.0f ms ending at %.0f\n", gap, std::chrono::duration<double, std::milli>(now - born_).count());
      longestMs_ = std::max(longestMs_, gap);
      last_ = now;
    });
    last_ = Clock::now();
    born_ = last_;
    timer_.start();
  }
  double LongestMs() const { return longestMs_; }

 private:
  QTimer timer_;
  Clock::time_point last_;
 public:
  Clock::time_point born_;
  double longestMs_ = 0;
};

class LongSongOnTheDemoShow : public ShellOnTheDemoShow {
 protected:
  void BeforeLaunch() override {
    if (!player_test::SinkRecorder::Available()) GTEST_SKIP() << "no PulseAudio test sink (run through tools/test)";
    const std::string file = vell::FindShowDataFile(installation->ShowFolder().toStdString());
    ASSERT_FALSE(file.empty());
    const vell::ShowData show = vell::ReadShowData(file);
    ASSERT_GE(show.songs.size(), 2u);
    // Song 2's audio becomes 20 minutes of a steady tone at the show's rate.
    const int rate = int(show.sampleRate);
    std::vector<short> clip(size_t(rate) * 4 * 2);
    for (size_t i = 0; i < clip.size() / 2; ++i)
      clip[2 * i] = clip[2 * i + 1] = short(std::lround(0.4 * 32767 * std::sin(2 * M_PI * 440.0 * double(i) / rate)));
    const QString audio = QDir(installation->ShowFolder()).filePath("data/" + QString::fromStdString(show.songs[1].audioFile));
    if (!getenv("EXP_SHORT")) vell_test::WriteRepeatedOggVorbis(audio.toStdString(), clip, 2, rate, 20LL * 60 * rate);
  }
  void SetUp() override {
    ShellOnTheDemoShow::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    sink = std::make_unique<player_test::PrivateSink>();
    player->SetOutputDeviceUid(sink->name().c_str());
  }
  void ClickButton(const char* name) { auto t0 = Clock::now(); Click(window, Child(window, name)); fprintf(stderr, "CLICK %s %.0f ms\n", name, std::chrono::duration<double, std::milli>(Clock::now() - t0).count()); }
  static double Loudest(const std::vector<short>& frames) {
    double loudest = 0;
    for (short s : frames) loudest = std::max(loudest, std::abs(double(s)));
    return loudest;
  }

  std::unique_ptr<player_test::PrivateSink> sink;
};

TEST_F(LongSongOnTheDemoShow, theWindowIsNotHeldForTheReadingAndPlayAndStopActWhileItLoads) {
  const QString first = Window("songTitle").toString();
  // Next and Play at once; the window's longest stall until it has played a second.
  const auto changeAndPlay = [&](const std::string& song) {
    GuiThreadWatch watch;
    ClickButton("nextButton");
    ClickButton("playButton");
    EXPECT_TRUE(WaitFor([&] { return Song() == song; }, 2000)) << "the window does not take the new song";
    EXPECT_TRUE(WaitFor([&] { return player->GetIsPlaying(); }, 10000)) << "the Play made during the load was lost";
    QTest::qWait(1000);
    return watch.LongestMs();
  };
  player_test::SinkRecorder recorder(sink->name());
  const double toLongSong = changeAndPlay("2");
  EXPECT_GT(Loudest(recorder.Stop()), 0.2 * 32767) << "the 20-minute song was not heard";
  const double toOrdinarySong = changeAndPlay("3");
  EXPECT_LT(toLongSong, toOrdinarySong + kStallBoundMs) << "the change to the 20-minute song held the window";
  ClickButton("stopButton");
  ASSERT_TRUE(WaitFor([&] { return !player->GetIsPlaying(); }));

  SCOPED_TRACE("Previous, Play and Stop at once, back onto the 20-minute song");
  ClickButton("prevButton");
  ClickButton("playButton");
  ClickButton("stopButton");
  player_test::SinkRecorder silence(sink->name());
  QTest::qWait(1500);
  EXPECT_LT(Loudest(silence.Stop()), kSilence) << "the song sounded after Stop";
  EXPECT_FALSE(player->GetIsPlaying());
  EXPECT_EQ(Song(), "2");
  EXPECT_NE(Window("songTitle").toString(), first);
}

}  // namespace
