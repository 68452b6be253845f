#include "vell_player_osc_callback.h"

#include <QThread>
#include <QThreadPool>
#include <algorithm>
#include <pthread.h>
#include <sched.h>
#include <iostream>

#include "cl/records.h"
#include "osc_udp_client.h"
#include "vell_player/interface.h"

namespace vell {

namespace {

// Qt's time-critical priority has no effect under Linux's default scheduling
// policy, so a sender thread asks for a low real-time priority itself, once.
// Without the privilege it stays as it is.
void RaiseToTimeCritical() {
  thread_local bool raised = false;
  if (raised) return;
  raised = true;
  sched_param parameters{};
  parameters.sched_priority = std::min(kCueSenderRealTimePriority, sched_get_priority_max(SCHED_RR));
  pthread_setschedparam(pthread_self(), SCHED_RR, &parameters);
}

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
  pool_->start(
      [this, text, address, port, delayMs] {
        RaiseToTimeCritical();
        // The socket is made before the wait, so only the send remains after it.
        osc::OscUdpClient client;
        if (!WaitOut(std::chrono::milliseconds(delayMs))) return;
        if (client.Send(text, address, port)) emit OutgoingNotification();
      },
      0);
}

bool VellPlayerOscCallback::WaitOut(std::chrono::milliseconds delay) {
  std::unique_lock<std::mutex> lock(closingMutex_);
  closingWake_.wait_for(lock, delay, [this] { return closing_; });
  return !closing_;
}

}  // namespace vell
