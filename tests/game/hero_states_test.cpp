/*
 * Puts one hero through single calls of update and checks the state, position, target and log line
 * that come out. Most tests set the hero's fields and the tick by hand, then call update with a
 * flag that says whether a new game second begins; some rules act on any tick, others only on a
 * new second. Hero and world live on from case to case within a test, so a case has to reset
 * whatever it relies on. The last test plays whole games instead and checks limits that must hold
 * after each step.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "hero_fixture.h"
#include "world_invariants.h"

namespace vh {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

class HeroStateTest : public HeroTest {};

// ---- The order of one hero's update ----

TEST_F(HeroStateTest, DeadHeroOnlyWaitsForItsRespawn) {
    Hero& h = hero();
    h.state = HeroState::dead;
    h.hp = 0;
    h.pos = Point{50000, 0};
    // One tick short of the respawn: the first update must leave the hero dead, and the second
    // runs on respawn_at itself, the tick on which it has to come back.
    h.respawn_at = w.tick + 1;
    h.hunger = 50;
    h.gold = 7;
    w.rules.hunger_seconds = 1;  // would grow on every second if anything else ran
    update(h, true);
    EXPECT_EQ(h.state, HeroState::dead);
    EXPECT_EQ(h.hunger, 50);

    w.tick = h.respawn_at;
    update(h, true);
    EXPECT_EQ(h.state, HeroState::idle);
    EXPECT_EQ(h.state_since, w.tick);
    EXPECT_EQ(h.hp, h.max_hp);
    EXPECT_EQ(h.pos, w.kingdom.palace);
    // Reviving refills the hit points but not the stomach. Hunger is due on this new second too,
    // so an unchanged 50 shows that the reviving update ends before needs grow.
    EXPECT_EQ(h.hunger, 50);
    EXPECT_EQ(h.gold, 7);
    EXPECT_THAT(lines(), ElementsAre("Aldric is back on their feet at the palace."));
}

// The bounty is checked before the state is handled and without waiting for a new second, hence
// the false passed to update. A waiting hero has nothing left to wait for and becomes idle; a
// traveller keeps its target and walks on.
TEST_F(HeroStateTest, ABountyThatIsNoLongerOpenIsDroppedFirst) {
    const int32_t group = add_group({50000, 0});
    const int32_t id = post(group, 100);
    struct Case {
        const char* what;
        bool player;
        HeroState state;
        HeroState after;
    };
    const Case cases[] = {
        {"waiting", false, HeroState::waiting, HeroState::idle},
        {"travelling", false, HeroState::travelling, HeroState::travelling},
        {"a player's hero", true, HeroState::idle, HeroState::idle},
    };
    for (const Case& c : cases) {
        Hero& h = hero();
        h.player = c.player;
        h.state = c.state;
        h.bounty = id;
        // The traveller needs a living target, or the lost-target rule would send it home and hide
        // the effect of the dropped bounty.
        h.target = c.state == HeroState::travelling ? group : 0;
        w.board.find(id)->status = BountyStatus::completed;
        update(h, false);
        EXPECT_EQ(h.bounty, 0) << c.what;
        EXPECT_EQ(h.state, c.after) << c.what;
    }
    // A bounty that does not exist at all.
    hero().bounty = 99;
    update(hero(), false);
    EXPECT_EQ(hero().bounty, 0);
}

TEST_F(HeroStateTest, LostTargetSendsTheHeroHomeAndItStepsInTheSameTick) {
    const int32_t group = add_group({50000, 0});
    site(group).alive = false;
    struct Case {
        Point from;
        HeroState after;
        Point pos;
    };
    // A step is 150 units, and the hero rests within 2000 of the palace. From 10000 it reaches
    // 9850 and goes on returning; from 2100 it reaches 1950 and rests at once; at 1500 it is
    // already near enough, so it takes no step.
    const Case cases[] = {
        {{10000, 0}, HeroState::returning, {9850, 0}},
        {{2100, 0}, HeroState::resting, {1950, 0}},  // arrives with that first step
        {{1500, 0}, HeroState::resting, {1500, 0}},  // already at the palace
    };
    for (const Case& c : cases) {
        Hero& h = hero();
        h.state = HeroState::travelling;
        h.target = group;
        h.pos = c.from;
        update(h, false);
        EXPECT_EQ(h.state, c.after) << c.from.x;
        EXPECT_EQ(h.target, 0);
        EXPECT_EQ(h.pos, c.pos) << c.from.x;
    }
}

// Hunger starts one below the limit of 95, so the hero turns back in this update only if growth
// comes first. With the order reversed it would end at hunger 95 but still travelling.
TEST_F(HeroStateTest, NeedsGrowBeforeTheStateIsJudged) {
    add_group({50000, 0});
    Hero& h = hero();
    h.state = HeroState::travelling;
    h.target = 100;
    h.pos = Point{30000, 0};
    h.hunger = 94;
    // Hunger is due when the second number plus the hero's id divides by hunger_seconds, here 8 +
    // 1 = 9. Changing the tick or the hero means changing this value too.
    w.rules.hunger_seconds = 9;
    w.tick = 160;  // 160 / 20 + 1 = 9: a hunger second for hero 1
    update(h, true);
    EXPECT_EQ(h.hunger, 95);
    EXPECT_EQ(h.state, HeroState::returning);
    EXPECT_THAT(lines(), ElementsAre("Aldric is too hungry to go on, and heads home."));
}

// ---- Travelling and fighting ----

TEST_F(HeroStateTest, EngagesWithinReachLessTwoHundredFifty) {
    struct Case {
        SiteKind kind;
        int32_t d;
        HeroState before, after;
        bool moves;
    };
    // The last distance that allows a fight is 1250, 2750 or 4750, which puts the reaches at 1500,
    // 3000 and 5000. The same limit binds a hero already fighting: one unit beyond it, the hero
    // goes back to travelling and takes its step in that very tick.
    const Case cases[] = {
        {SiteKind::group, 1250, HeroState::travelling, HeroState::fighting, false},
        {SiteKind::group, 1251, HeroState::travelling, HeroState::travelling, true},
        {SiteKind::group, 1250, HeroState::fighting, HeroState::fighting, false},
        {SiteKind::group, 1251, HeroState::fighting, HeroState::travelling, true},
        {SiteKind::lair, 2750, HeroState::travelling, HeroState::fighting, false},
        {SiteKind::lair, 2751, HeroState::travelling, HeroState::travelling, true},
        {SiteKind::beast, 4750, HeroState::travelling, HeroState::fighting, false},
        {SiteKind::beast, 4751, HeroState::travelling, HeroState::travelling, true},
    };
    for (const Case& c : cases) {
        w.sites.clear();
        const int32_t id = add_site(c.kind, "Foe", {30000 + c.d, 0}, 60, 5);
        Hero& h = hero();
        h.pos = Point{30000, 0};
        h.state = c.before;
        h.target = id;
        // A marker value: if 5 survives the update, the state time was left alone, as it must be
        // when a fight falls back into travelling.
        h.state_since = 5;
        update(h, false);
        EXPECT_EQ(h.state, c.after) << static_cast<int>(c.kind) << " at " << c.d;
        EXPECT_EQ(h.pos, (Point{c.moves ? 30150 : 30000, 0})) << static_cast<int>(c.kind) << " at " << c.d;
        // Only the step from travelling into a fight starts a new state time.
        const bool engaged_now = c.before == HeroState::travelling && c.after == HeroState::fighting;
        EXPECT_EQ(h.state_since, engaged_now ? w.tick : 5) << static_cast<int>(c.kind) << " at " << c.d;
    }
}

TEST_F(HeroStateTest, HeroWithoutBountyGivesUpWhenTooHungryOrTired) {
    struct Case {
        int32_t hunger, fatigue;
        bool has_bounty;
        bool new_second;
        const char* line;  // null: goes on
    };
    // Giving up takes hunger or fatigue of at least 95, a new second and no bounty. Hunger is
    // judged first, so with both at 95 the line speaks of hunger.
    const Case cases[] = {
        {95, 0, false, true, "Aldric is too hungry to go on, and heads home."},
        {0, 95, false, true, "Aldric is too tired to go on, and heads home."},
        {95, 95, false, true, "Aldric is too hungry to go on, and heads home."},
        {95, 0, false, false, nullptr},  // only on a new second
        {95, 95, true, true, nullptr},   // a hero with a bounty never gives up this way
        {94, 94, false, true, nullptr},
    };
    const int32_t group = add_group({50000, 0});
    const int32_t bounty = post(group, 100);
    for (const Case& c : cases) {
        Hero& h = hero();
        h.state = HeroState::travelling;
        h.target = group;
        h.pos = Point{30000, 0};
        h.hunger = c.hunger;
        h.fatigue = c.fatigue;
        h.bounty = c.has_bounty ? bounty : 0;
        update(h, c.new_second);
        if (c.line) {
            EXPECT_EQ(h.state, HeroState::returning) << c.hunger << " " << c.fatigue;
            EXPECT_EQ(h.target, 0);
            // Earlier cases logged their own lines, yet exactly one is expected, so lines() must
            // return just what was added since it was last read.
            EXPECT_THAT(lines(), ElementsAre(c.line));
        } else {
            EXPECT_EQ(h.state, HeroState::travelling) << c.hunger << " " << c.fatigue;
            EXPECT_THAT(lines(), IsEmpty());
        }
    }
}

TEST_F(HeroStateTest, FightingHeroRetreatsByItsNerve) {
    // The comparison is strict. At nerve 50 the right side is 50 x 100 = 5000: 25 hit points make
    // 5000 and the hero stays, 24 make 4800 and it retreats. More nerve lowers the limit, from 40
    // at nerve 20 to 10 at nerve 80.
    struct Case {
        int32_t nerve, hp;
        bool retreats;
    };
    // hp x 200 < (100 - nerve) x max_hp, with max_hp 100.
    const Case cases[] = {{50, 25, false}, {50, 24, true}, {20, 40, false},
                          {20, 39, true},  {80, 10, false}, {80, 9, true}};
    const int32_t group = add_group({30000, 0});
    const int32_t bounty = post(group, 100);
    for (const Case& c : cases) {
        Hero& h = hero();
        h.state = HeroState::fighting;
        h.target = group;
        h.pos = Point{30000, 0};
        h.bounty = bounty;
        h.traits.nerve = c.nerve;
        h.hp = c.hp;
        update(h, false);
        EXPECT_EQ(h.state, HeroState::fighting) << "never between seconds";
        update(h, true);
        if (c.retreats) {
            EXPECT_EQ(h.state, HeroState::returning) << c.nerve << " " << c.hp;
            EXPECT_EQ(h.bounty, bounty) << "keeps its bounty";
            EXPECT_THAT(lines(), ElementsAre("Aldric is badly hurt and retreats from Wolf pack."));
        } else {
            EXPECT_EQ(h.state, HeroState::fighting) << c.nerve << " " << c.hp;
            EXPECT_THAT(lines(), IsEmpty());
        }
    }
}

// ---- Going home ----

TEST_F(HeroStateTest, ReturningHeroRestsOnceWithinTwoTilesOfThePalace) {
    struct Case {
        Point from;
        HeroState after;
    };
    // Distance is judged after the step: 2150 becomes 2000, still within the limit, while 2151
    // becomes 2001 and the hero has to walk on.
    for (Case c : {Case{{2150, 0}, HeroState::resting}, Case{{2151, 0}, HeroState::returning}}) {
        Hero& h = hero();
        h.state = HeroState::returning;
        h.pos = c.from;
        update(h, false);
        EXPECT_EQ(h.pos, (Point{c.from.x - 150, 0}));
        EXPECT_EQ(h.state, c.after) << c.from.x;
    }
}

// ---- Exploring ----

class ExploringTest : public HeroStateTest {
protected:
    // Tests also call this between cases to put the hero back on the road. Hunger, fatigue, hit
    // points, bounty and target are not restored, so a case that depends on them must set them
    // itself.
    void SetUp() override {
        Hero& h = hero();
        h.state = HeroState::exploring;
        h.pos = Point{30000, 0};
        h.destination = Point{60000, 0};
    }
};

TEST_F(ExploringTest, WalksEveryTickAndTurnsHomeWhenWornOrHurt) {
    update(hero(), false);
    EXPECT_EQ(hero().pos, (Point{30150, 0}));
    EXPECT_EQ(hero().state, HeroState::exploring);

    struct Case {
        int32_t hunger, fatigue, hp;
        bool home;
    };
    // An explorer turns home at hunger or fatigue 90, sooner than the 95 a traveller bears, or
    // with less than half its hit points: 49 of 100 is too few, 50 is enough.
    const Case cases[] = {{90, 0, 100, true}, {0, 90, 100, true}, {89, 89, 100, false},
                          {0, 0, 49, true},   {0, 0, 50, false}};
    for (const Case& c : cases) {
        SetUp();
        Hero& h = hero();
        h.hunger = c.hunger;
        h.fatigue = c.fatigue;
        h.hp = c.hp;
        update(h, true);
        EXPECT_EQ(h.state, c.home ? HeroState::returning : HeroState::exploring)
            << c.hunger << " " << c.fatigue << " " << c.hp;
    }
}

TEST_F(ExploringTest, HearsOfABountyAndWaitsWhereItStands) {
    const int32_t group = add_group({45000, 0});
    const int32_t id = post(group, 300);
    // The step comes before the news: the hero walks to 30150, then signs on and waits there. It
    // does not set out for the group in the same update.
    update(hero(), true);
    EXPECT_EQ(hero().state, HeroState::waiting);
    EXPECT_EQ(hero().bounty, id);
    EXPECT_EQ(hero().pos, (Point{30150, 0}));
    EXPECT_THAT(lines(), ElementsAre("Aldric hears of 'Slay Wolf pack' and signs on."));
}

TEST_F(ExploringTest, HuntsWithinTheDiscoveryRadius) {
    const int32_t beyond = add_group({44151, 0});  // 14001 from where the hero stands after its step
    site(beyond).loot = 100;
    update(hero(), true);
    EXPECT_EQ(hero().state, HeroState::exploring);

    site(beyond).pos = Point{44300, 0};  // 14000 from (30300, 0)
    update(hero(), true);
    EXPECT_EQ(hero().state, HeroState::travelling);
    EXPECT_EQ(hero().target, beyond);
    EXPECT_THAT(lines(), ElementsAre("Aldric goes hunting Wolf pack for its loot."));
}

TEST_F(ExploringTest, TurnsHomeWithNothingFoundNearItsDestination) {
    struct Case {
        int32_t x;  // after the step, the hero is 1000 or 1001 short of its destination
        HeroState after;
    };
    // A hero within 1000 of its destination counts as arrived: 58850 + 150 = 59000 is just close
    // enough, 58999 is not.
    for (Case c : {Case{58850, HeroState::returning}, Case{58849, HeroState::exploring}}) {
        SetUp();
        hero().pos = Point{c.x, 0};
        update(hero(), true);
        EXPECT_EQ(hero().state, c.after) << c.x;
    }
}

// ---- Eating, sleeping and carousing ----

class ActivityTest : public HeroStateTest {
protected:
    // Runs the hero tick by tick, with a new second every 20 ticks.
    void run(int ticks) {
        // The tick rises after the update, so run(n) covers the current tick and the n - 1 after
        // it.
        for (int i = 0; i < ticks; ++i) {
            update(hero(), w.tick % 20 == 0);
            ++w.tick;
        }
    }
    void start(HeroState activity, Point spot, int64_t seconds) {
        Hero& h = hero();
        h.state = activity;
        h.state_since = w.tick;
        h.destination = spot;
        h.busy_until = w.tick + seconds * 20;
    }
};

TEST_F(ActivityTest, TheWalkToTheSpotDoesNotShortenTheActivity) {
    ASSERT_EQ(w.tick % 20, 0);
    const int64_t t0 = w.tick;
    hero().hunger = 80;
    start(HeroState::eating, {6500, 0}, 8);  // 40 ticks of walking, then 160 of eating
    run(40);
    EXPECT_EQ(hero().pos, (Point{6000, 0}));
    // Each of the 40 walking ticks pushes the end back by one, from t0 + 160 to t0 + 200. The hero
    // stops 500 short of the spot, which is near enough to start eating.
    EXPECT_EQ(hero().busy_until, t0 + 200);
    run(160);  // up to tick t0 + 199
    EXPECT_EQ(hero().state, HeroState::eating);
    run(1);
    EXPECT_EQ(hero().state, HeroState::idle);
    EXPECT_EQ(hero().state_since, t0 + 200);
    EXPECT_EQ(hero().hunger, 0);
}

TEST_F(ActivityTest, SleepHealsAndRestsEverySecondAtTheSpot) {
    struct Case {
        int32_t sleep_seconds, fatigue_after;
    };
    // max(1, 100 / max(1, sleep_seconds)) a second, from 80.
    for (Case c : {Case{60, 79}, Case{20, 75}, Case{200, 79}, Case{0, 0}}) {
        // Both max calls matter: 100 / 200 is 0 and is raised to 1, so long sleep still rests the
        // hero; 0 seconds counts as 1, which avoids a division by zero and yields 100. That
        // exceeds the 80 there is, and fatigue stops at 0.
        w.rules.sleep_seconds = c.sleep_seconds;
        Hero& h = hero();
        h.hp = 50;
        h.fatigue = 80;
        start(HeroState::sleeping, h.pos, 60);
        update(h, false);
        EXPECT_EQ(h.hp, 50);
        update(h, true);
        EXPECT_EQ(h.hp, 56) << c.sleep_seconds;
        EXPECT_EQ(h.fatigue, c.fatigue_after) << c.sleep_seconds;
        EXPECT_EQ(h.state, HeroState::sleeping);
    }
}

TEST_F(ActivityTest, EachActivityMeetsItsNeedWhenItEnds) {
    struct Case {
        HeroState activity;
        bool scraps;
        int32_t before, after;
    };
    // Scraps bring hunger down to 40 but never up to it: 70 becomes 40, while 30 stays 30. The
    // other endings take the need to 0.
    const Case cases[] = {
        {HeroState::eating, false, 70, 0},   {HeroState::eating, true, 70, 40},
        {HeroState::eating, true, 30, 30},   {HeroState::sleeping, false, 70, 0},
        {HeroState::carousing, false, 70, 0},
    };
    for (const Case& c : cases) {
        Hero& h = hero();
        h.hunger = h.fatigue = h.boredom = c.before;
        h.scraps = c.scraps;
        start(c.activity, h.pos, 0);
        h.busy_until = w.tick + 1;
        update(h, true);
        EXPECT_EQ(h.state, c.activity) << "not before busy_until";
        // The end now lies two ticks after the start, and the clock moves there too, so the next
        // update runs exactly on busy_until.
        ++h.busy_until;
        w.tick += 2;
        update(h, true);
        EXPECT_EQ(h.state, HeroState::idle);
        const int32_t need = c.activity == HeroState::eating     ? h.hunger
                             : c.activity == HeroState::sleeping ? h.fatigue
                                                                 : h.boredom;
        EXPECT_EQ(need, c.after) << static_cast<int>(c.activity) << " scraps " << c.scraps;
    }
}

TEST_F(ActivityTest, MonstersInTownCallHeroesAwayOnTheWayOrAtTheSpot) {
    const int32_t group = add_group({8000, 0});
    // At the first spot the hero is already carousing; the second lies 6000 the other way, so it
    // is still walking when the group calls it. Either way it answers on a new second, not between
    // seconds.
    for (Point spot : {Point{0, 0}, Point{-6000, 0}}) {
        Hero& h = hero();
        h.pos = Point{0, 0};
        h.target = 0;
        start(HeroState::carousing, spot, 25);
        update(h, false);
        EXPECT_EQ(h.state, HeroState::carousing);
        update(h, true);
        EXPECT_EQ(h.state, HeroState::travelling) << spot.x;
        EXPECT_EQ(h.target, group);
    }
}

// ---- Whole games ----

TEST(HeroLives, ComputerHeroesWalkTheTownWithoutEnteringWallsAndMeetTheirNeeds) {
    for (uint64_t seed : {3u, 99u}) {
        Game game(Rules{}, seed);
        ChronicleWatch watch;
        bool ate_in_tavern = false;
        // 24000 steps, or 20 minutes of play at 20 ticks a second.
        for (int i = 0; i < 20 * 60 * 20; ++i) {
            game.step();
            const NavMap& nav = GameAccess::nav(game);
            for (const Hero& h : game.world().heroes) {
                // ASSERT ends the test at the first failure; EXPECT would repeat the message on
                // each step that a hero spends inside a wall.
                ASSERT_FALSE(nav.blocked(h.pos)) << h.name << " in a wall at " << h.pos.x << ", " << h.pos.y;
                ASSERT_GE(h.hunger, 0);
                ASSERT_LE(h.hunger, 100);
                ASSERT_GE(h.gold, 0);
                const Building* b = nav.building_at(h.pos);
                if (h.state == HeroState::eating && b && b->kind == Building::Kind::tavern) ate_in_tavern = true;
            }
            if (i % 1200 == 0) {
                ASSERT_TRUE(world_invariants(game.world()));
                ASSERT_TRUE(watch.check(game.world()));
            }
        }
        EXPECT_TRUE(ate_in_tavern) << "seed " << seed;
    }
}

}  // namespace
}  // namespace vh
