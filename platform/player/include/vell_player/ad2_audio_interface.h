#pragma once
// vell::Ad2AudioInterface: this product's player, and vell::CreatePlayer, which
// makes it the way the program's player factory does.
//
// showFolder: the show's folder (its ".showdata" file, its audio under "data",
// its edit logs "*.logdata"). dataFolder: the product's data folder, where the
// player keeps its own settings (the learned MIDI commands,
// "midi_commands.vell"). oscSender: receives the show's OSC events; may be null
// (events are then dropped).
//
// Throws CL::ChangeLogVersionError when the newest edit log's version cannot be
// loaded, std::runtime_error with a clear message for a missing or broken show
// (no show data, a song without audio, songs whose audio formats differ), and
// the audio engine's errors when the output cannot be opened.

#include <memory>
#include <string>

#include "vell_player/audio_interface.h"

namespace vell {

class Ad2AudioInterface : public AudioInterface {
public:
    Ad2AudioInterface(const std::string& showFolder, const std::string& dataFolder,
                      std::shared_ptr<vell::PlayerOscCallback> oscSender);
    Ad2AudioInterface(const std::string& showFolder, const std::string& dataFolder,
                      std::shared_ptr<vell::PlayerOscCallback> oscSender, vell::player::PlayerOptions options);
};

// Constructs the product's player, then ThrowIfThreadExceptions; what the
// program's player factory does in CreatePlayer.
std::unique_ptr<Interface> CreatePlayer(const std::string& showFolder, const std::string& dataFolder,
                                        std::shared_ptr<vell::PlayerOscCallback> oscSender,
                                        vell::player::PlayerOptions options = {});

}  // namespace vell
