// Computer-run heroes: the once-a-second decisions.

#include <algorithm>
#include <string>

#include "game/game.h"
#include "game/hero_power.h"
#include "game/near.h"

namespace vh {

namespace {

constexpr int32_t HomeRoots = 25;  // from here on a hero defends the town against anything
constexpr int32_t BoredFrom = 30;  // boredom below this never sends a hero exploring

// Tells wait_for_party which sign-ons bring strength now. A member who is resting, returning or
// busy with a need adds nothing until it is back in one of these states.
bool under_way(HeroState s) {
    return s == HeroState::waiting || s == HeroState::travelling || s == HeroState::fighting;
}

}  // namespace

// The order of the early returns is the hero's priority: defence, healing or waiting, needs, gear,
// bounty, hunting and last exploring. update_hero calls this once a second, and only for idle,
// waiting and resting heroes.
void Game::think(Hero& hero) {
    const Rules& r = world_.rules;
    if (hero.state == HeroState::resting) {
        hero.hp = std::min(hero.hp + r.heal_per_second, hero.max_hp);
        if (rush_to_defend(hero)) return;
        if (hero.hp < hero.max_hp) return;
        // Healed in full, the hero goes on to decide in this same second.
        hero.state = HeroState::idle;
        hero.state_since = world_.tick;
    }
    if (rush_to_defend(hero)) return;
    if (hero.state == HeroState::waiting) {
        wait_for_party(hero);
        return;
    }
    if (hero.state != HeroState::idle) return;

    const bool in_town = world_.in_town(hero.pos);
    if (in_town && hero.hp < hero.max_hp) {
        hero.state = HeroState::resting;
        hero.state_since = world_.tick;
        return;
    }
    // Needs come before gear, so a meal or bed is paid for before purchase_gear is tried. Outside
    // town both town steps are skipped, and a wounded hero goes on with the health it has.
    if (in_town && start_activity(hero)) return;
    while (purchase_gear(hero)) {
    }

    if (hero.bounty == 0) {
        const int32_t id = choose_bounty(hero);
        // sign_on may refuse. The bounty then stays 0 and the hero falls through to hunting.
        if (id != 0 && world_.board.sign_on(id, hero.id)) {
            hero.bounty = id;
            log(hero.name + " signs on to '" + world_.board.find(id)->title + "'.");
        }
    }
    if (hero.bounty != 0) {
        // A hero that already held a bounty starts its wait anew.
        hero.state = HeroState::waiting;
        hero.state_since = world_.tick;
        return;
    }
    if (go_hunting(hero, int64_t{r.hunt_tiles} * MilliTilesPerTile)) return;

    // A chance in 100, drawn each second: nerve 60 and boredom 60 give 60 / 20 + 30 / 3 = 13.
    const int32_t chance =
        hero.boredom < BoredFrom ? 0 : hero.traits.nerve / 20 + (hero.boredom - BoredFrom) / 3;
    // Drawn whatever the chance: the number of draws must not depend on it.
    const uint64_t roll = rng_.next() % 100;
    if (static_cast<int64_t>(roll) < chance) {
        hero.destination = random_point_at_distance(r.explore_min_tiles, r.explore_max_tiles);
        hero.state = HeroState::exploring;
        hero.state_since = world_.tick;
    }
}

// Ends the wait when the bounty is gone, the party is strong enough or time runs out; otherwise
// nothing changes and the question is put again next second. Each hero decides for itself, and
// members who have already left still count through under_way, so the others can follow them.
void Game::wait_for_party(Hero& hero) {
    const Bounty* bounty = world_.board.find(hero.bounty);
    if (!bounty) {
        hero.state = HeroState::idle;
        hero.state_since = world_.tick;
        return;
    }
    const Site* site = world_.find_site(bounty->target);
    if (site && site->alive) {
        int32_t power = 0;
        int32_t heads = 0;
        for (const Participant& p : bounty->participants) {
            if (p.hero == hero.id) {
                // The deciding hero counts whatever its entry says.
                power += hero_power(hero, world_.rules);
                ++heads;
                continue;
            }
            const Hero* other = world_.find_hero(p.hero);
            if (!other || !p.active || !under_way(other->state)) continue;
            power += hero_power(*other, world_.rules);
            ++heads;
        }
        if (party_can_beat(hero, *site, power, heads)) {
            hero.target = bounty->target;
            hero.state = HeroState::travelling;
            hero.state_since = world_.tick;
            log(hero.name + " sets out for '" + bounty->title + "'.");
            return;
        }
    }
    // The comparison is strict: a wait begun on a second boundary with party_wait_seconds at 60
    // ends at second 61. A dead target skips the assessment above but still runs into this limit.
    if (world_.tick - hero.state_since > int64_t{world_.rules.party_wait_seconds} * TicksPerSecond) {
        // Copied before leave changes the board, so the message below does not rely on the bounty
        // pointer afterwards.
        std::string title = bounty->title;
        world_.board.leave(hero.bounty, hero.id);
        hero.bounty = 0;
        hero.state = HeroState::idle;
        hero.state_since = world_.tick;
        log(hero.name + " gives up waiting for a party for '" + title + "'.");
    }
}

// True means the hero is already travelling to the threat, so the caller must decide nothing more
// for it. Exactly half health is enough: 50 of 100 goes, 49 stays.
bool Game::rush_to_defend(Hero& hero) {
    if (int64_t{hero.hp} * 2 < hero.max_hp) return false;
    const Site* nearest = nullptr;
    int64_t nearest_d = 0;
    for (const Site& s : world_.sites) {
        if (!s.alive) continue;
        // A lair is no threat to the town in itself, and the beast is one only while awake.
        if (s.kind != SiteKind::group && !(s.kind == SiteKind::beast && s.awake)) continue;
        if (!world_.in_town(s.pos)) continue;
        const int64_t d = distance(hero.pos, s.pos);
        if (!nearest || d < nearest_d) {
            nearest = &s;
            nearest_d = d;
        }
    }
    if (!nearest) return false;

    bool own_target = false;
    if (hero.bounty != 0) {
        const Bounty* bounty = world_.board.find(hero.bounty);
        own_target = bounty && bounty->target == nearest->id;
    }
    // Only the nearest threat is weighed. Below HomeRoots a hero answers it just when it is the
    // beast or the target of its own bounty.
    if (hero.traits.roots < HomeRoots && !own_target && nearest->kind != SiteKind::beast) return false;

    // The bounty is kept, so think later puts the hero back to waiting for it. A meal or carousing
    // cut short here is not refunded and leaves its need as it was.
    hero.target = nearest->id;
    hero.state = HeroState::travelling;
    hero.state_since = world_.tick;
    log(hero.name + " rushes to defend the town against " + nearest->name + ".");
    return true;
}

// Returns a bounty id, or 0 if none scores above zero. On equal scores the earlier one on the
// board wins.
int32_t Game::choose_bounty(const Hero& hero) {
    const Rules& r = world_.rules;
    // Free heroes are assumed to join whatever this hero takes on.
    int32_t free_power = 0;
    int32_t free_heads = 0;
    for (const Hero& h : world_.heroes) {
        // Heroes who hold a bounty are left out, because those signed on to the bounty being
        // judged are added below as its participants.
        if (h.id == hero.id || h.player || h.bounty != 0) continue;
        if (h.state != HeroState::idle && h.state != HeroState::resting && h.state != HeroState::exploring) continue;
        free_power += hero_power(h, r);
        ++free_heads;
    }

    int32_t best = 0;
    int64_t best_score = 0;
    for (const Bounty& b : world_.board.bounties) {
        if (b.status != BountyStatus::open || b.kingdom != hero.kingdom) continue;
        const Site* site = world_.find_site(b.target);
        if (!site || !site->alive) continue;

        int32_t power = hero_power(hero, r) + free_power;
        int32_t heads = 1 + free_heads;
        for (const Participant& p : b.participants) {
            if (!p.active) continue;
            const Hero* h = world_.find_hero(p.hero);
            if (!h || h->state == HeroState::dead) continue;
            power += hero_power(*h, r);
            ++heads;
        }
        if (!party_can_beat(hero, *site, power, heads)) continue;

        // The reward is shared with the active members plus this hero, scaled by greed, less a
        // point for every two tiles of distance. Reward 300, one active member, greed 50 and 20
        // tiles give 150 * 100 / 100 - 10 = 140; with greed 0 it is 75 - 10 = 65.
        int64_t score = b.reward / (b.active_count() + 1) * (hero.traits.greed + 50) / 100 -
                        distance(hero.pos, site->pos) / 2000;
        // Pride 100 adds a quarter of the full, unshared reward.
        if (b.objective || site->kind == SiteKind::beast) score += int64_t{hero.traits.pride} * b.reward / 400;
        if (score > best_score) {
            best = b.id;
            best_score = score;
        }
    }
    return best;
}

// Judges each site for this hero alone, with one head, and on success has already set target and
// state. The caller must not change them afterwards.
bool Game::go_hunting(Hero& hero, int64_t range) {
    const Rules& r = world_.rules;
    const int32_t power = hero_power(hero, r);
    // A hero that cannot pay for a meal values loot twice as much.
    const int64_t appetite = (hero.gold < r.meal_cost ? 100 : 50) + hero.traits.greed;
    const Site* best = nullptr;
    int64_t best_score = 0;
    for (const Site& s : world_.sites) {
        if (!s.alive || !s.discovered || s.kind == SiteKind::beast) continue;
        if (!within(hero.pos, s.pos, range)) continue;
        const int64_t d = distance(hero.pos, s.pos);
        if (!party_can_beat(hero, s, power, 1)) continue;
        // With appetite 100, loot 40 in town ten tiles away scores 40 + 20 - 5 = 55. Loot 4
        // outside town at that distance scores -1 and is passed over.
        const int64_t score = appetite * s.loot / 100 + (world_.in_town(s.pos) ? 20 : 0) - d / 2000;
        if (score > best_score) {
            best = &s;
            best_score = score;
        }
    }
    if (!best) return false;
    hero.target = best->id;
    hero.state = HeroState::travelling;
    hero.state_since = world_.tick;
    log(hero.name + " goes hunting " + (best->kind == SiteKind::lair ? "the " : "") + best->name + " for its loot.");
    return true;
}

bool Game::party_can_beat(const Hero& hero, const Site& site, int32_t power, int32_t heads) {
    if (site.kind != SiteKind::lair) return can_survive(hero, site, power, heads);
    // A lair fights together with its guards.
    int64_t hp = site.hp;
    int64_t attack = site.attack;
    for (const Site& g : world_.sites) {
        // Guards are matched by their home, which must equal the lair's position exactly; where
        // they stand now does not matter.
        if (!g.alive || g.kind != SiteKind::group || g.role != GroupRole::guard || !(g.home == site.pos)) continue;
        hp += g.hp;
        attack += g.attack;
    }
    if (power <= 0) return false;
    if (attack == 0) return true;
    // The lair's own area_attack flag decides how the combined health and attack are judged.
    return survives_fight(hero_toughness(hero, world_.kingdom.morale), hp, attack, site.area_attack, power, heads);
}

// Example: toughness 65 against 100 hp and attack 15. Alone with power 20 the fight takes 5
// seconds and costs 75, so it is refused; two heroes with power 40 need 3 seconds and bear 45 / 2
// = 22 each, so it is accepted.
bool Game::can_survive(const Hero& hero, const Site& site, int32_t power, int32_t heads) {
    return survives_fight(hero_toughness(hero, world_.kingdom.morale), site.hp, site.attack, site.area_attack, power,
                          heads);
}

}  // namespace vh
