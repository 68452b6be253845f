#pragma once
// MidiControl: the player's MIDI input, the message learned for each player
// command, learning, and MIDI-driven transport.
//
// The input's thread only hands each message to the player's event thread;
// OnMessage runs there, so a command runs on a player thread like any other
// call. Learned commands are kept in the data folder ("midi_commands.vell",
// a versioned text file written atomically). The name of the input last opened
// is kept beside them ("midi_input.vell", versioned, written atomically) and
// that input is opened again when the player is made, if it is present.

#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "vell_player/midi.h"

namespace vell::player {

class PlayerCore;

class MidiControl {
public:
    MidiControl(PlayerCore& core, std::shared_ptr<vell::midi::MidiSystem> system, const std::string& dataFolder);
    ~MidiControl();

    std::vector<MidiEndPoint> GetMidiSources();
    bool HasMidiSource();
    unsigned char GetConnectedSourceIndex();
    void SetMidiSource(int index);
    std::map<unsigned char, std::string> GetCommandNames() const;
    std::map<unsigned char, midi_commands::LearnedCommand> GetLearnedCommands();
    bool IsMidiCommandLearning(unsigned char commandId);
    std::vector<int> GetAllowedCommandStatuses() const;
    void LearnMidiCommand(unsigned char commandId);
    void SetMidiCommand(unsigned char commandId, unsigned char status, unsigned char channel, unsigned char note);

    // Event thread.
    void OnMessage(unsigned char status, unsigned char data1, unsigned char data2);
    void CheckLearnTimeout();
    bool IsLearning();

private:
    void Load_();
    void Save_();
    void SaveInputName_(const std::string& name);
    void ReopenRememberedInput_();
    void Dispatch_(unsigned char commandId);
    std::string NameOf_(unsigned char commandId) const;

    PlayerCore& core_;
    std::shared_ptr<vell::midi::MidiSystem> system_;
    std::string filePath_;
    std::string inputFilePath_;
    std::mutex mutex_;
    std::unique_ptr<vell::midi::MidiInput> input_;
    int connectedIndex_ = -1;
    std::map<unsigned char, midi_commands::LearnedCommand> learned_;
    int learning_ = -1;
    std::chrono::steady_clock::time_point learnDeadline_{};
};

}  // namespace vell::player
