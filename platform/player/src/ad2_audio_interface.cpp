/*
 * Builds the program's player: both constructors only hand their arguments to AudioInterface, and
 * the factory returns the finished object as an Interface.
 */
#include "vell_player/ad2_audio_interface.h"

namespace vell {

// Default options mean the ALSA sequencer, the default output and the show's first song.
Ad2AudioInterface::Ad2AudioInterface(const std::string& showFolder, const std::string& dataFolder,
                                     std::shared_ptr<vell::PlayerOscCallback> oscSender)
    : AudioInterface(showFolder, dataFolder, std::move(oscSender), vell::player::PlayerOptions{})
{
}

Ad2AudioInterface::Ad2AudioInterface(const std::string& showFolder, const std::string& dataFolder,
                                     std::shared_ptr<vell::PlayerOscCallback> oscSender,
                                     vell::player::PlayerOptions options)
    : AudioInterface(showFolder, dataFolder, std::move(oscSender), std::move(options))
{
}

std::unique_ptr<Interface> CreatePlayer(const std::string& showFolder, const std::string& dataFolder,
                                        std::shared_ptr<vell::PlayerOscCallback> oscSender,
                                        vell::player::PlayerOptions options)
{
    auto player = std::make_unique<Ad2AudioInterface>(showFolder, dataFolder, std::move(oscSender), std::move(options));
    // A failure already recorded by the core's threads surfaces here; the exception destroys the
    // new player, whose destructor shuts the core down.
    player->ThrowIfThreadExceptions();
    return player;
}

}  // namespace vell
