#pragma once
// Reads the OSC server's UDP socket on a thread of its own: each datagram is
// decoded there and put into the command inbox, so that no rate of datagrams can
// hold up the GUI thread or pile up in memory. A datagram that does not decode is
// reported on standard error, one line each for the first few of each text, then
// counted once a second (osc_error_report.h). When the inbox is full a command
// makes room (osc_command_inbox.h) and is counted: one line on standard error for
// each second in which some were dropped ("OSC overflow: N commands dropped in
// the last second, K of them transport ..."); `transportDropped` runs on the
// reader's thread with the address of each transport command dropped.
//
// The socket is bound before the constructor returns; a port that cannot be bound
// throws std::runtime_error with the socket's error string. `wake` runs on the
// reader's thread whenever the inbox asks for its consumer. Destroying the reader
// ends the thread and closes the socket; datagrams still queued in it are dropped.
#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "udp_socket_wrapper.h"

namespace vell::osc {

class OscCommandInbox;

class OscDatagramReader {
 public:
  OscDatagramReader(unsigned short port, OscCommandInbox& inbox, std::function<void()> wake,
                    std::function<void(const std::string&)> transportDropped = {});
  ~OscDatagramReader();
  OscDatagramReader(const OscDatagramReader&) = delete;
  OscDatagramReader& operator=(const OscDatagramReader&) = delete;

  // The port bound (the chosen one when 0 was asked).
  unsigned short Port() const { return socket_.localPort(); }
  // The receive buffer the kernel granted, in bytes.
  int ReceiveBufferBytes() const { return socket_.receiveBufferBytes(); }

 private:
  void Run_();

  QUdpSocketWrapper socket_;
  OscCommandInbox& inbox_;
  std::function<void()> wake_;
  std::function<void(const std::string&)> transportDropped_;
  // Written to end the thread's wait on the socket.
  int stopSignal_ = -1;
  std::atomic<bool> stopping_{false};
  std::thread thread_;
};

}  // namespace vell::osc
