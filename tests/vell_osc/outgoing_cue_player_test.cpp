// Outgoing cues resolved and gated by the real player of the demo show.
#include <gtest/gtest.h>

#include <QThread>
#include <atomic>
#include <chrono>

#include "cl/editor.h"
#include "cl/events.h"
#include "cl/records.h"
#include "demo_player.h"
#include "event_loop_wait.h"
#include "osc_bytes.h"
#include "udp_receiver.h"
#include "vell_player_osc_callback.h"

using namespace std::chrono;
using namespace osc_bytes;
using vell::VellPlayerOscCallback;

namespace {

// Connects the callback to a running player. `near_` is the address of a network the player knows,
// and `fallback_` is the port for cues whose network it cannot find, so the receiver that gets a
// datagram tells which way was taken.
class CuesFromThePlayer : public testing::Test {
 protected:
  void SetUp() override {
    // Made before the player, which is handed the callback on creation; SetInterface() below then
    // closes the circle by giving the callback its player.
    sender_ = std::make_shared<VellPlayerOscCallback>(fallback_.port());
    QObject::connect(sender_.get(), &VellPlayerOscCallback::OutgoingNotification, [this] { ++notices_; });
    try {
      player_ = MakeDemoPlayer(dataFolder_, sender_);
    } catch (const std::exception& e) {
      // FAIL leaves SetUp() and the test body is skipped, but GoogleTest still runs TearDown().
      // That is why TearDown() checks player_ for null.
      FAIL() << "the player of the demo show cannot start; it needs the test sound server (run through "
                "tools/test): "
             << e.what();
    }
    sender_->SetInterface(player_);
    // The second port is 70000, beyond 16 bits, and the third host is a name, not an address; each
    // has a test of its own below.
    player_->GetChangeLogEditor()->UpdateNetworks(
        {CL::NetworkPath("demo-osc", "Demo OSC listener", "127.0.0.2", near_.port(), 0),
         CL::NetworkPath("NETWORK1", "Wrapped port", "127.0.0.3", 65536 + 4464, 0),
         CL::NetworkPath("NETWORK2", "Named host", "lighting-desk.local", 53000, 0)});
    player_->LoadNewChangeLog();
  }
  void TearDown() override {
    // The callback lets go of the player first, so it no longer refers to it while the player
    // shuts down.
    sender_->ResetInterface();
    if (player_) player_->Shutdown();
  }

  // Cues are dropped until the player plays, which Play() may begin only a moment later.
  bool PlayAndWait() {
    player_->Play();
    return WaitUntil([&] { return player_->GetIsPlaying(); }, 10000);
  }

  void Execute(const std::string& text, const std::string& networkId, unsigned delayMs = 0) {
    CL::Osc cue(0, "S1", CL::OscProperties(text, networkId));
    // The cue is a local that is gone once this returns, while the send may come delayMs later.
    sender_->ExecuteEvent(cue, delayMs);
  }

  // Members are destroyed in reverse order: the player goes before the callback and the receivers,
  // and the data folder is removed last.
  QTemporaryDir dataFolder_;
  UdpReceiver fallback_{"127.0.0.1"};
  UdpReceiver near_{"127.0.0.2"};
  std::shared_ptr<VellPlayerOscCallback> sender_;
  std::shared_ptr<Interface> player_;
  // Atomic because the slot is connected without a receiver object and so runs on whichever thread
  // emits the signal.
  std::atomic<int> notices_{0};
};

}  // namespace

TEST_F(CuesFromThePlayer, aCueGoesToItsDestinationOnlyWhileThePlayerPlays) {
  Execute("/cue/1/start", "demo-osc");
  player_->LoadSong("2");
  player_->Play();
  player_->Pause(false);
  Execute("/cue/2/start", "demo-osc");
  // That nothing arrives cannot be waited for, so this allows time for a wrongly sent cue to show
  // up.
  QThread::msleep(200);
  EXPECT_EQ(near_.Count(), 0u);

  ASSERT_TRUE(PlayAndWait());
  Execute("/cue/3/start 5", "demo-osc");
  ASSERT_TRUE(near_.WaitFor(1, seconds(5)));
  EXPECT_EQ(Hex(near_.Received()[0].bytes), Hex(Str("/cue/3/start") + Str(",i") + I32(5)));
  // One notice in all: the two cues dropped before playback must not have raised any.
  EXPECT_TRUE(WaitUntil([&] { return notices_ == 1; }));
  QThread::msleep(100);
  EXPECT_EQ(near_.Count(), 1u);
  EXPECT_EQ(fallback_.Count(), 0u);
}

TEST_F(CuesFromThePlayer, anUnknownDestinationFallsBackToTheListenPortOnThisMachine) {
  ASSERT_TRUE(PlayAndWait());
  testing::internal::CaptureStderr();
  Execute("/cue/4/start", "no-such-network");
  const bool arrived = fallback_.WaitFor(1, seconds(5));
  const std::string err = testing::internal::GetCapturedStderr();
  ASSERT_TRUE(arrived);
  EXPECT_EQ(err.rfind("Unable to fully configure OSC Send command: ", 0), 0u) << err;
  // The end of the message names the port in use, which is the one the callback was constructed
  // with.
  EXPECT_NE(err.find(". Using default values of localhost:" + std::to_string(fallback_.port()) + "\n"),
            std::string::npos)
      << err;
}

TEST_F(CuesFromThePlayer, aPortBeyondSixteenBitsUsesItsLowSixteenBits) {
  // 70000 - 65536 = 4464. This receiver needs that exact port, so the test stops here if something
  // else holds it.
  UdpReceiver wrapped("127.0.0.3", 4464);
  ASSERT_TRUE(wrapped.bound()) << "port 4464 on 127.0.0.3 is taken";
  ASSERT_TRUE(PlayAndWait());
  Execute("/cue/5/start", "NETWORK1");
  EXPECT_TRUE(wrapped.WaitFor(1, seconds(5)));
}

TEST_F(CuesFromThePlayer, aDestinationThatIsNotAnAddressIsNotSentAndNotNotified) {
  ASSERT_TRUE(PlayAndWait());
  testing::internal::CaptureStderr();
  Execute("/cue/6/start", "NETWORK2");
  Execute("/cue/7/start", "demo-osc", 100);  // marks when the first is done
  const bool arrived = near_.WaitFor(1, seconds(5));
  const std::string err = testing::internal::GetCapturedStderr();
  ASSERT_TRUE(arrived);
  EXPECT_EQ(err, "OSC cue not sent: the destination address is not a valid IP address.\n");
  // The notice belongs to the second cue; the one that was not sent raises none.
  EXPECT_TRUE(WaitUntil([&] { return notices_ == 1; }));
}

TEST_F(CuesFromThePlayer, theShowsOwnCueGoesOutWhenPlaybackReachesIt) {
  player_->LoadSong("1");
  // No Execute() here: the player itself has to reach the cue, look up its network and hand it to
  // the callback.
  player_->Play();
  ASSERT_TRUE(near_.WaitFor(1, seconds(10))) << "the demo cue at bar 2 of song 1 did not arrive";
  EXPECT_EQ(Hex(near_.Received()[0].bytes), Hex(Str("/demo/cue") + Str(",i") + I32(1)));
}
