#include <gtest/gtest.h>

#include <QNetworkProxy>
#include <QUdpSocket>
#include <optional>
#include <regex>

#include "event_loop_wait.h"
#include "osc_bytes.h"
#include "osc_server.h"
#include "recording_processor.h"

using namespace vell::osc;
using namespace osc_bytes;

namespace {

struct ListeningServer {
  RecordingProcessor* processor = nullptr;
  std::unique_ptr<OscServer> server;
  std::string openingLine;
};

ListeningServer Listen(unsigned short port = 0) {
  ListeningServer s;
  auto processor = std::make_unique<RecordingProcessor>();
  s.processor = processor.get();
  testing::internal::CaptureStdout();
  try {
    s.server = std::make_unique<OscServer>(port, std::move(processor));
  } catch (...) {
    testing::internal::GetCapturedStdout();
    throw;
  }
  s.openingLine = testing::internal::GetCapturedStdout();
  return s;
}

void SendTo(quint16 port, const std::string& bytes) {
  QUdpSocket sender;
  ASSERT_EQ(sender.writeDatagram(Q(bytes), QHostAddress::LocalHost, port), qint64(bytes.size()));
}

}  // namespace

TEST(OscServer, printsTheBoundPortAndDispatchesDatagramsInArrivalOrder) {
  ListeningServer s = Listen(0);
  std::smatch match;
  ASSERT_TRUE(std::regex_match(s.openingLine, match, std::regex(R"(\*\*\*\*Opening port (\d+)\n)"))) << s.openingLine;
  const quint16 port = quint16(std::stoi(match[1]));
  EXPECT_NE(port, 0);
  EXPECT_EQ(port, s.server->Port());

  SendTo(port, Str("/vell/song/12/play"));
  SendTo(port, Str("/vell/fadeto") + Str(",fi") + F32(-6.9f) + I32(2));
  SendTo(port, Str("/vell/playheadback") + Str(",i") + I32(480));
  ASSERT_TRUE(WaitUntil([&] { return s.processor->calls.size() >= 3; }));
  EXPECT_EQ(s.processor->calls, (std::vector<std::string>{"Play(show= song=12)",
                                                          "FadeTo(show= song= seconds=2 level=0.501187 next=0)",
                                                          "PlayheadBack(show= song= ticks=480)"}));
  EXPECT_EQ(s.processor->notifications, 3);
}

TEST(OscServer, aDatagramThatDoesNotDecodeIsReportedOnStandardErrorOnly) {
  ListeningServer s = Listen(0);
  testing::internal::CaptureStderr();
  SendTo(s.server->Port(), Str("/vell/x") + Str(",ib") + I32(1));
  SendTo(s.server->Port(), Str("/vell/stop"));
  const bool arrived = WaitUntil([&] { return !s.processor->calls.empty(); });
  const std::string err = testing::internal::GetCapturedStderr();
  ASSERT_TRUE(arrived);
  EXPECT_EQ(err, "Unsupported or unknown OSC Type.\n");
  EXPECT_EQ(s.processor->notifications, 1);  // only the good one
  EXPECT_EQ(s.processor->calls, (std::vector<std::string>{"Stop(show= song=)", "SfxStopAll(show=)"}));
}

TEST(OscServer, listensDirectlyWhateverProxyTheApplicationHas) {
  // A SOCKS proxy that nobody serves: a socket that used it could not bind.
  QNetworkProxy::setApplicationProxy(QNetworkProxy(QNetworkProxy::Socks5Proxy, "127.0.0.1", 9));
  std::optional<ListeningServer> s;
  std::string error;
  try {
    s = Listen(0);
  } catch (const std::exception& e) {
    error = e.what();
  }
  QNetworkProxy::setApplicationProxy(QNetworkProxy::DefaultProxy);
  ASSERT_TRUE(s.has_value()) << error;
  SendTo(s->server->Port(), Str("/vell/play"));
  ASSERT_TRUE(WaitUntil([&] { return !s->processor->calls.empty(); }));
  EXPECT_EQ(s->processor->calls[0], "Play(show= song=)");
}

TEST(OscServer, aPortInUseFailsWithTheSocketsReason) {
  ListeningServer first = Listen(0);
  const unsigned short port = first.server->Port();
  try {
    Listen(port);
    FAIL() << "a second server bound the same port";
  } catch (const std::runtime_error& e) {
    EXPECT_EQ(std::string(e.what()),
              "Unable to bind to OSC server port " + std::to_string(port) + ": The bound address is already in use");
  }
}

TEST(OscServer, asksForALargeReceiveBufferSoBurstsAreNotDropped) {
  ListeningServer s = Listen(0);
  EXPECT_GE(s.server->ReceiveBufferBytes(), 4 * 1024 * 1024);
}

TEST(OscServer, destroyingTheServerClosesThePortAtOnce) {
  unsigned short port = 0;
  {
    ListeningServer s = Listen(0);
    port = s.server->Port();
    testing::internal::CaptureStdout();
    s.server.reset();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "****Closing port " + std::to_string(port) + "\n");
  }
  ListeningServer again = Listen(port);
  EXPECT_EQ(again.server->Port(), port);
}
