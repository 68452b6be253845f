#pragma once
// The OSC command server: listens for UDP datagrams on one port of every local
// address, decodes each and dispatches it to its processor. It never answers on
// the network. Lives on the GUI thread; datagrams are handled one at a time in
// the event loop. Construction throws std::runtime_error when the port cannot be
// bound ("Unable to bind to OSC server port <port>: <reason>"); on success it
// prints "****Opening port <bound port>" (the port the system chose when 0 was
// asked). The server owns its processor; destroying it stops listening at once.
#include <QByteArray>
#include <QObject>
#include <memory>

#include "osc_proc_interface.h"

namespace vell::osc {

class QUdpSocketWrapper;

class OscServer : public QObject {
  Q_OBJECT
 public:
  OscServer(unsigned short port, std::unique_ptr<OscProcInterface> processor);
  ~OscServer() override;
  OscServer(const OscServer&) = delete;
  OscServer& operator=(const OscServer&) = delete;

  // The port bound (the chosen one when 0 was asked).
  unsigned short Port() const { return port_; }
  int ReceiveBufferBytes() const;

 private slots:
  void onDatagramReceived(QByteArray datagram);

 private:
  std::unique_ptr<OscProcInterface> processor_;
  std::unique_ptr<QUdpSocketWrapper> socket_;
  unsigned short port_ = 0;
};

}  // namespace vell::osc
