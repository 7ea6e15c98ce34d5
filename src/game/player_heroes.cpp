// Player heroes and the hero commands.

#include "game/game.h"

namespace vh {

void Game::set_input(int32_t /*hero*/, const HeroInput& /*input*/) {}

bool Game::sign_on(int32_t /*hero*/, int32_t /*bounty*/) { return false; }

void Game::leave_bounty(int32_t /*hero*/) {}

bool Game::buy_gear(int32_t /*hero*/) { return false; }

int32_t Game::add_player_hero(std::string /*name*/) { return 0; }

bool Game::purchase_gear(Hero& /*hero*/) { return false; }

void Game::update_player_hero(Hero& /*hero*/, bool /*new_second*/) {}

}  // namespace vh
