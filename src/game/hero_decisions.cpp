// Computer-run heroes: the once-a-second decisions.

#include "game/game.h"

namespace vh {

void Game::think(Hero& /*hero*/) {}

bool Game::rush_to_defend(Hero& /*hero*/) { return false; }

int32_t Game::choose_bounty(const Hero& /*hero*/) { return 0; }

bool Game::go_hunting(Hero& /*hero*/, int64_t /*range*/) { return false; }

bool Game::party_can_beat(const Hero& /*hero*/, const Site& /*site*/, int32_t /*power*/, int32_t /*heads*/) {
    return false;
}

bool Game::can_survive(const Hero& /*hero*/, const Site& /*site*/, int32_t /*power*/, int32_t /*heads*/) {
    return false;
}

}  // namespace vh
