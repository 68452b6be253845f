#pragma once
// ReadCursor: where the fill thread reads in the current song, and what the
// edit log makes of that position: loop passes, jumps, caesuras, cuts, skips.
//
// All of it runs under the player's seek lock: the fill thread holds it for a
// whole segment; player threads take it (after the engine's seek flag) to seek
// or to advance out of a vamp. Nothing here allocates or blocks.

#include <memory>
#include <vector>

#include "song_plan.h"

namespace vell::player {

// Flow-control state at the read position, for the status notifications.
struct FlowStatus {
    enum Kind { None, Vamp, Repeat, Skip, Caesura } kind = None;
    int remaining = 0;  // passes left, the current one included; 0 endless
    long long rangeStart = -1;
    bool operator==(const FlowStatus&) const = default;
};

class ReadCursor {
public:
    // A new song (or a new plan for the same song, keeping the position).
    void SetPlan(std::shared_ptr<const SongPlan> plan);
    const SongPlan* Plan() const { return plan_.get(); }
    const std::shared_ptr<const SongPlan>& SharedPlan() const { return plan_; }

    long long Position() const { return pos_; }
    long long EndFrame() const { return plan_ ? plan_->endFrame : 0; }
    bool AtEnd() const { return !plan_ || pos_ >= plan_->endFrame; }

    // Takes the jump or raises the caesura that lies at the position now.
    void ApplyLoopEvents();
    // How many frames the next read may take from the position, at most wanted.
    // Marks a jump as next when the read ends on a jump point.
    long long Grant(long long wanted);
    // Moves the position forward by n frames, never past the next hard stop
    // (a jump to take, a caesura, the end). Returns the frames actually moved.
    long long Advance(long long n);
    // The next honoured caesura after index that playback would stop at; 0 when none.
    long long NextCaesuraAfter(long long index) const;

    // Moves the read position. whilePlaying: the move is a jump the engine
    // crossfades; else a seek while stopped (the start of the next playback).
    void Seek(long long frame, bool whilePlaying);
    // Recovery after a failed read: back to frame without any jump bookkeeping.
    void RestoreForRecovery(long long frame);

    // The caesura at the position: playback is to halt here.
    bool PendingCaesura() const { return pendingCaesura_; }
    // Playback resumes from a held caesura (or starts on one).
    void PassCaesura();
    long long PendingCaesuraLengthMs() const;

    // Advance out of flow control: releases the innermost looping vamp at the
    // position (it ends after its current pass) or jumps to the end of the skip
    // it is in. Returns true when something was released or jumped.
    bool ReleaseVamp();
    bool JumpOutOfSkip();

    FlowStatus Flow() const;

    // Jump bookkeeping the engine reads.
    bool jumpIsNext = false;
    long long jumpTarget = 0;
    bool cutToEndIsNext = false;
    bool jumped = false;
    bool jumpForVampRepeatOrCut = false;
    long long lastJumpIndex = 0;
    long long nextJumpOffset = 0;
    bool seekWhileStopped = false;
    bool userSeek = false;
    bool attaccaOccurred = false;

private:
    struct LoopState {
        int passesDone = 0;
        bool released = false;
    };
    enum class StopKind { None, LoopJump, Cut, Caesura, Factor, End };
    struct Stop {
        long long frame = 0;
        StopKind kind = StopKind::None;
        long long target = 0;
        int loop = -1;
    };
    bool LoopRepeats(size_t i) const;
    Stop NextStop(long long from, bool hardOnly) const;
    void TakeJump(long long target, int loop, bool vampRepeatOrCut);
    void ResetLoopsNotContaining(long long frame, int except);

    std::shared_ptr<const SongPlan> plan_;
    std::vector<LoopState> loops_;
    long long pos_ = 0;
    bool pendingCaesura_ = false;
    long long passedCaesura_ = -1;
};

}  // namespace vell::player
