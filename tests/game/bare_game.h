#pragma once
// A game emptied for tests of the monster and combat phases: no heroes and no lairs, only
// the sleeping beast (site 1) far away; the test adds what it needs and runs the phases
// one at a time through GameAccess.

#include <cstdint>

#include "game/game.h"
#include "game_access.h"

namespace vh {

// The default settings without starting heroes or lairs.
inline Rules bare_rules() {
    Rules r;
    r.start_heroes = 0;
    r.start_lairs = 0;
    return r;
}

struct BareGame {
    Game game;
    World& w;

    BareGame(const Rules& rules, uint64_t seed, int64_t tick) : game(rules, seed), w(GameAccess::world(game)) {
        w.tick = tick;
    }

    Site& site(int32_t id) { return *w.find_site(id); }
    Rng& rng() { return GameAccess::rng(game); }
};

// A fresh monster group of 60 hp and attack 5, without loot, standing at its waypoint.
inline Site monster_group(GroupRole role, Point pos, Point home, const char* name = "Guard of the Wolf den") {
    Site s;
    s.kind = SiteKind::group;
    s.role = role;
    s.name = name;
    s.pos = s.waypoint = pos;
    s.home = home;
    s.hp = s.max_hp = 60;
    s.attack = 5;
    return s;
}

}  // namespace vh
