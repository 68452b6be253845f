/*
 * Starts a MusicalApp with an ArborDeckPlayerFactory, made in one constructor and passed through
 * the other.
 */
#include "arbor_deck_app.h"

#include "arbor_deck_player_factory.h"

namespace vell::qt {

ArborDeckApp::ArborDeckApp(int& argc, char** argv)
    : ArborDeckApp(argc, argv, std::make_unique<ArborDeckPlayerFactory>()) {}

// A named factory is an lvalue, so MusicalApp gets it by reference, not by move.
ArborDeckApp::ArborDeckApp(int& argc, char** argv, std::unique_ptr<vell::PlayerFactory>&& factory)
    : MusicalApp(argc, argv, factory) {}

}  // namespace vell::qt
