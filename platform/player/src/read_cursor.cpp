/*
 * Walks a read position through a song plan counted in frames and decides how far audio can be
 * read in one piece and where reading goes on. Grant offers a run up to the nearest stop, Advance
 * moves the position by what was read, and ApplyLoopEvents then takes the jump at that stop or
 * marks a caesura as pending. A pending caesura makes Grant return 0 until PassCaesura, a seek or
 * a new plan clears it. No lock is taken here: the transport holds its seek lock around its seeks,
 * releases and caesura passes.
 */
#include "read_cursor.h"

#include <algorithm>
#include <limits>

namespace vell::player {

void ReadCursor::SetPlan(std::shared_ptr<const SongPlan> plan)
{
    // Compared before the move below replaces the old plan. A new plan for the same song keeps the
    // position, clamped to the new end, but loop passes start afresh.
    bool sameSong = plan_ && plan && plan_->song.number == plan->song.number;
    plan_ = std::move(plan);
    loops_.assign(plan_ ? plan_->loops.size() : 0, LoopState{});
    if (!sameSong) {
        pos_ = plan_ ? plan_->startFrame : 0;
        passedCaesura_ = pos_;
    }
    if (plan_)
        pos_ = std::clamp<long long>(pos_, 0, plan_->endFrame);
    pendingCaesura_ = false;
    jumpIsNext = cutToEndIsNext = false;
    nextJumpOffset = 0;
}

bool ReadCursor::LoopRepeats(size_t i) const
{
    const LoopRange& loop = plan_->loops[i];
    if (loops_[i].released)
        return false;
    if (loop.count == 0)
        return loop.vamp;
    // The pass under way counts too: with count 3 the jump back is taken at passesDone 0 and 1 and
    // refused at 2, so the range sounds three times.
    return loops_[i].passesDone + 1 < loop.count;
}

// Finds the nearest stop at or after from by offering every candidate and keeping the best. With
// hardOnly, tempo and transposition edges are left out: they split a read but never move or halt
// the position.
ReadCursor::Stop ReadCursor::NextStop(long long from, bool hardOnly) const
{
    Stop best;
    best.frame = std::numeric_limits<long long>::max();
    auto offer = [&](long long frame, StopKind kind, long long target, int loop) {
        // At one frame: caesura before loop jumps before cuts; among loops the innermost (latest start).
        auto rank = [](StopKind k) {
            switch (k) {
            case StopKind::Caesura: return 0;
            case StopKind::LoopJump: return 1;
            case StopKind::Cut: return 2;
            case StopKind::End: return 3;
            default: return 4;
            }
        };
        bool better = frame < best.frame || (frame == best.frame && rank(kind) < rank(best.kind));
        if (frame == best.frame && kind == StopKind::LoopJump && best.kind == StopKind::LoopJump &&
            plan_->loops[size_t(loop)].start > plan_->loops[size_t(best.loop)].start)
            better = true;
        if (better)
            best = {frame, kind, target, loop};
    };
    const SongPlan& plan = *plan_;
    for (size_t i = 0; i < plan.loops.size(); ++i)
        if (plan.loops[i].end >= from && LoopRepeats(i))
            offer(plan.loops[i].end, StopKind::LoopJump, plan.loops[i].start, int(i));
    for (const auto& cut : plan.cuts)
        if (cut.start >= from)
            offer(cut.start, StopKind::Cut, cut.end, -1);
    for (const auto& caesura : plan.caesuras)
        if (caesura.frame >= from && caesura.frame != passedCaesura_) {
            offer(caesura.frame, StopKind::Caesura, 0, -1);
            // The first match is taken as the nearest, which needs the caesuras in ascending frame
            // order.
            break;
        }
    // Offered whatever from is, so the result always holds a real stop and not the starting
    // maximum.
    offer(plan.endFrame, StopKind::End, 0, -1);
    if (!hardOnly) {
        for (const auto* ranges : {&plan.tempos, &plan.transpositions})
            for (const auto& r : *ranges) {
                if (r.start > from)
                    offer(r.start, StopKind::Factor, 0, -1);
                if (r.end > from)
                    offer(r.end, StopKind::Factor, 0, -1);
            }
    }
    return best;
}

void ReadCursor::ApplyLoopEvents()
{
    if (!plan_)
        return;
    // A jump can land on another stop, such as a cut that ends where the next begins, so the new
    // position is examined again. The bound ends the chain if cuts lead back to each other.
    for (int guard = 0; guard < 16; ++guard) {
        Stop stop = NextStop(pos_, true);
        if (stop.frame != pos_)
            return;
        switch (stop.kind) {
        case StopKind::Caesura:
            pendingCaesura_ = true;
            jumpIsNext = false;
            return;
        case StopKind::LoopJump:
            TakeJump(stop.target, stop.loop, true);
            break;
        case StopKind::Cut:
            TakeJump(std::min(stop.target, plan_->endFrame), -1, true);
            break;
        default:
            return;
        }
    }
}

void ReadCursor::TakeJump(long long target, int loop, bool vampRepeatOrCut)
{
    lastJumpIndex = pos_;
    target = std::clamp<long long>(target + nextJumpOffset, 0, plan_->endFrame);
    nextJumpOffset = 0;
    if (loop >= 0)
        ++loops_[size_t(loop)].passesDone;
    // An outer repeat 0 to 400 jumping to 0 clears an inner one at 100 to 200, which then repeats
    // in full again. The inner jump to 100 keeps the outer count, as 100 lies inside it.
    ResetLoopsNotContaining(target, loop);
    pos_ = target;
    jumped = true;
    jumpForVampRepeatOrCut = vampRepeatOrCut;
    jumpIsNext = false;
    cutToEndIsNext = false;
    // Frames are never negative, so -1 matches no caesura: one inside a repeat halts again on the
    // next pass.
    passedCaesura_ = -1;
    pendingCaesura_ = false;
}

void ReadCursor::ResetLoopsNotContaining(long long frame, int except)
{
    for (size_t i = 0; i < loops_.size(); ++i) {
        if (int(i) == except)
            continue;
        const LoopRange& loop = plan_->loops[i];
        if (!(loop.start < frame && frame < loop.end))
            loops_[i] = LoopState{};
    }
}

long long ReadCursor::Grant(long long wanted)
{
    jumpIsNext = false;
    cutToEndIsNext = false;
    if (!plan_ || pendingCaesura_ || pos_ >= plan_->endFrame || wanted <= 0)
        return 0;
    // Searches from the next frame on, since a stop at the position itself is for ApplyLoopEvents
    // to handle.
    Stop stop = NextStop(pos_ + 1, false);
    long long room = stop.frame - pos_;
    long long n = std::min(wanted, room);
    // The jump is announced only when the run reaches it: at 900 with a loop end at 1000, a wish
    // for 512 gives 100 frames and sets jumpIsNext, a wish for 64 does not.
    if (n == room && (stop.kind == StopKind::LoopJump || stop.kind == StopKind::Cut)) {
        jumpIsNext = true;
        jumpTarget = std::min(stop.target, plan_->endFrame);
        cutToEndIsNext = stop.kind == StopKind::Cut && jumpTarget >= plan_->endFrame;
    }
    return n;
}

// Returns the frames really moved, which can be fewer than n because no loop end, cut, unpassed
// caesura or song end is crossed.
long long ReadCursor::Advance(long long n)
{
    if (!plan_ || n <= 0)
        return 0;
    long long from = pos_;
    Stop hard = NextStop(from + 1, true);
    long long to = std::min(from + n, hard.frame);
    to = std::min(to, plan_->endFrame);
    if (to <= from)
        return 0;
    // Loops whose end the position moves past are finished: the next entry starts afresh.
    for (size_t i = 0; i < loops_.size(); ++i)
        if (plan_->loops[i].end >= from && plan_->loops[i].end < to)
            loops_[i] = LoopState{};
    pos_ = to;
    // Cleared only once frames have been read; an advance that moves nothing returns earlier and
    // keeps these flags.
    seekWhileStopped = false;
    userSeek = false;
    attaccaOccurred = false;
    return to - from;
}

long long ReadCursor::NextCaesuraAfter(long long index) const
{
    if (!plan_)
        return 0;
    for (const auto& caesura : plan_->caesuras)
        if (caesura.frame > index && caesura.frame != passedCaesura_)
            return caesura.frame;
    return 0;
}

void ReadCursor::Seek(long long frame, bool whilePlaying)
{
    if (!plan_)
        return;
    frame = std::clamp<long long>(frame, 0, plan_->endFrame);
    for (auto& loop : loops_)
        loop = LoopState{};
    if (whilePlaying) {
        lastJumpIndex = pos_;
        jumped = true;
        jumpForVampRepeatOrCut = false;
        userSeek = true;
        passedCaesura_ = -1;
    } else {
        seekWhileStopped = true;
        passedCaesura_ = frame;  // playback that starts on a caesura does not halt there
    }
    pos_ = frame;
    pendingCaesura_ = false;
    jumpIsNext = cutToEndIsNext = false;
    nextJumpOffset = 0;
}

// Unlike Seek, this keeps loop passes, released vamps and the caesura state, and reports no jump.
void ReadCursor::RestoreForRecovery(long long frame)
{
    if (!plan_)
        return;
    pos_ = std::clamp<long long>(frame, 0, plan_->endFrame);
    jumpIsNext = cutToEndIsNext = false;
}

void ReadCursor::PassCaesura()
{
    passedCaesura_ = pos_;
    pendingCaesura_ = false;
}

long long ReadCursor::PendingCaesuraLengthMs() const
{
    if (!plan_ || !pendingCaesura_)
        return 0;
    for (const auto& caesura : plan_->caesuras)
        if (caesura.frame == pos_)
            return caesura.lengthMs;
    return 0;
}

bool ReadCursor::ReleaseVamp()
{
    if (!plan_)
        return false;
    int inner = -1;
    for (size_t i = 0; i < plan_->loops.size(); ++i) {
        const LoopRange& loop = plan_->loops[i];
        // The end frame counts as inside, because the jump back may still be due there. Only vamps
        // that still repeat qualify, so a second call releases the next one outward.
        if (loop.vamp && loop.start <= pos_ && pos_ <= loop.end && LoopRepeats(i) &&
            (inner < 0 || loop.start >= plan_->loops[size_t(inner)].start))
            inner = int(i);
    }
    if (inner < 0)
        return false;
    // The position stays put: the vamp plays on to its end and passes through.
    loops_[size_t(inner)].released = true;
    return true;
}

// Moves at once to the end of the first listed skip around the position, and forgets all loop
// passes.
bool ReadCursor::JumpOutOfSkip()
{
    if (!plan_)
        return false;
    for (const auto& skip : plan_->skips)
        if (skip.start <= pos_ && pos_ < skip.end) {
            lastJumpIndex = pos_;
            for (auto& loop : loops_)
                loop = LoopState{};
            pos_ = std::min(skip.end, plan_->endFrame);
            jumped = true;
            jumpForVampRepeatOrCut = false;
            jumpIsNext = cutToEndIsNext = false;
            passedCaesura_ = -1;
            return true;
        }
    return false;
}

FlowStatus ReadCursor::Flow() const
{
    FlowStatus status;
    if (!plan_)
        return status;
    if (pendingCaesura_) {
        status.kind = FlowStatus::Caesura;
        status.rangeStart = pos_;
        return status;
    }
    int inner = -1;
    for (size_t i = 0; i < plan_->loops.size(); ++i) {
        const LoopRange& loop = plan_->loops[i];
        if (loop.start <= pos_ && pos_ < loop.end && (inner < 0 || loop.start >= plan_->loops[size_t(inner)].start))
            inner = int(i);
    }
    long long skipStart = -1;
    for (const auto& skip : plan_->skips)
        if (skip.start <= pos_ && pos_ < skip.end && skip.start > skipStart)
            skipStart = skip.start;
    // The range that starts later is reported, and a loop wins a tie with a skip.
    if (inner >= 0 && plan_->loops[size_t(inner)].start >= skipStart) {
        const LoopRange& loop = plan_->loops[size_t(inner)];
        status.kind = loop.vamp ? FlowStatus::Vamp : FlowStatus::Repeat;
        status.rangeStart = loop.start;
        // 0 stands for an open number of passes. With count 3 and one pass done, 2 remain, the
        // current one included.
        status.remaining = loop.count == 0 && !loops_[size_t(inner)].released
                               ? 0
                               : std::max(1, (loop.count == 0 ? 1 : loop.count) - loops_[size_t(inner)].passesDone);
        if (loops_[size_t(inner)].released)
            status.remaining = 1;
        return status;
    }
    if (skipStart >= 0) {
        status.kind = FlowStatus::Skip;
        status.rangeStart = skipStart;
    }
    return status;
}

}  // namespace vell::player
