#pragma once
// The OSC command server: listens for UDP datagrams on one port of every local
// address and hands the commands to its processor. It never answers on the
// network. Construction throws std::runtime_error when the port cannot be bound
// ("Unable to bind to OSC server port <port>: <reason>"); on success it prints
// "****Opening port <bound port>" (the port the system chose when 0 was asked).
// The server owns its processor; destroying it stops listening at once.
//
// Threads: the socket is read and each datagram decoded on a reader thread of its
// own (osc_datagram_reader.h); the commands wait in a bounded inbox
// (osc_command_inbox.h), where newer level commands replace older ones and,
// once it is full, commands that only change a level or take a step are dropped
// before any transport (counted). The first time a transport command had to be
// dropped, TransportCommandDropped tells the window, once for the server's life. The processor is called on
// the thread that made the server (the GUI thread), one batch per turn of its
// event loop: at most kBatchSize commands, and no more once kBatchTime has passed,
// so that input, timers and frames get their turn in any flood. A song change
// made moot by a later one of the same batch is not carried out
// (osc_batch_dispatch.h).
#include <QObject>
#include <QString>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <memory>
#include <vector>

#include "osc_message.h"
#include "osc_proc_interface.h"

namespace vell::osc {

class OscCommandInbox;
class OscDatagramReader;

class OscServer : public QObject {
  Q_OBJECT
 public:
  // Commands waiting for the processor at most; a new one then makes room.
  // About what the socket's receive buffer holds: a burst the kernel would keep
  // while the GUI thread is busy is kept here as well.
  static constexpr std::size_t kInboxCapacity = 8192;
  static constexpr std::size_t kBatchSize = 256;
  static constexpr std::chrono::milliseconds kBatchTime{10};

  OscServer(unsigned short port, std::unique_ptr<OscProcInterface> processor);
  ~OscServer() override;
  OscServer(const OscServer&) = delete;
  OscServer& operator=(const OscServer&) = delete;

  // The port bound (the chosen one when 0 was asked).
  unsigned short Port() const { return port_; }
  int ReceiveBufferBytes() const;

 signals:
  // `address` is the dropped command's.
  void TransportCommandDropped(const QString& address);

 private:
  void HandleWaitingCommands_();
  void HandleRestLater_();

  std::unique_ptr<OscProcInterface> processor_;
  std::unique_ptr<OscCommandInbox> inbox_;
  std::unique_ptr<OscDatagramReader> reader_;
  // Taken from the inbox and not yet handled: the rest of a batch that ran out of time.
  std::vector<OscMessage> taken_;
  std::atomic<bool> transportDropTold_{false};
  bool handling_ = false;
  bool wokenWhileHandling_ = false;
  unsigned short port_ = 0;
};

}  // namespace vell::osc
