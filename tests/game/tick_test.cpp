/*
 * Steps small games by hand and checks what the clock, the purse, the outcome and the chronicle
 * look like afterwards. A step does the work of the current tick and then moves the tick on by
 * one; the phases that belong to a second run in steps that start at a multiple of 20. Most tests
 * arrange a situation by writing through GameAccess::world, step just up to or past such a
 * boundary, and read the result back from the same live world. The last two play longer games and
 * check the invariants at intervals.
 */
#include <gtest/gtest.h>

#include <string>

#include "bare_game.h"
#include "world_invariants.h"

namespace vh {
namespace {

// Bare games: no heroes and no lairs, and the beast sleeps far away, so nothing but the
// clock and the purse moves, whatever the other phases do.

TEST(Tick, IncomeIsPaidOnEverySecondStartingWithTickZero) {
    Game game(bare_rules(), 1);
    game.step();
    EXPECT_EQ(game.world().tick, 1);
    // The bare kingdom starts with 300 gold, and the step for tick 0 has already paid 1. The next
    // payment comes in the step that starts at tick 20, which leaves the tick at 21.
    EXPECT_EQ(game.world().kingdom.treasury, 301);
    for (int i = 1; i < 20; ++i) game.step();  // ticks 1 to 19 pay nothing
    EXPECT_EQ(game.world().tick, 20);
    EXPECT_EQ(game.world().kingdom.treasury, 301);
    game.step();
    EXPECT_EQ(game.world().tick, 21);
    EXPECT_EQ(game.world().kingdom.treasury, 302);
}

// Lairs and discovery belong to the second's phases: a spawn that falls due and a hero
// standing on a hidden lair both wait for the step that starts at tick 20.
TEST(Tick, PerSecondPhasesWaitForTheNextSecond) {
    Rules r = bare_rules();
    r.start_lairs = 1;
    r.start_lair_level = 1;  // one guard: the spawn cannot start a raid
    Game game(r, 9);
    World& w = GameAccess::world(game);
    const int32_t scout = game.add_player_hero("Scout");
    // Run first so that tick 0's phases are over before the lair and the scout are arranged; the
    // next ones are then those of tick 20.
    game.step();  // tick 0 is a second of its own

    // The id is copied below because the spawn adds to the sites, which may move them in memory.
    // After the stepping the lair is looked up by id instead of through this reference.
    Site& lair = w.sites[0];
    ASSERT_EQ(lair.kind, SiteKind::lair);
    lair.discovered = false;
    const int32_t lair_id = lair.id;
    lair.next_spawn = 1;  // due from the next step on
    w.find_hero(scout)->pos = lair.pos;
    const size_t sites = w.sites.size();
    const size_t lines = w.log.size();

    for (int i = 1; i < 20; ++i) game.step();
    EXPECT_EQ(w.sites.size(), sites) << "spawned between seconds";
    EXPECT_FALSE(w.find_site(lair_id)->discovered) << "discovered between seconds";
    EXPECT_EQ(w.log.size(), lines);

    game.step();  // the step that starts at tick 20
    EXPECT_EQ(w.sites.size(), sites + 1);
    const Site& found = *w.find_site(lair_id);
    EXPECT_TRUE(found.discovered);
    // The old line count is the index of the first line added since, so this must hold before that
    // line is read. The discovery has to be the first thing told in that step.
    ASSERT_GT(w.log.size(), lines);
    EXPECT_EQ(w.log[lines].text, "Scout discovers a " + found.name + " " +
                                     std::to_string(distance(found.pos, {0, 0}) / 1000) + " tiles from the palace.");
    EXPECT_EQ(w.log[lines].tick, 20);
}

// Income per second is the base plus the markets times their rate: the fourth case gives 2 + 3 x 7
// = 23. Varying both rates, with a base of 0 in the last case, shows that neither is a fixed
// number.
TEST(Tick, MarketsAddToIncome) {
    struct Case {
        int32_t markets;
        int64_t market_income, base_income, per_second;
    };
    const Case cases[] = {{0, 1, 1, 1}, {1, 1, 1, 2}, {4, 1, 1, 5}, {3, 7, 2, 23}, {2, 5, 0, 10}};
    for (const Case& c : cases) {
        Rules r = bare_rules();
        r.market_income = c.market_income;
        r.base_income = c.base_income;
        Game game(r, 1);
        GameAccess::world(game).kingdom.markets = c.markets;
        // Ticks 0 to 59 include three paying ones, 0, 20 and 40, so 23 a second ends at 300 + 69 =
        // 369.
        for (int i = 0; i < 60; ++i) game.step();  // three seconds
        EXPECT_EQ(game.world().kingdom.treasury, 300 + 3 * c.per_second) << c.markets << " markets";
    }
}

// A palace struck below zero must end at exactly 0, so -40 is tried beside 0. The chronicle line
// carries tick 0, the tick being worked on, although the world already stands at 1.
TEST(Tick, FallenPalaceIsADefeatInTheSameSecond) {
    for (int32_t hp : {0, -40}) {
        Game game(bare_rules(), 2);
        GameAccess::world(game).kingdom.palace_hp = hp;
        game.step();
        const World& w = game.world();
        EXPECT_EQ(w.outcome, Outcome::defeat);
        EXPECT_EQ(w.kingdom.palace_hp, 0);
        EXPECT_EQ(w.tick, 1);  // the ending step still counts
        EXPECT_EQ(w.log.back().text, "The palace has fallen. The kingdom is lost.");
        EXPECT_EQ(w.log.back().tick, 0);
    }
}

// The palace falls with the tick at 5. Steps 5 to 19 must leave the game running, and the step
// that starts at tick 20 decides it.
TEST(Tick, OutcomeIsOnlyDecidedOnASecond) {
    Game game(bare_rules(), 2);
    for (int i = 0; i < 5; ++i) game.step();
    GameAccess::world(game).kingdom.palace_hp = 0;
    for (int i = 5; i < 20; ++i) game.step();
    EXPECT_EQ(game.world().outcome, Outcome::running);
    game.step();
    EXPECT_EQ(game.world().outcome, Outcome::defeat);
    EXPECT_EQ(game.world().tick, 21);
    EXPECT_EQ(game.world().log.back().tick, 20);
}

// When beast and palace fall in the same second, defeat wins. The victory case differs from it by
// the palace alone.
TEST(Tick, DeadBeastIsAVictoryUnlessThePalaceFellToo) {
    {
        Game game(bare_rules(), 3);
        World& w = GameAccess::world(game);
        w.find_site(w.objective)->alive = false;
        game.step();
        EXPECT_EQ(w.outcome, Outcome::victory);
        EXPECT_EQ(w.log.back().text, "The beast is dead! The kingdom is saved.");
    }
    {
        Game game(bare_rules(), 3);
        World& w = GameAccess::world(game);
        w.find_site(w.objective)->alive = false;
        w.kingdom.palace_hp = 0;
        game.step();
        EXPECT_EQ(w.outcome, Outcome::defeat);
        EXPECT_EQ(w.log.back().text, "The palace has fallen. The kingdom is lost.");
    }
    {
        Game game(bare_rules(), 3);
        GameAccess::world(game).objective = 999;  // no such site: no victory
        game.step();
        EXPECT_EQ(game.world().outcome, Outcome::running);
    }
}

TEST(Tick, FinishedGameNoLongerChanges) {
    enum class End { defeat, victory, concede };
    for (End end : {End::defeat, End::victory, End::concede}) {
        Game game(Rules{}, 4);
        World& w = GameAccess::world(game);
        // Stops at tick 30, in the middle of a second. A fallen palace or dead beast is noticed in
        // the step for tick 40, which the 20 steps further down include; conceding takes effect at
        // once.
        for (int i = 0; i < 30; ++i) game.step();
        if (end == End::defeat) w.kingdom.palace_hp = 0;
        if (end == End::victory) w.find_site(w.objective)->alive = false;
        if (end == End::concede) game.concede();
        for (int i = 0; i < 20; ++i) game.step();
        ASSERT_NE(w.outcome, Outcome::running);
        const int64_t tick = w.tick;
        const size_t lines = w.log.size();
        const int64_t treasury = w.kingdom.treasury;
        // A copy, because w keeps showing the live world and would otherwise be compared with
        // itself.
        const std::vector<Hero> heroes = w.heroes;
        for (int i = 0; i < 100; ++i) game.step();
        EXPECT_EQ(w.tick, tick);
        EXPECT_EQ(w.log.size(), lines);
        EXPECT_EQ(w.kingdom.treasury, treasury);
        ASSERT_EQ(w.heroes.size(), heroes.size());
        for (size_t i = 0; i < heroes.size(); ++i) EXPECT_EQ(w.heroes[i].pos, heroes[i].pos);
    }
}

// Conceding does not wait for a second: the outcome and its line are there before another step. A
// second call adds no line, and a step afterwards leaves the tick at 3.
TEST(Tick, ConcedeEndsOnceWithALine) {
    Game game(bare_rules(), 5);
    for (int i = 0; i < 3; ++i) game.step();
    game.concede();
    const World& w = game.world();
    EXPECT_EQ(w.outcome, Outcome::conceded);
    EXPECT_EQ(w.log.back().text, "The Crown concedes. The game ends unfinished.");
    EXPECT_EQ(w.log.back().tick, 3);  // a command between steps carries the next step's tick
    const size_t lines = w.log.size();
    game.concede();
    EXPECT_EQ(w.log.size(), lines);
    game.step();
    EXPECT_EQ(w.tick, 3);
}

TEST(Tick, LongRunKeepsTheInvariants) {
    for (uint64_t seed : {1ull, 77ull}) {
        Game game(Rules{}, seed);
        // One watch per game, since it compares the chronicle with what it saw at earlier checks
        // of the same game.
        ChronicleWatch watch;
        for (int i = 0; i < 4000; ++i) {
            game.step();
            // 200 is a multiple of 20, so each check comes right after a step that ran the phases
            // of a second.
            if (i % 200 == 0) {
                ASSERT_TRUE(world_invariants(game.world())) << "tick " << game.world().tick;
                ASSERT_TRUE(watch.check(game.world()));
            }
        }
    }
}

// A ruler that builds, posts and cancels now and then, so that bounties are fought
// over, paid and refunded while the invariants are watched.
TEST(Tick, GameWithABusyRulerKeepsTheInvariants) {
    for (uint64_t seed : {3ull, 6ull}) {
        Game game(Rules{}, seed);
        ChronicleWatch watch;
        int32_t last_posted = 0;
        // 20 minutes of 60 seconds at 20 steps each, 24,000 steps, unless the game is decided
        // earlier.
        for (int i = 0; i < 20 * 60 * 20 && game.world().outcome == Outcome::running; ++i) {
            if (i % 2400 == 0) {
                // Goes round the four building kinds: step 0 asks for kind 0, step 2400 for kind
                // 1, step 9600 for kind 0 again. A refusal does not matter here.
                game.build(i / 2400 % 4);
                for (const Site& s : game.world().sites) {
                    // The first live, discovered site without an open bounty gets the post, one at
                    // most each round.
                    if (!s.alive || !s.discovered || !game.world().board.open_on(s.id).empty()) continue;
                    last_posted = game.post_bounty(s.kind == SiteKind::lair ? 1 : 0, s.id, 60, s.kind == SiteKind::beast);
                    break;
                }
                // Every third round. It usually withdraws the bounty just posted, but when no site
                // qualified the id is from an earlier round. The test for a positive id skips a
                // post that returned none.
                if (i % 7200 == 0 && last_posted > 0) game.cancel_bounty(last_posted);
            }
            game.step();
            if (i % 500 == 0) {
                ASSERT_TRUE(world_invariants(game.world())) << "seed " << seed << " tick " << game.world().tick;
                ASSERT_TRUE(watch.check(game.world()));
            }
        }
        // Without a bounty on the board the run would have proved nothing about paying and
        // refunding.
        EXPECT_FALSE(game.world().board.bounties.empty());
    }
}

}  // namespace
}  // namespace vh
