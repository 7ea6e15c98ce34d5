#include "bot/scripted_hero.h"

#include <cstdint>

#include "game/bounty.h"
#include "game/decision_pace.h"
#include "game/geometry.h"
#include "game/hero_power.h"
#include "game/id_index.h"
#include "game/town.h"

namespace vh::bot {

namespace {

void stop(HeroCommands& commands) { commands.set_input(HeroInput{0, 0, false}); }

// a - b with 32-bit wrap-around: mirror positions come from the network and may lie anywhere.
int32_t wrapping_difference(int32_t a, int32_t b) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b));
}

// Buys the next gear level at most once per decision: again at once when the mirror shows
// the last purchase, else only after a decision period (the server may have refused it).
void ask_for_gear(HeroScript& script, const Hero& hero, int64_t tick, HeroCommands& commands) {
    if (!script.gear_asked || hero.gear != script.gear_when_asked) script.next_gear_ask = tick;
    if (!decision_due(script.next_gear_ask, tick, DecisionTicks)) return;
    script.gear_asked = commands.buy_gear();
    script.gear_when_asked = hero.gear;
}

}  // namespace

void move_toward(const HeroStepContext& ctx, Point point, bool attack) {
    // Mover key 0: the map is built afresh every pass, so nothing is worth caching.
    Point s = ctx.nav.step(ctx.hero.pos, point, ctx.world.rules.hero_speed, 0);
    if (s.x == ctx.hero.pos.x && s.y == ctx.hero.pos.y) s = point;
    ctx.commands.set_input(
        HeroInput{wrapping_difference(s.x, ctx.hero.pos.x), wrapping_difference(s.y, ctx.hero.pos.y), attack});
}

int32_t choose_bounty(const World& world, const Hero& hero, uint64_t* records_read) {
    // Indexed once per evaluation: a mirror may hold any number of heroes, sites and participants.
    const IdIndex<Hero> heroes(world.heroes);
    const IdIndex<Site> sites(world.sites);
    uint64_t read = world.heroes.size() + world.sites.size() + world.board.bounties.size();
    int32_t chosen = 0;
    int64_t best = 0;
    for (const Bounty& b : world.board.bounties) {
        if (b.status != BountyStatus::open) continue;
        const Site* site = sites.find(b.target);
        if (!site || !site->alive) continue;
        // The shared power definition: never below 1, so the division below is always defined.
        const int32_t per_hit = hero_power(hero, world.rules);
        int32_t others = 0;
        read += 2 * b.participants.size();  // these lookups, then the active count
        for (const Participant& p : b.participants) {
            if (!p.active || p.hero == hero.id) continue;
            const Hero* other = heroes.find(p.hero);
            if (other && other->state != HeroState::dead) ++others;
        }
        const int64_t party = others + 1;
        const int64_t strike = int64_t{per_hit} * party;
        const int64_t hits = (int64_t{site->hp} - 1 + strike) / strike;
        int64_t taken = hits * site->attack;
        if (!site->area_attack) taken /= party;
        if (2 * taken >= hero.max_hp) continue;
        const int64_t share = b.reward / (int64_t{b.active_count()} + 1);
        const int64_t walk = distance(hero.pos, site->pos) / MilliTilesPerTile;
        // A reward near the bottom of the range saturates rather than overflow.
        const int64_t score = share < INT64_MIN + walk ? INT64_MIN : share - walk;
        if (chosen == 0 || score > best) {
            chosen = b.id;
            best = score;
        }
    }
    if (records_read) *records_read = read;
    return chosen;
}

void bot_hero_step(HeroScript& script, const World& world, int32_t hero_id, HeroCommands& commands) {
    const Hero* hero = world.find_hero(hero_id);
    if (!hero || world.outcome != Outcome::running || hero->state == HeroState::dead) {
        stop(commands);
        return;
    }
    const Point palace = world.kingdom.palace;
    const bool in_town = world.in_town(hero->pos);
    NavMap nav(town_layout(world.kingdom));
    const HeroStepContext ctx{nav, *hero, world, commands};

    const int64_t hp = hero->hp;
    const int64_t max_hp = hero->max_hp;
    if (hp * 100 < max_hp * 50 && !in_town) {
        move_toward(ctx, palace, false);
        return;
    }
    if (in_town) {
        if (world.can_buy_gear(*hero)) ask_for_gear(script, *hero, world.tick, commands);
        if (hp * 100 < max_hp * 90 && hero->state != HeroState::fighting) {
            stop(commands);
            return;
        }
    }

    const Bounty* current = nullptr;
    if (hero->bounty != 0) {
        const Bounty* b = world.board.find(hero->bounty);
        if (b && b->status == BountyStatus::open) current = b;
    }
    if (!current) {
        if (decision_due(script.next_evaluation, world.tick, DecisionTicks)) {
            if (const int32_t id = choose_bounty(world, *hero); id != 0) commands.sign_on(id);
        }
        if (in_town) {
            stop(commands);
        } else {
            move_toward(ctx, palace, false);
        }
        return;
    }

    const Site* site = world.find_site(current->target);
    if (!site || !site->alive) {
        stop(commands);
        return;
    }
    if (distance(hero->pos, site->pos) > int64_t{world.reach(*site)} - 500) {
        move_toward(ctx, site->pos, false);
    } else {
        commands.set_input(HeroInput{0, 0, true});
    }
}

}  // namespace vh::bot
