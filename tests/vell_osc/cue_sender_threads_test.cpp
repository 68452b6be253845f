// The cue sender threads on their own, with one thread so that the order and
// the start of each delay are fixed.
#include <gtest/gtest.h>

#include <QThread>
#include <atomic>
#include <chrono>

#include "cue_sender_threads.h"
#include "osc_bytes.h"
#include "udp_receiver.h"

using namespace std::chrono;
using namespace osc_bytes;
using vell::osc::CueSenderThreads;

namespace {

// The datagram holds just the address text, so the tests tell cues apart by comparing the received
// bytes with Str of the same address.
QByteArray Cue(const std::string& address) { return Q(Str(address)); }

// Polls once a millisecond and gives up after five seconds. The tests call it before their first
// Start, so that the cue meets a thread that is already waiting; one still starting up would shift
// the moment the delay is counted from.
bool WaitUntilFree(CueSenderThreads& senders, int threads) {
  const auto end = steady_clock::now() + seconds(5);
  while (senders.FreeThreads() < threads)
    if (steady_clock::now() > end) return false;
    else QThread::msleep(1);
  return true;
}

// The cast cuts off the fraction, so 49.9 ms reads as 49; the lower bounds 49, 199 and 299 leave
// room for that.
long MillisecondsBetween(steady_clock::time_point from, steady_clock::time_point to) {
  return long(duration_cast<milliseconds>(to - from).count());
}

}  // namespace

TEST(CueSenderThreads, aFreeThreadCountsTheDelayFromTheHandOverNotFromItsWakeUp) {
  UdpReceiver receiver("127.0.0.1");
  CueSenderThreads senders(1, 0, nullptr);
  ASSERT_TRUE(WaitUntilFree(senders, 1));
  const auto now = steady_clock::now();
  // Handed over 150 ms ago with a delay of 200 ms: due 50 ms from now.
  senders.Start(Cue("/early"), QHostAddress(QHostAddress::LocalHost), receiver.port(), milliseconds(200),
                now - milliseconds(150));
  ASSERT_TRUE(receiver.WaitFor(1, seconds(5)));
  const long after = MillisecondsBetween(now, receiver.Received()[0].arrived);
  EXPECT_GE(after, 49);
  EXPECT_LT(after, 190);  // counted from the take it would be 200 or more
}

TEST(CueSenderThreads, cuesWaitingForABusyThreadLeaveInOrderAndStartTheirDelayWhenTaken) {
  UdpReceiver receiver("127.0.0.1");
  std::atomic<int> sent{0};
  CueSenderThreads senders(1, 0, [&] { ++sent; });
  ASSERT_TRUE(WaitUntilFree(senders, 1));
  const auto start = steady_clock::now();
  const QHostAddress local(QHostAddress::LocalHost);
  // With the single thread busy, /second is taken at about 200 ms and leaves at 300, and /third
  // follows at once. Counted from the hand-over they would be due at 100 ms and 0 ms, ahead of
  // /first.
  senders.Start(Cue("/first"), local, receiver.port(), milliseconds(200), start);
  senders.Start(Cue("/second"), local, receiver.port(), milliseconds(100), start);
  senders.Start(Cue("/third"), local, receiver.port(), milliseconds(0), start);
  ASSERT_TRUE(receiver.WaitFor(3, seconds(5)));
  const auto received = receiver.Received();
  EXPECT_EQ(received[0].bytes, Str("/first"));
  EXPECT_EQ(received[1].bytes, Str("/second"));
  EXPECT_EQ(received[2].bytes, Str("/third"));
  EXPECT_GE(MillisecondsBetween(start, received[0].arrived), 199);
  EXPECT_GE(MillisecondsBetween(start, received[1].arrived), 299);  // its 100 ms began at 200 ms
  EXPECT_GE(MillisecondsBetween(received[1].arrived, received[2].arrived), 0);
  EXPECT_EQ(sent.load(), 3);
}

TEST(CueSenderThreads, destructionEndsTheWaitsAndDropsWhatIsQueued) {
  UdpReceiver receiver("127.0.0.1");
  std::atomic<int> sent{0};
  auto senders = std::make_unique<CueSenderThreads>(2, 0, [&] { ++sent; });
  const QHostAddress local(QHostAddress::LocalHost);
  ASSERT_TRUE(WaitUntilFree(*senders, 2));
  // Each of the two threads has a 60 second wait to sit out, and the other three cues stay queued.
  for (int i = 0; i < 5; ++i) senders->Start(Cue("/late"), local, receiver.port(), seconds(60));
  QThread::msleep(50);  // two of them are taken
  const auto start = steady_clock::now();
  senders.reset();
  EXPECT_LT(MillisecondsBetween(start, steady_clock::now()), 1000);
  // A datagram sent during the shutdown gets time to arrive before the count is read.
  QThread::msleep(50);
  EXPECT_EQ(receiver.Count(), 0u);
  EXPECT_EQ(sent.load(), 0);
}
