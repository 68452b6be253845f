#pragma once
// The child side of the benches that drive the real program from outside: once
// its main window shows and the start's messages have stayed closed for 2 s, it
// says "ready-ns", then keeps the time of every frame its windows swap (and, when
// asked, of every key press its GUI thread takes), prints them as "frame-ns" and
// "key-ns" lines when the run (VELL_BENCH_RUN_SECONDS) is over, and ends. With
// VELL_BENCH_STALLS set it also says where the transport bar's Next and Previous
// buttons stand on the screen ("button NAME X Y", with "ready-ns"), and keeps each
// time the GUI thread went more than 4 ms without turning its event loop, seen by
// a timer that asks to run every 2 ms ("stall-ns END MICROSECONDS"). The parent's
// helpers beside it read the child's memory and make OSC strings.

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QFile>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTimer>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "arbor_deck_app.h"
#include "first_frame_watch.h"
#include "program_windows.h"

namespace bench_program {

class FrameWatch : public QObject {
 public:
  FrameWatch(QObject* parent, bool keys) : QObject(parent), keys_(keys) {
    auto* poll = new QTimer(this);
    connect(poll, &QTimer::timeout, this, [this, poll] {
      if (CloseOpenMessage()) {
        quiet_.restart();
      } else if (MainWindowShown() && quiet_.elapsed() >= 2000) {
        poll->stop();
        Watch();
      }
    });
    quiet_.start();
    poll->start(100);
  }

  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::KeyPress && !static_cast<QKeyEvent*>(event)->isAutoRepeat()) {
      std::lock_guard<std::mutex> lock(mutex_);
      keyTimes_.push_back(bench_start::MonotonicNs());
    }
    return QObject::eventFilter(watched, event);
  }

 private:
  void Watch() {
    for (QWindow* window : QGuiApplication::allWindows())
      if (auto* quick = qobject_cast<QQuickWindow*>(window))
        connect(
            quick, &QQuickWindow::frameSwapped, this,
            [this] {
              std::lock_guard<std::mutex> lock(mutex_);
              frames_.push_back(bench_start::MonotonicNs());
            },
            Qt::DirectConnection);
    if (keys_) QCoreApplication::instance()->installEventFilter(this);
    if (qEnvironmentVariableIsSet("VELL_BENCH_STALLS")) WatchStalls_();
    bench_start::Mark("ready-ns");
    QTimer::singleShot(qEnvironmentVariableIntValue("VELL_BENCH_RUN_SECONDS") * 1000, this, [this] {
      std::lock_guard<std::mutex> lock(mutex_);
      for (long long ns : frames_) std::printf("frame-ns %lld\n", ns);
      for (long long ns : keyTimes_) std::printf("key-ns %lld\n", ns);
      for (const auto& [end, micros] : stalls_) std::printf("stall-ns %lld %lld\n", end, micros);
      std::fflush(stdout);
      QCoreApplication::exit(0);
    });
  }

  void WatchStalls_() {
    for (QWindow* window : QGuiApplication::topLevelWindows()) {
      auto* quick = qobject_cast<QQuickWindow*>(window);
      if (!quick || !quick->isVisible()) continue;
      for (const char* name : {"nextButton", "prevButton"})
        if (auto* button = quick->findChild<QQuickItem*>(name)) {
          const QPointF centre = button->mapToGlobal(QPointF(button->width() / 2, button->height() / 2));
          std::printf("button %s %d %d\n", name, qRound(centre.x()), qRound(centre.y()));
        }
    }
    std::fflush(stdout);
    auto* tick = new QTimer(this);
    tick->setTimerType(Qt::PreciseTimer);
    lastTurn_ = bench_start::MonotonicNs();
    connect(tick, &QTimer::timeout, this, [this] {
      const long long now = bench_start::MonotonicNs();
      if (now - lastTurn_ > 4000000) stalls_.emplace_back(now, (now - lastTurn_) / 1000);
      lastTurn_ = now;
    });
    tick->start(2);
  }

  const bool keys_;
  long long lastTurn_ = 0;
  std::vector<std::pair<long long, long long>> stalls_;  // end, length in microseconds
  QElapsedTimer quiet_;
  std::mutex mutex_;
  std::vector<long long> frames_;
  std::vector<long long> keyTimes_;
};

// The program's application object as in its own main(), watched; it ends with
// status 3 should the run outlast `boundMs`.
inline int RunWatchedProgram(int argc, char** argv, bool keys, int boundMs) {
  static bool watchKeys;
  static int bound;
  watchKeys = keys;
  bound = boundMs;
  qAddPreRoutine([] {
    new FrameWatch(QCoreApplication::instance(), watchKeys);
    QTimer::singleShot(bound, QCoreApplication::instance(), [] { QCoreApplication::exit(3); });
  });
  vell::qt::ArborDeckApp app(argc, argv);
  return app.EndedByException() ? 1 : 0;
}

inline long long Ns(std::chrono::steady_clock::time_point t) {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(t.time_since_epoch()).count();
}

// The resident memory of process `pid`, in KiB; -1 when it cannot be read.
inline long ResidentKiB(qint64 pid) {
  QFile status(QString("/proc/%1/status").arg(pid));
  if (!status.open(QIODevice::ReadOnly)) return -1;
  for (const QByteArray& line : status.readAll().split('\n'))
    if (line.startsWith("VmRSS:")) return line.mid(6).simplified().split(' ').value(0).toLong();
  return -1;
}

// `text` as an OSC string: its bytes, then one to four zero bytes to a multiple of four.
inline std::string OscString(const std::string& text) {
  std::string bytes = text;
  bytes.push_back('\0');
  while (bytes.size() % 4 != 0) bytes.push_back('\0');
  return bytes;
}

}  // namespace bench_program
