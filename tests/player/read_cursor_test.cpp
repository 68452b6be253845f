// The read cursor on its own: what the edit log makes of the order in which a
// song's frames are read, pulled the way the audio engine pulls them.
#include <gtest/gtest.h>

#include "cl/events.h"
#include "read_cursor.h"

namespace {

using vell::player::FlowStatus;
using vell::player::ReadCursor;
using vell::player::SongPlan;

// 60 quarter notes a minute, 480 ticks a quarter, 48 kHz: one tick is 100 frames.
constexpr long long kFramesPerTick = 100;

// Ten quarters at one a second: 4800 ticks, or 480,000 frames, with the audio ending exactly where
// the song does.
vell::ShowSong TestSong()
{
    vell::ShowSong song;
    song.number = "1";
    song.title = "Test";
    song.ticksPerQuarter = 480;
    song.lengthTicks = 4800;
    song.audioEndTick = 4800;
    song.timeline = TL::Timeline({}, {TL::Tempo::FromBpm(0, 60.0)}, {});
    return song;
}

// A half-open range of frames read without a jump; the defaulted equality lets whole playback
// orders be compared at once.
struct Segment {
    long long from;
    long long to;
    bool operator==(const Segment&) const = default;
};

// Prints ticks for readability. The division drops part ticks, so two ranges less than 100 frames
// apart can fail a comparison and still print alike.
std::ostream& operator<<(std::ostream& out, const Segment& s)
{
    return out << "[" << s.from / kFramesPerTick << "," << s.to / kFramesPerTick << ")";
}

// Pulls the song in reads of `chunk` frames until it ends, a caesura halts it
// or `limit` frames were read; `hook` runs after each read.
std::vector<Segment> Pull(ReadCursor& cursor, long long chunk = 4410, long long limit = 10'000'000,
                          const std::function<void(ReadCursor&)>& hook = {})
{
    std::vector<Segment> segments;
    long long total = 0;
    while (total < limit) {
        // Jumps are taken here, before the grant, so that the read starts from where the jump
        // landed.
        cursor.ApplyLoopEvents();
        // The cursor stays on the caesura; a caller must call PassCaesura before pulling again, or
        // the next pull returns nothing.
        if (cursor.PendingCaesura())
            break;
        long long n = cursor.Grant(chunk);
        // Nothing granted with no caesura pending means the song is over; without this exit the
        // loop would spin, as total no longer grows.
        if (n == 0)
            break;
        long long from = cursor.Position();
        long long moved = cursor.Advance(n);
        // A grant is a promise: the cursor must move by all of it, with no jump inside.
        EXPECT_EQ(moved, n);
        // Reads that meet are joined, so the chunk size does not show in the result and a new
        // segment appears only after a jump. The last pass of a loop therefore merges with what
        // follows it: a vamp over 960-1920 played twice gives [0,1920) and [960,4800).
        if (!segments.empty() && segments.back().to == from)
            segments.back().to = from + moved;
        else
            segments.push_back({from, from + moved});
        total += moved;
        // Runs before the next ApplyLoopEvents, so a hook sees the flags of the jump that led to
        // this read and can still act before the next one.
        if (hook)
            hook(cursor);
    }
    return segments;
}

ReadCursor CursorFor(std::vector<std::shared_ptr<cmn::VellEvent>> events)
{
    CL::SongLog log("1");
    for (auto& event : events)
        log.Append(event);
    ReadCursor cursor;
    // The log is destroyed when this function returns, so the plan must hold for itself whatever
    // it needs of the events.
    cursor.SetPlan(SongPlan::Build(TestSong(), &log, 48000, 4800 * kFramesPerTick));
    return cursor;
}

Segment T(long long fromTick, long long toTick)
{
    return {fromTick * kFramesPerTick, toTick * kFramesPerTick};
}

// Besides single events this pins how they combine. A vamp inside a repeat gets its full count
// again on each pass of the repeat, and where a repeat ends on the start of a cut, the repeat uses
// up its passes before the cut is taken.
TEST(ReadCursor, editLogShapesTheOrderOfPlayback)
{
    auto vamp = [](int count) { return std::make_shared<CL::Vamp>(960, 1920, "V", count); };
    struct Case {
        const char* name;
        std::vector<std::shared_ptr<cmn::VellEvent>> events;
        std::vector<Segment> expected;
    } cases[] = {
        {"no edits", {}, {T(0, 4800)}},
        // A count is how often the passage is repeated: it plays once more.
        {"vamp repeated once", {vamp(1)}, {T(0, 1920), T(960, 4800)}},
        {"vamp repeated twice", {vamp(2)}, {T(0, 1920), T(960, 1920), T(960, 4800)}},
        {"repeat once", {std::make_shared<CL::Repeat>(960, 1920, "R", 1)}, {T(0, 1920), T(960, 4800)}},
        {"repeat twice",
         {std::make_shared<CL::Repeat>(960, 1920, "R", 2)},
         {T(0, 1920), T(960, 1920), T(960, 4800)}},
        {"repeat of count 0 from another log plays once", {std::make_shared<CL::Repeat>(960, 1920, "R", 0)}, {T(0, 4800)}},
        {"cut", {std::make_shared<CL::Cut>(960, 1920, "C")}, {T(0, 960), T(1920, 4800)}},
        {"cut to the end", {std::make_shared<CL::Cut>(3840, 4800, "C")}, {T(0, 3840)}},
        {"skip without advance plays through", {std::make_shared<CL::Fermata>(960, 1920, "S")}, {T(0, 4800)}},
        {"vamp nested in a repeat",
         {std::make_shared<CL::Repeat>(0, 2880, "R", 1), vamp(1)},
         {T(0, 1920), T(960, 2880), T(0, 1920), T(960, 4800)}},
        {"repeat ending where a cut starts",
         {std::make_shared<CL::Repeat>(960, 1920, "R", 1), std::make_shared<CL::Cut>(1920, 2880, "C")},
         {T(0, 1920), T(960, 1920), T(2880, 4800)}},
    };
    for (const auto& c : cases) {
        ReadCursor cursor = CursorFor(c.events);
        EXPECT_EQ(Pull(cursor), c.expected) << c.name;
        // Tells a finished song from a pull that stopped early; after a cut to the end the cursor
        // must count as at the end too.
        EXPECT_TRUE(cursor.AtEnd()) << c.name;
    }
}

TEST(ReadCursor, endlessVampLoopsUntilReleasedThenFinishesItsPass)
{
    ReadCursor cursor = CursorFor({std::make_shared<CL::Vamp>(960, 1920, "V", 0)});
    int passes = 0;
    auto segments = Pull(cursor, 4410, 10'000'000, [&](ReadCursor& c) {
        if (c.jumped) {
            // Cleared so that the same jump is not counted again at the next read.
            c.jumped = false;
            // The fourth jump back opens the fifth pass. Released early in it, the vamp still
            // plays on to 1920 and then leaves, which joins that pass to the rest as [960,4800).
            if (++passes == 4)
                EXPECT_TRUE(c.ReleaseVamp());
        }
    });
    EXPECT_EQ(segments,
              (std::vector<Segment>{T(0, 1920), T(960, 1920), T(960, 1920), T(960, 1920), T(960, 4800)}));
}

TEST(ReadCursor, caesuraHaltsUntilPassedUnlessItBelongsToTheSiblingProduct)
{
    // Only target 1 is passed over; 0 and 2 both halt.
    for (unsigned char target : {0, 1, 2}) {
        auto caesura = std::make_shared<CL::Caesura>(960, "N");
        caesura->SetVersionTarget(target);
        ReadCursor cursor = CursorFor({caesura});
        auto first = Pull(cursor);
        if (target == 1) {
            EXPECT_EQ(first, std::vector<Segment>{T(0, 4800)});
            continue;
        }
        EXPECT_EQ(first, std::vector<Segment>{T(0, 960)}) << int(target);
        EXPECT_TRUE(cursor.PendingCaesura());
        EXPECT_EQ(cursor.Flow().kind, FlowStatus::Caesura);
        EXPECT_EQ(cursor.Grant(4410), 0);
        cursor.PassCaesura();
        // The pull starts on the very tick of the caesura just passed, which must not halt it a
        // second time.
        EXPECT_EQ(Pull(cursor), std::vector<Segment>{T(960, 4800)});
    }
}

TEST(ReadCursor, caesuraInsideAVampHaltsOnEveryPass)
{
    // Passing a caesura holds for one pass only: the vamp's jump back to 960 arms it again, so two
    // passes need two calls of PassCaesura.
    ReadCursor cursor = CursorFor({std::make_shared<CL::Vamp>(960, 1920, "V", 1), std::make_shared<CL::Caesura>(1440, "N")});
    EXPECT_EQ(Pull(cursor), std::vector<Segment>{T(0, 1440)});
    cursor.PassCaesura();
    EXPECT_EQ(Pull(cursor), (std::vector<Segment>{T(1440, 1920), T(960, 1440)}));
    cursor.PassCaesura();
    EXPECT_EQ(Pull(cursor), std::vector<Segment>{T(1440, 4800)});
}

TEST(ReadCursor, advanceInsideASkipJumpsToItsEnd)
{
    ReadCursor cursor = CursorFor({std::make_shared<CL::Fermata>(960, 1920, "S")});
    bool jumped = false;
    auto segments = Pull(cursor, 4410, 10'000'000, [&](ReadCursor& c) {
        if (!jumped && c.Position() > 1000 * kFramesPerTick) {
            EXPECT_EQ(c.Flow().kind, FlowStatus::Skip);
            jumped = c.JumpOutOfSkip();
            // The jump is flagged at once, without waiting for ApplyLoopEvents, and is kept apart
            // from those the edit log makes by itself.
            EXPECT_TRUE(c.jumped);
            EXPECT_FALSE(c.jumpForVampRepeatOrCut);
        }
    });
    ASSERT_TRUE(jumped);
    ASSERT_EQ(segments.size(), 2u);
    // Only the landing is compared; where the first segment ends depends on the read size.
    EXPECT_EQ(segments[1], T(1920, 4800));
}

TEST(ReadCursor, readsStopAtJumpPointsAndFactorChangesAndNameTheJump)
{
    ReadCursor cursor = CursorFor({std::make_shared<CL::Cut>(960, 4800, "C"),
                                   std::make_shared<CL::TempoScale>(480, 960, "T", 0.8),
                                   std::make_shared<CL::Transpose>(0, 480, "P", 2)});
    cursor.ApplyLoopEvents();
    // A read never spans a change of tempo or pitch, so one pair of factors holds for all of it:
    // of the million frames asked for, 48,000 are granted.
    EXPECT_EQ(cursor.Grant(1'000'000), 480 * kFramesPerTick) << "transposition ends at 480";
    long double tempo = 0;
    int halfSteps = 0;
    cursor.Plan()->FactorsAt(100, &tempo, &halfSteps);
    EXPECT_EQ(halfSteps, 2);
    cursor.Advance(480 * kFramesPerTick);
    cursor.ApplyLoopEvents();
    EXPECT_EQ(cursor.Grant(1'000'000), 480 * kFramesPerTick);
    // Grant announces the jump at the end of the read while the cursor still stands before it,
    // here at 480 with the cut at 960.
    EXPECT_TRUE(cursor.jumpIsNext);
    EXPECT_TRUE(cursor.cutToEndIsNext);
    EXPECT_EQ(cursor.jumpTarget, 4800 * kFramesPerTick);
    cursor.Plan()->FactorsAt(cursor.Position(), &tempo, &halfSteps);
    EXPECT_DOUBLE_EQ(double(tempo), 0.8);
    // Ranges include their start and exclude their end: at tick 480 the tempo scale already
    // applies and the transposition no longer does.
    EXPECT_EQ(halfSteps, 0);
}

TEST(ReadCursor, advancesNeverOvershootAJumpAndTheNextJumpLandsLaterWhenAsked)
{
    ReadCursor cursor = CursorFor({std::make_shared<CL::Vamp>(960, 1920, "V", 2)});
    cursor.Seek(1900 * kFramesPerTick, false);
    cursor.ApplyLoopEvents();
    // Advance takes no jump itself; it stops at 1920 after 2,000 frames and leaves the jump to
    // ApplyLoopEvents.
    EXPECT_EQ(cursor.Advance(1'000'000), 20 * kFramesPerTick) << "stops on the vamp's end";
    cursor.nextJumpOffset = 250;
    cursor.ApplyLoopEvents();
    EXPECT_TRUE(cursor.jumped);
    EXPECT_TRUE(cursor.jumpForVampRepeatOrCut);
    EXPECT_EQ(cursor.lastJumpIndex, 1920 * kFramesPerTick);
    // The offset is added to the jump's target: 96,000 + 250 = 96,250, while lastJumpIndex names
    // the place jumped from.
    EXPECT_EQ(cursor.Position(), 960 * kFramesPerTick + 250);
}

TEST(ReadCursor, seeksAreClampedAndStartAFreshPassOfEveryLoop)
{
    ReadCursor cursor = CursorFor({std::make_shared<CL::Vamp>(960, 1920, "V", 1)});
    cursor.Seek(-5, false);
    EXPECT_EQ(cursor.Position(), 0);
    cursor.Seek(1'000'000'000, false);
    EXPECT_EQ(cursor.Position(), 4800 * kFramesPerTick);
    EXPECT_TRUE(cursor.AtEnd());
    cursor.Seek(1500 * kFramesPerTick, true);
    EXPECT_TRUE(cursor.jumped && cursor.userSeek);
    // Entering the vamp halfway does not cost a pass: the part from 1500 counts as the first, and
    // the one repeat still follows.
    EXPECT_EQ(Pull(cursor), (std::vector<Segment>{T(1500, 1920), T(960, 4800)}));
}

TEST(ReadCursor, flowStatusCountsThePassesLeft)
{
    // Repeated twice: three passes.
    ReadCursor cursor = CursorFor({std::make_shared<CL::Repeat>(960, 1920, "R", 2)});
    cursor.Seek(1000 * kFramesPerTick, false);
    EXPECT_EQ(cursor.Flow().kind, FlowStatus::Repeat);
    // The count includes the pass being played, and drops only when the jump back is applied.
    EXPECT_EQ(cursor.Flow().remaining, 3);
    cursor.Advance(1'000'000);
    cursor.ApplyLoopEvents();
    EXPECT_EQ(cursor.Flow().remaining, 2);
    cursor.Seek(3000 * kFramesPerTick, true);
    EXPECT_EQ(cursor.Flow().kind, FlowStatus::None);
}

}  // namespace
