// Whole games from several seeds under the scripted ruler, with the world's invariants
// checked after every game second until the game is decided.

#include <gtest/gtest.h>

#include <string>

#include "game/game.h"
#include "game/scripted_ruler.h"
#include "world_hash.h"
#include "world_invariants.h"

namespace vh {
namespace {

constexpr int64_t TickLimit = 400000;

// Hit points settle at the end of every second: nobody alive is left at 0 or below,
// and nothing is above its maximum.
testing::AssertionResult settled(const World& w) {
    for (const Hero& h : w.heroes) {
        if (h.state != HeroState::dead && h.hp <= 0) return testing::AssertionFailure() << h.name << " alive at hp " << h.hp;
        if (h.state == HeroState::dead && h.hp != 0) return testing::AssertionFailure() << h.name << " dead at hp " << h.hp;
        if (h.hp > h.max_hp) return testing::AssertionFailure() << h.name << " above its maximum";
    }
    for (const Site& s : w.sites) {
        if (s.alive && s.hp <= 0) return testing::AssertionFailure() << s.name << " alive at hp " << s.hp;
        if (s.hp > s.max_hp) return testing::AssertionFailure() << s.name << " above its maximum";
    }
    if (w.kingdom.palace_hp > w.kingdom.palace_max_hp) return testing::AssertionFailure() << "palace above its maximum";
    return testing::AssertionSuccess();
}

class Soak : public testing::TestWithParam<uint64_t> {};

TEST_P(Soak, PlaysToAnOutcomeKeepingEveryInvariant) {
    Game game(Rules{}, GetParam());
    ScriptedRuler ruler;
    ChronicleWatch watch;
    size_t lines = 0;
    std::string last_line;
    while (game.world().outcome == Outcome::running && game.world().tick < TickLimit) {
        ruler.update(game.world(), game);
        game.step();
        const World& w = game.world();
        if (w.tick % 20 != 1) continue;  // just after a second's combat and deaths
        ASSERT_TRUE(world_invariants(w)) << "tick " << w.tick;
        ASSERT_TRUE(settled(w)) << "tick " << w.tick;
        // Cheap every second: the chronicle did not shrink and its last known line stands;
        // the full comparison runs now and then.
        ASSERT_GE(w.log.size(), lines);
        if (lines > 0) {
            ASSERT_EQ(w.log[lines - 1].text, last_line) << "tick " << w.tick;
        }
        lines = w.log.size();
        last_line = w.log.back().text;
        if (w.tick % 10000 == 1) {
            ASSERT_TRUE(watch.check(w)) << "tick " << w.tick;
        }
    }
    const World& w = game.world();
    ASSERT_NE(w.outcome, Outcome::running) << "undecided after " << w.tick << " ticks";
    EXPECT_TRUE(watch.check(w));
    EXPECT_TRUE(world_invariants(w));
    EXPECT_GE(w.kingdom.palace_hp, 0);
    if (w.outcome == Outcome::victory) {
        EXPECT_EQ(w.log.back().text, "The beast is dead! The kingdom is saved.");
    } else {
        EXPECT_EQ(w.log.back().text, "The palace has fallen. The kingdom is lost.");
    }

    // A decided game stands still.
    const uint64_t end = world_hash(w);
    for (int i = 0; i < 40; ++i) {
        ruler.update(game.world(), game);
        game.step();
    }
    EXPECT_EQ(world_hash(game.world()), end);
}

// Seeds that end in victory late, in defeat late and in defeat early.
INSTANTIATE_TEST_SUITE_P(Seeds, Soak, testing::Values(uint64_t{4}, uint64_t{1}, uint64_t{6}, uint64_t{9}));

}  // namespace
}  // namespace vh
