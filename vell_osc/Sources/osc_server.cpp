#include "osc_server.h"

#include <QDebug>
#include <iostream>
#include <stdexcept>

#include "osc_dispatch.h"
#include "osc_message.h"
#include "udp_socket_wrapper.h"

namespace vell::osc {

OscServer::OscServer(unsigned short port, std::unique_ptr<OscProcInterface> processor)
    : processor_(std::move(processor)), socket_(std::make_unique<QUdpSocketWrapper>()) {
  connect(socket_.get(), &QUdpSocketWrapper::datagramReceived, this,
          &OscServer::onDatagramReceived);
  if (!socket_->bind(QHostAddress::Any, port)) {
    const std::string reason = socket_->errorString().toStdString();
    qDebug() << "OSC server failed to bind port" << port << ":" << socket_->errorString();
    throw std::runtime_error("Unable to bind to OSC server port " + std::to_string(port) + ": " +
                             reason);
  }
  port_ = socket_->localPort();
  std::cout << "****Opening port " << port_ << "\n" << std::flush;
}

OscServer::~OscServer() {
  socket_->close();
  std::cout << "****Closing port " << port_ << "\n" << std::flush;
  processor_.reset();
  socket_.reset();
}

int OscServer::ReceiveBufferBytes() const { return socket_->receiveBufferBytes(); }

void OscServer::onDatagramReceived(QByteArray datagram) {
  OscMessage message;
  try {
    size_t consumed = 0;
    message = ParseOscMessage(reinterpret_cast<const uint8_t*>(datagram.constData()),
                              size_t(datagram.size()), consumed);
  } catch (const std::exception& e) {
    std::cerr << e.what() << "\n" << std::flush;
    return;
  }
  DispatchOscMessage(processor_.get(), message);
}

}  // namespace vell::osc
