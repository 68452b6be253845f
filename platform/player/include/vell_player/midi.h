#pragma once
// MIDI inputs, the commands MIDI can trigger and what was learned for them.
//
// vell::midi::MidiSystem lists the inputs and opens one. The player owns one
// system (the ALSA sequencer unless another is handed to its constructor) and
// keeps at most one input open. The system's handler runs on the input's own
// thread; it must not block. Without an ALSA sequencer (/dev/snd/seq missing or
// unusable) the ALSA system lists no inputs and never throws while listing.
//
// InProcessMidiSystem is a real MidiSystem whose inputs are fed from the same
// process (tests, tools): Send delivers a message to the open input's handler
// on a thread of its own, as a hardware input would.

#include <functional>
#include <memory>
#include <string>
#include <vector>

// One MIDI input as the player lists it; its index in the list is the number
// by which the player opens it.
class MidiEndPoint {
public:
    MidiEndPoint() = default;
    MidiEndPoint(std::string name, std::string id) : name_(std::move(name)), id_(std::move(id)) {}
    // The input's name (UTF-8), e.g. "Launchpad Mini MIDI 1".
    const std::string& GetSourceName() const { return name_; }
    // A stable identifier of the input within its system, e.g. "20:0".
    const std::string& GetSourceId() const { return id_; }

private:
    std::string name_;
    std::string id_;
};

namespace midi_commands {

// The MIDI message that triggers a player command: a channel message whose
// status (high nibble, 0x80 to 0xE0), channel (0 to 15) and first data byte
// (note or controller number, 0 to 127) match. Note On with velocity 0 counts
// as Note Off and does not trigger a Note On command.
struct LearnedCommand {
    unsigned char status = 0;
    unsigned char channel = 0;
    unsigned char note = 0;
    bool operator==(const LearnedCommand&) const = default;
};

// The player commands MIDI can trigger (ids of GetCommandNames).
enum CommandId : unsigned char {
    Play = 0,
    Stop = 1,
    PauseToggle = 2,
    Advance = 3,       // Continue
    ExitVamp = 4,      // FlowControlExit
    NextSong = 5,
    PrevSong = 6,
    NextMarker = 7,
    PrevMarker = 8,
};

}  // namespace midi_commands

namespace vell::midi {

// A raw MIDI message of up to three bytes.
struct MidiMessage {
    unsigned char status = 0;
    unsigned char data1 = 0;
    unsigned char data2 = 0;
};

using MessageHandler = std::function<void(const MidiMessage&)>;

// An open input; closing (or destroying) it stops its handler calls before it returns.
class MidiInput {
public:
    virtual ~MidiInput() = default;
};

class MidiSystem {
public:
    virtual ~MidiSystem() = default;
    // The inputs present now, in a stable order. Never throws.
    virtual std::vector<MidiEndPoint> ListSources() = 0;
    // Opens an input; the handler is called for each message until the returned
    // input is destroyed. Throws std::runtime_error when the input cannot be opened.
    virtual std::unique_ptr<MidiInput> Open(const MidiEndPoint& source, MessageHandler handler) = 0;
};

// The ALSA sequencer's readable ports (sources other than this program's own).
std::shared_ptr<MidiSystem> MakeAlsaMidiSystem();

// Inputs fed by the same process. Thread safe.
class InProcessMidiSystem : public MidiSystem {
public:
    explicit InProcessMidiSystem(std::vector<std::string> sourceNames);
    ~InProcessMidiSystem() override;
    std::vector<MidiEndPoint> ListSources() override;
    std::unique_ptr<MidiInput> Open(const MidiEndPoint& source, MessageHandler handler) override;
    // Delivers a message as if it came from the named input. Messages to an input
    // that is not open are dropped, as a cable into a closed port would.
    // Returns false when dropped.
    bool Send(const std::string& sourceName, MidiMessage message);
    // Waits until every message sent so far has reached its handler.
    void Flush();

private:
    class Input;
    struct Shared;
    std::shared_ptr<Shared> shared_;
};

}  // namespace vell::midi
