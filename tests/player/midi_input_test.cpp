/*
 * Checks MIDI input at two sources. The in-process system takes messages through Send and hands
 * them to the handler given to Open, with Flush called before the results are read; the ALSA
 * system is only asked for its list, as its devices depend on the machine.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>
#include <unistd.h>

#include "vell_player/midi.h"

namespace {

using namespace vell::midi;

TEST(InProcessMidi, deliversMessagesInOrderOnAnotherThread)
{
    InProcessMidiSystem system({"Pad", "Keys"});
    auto sources = system.ListSources();
    ASSERT_EQ(sources.size(), 2u);
    EXPECT_EQ(sources[1].GetSourceName(), "Keys");

    std::mutex mutex;
    std::vector<int> notes;
    std::thread::id handlerThread;
    auto input = system.Open(sources[0], [&](const MidiMessage& m) {
        std::lock_guard<std::mutex> lock(mutex);
        notes.push_back(m.data1);
        handlerThread = std::this_thread::get_id();
    });
    for (int note = 60; note < 65; ++note)
        EXPECT_TRUE(system.Send("Pad", {0x90, static_cast<unsigned char>(note), 100}));
    EXPECT_FALSE(system.Send("Keys", {0x90, 1, 1})) << "Keys is not open";
    // Flush comes before the lock: the handler needs the same mutex, so waiting for it with the
    // mutex held could hang.
    system.Flush();
    std::lock_guard<std::mutex> lock(mutex);
    EXPECT_EQ(notes, (std::vector<int>{60, 61, 62, 63, 64}));
    EXPECT_NE(handlerThread, std::this_thread::get_id());
}

TEST(InProcessMidi, closedInputReceivesNothingAndUnknownInputCannotOpen)
{
    InProcessMidiSystem system({"Pad"});
    std::atomic<int> count{0};
    {
        // The input lives only in this block, and leaving it closes Pad. The Flush inside lets the
        // first message be counted before that.
        auto input = system.Open(system.ListSources()[0], [&](const MidiMessage&) { ++count; });
        system.Send("Pad", {0xB0, 1, 2});
        system.Flush();
    }
    EXPECT_FALSE(system.Send("Pad", {0xB0, 1, 2}));
    EXPECT_EQ(count.load(), 1);
    EXPECT_THROW(system.Open(MidiEndPoint("Ghost", "x"), [](const MidiMessage&) {}), std::runtime_error);
}

TEST(AlsaMidi, listingNeverFailsAndIsEmptyWithoutASequencer)
{
    auto system = MakeAlsaMidiSystem();
    auto sources = system->ListSources();
    // Without read and write access to the sequencer the list must be empty; with it, any number
    // of sources will do.
    if (access("/dev/snd/seq", R_OK | W_OK) != 0) {
        EXPECT_TRUE(sources.empty());
    }
    for (const auto& source : sources)
        EXPECT_FALSE(source.GetSourceName().empty());
}

}  // namespace
