// Same settings, seed and commands at the same ticks: the same game, draw for draw.

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <vector>

#include "game/game.h"
#include "game/scripted_ruler.h"
#include "world_hash.h"
#include "world_invariants.h"

namespace vh {
namespace {

constexpr int64_t TickLimit = 400000;  // far beyond the beast's march; every game ends before

// A player's hero and a few ruler commands on top of the scripted ruler, at fixed ticks.
struct Command {
    int64_t tick;
    std::function<void(Game&)> run;
};

const std::vector<Command>& script() {
    constexpr int32_t pat = 5;  // after the four starting heroes
    static const std::vector<Command> commands = {
        {0, [](Game& g) { g.add_player_hero("Pat"); }},
        {20, [](Game& g) { g.set_input(pat, HeroInput{3, 1, false}); }},
        {400, [](Game& g) { g.set_input(pat, HeroInput{0, 1, true}); }},  // held at the north edge from tick 1300
        {2000, [](Game& g) { g.sign_on(pat, 1); }},
        {3000, [](Game& g) { g.set_input(pat, HeroInput{-2, -5, true}); }},
        {6000, [](Game& g) { g.set_input(pat, HeroInput{0, 0, false}); }},
        {6020, [](Game& g) { g.buy_gear(pat); }},
        {9000, [](Game& g) { g.leave_bounty(pat); }},
        {12000, [](Game& g) { g.set_input(pat, HeroInput{1, -1, true}); }},
        {14000, [](Game& g) { g.set_input(pat, HeroInput{0, 0, true}); }},
        {20000, [](Game& g) { g.cancel_bounty(3); }},
        {30000, [](Game& g) { g.build(static_cast<int32_t>(BuildingKind::walls)); }},
    };
    return commands;
}

// One game with its own scripted ruler, fed the script.
class ScriptedGame {
public:
    explicit ScriptedGame(uint64_t seed) : game_(Rules{}, seed) {}

    void step() {
        const int64_t tick = game_.world().tick;
        ruler_.update(game_.world(), game_);
        while (next_ < script().size() && script()[next_].tick == tick) script()[next_++].run(game_);
        game_.step();
    }
    bool running() const { return game_.world().outcome == Outcome::running && game_.world().tick < TickLimit; }
    const World& world() const { return game_.world(); }

private:
    Game game_;
    ScriptedRuler ruler_;
    size_t next_ = 0;
};

// Recorded from a complete game of the script above (seed 2). A change here means the
// simulation's behaviour or its order of draws changed: if that was intended, take the
// new value from the failure message.
constexpr uint64_t GoldenSeed = 2;
constexpr uint64_t GoldenHash = 0xdb5315d83ef9343c;  // victory at tick 134341

TEST(Determinism, SameSeedAndCommandsGiveTheSameGameToTheEnd) {
    ScriptedGame a(GoldenSeed);
    ScriptedGame b(GoldenSeed);
    ASSERT_EQ(world_hash(a.world()), world_hash(b.world()));
    while (a.running()) {
        a.step();
        b.step();
        if (a.world().tick % 1000 == 0) {
            ASSERT_EQ(world_hash(a.world()), world_hash(b.world())) << "diverged by tick " << a.world().tick;
        }
    }
    EXPECT_NE(a.world().outcome, Outcome::running) << "no outcome within " << TickLimit << " ticks";
    EXPECT_EQ(b.world().outcome, a.world().outcome);
    EXPECT_EQ(world_hash(b.world()), world_hash(a.world()));
    EXPECT_TRUE(world_invariants(a.world()));
    EXPECT_EQ(world_hash(a.world()), GoldenHash)
        << "game of seed " << GoldenSeed << " ended " << outcome_name(a.world().outcome) << " at tick "
        << a.world().tick << "; hash 0x" << std::hex << world_hash(a.world());
}

TEST(Determinism, ADifferentSeedDiverges) {
    ScriptedGame a(GoldenSeed);
    ScriptedGame b(GoldenSeed + 1);
    for (int i = 0; i < 1000; ++i) {
        a.step();
        b.step();
    }
    EXPECT_NE(world_hash(a.world()), world_hash(b.world()));
}

TEST(Determinism, TheHashSeesEveryKindOfChange) {
    ScriptedGame a(GoldenSeed);
    for (int i = 0; i < 200; ++i) a.step();
    const World base = a.world();
    const uint64_t h = world_hash(base);
    const std::vector<std::function<void(World&)>> changes = {
        [](World& w) { ++w.tick; },
        [](World& w) { ++w.kingdom.treasury; },
        [](World& w) { ++w.heroes.back().pos.y; },
        [](World& w) { w.heroes[0].scraps = !w.heroes[0].scraps; },
        [](World& w) { ++w.sites.back().next_spawn; },
        [](World& w) { w.sites[0].name += "x"; },
        [](World& w) { ++w.board.next_id; },
        [](World& w) { w.log.back().text += "."; },
        [](World& w) { w.log.push_back(LogEntry{w.tick, ""}); },
    };
    for (size_t i = 0; i < changes.size(); ++i) {
        World w = base;
        changes[i](w);
        EXPECT_NE(world_hash(w), h) << "change " << i;
    }
}

}  // namespace
}  // namespace vh
