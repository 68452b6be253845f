#pragma once
// vell::osc::CueSenderThreads: a fixed set of threads that each wait out one
// cue's delay and send its datagram at the deadline.
//
// The threads are made with the object, ask once for a real-time priority (they
// run at normal priority where the system refuses it) and keep one socket each,
// made on the thread, for their whole life; so a cue costs no thread start and
// no socket set-up when it is due. Cues wait in first-in, first-out order for a
// free thread; a cue's delay runs from its hand-over when a thread is free for
// it, else from the moment a thread takes it. The wait is an absolute deadline
// on the monotonic clock; between the wake-up and the send nothing allocates or
// takes a lock that another thread holds for more than a moment.
//
// Threads: Start may be called from any thread and never blocks on the network
// or a delay. `sent` runs on a sender thread after each datagram that went out.
// Destruction ends every wait at once, drops the cues that have not gone out and
// joins the threads; it blocks only for sends already under way. Construction
// throws std::system_error when the system cannot make the threads.
#include <QByteArray>
#include <QHostAddress>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace vell::osc {

class CueSenderThreads {
 public:
  using Clock = std::chrono::steady_clock;

  // `realTimePriority` is the SCHED_RR priority asked for (0: stay normal).
  CueSenderThreads(int threads, int realTimePriority, std::function<void()> sent);
  ~CueSenderThreads();
  CueSenderThreads(const CueSenderThreads&) = delete;
  CueSenderThreads& operator=(const CueSenderThreads&) = delete;

  // `datagram` is sent to address:port `delay` after `handedOver` (or after a
  // thread takes it, when none was free at the hand-over).
  void Start(QByteArray datagram, const QHostAddress& address, quint16 port, std::chrono::milliseconds delay,
             Clock::time_point handedOver = Clock::now());

  // How many threads got their real-time priority.
  int RealTimeThreads() const { return realTime_.load(); }
  // How many threads wait for a cue, less the cues already waiting for them.
  int FreeThreads();

 private:
  struct Cue {
    QByteArray datagram;
    QHostAddress address;
    quint16 port = 0;
    Clock::time_point delayFrom;
    std::chrono::milliseconds delay{0};
    bool delayFromHandOver = false;
  };
  // Each thread waits out its delay on a wake-up of its own, which only the
  // destructor signals, so the wake at the deadline never contends a lock.
  struct Waiter {
    std::mutex mutex;
    std::condition_variable wake;
  };

  void Stop();
  void Run(Waiter& waiter, int realTimePriority);
  bool Take(Cue& cue);
  bool WaitUntil(Waiter& waiter, Clock::time_point deadline, bool realTime);

  std::function<void()> sent_;
  std::atomic<bool> closing_{false};
  std::atomic<int> realTime_{0};

  std::mutex queueMutex_;
  std::condition_variable queued_;
  std::deque<Cue> queue_;
  int idle_ = 0;

  std::vector<std::unique_ptr<Waiter>> waiters_;
  std::vector<std::thread> threads_;
};

}  // namespace vell::osc
