// Lairs: growth, spawns, raids, new lairs and discovery.

#include "game/game.h"

namespace vh {

void Game::update_lairs() {}

void Game::discover_sites() {}

int64_t Game::spawn_interval(int32_t /*level*/) { return 0; }

Site Game::spawn_group(const Site& lair, GroupRole role) {
    Site group;
    group.kind = SiteKind::group;
    group.role = role;
    switch (role) {
    case GroupRole::guard: group.name = "Guard of the "; break;
    case GroupRole::prowler: group.name = "Prowler from the "; break;
    default: group.name = "Raiders from the "; break;
    }
    group.name += lair.name;
    group.level = 1;
    group.alive = true;
    group.hp = group.max_hp = world_.rules.group_hp;
    group.attack = world_.rules.group_attack;
    group.loot = world_.rules.group_loot;
    group.home = lair.pos;
    group.discovered = lair.discovered;
    // Guards are scattered around the lair (two draws, x first); others start at it.
    group.pos = role == GroupRole::guard ? random_point_near(lair.pos) : lair.pos;
    group.waypoint = group.pos;
    return group;
}

void Game::form_raid(int32_t /*lair*/, int32_t /*size*/) {}

}  // namespace vh
