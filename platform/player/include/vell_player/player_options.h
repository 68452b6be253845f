#pragma once
// Choices made when a player is created beyond the show folder; the defaults
// are what the program uses.

#include <memory>
#include <string>

namespace vell::midi {
class MidiSystem;
}

namespace vell::player {

struct PlayerOptions {
    // Where MIDI inputs come from; null: the ALSA sequencer.
    std::shared_ptr<vell::midi::MidiSystem> midiSystem;
    // The output device (PulseAudio sink name) to start on; empty: the default.
    std::string outputDeviceUid;
    // The song to make current after loading; empty: the show's first song.
    std::string firstSong;
    // The show data file to open, by its name in the show folder (the program gives the
    // one its current-show record names); empty or missing: the folder's only
    // ".showdata" (see vell::FindShowDataFile).
    std::string showDataFileName;
};

}  // namespace vell::player
