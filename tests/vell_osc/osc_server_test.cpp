/*
 * Drives a real OscServer with UDP datagrams on the loopback address and checks what reaches its
 * processor, what is printed, and how long the event loop is held. Listen() builds a server around
 * a processor and keeps a pointer for looking at the recorded calls; SendTo() or a UdpFlood
 * supplies datagrams, and a wait then gives the server time to act on them. The early tests send a
 * few datagrams, while the last three flood the server to check that volumes replace one another,
 * that excess commands are dropped and that reports stay bounded. Captured output and the
 * application proxy are process-wide, so the tests end a capture or put the proxy back before an
 * assertion can return.
 */
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QEventLoop>
#include <QNetworkProxy>
#include <QTimer>
#include <QUdpSocket>
#include <chrono>
#include <cmath>
#include <optional>
#include <regex>
#include <thread>

#include "../support/stderr_capture.h"
#include "../support/udp_flood.h"
#include "event_loop_wait.h"
#include "osc_bytes.h"
#include "osc_server.h"
#include "recording_processor.h"

using namespace vell::osc;
using namespace osc_bytes;

namespace {

// Ownership of the processor moves to the server, so `processor` is a borrowed pointer: do not
// read it once `server` has been reset.
struct ListeningServer {
  RecordingProcessor* processor = nullptr;
  std::unique_ptr<OscServer> server;
  std::string openingLine;
};

// Port 0 lets the system choose a free port, which keeps tests from colliding; the choice is read
// back through Port() or the opening line. Processor has to derive from RecordingProcessor,
// because its pointer is stored as that type.
template <typename Processor = RecordingProcessor>
ListeningServer Listen(unsigned short port = 0) {
  ListeningServer s;
  auto processor = std::make_unique<Processor>();
  // Taken before the move below, which leaves the unique_ptr empty.
  s.processor = processor.get();
  testing::internal::CaptureStdout();
  try {
    s.server = std::make_unique<OscServer>(port, std::move(processor));
  } catch (...) {
    // The capture has to end on this path too: GoogleTest aborts when a second stdout capture
    // starts while one is active, and the port-in-use test does make the constructor throw.
    testing::internal::GetCapturedStdout();
    throw;
  }
  s.openingLine = testing::internal::GetCapturedStdout();
  return s;
}

// A failed ASSERT here returns from this helper only. The test is marked as failed but goes on,
// usually into a wait that then times out.
void SendTo(quint16 port, const std::string& bytes) {
  QUdpSocket sender;
  ASSERT_EQ(sender.writeDatagram(Q(bytes), QHostAddress::LocalHost, port), qint64(bytes.size()));
}

}  // namespace

TEST(OscServer, printsTheBoundPortAndDispatchesDatagramsInArrivalOrder) {
  ListeningServer s = Listen(0);
  std::smatch match;
  // regex_match has to cover the whole text, so extra output from the constructor fails here as
  // well.
  ASSERT_TRUE(std::regex_match(s.openingLine, match, std::regex(R"(\*\*\*\*Opening port (\d+)\n)"))) << s.openingLine;
  const quint16 port = quint16(std::stoi(match[1]));
  EXPECT_NE(port, 0);
  EXPECT_EQ(port, s.server->Port());

  SendTo(port, Str("/vell/song/12/play"));
  // The level is sent as -6.9 dB, yet the expected gain 0.501187 is 10^(-6/20): the fraction is
  // cut off towards zero. Without that cut the gain would be about 0.4519.
  SendTo(port, Str("/vell/fadeto") + Str(",fi") + F32(-6.9f) + I32(2));
  SendTo(port, Str("/vell/playheadback") + Str(",i") + I32(480));
  // Waiting for "at least 3" lets a surplus call end the wait too; the exact comparison that
  // follows then catches it.
  ASSERT_TRUE(WaitUntil([&] { return s.processor->calls.size() >= 3; }));
  EXPECT_EQ(s.processor->calls, (std::vector<std::string>{"Play(show= song=12)",
                                                          "FadeTo(show= song= seconds=2 level=0.501187 next=0)",
                                                          "PlayheadBack(show= song= ticks=480)"}));
  EXPECT_EQ(s.processor->notifications, 3);
}

TEST(OscServer, aDatagramThatDoesNotDecodeIsReportedOnStandardErrorOnly) {
  ListeningServer s = Listen(0);
  testing::internal::CaptureStderr();
  // The bad datagram goes first. Since datagrams are dispatched in arrival order, the calls made
  // by the good one show that the bad one has been dealt with.
  SendTo(s.server->Port(), Str("/vell/x") + Str(",ib") + I32(1));
  SendTo(s.server->Port(), Str("/vell/stop"));
  const bool arrived = WaitUntil([&] { return !s.processor->calls.empty(); });
  const std::string err = testing::internal::GetCapturedStderr();
  ASSERT_TRUE(arrived);
  EXPECT_EQ(err, "Unsupported or unknown OSC Type.\n");
  EXPECT_EQ(s.processor->notifications, 1);  // only the good one
  // One stop datagram leads to two calls, Stop and SfxStopAll, but counts as a single
  // notification.
  EXPECT_EQ(s.processor->calls, (std::vector<std::string>{"Stop(show= song=)", "SfxStopAll(show=)"}));
}

TEST(OscServer, listensDirectlyWhateverProxyTheApplicationHas) {
  // A SOCKS proxy that nobody serves: a socket that used it could not bind.
  QNetworkProxy::setApplicationProxy(QNetworkProxy(QNetworkProxy::Socks5Proxy, "127.0.0.1", 9));
  // Optional, so that a throwing Listen() leaves it empty and the proxy is still put back before
  // the first assertion can leave the test.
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
    // `first` is still alive here and holds the port. An exception of a type other than
    // std::runtime_error would not be caught below and would fail the test.
    Listen(port);
    FAIL() << "a second server bound the same port";
  } catch (const std::runtime_error& e) {
    EXPECT_EQ(std::string(e.what()),
              "Unable to bind to OSC server port " + std::to_string(port) + ": The bound address is already in use");
  }
}

TEST(OscServer, asksForALargeReceiveBufferSoBurstsAreNotDropped) {
  ListeningServer s = Listen(0);
  // 4 MiB, or 4,194,304 bytes, is a lower bound, which leaves room for a system that grants more
  // than was asked for.
  EXPECT_GE(s.server->ReceiveBufferBytes(), 4 * 1024 * 1024);
}

TEST(OscServer, destroyingTheServerClosesThePortAtOnce) {
  unsigned short port = 0;
  {
    ListeningServer s = Listen(0);
    port = s.server->Port();
    testing::internal::CaptureStdout();
    // The closing line is printed during destruction, so the capture spans just this reset. From
    // here on s.processor must not be used.
    s.server.reset();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "****Closing port " + std::to_string(port) + "\n");
  }
  // Binding the same number again succeeds only if the first socket has really let go of it.
  ListeningServer again = Listen(port);
  EXPECT_EQ(again.server->Port(), port);
}

namespace {

// Spends the time a call into the player takes.
void Busy(std::chrono::microseconds time) {
  // Spins instead of sleeping: a sleep of 50 microseconds can last much longer, which would change
  // the load the flood tests calculate with.
  const auto end = std::chrono::steady_clock::now() + time;
  while (std::chrono::steady_clock::now() < end) {
  }
}

// Takes 50 microseconds for each volume, as a call into the player may.
class SlowVolumeProcessor : public RecordingProcessor {
 public:
  // Does not pass the call on to the base class; the flood test reads the two fields below instead
  // of the recorded calls.
  void SetVolume(float gain) override {
    Busy(std::chrono::microseconds(50));
    ++volumes;
    lastGain = gain;
  }
  int volumes = 0;
  float lastGain = 0;
};

// Takes 2 ms for each bar step while `slow`: far less than a flood asks for.
class SlowBarProcessor : public RecordingProcessor {
 public:
  void NextBar(const std::string& show, const std::string& song) override {
    if (slow) Busy(std::chrono::milliseconds(2));
    RecordingProcessor::NextBar(show, song);
  }
  bool slow = true;
};

// Runs a blocking event loop, as the program's is (the socket's wake-ups end its
// waits), until the condition holds or the time is up; returns the condition's
// last value. The longest wait between the beats of a 5 ms timer on it goes to
// *longestTurnMs when asked for.
bool RunEventLoopUntil(const std::function<bool()>& condition, int timeoutMs, qint64* longestTurnMs = nullptr) {
  QEventLoop loop;
  QTimer beat;
  // A precise timer keeps the timer's own tolerance out of the measured gaps, so that a long gap
  // means the loop was held.
  beat.setTimerType(Qt::PreciseTimer);
  QElapsedTimer sinceBeat, overall;
  qint64 longest = 0;
  QObject::connect(&beat, &QTimer::timeout, [&] {
    // restart() returns the time since the previous beat and begins the next gap at once, so no
    // stretch between beats goes unmeasured.
    longest = std::max(longest, sinceBeat.restart());
    // Both ends are checked on a beat, so the loop can overrun by about 5 ms, or by as long as a
    // handler holds it. A condition that is constantly false makes this a plain timed run.
    if (condition() || overall.elapsed() >= timeoutMs) loop.quit();
  });
  sinceBeat.start();
  overall.start();
  beat.start(5);
  // A condition that already holds skips the loop altogether; otherwise even that case would wait
  // for a first beat.
  if (!condition()) loop.exec();
  if (longestTurnMs != nullptr) *longestTurnMs = longest;
  return condition();
}

std::string Volume(float decibels) { return Str("/vell/volume") + Str(",f") + F32(decibels); }

}  // namespace

TEST(OscServer, aFloodOfVolumeCommandsLeavesTheEventLoopFreeAndTheNewestLevelArrivesAtOnce) {
  ListeningServer s = Listen<SlowVolumeProcessor>(0);
  // The cast is valid because Listen() was given this very type.
  auto& processor = static_cast<SlowVolumeProcessor&>(*s.processor);
  std::vector<std::string> levels;
  for (int db = -1; db >= -20; --db) levels.push_back(Volume(float(db)));
  // At 50,000 a second for 3 s, about 150,000 volumes arrive. Handling each at 50 microseconds
  // would take 7.5 s, so the server cannot keep up by working through them one by one.
  auto flood = std::make_unique<UdpFlood>(s.server->Port(), levels, 50000, std::chrono::milliseconds(3000));
  qint64 longest = 0;
  RunEventLoopUntil([] { return false; }, 3000, &longest);
  flood->Stop();
  const long long sent = flood->Sent();
  const double rate = flood->Rate();

  // A level sent once the flood has ended acts within 100 ms.
  QElapsedTimer sinceSend;
  SendTo(s.server->Port(), Volume(-30.0f));
  sinceSend.start();
  // About 0.0316. The lowest level in the flood is -20 dB, a gain of 0.1, so no leftover volume
  // can satisfy the wait below.
  const float wanted = float(std::pow(10.0, -30.0 / 20.0));
  ASSERT_TRUE(RunEventLoopUntil([&] { return std::abs(processor.lastGain - wanted) < 1e-6f; }, 5000));
  EXPECT_LE(sinceSend.elapsed(), 100) << "the level after the flood";
  EXPECT_LE(longest, 50) << "the event loop's longest turn during " << sent << " datagrams at " << rate << "/s";
  // Calls made back to back would fit 60,000 into the 3 s, or 40 percent of the flood. Staying
  // under a quarter therefore needs more than running out of time.
  EXPECT_LT(processor.volumes, sent / 4) << "each waiting volume took the place of the older";
  EXPECT_GT(rate, 25000) << "the flood did not reach its rate";
}

TEST(OscServer, commandsBeyondWhatTheProcessorTakesAreDroppedAndToldOnceASecond) {
  ListeningServer s = Listen<SlowBarProcessor>(0);
  StderrCapture errors;
  // About 50,000 bar steps in 2.5 s, of which a processor needing 2 ms for each can take some
  // 1,250.
  auto flood = std::make_unique<UdpFlood>(s.server->Port(), std::vector<std::string>{Str("/vell/nextbar")}, 20000,
                                          std::chrono::milliseconds(2500));
  RunEventLoopUntil([] { return false; }, 2500);
  flood->Stop();
  // The backlog has to drain fast now: 8192 waiting steps at 2 ms each would need over 16 s, past
  // the 10 s allowed below.
  static_cast<SlowBarProcessor&>(*s.processor).slow = false;
  // What waited is handled in order, then the command sent after the flood.
  SendTo(s.server->Port(), Str("/vell/stop"));
  // A stop command ends with SfxStopAll, so seeing that as the last call means the whole backlog
  // before it has been handled.
  ASSERT_TRUE(RunEventLoopUntil(
      [&] { return !s.processor->calls.empty() && s.processor->calls.back() == "SfxStopAll(show=)"; }, 10000));
  RunEventLoopUntil([] { return false; }, 1300);  // the last second's line
  const std::string text = errors.Text();

  const std::regex line(
      R"(OSC overflow: (\d+) commands? dropped in the last second, 0 of them transport \(at most 8192 commands wait for the player; levels and steps are dropped first\)\n)");
  long long dropped = 0;
  int lines = 0;
  for (std::sregex_iterator it(text.begin(), text.end(), line), end; it != end; ++it) {
    dropped += std::stoll((*it)[1]);
    ++lines;
  }
  EXPECT_GE(lines, 2) << text;
  EXPECT_LE(lines, 4) << "one line a second of overflow:\n" << text;
  // With the overflow lines taken out nothing may remain, which also catches a line whose wording
  // differs from the pattern.
  EXPECT_EQ(std::regex_replace(text, line, ""), "") << "nothing else is said";
  // The two calls made by the stop command are not part of the flood.
  const long long handled = static_cast<long long>(s.processor->calls.size()) - 2;
  // Roughly 1,250 handled during the flood plus at most 8192 waiting come to under 10,000 of some
  // 50,000, so well over half must be dropped.
  EXPECT_GT(dropped, flood->Sent() / 2) << "the processor takes 500 a second of 20,000";
  // An upper bound rather than equality, since UDP may lose datagrams before the server reads
  // them.
  EXPECT_LE(handled + dropped, flood->Sent()) << "no command counts twice";
  EXPECT_EQ(s.processor->calls[s.processor->calls.size() - 2], "Stop(show= song=)");
}

TEST(OscServer, aFloodOfMalformedDatagramsAndBadCommandsWritesABoundedNumberOfLines) {
  // The processor keeps the default report of commands that cannot be processed.
  testing::internal::CaptureStdout();
  // Built directly rather than through Listen(), which needs a RecordingProcessor; the captures
  // around it keep the opening line out of the test output.
  OscServer server(0, std::make_unique<OscProcInterface>());
  testing::internal::GetCapturedStdout();
  StderrCapture errors;
  const std::vector<std::string> mixed = {
      Str("/vell/x") + Str(",ib") + I32(1),  // an unknown type
      Str("#bundle") + I32(0) + I32(1),      // a bundle
      Str("/other/play"),                    // decodes, but is not for this program
      Str("/vell//play"),                    // decodes, but its address does not parse
  };
  auto flood = std::make_unique<UdpFlood>(server.Port(), mixed, 20000, std::chrono::milliseconds(3000));
  RunEventLoopUntil([] { return false; }, 3000);
  flood->Stop();
  RunEventLoopUntil([] { return false; }, 1500);  // the last second's counts
  const std::string text = errors.Text();

  std::vector<std::string> lines;
  // Splits at line ends and keeps empty lines, which count towards the limit. Text after the last
  // line end would be left out.
  for (std::size_t at = 0, end; (end = text.find('\n', at)) != std::string::npos; at = end + 1)
    lines.push_back(text.substr(at, end - at));
  const std::string sent = std::to_string(flood->Sent()) + " datagrams";
  // Five of each of the four texts as they come (the reports of commands with an
  // empty line after each), then about a line a second of each count.
  EXPECT_LE(lines.size(), 4u * 5u * 2u + 2u * 6u) << sent << ":\n" << text.substr(0, 4000);
  EXPECT_GT(flood->Sent(), 40000) << "the flood did not reach its rate";

  const std::regex datagrams(R"((\d+) malformed OSC datagrams in the last second, the last: (.*))");
  const std::regex commands(R"((\d+) OSC commands that could not be processed in the last second, the last: (.*))");
  long long countedDatagrams = 0, countedCommands = 0, told = 0;
  std::smatch match;
  for (const std::string& line : lines) {
    if (std::regex_match(line, match, datagrams)) {
      countedDatagrams += std::stoll(match[1]);
      EXPECT_TRUE(match[2] == "Unsupported or unknown OSC Type." ||
                  match[2] == "OSC Bundle detected. OSC Bundles unsupported at this time.")
          << line;
    } else if (std::regex_match(line, match, commands)) {
      countedCommands += std::stoll(match[1]);
    } else if (line == "Unsupported or unknown OSC Type." ||
               line == "OSC Bundle detected. OSC Bundles unsupported at this time.") {
      ++told;
    }
  }
  EXPECT_EQ(told, 10) << "the first five of each kind of datagram as before";
  // Half of the four texts do not decode; asking for a quarter of the flood leaves room for
  // datagrams lost on the way.
  EXPECT_GT(countedDatagrams, flood->Sent() / 4) << "half the flood does not decode";
  EXPECT_LE(countedDatagrams + told, (flood->Sent() + 1) / 2) << "none counts twice";
  EXPECT_GT(countedCommands, flood->Sent() / 4) << "the other half cannot be processed";
}
