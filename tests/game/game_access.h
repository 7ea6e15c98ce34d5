#pragma once
// Lets tests arrange a position directly (a damaged palace, a hero far out, ...).

#include "game/game.h"

namespace vh {

struct GameAccess {
    static World& world(Game& game) { return game.world_; }
    static Rng& rng(Game& game) { return game.rng_; }
    static NavMap& nav(Game& game) { return game.nav_; }

    // Monster phases one at a time, and the timers they keep.
    static void update_lairs(Game& game) { game.update_lairs(); }
    static void discover_sites(Game& game) { game.discover_sites(); }
    static void form_raid(Game& game, int32_t lair, int32_t size) { game.form_raid(lair, size); }
    static int64_t spawn_interval(Game& game, int32_t level) { return game.spawn_interval(level); }
    static void update_beast(Game& game) { game.update_beast(); }
    static void choose_monster_targets(Game& game) { game.choose_monster_targets(); }
    static void move_site(Game& game, Site& site) { game.move_site(site); }
    static void resolve_combat(Game& game) { game.resolve_combat(); }
    static void resolve_deaths(Game& game) { game.resolve_deaths(); }
    static int64_t& next_lair_tick(Game& game) { return game.next_lair_tick_; }
    static int64_t& next_growth_tick(Game& game) { return game.next_growth_tick_; }
    static int32_t& growth_steps(Game& game) { return game.growth_steps_; }
    static int32_t& palace_alarm(Game& game) { return game.palace_alarm_; }
};

}  // namespace vh
