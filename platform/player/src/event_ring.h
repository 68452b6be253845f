#pragma once
// EventRing: what the engine's threads, the output maker, the load threads and
// the MIDI input hand to the player's event thread. Pushing never allocates
// (every slot exists from the start) and never waits for anything but a short
// lock.
//
// Two kinds of entry:
//  - hand-overs (a stop report, a caesura held, a song run on into, a load's
//    outcome, an output made, a cue, an unrecoverable failure): each kind has
//    a slot of its own, where the newest of that kind waits, so that none is
//    ever lost whatever else is queued. Each handler goes by the newest alone
//    (a play or load generation, a cue request, a flag); a run-on is never
//    handed over twice before it is taken (the song after it is prepared only
//    once the event thread has taken it up), so its audio is never replaced.
//  - OSC events due and MIDI input, which may come in floods: a fixed ring,
//    which drops the newest entry when its slots are full.
// Entries come out in the order they went in (a hand-over at the place of
// its newest).

#include <array>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>

#include "song_plan.h"

namespace vell_audio {
class AudioSampleContent;
}

namespace vell::player {

struct PlayerEvent {
    enum Kind {
        None,
        OutputStopped,    // a = play generation
        CaesuraHeld,      // a = play generation
        OscDue,           // plan, index = osc index, position = consumed frames where it plays
        SongRunOn,        // a = new song index, content = the previous content to free
        MidiIn,           // a = status, b = data1, c = data2
        Unrecoverable,
        Cue,              // a = cue request
        OutputMade,       // the output maker has a result
        OutputRefused,    // the output maker's try was refused; it tries again
        SongReady,        // a = load generation: a song loaded beside the window is ready
        SongDamaged,      // damage or a refusal was found in a song's audio: the current song is looked at
        KindCount
    };
    Kind kind = None;
    long long a = 0;
    long long b = 0;
    long long c = 0;
    std::shared_ptr<const SongPlan> plan;
    vell_audio::AudioSampleContent* content = nullptr;
    std::uint64_t order = 0;  // set by the ring
};

class EventRing {
public:
    static constexpr size_t kSlots = 512;

    static bool IsHandOver(PlayerEvent::Kind kind) { return kind != PlayerEvent::OscDue && kind != PlayerEvent::MidiIn; }

    // False only for an OSC event or MIDI input that found the ring full.
    bool Push(PlayerEvent&& event)
    {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            event.order = ++order_;
            if (IsHandOver(event.kind)) {
                Kept& kept = kept_[event.kind];
                kept.event = std::move(event);
                kept.waiting = true;
            } else {
                if (count_ == slots_.size())
                    return false;
                slots_[(head_ + count_) % slots_.size()] = std::move(event);
                ++count_;
            }
        }
        ready_.notify_one();
        return true;
    }

    // Waits up to timeoutMs (negative: until woken) for an entry; false when none.
    bool Pop(PlayerEvent& out, int timeoutMs)
    {
        std::unique_lock<std::mutex> lock(mutex_);
        auto ready = [this] { return count_ > 0 || keptWaiting_() || woken_; };
        if (timeoutMs < 0)
            ready_.wait(lock, ready);
        else
            ready_.wait_for(lock, std::chrono::milliseconds(timeoutMs), ready);
        woken_ = false;
        Kept* first = nullptr;
        for (Kept& kept : kept_)
            if (kept.waiting && (first == nullptr || kept.event.order < first->event.order))
                first = &kept;
        if (first != nullptr && (count_ == 0 || first->event.order < slots_[head_].order)) {
            out = std::move(first->event);
            first->event = PlayerEvent{};
            first->waiting = false;
            return true;
        }
        if (count_ == 0)
            return false;
        out = std::move(slots_[head_]);
        slots_[head_] = PlayerEvent{};
        head_ = (head_ + 1) % slots_.size();
        --count_;
        return true;
    }

    void Wake()
    {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            woken_ = true;
        }
        ready_.notify_one();
    }

private:
    struct Kept {
        PlayerEvent event;
        bool waiting = false;
    };
    bool keptWaiting_() const
    {
        for (const Kept& kept : kept_)
            if (kept.waiting)
                return true;
        return false;
    }

    std::mutex mutex_;
    std::condition_variable ready_;
    std::array<PlayerEvent, kSlots> slots_;
    std::array<Kept, PlayerEvent::KindCount> kept_;
    size_t head_ = 0;
    size_t count_ = 0;
    std::uint64_t order_ = 0;
    bool woken_ = false;
};

}  // namespace vell::player
