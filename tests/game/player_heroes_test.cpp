/*
 * Drives a player-run hero through the game's commands (input, sign on, leave, buy gear) and
 * checks the resulting position, target, health, bounty and chronicle lines. Most tests set the
 * hero's fields directly, give an input, run one or more updates and compare exact numbers, so a
 * change in speed, reach or price shows up here. The fixture's lines() hands over what was written
 * since its last call, so a bare call to it discards earlier lines before a check. The last test
 * instead runs a whole game with two players beside the computer heroes.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <limits>

#include "hero_fixture.h"
#include "world_invariants.h"

namespace vh {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// The lowest value has no positive counterpart in 32 bits, so code that negates an input or takes
// its absolute value must widen it first.
constexpr int32_t MinInt32 = std::numeric_limits<int32_t>::min();
constexpr int32_t MaxInt32 = std::numeric_limits<int32_t>::max();

// Hero 1 is a computer-run hero; the player's hero is added by the game.
class PlayerTest : public HeroTest {
protected:
    void SetUp() override {
        // Adding the hero writes a joining line to the chronicle; the call to lines() below
        // discards it, so tests that compare lines see just their own.
        player = game.add_player_hero("Mira");
        lines();
    }
    // Looks the hero up by id on each call, so tests need not hold a reference across a game step
    // or the adding of another hero.
    Hero& me() { return hero(player); }
    int32_t player = 0;
};

// ---- Walking by input ----

TEST_F(PlayerTest, OnlyTheDirectionOfTheInputCounts) {
    // A tick moves 150 in the input's direction, scaled by its whole-number length: (3, 4) has
    // length 5, giving 150 * 3 / 5 = 90 and 150 * 4 / 5 = 120. With both axes at the minimum the
    // squares sum to 2^63, one more than a signed 64-bit value holds; 150 * 2^31 / 3037000499 is
    // 106.07, cut to 106.
    struct Case {
        int32_t dx, dy;
        Point moved;
    };
    const Case cases[] = {
        {3, 4, {90, 120}},
        {300, 400, {90, 120}},
        {-5, 0, {-150, 0}},
        {0, 0, {0, 0}},
        // Extreme values from the network: the length is computed without overflow.
        {MinInt32, 0, {-150, 0}},
        {MinInt32, MinInt32, {-106, -106}},  // length 3037000499
        {MaxInt32, MaxInt32, {106, 106}},    // length 3037000498
        {MinInt32, MaxInt32, {-106, 106}},
        {MaxInt32, MinInt32, {106, -106}},
    };
    for (const Case& c : cases) {
        Hero& h = me();
        // Starting again from the origin makes the expected point equal to one tick's movement.
        h.pos = Point{0, 0};
        game.set_input(player, HeroInput{c.dx, c.dy, false});
        update(h, false);
        EXPECT_EQ(h.pos, c.moved) << c.dx << ", " << c.dy;
    }
}

TEST_F(PlayerTest, TheInputStaysInForceUntilChanged) {
    // The input is set once for three updates: 3 * 150 = 450. It is also kept as given, so dy
    // still reads 7 afterwards and is not replaced by a scaled value.
    game.set_input(player, HeroInput{0, 7, false});
    for (int i = 0; i < 3; ++i) update(me(), false);
    EXPECT_EQ(me().pos, (Point{0, 450}));
    EXPECT_EQ(me().input.dy, 7);
}

TEST_F(PlayerTest, WallsSlideTheHeroThroughTheRealTown) {
    game.step();  // builds the town's map
    // The smithy's +x wall stands at x = -11000 with its door at |y| < 500;
    // walking west at y = 2000 runs into it: its band begins 450 out.
    Hero& h = me();
    h.pos = Point{0, 2000};
    game.set_input(player, HeroInput{-1, 0, false});
    // From x = 0 the hero needs 70 ticks to reach -10500; the other 30 press against the wall. The
    // next step would end at -10650, inside the band that begins at -10550, so that axis is
    // refused whole and the hero is not moved flush to the band.
    for (int i = 0; i < 100; ++i) GameAccess::update_hero(game, me(), false);
    EXPECT_EQ(me().pos, (Point{-10500, 2000}));
    // Diagonally into the same wall it slides along it.
    game.set_input(player, HeroInput{-1, 1, false});  // length 1: 150 on each axis
    // The x part of the step is blocked as before while the y part goes through, which takes y
    // from 2000 to 2150.
    GameAccess::update_hero(game, me(), false);
    EXPECT_EQ(me().pos, (Point{-10500, 2150}));
    // Straight along y = 0 it walks in through the door.
    me().pos = Point{-10000, 0};
    game.set_input(player, HeroInput{-1, 0, false});
    // Twenty free steps of 150 cover 3000, from -10000 to -13000, so the hero loses no tick while
    // crossing the door line.
    for (int i = 0; i < 20; ++i) GameAccess::update_hero(game, me(), false);
    EXPECT_EQ(me().pos, (Point{-13000, 0}));
}

TEST_F(PlayerTest, TheMapsEdgeHoldsTheHeroOnEverySide) {
    constexpr int32_t e = MapHalfSize;
    struct Case {
        const char* what;
        Point from;
        int32_t dx, dy;
        int ticks;
        Point expected;
    };
    // The step is cut off at the edge on each axis separately: from e - 100 a step of 150 ends at
    // e, while movement along the edge goes on. An input of (1000, 1000) has length 1414, so each
    // axis gets 150000 / 1414 = 106, or 212 in two ticks. This differs from (1, 1), whose length
    // rounds down to 1.
    const Case cases[] = {
        // Held back (S) from the palace for 55 s: 165 tiles of walking.
        {"from the palace, held south", {0, 0}, 0, -1000, 1100, {0, -e}},
        {"east", {e - 100, 0}, 1000, 0, 3, {e, 0}},
        {"west", {-e + 100, 5}, -1000, 0, 3, {-e, 5}},
        {"north", {7, e - 100}, 0, 1000, 3, {7, e}},
        {"south", {7, -e + 100}, 0, -1000, 3, {7, -e}},
        {"north-east corner", {e - 50, e - 50}, 1000, 1000, 3, {e, e}},
        {"north-west corner", {-e + 50, e - 50}, -1000, 1000, 3, {-e, e}},
        {"south-east corner", {e - 50, -e + 50}, 1000, -1000, 3, {e, -e}},
        {"south-west corner", {-e + 50, -e + 50}, -1000, -1000, 3, {-e, -e}},
        // Diagonally into an edge: 106 along it each tick.
        {"slides along the east edge", {e, 0}, 1000, 1000, 2, {e, 212}},
        {"slides along the south edge", {0, -e}, -1000, -1000, 2, {-212, -e}},
        {"steps back in", {e, e}, -1000, 0, 2, {e - 300, e}},
    };
    for (const Case& c : cases) {
        Hero& h = me();
        h.pos = c.from;
        game.set_input(player, HeroInput{c.dx, c.dy, true});
        for (int i = 0; i < c.ticks; ++i) update(me(), false);
        EXPECT_EQ(me().pos, c.expected) << c.what;
    }
}

// ---- Picking a target while attacking ----

TEST_F(PlayerTest, AttackPicksTheSiteDeepestInReachFirstOnTies) {
    // Depth is the site's reach minus the distance to it. A group's reach is 1500, edge included,
    // so groups at 1000 and 900 lie 500 and 600 deep and the second wins. At equal depth the site
    // added first is taken.
    struct Case {
        const char* what;
        Point group_a, group_b;
        int expected;  // 0 none, 1 group a, 2 group b
    };
    const Case cases[] = {
        {"edge of reach counts", {1500, 0}, {40000, 0}, 1},
        {"one past the edge", {1501, 0}, {40000, 0}, 0},
        {"equally deep: the first", {1000, 0}, {-1000, 0}, 1},
        {"the deeper one", {1000, 0}, {0, -900}, 2},
    };
    for (const Case& c : cases) {
        // Groups left from the case before would compete for the target, so the list is emptied
        // first.
        w.sites.clear();
        const int32_t a = add_group(c.group_a);
        const int32_t b = add_group(c.group_b);
        Hero& h = me();
        h.pos = Point{0, 0};
        h.state = HeroState::idle;
        h.target = 0;
        // A marker value: it shows whether the update stamped the current tick on a change of
        // state or left the field alone.
        h.state_since = 3;
        game.set_input(player, HeroInput{0, 0, true});
        update(h, false);
        const int32_t expected = c.expected == 0 ? 0 : c.expected == 1 ? a : b;
        EXPECT_EQ(h.target, expected) << c.what;
        EXPECT_EQ(h.state, expected ? HeroState::fighting : HeroState::idle) << c.what;
        EXPECT_EQ(h.state_since, expected ? w.tick : 3) << c.what;
        // Attacking alone does not move the hero: with no direction in the input it stays put,
        // even with a target in reach.
        EXPECT_EQ(h.pos, (Point{0, 0})) << c.what;
    }
}

TEST_F(PlayerTest, LairsAndTheBeastCountWithTheirOwnReachDiscoveredOrNot) {
    const int32_t group = add_group({1400, 0});                                  // 100 inside
    const int32_t lair = add_site(SiteKind::lair, "Wolf den", {2800, 0}, 200, 0);  // 200 inside
    // The lair is hidden and still gets picked. It is also farther away than the group, 2800
    // against 1400, but lies 200 deep in its own reach against the group's 100, so depth decides
    // and not distance.
    site(lair).discovered = false;
    game.set_input(player, HeroInput{0, 0, true});
    update(me(), false);
    EXPECT_EQ(me().target, lair);
    (void)group;

    w.sites.clear();
    const int32_t beast = add_site(SiteKind::beast, "the Ashen Wyrm", {0, 4700}, 3500, 12);  // 300 inside
    const int32_t dead = add_group({0, 0});
    // Standing on the hero's own position, this group would be 1500 deep and beat the beast's 300
    // if dead sites were not skipped.
    site(dead).alive = false;
    me().target = 0;
    me().state = HeroState::idle;
    update(me(), false);
    EXPECT_EQ(me().target, beast);
}

TEST_F(PlayerTest, ATargetInReachIsKeptAndReleasingStopsTheFight) {
    // The hero's current target is just 100 deep while the other group is 1400 deep. A fresh pick
    // would take the nearer one, so keeping the far one shows that depth is compared only once the
    // held target is lost.
    const int32_t far_one = add_group({1400, 0});
    const int32_t near_one = add_group({0, 100});
    Hero& h = me();
    h.target = far_one;
    h.state = HeroState::fighting;
    h.state_since = 3;
    game.set_input(player, HeroInput{0, 0, true});
    update(h, false);
    EXPECT_EQ(h.target, far_one);
    EXPECT_EQ(h.state_since, 3);

    // Its target dead: the next one is picked, and the fight goes on.
    site(far_one).alive = false;
    // The change of target happens inside one update without passing through idle, so state_since
    // keeps the start of the whole fight.
    update(h, false);
    EXPECT_EQ(h.target, near_one);
    EXPECT_EQ(h.state, HeroState::fighting);
    EXPECT_EQ(h.state_since, 3);

    game.set_input(player, HeroInput{0, 0, false});
    update(h, false);
    EXPECT_EQ(h.state, HeroState::idle);
    EXPECT_EQ(h.target, 0);
    EXPECT_EQ(h.state_since, w.tick);

    // Releasing while not fighting changes nothing.
    h.state = HeroState::returning;
    h.target = near_one;
    update(h, false);
    EXPECT_EQ(h.state, HeroState::returning);
    EXPECT_EQ(h.target, near_one);
}

TEST_F(PlayerTest, AHeroPlacedAtTheEdgeOfTheCoordinatesReturnsToTheMapAndFindsNothingToAttack) {
    // No walk gets there, but an arranged world may put a hero at the end of the
    // 32-bit range: its step neither overflows nor leaves it off the map, and
    // every range test against sites near the palace stays exact.
    add_group({0, 1000});
    game.step();  // the town's map
    Hero& h = me();
    // A diagonal step of -106 from 100 above the minimum would pass the end of the 32-bit range,
    // so the sum has to be formed in a wider type before it is cut to the map's edge.
    h.pos = Point{MinInt32 + 100, MinInt32 + 100};
    h.hp = 50;
    game.set_input(player, HeroInput{MinInt32, MinInt32, true});
    // The last argument marks a new second, when a hero in town would heal; health staying at 50
    // therefore comes from the hero's place and not from the timing.
    for (int i = 0; i < 3; ++i) GameAccess::update_hero(game, me(), true);
    EXPECT_EQ(me().pos, (Point{-MapHalfSize, -MapHalfSize}));
    EXPECT_EQ(me().target, 0);
    EXPECT_EQ(me().state, HeroState::idle);
    EXPECT_EQ(me().hp, 50);  // far outside the town
}

// ---- Healing ----

TEST_F(PlayerTest, HealsInTownEachSecondUnlessFighting) {
    struct Case {
        const char* what;
        Point pos;
        bool fighting;
        bool new_second;
        int32_t hp_before, hp_after;
    };
    // Healing adds 6 each new second and stops at the maximum, so 97 becomes 100 and not 103. The
    // town's edge counts as inside: 24000 from the palace heals, 24001 does not.
    const Case cases[] = {
        {"idle in town", {0, 24000}, false, true, 50, 56},
        {"between seconds", {0, 0}, false, false, 50, 50},
        {"outside the town", {0, 24001}, false, true, 50, 50},
        {"fighting", {0, 0}, true, true, 50, 50},
        {"up to the maximum", {0, 0}, false, true, 97, 100},
    };
    // Placed within a group's reach of the palace, so the hero in the fighting case has a target
    // it can keep.
    const int32_t group = add_group({0, 1000});
    for (const Case& c : cases) {
        Hero& h = me();
        h.pos = c.pos;
        h.hp = c.hp_before;
        h.state = c.fighting ? HeroState::fighting : HeroState::idle;
        h.target = c.fighting ? group : 0;
        // Attack must be held in the fighting case, since an update without it ends the fight and
        // returns the hero to idle.
        game.set_input(player, HeroInput{0, 0, c.fighting});
        update(h, c.new_second);
        EXPECT_EQ(h.hp, c.hp_after) << c.what;
    }
}

// ---- Hero commands ----

TEST_F(PlayerTest, CommandsForOtherHeroesAreRefused) {
    const int32_t group = add_group({30000, 0});
    const int32_t id = post(group, 100);
    Hero& ai = hero(1);
    ai.gold = 1000;
    game.set_input(1, HeroInput{5, 5, true});
    EXPECT_EQ(ai.input.dx, 0);
    EXPECT_FALSE(game.sign_on(1, id));
    EXPECT_FALSE(game.buy_gear(1));  // in town with enough gold
    EXPECT_EQ(ai.gear, 0);
    // Written straight into the hero, because sign_on has just refused to do it; leave_bounty then
    // has something it could wrongly clear.
    ai.bounty = id;
    game.leave_bounty(1);
    EXPECT_EQ(ai.bounty, id);
    // Ids of nobody.
    game.set_input(999, HeroInput{1, 1, true});
    EXPECT_FALSE(game.sign_on(999, id));
    EXPECT_FALSE(game.buy_gear(-1));
    game.leave_bounty(0);
    EXPECT_THAT(lines(), IsEmpty());
}

TEST_F(PlayerTest, SignOnSwitchesBountiesAndAnUnjoinableIdDropsTheOldOne) {
    const int32_t group = add_group({30000, 0});
    const int32_t first = post(group, 100);
    const int32_t second = post(group, 200);
    EXPECT_TRUE(game.sign_on(player, first));
    EXPECT_EQ(me().bounty, first);
    EXPECT_THAT(lines(), ElementsAre("Mira signs on to 'Slay Wolf pack'."));
    EXPECT_EQ(me().state, HeroState::idle);  // the player walks there by hand
    EXPECT_EQ(me().target, 0);

    // Signing on again to the open bounty already held succeeds but writes no second line.
    EXPECT_TRUE(game.sign_on(player, first));
    EXPECT_THAT(lines(), IsEmpty());

    EXPECT_TRUE(game.sign_on(player, second));
    EXPECT_EQ(me().bounty, second);
    // Switching keeps the old participant entry on the first bounty and marks it inactive instead
    // of removing it.
    EXPECT_FALSE(w.board.find(first)->find_participant(player)->active);
    EXPECT_THAT(lines(), ElementsAre("Mira signs on to 'Slay Wolf pack'."));

    // Id 0 is how a player leaves; it is not a sign-on.
    EXPECT_FALSE(game.sign_on(player, 0));
    EXPECT_EQ(me().bounty, 0);
    EXPECT_FALSE(w.board.find(second)->find_participant(player)->active);
    EXPECT_FALSE(game.sign_on(player, 0));  // also without a bounty

    // A closed bounty cannot be joined, and the current one is gone too.
    EXPECT_TRUE(game.sign_on(player, first));
    w.board.find(second)->status = BountyStatus::completed;
    // The current bounty is left before the new one is checked, so a refused sign-on still costs
    // the hero the bounty it held. Callers cannot read false as "nothing changed".
    EXPECT_FALSE(game.sign_on(player, second));
    EXPECT_EQ(me().bounty, 0);
    EXPECT_FALSE(w.board.find(first)->find_participant(player)->active);
    lines();

    // Back on the first: the same entry, active again.
    EXPECT_TRUE(game.sign_on(player, first));
    // Coming back reuses the inactive entry; a second one would list the same hero twice.
    EXPECT_EQ(w.board.find(first)->participants.size(), 1u);
    EXPECT_TRUE(w.board.find(first)->participants[0].active);
}

// The hero still holds the id of a bounty that ended in the last step until its own next
// tick: signing on to it again is no sign-on to an open bounty.
TEST_F(PlayerTest, SignOnToTheHeldBountyIsRefusedOnceItEnded) {
    struct Case {
        const char* how;
        std::function<void(int32_t group, int32_t id)> end;
    };
    const Case cases[] = {
        {"its target fell", [&](int32_t group, int32_t) {
             w.find_site(group)->hp = 0;
             // Ends the bounty without running a hero update, which leaves the ended id in the
             // hero's field, the very state under test.
             GameAccess::resolve_deaths(game);
         }},
        {"it left the board", [&](int32_t, int32_t id) { std::erase_if(w.board.bounties, [&](const Bounty& b) { return b.id == id; }); }},
    };
    for (const Case& c : cases) {
        // The case before has ended its bounty or removed it from the board, so a new group and
        // bounty are needed here.
        const int32_t group = add_group({30000, 0});
        const int32_t id = post(group, 100);
        ASSERT_TRUE(game.sign_on(player, id)) << c.how;
        c.end(group, id);
        // Discards the sign-on line and whatever ending the bounty wrote, so that the check for
        // silence covers the refused call alone.
        lines();
        EXPECT_FALSE(game.sign_on(player, id)) << c.how;
        EXPECT_EQ(me().bounty, 0) << c.how;
        EXPECT_THAT(lines(), IsEmpty()) << c.how;
    }
}

TEST_F(PlayerTest, SignOnIsRefusedWhenDeadOrTheGameIsOver) {
    const int32_t id = post(add_group({30000, 0}), 100);
    me().state = HeroState::dead;
    EXPECT_FALSE(game.sign_on(player, id));
    me().state = HeroState::idle;
    w.outcome = Outcome::victory;
    EXPECT_FALSE(game.sign_on(player, id));
    EXPECT_EQ(me().bounty, 0);
    EXPECT_THAT(lines(), IsEmpty());
}

TEST_F(PlayerTest, LeavingKeepsTheEntryWritesNothingAndWorksAfterTheEnd) {
    const int32_t id = post(add_group({30000, 0}), 100);
    ASSERT_TRUE(game.sign_on(player, id));
    lines();
    // Conceding ends the game. Signing on is refused from then on, but leaving must still work;
    // the line about the end is discarded before the check.
    game.concede();
    lines();
    game.leave_bounty(player);
    EXPECT_EQ(me().bounty, 0);
    EXPECT_FALSE(w.board.find(id)->participants[0].active);
    EXPECT_THAT(lines(), IsEmpty());
}

// Level 1 costs 80, which moves from the hero to the treasury, and raises both maximum and current
// health to 125. The next level costs more: 159 gold is refused as too poor.
TEST_F(PlayerTest, BuyingGearInTownWithinTheSmithysCap) {
    Hero& h = me();
    h.gold = 80;
    const int64_t treasury = w.kingdom.treasury;
    EXPECT_TRUE(game.buy_gear(player));
    EXPECT_EQ(h.gold, 0);
    EXPECT_EQ(h.gear, 1);
    EXPECT_EQ(h.max_hp, 125);
    EXPECT_EQ(h.hp, 125);
    EXPECT_EQ(w.kingdom.treasury, treasury + 80);
    EXPECT_THAT(lines(), ElementsAre("Mira buys gear level 1 for 80 gold."));

    struct Case {
        const char* what;
        // A plain function pointer suffices because the lambdas capture nothing; the world and the
        // hero are handed in as arguments.
        void (*arrange)(World&, Hero&);
    };
    const Case refusals[] = {
        {"too poor", [](World&, Hero& h) { h.gold = 159; }},
        {"outside the town", [](World&, Hero& h) { h.pos = Point{24001, 0}; }},
        {"dead", [](World&, Hero& h) { h.state = HeroState::dead; }},
        {"at the smithy's cap", [](World&, Hero& h) { h.gear = 2; }},
        {"game over", [](World& w, Hero&) { w.outcome = Outcome::defeat; }},
    };
    for (const Case& c : refusals) {
        // Resets the fields the cases alter, with gold to spare and gear below the cap, so that a
        // refusal can come just from the one thing arrange changes.
        h.gold = 1000;
        h.gear = 1;
        h.pos = Point{0, 0};
        h.state = HeroState::idle;
        w.outcome = Outcome::running;
        c.arrange(w, h);
        // Read after arrange, since the first case sets the gold itself.
        const int64_t gold = h.gold;
        EXPECT_FALSE(game.buy_gear(player)) << c.what;
        EXPECT_EQ(h.gold, gold) << c.what;
        EXPECT_THAT(lines(), IsEmpty()) << c.what;
    }
}

// An empty name becomes "Hero", in the chronicle line as well as on the hero. The new hero starts
// idle at the palace, and the player's hero added earlier keeps its own name.
TEST_F(PlayerTest, NewPlayerHeroJoinsWithItsNameOrAsHero) {
    const int32_t id = game.add_player_hero("");
    const Hero& h = hero(id);
    EXPECT_EQ(h.name, "Hero");
    EXPECT_TRUE(h.player);
    EXPECT_EQ(h.state, HeroState::idle);
    EXPECT_EQ(h.pos, w.kingdom.palace);
    EXPECT_THAT(lines(), ElementsAre("Hero joins the kingdom as a hero."));
    EXPECT_EQ(me().name, "Mira");
}

// ---- Whole games ----

TEST(PlayerGame, PlayersAndComputerHeroesLiveSideBySide) {
    Game game(Rules{}, 2024);
    const int32_t a = game.add_player_hero("Ana");
    const int32_t b = game.add_player_hero("Bo");
    game.set_input(a, HeroInput{1, 0, true});
    game.set_input(b, HeroInput{0, -1, false});
    ChronicleWatch watch;
    // At 20 ticks a second this is ten minutes, or 12000 ticks. The invariants are checked once a
    // minute, every 1200 ticks, and the players turn round at the same interval.
    for (int i = 0; i < 20 * 60 * 10; ++i) {
        game.step();
        if (i % 1200 == 0) {
            ASSERT_TRUE(world_invariants(game.world()));
            ASSERT_TRUE(watch.check(game.world()));
        }
        // Walk back and forth so that the players stay on the map.
        if (i % 2400 == 1200) {
            game.set_input(a, HeroInput{-1, 0, true});
            game.set_input(b, HeroInput{0, 1, false});
        } else if (i % 2400 == 0) {
            game.set_input(a, HeroInput{1, 0, true});
            game.set_input(b, HeroInput{0, -1, false});
        }
    }
    EXPECT_TRUE(world_invariants(game.world()));
    for (const Hero& h : game.world().heroes) {
        // Compares the flag in both directions: the two added heroes must carry it and the
        // computer-run ones must not.
        EXPECT_EQ(h.player, h.id == a || h.id == b);
        EXPECT_GE(h.hunger, 0);
        EXPECT_LE(h.hunger, 100);
        EXPECT_GE(h.gold, 0);
        if (h.player) {
            // Hunger, fatigue and boredom do not build up for a player's hero, even after ten
            // minutes, while a computer hero's hunger may lie anywhere from 0 to 100.
            EXPECT_EQ(h.hunger + h.fatigue + h.boredom, 0);
        }
    }
}

}  // namespace
}  // namespace vh
