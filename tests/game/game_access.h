/*
 * Lets a test run a single piece of Game's work on a state it has set up, instead of going through
 * a whole step(). The struct holds no state of its own: each function forwards to the Game it is
 * given, and those that return a reference hand out the live member, so a write takes effect in
 * that game at once.
 */
#pragma once
// Lets tests arrange a position directly (a damaged palace, a hero far out, ...).

#include "game/game.h"

namespace vh {

struct GameAccess {
    // Writing a field through this reference runs no Game code, so the test itself must keep
    // related values in agreement.
    static World& world(Game& game) { return game.world_; }
    // Draws made through this reference advance the game's own sequence; copy the Rng first to
    // predict draws without using them up.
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
    // This and the next three return references so that a test can set the value as well as read
    // it.
    static int64_t& next_lair_tick(Game& game) { return game.next_lair_tick_; }
    static int64_t& next_growth_tick(Game& game) { return game.next_growth_tick_; }
    static int32_t& growth_steps(Game& game) { return game.growth_steps_; }
    static int32_t& palace_alarm(Game& game) { return game.palace_alarm_; }

    // Hero phases and decisions one at a time.
    static void update_hero(Game& game, Hero& hero, bool new_second) { game.update_hero(hero, new_second); }
    static void grow_needs(Game& game, Hero& hero) { game.grow_needs(hero); }
    static Point need_spot(Game& game, const Hero& hero, bool at_tavern) { return game.need_spot(hero, at_tavern); }
    static void think(Game& game, Hero& hero) { game.think(hero); }
    static bool rush_to_defend(Game& game, Hero& hero) { return game.rush_to_defend(hero); }
    static int32_t choose_bounty(Game& game, const Hero& hero) { return game.choose_bounty(hero); }
    static bool go_hunting(Game& game, Hero& hero, int64_t range) { return game.go_hunting(hero, range); }
    static bool party_can_beat(Game& game, const Hero& hero, const Site& site, int32_t power, int32_t heads) {
        return game.party_can_beat(hero, site, power, heads);
    }
};

}  // namespace vh
