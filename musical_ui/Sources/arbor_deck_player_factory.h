#pragma once

// vell::qt::ArborDeckPlayerFactory: this product's description (Arbor|Deck 2.19.1, data folder
// "arbor_deck", logos and feature switches). The player creation joins it with the player.

#include "player_factory.h"

namespace vell::qt {

class ArborDeckPlayerFactory : public vell::PlayerFactory {
 public:
  ArborDeckPlayerFactory();
};

}  // namespace vell::qt
