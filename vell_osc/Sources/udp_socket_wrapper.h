#pragma once
// Owns the listening UDP socket of the OSC server and hands each datagram on as
// a signal. Lives on the thread that made it (the GUI thread).
//
// The socket asks for a receive buffer of kReceiveBufferBytes, so a burst of
// commands arriving faster than the event loop reads them waits in the kernel
// instead of being dropped.
#include <QByteArray>
#include <QHostAddress>
#include <QObject>
#include <memory>

class QUdpSocket;

namespace vell::osc {

class QUdpSocketWrapper : public QObject {
  Q_OBJECT
 public:
  static constexpr int kReceiveBufferBytes = 4 * 1024 * 1024;

  QUdpSocketWrapper();
  ~QUdpSocketWrapper() override;

  bool bind(QHostAddress address, quint16 port);
  quint16 localPort() const;
  QString errorString() const;
  void close();
  // The receive buffer the kernel granted, in bytes (0 before bind).
  int receiveBufferBytes() const;

 signals:
  void datagramReceived(QByteArray datagram);

 private slots:
  void onReadyRead();

 private:
  std::unique_ptr<QUdpSocket> socket_;
};

}  // namespace vell::osc
