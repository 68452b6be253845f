#pragma once
// vell::VellPlayerOscCallback: sends the show's OSC cue events.
//
// The player calls ExecuteEvent (send after the event's delay) and
// EnqueueOscCommand (hold until playback starts) on its own threads; the main
// controller also calls ExecuteEvent on the GUI thread when it releases queued
// cues. ExecuteEvent only resolves the destination, encodes the cue and hands it
// to the object's 8 sender threads, so no caller waits for the network or the
// delay. A sender thread waits until the cue's deadline (the call plus the
// delay; later when all 8 are busy), sends one datagram with a socket of its own
// and emits OutgoingNotification() when the datagram went out; a failed send is
// written to standard error and not notified. The sender threads run at a low
// real-time priority where the system allows it.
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
#include <cstdint>
#include <memory>
#include <mutex>

#include "cl/events.h"
#include "vell_player/player_osc_callback.h"

class Interface;

namespace vell {

namespace osc {
class CueSenderThreads;
}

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
  void DropQueuedOscCommands() override;
  void SetPort(unsigned short port) override;

  virtual void SetInterface(std::shared_ptr<Interface> player);
  virtual void ResetInterface();

 signals:
  void enqueueOscCommand(CL::Osc osc, uint32_t delay);
  // The held events are to be dropped; raised on the player's thread, in order
  // with enqueueOscCommand.
  void dropQueuedOscCommands();
  void OutgoingNotification();

 private:
  std::shared_ptr<Interface> Player();

  std::mutex playerMutex_;
  std::shared_ptr<Interface> player_;
  std::atomic<unsigned short> fallbackPort_;
  std::unique_ptr<osc::CueSenderThreads> senders_;
};

}  // namespace vell
