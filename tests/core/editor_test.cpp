/*
 * Exercises CL::Editor on a small show built in memory: adding, changing and deleting events,
 * refusing what breaks the rules, undo and redo, suggested ids, networks and tick lookups. An
 * editor needs a selected song before it takes events, so the fixture selects song "1"; tests that
 * switch songs do so themselves. Events are addressed by value: a change or deletion looks for an
 * equal event in the log, and a change returns the new value for the next call. The last test is
 * separate and sends the record types through Qt's variants.
 */
#include <gtest/gtest.h>

#include <functional>

#include "cl/editor.h"
#include "cl/events.h"
#include "show_fixture.h"

namespace {

using Refusal = CL::EditorError::Refusal;
// Ticks in one 4/4 bar at 960 per quarter note. In song "1", n * kBar is therefore beat 1 of bar n
// + 1: 2 * kBar = 7680 starts bar 3.
constexpr uint32_t kBar = 3840;

// GoogleTest builds a new fixture for each test, so no log or history carries over. show is
// declared before editor because members are initialised in that order and the editor takes the
// pointer.
struct EditorFixture : testing::Test {
    std::shared_ptr<vell::ShowData> show = vell::test::MakeShow();
    CL::Editor editor{show, CL::ChangeLog()};
    void SetUp() override { editor.SelectSongLogForEditing("1"); }
};

TEST_F(EditorFixture, addsEveryKindAndKeepsItsValues) {
    // make builds the event under its concrete type, while the editor receives it as the base
    // type. check looks at the value peculiar to the kind and stays null for kinds that have none
    // here.
    struct Case {
        std::function<std::shared_ptr<cmn::VellEvent>()> make;
        unsigned char code;
        bool paired;
        std::function<void(const cmn::VellEvent&)> check;
    };
    // The events go into one log, so the jump ranges are laid out apart: vamp in bar 2, repeat in
    // bar 4, cut in bar 6, fermata in bar 8. Moving one so that it crosses another would make the
    // add fail. The ids differ too, because the map by id is later expected to be as large as the
    // table.
    const std::vector<Case> cases = {
        {[] { return std::make_shared<CL::Vamp>(kBar, 2 * kBar, "v", 0); }, '@', true,
         [](const cmn::VellEvent& e) { EXPECT_EQ(e.int_value(), 0); }},
        {[] { return std::make_shared<CL::Repeat>(3 * kBar, 4 * kBar, "r", 2); }, 'A', true,
         [](const cmn::VellEvent& e) { EXPECT_EQ(e.int_value(), 2); }},
        {[] { return std::make_shared<CL::Cut>(5 * kBar, 6 * kBar, "c"); }, 'B', true, nullptr},
        {[] { return std::make_shared<CL::Transpose>(kBar, 9 * kBar, "t", -3); }, 'C', true,
         [](const cmn::VellEvent& e) { EXPECT_EQ(e.int_value(), -3); }},
        {[] { return std::make_shared<CL::TempoScale>(kBar, 2 * kBar, "s", 0.9); }, 'D', true,
         [](const cmn::VellEvent& e) { EXPECT_FLOAT_EQ(e.float_value(), 0.9f); }},
        {[] { return std::make_shared<CL::Marker>(2 * kBar, "Letter A", "m"); }, 'E', false,
         [](const cmn::VellEvent& e) { EXPECT_EQ(e.value(), "Letter A"); }},
        {[] { return std::make_shared<CL::Click>(kBar, 3 * kBar, "k", 8); }, 'L', true,
         [](const cmn::VellEvent& e) { EXPECT_EQ(e.int_value(), 8); }},
        {[] { return std::make_shared<CL::Fermata>(7 * kBar, 8 * kBar, "f"); }, 'M', true, nullptr},
        {[] { return std::make_shared<CL::Caesura>(4 * kBar + 960, "z", 1500); }, 'N', false,
         [](const cmn::VellEvent& e) { EXPECT_EQ(e.int_value(), 1500); }},
        {[] { return std::make_shared<CL::Osc>(kBar, "o", CL::OscProperties("/cue/go 1", "net1")); }, 'S', false,
         [](const cmn::VellEvent& e) {
             EXPECT_EQ(e.osc_properties().Message(), "/cue/go 1");
             EXPECT_EQ(e.osc_properties().NetworkId(), "net1");
         }},
        {[] { return std::make_shared<CL::Sfx>(kBar, "q", CL::SfxProperties("Rain")); }, 'Q', false,
         [](const cmn::VellEvent& e) { EXPECT_EQ(e.sfx_properties().name(), "Rain"); }},
    };
    for (const auto& c : cases) {
        auto event = c.make();
        const cmn::VellEvent& stored = editor.AddEvent(*event);
        EXPECT_EQ(stored.code(), c.code);
        EXPECT_EQ(stored.IsPairedEvent(), c.paired);
        EXPECT_EQ(stored, *event);
        EXPECT_EQ(stored.EventId(), event->EventId());
        if (c.check) c.check(stored);
        // The edited codes describe the latest action alone, so after each add there is one code,
        // however many events the log already holds.
        EXPECT_EQ(editor.GetEditedCodes(), std::vector<int>{c.code});
    }
    EXPECT_EQ(editor.GetSongLog("1").size(), cases.size());
    EXPECT_EQ(editor.GetSongLog("1").GetVamps().size(), 1u);
    EXPECT_EQ(editor.GetSongLog("1").GetOscs().size(), 1u);
    EXPECT_EQ(editor.GetEventsByEventId().size(), cases.size());
    EXPECT_TRUE(editor.IsModified());
}

TEST_F(EditorFixture, pointKindsStoreNoEnd) {
    // Storing the Marker in a VellEvent keeps only the base part, so the editor has nothing but
    // the code and the values to tell that this is a point event.
    cmn::VellEvent marker = CL::Marker(2 * kBar, "A", "m");
    marker.set_end(2 * kBar);  // end equal to the start is accepted and dropped
    const cmn::VellEvent& stored = editor.AddEvent(marker);
    // An end of 0 stands for no end. The length is 0 as well, not the difference between 0 and the
    // start at 7680.
    EXPECT_EQ(stored.end(), 0u);
    EXPECT_FALSE(stored.IsPairedEvent());
    EXPECT_EQ(stored.GetLengthTicks(), 0u);
}

TEST_F(EditorFixture, refusesOnlyWhatCannotBePlayedUnambiguously) {
    // existing is added first and has to be accepted, since only the add of added lies inside the
    // try block. An empty refusal means that the add must succeed.
    struct Case {
        std::string name;
        std::vector<std::shared_ptr<cmn::VellEvent>> existing;
        std::shared_ptr<cmn::VellEvent> added;
        std::optional<Refusal> refusal;
    };
    auto vamp = [](uint32_t s, uint32_t e) { return std::make_shared<CL::Vamp>(s, e, "", 0); };
    auto cut = [](uint32_t s, uint32_t e) { return std::make_shared<CL::Cut>(s, e, ""); };
    auto skip = [](uint32_t s, uint32_t e) { return std::make_shared<CL::Fermata>(s, e, ""); };
    auto repeat = [](uint32_t s, uint32_t e) { return std::make_shared<CL::Repeat>(s, e, "", 1); };
    auto tempo = [](uint32_t s, uint32_t e) { return std::make_shared<CL::TempoScale>(s, e, "", 1.1); };
    // Song "1" is 10 bars long, so tick 38400 is still a valid end and 38401 is not; its first
    // playable tick is 960, so 959 is refused. Two jump ranges may nest, touch, coincide or share
    // a start, but not cross: 3840 to 11520 against 7680 to 15360 is refused because each covers a
    // part that the other lacks. Vamps, cuts, repeats and fermatas follow this rule; a tempo scale
    // does not.
    const std::vector<Case> cases = {
        {"vamp start equals end", {}, vamp(kBar, kBar), Refusal::RangeStartNotBeforeEnd},
        {"cut start after end", {}, cut(3 * kBar, 2 * kBar), Refusal::RangeStartNotBeforeEnd},
        {"transpose start equals end", {}, std::make_shared<CL::Transpose>(kBar, kBar, "", 2), Refusal::RangeStartNotBeforeEnd},
        {"tempo start after end", {}, tempo(2 * kBar, kBar), Refusal::RangeStartNotBeforeEnd},
        {"click start equals end", {}, std::make_shared<CL::Click>(kBar, kBar, "", 2), Refusal::RangeStartNotBeforeEnd},
        {"repeat past the song's end", {}, repeat(9 * kBar, 10 * kBar + 1), Refusal::TickOutsideSong},
        {"marker past the song's end", {}, std::make_shared<CL::Marker>(10 * kBar + 1, "x", ""), Refusal::TickOutsideSong},
        {"range ending exactly at the song's end", {}, vamp(9 * kBar, 10 * kBar), std::nullopt},
        {"vamp before the first playable tick", {}, vamp(959, kBar), Refusal::TickBeforeFirstPlayableTick},
        {"caesura before the first playable tick", {}, std::make_shared<CL::Caesura>(0, ""), Refusal::TickBeforeFirstPlayableTick},
        {"osc on the first playable tick", {}, std::make_shared<CL::Osc>(960, "", CL::OscProperties("/go", "n")), std::nullopt},
        {"crossing vamp and cut", {vamp(kBar, 3 * kBar)}, cut(2 * kBar, 4 * kBar), Refusal::CrossingJumpRanges},
        {"crossing skip and repeat", {skip(4 * kBar, 6 * kBar)}, repeat(3 * kBar, 5 * kBar), Refusal::CrossingJumpRanges},
        {"nested cut inside a repeat", {repeat(kBar, 5 * kBar)}, cut(2 * kBar, 3 * kBar), std::nullopt},
        {"repeat around a vamp", {vamp(2 * kBar, 3 * kBar)}, repeat(kBar, 4 * kBar), std::nullopt},
        {"same start, longer end", {vamp(kBar, 2 * kBar)}, repeat(kBar, 3 * kBar), std::nullopt},
        {"adjacent ranges", {vamp(kBar, 2 * kBar)}, cut(2 * kBar, 3 * kBar), std::nullopt},
        {"identical ranges", {vamp(kBar, 2 * kBar)}, vamp(kBar, 2 * kBar), std::nullopt},
        {"tempo scale across a vamp is no jump", {vamp(kBar, 3 * kBar)}, tempo(2 * kBar, 4 * kBar), std::nullopt},
        {"unknown code", {}, std::make_shared<cmn::VellEvent>('Z', kBar, 0, ""), Refusal::UnknownEventCode},
    };
    for (const auto& c : cases) {
        // Each case gets its own editor, or the ranges accepted in one case would cross those of
        // the next.
        CL::Editor fresh(show, CL::ChangeLog());
        fresh.SelectSongLogForEditing("1");
        for (const auto& e : c.existing) fresh.AddEvent(*e);
        // Counted after the existing events are in, so that the comparison in the handler shows
        // whether the refused add left anything behind.
        const size_t before = fresh.GetSongLog("1").size();
        try {
            fresh.AddEvent(*c.added);
            EXPECT_FALSE(c.refusal.has_value()) << c.name << ": accepted";
        } catch (const CL::EditorError& error) {
            ASSERT_TRUE(c.refusal.has_value()) << c.name << ": refused with " << error.what();
            EXPECT_EQ(error.refusal(), *c.refusal) << c.name << ": " << error.what();
            // A rough lower limit that catches an empty or one-word message; the next test
            // compares one message in full.
            EXPECT_GT(std::string(error.what()).size(), 20u) << c.name;
            EXPECT_EQ(fresh.GetSongLog("1").size(), before) << c.name << ": the log changed";
        }
    }
}

TEST_F(EditorFixture, refusalMessagesReadAsSentences) {
    editor.AddEvent(CL::Vamp(kBar, 3 * kBar, "", 0));
    try {
        editor.AddEvent(CL::Cut(2 * kBar, 4 * kBar, ""));
        FAIL();
    } catch (const CL::EditorError& error) {
        // The message gives positions as bar and beat, not ticks: the cut's start 2 * kBar reads
        // as bar 3 beat 1 and its end 4 * kBar as bar 5 beat 1. It names the new event first, then
        // the one in its way.
        EXPECT_STREQ(error.what(),
                     "The cut from bar 3 beat 1 to bar 5 beat 1 overlaps the vamp from bar 2 beat 1 to bar 4 beat 1 "
                     "without containing it or lying inside it.");
    }
}

TEST_F(EditorFixture, changesAreCheckedLikeAddsAndLeaveOtherEventsAlone) {
    // The results are kept as copies, not references, because the test goes on using the old
    // values after the log has changed.
    const cmn::VellEvent vamp = editor.AddEvent(CL::Vamp(kBar, 3 * kBar, "v", 2));
    const cmn::VellEvent cut = editor.AddEvent(CL::Cut(5 * kBar, 6 * kBar, "c"));
    // Moving the cut so that it crosses the vamp is refused; the cut stays.
    EXPECT_THROW(editor.EditEventStartEndValues(cut, 2 * kBar, 4 * kBar), CL::EditorError);
    // Found at index 1, the cut still has its old values and its place, since the search goes by
    // equality.
    EXPECT_EQ(editor.GetSongLog("1").IndexOf(cut), 1);
    // A right-edge drag keeps the start; a left-edge drag keeps the end.
    const cmn::VellEvent moved = editor.EditEventStartEndValues(cut, 1, 7 * kBar, false, true);
    // The flags say which edge counts. The 1 passed as start was ignored, so the range went from
    // 19200-23040 to 19200-26880; used as a start, tick 1 would lie before the first playable
    // tick.
    EXPECT_EQ(moved.start(), 5 * kBar);
    EXPECT_EQ(moved.end(), 7 * kBar);
    // Here the end passed is the ignored 1, and the range becomes 15360 to 26880.
    const cmn::VellEvent left = editor.EditEventStartEndValues(moved, 4 * kBar, 1, true, false);
    EXPECT_EQ(left.start(), 4 * kBar);
    EXPECT_EQ(left.end(), 7 * kBar);
    const cmn::VellEvent counted = editor.EditEventIntValue(vamp, 4);
    EXPECT_EQ(counted.int_value(), 4);
    // Each change has to start from the value that the previous one returned: counted already
    // holds 4, whereas vamp still holds 2 and no longer matches anything in the log.
    EXPECT_EQ(editor.EditEventStringValue(counted, "intro").value(), "intro");
    EXPECT_THROW(editor.EditEventIntValue(vamp, 5), CL::EditorError) << "the old value is gone";
    EXPECT_EQ(editor.GetSongLog("1").size(), 2u);
}

// A change that leaves the event as it was (a tool confirmed untouched, a value
// typed again) is no step of the history and no modification of the log, also
// for values outside what the tools offer.
TEST_F(EditorFixture, aChangeThatChangesNothingRecordsNoStepAndModifiesNothing) {
    editor.AddEvent(CL::Vamp(kBar + 100, 3 * kBar + 100, "v", 700));
    editor.AddEvent(CL::TempoScale(4 * kBar, 5 * kBar, "t", 0.3));
    editor.AddEvent(CL::Marker(2 * kBar + 25, " Letter A ", "m"));
    editor.AddEvent(CL::Osc(6 * kBar, "o", CL::OscProperties("/vell/volume -6", "unknown-destination")));
    // A second editor starts from the finished log, so it has no history and counts as unmodified.
    // In the first one the four adds would already make CanUndo and IsModified true.
    CL::Editor loaded(show, editor.GetChangeLog());
    loaded.SelectSongLogForEditing("1");
    // Returns a copy looked up by id, so the value taken before a change can be compared with the
    // one in the log afterwards. at() throws for an id that is not there.
    auto stored = [&](const std::string& id) { return *loaded.GetEventsByEventId().at(id); };
    struct Same {
        const char* name;
        std::function<const cmn::VellEvent&(const cmn::VellEvent&)> change;
        const char* id;
    };
    // The lambdas spell out their reference return type on purpose. Without it they would return a
    // copy, and the reference that std::function hands on would dangle.
    const Same changes[] = {
        {"start and end", [&](const cmn::VellEvent& e) -> const cmn::VellEvent& {
             return loaded.EditEventStartEndValues(e, e.start(), e.end());
         }, "v"},
        {"count", [&](const cmn::VellEvent& e) -> const cmn::VellEvent& { return loaded.EditEventIntValue(e, 700); }, "v"},
        {"scale", [&](const cmn::VellEvent& e) -> const cmn::VellEvent& { return loaded.EditEventFloatValue(e, 0.3f); }, "t"},
        {"point position", [&](const cmn::VellEvent& e) -> const cmn::VellEvent& {
             // For a point event an end equal to the start is dropped when stored, so this request
             // comes out as the event already there.
             return loaded.EditEventStartEndValues(e, e.start(), e.start());
         }, "m"},
        {"text", [&](const cmn::VellEvent& e) -> const cmn::VellEvent& { return loaded.EditEventStringValue(e, " Letter A "); }, "m"},
        {"OSC properties", [&](const cmn::VellEvent& e) -> const cmn::VellEvent& {
             return loaded.EditEventOscPropertyValues(e, e.osc_properties());
         }, "o"},
    };
    // The cases share one editor, which works because none of them may leave a trace: a single
    // recorded step would also fail the cases after it.
    for (const Same& same : changes) {
        SCOPED_TRACE(same.name);
        const cmn::VellEvent before = stored(same.id);
        EXPECT_EQ(same.change(before), before);
        EXPECT_EQ(stored(same.id), before);
        EXPECT_FALSE(loaded.CanUndo());
        EXPECT_FALSE(loaded.IsModified());
    }
    // A real change is one step, and undoing it brings back the stored event.
    const cmn::VellEvent vamp = stored("v");
    loaded.EditEventIntValue(vamp, 3);
    EXPECT_TRUE(loaded.CanUndo());
    loaded.Undo();
    EXPECT_EQ(stored("v"), vamp);
    EXPECT_FALSE(loaded.CanUndo());
}

TEST_F(EditorFixture, deleteRemovesTheEqualEventAndUnknownEventsAreRefused) {
    const cmn::VellEvent marker = editor.AddEvent(CL::Marker(2 * kBar, "A", "m"));
    // marker was stored as the base type, yet the copy is a CL::Marker again: CopyVellEvent picks
    // the concrete type from the event's contents.
    auto copy = CL::CopyVellEvent(marker);
    EXPECT_TRUE(dynamic_cast<CL::Marker*>(copy.get()) != nullptr);
    // The copy is a different object with equal values, which is enough to delete the stored
    // event. The second delete then finds no match.
    editor.DeleteEvent(*copy);
    EXPECT_TRUE(editor.GetSongLog("1").empty());
    try {
        editor.DeleteEvent(marker);
        FAIL();
    } catch (const CL::EditorError& error) {
        EXPECT_EQ(error.refusal(), Refusal::EventNotFound);
    }
    // This editor has no song selected, so even an event that song "1" accepted is refused.
    CL::Editor noSong(show, CL::ChangeLog());
    try {
        noSong.AddEvent(marker);
        FAIL();
    } catch (const CL::EditorError& error) {
        EXPECT_EQ(error.refusal(), Refusal::NoSongSelected);
    }
    EXPECT_THROW(noSong.SelectSongLogForEditing("99"), CL::EditorError);
}

TEST_F(EditorFixture, undoAndRedoReplayActionsWithTheirAffectedCodes) {
    EXPECT_FALSE(editor.CanUndo());
    EXPECT_TRUE(editor.Undo().empty()) << "undo with no history changes nothing";
    // Having no action to report is an error here, unlike an undo without history, which returns
    // an empty list.
    EXPECT_THROW(editor.GetEditedCodes(), CL::EditorHistoryNoActionError);

    const cmn::VellEvent vamp = editor.AddEvent(CL::Vamp(kBar, 2 * kBar, "v", 0));
    const cmn::VellEvent marker = editor.AddEvent(CL::Marker(3 * kBar, "B", "m"));
    const cmn::VellEvent click = editor.AddEvent(CL::Click(kBar, 2 * kBar, "k", 2));
    // With this change and the delete below there are five actions: three adds, a count set from 0
    // to 3, and a removal. The steps undo the last three and then redo them.
    editor.EditEventIntValue(vamp, 3);
    editor.DeleteEvent(marker);

    struct Step {
        std::string action;
        std::vector<int> codes;
        std::vector<unsigned char> logCodes;  // the song's log afterwards, in order
    };
    // The log keeps the order in which events were added, not tick order: the click at bar 2
    // stands behind the marker at bar 4. Undoing the delete must put 'E' back between '@' and 'L',
    // not at the end. Undoing the count change reports '@' but leaves the row of codes as it was.
    // The fourth redo has nothing left and returns an empty list.
    const std::vector<Step> steps = {
        {"undo", {'E'}, {'@', 'E', 'L'}},  // the delete comes back at its place
        {"undo", {'@'}, {'@', 'E', 'L'}},
        {"undo", {'L'}, {'@', 'E'}},
        {"redo", {'L'}, {'@', 'E', 'L'}},
        {"redo", {'@'}, {'@', 'E', 'L'}},
        {"redo", {'E'}, {'@', 'L'}},
        {"redo", {}, {'@', 'L'}},
    };
    for (const auto& step : steps) {
        const auto items = step.action == "undo" ? editor.Undo() : editor.Redo();
        EXPECT_EQ(CL::GetAffectedCodes(items), step.codes) << step.action;
        std::vector<unsigned char> codes;
        for (const auto& e : editor.GetSongLog("1").Events()) codes.push_back(e->code());
        EXPECT_EQ(codes, step.logCodes) << step.action;
    }
    // The codes cannot show whether the count change was redone, so the value itself is checked.
    EXPECT_EQ(editor.GetSongLog("1").GetVamps()[0]->int_value(), 3);
    // A new action drops the redo history.
    editor.Undo();
    EXPECT_TRUE(editor.CanRedo());
    editor.AddEvent(CL::Cut(5 * kBar, 6 * kBar, "c"));
    EXPECT_FALSE(editor.CanRedo());
    // The undone delete is gone from the history, and the cut is now the latest action.
    EXPECT_EQ(editor.GetEditedCodes(), std::vector<int>{'B'});
}

TEST_F(EditorFixture, undoWorksOnTheSongOfTheActionAfterAnotherSongIsSelected) {
    editor.AddEvent(CL::Marker(2 * kBar, "A", "m1"));
    editor.SelectSongLogForEditing("2");
    editor.AddEvent(CL::Marker(960, "B", "m2"));
    // One history serves both songs. The first undo removes m2 from song "2", the second m1 from
    // song "1", although "2" stays selected. Redo then starts with the oldest undone action, which
    // is m1.
    editor.Undo();
    editor.Undo();
    EXPECT_TRUE(editor.GetSongLog("1").empty());
    EXPECT_TRUE(editor.GetSongLog("2").empty());
    editor.Redo();
    EXPECT_EQ(editor.GetSongLog("1").size(), 1u);
}

TEST_F(EditorFixture, suggestedIdsNameSongBarAndKindAndStayUnique) {
    // The id is made of song, bar and kind: tick 7690 lies in bar 3, which begins at 7680. The
    // tick need not be on a beat.
    EXPECT_EQ(editor.GetSuggestedEventIdAtTick(2 * kBar + 10, '@'), "1-3-vamp");
    editor.AddEvent(CL::Vamp(2 * kBar, 3 * kBar, "1-3-vamp", 0));
    // The plain id is now taken by the event just added, so a number is appended.
    EXPECT_EQ(editor.GetSuggestedEventIdAtTick(2 * kBar, '@'), "1-3-vamp-2");
    EXPECT_EQ(editor.GetSuggestedEventIdAtTick(kBar, 'S'), "1-2-osc");
    editor.SelectSongLogForEditing("2");
    // The bar part is the label, not a count: tick 4800 in song "2" lies in the bar labelled 2A.
    // Code 'M', the fermata, is called skip in ids.
    EXPECT_EQ(editor.GetSuggestedEventIdAtTick(960 + kBar, 'M'), "2-2A-skip");
}

TEST_F(EditorFixture, networksAreReplacedUndoablyAndEventsFoundById) {
    const std::vector<CL::NetworkPath> networks = {CL::NetworkPath("n1", "Lights", "127.0.0.1", 53000)};
    editor.UpdateNetworks(networks);
    EXPECT_EQ(editor.GetNetworks(), networks);
    // Replacing the networks is one step of the history, reported under the code of the OSC
    // events, which refer to a network by its id.
    EXPECT_EQ(editor.GetEditedCodes(), std::vector<int>{'S'});
    editor.Undo();
    EXPECT_TRUE(editor.GetNetworks().empty());
    editor.Redo();
    EXPECT_EQ(editor.GetNetworks().size(), 1u);
    editor.AddEvent(CL::Osc(kBar, "go", CL::OscProperties("/go", "n1")));
    editor.SelectSongLogForEditing("2");
    editor.AddEvent(CL::Osc(960, "go", CL::OscProperties("/second", "n1")));
    const auto byId = editor.GetEventsByEventId();
    // Both songs now hold an event with id "go", and the map has room for one per id. The choice
    // depends neither on which song is selected nor on which event came last.
    ASSERT_EQ(byId.size(), 1u);
    EXPECT_EQ(byId.at("go")->osc_properties().Message(), "/go") << "the first in song order wins";
}

TEST_F(EditorFixture, barBeatFloorLookups) {
    // floor is the nearest beat at or before the tick. lowerOrZero is the same except exactly on a
    // beat, where it is 0: tick 1000 gives 960 twice, tick 960 gives 960 and 0. The unknown song
    // "9" gives 0 for both, so 0 alone does not tell these situations apart.
    struct Case {
        std::string song;
        unsigned tick, floor, lowerOrZero;
    };
    for (const auto& c : std::vector<Case>{{"1", 960, 960, 0}, {"1", 1000, 960, 960}, {"1", 0, 0, 0},
                                           {"2", 500, 0, 0}, {"2", 1000, 960, 960}, {"9", 1000, 0, 0}}) {
        EXPECT_EQ(editor.GetBarBeatFloorTick(c.song, c.tick), c.floor) << c.song << "@" << c.tick;
        EXPECT_EQ(editor.GetLowerBarBeatTickOrZeroIfExact(c.song, c.tick), c.lowerOrZero) << c.song << "@" << c.tick;
    }
}

TEST_F(EditorFixture, attaccaFollowsTheLogOverTheShow) {
    // Set after the editor was built and still seen by it, because both share the one ShowData
    // object.
    show->songs[0].attacca = 1;
    EXPECT_EQ(editor.GetAttacca("1"), 1);
    editor.SetAttacca("1", 2);
    // Once the log holds a value it hides the one from the show. Song "2" has neither and reads as
    // 0.
    EXPECT_EQ(editor.GetAttacca("1"), 2);
    EXPECT_EQ(editor.GetAttacca("2"), 0);
    EXPECT_THROW(editor.SetAttacca("nope", 1), CL::EditorError);
}

}  // namespace

#include <QVariant>

#include "vell_core.h"

namespace {

TEST(MetaTypes, eventsAndRecordsTravelAsQtValuesUnchanged) {
    // The lookup by name further down needs the types registered at run time, so this call comes
    // first.
    vell::core::RegisterMetaTypes();
    const CL::Osc osc(1920, "go", CL::OscProperties("/cue/7/go", "lights"));
    const QVariant carried = QVariant::fromValue(osc);
    EXPECT_TRUE(carried.canConvert<CL::Osc>());
    EXPECT_EQ(carried.value<CL::Osc>(), osc);
    // Both ways must lead to the same type: a lookup by text finds what the compiler knows as
    // CL::Osc.
    EXPECT_EQ(QMetaType::fromName("CL::Osc"), QMetaType::fromType<CL::Osc>());
    const CL::OutputPath path("p1", "Band", "sink.a", "Sink A");
    EXPECT_EQ(QVariant::fromValue(path).value<CL::OutputPath>(), path);
    CurrentShow show;
    show.show_name = "Demo";
    EXPECT_EQ(QVariant::fromValue(show).value<CurrentShow>().show_name, "Demo");
}

}  // namespace
