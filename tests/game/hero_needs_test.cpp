/*
 * Checks how hunger, fatigue and boredom grow and what an idle hero in town does about them.
 * Growth is tested by setting the tick and calling grow_needs, the choice by running think() and
 * comparing gold, treasury, state and end time, and the place by asking need_spot. The expected
 * spots depend on the map in use, so a test that checks them installs its NavMap first.
 */
#include <gtest/gtest.h>

#include "hero_fixture.h"

namespace vh {
namespace {

class NeedsTest : public HeroTest {
protected:
    // Turns the needs back on, which the fixture had switched off. Periods of 9, 14 and 8 seconds
    // coincide rarely, so a tick can be picked that lets one need grow alone.
    void SetUp() override {
        w.rules.hunger_seconds = 9;
        w.rules.fatigue_seconds = 14;
        w.rules.boredom_seconds = 8;
    }
};

// ---- Growth once a second ----

TEST_F(NeedsTest, EachStateGrowsItsNeedsOnItsOwnStaggeredSeconds) {
    // A need grows when b is a multiple of its period: 72 = 9 x 8 hits hunger and boredom, 126 = 9
    // x 14 hunger and fatigue, 504 all three. Fighting doubles fatigue, and eating, sleeping and
    // carousing each hold back their own need. Fighting and exploring lower boredom when b is a
    // multiple of 3, instead of raising it.
    struct Case {
        HeroState state;
        int64_t b;  // tick / 20 + hero id
        int32_t hunger, fatigue, boredom;  // change from 50
    };
    const Case cases[] = {
        {HeroState::idle, 9, 1, 0, 0},
        {HeroState::idle, 8, 0, 0, 1},
        {HeroState::idle, 14, 0, 1, 0},
        {HeroState::idle, 10, 0, 0, 0},
        {HeroState::waiting, 72, 1, 0, 1},
        {HeroState::travelling, 126, 1, 1, 0},
        {HeroState::returning, 504, 1, 1, 1},
        {HeroState::resting, 504, 1, 1, 1},
        {HeroState::fighting, 14, 0, 2, 0},
        {HeroState::fighting, 42, 0, 2, -1},
        {HeroState::fighting, 72, 1, 0, -1},
        {HeroState::exploring, 42, 0, 1, -1},
        {HeroState::exploring, 8, 0, 0, 0},  // boredom falls on its own 3-second beat
        {HeroState::eating, 504, 0, 1, 1},
        {HeroState::sleeping, 504, 1, 0, 1},
        {HeroState::carousing, 504, 1, 1, 0},
    };
    for (const Case& c : cases) {
        for (int32_t id : {1, 3}) {
            // The same b for another hero comes at another tick.
            w.tick = (c.b - id) * 20;
            Hero& h = hero();
            h.id = id;
            h.state = c.state;
            h.hunger = h.fatigue = h.boredom = 50;
            GameAccess::grow_needs(game, h);
            EXPECT_EQ(h.hunger, 50 + c.hunger) << static_cast<int>(c.state) << " b " << c.b;
            EXPECT_EQ(h.fatigue, 50 + c.fatigue) << static_cast<int>(c.state) << " b " << c.b;
            EXPECT_EQ(h.boredom, 50 + c.boredom) << static_cast<int>(c.state) << " b " << c.b;
            // hero() looks the hero up by id 1, so the borrowed id must be given back before the
            // next round.
            h.id = 1;
        }
    }
}

TEST_F(NeedsTest, NeedsStayWithinZeroAndAHundred) {
    Hero& h = hero();
    h.state = HeroState::fighting;
    h.hunger = 100;
    h.fatigue = 99;
    h.boredom = 0;
    // b is 126, a multiple of 9, 14 and 3. Fatigue would go from 99 to 101 and boredom from 0 to
    // -1, so both ends of the range are tested.
    w.tick = (126 - 1) * 20;  // hunger, fatigue and the boredom beat all at once
    GameAccess::grow_needs(game, h);
    EXPECT_EQ(h.hunger, 100);
    EXPECT_EQ(h.fatigue, 100);
    EXPECT_EQ(h.boredom, 0);
}

TEST_F(NeedsTest, APeriodOfZeroNeverGrows) {
    w.rules.hunger_seconds = 0;
    Hero& h = hero();
    w.tick = 0;
    GameAccess::grow_needs(game, h);
    EXPECT_EQ(h.hunger, 0);
}

TEST_F(NeedsTest, PlayersHeroesHaveNoNeeds) {
    w.rules.hunger_seconds = 1;
    Hero& h = hero();
    h.player = true;
    // Goes through the whole update, where a period of 1 would add hunger on each of the three
    // seconds.
    for (int i = 0; i < 3; ++i) update(h, true);
    EXPECT_EQ(h.hunger, 0);
}

// ---- The needs step of an idle hero in town ----

TEST_F(NeedsTest, PicksTheHighestNeedOverTheThresholdAndPays) {
    GameAccess::nav(game) = NavMap(town_layout(w.kingdom));
    // The third argument tells whether the activity is paid for: paid ones take place in the
    // tavern, free ones on the square.
    const Point tavern = GameAccess::need_spot(game, hero(), true);
    const Point square = GameAccess::need_spot(game, hero(), false);
    // A need counts from 70 up. A meal costs 10, a bed 15 and carousing 15. Without the money,
    // eating and sleeping are free but take twice as long, 16 s and 120 s, while carousing is
    // dropped and the next highest need gets its turn if it also reaches 70.
    struct Case {
        const char* what;
        int32_t hunger, fatigue, boredom;
        int64_t gold;
        HeroState activity;  // idle: none started
        int64_t paid;
        int64_t seconds;
        bool scraps;
    };
    const Case cases[] = {
        {"hungry", 70, 0, 0, 100, HeroState::eating, 10, 8, false},
        {"just below", 69, 69, 69, 100, HeroState::idle, 0, 0, false},
        {"ties go to hunger", 80, 80, 80, 100, HeroState::eating, 10, 8, false},
        {"tired", 80, 90, 0, 100, HeroState::sleeping, 15, 60, false},
        {"bored", 0, 75, 76, 100, HeroState::carousing, 15, 25, false},
        {"exactly the price", 70, 0, 0, 10, HeroState::eating, 10, 8, false},
        {"scraps", 70, 0, 0, 9, HeroState::eating, 0, 16, true},
        {"free bed", 0, 70, 0, 14, HeroState::sleeping, 0, 120, false},
        {"no carousing on credit", 0, 0, 75, 14, HeroState::idle, 0, 0, false},
        {"carousing skipped for scraps", 72, 0, 75, 0, HeroState::eating, 0, 16, true},
        {"carousing skipped, next need too low", 69, 0, 75, 0, HeroState::idle, 0, 0, false},
    };
    for (const Case& c : cases) {
        Hero& h = hero();
        h.state = HeroState::idle;
        h.state_since = 3;
        h.hunger = c.hunger;
        h.fatigue = c.fatigue;
        h.boredom = c.boredom;
        h.gold = c.gold;
        // Starts as the opposite of what is expected, so the check fails if think() leaves the
        // flag alone.
        h.scraps = !c.scraps;
        h.gear = 2;  // nothing left to buy at the smithy
        const int64_t treasury = w.kingdom.treasury;
        w.rules.hunger_seconds = w.rules.fatigue_seconds = w.rules.boredom_seconds = 0;
        GameAccess::think(game, h);
        EXPECT_EQ(h.gold, c.gold - c.paid) << c.what;
        EXPECT_EQ(w.kingdom.treasury, treasury + c.paid) << c.what;
        if (c.activity == HeroState::idle) {
            // The decision went on (it may have gone exploring), but no activity began.
            EXPECT_TRUE(h.state == HeroState::idle || h.state == HeroState::exploring) << c.what;
            continue;
        }
        EXPECT_EQ(h.state, c.activity) << c.what;
        EXPECT_EQ(h.state_since, w.tick) << c.what;
        // busy_until is in ticks, 20 to the second: a paid meal of 8 s ends 160 ticks from now.
        EXPECT_EQ(h.busy_until, w.tick + c.seconds * 20) << c.what;
        EXPECT_EQ(h.scraps, c.scraps) << c.what;
        EXPECT_EQ(h.destination, c.paid > 0 ? tavern : square) << c.what;
    }
}

TEST_F(NeedsTest, NoActivityOutsideTheTownOrWhenHurt) {
    Hero& h = hero();
    h.hunger = 90;
    h.gold = 100;
    h.pos = Point{24001, 0};
    GameAccess::think(game, h);
    EXPECT_EQ(h.state, HeroState::idle);
    h.pos = Point{0, 0};
    // Back in town with one hp missing: resting comes before eating, even at hunger 90 with gold
    // in hand.
    h.hp = 99;
    GameAccess::think(game, h);
    EXPECT_EQ(h.state, HeroState::resting);
}

// ---- Where activities happen ----

TEST_F(NeedsTest, SpotsAreFixedPerHeroInTheTavernOrOnTheSquare) {
    GameAccess::nav(game) = NavMap(town_layout(w.kingdom));
    Hero& h = hero();
    // Hero 1: s(5) = 533, s(23) = 569, s(17) = 557, s(91) = 705.
    EXPECT_EQ(GameAccess::need_spot(game, h, false), (Point{1333, -3716}));
    EXPECT_EQ(GameAccess::need_spot(game, h, true), (Point{-10607, -8531}));
    // Hero 2: s(5) = -537, s(23) = -501; the divisions truncate toward zero.
    h.id = 2;
    // The spot follows from the hero's id, so changing the id alone moves it, and the same id gets
    // the same place again.
    EXPECT_EQ(GameAccess::need_spot(game, h, false), (Point{-1343, -4250}));
    h.id = 1;

    // A tavern at most 1500 wide puts everyone on its centre line.
    GameAccess::nav(game) = NavMap({Building{Building::Kind::tavern, 0, {-12000, -11000}, 1500, 5000, 0}});
    EXPECT_EQ(GameAccess::need_spot(game, h, true).x, -12000);
    // Without a tavern even a paid activity happens on the square.
    GameAccess::nav(game) = NavMap();
    // An empty map has no tavern, so the paid spot equals the free one checked at the start.
    EXPECT_EQ(GameAccess::need_spot(game, h, true), (Point{1333, -3716}));
}

}  // namespace
}  // namespace vh
