// Computer-run heroes: the state machine and the needs.

#include "game/game.h"

namespace vh {

void Game::update_hero(Hero& /*hero*/, bool /*new_second*/) {}

void Game::grow_needs(Hero& /*hero*/) {}

Point Game::need_spot(const Hero& hero, bool /*at_tavern*/) { return hero.pos; }

void Game::send_home(Hero& /*hero*/) {}

}  // namespace vh
