#pragma once
// EventRing: what the engine's threads and the MIDI input hand to the player's
// event thread. A fixed ring guarded by a short lock: pushing never allocates
// (the entry slots exist from the start) and never waits for anything but
// that lock. When the ring is full the newest entry is dropped.

#include <array>
#include <condition_variable>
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
        SongReady,        // a = load generation: a song loaded beside the window is ready
        SongDamaged,      // a = the address of the content in which damage or a refusal was found
    };
    Kind kind = None;
    long long a = 0;
    long long b = 0;
    long long c = 0;
    std::shared_ptr<const SongPlan> plan;
    vell_audio::AudioSampleContent* content = nullptr;
};

class EventRing {
public:
    bool Push(PlayerEvent&& event)
    {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (count_ == slots_.size())
                return false;
            slots_[(head_ + count_) % slots_.size()] = std::move(event);
            ++count_;
        }
        ready_.notify_one();
        return true;
    }

    // Waits up to timeoutMs (negative: until woken) for an entry; false when none.
    bool Pop(PlayerEvent& out, int timeoutMs)
    {
        std::unique_lock<std::mutex> lock(mutex_);
        auto ready = [this] { return count_ > 0 || woken_; };
        if (timeoutMs < 0)
            ready_.wait(lock, ready);
        else
            ready_.wait_for(lock, std::chrono::milliseconds(timeoutMs), ready);
        woken_ = false;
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
    std::mutex mutex_;
    std::condition_variable ready_;
    std::array<PlayerEvent, 512> slots_;
    size_t head_ = 0;
    size_t count_ = 0;
    bool woken_ = false;
};

}  // namespace vell::player
