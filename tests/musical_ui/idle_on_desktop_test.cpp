// The stopped program draws nothing: on an X display with a window manager and
// OpenGL (tools/lib/under-window-manager runs this program), the main window swaps
// no frame over 10 s once playback has stopped and no dialog is open, wherever the
// playhead stands. A show computer stays quiet for its audio threads.

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QQuickWindow>

#include <atomic>

#include "shell_on_demo_show_fixture.h"

using namespace shell_test;

namespace {

class IdleOnTheDesktop : public ShellOnTheDemoShow {
 protected:
  void SetUp() override {
    if (QGuiApplication::platformName() != "xcb")
      GTEST_SKIP() << "needs an X display (run through tools/lib/under-window-manager)";
    ShellOnTheDemoShow::SetUp();
  }

  // Frames the main window swaps over the time, after a second for what just changed to be drawn.
  int FramesOver(int milliseconds) {
    QTest::qWait(1000);
    std::atomic<int> frames{0};
    const auto counting = QObject::connect(window, &QQuickWindow::frameSwapped, window, [&frames] { ++frames; },
                                           Qt::DirectConnection);
    QTest::qWait(milliseconds);
    QObject::disconnect(counting);
    return frames.load();
  }

  // Plays for a moment and stops, as the operator does with the transport buttons,
  // then takes the pointer off them.
  void PlayAndStop() {
    Click(window, Child(window, "playButton"));
    ASSERT_TRUE(WaitFor([&] { return player->GetIsPlaying(); }));
    QTest::qWait(1500);
    Click(window, Child(window, "stopButton"));
    ASSERT_TRUE(WaitFor([&] { return player->IsStopped(); }));
    QTest::mouseMove(window, QPoint(window->width() / 2, window->height() - 5));
  }
};

TEST_F(IdleOnTheDesktop, stoppedWithNoDialogOpenTheWindowDrawsNoFrame) {
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
  PlayAndStop();
  EXPECT_EQ(FramesOver(10000), 0) << "stopped after playing";

  // Inside the demo's vamp (bars 5 to 7) the Exit Vamp button glows, and rests while stopped.
  JumpTo("6");
  QObject* glow = Child(Child(window, "exitVampButton"), "glow");
  ASSERT_NE(glow, nullptr);
  ASSERT_TRUE(WaitFor([&] { return glow->property("visible").toBool(); })) << "Exit Vamp does not glow inside the vamp";
  EXPECT_EQ(FramesOver(10000), 0) << "stopped inside a vamp";
}

}  // namespace
