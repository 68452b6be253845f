#pragma once
// One-shot sender of OSC cue messages: encodes a line of cue text and sends it
// as one UDP datagram. Owns its socket; use it on one thread only (the thread
// that made it). Send returns false, and says why on standard error, when the
// text is blank or the datagram could not be handed to the network.
// SendDatagram sends bytes encoded earlier, so a sender that must be on time
// encodes ahead and only sends at the moment.
#include <QAbstractSocket>
#include <QHostAddress>
#include <QObject>
#include <QString>
#include <memory>

class QUdpSocket;

namespace vell::osc {

class OscUdpClient : public QObject {
  Q_OBJECT
 public:
  OscUdpClient();
  ~OscUdpClient() override;

  bool Send(const QString& text, const QHostAddress& address, quint16 port);
  bool SendDatagram(const QByteArray& datagram, const QHostAddress& address, quint16 port);

 signals:
  void onError(QString errorDescription);

 private slots:
  void onSocketError(QAbstractSocket::SocketError code);

 private:
  std::unique_ptr<QUdpSocket> socket_;
};

}  // namespace vell::osc
