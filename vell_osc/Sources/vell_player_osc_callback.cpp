#include "vell_player_osc_callback.h"

#include <QThread>
#include <QThreadPool>
#include <algorithm>
#include <pthread.h>
#include <sched.h>
#include <thread>
#include <iostream>

#include "cl/records.h"
#include "osc_udp_client.h"
#include "vell_player/interface.h"

namespace vell {

namespace {

// Qt's time-critical priority has no effect under Linux's default scheduling
// policy, so a sender thread asks for a low real-time priority itself, once.
// Without the privilege it stays as it is. Returns whether the thread runs at
// real-time priority.
bool RaiseToTimeCritical() {
  thread_local int raised = -1;
  if (raised < 0) {
    sched_param parameters{};
    parameters.sched_priority = std::min(kCueSenderRealTimePriority, sched_get_priority_max(SCHED_RR));
    raised = pthread_setschedparam(pthread_self(), SCHED_RR, &parameters) == 0 ? 1 : 0;
  }
  return raised == 1;
}

// A timed wake-up can come late by a millisecond or more on a busy machine; a
// real-time thread therefore wakes this much early and watches the clock for
// the rest. A thread without real-time priority would only be preempted while
// watching, so it sleeps to the deadline instead.
constexpr std::chrono::microseconds kClockWatchBeforeDeadline(1500);

// Longest hand-over that still counts as a free thread waking up.
constexpr std::chrono::milliseconds kWakeUpAllowance(5);

}  // namespace

VellPlayerOscCallback::VellPlayerOscCallback(unsigned short port)
    : fallbackPort_(port), pool_(std::make_shared<QThreadPool>()) {
  qRegisterMetaType<CL::Osc>("CL::Osc");
  qRegisterMetaType<uint32_t>("uint32_t");
  pool_->setMaxThreadCount(kSenderThreads);
  pool_->setThreadPriority(QThread::TimeCriticalPriority);
}

VellPlayerOscCallback::~VellPlayerOscCallback() {
  {
    std::lock_guard<std::mutex> lock(closingMutex_);
    closing_ = true;
  }
  closingWake_.notify_all();
  pool_->clear();  // tasks not yet started are dropped
  pool_->waitForDone();
}

std::shared_ptr<Interface> VellPlayerOscCallback::Player() {
  std::lock_guard<std::mutex> lock(playerMutex_);
  return player_;
}

void VellPlayerOscCallback::SetInterface(std::shared_ptr<Interface> player) {
  std::lock_guard<std::mutex> lock(playerMutex_);
  player_ = std::move(player);
}

void VellPlayerOscCallback::ResetInterface() {
  std::shared_ptr<Interface> released;
  {
    std::lock_guard<std::mutex> lock(playerMutex_);
    released.swap(player_);
  }
}

void VellPlayerOscCallback::SetPort(unsigned short port) { fallbackPort_ = port; }

void VellPlayerOscCallback::EnqueueOscCommand(CL::Osc& osc, unsigned int delayMs) {
  emit enqueueOscCommand(osc, delayMs);
}

void VellPlayerOscCallback::ExecuteEvent(CL::Osc& osc, unsigned int delayMs) {
  QHostAddress address(QHostAddress::LocalHost);
  quint16 port = fallbackPort_;
  if (const std::shared_ptr<Interface> player = Player()) {
    try {
      const CL::NetworkPath destination = player->GetNetwork(osc.osc_properties().NetworkId());
      address = QHostAddress(QString::fromStdString(destination.IpAddress()));
      port = static_cast<quint16>(destination.port & 0xFFFF);
    } catch (const std::exception& e) {
      std::cerr << "Unable to fully configure OSC Send command: " << e.what()
                << ". Using default values of localhost:" << port << "\n"
                << std::flush;
      address = QHostAddress(QHostAddress::LocalHost);
    }
    if (!player->GetIsPlaying()) return;
  }
  SendAfterDelay(QString::fromStdString(osc.osc_properties().Message()), address, port, delayMs);
}

void VellPlayerOscCallback::SendAfterDelay(const QString& text, const QHostAddress& address, quint16 port,
                                           unsigned int delayMs) {
  const auto handedOver = std::chrono::steady_clock::now();
  pool_->start(
      [this, text, address, port, delayMs, handedOver] {
        const bool realTime = RaiseToTimeCritical();
        // The delay runs from the moment a thread takes the cue. A thread that
        // was free only needed waking, so its wake-up time is not added to the
        // cue's delay; a cue that waited for a busy pool starts its delay late.
        auto start = std::chrono::steady_clock::now();
        if (start - handedOver < kWakeUpAllowance) start = handedOver;
        // The socket is ready before the wait, so only the send remains after it.
        osc::OscUdpClient client;
        if (!WaitUntil(start + std::chrono::milliseconds(delayMs), realTime)) return;
        if (client.Send(text, address, port)) emit OutgoingNotification();
      },
      0);
}

bool VellPlayerOscCallback::WaitUntil(std::chrono::steady_clock::time_point deadline, bool watchClock) {
  using Clock = std::chrono::steady_clock;
  {
    std::unique_lock<std::mutex> lock(closingMutex_);
    closingWake_.wait_until(lock, watchClock ? deadline - kClockWatchBeforeDeadline : deadline,
                            [this] { return closing_; });
    if (closing_) return false;
  }
  while (Clock::now() < deadline) std::this_thread::yield();
  return true;
}

}  // namespace vell
