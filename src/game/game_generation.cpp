// World generation from the settings and the seed, and the creation of heroes and sites.
// Every draw here is part of the generated world: the order must not change.

#include <algorithm>
#include <cctype>
#include <string>

#include "game/game.h"

namespace vh {

// Builds the starting world from one generator: heroes first, then lairs with their guards, then
// the beast, whose site id becomes the objective. add_hero and add_site hand out the ids, counting
// up from 1 and replacing whatever id the caller had set. add_lair builds on add_site and
// spawn_group, and the random point functions supply positions.
std::string capitalize(std::string text) {
    if (!text.empty() && text[0] >= 'a' && text[0] <= 'z')
        text[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(text[0])));
    return text;
}

Game::Game(const Rules& rules, uint64_t seed) : rng_(seed) {
    world_.rules = rules;
    const Rules& r = world_.rules;

    Kingdom& k = world_.kingdom;
    k.id = 1;
    k.palace = Point{0, 0};
    k.treasury = r.start_gold;
    k.palace_hp = k.palace_max_hp = r.palace_hp;
    k.morale = r.start_morale;

    for (int32_t i = 0; i < r.start_heroes; ++i) add_hero(std::string(), false);

    for (int32_t i = 0; i < r.start_lairs; ++i) {
        // Gives 1 to start_lair_level, which must be at least 1 or the remainder would divide by
        // zero.
        const auto level = static_cast<int32_t>(rng_.next() % static_cast<uint64_t>(r.start_lair_level)) + 1;
        const int32_t id = add_lair(level);
        Site* lair = world_.find_site(id);
        // Only the lair is revealed; its guards stay as they were created.
        if (distance(lair->pos, k.palace) <= int64_t{r.start_visible_tiles} * MilliTilesPerTile) lair->discovered = true;
    }

    Site beast;
    beast.kind = SiteKind::beast;
    beast.name = std::string(BeastName);
    beast.pos = random_point_at_distance(r.beast_distance_tiles - 5, r.beast_distance_tiles + 5);
    beast.hp = beast.max_hp = r.beast_hp;
    beast.attack = r.beast_attack;
    beast.level = 1;
    beast.alive = true;
    beast.area_attack = true;
    beast.loot = r.beast_loot;
    beast.discovered = true;
    // Measured before the site is moved away, and rounded down to whole tiles.
    const int64_t beast_tiles = distance(k.palace, beast.pos) / MilliTilesPerTile;
    world_.objective = add_site(std::move(beast));

    next_lair_tick_ = int64_t{r.new_lair_seconds} * TicksPerSecond;
    next_growth_tick_ = int64_t{r.beast_growth_seconds} * TicksPerSecond;

    log("The gates open. The kingdom's objective: slay " + std::string(BeastName) + ", " +
        std::to_string(beast_tiles) + " tiles from the palace.");
}

Game::~Game() = default;

int32_t Game::add_hero(std::string name, bool player) {
    Hero hero;
    hero.id = next_hero_id_++;
    hero.kingdom = world_.kingdom.id;
    hero.player = player;
    if (!name.empty()) {
        hero.name = std::move(name);
    } else {
        // Ids 1 to 12 take the plain names; 13 wraps round to "Aldric 2" and 25 to "Aldric 3".
        hero.name = std::string(hero_names[static_cast<size_t>((hero.id - 1) % 12)]);
        if (hero.id > 12) {
            hero.name += ' ';
            hero.name += std::to_string((hero.id - 1) / 12 + 1);
        }
    }
    // Players draw traits too, so adding any hero advances the generator alike.
    hero.traits.greed = static_cast<int32_t>(rng_.next() % 61) + 20;
    // The remainder is 0 to 60, so a trait lies between 20 and 80. Separate statements fix which
    // draw goes to which trait.
    hero.traits.nerve = static_cast<int32_t>(rng_.next() % 61) + 20;
    hero.traits.pride = static_cast<int32_t>(rng_.next() % 61) + 20;
    hero.traits.roots = static_cast<int32_t>(rng_.next() % 61) + 20;
    hero.pos = world_.kingdom.palace;
    hero.hp = hero.max_hp = world_.rules.hero_hp;
    hero.base_power = world_.rules.hero_power;
    hero.state = HeroState::idle;
    hero.state_since = world_.tick;

    if (player) {
        log(hero.name + " joins the kingdom as a hero.");
    } else {
        const Traits& t = hero.traits;
        log(hero.name + " joins the kingdom (greed " + std::to_string(t.greed) + ", nerve " +
            std::to_string(t.nerve) + ", pride " + std::to_string(t.pride) + ", roots " +
            std::to_string(t.roots) + ").");
    }
    world_.heroes.push_back(std::move(hero));
    return world_.heroes.back().id;
}

// Draws the name, the position and the spawn jitter in that order, before anything the guards use.
// The lair takes its id ahead of its guards, and that id is the one returned.
int32_t Game::add_lair(int32_t level) {
    const Rules& r = world_.rules;
    Site lair;
    lair.kind = SiteKind::lair;
    lair.name = std::string(lair_names[rng_.next() % lair_names.size()]);
    lair.pos = random_point_at_distance(r.lair_min_tiles, r.lair_max_tiles);
    lair.level = level;
    lair.hp = lair.max_hp = level * r.lair_hp_per_level;
    lair.attack = 0;
    lair.alive = true;
    lair.loot = level * r.lair_loot_per_level;
    // When lairs are hidden, the constructor still reveals the starting ones close to the palace.
    lair.discovered = !r.hidden_lairs;
    lair.next_growth = world_.tick + int64_t{r.lair_growth_seconds} * TicksPerSecond;
    const auto jitter = static_cast<int64_t>(rng_.next() % static_cast<uint64_t>(2 * int64_t{r.spawn_jitter_seconds} + 1));
    // The level shortens the wait, down to a floor of 20 seconds. With spawn_seconds 90, a step of
    // 10 and level 3 the base is 60; a jitter setting of 5 draws 0 to 10, so the first spawn comes
    // 55 to 65 seconds from now.
    const int64_t base = std::max<int64_t>(20, int64_t{r.spawn_seconds} - int64_t{level} * r.spawn_step_seconds);
    lair.next_spawn = world_.tick + TicksPerSecond * (jitter - r.spawn_jitter_seconds + base);
    // Passes a copy, so lair can still be used for the guards below, one per level; the local lair
    // does not receive the new id.
    const int32_t id = add_site(lair);
    for (int32_t i = 0; i < level; ++i) add_site(spawn_group(lair, GroupRole::guard));
    return id;
}

int32_t Game::add_site(Site site) {
    site.id = next_site_id_++;
    world_.sites.push_back(std::move(site));
    return world_.sites.back().id;
}

// Each axis varies on its own, so the result lies in a square around centre, not a circle. With
// half at 3000, span is 6001 and offsets run from -3000 to 3000, both ends included.
Point Game::random_point_near(Point centre) {
    const int64_t n = world_.rules.guard_wander_tiles;
    const int64_t half = n * MilliTilesPerTile;
    const auto span = static_cast<uint64_t>(2 * half + 1);
    const auto x = centre.x - static_cast<int32_t>(half) + static_cast<int32_t>(rng_.next() % span);
    const auto y = centre.y - static_cast<int32_t>(half) + static_cast<int32_t>(rng_.next() % span);
    return Point{x, y};
}

// Draws points from a square until one lies between the two distances from the palace, so the
// number of draws varies from call to call. min_tiles must not exceed max_tiles, or no point would
// fit and the loop would not end.
Point Game::random_point_at_distance(int32_t min_tiles, int32_t max_tiles) {
    const int64_t m = int64_t{max_tiles} * MilliTilesPerTile;
    const int64_t min_d = int64_t{min_tiles} * MilliTilesPerTile;
    const auto span = static_cast<uint64_t>(2 * m + 1);
    for (;;) {
        // A rejected candidate has still used its two draws.
        const auto x = static_cast<int32_t>(static_cast<int64_t>(rng_.next() % span) - m);
        // The cast to signed comes before the subtraction, so draws below m give negative
        // coordinates instead of wrapping round.
        const auto y = static_cast<int32_t>(static_cast<int64_t>(rng_.next() % span) - m);
        const Point p{x, y};
        const int64_t d = distance(p, world_.kingdom.palace);
        if (d >= min_d && d <= m) return p;
    }
}

}  // namespace vh
