// Lairs: growth, spawns, raids, new lairs and discovery.

#include <algorithm>
#include <string>
#include <vector>

#include "game/game.h"
#include "game/near.h"

namespace vh {

namespace {

// The prefixes end in a space because spawn_group and form_raid append the lair's name directly.
const char* group_prefix(GroupRole role) {
    switch (role) {
    case GroupRole::guard: return "Guard of the ";
    case GroupRole::prowler: return "Prowler from the ";
    case GroupRole::raiders: break;
    }
    return "Raiders from the ";
}

// Groups are tied to their lair by position, not id: spawn_group copies the lair's pos into home,
// and this compares the two.
bool is_live_group_of(const Site& s, Point lair_pos) {
    return s.alive && s.kind == SiteKind::group && s.home == lair_pos;
}

}  // namespace

void Game::update_lairs() {
    const Rules& r = world_.rules;
    const int64_t now = world_.tick;

    // Holds the lair's id, not a pointer, because groups are appended to the site list before the
    // raids are formed.
    struct Raid {
        int32_t lair;
        int32_t size;
    };
    // New groups and raids wait for the end of the loop: the site list must not change under it.
    std::vector<Site> spawned;
    std::vector<Raid> raids;

    for (size_t i = 0; i < world_.sites.size(); ++i) {
        Site& lair = world_.sites[i];
        if (!lair.alive || lair.kind != SiteKind::lair) continue;

        if (now >= lair.next_growth) {
            if (lair.level < r.lair_max_level) {
                ++lair.level;
                lair.max_hp += r.lair_hp_per_level;
                // Current hp rises by the same amount as the maximum, so damage already dealt
                // remains: 40 of 100 with 20 per level becomes 60 of 120.
                lair.hp += r.lair_hp_per_level;
                lair.loot += r.lair_loot_per_level;
                log("The " + lair.name + " grows (size " + std::to_string(lair.level) + ").");
            }
            // Rescheduled even at the maximum level, counting from the current tick.
            lair.next_growth = now + int64_t{r.lair_growth_seconds} * TicksPerSecond;
        }

        if (now < lair.next_spawn) continue;
        // Draw order of one spawn: interval, role (unless prowlers are full), a guard's
        // position (two), raid chance, raid size (only when a raid is noted).
        lair.next_spawn = now + spawn_interval(lair.level);

        int32_t guards = 0;
        int32_t prowlers = 0;
        // A group spawned in this pass is still in spawned, so this count misses it; h adds it
        // below if it is a guard.
        for (const Site& s : world_.sites) {
            if (!is_live_group_of(s, lair.pos)) continue;
            if (s.role == GroupRole::guard) ++guards;
            if (s.role == GroupRole::prowler) ++prowlers;
        }

        GroupRole role = GroupRole::guard;
        // The && skips the draw when prowlers are full; drawing anyway would shift every later
        // random number.
        if (prowlers < r.max_prowlers && static_cast<int64_t>(rng_.next() % 100) < r.prowler_pct)
            role = GroupRole::prowler;
        spawned.push_back(spawn_group(lair, role));

        const int32_t h = guards + (role == GroupRole::guard ? 1 : 0);
        // With a minimum of 4 guards and 10 percent per guard, 3 guards give 0, 4 give 10 and 6
        // give 30; the cap is 90.
        const int64_t chance =
            h < r.raid_min_guards ? 0 : std::min<int64_t>(90, int64_t{h - r.raid_min_guards + 1} * r.raid_pct_per_guard);
        // Drawn even when the chance is 0, so the number of draws does not depend on the guard
        // count.
        if (static_cast<int64_t>(rng_.next() % 100) < chance) {
            const auto s = static_cast<int32_t>(rng_.next() % 3);
            // Half the guards, give or take one: 8 guards send 3 to 5. The clamp matters for small
            // counts, as 1 guard would otherwise give -1 to 1.
            raids.push_back({lair.id, std::clamp(h / 2 + s - 1, 1, h)});
        }
    }

    // Groups go in before raids form, since a raid's size counts the guard just spawned and
    // form_raid searches only the site list.
    for (Site& group : spawned) add_site(std::move(group));
    for (const Raid& raid : raids) form_raid(raid.lair, raid.size);

    if (now >= next_lair_tick_) {
        // Advances from the due tick, not from now, so the schedule does not drift. It advances at
        // the lair limit too, so a lair destroyed later is not replaced before the next due tick.
        next_lair_tick_ += int64_t{r.new_lair_seconds} * TicksPerSecond;
        int32_t live_lairs = 0;
        for (const Site& s : world_.sites)
            if (s.alive && s.kind == SiteKind::lair) ++live_lairs;
        if (live_lairs < r.max_lairs) {
            const int32_t id = add_lair(1);
            // Looked up after add_lair: its guards were appended behind it.
            const Site* lair = world_.find_site(id);
            log("A new " + lair->name + " appears " + std::to_string(distance(lair->pos, world_.kingdom.palace) / MilliTilesPerTile) +
                " tiles from the palace.");
        }
    }
}

void Game::discover_sites() {
    const int64_t radius = world_.rules.discovery_radius;
    for (Site& site : world_.sites) {
        if (!site.alive || site.discovered) continue;
        // The first living hero in list order within the radius gets the credit, and the break
        // keeps the discovery from being logged twice.
        for (const Hero& hero : world_.heroes) {
            if (hero.state == HeroState::dead || !within(hero.pos, site.pos, radius)) continue;
            site.discovered = true;
            log(hero.name + " discovers a " + site.name + " " +
                std::to_string(distance(site.pos, world_.kingdom.palace) / MilliTilesPerTile) + " tiles from the palace.");
            break;
        }
    }
}

// The jitter draw is uniform from minus to plus spawn_jitter_seconds. With 100 seconds, a step of
// 10 and jitter 15, level 3 has a base of 70 and waits 55 to 85 seconds, returned in ticks.
int64_t Game::spawn_interval(int32_t level) {
    const Rules& r = world_.rules;
    // The floor applies to the base before the jitter.
    const int64_t base = std::max<int64_t>(20, int64_t{r.spawn_seconds} - int64_t{level} * r.spawn_step_seconds);
    const auto jitter = static_cast<int64_t>(rng_.next() % static_cast<uint64_t>(2 * int64_t{r.spawn_jitter_seconds} + 1));
    return (base + jitter - r.spawn_jitter_seconds) * TicksPerSecond;
}

Site Game::spawn_group(const Site& lair, GroupRole role) {
    Site group;
    group.kind = SiteKind::group;
    group.role = role;
    group.name = group_prefix(role) + lair.name;
    group.level = 1;
    group.alive = true;
    group.hp = group.max_hp = world_.rules.group_hp;
    group.attack = world_.rules.group_attack;
    group.loot = world_.rules.group_loot;
    group.home = lair.pos;
    // Copied once at spawn; a lair discovered later does not reveal groups already out.
    group.discovered = lair.discovered;
    // Guards are scattered around the lair (two draws, x first); others start at it.
    group.pos = role == GroupRole::guard ? random_point_near(lair.pos) : lair.pos;
    // Starting on its own waypoint makes move_site pick a fresh one the first time a guard or
    // prowler wanders.
    group.waypoint = group.pos;
    return group;
}

// Turns up to size idle guards into one raiding group: the first in list order becomes the leader,
// the others add their stats to it and are erased. Guards busy with a target can leave the raid
// smaller than asked.
void Game::form_raid(int32_t lair_id, int32_t size) {
    const Site* lair = world_.find_site(lair_id);
    if (!lair) return;
    const Point home = lair->pos;
    const std::string lair_name = lair->name;

    // Indices only: nothing is appended or erased until the walk is done.
    size_t leader = world_.sites.size();
    std::vector<int32_t> merged;
    for (size_t i = 0; i < world_.sites.size() && size > 0; ++i) {
        Site& s = world_.sites[i];
        // A guard chasing a hero stays behind.
        if (!is_live_group_of(s, home) || s.role != GroupRole::guard || s.target != 0) continue;
        --size;
        // An index equal to the list size means no leader yet. The leader uses up one of size and
        // skips the sums below, as its own stats are already in place.
        if (leader == world_.sites.size()) {
            leader = i;
            s.role = GroupRole::raiders;
            s.name = group_prefix(GroupRole::raiders) + lair_name;
            s.discovered = true;
            continue;
        }
        Site& l = world_.sites[leader];
        l.level += s.level;
        l.hp += s.hp;
        l.max_hp += s.max_hp;
        l.attack += s.attack;
        l.loot += s.loot;
        merged.push_back(s.id);
    }
    // Every guard was gone or chasing a hero, so no raid sets out and nothing is logged.
    if (leader == world_.sites.size()) return;

    const Site& l = world_.sites[leader];
    log(l.name + " (size " + std::to_string(l.level) + ") march on the palace!");
    if (merged.empty()) return;
    // Matched by id because erasing shifts the positions of later sites.
    std::erase_if(world_.sites, [&](const Site& s) {
        return std::find(merged.begin(), merged.end(), s.id) != merged.end();
    });
}

}  // namespace vh
