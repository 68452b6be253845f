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

// Every message carries one float, even for commands that take none. The inbox tests use it as a
// label that tells apart commands with the same address, and so shows which of them survived.
OscMessage Msg(const std::string& address, float value = 0.0f) {
  OscMessage m;
  m.address = address;
  m.arguments.push_back(std::make_unique<OscFloat32>(value));
  return m;
}

// A message without arguments is shown with 0. The first argument must convert to a float, or
// ToFloat32 throws.
std::string Describe(const OscMessage& m) {
  return m.address + " " + RecordingProcessor::Num(m.arguments.empty() ? 0.0 : m.arguments[0]->ToFloat32());
}

// The commands in the inbox, oldest first, as "address value".
std::vector<std::string> Waiting(OscCommandInbox& inbox) {
  // Taking as many as the inbox can hold empties it, so the list is complete but a second call
  // would find nothing.
  std::vector<OscMessage> taken;
  inbox.Take(inbox.Capacity(), taken);
  std::vector<std::string> shown;
  for (const OscMessage& m : taken) shown.push_back(Describe(m));
  return shown;
}

// A processor with songs 1 to 5 of the show "demo", song 1 current unless set: a Play that
// names another existing song of this show loads it, as the player's processor does.
class SongsProcessor : public RecordingProcessor {
 public:
  // The choice between loading a song and merely playing it is made against this value, so a test
  // that needs another starting song must set it before dispatching.
  std::string current = "1";
  // Counts song changes apart from recorded calls, because a Play of the current song is recorded
  // without loading anything.
  int loads = 0;

  // The call is recorded first, whatever the song. Only a song that exists in this show and isn't
  // current then changes the state, so song 99 shows up in the calls but not in the loads.
  void Play(const std::string& show, const std::string& song) override {
    RecordingProcessor::Play(show, song);
    if (LoadsAnotherSong(show, song)) {
      current = song;
      ++loads;
    }
  }
  // The target depends on the song current at that moment, which is why a song change before it
  // can't be skipped without altering the result. The number is capped at 5, and each call counts
  // as a load.
  void NextSong(const std::string& show, const std::string& song) override {
    RecordingProcessor::NextSong(show, song);
    if (current != "5") current = std::to_string(std::stoi(current) + 1);
    ++loads;
  }
  // The answer changes while a batch runs: once song 2 has been played, a further play of song 2
  // loads nothing.
  bool LoadsAnotherSong(const std::string& show, const std::string& song) override {
    return NamesSongOfThisShow(show, song) && song != current;
  }
  // An empty show stands for this one, but an empty song is not in the set. A plain /vell/play
  // therefore names no song and can't make an earlier change moot.
  bool NamesSongOfThisShow(const std::string& show, const std::string& song) override {
    return (show.empty() || show == "demo") && std::set<std::string>{"1", "2", "3", "4", "5"}.count(song) == 1;
  }
};

// The latest time the clock can express, so batches using it run to their end.
const auto kNoDeadline = std::chrono::steady_clock::time_point::max();

// These messages carry no arguments, so the expected calls show each command's default: gain 1 for
// volume, a step of 1 dB for volumeup, 0.25 seconds for fadeout.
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

// A newer level removes the waiting one of the same address and joins at the back. In volume -10,
// play, volume 0, the first goes and play now comes before volume 0; overwriting in place would
// set the volume ahead of the play. The match is on the whole address, so /vell/fadeto and
// /vell/song/2/fadeto don't replace each other. Steps are relative, so dropping one would change
// the sum.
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

// When full, the inbox gives up the oldest level, step or unparsable command, even when transport
// older than it is waiting. If only transport waits, an arriving step is itself dropped, whereas
// an arriving transport command pushes out the oldest one, whose address is handed back so that
// the loss can be named. Replacing a level frees its own place, so that case needs no drop
// although the inbox is full.
TEST(OscCommandInbox, beyondItsRoomLevelsAndStepsGiveWayBeforeAnyTransportAndOnlyThenTheOldestGoes) {
  using R = OscCommandInbox::PutResult;
  struct Case {
    const char* what;
    std::vector<std::string> put;  // into an inbox of room for three
    R last;                        // what the last Put says
    std::vector<std::string> waiting;
    std::string dropped = "";  // the transport command named as dropped
  } cases[] = {
      {"a volume step gives way to a later stop",
       {"/vell/stop", "/vell/volumeup", "/vell/play", "/vell/pause"},
       R::kDroppedLevelOrStep,
       {"/vell/stop 0", "/vell/play 0", "/vell/pause 0"}},
      {"the oldest of the levels and steps goes first",
       {"/vell/volumeup", "/vell/nextbar", "/vell/playheadfwd", "/vell/stop"},
       R::kDroppedLevelOrStep,
       {"/vell/nextbar 0", "/vell/playheadfwd 0", "/vell/stop 0"}},
      {"a step that comes when only transport waits is the one dropped",
       {"/vell/play", "/vell/stop", "/vell/pause", "/vell/volumedown"},
       R::kDroppedLevelOrStep,
       {"/vell/play 0", "/vell/stop 0", "/vell/pause 0"}},
      {"fade targets, bar steps, a sound effect's fade and what does not parse give way",
       {"/vell/fadeto", "/vell/sfx/3/fadeto", "/other/play", "/vell/prevbar", "/vell/playheadback", "/vell/song/4/play",
        "/vell/go", "/vell/nextsong"},
       R::kDroppedLevelOrStep,
       {"/vell/song/4/play 0", "/vell/go 0", "/vell/nextsong 0"}},
      {"only transport: the oldest goes and is named",
       {"/vell/play", "/vell/stop", "/vell/pause", "/vell/song/2/play"},
       R::kDroppedTransport,
       {"/vell/stop 0", "/vell/pause 0", "/vell/song/2/play 0"},
       "/vell/play"},
      {"fade-outs, marker jumps, event jumps and sound effects' play and stop are transport",
       {"/vell/fadeout", "/vell/nextmarker", "/vell/event/A/go", "/vell/sfx/1/play", "/vell/sfx/*/stop"},
       R::kDroppedTransport,
       {"/vell/event/A/go 0", "/vell/sfx/1/play 0", "/vell/sfx/*/stop 0"},
       "/vell/nextmarker"},
      {"a newer level takes the older's place without dropping anything",
       {"/vell/volume", "/vell/stop", "/vell/pause", "/vell/volume"},
       R::kWaiting,
       {"/vell/stop 0", "/vell/pause 0", "/vell/volume 0"}},
  };
  for (const Case& c : cases) {
    OscCommandInbox inbox(3);
    R last = R::kWaiting;
    std::string dropped;
    // Only the last result and the last named address are kept. In the case of eight commands, the
    // first five can all give way and each of the last five puts drops one, which leaves exactly
    // the three transport commands. In the case of five transport commands, fadeout goes first and
    // nextmarker second, so nextmarker is the name expected.
    for (const std::string& address : c.put) last = inbox.Put(Msg(address), &dropped);
    EXPECT_EQ(last, c.last) << c.what;
    EXPECT_EQ(dropped, c.dropped) << c.what;
    EXPECT_EQ(Waiting(inbox), c.waiting) << c.what;
  }
}

// Two commands wait before the loop, so 8190 more fit and the other 41810 puts each drop a step.
// The first drop takes the step ahead of the stop; from then on the stop is the oldest command,
// and each drop has to pass over it to reach the oldest step.
TEST(OscCommandInbox, aStopAmongAFloodOfVolumeStepsStaysWaitingInItsPlace) {
  OscCommandInbox inbox(8192);
  inbox.Put(Msg("/vell/volumeup"));
  inbox.Put(Msg("/vell/stop"));
  int dropped = 0;
  for (int i = 0; i < 50000; ++i)
    if (inbox.Put(Msg("/vell/volumeup", float(i))) == OscCommandInbox::PutResult::kDroppedLevelOrStep) ++dropped;
  EXPECT_EQ(dropped, 50000 - 8190);
  const std::vector<std::string> waiting = Waiting(inbox);
  ASSERT_EQ(waiting.size(), 8192u);
  EXPECT_EQ(waiting.front(), "/vell/stop 0") << "the oldest step went first";
  // The dropped steps are the one put before the loop and those numbered 0 to 41808, 41810
  // together. Steps 41809 to 49999 are 8191 commands and fill the inbox beside the stop.
  EXPECT_EQ(waiting[1], "/vell/volumeup 41809") << "then the steps that came last, in order";
  EXPECT_EQ(waiting.back(), "/vell/volumeup 49999");
}

// A Put asks for a wake-up only when the consumer isn't already due to take. The true from Take
// means something is left and the consumer must come back by itself, so the Put in between stays
// at kWaiting. Once Take has returned false, the next Put has to wake it, or its command would
// wait unnoticed.
TEST(OscCommandInbox, theConsumerIsWokenOnceUntilItHasTakenEverything) {
  OscCommandInbox inbox(100);
  std::vector<OscMessage> taken;
  EXPECT_EQ(inbox.Put(Msg("/vell/nextbar")), OscCommandInbox::PutResult::kWakeConsumer);
  EXPECT_EQ(inbox.Put(Msg("/vell/prevbar")), OscCommandInbox::PutResult::kWaiting);
  EXPECT_TRUE(inbox.Take(1, taken)) << "one is left: the consumer takes again unasked";
  EXPECT_EQ(inbox.Put(Msg("/vell/nextbar")), OscCommandInbox::PutResult::kWaiting);
  EXPECT_FALSE(inbox.Take(10, taken));
  // Take appends and does not clear the vector: one command from the first call and two from the
  // second.
  ASSERT_EQ(taken.size(), 3u);
  EXPECT_EQ(taken[1].address, "/vell/prevbar");
  EXPECT_EQ(inbox.Put(Msg("/vell/play")), OscCommandInbox::PutResult::kWakeConsumer);
}

// A song change is passed over when a later play in the batch loads a song anyway and nothing in
// between depends on the change. An event jump, a fade-out or a level command naming a song does
// depend on it, so the change before it runs. Bar steps, stops and commands for any song run in
// order without holding it back. When the last play names the song that is already current,
// nothing gets loaded, so a Stop is put before the Play to start it afresh instead of going on
// from the playhead.
TEST(OscBatchDispatch, aSongChangeIsNotCarriedOutWhenALaterPlayOfTheBatchLoadsAnotherSong) {
  struct Case {
    const char* what;
    std::vector<std::string> batch;
    std::vector<std::string> calls;
    // Compared apart from the calls, because three plays of song 2 are three calls but one load.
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
      {"a play of the current song after another song makes that moot and starts the current one afresh",
       {"/vell/song/2/play", "/vell/song/1/play"},
       {"Stop(show= song=1)", "Play(show= song=1)"},
       0},
      {"a later play of the current song makes a next song moot likewise",
       {"/vell/nextsong", "/vell/song/1/play"},
       {"Stop(show= song=1)", "Play(show= song=1)"},
       0},
      {"a play of the current song that only a song that does not exist came before goes on from the playhead",
       {"/vell/song/99/play", "/vell/song/1/play"},
       {"Play(show= song=1)"},
       0},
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
    // Each case starts with song 1 current, which is why plays of song 1 in the table count as
    // plays of the current song.
    SongsProcessor processor;
    std::vector<OscMessage> batch = Batch(c.batch);
    // The returned count covers passed-over commands too; it tells how far into the batch the
    // dispatch got, not how many calls were made.
    EXPECT_EQ(DispatchOscBatch(processor, batch, kNoDeadline), batch.size()) << c.what;
    EXPECT_EQ(processor.calls, c.calls) << c.what;
    EXPECT_EQ(processor.loads, c.loads) << c.what;
    // Passed-over commands still raise their notification, so a skipped change remains visible to
    // whoever watches incoming messages.
    EXPECT_EQ(processor.notifications, int(batch.size())) << c.what << ": every command is seen";
  }
}

// The outcome must not hinge on which song of the pair is current at the start. With song 3
// current and 3 played last, all 40 plays come down to a Stop and a Play with no load; with 2
// played last, one load is enough.
TEST(OscBatchDispatch, aBurstOfSongChangesEndsAtItsLastSongWhicheverSongIsCurrent) {
  struct Case {
    const char* what;
    std::string current;
    std::string first, second;  // alternated, 40 in all, the second last
    std::vector<std::string> calls;
    int loads;
  } cases[] = {
      {"between the current song and another", "3", "2", "3", {"Stop(show= song=3)", "Play(show= song=3)"}, 0},
      {"between another song and the current one", "3", "3", "2", {"Play(show= song=2)"}, 1},
      {"between two songs of which neither is current", "1", "2", "4", {"Play(show= song=4)"}, 1},
  };
  for (const Case& c : cases) {
    SongsProcessor processor;
    // Must be set before the dispatch, since what counts as a change is judged against the current
    // song.
    processor.current = c.current;
    std::vector<std::string> addresses;
    for (int i = 0; i < 20; ++i) {
      addresses.push_back("/vell/song/" + c.first + "/play");
      addresses.push_back("/vell/song/" + c.second + "/play");
    }
    std::vector<OscMessage> batch = Batch(addresses);
    EXPECT_EQ(DispatchOscBatch(processor, batch, kNoDeadline), batch.size()) << c.what;
    EXPECT_EQ(processor.calls, c.calls) << c.what;
    EXPECT_EQ(processor.loads, c.loads) << c.what;
    EXPECT_EQ(processor.current, c.second) << c.what;
    EXPECT_EQ(processor.notifications, 40) << c.what;
  }
}

// The deadline has passed before the batch starts, yet four commands are consumed: the plays of 2,
// 1 and 2 are passed over on behalf of the play of 3. Stopping among them would count changes as
// done while the play that replaces them had not run. The nextbar after them stays for a later
// call.
TEST(OscBatchDispatch, aBatchStopsOnceItsTimeIsUpButNotBetweenPassedOverChangesAndThePlayThatStandsForThem) {
  SongsProcessor processor;
  std::vector<OscMessage> batch =
      Batch({"/vell/song/2/play", "/vell/song/1/play", "/vell/song/2/play", "/vell/song/3/play", "/vell/nextbar"});
  EXPECT_EQ(DispatchOscBatch(processor, batch, std::chrono::steady_clock::time_point::min()), 4u);
  EXPECT_EQ(processor.calls, (std::vector<std::string>{"Play(show= song=3)"}));
}

// At least one command runs even when the deadline is already over; otherwise a caller that is
// always late would make no progress. The result 1 tells it where to go on.
TEST(OscBatchDispatch, aBatchStopsOnceItsTimeIsUpAfterAtLeastOneCommand) {
  RecordingProcessor processor;
  std::vector<OscMessage> batch = Batch({"/vell/nextbar", "/vell/prevbar", "/vell/stop"});
  EXPECT_EQ(DispatchOscBatch(processor, batch, std::chrono::steady_clock::time_point::min()), 1u);
  EXPECT_EQ(processor.calls, (std::vector<std::string>{"NextBar(show= song=)"}));
}
