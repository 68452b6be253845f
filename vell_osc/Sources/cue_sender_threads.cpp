#include "cue_sender_threads.h"

#include <pthread.h>
#include <sched.h>
#include <sys/prctl.h>

#include <algorithm>

#include "osc_udp_client.h"

namespace vell::osc {

namespace {

// Returns whether the calling thread now runs at real-time priority. Qt's
// thread priorities have no effect under Linux's default policy, so the thread
// asks the scheduler itself; without the privilege it stays as it is.
bool RaiseToRealTime(int priority) {
  if (priority <= 0) return false;
  sched_param parameters{};
  parameters.sched_priority = std::clamp(priority, sched_get_priority_min(SCHED_RR), sched_get_priority_max(SCHED_RR));
  return pthread_setschedparam(pthread_self(), SCHED_RR, &parameters) == 0;
}

// A timed wake-up can come late by a millisecond or more on a busy machine; a
// real-time thread therefore wakes this much early and watches the clock for
// the rest. A thread at normal priority would only be preempted while watching,
// so it sleeps to the deadline instead.
constexpr std::chrono::microseconds kClockWatchBeforeDeadline(1500);

}  // namespace

CueSenderThreads::CueSenderThreads(int threads, int realTimePriority, std::function<void()> sent)
    : sent_(std::move(sent)) {
  for (int i = 0; i < threads; ++i) waiters_.push_back(std::make_unique<Waiter>());
  try {
    for (int i = 0; i < threads; ++i)
      threads_.emplace_back([this, &waiter = *waiters_[size_t(i)], realTimePriority] { Run(waiter, realTimePriority); });
  } catch (...) {
    Stop();  // the threads already made must not outlive a failed construction
    throw;
  }
}

CueSenderThreads::~CueSenderThreads() { Stop(); }

void CueSenderThreads::Stop() {
  {
    std::lock_guard<std::mutex> lock(queueMutex_);
    closing_ = true;
    queue_.clear();
  }
  queued_.notify_all();
  for (auto& waiter : waiters_) {
    // Taking the waiter's lock orders the flag before its wait or after its check.
    { std::lock_guard<std::mutex> lock(waiter->mutex); }
    waiter->wake.notify_all();
  }
  for (auto& thread : threads_) thread.join();
}

void CueSenderThreads::Start(QByteArray datagram, const QHostAddress& address, quint16 port,
                             std::chrono::milliseconds delay, Clock::time_point handedOver) {
  {
    std::lock_guard<std::mutex> lock(queueMutex_);
    if (closing_) return;
    const bool threadFree = idle_ > int(queue_.size());
    queue_.push_back(Cue{std::move(datagram), address, port, handedOver, delay, threadFree});
  }
  queued_.notify_one();
}

int CueSenderThreads::FreeThreads() {
  std::lock_guard<std::mutex> lock(queueMutex_);
  return std::max(0, idle_ - int(queue_.size()));
}

bool CueSenderThreads::Take(Cue& cue) {
  std::unique_lock<std::mutex> lock(queueMutex_);
  ++idle_;
  queued_.wait(lock, [this] { return closing_ || !queue_.empty(); });
  --idle_;
  if (closing_) return false;
  cue = std::move(queue_.front());
  queue_.pop_front();
  return true;
}

void CueSenderThreads::Run(Waiter& waiter, int realTimePriority) {
  pthread_setname_np(pthread_self(), "vell-osc-cue");
  const bool realTime = RaiseToRealTime(realTimePriority);
  if (realTime) ++realTime_;
  else prctl(PR_SET_TIMERSLACK, 1UL);  // wake at the deadline, not up to 50 us after it

  OscUdpClient client;
  Cue cue;
  while (Take(cue)) {
    const Clock::time_point from = cue.delayFromHandOver ? cue.delayFrom : Clock::now();
    if (!WaitUntil(waiter, from + cue.delay, realTime)) return;
    if (client.SendDatagram(cue.datagram, cue.address, cue.port) && sent_) sent_();
  }
}

bool CueSenderThreads::WaitUntil(Waiter& waiter, Clock::time_point deadline, bool realTime) {
  {
    std::unique_lock<std::mutex> lock(waiter.mutex);
    waiter.wake.wait_until(lock, realTime ? deadline - kClockWatchBeforeDeadline : deadline,
                           [this] { return closing_.load(); });
    if (closing_) return false;
  }
  while (Clock::now() < deadline) {
    if (closing_) return false;
    sched_yield();
  }
  return true;
}

}  // namespace vell::osc
