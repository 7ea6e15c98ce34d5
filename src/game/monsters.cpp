// Monster groups and the beast: targets, movement, growth and waking.

#include <algorithm>
#include <string>

#include "game/game.h"
#include "game/near.h"
#include "game/town.h"

namespace vh {

namespace {

constexpr int64_t WanderArrival = 500;  // a guard picks a new wander point this close
constexpr int64_t RoamArrival = 1000;   // a prowler picks a new roam point this close
constexpr int RoamTries = 20;
// Beyond the route search's look-ahead (8 tiles) with room to spare.
constexpr int64_t OpenGroundMargin = 10000;

bool hunts(const Site& s) {
    return s.alive && (s.kind == SiteKind::group || (s.kind == SiteKind::beast && s.awake));
}

uint64_t mover_key(const Site& s) { return MonsterKeyBase + static_cast<uint64_t>(static_cast<uint32_t>(s.id)); }

}  // namespace

void Game::update_beast() {
    Site* beast = world_.find_site(world_.objective);
    if (!beast || !beast->alive) return;
    const Rules& r = world_.rules;

    if (world_.tick >= next_growth_tick_) {
        next_growth_tick_ += int64_t{r.beast_growth_seconds} * TicksPerSecond;
        ++growth_steps_;
        // Always from the base values, so steps add up instead of compounding.
        const int64_t m = int64_t{r.beast_growth_pct} * growth_steps_ + 100;
        const auto max_hp = static_cast<int32_t>(m * r.beast_hp / 100);
        beast->hp += max_hp - beast->max_hp;
        beast->max_hp = max_hp;
        beast->attack = static_cast<int32_t>(m * r.beast_attack / 100);
        log("The beast grows stronger (hp " + std::to_string(beast->max_hp) + ", attack " +
            std::to_string(beast->attack) + ").");
    }

    if (!beast->awake && world_.tick >= int64_t{r.beast_wake_seconds} * TicksPerSecond) {
        beast->awake = true;
        log(capitalize(beast->name) + " wakes and marches on the palace!");
    }
}

void Game::choose_monster_targets() {
    const Rules& r = world_.rules;
    for (Site& site : world_.sites) {
        if (!hunts(site)) continue;
        const bool leashed = site.kind == SiteKind::group && site.role == GroupRole::guard &&
                             !within(site.pos, site.home, int64_t{r.guard_leash_tiles} * MilliTilesPerTile);
        if (site.target != 0 && !leashed) {
            const Hero* hero = world_.find_hero(site.target);
            if (hero && hero->state != HeroState::dead && within(hero->pos, site.pos, r.chase_radius)) continue;
        }
        site.target = 0;
        if (leashed) continue;
        int64_t best = -1;
        for (const Hero& hero : world_.heroes) {
            if (hero.state == HeroState::dead || !within(hero.pos, site.pos, r.aggro_radius)) continue;
            const int64_t d = distance(hero.pos, site.pos);
            // Strictly nearer only: on equal (rounded) distances the first listed keeps it.
            if (best < 0 || d < best) {
                best = d;
                site.target = hero.id;
            }
        }
    }
}

void Game::move_site(Site& site) {
    if (!hunts(site) || site.engaged) return;
    const Rules& r = world_.rules;
    const int32_t v = site.kind == SiteKind::beast ? r.beast_speed : r.group_speed;
    const int32_t slow = std::max<int32_t>(1, static_cast<int32_t>(int64_t{v} * r.guard_speed_pct / 100));

    if (site.target != 0) {
        if (const Hero* hero = world_.find_hero(site.target)) {
            if (!within(site.pos, hero->pos, world_.reach(site))) site.pos = monster_step(site, hero->pos, v);
            return;
        }
    }

    if (site.kind == SiteKind::group && site.role == GroupRole::guard) {
        if (within(site.pos, site.waypoint, WanderArrival)) site.waypoint = random_point_near(site.home);
        site.pos = monster_step(site, site.waypoint, slow);
        return;
    }

    if (site.kind == SiteKind::group && site.role == GroupRole::prowler) {
        const Point palace = world_.kingdom.palace;
        if (!within(site.pos, palace, r.town_radius)) {
            if (within(site.pos, site.waypoint, RoamArrival)) {
                const int64_t n = int64_t{r.prowler_roam_tiles} * MilliTilesPerTile;
                const auto span = static_cast<uint64_t>(2 * n + 1);
                Point found = site.home;
                for (int i = 0; i < RoamTries; ++i) {
                    const auto x = static_cast<int32_t>(site.home.x + static_cast<int64_t>(rng_.next() % span) - n);
                    const auto y = static_cast<int32_t>(site.home.y + static_cast<int64_t>(rng_.next() % span) - n);
                    const Point p{x, y};
                    if (within(p, site.home, n) && !within(p, palace, r.town_radius)) {
                        found = p;
                        break;
                    }
                }
                site.waypoint = found;
            }
            site.pos = monster_step(site, site.waypoint, slow);
            return;
        }
        // It strayed into town: from here on it attacks, in this same tick.
        site.role = GroupRole::raiders;
        site.discovered = true;
        log(capitalize(site.name) + " stumbles on the town and attacks!");
    }

    // Raiders and the awake beast march until they stand within reach of the palace.
    const Point palace = world_.kingdom.palace;
    if (!within(site.pos, palace, r.reach)) site.pos = monster_step(site, palace, v);
}

Point Game::monster_step(const Site& site, Point to, int32_t speed) {
    const uint64_t key = mover_key(site);
    if (nav_.buildings.size() != open_ground_buildings_) {
        int64_t far = 0;
        for (const Building& b : nav_.buildings) {
            const Rect f = grown_footprint(b);
            for (Point corner : {Point{static_cast<int32_t>(f.xmin), static_cast<int32_t>(f.ymin)},
                                 Point{static_cast<int32_t>(f.xmax), static_cast<int32_t>(f.ymax)},
                                 Point{static_cast<int32_t>(f.xmin), static_cast<int32_t>(f.ymax)},
                                 Point{static_cast<int32_t>(f.xmax), static_cast<int32_t>(f.ymin)}})
                far = std::max(far, distance(corner, world_.kingdom.palace) + 1);
        }
        const int64_t r = far + OpenGroundMargin;
        open_ground_sq_ = r * r;
        open_ground_buildings_ = nav_.buildings.size();
    }
    // Far from every wall, with no cached route and a goal outside every building, the
    // routed step is the straight one: no search would start and no wall is near.
    if (!nav_.buildings.empty() && distance_sq(site.pos, world_.kingdom.palace) > open_ground_sq_ &&
        speed <= OpenGroundMargin / 2 && !nav_.paths.contains(key) && !nav_.footprint_at(to))
        return step_toward(site.pos, to, speed);
    return nav_.step(site.pos, to, speed, key);
}

}  // namespace vh
