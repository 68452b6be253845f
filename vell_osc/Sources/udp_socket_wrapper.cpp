#include "udp_socket_wrapper.h"

#include <QNetworkProxy>
#include <QUdpSocket>
#include <QVariant>
#include <sys/socket.h>

namespace vell::osc {

namespace {

// SO_RCVBUF is capped by the system's limit; a privileged process may go past it
// with SO_RCVBUFFORCE, so that is tried first.
void RequestReceiveBuffer(QUdpSocket& socket, int bytes) {
  const qintptr fd = socket.socketDescriptor();
  if (fd < 0) return;
#ifdef SO_RCVBUFFORCE
  if (::setsockopt(int(fd), SOL_SOCKET, SO_RCVBUFFORCE, &bytes, sizeof bytes) == 0) return;
#endif
  socket.setSocketOption(QAbstractSocket::ReceiveBufferSizeSocketOption, bytes);
}

}  // namespace

QUdpSocketWrapper::QUdpSocketWrapper() : socket_(std::make_unique<QUdpSocket>()) {
  connect(socket_.get(), &QUdpSocket::readyRead, this, &QUdpSocketWrapper::onReadyRead);
  socket_->setProxy(QNetworkProxy::NoProxy);  // commands come straight from the show network
}

QUdpSocketWrapper::~QUdpSocketWrapper() = default;

bool QUdpSocketWrapper::bind(QHostAddress address, quint16 port) {
  if (!socket_->bind(address, port)) return false;
  RequestReceiveBuffer(*socket_, kReceiveBufferBytes);
  return true;
}

quint16 QUdpSocketWrapper::localPort() const { return socket_->localPort(); }

QString QUdpSocketWrapper::errorString() const { return socket_->errorString(); }

void QUdpSocketWrapper::close() { socket_->close(); }

int QUdpSocketWrapper::receiveBufferBytes() const {
  return socket_->socketOption(QAbstractSocket::ReceiveBufferSizeSocketOption).toInt();
}

void QUdpSocketWrapper::onReadyRead() {
  while (socket_->hasPendingDatagrams()) {
    const qint64 size = socket_->pendingDatagramSize();
    QByteArray datagram(size < 0 ? 0 : size, Qt::Uninitialized);
    const qint64 read = socket_->readDatagram(datagram.data(), datagram.size());
    if (read < 0) continue;
    datagram.truncate(read);
    emit datagramReceived(datagram);
  }
}

}  // namespace vell::osc
