#pragma once

// vell::qt::ArborDeckPlayerFactory: this product's description (Arbor|Deck 2.19.1, data folder
// "arbor_deck", logos and feature switches) and its player.

#include "player_factory.h"

namespace vell::qt {

class ArborDeckPlayerFactory : public vell::PlayerFactory {
 public:
  ArborDeckPlayerFactory();

  // The product's player on the show folder, its data in GetPlayerDataFolder().
  std::unique_ptr<Interface> CreatePlayer(
      const QString& showFolder, std::shared_ptr<vell::PlayerOscCallback> oscSender) override;
};

}  // namespace vell::qt
