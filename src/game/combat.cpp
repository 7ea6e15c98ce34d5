// Combat, deaths and loot.

#include "game/game.h"

namespace vh {

void Game::resolve_combat() {}

void Game::resolve_deaths() {}

void Game::share_loot(Site& /*site*/, const std::vector<Hero*>& /*attackers*/, Hero& /*killer*/) {}

}  // namespace vh
