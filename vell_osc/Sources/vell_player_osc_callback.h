#pragma once
// vell::VellPlayerOscCallback: sends the show's OSC cue events.
//
// The player calls ExecuteEvent (send after the event's delay) and
// EnqueueOscCommand (hold until playback starts) on its own threads; the main
// controller also calls ExecuteEvent on the GUI thread when it releases queued
// cues. ExecuteEvent only resolves the destination and starts a task on the
// object's private pool of 8 threads, so no caller waits for the network or the
// delay. Each task sleeps for the delay, sends one datagram with a client of its
// own and emits OutgoingNotification() when the datagram went out; a failed
// send is written to standard error and not notified.
//
// Ownership and lifetime: shared by the main controller and the player
// (std::shared_ptr). SetInterface/ResetInterface attach and release the player
// on the GUI thread; the reference is guarded, so it never races with the
// senders. Destruction wakes every task that is still waiting out its delay
// (those cues are dropped) and waits for the tasks that are sending, so it
// never blocks for a long delay.
#include <QHostAddress>
#include <QObject>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>

#include "cl/events.h"
#include "vell_player/player_osc_callback.h"

class Interface;
class QThreadPool;

namespace vell {

// Real-time priority of the cue sender threads where the system allows it
// (kept low: the audio engine's threads come first).
inline constexpr int kCueSenderRealTimePriority = 10;

class VellPlayerOscCallback : public QObject, public PlayerOscCallback {
  Q_OBJECT
 public:
  static constexpr int kSenderThreads = 8;

  explicit VellPlayerOscCallback(unsigned short port);
  ~VellPlayerOscCallback() override;

  void ExecuteEvent(CL::Osc& osc, unsigned int delayMs) override;
  void EnqueueOscCommand(CL::Osc& osc, unsigned int delayMs) override;
  void SetPort(unsigned short port) override;

  virtual void SetInterface(std::shared_ptr<Interface> player);
  virtual void ResetInterface();

 signals:
  void enqueueOscCommand(CL::Osc osc, uint32_t delay);
  void OutgoingNotification();

 private:
  std::shared_ptr<Interface> Player();
  void SendAfterDelay(const QString& text, const QHostAddress& address, quint16 port, unsigned int delayMs);
  // Waits until the deadline; false when the object is being destroyed.
  bool WaitUntil(std::chrono::steady_clock::time_point deadline, bool watchClock);

  std::mutex playerMutex_;
  std::shared_ptr<Interface> player_;
  std::atomic<unsigned short> fallbackPort_;

  std::mutex closingMutex_;
  std::condition_variable closingWake_;
  bool closing_ = false;

  std::shared_ptr<QThreadPool> pool_;
};

}  // namespace vell
