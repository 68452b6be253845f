/*
 * Exercises VellPlayerOscCallback with no player attached, where cues go to the fallback port on
 * 127.0.0.1. ExecuteEvent() returns at once, a pool thread waits out the delay and sends, and
 * OutgoingNotification follows a successful send; the tests watch the datagrams and count the
 * notices. EnqueueOscCommand() takes another path: it passes a copy of the cue through a signal to
 * the receiver's thread.
 */
#include <gtest/gtest.h>

#include <QThread>
#include <atomic>
#include <chrono>

#include "cl/events.h"
#include "cl/records.h"
#include "event_loop_wait.h"
#include "osc_bytes.h"
#include "udp_receiver.h"
#include "vell_player_osc_callback.h"

using namespace std::chrono;
using namespace osc_bytes;
using vell::VellPlayerOscCallback;

namespace {

// With no player to look the network up, the id has no effect on where these cues go.
CL::Osc Cue(const std::string& text, const std::string& networkId = "NETWORK0") {
  return CL::Osc(0, "S1", CL::OscProperties(text, networkId));
}

// Counts OutgoingNotification from the pool threads.
struct NoticeCounter {
  std::atomic<int> count{0};
  explicit NoticeCounter(VellPlayerOscCallback& sender) {
    // No receiver object is given, so the slot runs directly on the emitting thread and the
    // counter has to be atomic.
    QObject::connect(&sender, &VellPlayerOscCallback::OutgoingNotification, [this] { ++count; });
  }
};

}  // namespace

TEST(OutgoingCues, withoutAPlayerACueGoesToTheFallbackPortAndIsNotified) {
  UdpReceiver receiver("127.0.0.1");
  auto sender = std::make_shared<VellPlayerOscCallback>(receiver.port());
  NoticeCounter notices(*sender);
  CL::Osc cue = Cue("/cue/1/start 5");
  sender->ExecuteEvent(cue, 0);
  ASSERT_TRUE(receiver.WaitFor(1, seconds(5)));
  EXPECT_EQ(Hex(receiver.Received()[0].bytes), Hex(std::string("/cue/1/start\0\0\0\0,i\0\0\0\0\0\x05", 24)));
  // Waited for separately, because the datagram can arrive before the notice is raised.
  EXPECT_TRUE(WaitUntil([&] { return notices.count == 1; }));
}

TEST(OutgoingCues, setPortMovesTheFallbackDestination) {
  UdpReceiver first("127.0.0.1"), second("127.0.0.1");
  auto sender = std::make_shared<VellPlayerOscCallback>(first.port());
  sender->SetPort(second.port());
  CL::Osc cue = Cue("/go");
  sender->ExecuteEvent(cue, 0);
  ASSERT_TRUE(second.WaitFor(1, seconds(5)));
  // Shows that the cue was moved to the new port, not sent to both.
  EXPECT_EQ(first.Count(), 0u);
}

TEST(OutgoingCues, blankTextsAndFailedSendsShowNoNotice) {
  UdpReceiver receiver("127.0.0.1");
  auto sender = std::make_shared<VellPlayerOscCallback>(0);  // port 0: the send fails
  NoticeCounter notices(*sender);
  testing::internal::CaptureStderr();
  CL::Osc blank = Cue("    ");
  CL::Osc cue = Cue("/cue/2/start");
  sender->ExecuteEvent(blank, 0);
  sender->ExecuteEvent(cue, 0);
  // A later cue to a working port marks the moment the first two are done.
  sender->SetPort(receiver.port());
  CL::Osc marker = Cue("/marker");
  sender->ExecuteEvent(marker, 200);
  const bool markerArrived = receiver.WaitFor(1, seconds(5));
  const std::string err = testing::internal::GetCapturedStderr();
  ASSERT_TRUE(markerArrived);
  EXPECT_TRUE(WaitUntil([&] { return notices.count == 1; }));  // the marker only
  EXPECT_EQ(err.rfind("OSC cue not sent to 127.0.0.1:0: ", 0), 0u) << err;
  // One line in all: the failed send is reported, while the blank cue is passed over silently.
  EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
}

TEST(OutgoingCues, eightCuesWaitOutTheirDelaysTogetherAndTheNinthWaitsForAThread) {
  UdpReceiver receiver("127.0.0.1");
  auto sender = std::make_shared<VellPlayerOscCallback>(receiver.port());
  const auto start = steady_clock::now();
  for (int i = 0; i < 9; ++i) {
    CL::Osc cue = Cue("/cue " + std::to_string(i));
    // Eight cues run out their 300 ms side by side and arrive at about 300 ms. The ninth starts
    // its own 300 ms when a thread comes free and arrives at about 600 ms.
    sender->ExecuteEvent(cue, 300);
  }
  const auto returned = steady_clock::now();
  EXPECT_LT(duration_cast<milliseconds>(returned - start).count(), 100) << "the caller must not wait";
  ASSERT_TRUE(receiver.WaitFor(9, seconds(5)));
  std::vector<long> ms;
  for (const auto& d : receiver.Received()) ms.push_back(long(duration_cast<milliseconds>(d.arrived - start).count()));
  // Cues with equal delays may arrive in any order, so the times are judged by rank and not by cue
  // number.
  std::sort(ms.begin(), ms.end());
  for (int i = 0; i < 8; ++i) {
    // The limits sit 5 ms below 300 and 600 to allow for timer tolerance.
    EXPECT_GE(ms[i], 295) << i;
    EXPECT_LT(ms[i], 595) << i;  // all eight before the ninth could have started
  }
  EXPECT_GE(ms[8], 595);
}

TEST(OutgoingCues, destroyingTheSenderDoesNotWaitForLongDelaysAndDropsThoseCues) {
  UdpReceiver receiver("127.0.0.1");
  auto sender = std::make_shared<VellPlayerOscCallback>(receiver.port());
  for (int i = 0; i < 10; ++i) {
    CL::Osc cue = Cue("/late " + std::to_string(i));
    // With eight threads, eight of these cues are waiting out their minute and two have yet to
    // start, so destruction has to deal with both kinds.
    sender->ExecuteEvent(cue, 60000);
  }
  QThread::msleep(50);  // let the pool take them
  const auto start = steady_clock::now();
  // Must cut the waits short: letting the delays run out would take a minute or more.
  sender.reset();
  EXPECT_LT(duration_cast<milliseconds>(steady_clock::now() - start).count(), 1000);
  QThread::msleep(50);
  EXPECT_EQ(receiver.Count(), 0u);
}

TEST(OutgoingCues, enqueuedCuesReachTheGuiThreadAsCopies) {
  auto sender = std::make_shared<VellPlayerOscCallback>(0);
  QObject guiReceiver;
  std::vector<std::pair<std::string, uint32_t>> got;
  Qt::HANDLE gotOn = nullptr;
  // guiReceiver lives on the test's thread and the signal is emitted on another, so Qt queues the
  // call until this thread runs its event loop.
  QObject::connect(sender.get(), &VellPlayerOscCallback::enqueueOscCommand, &guiReceiver,
                   [&](CL::Osc osc, uint32_t delay) {
                     got.emplace_back(osc.osc_properties().Message(), delay);
                     gotOn = QThread::currentThreadId();
                   });
  std::thread player([&] {
    CL::Osc cue = Cue("/cue/9/start", "NETWORK3");
    sender->EnqueueOscCommand(cue, 250);
    cue.set_osc_properties(CL::OscProperties("/changed", ""));  // the queued copy must not see this
  });
  // The cue is changed and destroyed by the time this returns, and the slot has not run yet, so
  // the text checked below can come only from a copy.
  player.join();
  ASSERT_TRUE(WaitUntil([&] { return !got.empty(); }));
  EXPECT_EQ(got[0].first, "/cue/9/start");
  // The delay is handed on as a number; it is not waited out on this path.
  EXPECT_EQ(got[0].second, 250u);
  EXPECT_EQ(gotOn, QThread::currentThreadId());
}
