#pragma once
// Owns the OSC server's listening UDP socket. It is bound with Qt (whose error
// texts the server reports), then kept as a plain descriptor that the server's
// reader thread reads in batches of datagrams (recvmmsg), so that tens of
// thousands of datagrams a second cost the reader little and the kernel's queue
// stays short.
//
// The socket asks for a receive buffer of kReceiveBufferBytes, so a burst of
// commands arriving while the reader is not scheduled waits in the kernel instead
// of being dropped. Not copyable; the descriptor is closed with the object. Read
// from one thread at a time.
#include <QHostAddress>
#include <QString>
#include <functional>
#include <vector>

namespace vell::osc {

class QUdpSocketWrapper {
 public:
  static constexpr int kReceiveBufferBytes = 4 * 1024 * 1024;

  QUdpSocketWrapper();
  ~QUdpSocketWrapper();
  QUdpSocketWrapper(const QUdpSocketWrapper&) = delete;
  QUdpSocketWrapper& operator=(const QUdpSocketWrapper&) = delete;

  // False with errorString() when the port cannot be bound.
  bool bind(QHostAddress address, quint16 port);
  quint16 localPort() const { return port_; }
  QString errorString() const { return error_; }
  void close();
  // The receive buffer the kernel granted, in bytes (0 before bind).
  int receiveBufferBytes() const;
  // The bound socket's descriptor, for waiting on it; -1 before bind.
  int descriptor() const { return descriptor_; }

  // Reads the datagrams waiting, without blocking, and hands each on; stops early
  // when `stop` says so between batches. Returns how many it read.
  long ReadWaiting(const std::function<void(const char* data, std::size_t size)>& take,
                   const std::function<bool()>& stop);

 private:
  int descriptor_ = -1;
  quint16 port_ = 0;
  QString error_;
  std::vector<char> buffers_;
};

}  // namespace vell::osc
