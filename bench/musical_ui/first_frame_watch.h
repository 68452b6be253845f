#pragma once
// The child side of the start benches, with Qt alone, so that the program and
// the bare window (a program of its own that links nothing but Qt) watch their
// windows the same way. Installed as a pre-routine of the application object,
// it watches every Qt Quick window the process shows and reports on standard
// output, as "name value" lines: the monotonic time (CLOCK_MONOTONIC, in ns) of
// the application object ("application-ns"), of the first showing of a window
// with a song title ("window-ns"), of the first frame swapped that shows a song
// title and what StartWaits asks for ("first-frame-ns"), and of the GUI thread's
// first wait for events after it ("settled-ns"); the shared objects mapped and
// the peak resident size at the first frame. Then the run ends; where StartWaits
// asks for a zoom, the window's timeline is zoomed out and back first (by the
// caller's function), right after the first frame, and no settling is timed.

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QFile>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSet>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <set>

namespace bench_start {

inline long long MonotonicNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

inline void Mark(const char* what) {
  std::printf("%s %lld\n", what, MonotonicNs());
  std::fflush(stdout);
}

inline void Report(const char* what, double value) {
  std::printf("%s %.1f\n", what, value);
  std::fflush(stdout);
}

// What a start waits for besides the song title, told to the child by its
// environment: the timeline rows that must show items, the OSC port that must be
// open, and whether the timeline is zoomed out and back once the frame is there.
struct StartWaits {
  QStringList rows;
  int oscPort = 0;
  bool zoom = false;

  static StartWaits FromEnvironment() {
    StartWaits waits;
    const QString rows = qEnvironmentVariable("VELL_BENCH_ROWS");
    if (!rows.isEmpty()) waits.rows = rows.split(',');
    waits.oscPort = qEnvironmentVariableIntValue("VELL_BENCH_OSC_PORT");
    waits.zoom = qEnvironmentVariableIsSet("VELL_BENCH_ZOOM");
    return waits;
  }
};

// Whether a UDP socket of this process is bound to the port (as the kernel lists it).
inline bool UdpPortOpen(int port) {
  for (const char* table : {"/proc/net/udp", "/proc/net/udp6"}) {
    QFile file(table);
    if (!file.open(QIODevice::ReadOnly)) continue;
    for (const QByteArray& line : file.readAll().split('\n')) {
      const QList<QByteArray> fields = line.simplified().split(' ');
      if (fields.size() > 2 && fields[1].contains(':') && fields[1].split(':').last().toInt(nullptr, 16) == port)
        return true;
    }
  }
  return false;
}

// The peak resident size of this process so far, in KiB.
inline long PeakResidentKiB() {
  QFile status("/proc/self/status");
  if (!status.open(QIODevice::ReadOnly)) return -1;
  for (const QByteArray& line : status.readAll().split('\n'))
    if (line.startsWith("VmHWM:")) return line.mid(6).simplified().split(' ').value(0).toLong();
  return -1;
}

// The shared objects mapped into this process (the program's own libraries, Qt's
// and the plugins loaded so far).
inline int SharedObjectsMapped() {
  QFile maps("/proc/self/maps");
  if (!maps.open(QIODevice::ReadOnly)) return -1;
  QSet<QByteArray> files;
  for (const QByteArray& line : maps.readAll().split('\n')) {
    const int path = line.indexOf('/');
    if (path >= 0 && line.indexOf(".so", path) > 0) files.insert(line.mid(path));
  }
  return static_cast<int>(files.size());
}

// Items in the timeline's view still to be made (the view makes many over a few frames).
inline int ItemsPending(QQuickWindow* window) {
  auto* timeline = window->property("timelineControl").value<QObject*>();
  return timeline ? timeline->property("itemsPending").toInt() : 0;
}

// Zooms the window's timeline out and back, reporting what it measures.
using ZoomOutAndBack = void (*)(QQuickWindow* window);

class FirstFrameWatch : public QObject {
 public:
  FirstFrameWatch(ZoomOutAndBack zoom, QObject* parent) : QObject(parent), zoom_(zoom) {}

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Expose || event->type() == QEvent::Show) {
      auto* window = qobject_cast<QQuickWindow*>(watched);
      if (window && watched_.insert(window).second) {
        if (window->property("songTitle").isValid()) Mark("window-ns");
        Watch(window);
      }
    }
    return false;
  }

 private:
  void Watch(QQuickWindow* window) {
    auto synced = std::make_shared<std::atomic<bool>>(false);
    // The song title that takes part in a frame is the one present when the scene
    // is synchronised (the GUI thread waits meanwhile); the frame is shown when it
    // has been swapped.
    // Frames that showed the rows with part of their items, while the view made the rest.
    auto partial = std::make_shared<std::atomic<bool>>(false);
    auto partialFrames = std::make_shared<std::atomic<int>>(0);
    connect(window, &QQuickWindow::afterSynchronizing, this, [this, window, synced, partial] {
      const bool ready = Ready(window);
      partial->store(ready && ItemsPending(window) > 0);
      if (ready && !partial->load()) synced->store(true);
    }, Qt::DirectConnection);
    connect(window, &QQuickWindow::frameSwapped, this, [this, window, synced, partial, partialFrames] {
      if (partial->load() && !synced->load()) ++*partialFrames;
      if (!synced->load() || reported_.exchange(true)) return;
      Mark("first-frame-ns");
      Report("fill-frames", partialFrames->load());
      Report("peak-first-frame-kb", PeakResidentKiB());
      Report("shared-objects-count", SharedObjectsMapped());
      if (waits_.zoom && zoom_) {
        QMetaObject::invokeMethod(this, [this, window] {
          zoom_(window);
          QCoreApplication::exit(0);
        }, Qt::QueuedConnection);
        return;
      }
      // The GUI thread's first wait for events after the frame: what the start
      // left for the event loop (work deferred past the frame) is done by then.
      QMetaObject::invokeMethod(this, [this] {
        connect(QAbstractEventDispatcher::instance(thread()), &QAbstractEventDispatcher::aboutToBlock, this, [] {
          Mark("settled-ns");
          QCoreApplication::exit(0);
        }, Qt::SingleShotConnection);
      }, Qt::QueuedConnection);
    }, Qt::DirectConnection);
  }

  bool Ready(QQuickWindow* window) const {
    if (window->property("songTitle").toString().isEmpty()) return false;
    if (!waits_.rows.isEmpty()) {
      auto* timeline = window->property("timelineControl").value<QObject*>();
      if (!timeline) return false;
      for (const QString& name : waits_.rows) {
        auto* row = timeline->property(name.toUtf8().constData()).value<QQuickItem*>();
        const QList<QQuickItem*> items = row ? row->childItems() : QList<QQuickItem*>();
        if (std::none_of(items.begin(), items.end(), [](QQuickItem* item) { return item->isVisible(); }))
          return false;
      }
    }
    return waits_.oscPort == 0 || UdpPortOpen(waits_.oscPort);
  }

  const StartWaits waits_ = StartWaits::FromEnvironment();
  const ZoomOutAndBack zoom_;

  std::set<QObject*> watched_;
  static inline std::atomic<bool> reported_{false};
};

// Call from a pre-routine of the application object.
inline void InstallFirstFrameWatch(ZoomOutAndBack zoom = nullptr) {
  Mark("application-ns");
  auto* watch = new FirstFrameWatch(zoom, QCoreApplication::instance());
  QCoreApplication::instance()->installEventFilter(watch);
  QTimer::singleShot(qEnvironmentVariableIsSet("VELL_BENCH_ZOOM") ? 600000 : 60000, QCoreApplication::instance(), [] {
    std::printf("no-first-frame\n");
    std::fflush(stdout);
    QCoreApplication::exit(3);
  });
}

}  // namespace bench_start
