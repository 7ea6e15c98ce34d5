// Player heroes and the hero commands.

#include <algorithm>
#include <string>

#include "game/game.h"
#include "game/near.h"

namespace vh {

namespace {

// Integer square root of an unsigned 64-bit value, rounded down. A player's
// input may be anything a client sends: (-2^31)^2 twice does not fit in int64.
uint64_t isqrt_u64(uint64_t n) {
    if (n == 0) return 0;
    uint64_t x = n;
    uint64_t y = n / 2 + (n & 1);  // (n + 1) / 2 without overflow
    while (y < x) {
        x = y;
        y = (x + n / x) / 2;
    }
    return x;
}

uint64_t square(int32_t v) {
    const uint64_t a = v < 0 ? uint64_t{0} - static_cast<uint64_t>(int64_t{v}) : static_cast<uint64_t>(v);
    return a * a;
}

}  // namespace

void Game::set_input(int32_t hero, const HeroInput& input) {
    Hero* h = world_.find_hero(hero);
    if (!h || !h->player) return;
    h->input = input;
}

bool Game::sign_on(int32_t hero, int32_t bounty) {
    Hero* h = world_.find_hero(hero);
    if (!h || !h->player || h->state == HeroState::dead || world_.outcome != Outcome::running) return false;
    // Signing on to the bounty it already holds changes nothing while that bounty is open.
    // One that ended in the last step (the hero still holds its id until its next tick),
    // or that has left the board, is refused like any bounty that cannot be joined.
    const Bounty* wanted = world_.board.find(bounty);
    if (wanted && wanted->status == BountyStatus::open && bounty == h->bounty) return true;
    if (h->bounty != 0) {
        world_.board.leave(h->bounty, h->id);
        h->bounty = 0;
    }
    if (!world_.board.sign_on(bounty, h->id)) return false;
    h->bounty = bounty;
    log(h->name + " signs on to '" + world_.board.find(bounty)->title + "'.");
    return true;
}

void Game::leave_bounty(int32_t hero) {
    Hero* h = world_.find_hero(hero);
    if (!h || !h->player || h->bounty == 0) return;
    world_.board.leave(h->bounty, h->id);
    h->bounty = 0;
}

bool Game::buy_gear(int32_t hero) {
    Hero* h = world_.find_hero(hero);
    if (!h || !h->player || world_.outcome != Outcome::running) return false;
    return purchase_gear(*h);
}

int32_t Game::add_player_hero(std::string name) {
    if (name.empty()) name = "Hero";
    return add_hero(std::move(name), true);
}

void Game::hand_over_hero(int32_t hero, std::string name) {
    Hero* h = world_.find_hero(hero);
    if (!h || !h->player) return;
    if (name.empty()) name = "Hero";
    if (name == h->name) return;
    log(name + " takes over " + h->name + ", a hero whose player has gone.");
    h->name = std::move(name);
}

bool Game::purchase_gear(Hero& hero) {
    if (!world_.can_buy_gear(hero)) return false;
    const int64_t price = world_.gear_price(hero);
    hero.gold -= price;
    world_.kingdom.treasury += price;
    ++hero.gear;
    hero.max_hp += world_.rules.gear_hp;
    hero.hp += world_.rules.gear_hp;
    log(hero.name + " buys gear level " + std::to_string(hero.gear) + " for " + std::to_string(price) + " gold.");
    return true;
}

void Game::update_player_hero(Hero& hero, bool new_second) {
    const Rules& r = world_.rules;
    const HeroInput& in = hero.input;
    if (in.dx != 0 || in.dy != 0) {
        // Only the direction counts: every length moves the hero hero_speed.
        const int64_t len = static_cast<int64_t>(isqrt_u64(square(in.dx) + square(in.dy)));
        if (len > 0) {
            const int64_t mx = int64_t{r.hero_speed} * in.dx / len;
            const int64_t my = int64_t{r.hero_speed} * in.dy / len;
            hero.pos = keep_on_map(nav_.slide(hero.pos, static_cast<int32_t>(mx), static_cast<int32_t>(my)));
        }
    }

    bool in_reach = false;
    if (hero.target != 0) {
        const Site* site = world_.find_site(hero.target);
        in_reach = site && site->alive && within(hero.pos, site->pos, world_.reach(*site));
    }

    if (in.attack) {
        if (!in_reach) {
            // The site whose reach the hero stands deepest inside; the first on ties.
            const Site* best = nullptr;
            int64_t best_depth = 0;
            for (const Site& s : world_.sites) {
                if (!s.alive) continue;
                // Only sites in reach need the exact depth.
                const int32_t reach = world_.reach(s);
                if (!within(hero.pos, s.pos, reach)) continue;
                const int64_t depth = distance(hero.pos, s.pos) - reach;
                if (!best || depth < best_depth) {
                    best = &s;
                    best_depth = depth;
                }
            }
            if (best) {
                hero.target = best->id;
                if (hero.state != HeroState::fighting) {
                    hero.state = HeroState::fighting;
                    hero.state_since = world_.tick;
                }
            }
        }
    } else if (hero.state == HeroState::fighting) {
        hero.target = 0;
        hero.state = HeroState::idle;
        hero.state_since = world_.tick;
    }

    if (new_second && hero.state != HeroState::fighting && world_.in_town(hero.pos)) {
        hero.hp = std::min(hero.hp + r.heal_per_second, hero.max_hp);
    }
}

}  // namespace vh
