// Monster groups and the beast: targets, movement, growth and waking.

#include "game/game.h"

namespace vh {

void Game::update_beast() {}

void Game::choose_monster_targets() {}

void Game::move_site(Site& /*site*/) {}

}  // namespace vh
