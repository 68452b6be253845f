// A change to a 20-minute song (its bars and its audio) through the real
// program on the demo show: neither the song's reading nor the window's own
// work on it (some 2,600 bar and beat lines) holds the window, the window shows
// the song's bars under its title from the start of the load, a Play made at
// once is heard, and a Stop made while it loads silences at once.

#include <gtest/gtest.h>

#include <QTest>
#include <QTimer>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "long_song.h"
#include "qml_window.h"
#include "shell_on_demo_show_fixture.h"
#include "support/recording.h"
#include "vell/show_data.h"

using namespace shell_test;

namespace {

using Clock = std::chrono::steady_clock;
// How much longer than with no change the window may go without turning its
// event loop for a change and a Play (a loaded machine holds it up either way);
// some 2,600 bar lines made at once held it for 0.4 to 1.4 s more.
constexpr double kStallBoundMs = 100;
constexpr double kSilence = 32768.0 / 1000;  // -60 dBFS
constexpr int kLongSongMinutes = 20;

// The GUI thread's time on a core and its time waiting for one, in ms, as the
// kernel counts them for this thread (zero where it does not).
struct ThreadTimes {
  double onCore = 0, waiting = 0;
  static ThreadTimes Now() {
    ThreadTimes times;
    if (FILE* file = std::fopen("/proc/thread-self/schedstat", "r")) {
      unsigned long long onCore = 0, waiting = 0;
      if (std::fscanf(file, "%llu %llu", &onCore, &waiting) == 2) times = {onCore / 1e6, waiting / 1e6};
      std::fclose(file);
    }
    return times;
  }
};

// The longest the GUI thread went without turning its event loop, from a timer
// that asks to run every 2 ms, and how much of it the thread worked: a stall
// spent waiting for a core is the machine's load, one spent working is the
// window's own.
class GuiThreadWatch {
 public:
  GuiThreadWatch() {
    timer_.setInterval(2);
    QObject::connect(&timer_, &QTimer::timeout, [this] {
      const auto now = Clock::now();
      const ThreadTimes times = ThreadTimes::Now();
      const double ms = std::chrono::duration<double, std::milli>(now - last_).count();
      if (ms > longestMs_) {
        longestMs_ = ms;
        longestWork_ = {times.onCore - lastTimes_.onCore, times.waiting - lastTimes_.waiting};
      }
      last_ = now;
      lastTimes_ = times;
    });
    last_ = Clock::now();
    lastTimes_ = ThreadTimes::Now();
    timer_.start();
  }
  double LongestMs() const { return longestMs_; }
  std::string LongestSaid() const {
    return std::to_string(std::lround(longestMs_)) + " ms, of which on a core " +
           std::to_string(std::lround(longestWork_.onCore)) + " ms and waiting for one " +
           std::to_string(std::lround(longestWork_.waiting)) + " ms";
  }

 private:
  QTimer timer_;
  Clock::time_point last_;
  ThreadTimes lastTimes_;
  double longestMs_ = 0;
  ThreadTimes longestWork_;
};

class LongSongOnTheDemoShow : public ShellOnTheDemoShow {
 protected:
  void BeforeLaunch() override {
    if (!player_test::SinkRecorder::Available()) GTEST_SKIP() << "no PulseAudio test sink (run through tools/test)";
    // Song 2 becomes 20 minutes of a steady tone, its bars running on to the end.
    vell_test::MakeSongLong(installation->ShowFolder(), 1, kLongSongMinutes);
  }
  void SetUp() override {
    ShellOnTheDemoShow::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    sink = std::make_unique<player_test::PrivateSink>();
    player->SetOutputDeviceUid(sink->name().c_str());
  }
  void ClickButton(const char* name) { Click(window, Child(window, name)); }
  static double Loudest(const std::vector<short>& frames) {
    double loudest = 0;
    for (short s : frames) loudest = std::max(loudest, std::abs(double(s)));
    return loudest;
  }

  std::unique_ptr<player_test::PrivateSink> sink;
};

TEST_F(LongSongOnTheDemoShow, theWindowIsNotHeldByTheChangeAndShowsTheSongAtOnceAndPlayAndStopActWhileItLoads) {
  const QString first = Window("songTitle").toString();
  // The window's own start-up work (its menus, made after the first frame) is done first.
  ASSERT_TRUE(WaitFor([&] { return Child(window, "topMenu")->property("count").toInt() > 0; }, 10000));
  QTest::qWait(500);
  // What the timeline spans when each title shows, in ticks.
  std::unique_ptr<QObject> titles = WatchTitles();
  ASSERT_NE(titles, nullptr);

  // The reference: the window's longest stall over as long with no change.
  double reference = 0;
  {
    GuiThreadWatch idle;
    QTest::qWait(1500);
    reference = idle.LongestMs();
  }
  // Next and Play at once; the window's longest stall until it has played a second.
  player_test::SinkRecorder recorder(sink->name());
  GuiThreadWatch watch;
  ClickButton("nextButton");
  ClickButton("playButton");
  ASSERT_TRUE(WaitFor([&] { return Song() == "2"; }, 2000)) << "the window does not take the new song";
  ASSERT_TRUE(WaitFor([&] { return !titles->property("seen").toList().isEmpty(); }, 2000));
  const QVariantList shown = titles->property("seen").toList().front().toList();
  EXPECT_EQ(shown[0].toString().toStdString(), player->GetSongNamesBySongNumber().at("2"));
  EXPECT_NEAR(shown[1].toDouble(), player->GetSongLength("2"), 25) << "the new title showed over the song before's timeline";
  EXPECT_TRUE(WaitFor([&] { return player->GetIsPlaying(); }, 10000)) << "the Play made during the load was lost";
  QTest::qWait(1000);
  EXPECT_LT(watch.LongestMs(), reference + kStallBoundMs)
      << "the change to the 20-minute song held the window " << watch.LongestSaid();
  EXPECT_GT(Loudest(recorder.Stop()), 0.2 * 32767) << "the 20-minute song was not heard";
  ClickButton("stopButton");
  ASSERT_TRUE(WaitFor([&] { return !player->GetIsPlaying(); }));

  SCOPED_TRACE("Next, then Previous, Play and Stop at once, back onto the 20-minute song");
  ClickButton("nextButton");
  ASSERT_TRUE(WaitFor([&] { return Song() == "3"; }, 2000));
  ClickButton("prevButton");
  ClickButton("playButton");
  ClickButton("stopButton");
  player_test::SinkRecorder silence(sink->name());
  QTest::qWait(1500);
  EXPECT_LT(Loudest(silence.Stop()), kSilence) << "the song sounded after Stop";
  EXPECT_FALSE(player->GetIsPlaying());
  EXPECT_EQ(Song(), "2");
  EXPECT_NE(Window("songTitle").toString(), first);
  // Every title showed over its own song's timeline (song 3's, come over by the
  // change back at once, may never show).
  const QVariantList seen = titles->property("seen").toList();
  for (const QVariant& each : seen) {
    const QVariantList title = each.toList();
    SCOPED_TRACE(title[0].toString().toStdString());
    std::string number;
    for (const auto& [song, name] : player->GetSongNamesBySongNumber())
      if (name == title[0].toString().toStdString()) number = song;
    ASSERT_FALSE(number.empty()) << "a title of no song showed";
    EXPECT_NEAR(title[1].toDouble(), player->GetSongLength(number), 25) << "the title showed over another song's timeline";
  }
}

}  // namespace
