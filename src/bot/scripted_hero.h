#pragma once
// The bot's hero: retreats when badly hurt, buys gear and heals in town, takes the
// most rewarding bounty it expects to survive, walks there and attacks in reach.
// It reads only the mirror and acts only through HeroCommands, like a player's client.

#include <cstdint>

#include "game/commands.h"
#include "game/navigation.h"
#include "game/world.h"

namespace vh::bot {

struct HeroStepContext {
    NavMap& nav;
    const Hero& hero;
    const World& world;
    HeroCommands& commands;
};

// Steers one step toward the point along the town's navigation map.
void move_toward(const HeroStepContext& ctx, Point point, bool attack);

// The id of the bounty worth signing on to, 0 when none. With records_read, the number of
// records (heroes, sites, bounties, participants) it read, for tests and measurements: it
// stays about linear in the mirror's size, whatever the mirror holds.
int32_t choose_bounty(const World& world, const Hero& hero, uint64_t* records_read = nullptr);

// Ticks between two bounty evaluations, and before an unanswered purchase is asked again.
inline constexpr int64_t DecisionTicks = 60;

// What the script keeps between passes; the caller's, starting default.
struct HeroScript {
    int64_t next_evaluation = 0;  // tick of the next bounty evaluation
    // A purchase is asked once and then waits until the mirror shows it (the gear level
    // changes) or a decision period passes, so it never floods the server's command budget.
    bool gear_asked = false;
    int32_t gear_when_asked = 0;
    int64_t next_gear_ask = 0;
};

// One pass of the script.
void bot_hero_step(HeroScript& script, const World& world, int32_t hero_id, HeroCommands& commands);

}  // namespace vh::bot
