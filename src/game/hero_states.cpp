// Computer-run heroes: the per-tick state machine.

#include <algorithm>

#include "game/game.h"
#include "game/near.h"

namespace vh {

namespace {

constexpr int32_t EngageMargin = 250;     // a hero engages this far inside a site's reach
constexpr int32_t GiveUpNeed = 95;        // a travelling hero without a bounty turns back here
constexpr int64_t AtPalace = 2000;        // arrival distance of a returning hero
constexpr int32_t ExploreGiveUp = 90;     // an exploring hero turns home at this hunger or fatigue
constexpr int64_t ExploreArrival = 1000;  // an exploring hero with nothing found turns home here
constexpr int64_t SpotArrival = 500;      // arrival distance at an activity's spot
constexpr int32_t ScrapsHunger = 40;      // a free meal leaves at most this hunger

// The cast through uint32_t keeps a negative id from filling the upper half of the key with ones.
uint64_t mover_key(const Hero& hero) { return static_cast<uint64_t>(static_cast<uint32_t>(hero.id)); }

}  // namespace

// Runs every tick, and its order matters: stale bounties and dead targets are cleared before the
// switch, so no state acts on them. Combat and deaths come after the heroes in Game::step, so a
// target that falls there is noticed here on the next tick.
void Game::update_hero(Hero& hero, bool new_second) {
    const int64_t now = world_.tick;
    if (hero.state == HeroState::dead) {
        if (now >= hero.respawn_at) {
            hero.hp = hero.max_hp;
            hero.pos = world_.kingdom.palace;
            hero.state = HeroState::idle;
            hero.state_since = now;
            log(hero.name + " is back on their feet at the palace.");
        }
        return;
    }

    // Players' heroes too: a settled or cancelled bounty is dropped.
    if (hero.bounty != 0) {
        const Bounty* bounty = world_.board.find(hero.bounty);
        if (!bounty || bounty->status != BountyStatus::open) {
            hero.bounty = 0;
            // Only a waiting hero changes state here. One already travelling or fighting goes on
            // after its target without the bounty.
            if (hero.state == HeroState::waiting) {
                hero.state = HeroState::idle;
                hero.state_since = now;
            }
        }
    }

    if (hero.player) {
        update_player_hero(hero, new_second);
        return;
    }

    // Needs grow before the switch, so this second's decisions already see the new values.
    if (new_second) grow_needs(hero);

    if (hero.target != 0) {
        const Site* site = world_.find_site(hero.target);
        // send_home leaves the hero resting or returning, and the switch below handles that new
        // state in the same tick.
        if (!site || !site->alive) send_home(hero);
    }

    switch (hero.state) {
        case HeroState::idle:
        case HeroState::waiting:
        case HeroState::resting:
            if (new_second) think(hero);
            break;
        case HeroState::travelling:
        case HeroState::fighting:
            update_pursuit(hero, new_second);
            break;
        case HeroState::returning: {
            const Point palace = world_.kingdom.palace;
            hero.pos = nav_.step(hero.pos, palace, world_.rules.hero_speed, mover_key(hero));
            if (within(hero.pos, palace, AtPalace)) {
                // Resting rather than idle, so think heals the hero in full before it decides on
                // anything but defence.
                hero.state = HeroState::resting;
                hero.state_since = now;
            }
            break;
        }
        case HeroState::exploring:
            update_exploring(hero, new_second);
            break;
        case HeroState::eating:
        case HeroState::sleeping:
        case HeroState::carousing:
            update_activity(hero, new_second);
            break;
        case HeroState::dead:
            break;
    }
}

// Movement and the change between travelling and fighting happen every tick; giving up is weighed
// once a second.
void Game::update_pursuit(Hero& hero, bool new_second) {
    const Site* site = world_.find_site(hero.target);
    if (!site) {
        send_home(hero);
        return;
    }
    // With a reach of 1500 the hero walks on until about 1250 from the site.
    if (!within(hero.pos, site->pos, int64_t{world_.reach(*site)} - EngageMargin)) {
        hero.pos = nav_.step(hero.pos, site->pos, world_.rules.hero_speed, mover_key(hero));
        // Falling back out of reach keeps the time the pursuit began.
        if (hero.state == HeroState::fighting) hero.state = HeroState::travelling;
    } else if (hero.state == HeroState::travelling) {
        hero.state = HeroState::fighting;
        hero.state_since = world_.tick;
    }
    if (!new_second) return;

    // A hero with a bounty is not turned back by hunger or fatigue; only one hunting or defending
    // without a bounty is.
    if (hero.state == HeroState::travelling && hero.bounty == 0 &&
        (hero.hunger >= GiveUpNeed || hero.fatigue >= GiveUpNeed)) {
        log(hero.name + " is too " + (hero.hunger >= GiveUpNeed ? "hungry" : "tired") +
            " to go on, and heads home.");
        send_home(hero);
    } else if (hero.state == HeroState::fighting &&
               int64_t{hero.hp} * 200 < int64_t{100 - hero.traits.nerve} * hero.max_hp) {
        // The bar is half of (100 - nerve) per cent of max_hp. With nerve 40 and max_hp 100 it
        // lies at 30: 29 retreats, since 5800 < 6000, and 30 fights on.
        log(hero.name + " is badly hurt and retreats from " + site->name + ".");
        send_home(hero);
    }
}

void Game::update_exploring(Hero& hero, bool new_second) {
    hero.pos = nav_.step(hero.pos, hero.destination, world_.rules.hero_speed, mover_key(hero));
    if (!new_second) return;

    if (hero.hunger >= ExploreGiveUp || hero.fatigue >= ExploreGiveUp ||
        int64_t{hero.hp} * 2 < hero.max_hp) {
        send_home(hero);
        return;
    }
    const int32_t id = choose_bounty(hero);
    if (id != 0 && world_.board.sign_on(id, hero.id)) {
        hero.bounty = id;
        log(hero.name + " hears of '" + world_.board.find(id)->title + "' and signs on.");
        // It waits for its party where it stands.
        hero.state = HeroState::waiting;
        hero.state_since = world_.tick;
        return;
    }
    // The hunt must be tried first: on success it has set a target, which send_home would clear.
    // Without prey the hero walks on until it nears its destination.
    if (!go_hunting(hero, world_.rules.discovery_radius) && within(hero.pos, hero.destination, ExploreArrival)) {
        send_home(hero);
    }
}

void Game::update_activity(Hero& hero, bool new_second) {
    const Rules& r = world_.rules;
    if (!within(hero.pos, hero.destination, SpotArrival)) {
        hero.pos = nav_.step(hero.pos, hero.destination, r.hero_speed, mover_key(hero));
        // The activity keeps its full length after arrival.
        ++hero.busy_until;
        // The result is not needed, as this tick's work ends either way.
        if (new_second) rush_to_defend(hero);
        return;
    }
    if (!new_second) return;

    if (hero.state == HeroState::sleeping) {
        hero.hp = std::min(hero.hp + r.heal_per_second, hero.max_hp);
        // Sleep of 30 seconds takes off 100 / 30 = 3 a second, and very long sleep still takes 1.
        // The inner max prevents division by zero. Finished sleep clears fatigue anyway, so this
        // counts for a sleep cut short.
        const int32_t rest = std::max(1, 100 / std::max(1, r.sleep_seconds));
        hero.fatigue = std::max(0, hero.fatigue - rest);
    }
    // Checked before the finish, so a hero called away in the last second does not get its need
    // reset.
    if (rush_to_defend(hero)) return;
    if (world_.tick < hero.busy_until) return;

    switch (hero.state) {
        case HeroState::eating:
            // After scraps, hunger 80 drops to 40, while hunger 30 stays at 30.
            hero.hunger = hero.scraps ? std::min(hero.hunger, ScrapsHunger) : 0;
            break;
        case HeroState::sleeping:
            hero.fatigue = 0;
            break;
        // This is carousing, the only other state update_hero sends here.
        default:
            hero.boredom = 0;
            break;
    }
    hero.state = HeroState::idle;
    hero.state_since = world_.tick;
}

// Clears the target but keeps the bounty, so a hero still signed on rests and then waits for its
// party again. Near the palace it skips the walk and rests at once.
void Game::send_home(Hero& hero) {
    hero.target = 0;
    hero.state = within(hero.pos, world_.kingdom.palace, AtPalace) ? HeroState::resting : HeroState::returning;
    hero.state_since = world_.tick;
}

}  // namespace vh
