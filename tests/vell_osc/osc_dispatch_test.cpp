/*
 * Checks how OSC addresses are parsed and which processor calls a single message leads to.
 * Messages are built in memory rather than from bytes, run against a recording processor, and the
 * recorded calls are compared as text, so the order, the defaults and the printed numbers all
 * count. The grammar tests come first because the dispatch tables rely on the show, song, id and
 * command that parsing yields. Refusals show up in two ways: parsing throws, while dispatch turns
 * the same reason into a recorded ReportError call.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <variant>

#include "osc_address.h"
#include "osc_dispatch.h"
#include "recording_processor.h"

using namespace vell::osc;

namespace {

using Arg = std::variant<int, float, const char*>;

// The C++ type of each literal picks the OSC type: 3 becomes an int32, 1.5f a float32 and "x" a
// string. The difference matters, since some commands accept an int but fall back to their default
// for a float.
OscMessage Msg(const std::string& address, std::initializer_list<Arg> args = {}) {
  OscMessage m;
  m.address = address;
  for (const Arg& a : args) {
    if (const int* i = std::get_if<int>(&a))
      m.arguments.push_back(std::make_unique<OscInt32>(*i));
    else if (const float* f = std::get_if<float>(&a))
      m.arguments.push_back(std::make_unique<OscFloat32>(*f));
    else
      m.arguments.push_back(std::make_unique<OscString>(std::get<const char*>(a)));
  }
  return m;
}

// Each call uses a fresh processor, so neither calls nor counts carry over from one message to the
// next. The count is assigned, not added, so a variable reused across calls holds the last
// message's count.
std::vector<std::string> Dispatch(const OscMessage& m, int* notifications = nullptr) {
  RecordingProcessor p;
  DispatchOscMessage(&p, m);
  if (notifications != nullptr) *notifications = p.notifications;
  return p.calls;
}

// Only the start of the report: each expectation appends the reason and the closing parenthesis.
const std::string kBadCommand = "ReportError(Unable to process OSC command: ";
const float kInf = std::numeric_limits<float>::infinity();
const float kNaN = std::numeric_limits<float>::quiet_NaN();

}  // namespace

// Later selectors overwrite earlier ones: in /vell/song/1/song/2/play the song ends as 2. An sfx
// after an event replaces the id A7 with 9 but leaves isEvent set, so both flags are true and the
// dispatcher has to choose which to test first.
TEST(OscAddressGrammar, selectorsAndCommandAreReadFromTheParts) {
  struct Case {
    const char* address;
    std::string show, song, id, command;
    bool isEvent, isSfx;
  } cases[] = {
      {"/vell/", "", "", "", "", false, false},
      {"/vell/play", "", "", "", "play", false, false},
      {"/vell/play/", "", "", "", "play", false, false},
      {"/vell/song/12", "", "12", "", "", false, false},
      {"/vell/song/12/play", "", "12", "", "play", false, false},
      {"/vell/show/x/song/3/stop", "x", "3", "", "stop", false, false},
      {"/vell/song/1/song/2/play", "", "2", "", "play", false, false},
      {"/vell/event/A7/go", "", "", "A7", "go", true, false},
      {"/vell/event/A7/sfx/9/stop", "", "", "9", "stop", true, true},
  };
  for (const Case& c : cases) {
    const OscAddress a = ParseOscAddress(c.address);
    EXPECT_EQ(a.show, c.show) << c.address;
    EXPECT_EQ(a.song, c.song) << c.address;
    EXPECT_EQ(a.id, c.id) << c.address;
    EXPECT_EQ(a.command, c.command) << c.address;
    EXPECT_EQ(a.isEvent, c.isEvent) << c.address;
    EXPECT_EQ(a.isSfx, c.isSfx) << c.address;
  }
}

// The prefix is case sensitive and needs its closing slash: /vell is too short, while /vell/
// parses to an empty command. In /vell//play the unknown part is the empty one, so that reason
// ends right after the colon and space.
TEST(OscAddressGrammar, badAddressesAreRefusedWithTheirReason) {
  struct Case {
    const char* address;
    const char* error;
  } cases[] = {
      {"/vell", "OSC command is too short for processing."},
      {"", "OSC command is too short for processing."},
      {"/VELL/play", "OSC commands to VELL software must start with /vell/"},
      {"/other/play", "OSC commands to VELL software must start with /vell/"},
      {"/vell//play", "Unknown OSC command part: "},
      {"/vell/bar/3/play", "Unknown OSC command part: bar"},
  };
  for (const Case& c : cases) {
    // Without the ADD_FAILURE an accepted address would throw nothing, skip the check in the
    // handler and let the case pass.
    try {
      ParseOscAddress(c.address);
      ADD_FAILURE() << c.address << " was accepted";
    } catch (const std::runtime_error& e) {
      EXPECT_STREQ(e.what(), c.error) << c.address;
    }
  }
}

// The leading slash yields an empty first part, so the parts after it start at index 1. Dropping
// the empty part after a final slash fits the grammar table, where /vell/play/ and /vell/play mean
// the same.
TEST(OscAddressGrammar, splitKeepsInnerEmptyPartsButNoTrailingOne) {
  EXPECT_EQ(SplitOscAddress("/vell/show/x/play"), (std::vector<std::string>{"", "vell", "show", "x", "play"}));
  EXPECT_EQ(SplitOscAddress("/a//b/"), (std::vector<std::string>{"", "a", "", "b"}));
}

// Replacement goes byte by byte and keeps the length: the two UTF-8 bytes of the accented letter
// become two underscores, and so do the comma and the space in "Gala, Act".
TEST(OscShowToken, foldsCaseAndReplacesReservedAndNonAsciiBytes) {
  EXPECT_EQ(MakeOscToken("Spring Gala, Act 2"), "spring_gala__act_2");
  EXPECT_EQ(MakeOscToken("#*/?[]{}"), "________");
  EXPECT_EQ(MakeOscToken("Caf\xC3\xA9"), "caf__");
  EXPECT_EQ(MakeOscToken("ok-name_1.2"), "ok-name_1.2");
}

TEST(OscDispatch, transportCommandsFollowTheCommandTable) {
  struct Case {
    const char* name;
    OscMessage message;
    std::vector<std::string> calls;
  };
  // Filled through add because a message owns its arguments by unique_ptr and can't be copied,
  // which a braced vector initializer would require.
  std::vector<Case> cases;
  auto add = [&](const char* name, OscMessage m, std::vector<std::string> calls) {
    cases.push_back({name, std::move(m), std::move(calls)});
  };
  // Stop gets the show and song of the address, but the sound effects are stopped with an empty
  // show even though the address names x.
  add("stop also stops every sound effect", Msg("/vell/show/x/song/3/stop"),
      {"Stop(show=x song=3)", "SfxStopAll(show=)"});
  add("play", Msg("/vell/song/12/play"), {"Play(show= song=12)"});
  add("play with a trailing slash", Msg("/vell/play/"), {"Play(show= song=)"});
  add("pause", Msg("/vell/pause"), {"Pause(show= song=)"});
  add("advance", Msg("/vell/advance"), {"Advance(show= song=)"});
  add("go", Msg("/vell/go"), {"Advance(show= song=)"});
  add("nextsong", Msg("/vell/nextsong"), {"NextSong(show= song=)"});
  add("prevsong", Msg("/vell/prevsong"), {"PrevSong(show= song=)"});
  add("nextmarker", Msg("/vell/nextmarker"), {"NextMarker(show= song=)"});
  add("prevmarker", Msg("/vell/prevmarker"), {"PrevMarker(show= song=)"});
  add("nextbar", Msg("/vell/nextbar"), {"NextBar(show= song=)"});
  add("prevbar", Msg("/vell/prevbar"), {"PrevBar(show= song=)"});
  add("fadeout default", Msg("/vell/fadeout"), {"FadeOut(show= song= seconds=0.25)"});
  // A string here means the default time, not an error; fadeto with a string time, further down,
  // is reported instead.
  add("fadeout with a string", Msg("/vell/fadeout", {"x"}), {"FadeOut(show= song= seconds=0.25)"});
  add("fadeout int", Msg("/vell/fadeout", {3}), {"FadeOut(show= song= seconds=3)"});
  add("fadeout float", Msg("/vell/fadeout", {1.5f}), {"FadeOut(show= song= seconds=1.5)"});
  // The level loses its fraction before conversion: -6.9 becomes -6, and 10^(-6/20) is 0.501187.
  // Keeping the fraction would give about 0.452.
  add("fadeto truncates the decibels", Msg("/vell/fadeto", {-6.9f, 2}),
      {"FadeTo(show= song= seconds=2 level=0.501187 next=0)"});
  // Arguments count only when there are exactly two. With one or three, both defaults apply, and
  // the default level 0.5 is already a gain, not decibels.
  add("fadeto with one argument", Msg("/vell/fadeto", {-20}), {"FadeTo(show= song= seconds=0.25 level=0.5 next=0)"});
  add("fadeto with three arguments", Msg("/vell/fadeto", {-20, 1, 1}),
      {"FadeTo(show= song= seconds=0.25 level=0.5 next=0)"});
  add("fadeto with a string time", Msg("/vell/fadeto", {-6, "x"}),
      {kBadCommand + "Parameter does not convert to float32.)"});
  // Ticks are taken from an int32 only, so 480.0f is passed over and the default 1920 is used.
  add("playheadfwd float uses the default", Msg("/vell/playheadfwd", {480.0f}),
      {"PlayheadForward(show= song= ticks=1920)"});
  add("playheadfwd int", Msg("/vell/playheadfwd", {480}), {"PlayheadForward(show= song= ticks=480)"});
  add("playheadback int", Msg("/vell/playheadback", {480}), {"PlayheadBack(show= song= ticks=480)"});
  add("playheadback default", Msg("/vell/playheadback"), {"PlayheadBack(show= song= ticks=1920)"});
  add("volume default", Msg("/vell/volume"), {"SetVolume(gain=1)"});
  add("volume with a string", Msg("/vell/volume", {"loud"}), {"SetVolume(gain=1)"});
  add("volume keeps fractions", Msg("/vell/volume", {-6.0f}), {"SetVolume(gain=0.501187)"});
  // SetVolume receives no song even when the address names one. The gain is 10^(-20/20) = 0.1.
  add("volume -20", Msg("/vell/song/2/volume", {-20}), {"SetVolume(gain=0.1)"});
  add("volumeup", Msg("/vell/volumeup"), {"StepVolume(show= song= db=1)"});
  add("volumeup 3", Msg("/vell/volumeup", {3}), {"StepVolume(show= song= db=3)"});
  // Two arguments are not read as a step, so the default of 1 is used and negated.
  add("volumedown with two arguments", Msg("/vell/volumedown", {3, 4}), {"StepVolume(show= song= db=-1)"});
  // volumedown negates its argument, so a negative step raises the volume: -6 becomes +6.
  add("volumedown -6", Msg("/vell/volumedown", {-6}), {"StepVolume(show= song= db=6)"});
  // An unknown, missing or wrongly cased command makes no call and no error report, yet the loop
  // below still expects its one notification.
  add("unknown command is dropped", Msg("/vell/dance"), {});
  add("no command", Msg("/vell/song/12"), {});
  add("command matching is case sensitive", Msg("/vell/Play"), {});
  for (const Case& c : cases) {
    int notifications = 0;
    EXPECT_EQ(Dispatch(c.message, &notifications), c.calls) << c.name;
    EXPECT_EQ(notifications, 1) << c.name;
  }
}

TEST(OscDispatch, eventAndSoundEffectCommandsFollowTheirTables) {
  struct Case {
    const char* name;
    OscMessage message;
    std::vector<std::string> calls;
  };
  std::vector<Case> cases;
  auto add = [&](const char* name, OscMessage m, std::vector<std::string> calls) {
    cases.push_back({name, std::move(m), std::move(calls)});
  };
  add("event go ignores arguments", Msg("/vell/event/A7/go", {1, 2}), {"EventCommand(show= song= id=A7)"});
  add("event advance", Msg("/vell/show/s/song/4/event/A7/advance"), {"EventCommand(show=s song=4 id=A7)"});
  // An event accepts go and advance here; play or no command is reported as an error, whereas an
  // sfx command with the wrong number of arguments is silently dropped.
  add("event play", Msg("/vell/event/A7/play"), {kBadCommand + "Unknown command for OSC event command.)"});
  add("event without command", Msg("/vell/event/A7"), {kBadCommand + "Unknown command for OSC event command.)"});
  add("sfx play", Msg("/vell/show/s/song/2/sfx/3/play"), {"SfxPlay(show=s id=3)"});
  add("sfx stop", Msg("/vell/sfx/3/stop"), {"SfxStop(show= id=3)"});
  // An asterisk in place of the id selects the stop-all call.
  add("sfx stop all", Msg("/vell/sfx/*/stop"), {"SfxStopAll(show=)"});
  add("sfx stop with an argument", Msg("/vell/sfx/3/stop", {1}), {});
  // The time is given in seconds and passed on in milliseconds: 2 becomes 2000. Both arguments are
  // required, as the next case shows.
  add("sfx fadeto", Msg("/vell/sfx/3/fadeto", {-6, 2}), {"SfxFadeTo(show= id=3 level=0.501187 ms=2000)"});
  add("sfx fadeto with one argument", Msg("/vell/sfx/3/fadeto", {-6}), {});
  add("sfx fadeto with a string", Msg("/vell/sfx/3/fadeto", {"a", 2}),
      {kBadCommand + "Parameter does not convert to float32.)"});
  // Both flags are set for this address. Testing the event first would report an error, because
  // play is no event command.
  add("sfx checked before event", Msg("/vell/event/A7/sfx/9/play"), {"SfxPlay(show= id=9)"});
  for (const Case& c : cases) EXPECT_EQ(Dispatch(c.message), c.calls) << c.name;
}

// The notification does not depend on success: it comes once for an address that fails to parse
// and once for one that parses to no command.
TEST(OscDispatch, everyDecodedMessageIsNotifiedOnceEvenWhenRefused) {
  int notifications = 0;
  EXPECT_EQ(Dispatch(Msg("/other/play"), &notifications),
            std::vector<std::string>{kBadCommand + "OSC commands to VELL software must start with /vell/)"});
  EXPECT_EQ(notifications, 1);
  EXPECT_EQ(Dispatch(Msg("/vell/"), &notifications), std::vector<std::string>{});
  EXPECT_EQ(notifications, 1);
  DispatchOscMessage(nullptr, Msg("/vell/play"));  // no processor: nothing happens
}

// Each bad value is tried in several argument positions, since a NaN or infinity must be caught
// before it reaches the processor as a level, time or step.
TEST(OscDispatch, nonFiniteNumbersFailTheCommandAndHugeLevelsStayFinite) {
  const std::string notFinite = kBadCommand + "OSC argument is not a finite number.)";
  for (float bad : {kNaN, kInf, -kInf}) {
    EXPECT_EQ(Dispatch(Msg("/vell/fadeout", {bad})), std::vector<std::string>{notFinite});
    EXPECT_EQ(Dispatch(Msg("/vell/fadeto", {bad, 1})), std::vector<std::string>{notFinite});
    EXPECT_EQ(Dispatch(Msg("/vell/fadeto", {-6, bad})), std::vector<std::string>{notFinite});
    EXPECT_EQ(Dispatch(Msg("/vell/volume", {bad})), std::vector<std::string>{notFinite});
    EXPECT_EQ(Dispatch(Msg("/vell/volumeup", {bad})), std::vector<std::string>{notFinite});
    EXPECT_EQ(Dispatch(Msg("/vell/sfx/1/fadeto", {bad, 1})), std::vector<std::string>{notFinite});
  }
  // Beyond the clamp the gain saturates instead of overflowing.
  EXPECT_EQ(Dispatch(Msg("/vell/volume", {3.0e38f})),
            std::vector<std::string>{"SetVolume(gain=" + RecordingProcessor::Num(float(DecibelsToGain(kMaxDecibels))) + ")"});
  // The expected number takes the same cast to float and the same formatting as the recorded call,
  // so the texts match without a hand-written rounded constant.
  EXPECT_EQ(Dispatch(Msg("/vell/fadeto", {-3.0e38f, 1})),
            std::vector<std::string>{"FadeTo(show= song= seconds=1 level=" +
                                     RecordingProcessor::Num(float(DecibelsToGain(kMinDecibels))) + " next=0)"});
  // 3.0e38 seconds times 1000 does not fit a float, so the milliseconds stop at the largest finite
  // float, printed as 3.40282e+38.
  EXPECT_EQ(Dispatch(Msg("/vell/sfx/1/fadeto", {-6, 3.0e38f})),
            std::vector<std::string>{"SfxFadeTo(show= id=1 level=0.501187 ms=3.40282e+38)"});
}

// The gain is 10^(dB/20), so 0 dB is exactly 1. The last check needs the clamp: 10^(1e300/20)
// would overflow a double to infinity.
TEST(OscDispatch, decibelConversionsUseBaseTenPowers) {
  EXPECT_NEAR(DecibelsToGain(-6), 0.501187, 1e-6);
  EXPECT_DOUBLE_EQ(DecibelsToGain(0), 1.0);
  EXPECT_NEAR(DecibelsToGain(-20), 0.1, 1e-12);
  EXPECT_TRUE(std::isfinite(DecibelsToGain(1e300)));
}
