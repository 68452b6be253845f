#include <gtest/gtest.h>

#include <QNetworkProxy>
#include <QUdpSocket>

#include "event_loop_wait.h"
#include "osc_bytes.h"
#include "osc_udp_client.h"

using namespace vell::osc;
using namespace osc_bytes;

TEST(OscUdpClient, sendsOneEncodedDatagramToTheDestination) {
  QUdpSocket receiver;
  ASSERT_TRUE(receiver.bind(QHostAddress("127.0.0.2"), 0));
  OscUdpClient client;
  EXPECT_TRUE(client.Send("/cue/1/start 5", QHostAddress("127.0.0.2"), receiver.localPort()));
  ASSERT_TRUE(WaitUntil([&] { return receiver.hasPendingDatagrams(); }));
  QByteArray datagram(receiver.pendingDatagramSize(), 0);
  receiver.readDatagram(datagram.data(), datagram.size());
  // OSC pads to multiples of four: the 12 address characters need a closing zero and so fill 16
  // bytes, ",i" fills 4 and the big-endian 5 another 4, which makes 24. The length is given
  // because the literal contains zeros.
  EXPECT_EQ(Hex(datagram), Hex(std::string("/cue/1/start\0\0\0\0,i\0\0\0\0\0\x05", 24)));
}

TEST(OscUdpClient, blankTextAndFailedSendsReturnFalse) {
  QUdpSocket receiver;
  ASSERT_TRUE(receiver.bind(QHostAddress("127.0.0.2"), 0));
  OscUdpClient client;
  EXPECT_FALSE(client.Send("", QHostAddress("127.0.0.2"), receiver.localPort()));
  EXPECT_FALSE(client.Send("   ", QHostAddress("127.0.0.2"), receiver.localPort()));

  // `error` is the start of the expected message. For port 0 the text after the colon is left
  // open.
  struct Case {
    const char* name;
    QHostAddress address;
    quint16 port;
    const char* error;
  } failures[] = {
      {"port 0", QHostAddress("127.0.0.2"), 0, "OSC cue not sent to 127.0.0.2:0: "},
      {"not an address", QHostAddress("lighting-desk"), 53000,
       "OSC cue not sent: the destination address is not a valid IP address.\n"},
  };
  for (const Case& c : failures) {
    testing::internal::CaptureStderr();
    EXPECT_FALSE(client.Send("/cue/1/start", c.address, c.port)) << c.name;
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err.rfind(c.error, 0), 0u) << c.name << ": " << err;
    EXPECT_GT(err.size(), std::string(c.error).size() - 1) << c.name;
  }
  // Gives pending socket events a chance to be handled before the check that nothing arrived.
  QCoreApplication::processEvents();
  EXPECT_FALSE(receiver.hasPendingDatagrams());
}

TEST(OscUdpClient, cuesGoStraightToTheirDestinationWhateverProxyTheApplicationHas) {
  // A SOCKS proxy that nobody serves: a socket that used it could not send.
  QNetworkProxy::setApplicationProxy(QNetworkProxy(QNetworkProxy::Socks5Proxy, "127.0.0.1", 9));
  QUdpSocket receiver;
  // The receiver opts out of the proxy itself; otherwise its own bind would fail and say nothing
  // about the client.
  receiver.setProxy(QNetworkProxy::NoProxy);
  ASSERT_TRUE(receiver.bind(QHostAddress("127.0.0.2"), 0));
  bool sent = false;
  {
    // The client is created, used and destroyed while the proxy is set, and the proxy is put back
    // before the result is checked.
    OscUdpClient client;
    sent = client.Send("/cue/7/start", QHostAddress("127.0.0.2"), receiver.localPort());
  }
  QNetworkProxy::setApplicationProxy(QNetworkProxy::DefaultProxy);
  EXPECT_TRUE(sent);
  EXPECT_TRUE(WaitUntil([&] { return receiver.hasPendingDatagrams(); }));
}
