// A game run in this process: pacing by real time and speed, the autopilot, the
// local player's hero commands and the run before the first frame.
#include <gtest/gtest.h>

#include "client/local_link.h"
#include "game/rules.h"

namespace vh::client {
namespace {

constexpr uint64_t Seed = 42;

TEST(LocalLinkPacing, TicksFollowRealTimeTimesSpeed) {
    struct Case {
        int32_t speed;
        double dt;
        int updates;
        int64_t ticks;
    } cases[] = {
        {1, 1.0 / 60, 60, 20},  // one tick every third frame, the fraction carried
        {1, 1.0 / 60, 2, 0},
        {1, 1.0 / 60, 3, 1},
        {1, 10.0, 1, 5},        // a long frame counts as 0.25 s
        {64, 10.0, 1, 320},
        {4, 0.05, 10, 40},
        {0, 1.0, 5, 0},         // paused
    };
    for (const Case& c : cases) {
        LocalLink link(Rules{}, Seed, false, "");
        link.set_speed(c.speed);
        for (int i = 0; i < c.updates; ++i) link.update(c.dt);
        EXPECT_EQ(link.world().tick, c.ticks) << "speed " << c.speed << " dt " << c.dt << " x" << c.updates;
    }
}

TEST(LocalLinkPacing, OneUpdateRunsAtMost2000TicksAndCarriesAtMost2000) {
    LocalLink link(Rules{}, Seed, false, "");
    link.set_speed(1000);  // 0.25 s x 20 x 1000 = 5000 ticks owed
    link.update(1.0);
    EXPECT_EQ(link.world().tick, 2000);
    EXPECT_DOUBLE_EQ(link.tick_accumulator(), 2000.0);
    link.update(0.0);
    EXPECT_EQ(link.world().tick, 4000);
    link.update(0.0);
    EXPECT_EQ(link.world().tick, 4000);
    EXPECT_LT(link.tick_accumulator(), 1.0);
}

TEST(LocalLinkPacing, TicksOwedAtOneSpeedAreNotRunAtTheNext) {
    struct Case {
        int32_t from;
        int before;     // updates of 0.25 s at `from` (0: one of 0.04 s)
        int32_t to;
        double dt;      // then updates of dt at `to`
        int after;
        int64_t ticks;  // run by the updates at `to`
    } cases[] = {
        {100000, 1, 1, 1.0 / 60, 1, 0},  // back to 1x: a third of a tick, not a 2000-tick burst
        {100000, 1, 1, 1.0 / 60, 60, 20},
        {1000, 1, 4, 0.05, 1, 4},
        {1, 0, 4, 0.01, 1, 0},              // 0.8 owed at 1x is dropped: 0.8 at 4x, not 1.6
        {100000, 1, 100000, 0.0, 3, 2000},  // no change: one cap carried, then nothing
        {100000, 1, 0, 0.25, 2, 0},
        {16, 1, 16, 0.05, 1, 16},           // the same speed again keeps its pace
    };
    for (const Case& c : cases) {
        LocalLink link(Rules{}, Seed, false, "");
        link.set_speed(c.from);
        for (int i = 0; i < c.before; ++i) link.update(0.25);
        if (c.before == 0) link.update(0.04);  // 0.8 ticks owed
        EXPECT_LE(link.tick_accumulator(), double{LocalLink::MaxTicksPerUpdate});
        const int64_t start = link.world().tick;
        link.set_speed(c.to);
        for (int i = 0; i < c.after; ++i) link.update(c.dt);
        EXPECT_EQ(link.world().tick - start, c.ticks) << c.from << " -> " << c.to << " x" << c.after;
        EXPECT_LE(link.tick_accumulator(), double{LocalLink::MaxTicksPerUpdate});
    }
}

TEST(LocalLinkPacing, PausingDropsTheDebtSoUnpausingReleasesNoBurst) {
    LocalLink link(Rules{}, Seed, false, "");
    link.set_speed(1);
    link.update(0.04);  // 0.8 ticks owed
    EXPECT_EQ(link.world().tick, 0);
    link.set_speed(-3);
    EXPECT_EQ(link.speed(), 0);
    link.update(0.25);
    EXPECT_EQ(link.tick_accumulator(), 0.0);
    link.set_speed(1);
    link.update(0.04);
    EXPECT_EQ(link.world().tick, 0);  // 0.8 again, not 1.6
}

TEST(LocalLinkPacing, AFinishedGameRunsNoMoreTicks) {
    LocalLink link(Rules{}, Seed, false, "");
    link.update(0.25);
    const int64_t before = link.world().tick;
    link.ruler().concede();
    ASSERT_NE(link.world().outcome, Outcome::running);
    link.update(0.25);
    link.update(0.25);
    EXPECT_EQ(link.world().tick, before);
    EXPECT_EQ(link.tick_accumulator(), 0.0);
    link.run_until(before + 100);
    EXPECT_EQ(link.world().tick, before);
}

TEST(LocalLinkRunUntil, RunsToTheTargetAndNeverBack) {
    LocalLink link(Rules{}, Seed, false, "");
    link.run_until(600);
    EXPECT_EQ(link.world().tick, 600);
    link.run_until(100);
    EXPECT_EQ(link.world().tick, 600);
}

TEST(LocalLinkAutopilot, TheScriptedRulerActsOnlyWhenOn) {
    // With the starting treasury the scripted ruler posts bounties or builds in its first pass;
    // without it nobody spends the kingdom's gold.
    LocalLink off(Rules{}, Seed, true, "Ada");
    LocalLink on(Rules{}, Seed, true, "Ada");
    on.set_autopilot(true);
    EXPECT_TRUE(on.autopilot());
    off.run_until(200);
    on.run_until(200);
    EXPECT_TRUE(off.world().board.bounties.empty());
    EXPECT_EQ(off.world().kingdom.markets, 0);
    EXPECT_FALSE(on.world().board.bounties.empty() && on.world().kingdom.markets == 0);
}

TEST(LocalLinkFixedAnswers, ReportsALocalUnpausedGameWithoutStatus) {
    LocalLink link(Rules{}, Seed, false, "");
    EXPECT_TRUE(link.is_local());
    EXPECT_EQ(link.speed(), 1);
    EXPECT_FALSE(link.autopilot());
    EXPECT_FALSE(link.waiting_for_ruler());
    EXPECT_EQ(link.status_text(), "");
}

TEST(LocalHero, AHeroPlayerGetsAPlayerHeroAndItsCommands) {
    LocalLink link(Rules{}, Seed, true, "Ada");
    const int32_t id = link.my_hero_id();
    ASSERT_GT(id, 0);
    const Hero* hero = link.world().find_hero(id);
    ASSERT_NE(hero, nullptr);
    EXPECT_TRUE(hero->player);
    EXPECT_EQ(hero->name, "Ada");

    link.hero().set_input(HeroInput{1000, 0, false});
    EXPECT_EQ(link.world().find_hero(id)->input.dx, 1000);

    // A bounty to sign on to: the game's own answer comes back unchanged.
    int32_t target = 0;
    for (const Site& s : link.world().sites)
        if (s.alive && s.discovered) target = s.id;
    ASSERT_NE(target, 0);
    const int32_t bounty = link.ruler().post_bounty(0, target, 10, false);
    ASSERT_GT(bounty, 0);
    EXPECT_FALSE(link.hero().sign_on(bounty + 100));
    EXPECT_TRUE(link.hero().sign_on(bounty));
    EXPECT_EQ(link.world().find_hero(id)->bounty, bounty);
    link.hero().leave_bounty();
    EXPECT_EQ(link.world().find_hero(id)->bounty, 0);
}

TEST(LocalHero, AnEmptyNameBecomesHero) {
    LocalLink link(Rules{}, Seed, true, "");
    ASSERT_NE(link.world().find_hero(link.my_hero_id()), nullptr);
    EXPECT_EQ(link.world().find_hero(link.my_hero_id())->name, "Hero");
}

TEST(LocalHero, ARulerHasNoHeroAndItsHeroCommandsAreRefused) {
    LocalLink link(Rules{}, Seed, false, "Ada");
    EXPECT_EQ(link.my_hero_id(), 0);
    for (const Hero& h : link.world().heroes) EXPECT_FALSE(h.player);
    link.hero().set_input(HeroInput{1000, 1000, true});
    EXPECT_FALSE(link.hero().sign_on(1));
    EXPECT_FALSE(link.hero().buy_gear());
    link.hero().leave_bounty();
    for (const Hero& h : link.world().heroes) EXPECT_EQ(h.input.dx, 0);
}

TEST(LocalLinkDeterminism, SameSeedSameGame) {
    LocalLink a(Rules{}, 7, true, "A");
    LocalLink b(Rules{}, 7, true, "A");
    a.set_autopilot(true);
    b.set_autopilot(true);
    // Different frame splits of the same real time give the same ticks.
    for (int i = 0; i < 60; ++i) a.update(1.0 / 30);
    b.run_until(a.world().tick);
    EXPECT_EQ(a.world().tick, b.world().tick);
    EXPECT_EQ(a.world().kingdom.treasury, b.world().kingdom.treasury);
    EXPECT_EQ(a.world().log.size(), b.world().log.size());
}

}  // namespace
}  // namespace vh::client
