// How waiting commands are thinned when they come faster than the player takes
// them: level commands replaced by the newest of their address, commands beyond
// the inbox's room dropped, and song changes that a later play of another song in
// the same batch makes moot not carried out, while everything else keeps its order.
#include <gtest/gtest.h>

#include <chrono>
#include <set>
#include <string>
#include <vector>

#include "osc_batch_dispatch.h"
#include "osc_command_inbox.h"
#include "recording_processor.h"

using namespace vell::osc;

namespace {

OscMessage Msg(const std::string& address, float value = 0.0f) {
  OscMessage m;
  m.address = address;
  m.arguments.push_back(std::make_unique<OscFloat32>(value));
  return m;
}

std::string Describe(const OscMessage& m) {
  return m.address + " " + RecordingProcessor::Num(m.arguments.empty() ? 0.0 : m.arguments[0]->ToFloat32());
}

// The commands in the inbox, oldest first, as "address value".
std::vector<std::string> Waiting(OscCommandInbox& inbox) {
  std::vector<OscMessage> taken;
  inbox.Take(1000, taken);
  std::vector<std::string> shown;
  for (const OscMessage& m : taken) shown.push_back(Describe(m));
  return shown;
}

// A processor with songs 1 to 5 of the show "demo", song 1 current: a Play that
// names another existing song of this show loads it, as the player's processor does.
class SongsProcessor : public RecordingProcessor {
 public:
  std::string current = "1";
  int loads = 0;

  void Play(const std::string& show, const std::string& song) override {
    RecordingProcessor::Play(show, song);
    if (LoadsAnotherSong(show, song)) {
      current = song;
      ++loads;
    }
  }
  void NextSong(const std::string& show, const std::string& song) override {
    RecordingProcessor::NextSong(show, song);
    if (current != "5") current = std::to_string(std::stoi(current) + 1);
    ++loads;
  }
  bool LoadsAnotherSong(const std::string& show, const std::string& song) override {
    return (show.empty() || show == "demo") && !song.empty() && song != current &&
           std::set<std::string>{"1", "2", "3", "4", "5"}.count(song) == 1;
  }
};

const auto kNoDeadline = std::chrono::steady_clock::time_point::max();

std::vector<OscMessage> Batch(const std::vector<std::string>& addresses) {
  std::vector<OscMessage> batch;
  for (const std::string& address : addresses) {
    OscMessage m;
    m.address = address;
    batch.push_back(std::move(m));
  }
  return batch;
}

}  // namespace

TEST(OscCommandInbox, onlyTheNewestLevelOfAnAddressWaitsAndItComesAfterWhatCameBefore) {
  struct Case {
    const char* what;
    std::vector<std::pair<std::string, float>> put;
    std::vector<std::string> waiting;
  } cases[] = {
      {"a run of volumes is one, the newest",
       {{"/vell/volume", -1}, {"/vell/volume", -2}, {"/vell/volume", -3}},
       {"/vell/volume -3"}},
      {"a volume after a play goes behind it; the one before it is dropped",
       {{"/vell/volume", -10}, {"/vell/play", 0}, {"/vell/volume", 0}},
       {"/vell/play 0", "/vell/volume 0"}},
      {"fade targets likewise, each address on its own",
       {{"/vell/fadeto", -6}, {"/vell/song/2/fadeto", -9}, {"/vell/fadeto", -12}},
       {"/vell/song/2/fadeto -9", "/vell/fadeto -12"}},
      {"a volume and a fade target keep the order of their newest",
       {{"/vell/fadeto", -6}, {"/vell/volume", -1}, {"/vell/fadeto", -20}},
       {"/vell/volume -1", "/vell/fadeto -20"}},
      {"steps add up: none is dropped",
       {{"/vell/volumeup", 1}, {"/vell/volumeup", 1}, {"/vell/volumedown", 1}},
       {"/vell/volumeup 1", "/vell/volumeup 1", "/vell/volumedown 1"}},
      {"transport keeps every command in order",
       {{"/vell/play", 0}, {"/vell/pause", 0}, {"/vell/play", 0}, {"/vell/stop", 0}},
       {"/vell/play 0", "/vell/pause 0", "/vell/play 0", "/vell/stop 0"}},
      {"an event's go and a sound effect's fade are not level commands of the transport",
       {{"/vell/event/A/go", 0}, {"/vell/event/A/go", 0}, {"/vell/sfx/3/fadeto", -6}, {"/vell/sfx/3/fadeto", -3}},
       {"/vell/event/A/go 0", "/vell/event/A/go 0", "/vell/sfx/3/fadeto -6", "/vell/sfx/3/fadeto -3"}},
      {"an address that does not parse is kept for its error report",
       {{"/other/volume", 0}, {"/other/volume", 0}},
       {"/other/volume 0", "/other/volume 0"}},
  };
  for (const Case& c : cases) {
    OscCommandInbox inbox(100);
    for (const auto& [address, value] : c.put) inbox.Put(Msg(address, value));
    EXPECT_EQ(Waiting(inbox), c.waiting) << c.what;
  }
}

TEST(OscCommandInbox, beyondItsRoomTheOldestIsDroppedButANewerLevelStillTakesTheOldersPlace) {
  OscCommandInbox inbox(3);
  EXPECT_EQ(inbox.Put(Msg("/vell/nextbar", 1)), OscCommandInbox::PutResult::kWakeConsumer);
  EXPECT_EQ(inbox.Put(Msg("/vell/volume", -1)), OscCommandInbox::PutResult::kWaiting);
  EXPECT_EQ(inbox.Put(Msg("/vell/nextbar", 2)), OscCommandInbox::PutResult::kWaiting);
  EXPECT_EQ(inbox.Put(Msg("/vell/nextbar", 3)), OscCommandInbox::PutResult::kDroppedOldest);
  EXPECT_EQ(inbox.Put(Msg("/vell/volume", -2)), OscCommandInbox::PutResult::kWaiting) << "in the older's place";
  EXPECT_EQ(inbox.Put(Msg("/vell/fadeto", -6)), OscCommandInbox::PutResult::kDroppedOldest);
  EXPECT_EQ(Waiting(inbox), (std::vector<std::string>{"/vell/nextbar 3", "/vell/volume -2", "/vell/fadeto -6"}));
  // A level command that made room is no longer waiting: the next of its address waits anew.
  OscCommandInbox small(1);
  small.Put(Msg("/vell/volume", -1));
  EXPECT_EQ(small.Put(Msg("/vell/stop", 0)), OscCommandInbox::PutResult::kDroppedOldest);
  EXPECT_EQ(small.Put(Msg("/vell/volume", -3)), OscCommandInbox::PutResult::kDroppedOldest);
  EXPECT_EQ(Waiting(small), (std::vector<std::string>{"/vell/volume -3"}));
}

TEST(OscCommandInbox, theConsumerIsWokenOnceUntilItHasTakenEverything) {
  OscCommandInbox inbox(100);
  std::vector<OscMessage> taken;
  EXPECT_EQ(inbox.Put(Msg("/vell/nextbar")), OscCommandInbox::PutResult::kWakeConsumer);
  EXPECT_EQ(inbox.Put(Msg("/vell/prevbar")), OscCommandInbox::PutResult::kWaiting);
  EXPECT_TRUE(inbox.Take(1, taken)) << "one is left: the consumer takes again unasked";
  EXPECT_EQ(inbox.Put(Msg("/vell/nextbar")), OscCommandInbox::PutResult::kWaiting);
  EXPECT_FALSE(inbox.Take(10, taken));
  ASSERT_EQ(taken.size(), 3u);
  EXPECT_EQ(taken[1].address, "/vell/prevbar");
  EXPECT_EQ(inbox.Put(Msg("/vell/play")), OscCommandInbox::PutResult::kWakeConsumer);
}

TEST(OscBatchDispatch, aSongChangeIsNotCarriedOutWhenALaterPlayOfTheBatchLoadsAnotherSong) {
  struct Case {
    const char* what;
    std::vector<std::string> batch;
    std::vector<std::string> calls;
    int loads;
  } cases[] = {
      {"alternating song plays load only the last",
       {"/vell/song/2/play", "/vell/song/3/play", "/vell/song/2/play", "/vell/song/3/play"},
       {"Play(show= song=3)"},
       1},
      {"transport and place between still run, in order",
       {"/vell/song/2/play", "/vell/nextbar", "/vell/volume", "/vell/stop", "/vell/song/3/play"},
       {"NextBar(show= song=)", "SetVolume(gain=1)", "Stop(show= song=)", "SfxStopAll(show=)", "Play(show= song=3)"},
       1},
      {"next and previous song are made moot by a named song",
       {"/vell/nextsong", "/vell/prevsong", "/vell/song/4/play"},
       {"Play(show= song=4)"},
       1},
      {"a next song after the named one depends on it and runs",
       {"/vell/song/2/play", "/vell/nextsong"},
       {"Play(show= song=2)", "NextSong(show= song=)"},
       2},
      {"a repeated play of the same song loads it once and plays it again",
       {"/vell/song/2/play", "/vell/song/2/play", "/vell/song/2/play"},
       {"Play(show= song=2)", "Play(show= song=2)", "Play(show= song=2)"},
       1},
      {"repeats of a song are made moot by another song after them",
       {"/vell/song/2/play", "/vell/song/2/play", "/vell/song/3/play"},
       {"Play(show= song=3)"},
       1},
      {"a play of the song that is current then loads nothing and makes nothing moot",
       {"/vell/song/2/play", "/vell/song/1/play"},
       {"Play(show= song=2)", "Play(show= song=1)"},
       2},
      {"a song that does not exist makes nothing moot",
       {"/vell/song/2/play", "/vell/song/99/play"},
       {"Play(show= song=2)", "Play(show= song=99)"},
       1},
      {"another show's song makes nothing moot",
       {"/vell/song/2/play", "/vell/show/other/song/3/play"},
       {"Play(show= song=2)", "Play(show=other song=3)"},
       1},
      {"this show's song by its token does",
       {"/vell/song/2/play", "/vell/show/demo/song/3/play"},
       {"Play(show=demo song=3)"},
       1},
      {"an event jump between keeps the change it may depend on",
       {"/vell/song/2/play", "/vell/event/A/go", "/vell/song/3/play"},
       {"Play(show= song=2)", "EventCommand(show= song= id=A)", "Play(show= song=3)"},
       2},
      {"so does a fade-out, whose end moves to the next song",
       {"/vell/song/2/play", "/vell/fadeout", "/vell/song/3/play"},
       {"Play(show= song=2)", "FadeOut(show= song= seconds=0.25)", "Play(show= song=3)"},
       2},
      {"and a level command for one song",
       {"/vell/song/2/play", "/vell/song/2/volumeup", "/vell/song/3/play"},
       {"Play(show= song=2)", "StepVolume(show= song=2 db=1)", "Play(show= song=3)"},
       2},
      {"a level command for any song does not",
       {"/vell/song/2/play", "/vell/volumeup", "/vell/fadeto", "/vell/song/3/play"},
       {"StepVolume(show= song= db=1)", "FadeTo(show= song= seconds=0.25 level=0.5 next=0)", "Play(show= song=3)"},
       1},
      {"a play without a song is kept, the song change before it is not",
       {"/vell/song/2/play", "/vell/play", "/vell/song/3/play"},
       {"Play(show= song=)", "Play(show= song=3)"},
       1},
  };
  for (const Case& c : cases) {
    SongsProcessor processor;
    std::vector<OscMessage> batch = Batch(c.batch);
    EXPECT_EQ(DispatchOscBatch(processor, batch, kNoDeadline), batch.size()) << c.what;
    EXPECT_EQ(processor.calls, c.calls) << c.what;
    EXPECT_EQ(processor.loads, c.loads) << c.what;
    EXPECT_EQ(processor.notifications, int(batch.size())) << c.what << ": every command is seen";
  }
}

TEST(OscBatchDispatch, aBatchStopsOnceItsTimeIsUpAfterAtLeastOneCommand) {
  RecordingProcessor processor;
  std::vector<OscMessage> batch = Batch({"/vell/nextbar", "/vell/prevbar", "/vell/stop"});
  EXPECT_EQ(DispatchOscBatch(processor, batch, std::chrono::steady_clock::time_point::min()), 1u);
  EXPECT_EQ(processor.calls, (std::vector<std::string>{"NextBar(show= song=)"}));
}
