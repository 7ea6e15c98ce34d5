#pragma once
// A ruler that plays by fixed rules: bounties on raiders, the beast and the weakest known
// lairs, and a fixed build order. It only reads a world and acts through the ruler's
// commands, so it drives a local game and a network mirror alike.

#include <array>
#include <cstdint>

#include "game/commands.h"
#include "game/world.h"

namespace vh {

class ScriptedRuler {
public:
    struct BuildStep {
        BuildingKind kind;
        int32_t target;  // markets, smithy level, walls or guilds wanted
    };
    // Worked through in order; a row that cannot be afforded holds up the rows after it.
    static constexpr std::array<BuildStep, 12> build_order = {{
        {BuildingKind::market, 1},
        {BuildingKind::smithy, 2},
        {BuildingKind::guild, 1},
        {BuildingKind::market, 2},
        {BuildingKind::smithy, 3},
        {BuildingKind::walls, 1},
        {BuildingKind::guild, 2},
        {BuildingKind::market, 3},
        {BuildingKind::smithy, 4},
        {BuildingKind::walls, 2},
        {BuildingKind::guild, 3},
        {BuildingKind::walls, 4},
    }};

    // One decision pass when one is due (at most once every 100 ticks of the world).
    void update(const World& world, RulerCommands& commands);

    // Records of the world (sites, bounties, heroes) that the last decision pass read, for
    // tests and measurements: a pass on a mirror costs about linear time in the mirror's
    // size, whatever the mirror holds.
    uint64_t records_read() const { return records_read_; }

private:
    static bool post_bounties(const World& world, RulerCommands& commands, uint64_t& read);

    int64_t next_tick_ = 0;
    uint64_t records_read_ = 0;
};

}  // namespace vh
