#pragma once
// The whole state of one game as plain records. The declaration order of every
// record is also its field order on the wire.

#include <cstdint>
#include <string>
#include <vector>

#include "game/bounty.h"
#include "game/geometry.h"
#include "game/rules.h"

namespace vh {

// Fixed underlying types: any value read from the network is a defined value.
enum class HeroState : int32_t {
    idle = 0,
    waiting = 1,  // signed on, waiting for a party
    travelling = 2,
    fighting = 3,
    returning = 4,  // walking home
    resting = 5,    // healing at the palace
    exploring = 6,
    eating = 7,
    sleeping = 8,
    carousing = 9,
    dead = 10,
};
enum class Outcome : int32_t { running = 0, victory = 1, defeat = 2, conceded = 3 };
enum class BuildingKind : int32_t { market = 0, smithy = 1, walls = 2, guild = 3 };
enum class SiteKind : int32_t { lair = 0, group = 1, beast = 2 };
enum class GroupRole : int32_t { raiders = 0, prowler = 1, guard = 2 };
enum class Role : uint8_t { ruler = 1, hero = 2 };  // 0 means no role

// The simulation's clock: a tick is one twentieth of a game second.
inline constexpr int TicksPerSecond = 20;

// Constant words for values; "?" for anything outside the enumeration.
const char* hero_state_name(HeroState state);
const char* outcome_name(Outcome outcome);

struct Kingdom {
    int32_t id = 0;
    Point palace{};
    int64_t treasury = 0;
    int64_t escrow = 0;  // gold held for open bounties
    int32_t palace_hp = 0;
    int32_t palace_max_hp = 0;
    int32_t markets = 0;
    int32_t smithy_level = 1;
    int32_t walls = 0;
    int32_t guilds = 0;
    int32_t morale = 50;  // 0 to 100
};

struct Traits {
    int32_t greed = 50;
    int32_t nerve = 50;
    int32_t pride = 50;
    int32_t roots = 50;
};

// A player's steering: only the direction of (dx, dy) counts.
struct HeroInput {
    int32_t dx = 0;
    int32_t dy = 0;
    bool attack = false;
};

struct Hero {
    int32_t id = 0;
    int32_t kingdom = 0;
    std::string name;
    Traits traits{};
    bool player = false;
    HeroInput input{};
    Point pos{};
    int32_t hp = 0;
    int32_t max_hp = 0;
    int32_t base_power = 0;
    int32_t gear = 0;
    int64_t gold = 0;
    HeroState state = HeroState::idle;
    int32_t bounty = 0;  // bounty signed on to
    int32_t target = 0;  // site travelled to or fought
    int64_t state_since = 0;
    int64_t respawn_at = 0;
    int64_t busy_until = 0;  // end of the current meal, sleep or carousing
    Point destination{};
    int32_t hunger = 0;
    int32_t fatigue = 0;
    int32_t boredom = 0;
    bool scraps = false;  // the current meal was free
    int64_t bounty_gold = 0;
    int64_t loot_gold = 0;
    int32_t kills = 0;
    int32_t deaths = 0;
    int32_t bounties = 0;
    int64_t damage = 0;
};

// A lair, a monster group or the objective beast.
struct Site {
    int32_t id = 0;
    SiteKind kind = SiteKind::lair;
    std::string name;
    Point pos{};
    int32_t hp = 0;
    int32_t max_hp = 0;
    int32_t attack = 0;
    int32_t level = 1;  // lair level, or members of a group
    bool alive = true;
    bool engaged = false;  // an engaged site does not move
    bool awake = false;
    bool area_attack = false;
    int32_t target = 0;  // hero id it chases
    int64_t loot = 0;
    Point home{};      // position of a group's lair
    Point waypoint{};  // current wander or roam point of a group
    GroupRole role = GroupRole::raiders;
    bool discovered = false;
    int64_t next_growth = 0;
    int64_t next_spawn = 0;
};

struct LogEntry {
    int64_t tick = 0;
    std::string text;
};

struct World {
    Rules rules{};
    int64_t tick = 0;
    Outcome outcome = Outcome::running;
    Kingdom kingdom{};
    std::vector<Hero> heroes;  // in order of creation, never removed
    std::vector<Site> sites;   // killed sites stay; only guards merged into a raid are removed
    BountyBoard board{};
    std::vector<LogEntry> log;  // the chronicle, oldest first; only grows
    int32_t objective = 0;      // site id of the beast

    // Records are found by id, never by position in the list.
    const Hero* find_hero(int32_t id) const;
    Hero* find_hero(int32_t id);
    const Site* find_site(int32_t id) const;
    Site* find_site(int32_t id);

    // Price of the next building of that kind; 0 when none can be built any more.
    int64_t build_cost(int32_t kind) const;
    bool can_buy_gear(const Hero& hero) const;
    int64_t gear_price(const Hero& hero) const;
    bool in_town(Point p) const;
    int32_t reach(const Site& site) const;
};

}  // namespace vh
