/*
 * Resolves where a cue goes and hands it to the sender threads, while queueing and dropping are
 * merely passed on as signals. The player pointer is shared between threads, so it is reached only
 * under playerMutex_, and ExecuteEvent works on its own copy.
 */
#include "vell_player_osc_callback.h"

#include <chrono>
#include <iostream>

#include "cl/records.h"
#include "cue_sender_threads.h"
#include "osc_text_command.h"
#include "vell_player/interface.h"

namespace vell {

VellPlayerOscCallback::VellPlayerOscCallback(unsigned short port)
    : fallbackPort_(port),
      senders_(std::make_unique<osc::CueSenderThreads>(kSenderThreads, kCueSenderRealTimePriority,
                                                        [this] { emit OutgoingNotification(); })) {
  // Queued connections between threads store the signal arguments, which needs these types
  // registered under the names the signals use.
  qRegisterMetaType<CL::Osc>("CL::Osc");
  qRegisterMetaType<uint32_t>("uint32_t");
}

VellPlayerOscCallback::~VellPlayerOscCallback() {
  senders_.reset();  // first: their notifications reach this object
}

// Returning a copy keeps the player alive for the caller even if ResetInterface runs meanwhile.
std::shared_ptr<Interface> VellPlayerOscCallback::Player() {
  std::lock_guard<std::mutex> lock(playerMutex_);
  return player_;
}

void VellPlayerOscCallback::SetInterface(std::shared_ptr<Interface> player) {
  std::lock_guard<std::mutex> lock(playerMutex_);
  player_ = std::move(player);
}

void VellPlayerOscCallback::ResetInterface() {
  // Declared outside the locked block, so if this is the last reference the player is destroyed
  // with the mutex free.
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

void VellPlayerOscCallback::DropQueuedOscCommands() { emit dropQueuedOscCommands(); }

void VellPlayerOscCallback::ExecuteEvent(CL::Osc& osc, unsigned int delayMs) {
  // The delay runs from this call, whatever resolving the destination costs.
  const auto called = std::chrono::steady_clock::now();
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
      // The port is assigned last in the try block, so it still holds the fallback here and both
      // defaults apply together.
      address = QHostAddress(QHostAddress::LocalHost);
    }
    // A player that is not playing drops the cue; with no player attached the test is skipped and
    // the cue goes to the local fallback port.
    if (!player->GetIsPlaying()) return;
  }
  const QString text = QString::fromStdString(osc.osc_properties().Message());
  if (text.trimmed().isEmpty()) return;
  senders_->Start(osc::EncodeTextCommand(text), address, port, std::chrono::milliseconds(delayMs), called);
}

}  // namespace vell
