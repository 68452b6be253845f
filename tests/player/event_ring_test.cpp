// What the player's threads hand to its event thread: a flood of OSC events and
// MIDI input never costs a hand-over (a load's outcome, an output made, a stop
// report), and entries come out in the order they went in.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "event_ring.h"

namespace {

using vell::player::EventRing;
using vell::player::PlayerEvent;

PlayerEvent Event(PlayerEvent::Kind kind, long long a)
{
    PlayerEvent event;
    event.kind = kind;
    event.a = a;
    return event;
}

// Everything waiting, in the order it comes out: "<kind>:<a>".
std::vector<std::string> Drain(EventRing& ring)
{
    std::vector<std::string> out;
    PlayerEvent event;
    while (ring.Pop(event, 0))
        out.push_back(std::to_string(int(event.kind)) + ":" + std::to_string(event.a));
    return out;
}

std::string Name(PlayerEvent::Kind kind, long long a) { return std::to_string(int(kind)) + ":" + std::to_string(a); }

constexpr size_t kSlots = 512;  // the ring's

TEST(EventRing, aHandOverReachesTheEventThreadWhateverFillsTheRing)
{
    const PlayerEvent::Kind handOvers[] = {PlayerEvent::SongReady, PlayerEvent::OutputMade, PlayerEvent::OutputStopped,
                                           PlayerEvent::CaesuraHeld, PlayerEvent::SongRunOn, PlayerEvent::Cue,
                                           PlayerEvent::Unrecoverable};
    for (PlayerEvent::Kind flood : {PlayerEvent::MidiIn, PlayerEvent::OscDue}) {
        for (PlayerEvent::Kind kind : handOvers) {
            SCOPED_TRACE("a flood of kind " + std::to_string(int(flood)) + ", then kind " + std::to_string(int(kind)));
            EventRing ring;
            for (size_t i = 0; i < kSlots; ++i)
                ASSERT_TRUE(ring.Push(Event(flood, 1000 + (long long)i)));
            EXPECT_FALSE(ring.Push(Event(flood, 1))) << "the flood's newest is dropped once the ring is full";
            EXPECT_TRUE(ring.Push(Event(kind, 7)));
            const std::vector<std::string> out = Drain(ring);
            ASSERT_EQ(out.size(), kSlots + 1);
            EXPECT_EQ(out.back(), Name(kind, 7)) << "the hand-over comes after what was queued before it";
            EXPECT_EQ(out.front(), Name(flood, 1000));
        }
    }
}

TEST(EventRing, entriesComeOutInTheOrderTheyWentInAndAHandOverByItsNewest)
{
    EventRing ring;
    ring.Push(Event(PlayerEvent::MidiIn, 1));
    ring.Push(Event(PlayerEvent::SongReady, 10));
    ring.Push(Event(PlayerEvent::OscDue, 2));
    ring.Push(Event(PlayerEvent::OutputStopped, 20));
    ring.Push(Event(PlayerEvent::SongReady, 11));  // a later load: the earlier one is moot
    ring.Push(Event(PlayerEvent::MidiIn, 3));
    EXPECT_EQ(Drain(ring), (std::vector<std::string>{Name(PlayerEvent::MidiIn, 1), Name(PlayerEvent::OscDue, 2),
                                                     Name(PlayerEvent::OutputStopped, 20),
                                                     Name(PlayerEvent::SongReady, 11), Name(PlayerEvent::MidiIn, 3)}));
}

}  // namespace
