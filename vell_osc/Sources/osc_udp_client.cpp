#include "osc_udp_client.h"

#include <QNetworkProxy>
#include <QUdpSocket>
#include <iostream>

#include "osc_text_command.h"

namespace vell::osc {

OscUdpClient::OscUdpClient() : socket_(std::make_unique<QUdpSocket>()) {
  connect(socket_.get(), &QUdpSocket::errorOccurred, this, &OscUdpClient::onSocketError);
  // Cues go straight to the show's devices: no system proxy is looked up (that
  // would start a lookup of its own) or used.
  socket_->setProxy(QNetworkProxy::NoProxy);
  // Binding now (to an ephemeral port, as a first send would) keeps the socket
  // set-up out of the moment a cue goes out.
  socket_->bind(QHostAddress::Any, 0);
}

OscUdpClient::~OscUdpClient() = default;

bool OscUdpClient::Send(const QString& text, const QHostAddress& address, quint16 port) {
  if (text.trimmed().isEmpty()) return false;
  return SendDatagram(EncodeTextCommand(text), address, port);
}

bool OscUdpClient::SendDatagram(const QByteArray& datagram, const QHostAddress& address, quint16 port) {
  if (datagram.isEmpty()) return false;
  if (address.isNull()) {
    std::cerr << "OSC cue not sent: the destination address is not a valid IP address.\n" << std::flush;
    return false;
  }
  if (socket_->writeDatagram(datagram, address, port) != datagram.size()) {
    std::cerr << "OSC cue not sent to " << address.toString().toStdString() << ":" << port << ": "
              << socket_->errorString().toStdString() << "\n"
              << std::flush;
    return false;
  }
  return true;
}

void OscUdpClient::onSocketError(QAbstractSocket::SocketError code) {
  emit onError(QString("OSC Socket Error Occured (%1): %2").arg(int(code)).arg(socket_->errorString()));
}

}  // namespace vell::osc
