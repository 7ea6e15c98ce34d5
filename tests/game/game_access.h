#pragma once
// Lets tests arrange a position directly (a damaged palace, a hero far out, ...).

#include "game/game.h"

namespace vh {

struct GameAccess {
    static World& world(Game& game) { return game.world_; }
    static Rng& rng(Game& game) { return game.rng_; }
    static NavMap& nav(Game& game) { return game.nav_; }
};

}  // namespace vh
