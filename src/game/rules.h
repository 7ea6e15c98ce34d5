/*
 * Holds the tunable numbers of a game in one plain record whose member initialisers are the
 * defaults. World keeps it by value, and its price, reach and town queries read it on each call,
 * so they follow whatever values the record holds at that moment. Gold prices and incomes are
 * 64-bit, while levels, distances, percentages and durations are 32-bit.
 */
#pragma once
// The balance settings. Compiled-in defaults only; the server sends the whole
// record to every client, so the declaration order is also the wire order.

#include <cstdint>

namespace vh {

struct Rules {
    // kingdom and economy
    int64_t start_gold = 300;
    int32_t palace_hp = 2000;
    int32_t start_heroes = 4;
    int32_t start_morale = 60;
    int64_t base_income = 1;
    int64_t market_income = 1;
    int64_t market_cost = 150;
    int32_t max_markets = 4;
    // Multiplied by the level being bought: going from level 1 to 2 costs 2 * 200 = 400, and
    // reaching level 4 costs 800.
    int64_t smithy_cost = 200;
    int32_t max_smithy_level = 4;
    int64_t walls_cost = 150;
    int32_t walls_hp = 500;
    int32_t max_walls = 4;
    int64_t guild_cost = 250;
    int32_t guild_heroes = 2;
    // The town layout places at most three guild halls, so a higher limit would sell guilds that
    // get no building.
    int32_t max_guilds = 3;
    // heroes
    int32_t hero_hp = 100;
    int32_t hero_power = 8;
    // Each purchase adds this to both current and maximum hit points.
    int32_t gear_hp = 25;
    int32_t gear_power = 4;
    // Gear must be below smithy level times this to buy more: a level 1 smithy allows gear 2,
    // level 4 allows 8.
    int32_t gear_per_smithy = 2;
    int64_t gear_price = 80;
    // Milli-tiles per tick: at 20 ticks a second, 150 makes 3 tiles a second.
    int32_t hero_speed = 150;
    int32_t reach = 1500;
    int32_t town_radius = 24000;
    int32_t heal_per_second = 6;
    int32_t respawn_seconds = 30;
    int32_t death_loss_pct = 25;
    int32_t party_wait_seconds = 120;
    // lairs and monsters
    int32_t start_lairs = 4;
    bool hidden_lairs = true;
    int32_t start_visible_tiles = 45;
    int32_t lair_min_tiles = 35;
    int32_t lair_max_tiles = 70;
    int32_t start_lair_level = 3;
    int32_t lair_max_level = 6;
    int32_t lair_growth_seconds = 300;
    int32_t lair_hp_per_level = 200;
    int32_t spawn_seconds = 120;
    int32_t spawn_jitter_seconds = 45;
    int32_t spawn_step_seconds = 12;
    int32_t prowler_pct = 30;
    int32_t raid_min_guards = 3;
    int32_t raid_pct_per_guard = 12;
    int32_t guard_wander_tiles = 4;
    int32_t guard_leash_tiles = 14;
    int32_t new_lair_seconds = 360;
    int32_t max_lairs = 8;
    int32_t aggro_radius = 6000;
    // Counts only where it exceeds the general reach, since the larger of the two is used.
    int32_t lair_reach = 3000;
    int32_t beast_reach = 5000;
    int32_t chase_radius = 10000;
    int32_t group_hp = 60;
    int32_t group_attack = 5;
    int32_t group_speed = 100;
    int32_t max_prowlers = 2;
    int32_t prowler_roam_tiles = 30;
    int32_t guard_speed_pct = 50;
    // the beast
    int32_t beast_distance_tiles = 110;
    int32_t beast_hp = 3500;
    int32_t beast_attack = 12;
    int32_t beast_growth_seconds = 600;
    int32_t beast_growth_pct = 5;
    int32_t beast_regen_pct = 2;
    int32_t beast_siege_factor = 5;
    // The scripted ruler posts its objective 1200 seconds earlier at the latest: from second 7800,
    // which is tick 156000.
    int32_t beast_wake_seconds = 9000;
    int32_t beast_speed = 50;
    // loot
    int64_t lair_loot_per_level = 40;
    int64_t group_loot = 12;
    int64_t beast_loot = 1500;
    int32_t raid_theft_pct = 50;
    // needs
    int32_t hunger_seconds = 9;
    int32_t fatigue_seconds = 14;
    int32_t boredom_seconds = 8;
    int32_t need_threshold = 70;
    int32_t weary_threshold = 90;
    int64_t meal_cost = 10;
    int32_t meal_seconds = 8;
    int64_t sleep_cost = 15;
    int32_t sleep_seconds = 60;
    int64_t carouse_cost = 15;
    int32_t carouse_seconds = 25;
    // exploring and hunting
    int32_t discovery_radius = 14000;
    int32_t explore_min_tiles = 20;
    int32_t explore_max_tiles = 100;
    int32_t hunt_tiles = 80;
    // bounties and morale
    int32_t cancel_pay_pct = 25;
    int32_t morale_per_death = -4;
    int32_t morale_per_bounty = 2;

    friend bool operator==(const Rules&, const Rules&) = default;
};

}  // namespace vh
