/*
 * Checks the game's plain records with no game running: their default values, the widths and words
 * of their enumerations, and the questions a World can answer about prices, ranges and ids. The
 * query tests build a World, Hero or Site by hand, change the few fields that matter and compare
 * the answer with a worked number. Tests share nothing, and table rows work on fresh or copied
 * records, so one row cannot affect the next.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "game/world.h"

namespace vh {
namespace {

// A default World has an empty treasury and a palace with no hit points, so a Game has to fill it
// in before play. The smithy level and the next bounty id begin at 1, not 0.
TEST(Records, DefaultWorldIsNotAStartingPosition) {
    const World w;
    EXPECT_EQ(w.kingdom.smithy_level, 1);
    EXPECT_EQ(w.kingdom.morale, 50);
    EXPECT_EQ(w.kingdom.treasury, 0);
    EXPECT_EQ(w.kingdom.palace_hp, 0);
    EXPECT_EQ(w.kingdom.id, 0);
    EXPECT_EQ(w.board.next_id, 1);
    EXPECT_EQ(w.outcome, Outcome::running);
    EXPECT_EQ(w.rules, Rules{});
}

TEST(Records, GrownRecordsCarryTheirDefaults) {
    // Elements made by sizing a vector are value-initialised, so they must come out with the same
    // defaults as a record declared on its own. A level of 0 or a site that is not alive here
    // would mean a default was lost.
    std::vector<Site> sites(2);
    EXPECT_TRUE(sites[1].alive);
    EXPECT_EQ(sites[1].level, 1);
    EXPECT_EQ(sites[1].kind, SiteKind::lair);
    EXPECT_EQ(sites[1].role, GroupRole::raiders);
    std::vector<Hero> heroes(1);
    EXPECT_EQ(heroes[0].traits.greed, 50);
    EXPECT_EQ(heroes[0].traits.roots, 50);
    EXPECT_EQ(heroes[0].state, HeroState::idle);
    EXPECT_EQ(heroes[0].hp, 0);
    std::vector<Participant> participants(1);
    EXPECT_TRUE(participants[0].active);
    std::vector<Bounty> bounties(1);
    EXPECT_EQ(bounties[0].status, BountyStatus::open);
    EXPECT_EQ(bounties[0].kind, BountyKind::slay);
}

TEST(Records, SomeDefaultSettings) {
    const Rules r;
    EXPECT_EQ(r.start_gold, 300);
    EXPECT_EQ(r.guild_heroes, 2);
    EXPECT_EQ(r.hidden_lairs, true);
    EXPECT_EQ(r.beast_wake_seconds, 9000);
    EXPECT_EQ(r.morale_per_death, -4);
    EXPECT_EQ(r.morale_per_bounty, 2);
}

TEST(Records, EnumerationsHaveFixedWidths) {
    // These are checked while compiling, so a changed width stops the build instead of failing a
    // test run.
    static_assert(sizeof(HeroState) == 4 && sizeof(Outcome) == 4 && sizeof(BountyKind) == 4);
    static_assert(sizeof(BountyStatus) == 4 && sizeof(BuildingKind) == 4 && sizeof(SiteKind) == 4);
    static_assert(sizeof(GroupRole) == 4 && sizeof(Role) == 1);
    EXPECT_EQ(static_cast<int>(Role::ruler), 1);
    EXPECT_EQ(static_cast<int>(Role::hero), 2);
}

TEST(Names, EveryValueHasItsWordAndOthersAreUnknown) {
    // The words stand in the numeric order of the enumeration, because the loop casts the index to
    // a state. The values 11 and -1 are the nearest ones outside the range 0 to 10.
    const char* states[] = {"idle",    "waiting",  "travelling", "fighting", "returning", "resting",
                            "exploring", "eating", "sleeping",   "carousing", "dead"};
    for (int i = 0; i < 11; ++i) EXPECT_STREQ(hero_state_name(static_cast<HeroState>(i)), states[i]);
    EXPECT_STREQ(hero_state_name(static_cast<HeroState>(11)), "?");
    EXPECT_STREQ(hero_state_name(static_cast<HeroState>(-1)), "?");

    const char* outcomes[] = {"running", "victory", "defeat", "conceded"};
    for (int i = 0; i < 4; ++i) EXPECT_STREQ(outcome_name(static_cast<Outcome>(i)), outcomes[i]);
    EXPECT_STREQ(outcome_name(static_cast<Outcome>(4)), "?");
    EXPECT_STREQ(outcome_name(static_cast<Outcome>(-7)), "?");

    EXPECT_STREQ(bounty_kind_name(BountyKind::slay), "Slay");
    EXPECT_STREQ(bounty_kind_name(BountyKind::clear), "Clear");
    EXPECT_STREQ(bounty_kind_name(static_cast<BountyKind>(2)), "?");
    EXPECT_STREQ(bounty_kind_name(static_cast<BountyKind>(-1)), "?");
}

TEST(WorldQueries, BuildCostFollowsLimits) {
    World w;
    struct Case {
        BuildingKind kind;
        // For the smithy this is its current level, for the other kinds the number already built.
        int32_t have;
        int64_t cost;
    };
    // A cost of 0 means the limit is reached. The smithy is priced by the level being built, at
    // 200 gold each: from level 2 the next is 3, so 3 times 200 is 600. The other kinds cost the
    // same however many stand.
    const Case cases[] = {
        {BuildingKind::market, 0, 150}, {BuildingKind::market, 3, 150}, {BuildingKind::market, 4, 0},
        {BuildingKind::smithy, 1, 400}, {BuildingKind::smithy, 2, 600}, {BuildingKind::smithy, 3, 800},
        {BuildingKind::smithy, 4, 0},   {BuildingKind::walls, 3, 150},  {BuildingKind::walls, 4, 0},
        {BuildingKind::guild, 2, 250},  {BuildingKind::guild, 3, 0},
    };
    for (const Case& c : cases) {
        World copy = w;
        switch (c.kind) {
        case BuildingKind::market: copy.kingdom.markets = c.have; break;
        case BuildingKind::smithy: copy.kingdom.smithy_level = c.have; break;
        case BuildingKind::walls: copy.kingdom.walls = c.have; break;
        case BuildingKind::guild: copy.kingdom.guilds = c.have; break;
        }
        EXPECT_EQ(copy.build_cost(static_cast<int32_t>(c.kind)), c.cost)
            << "kind " << static_cast<int>(c.kind) << " with " << c.have;
    }
    // Numbers outside the four kinds get the same answer as a kind at its limit, so 0 must be read
    // as "cannot be built", not as "free".
    EXPECT_EQ(w.build_cost(4), 0);
    EXPECT_EQ(w.build_cost(-1), 0);
}

TEST(WorldQueries, GearNeedsLifeTownRoomAndGold) {
    World w;  // smithy level 1: two gear levels allowed
    Hero h;
    // Exactly the price of the first level, so this hero passes with nothing to spare and a table
    // row needs to break only one condition.
    h.gold = 80;
    EXPECT_EQ(w.gear_price(h), 80);
    EXPECT_TRUE(w.can_buy_gear(h));

    struct Case {
        const char* what;
        void (*change)(Hero&);
        bool can;
    };
    // The price is 80 times the level being bought, so the second costs 160. The row at the cap
    // has 1000 gold, more than the 240 a third level would cost, so only the cap can refuse it.
    const Case cases[] = {
        {"dead", [](Hero& x) { x.state = HeroState::dead; }, false},
        {"one short of the price", [](Hero& x) { x.gold = 79; }, false},
        {"at the town radius", [](Hero& x) { x.pos = {24000, 0}; }, true},
        {"one past the town radius", [](Hero& x) { x.pos = {24001, 0}; }, false},
        {"gear at the smithy cap", [](Hero& x) { x.gear = 2; x.gold = 1000; }, false},
        {"second level with its price", [](Hero& x) { x.gear = 1; x.gold = 160; }, true},
        {"second level one short", [](Hero& x) { x.gear = 1; x.gold = 159; }, false},
    };
    for (const Case& c : cases) {
        Hero copy = h;
        c.change(copy);
        EXPECT_EQ(w.can_buy_gear(copy), c.can) << c.what;
    }
}

// A network mirror may hold any counter and setting; the queries must still be defined.
TEST(WorldQueries, ExtremeMirrorValuesNeverOverflow) {
    World w;
    Hero h;
    // The next gear level is 2^31, one more than an int32_t holds, so the price has to be worked
    // out in 64 bits.
    h.gear = INT32_MAX;
    h.gold = INT64_MAX;
    w.kingdom.smithy_level = 1 << 30;  // times 2 gear per level: a cap of 2^31
    EXPECT_EQ(w.gear_price(h), 171'798'691'840);  // 2^31 times 80
    // Gear of 2^31 - 1 is one below the cap of 2^31. A cap computed in 32 bits would overflow and
    // lose this comparison.
    EXPECT_TRUE(w.can_buy_gear(h));

    struct Case {
        const char* what;
        int64_t per_level;  // the price setting
        int32_t gear;
        int64_t price;
    };
    // The first level multiplies the setting by 1 and leaves even the extremes as they are. The
    // second doubles them and must stop at the end of the range. The last row is large but fits:
    // 2^31 times -3.
    const Case cases[] = {
        {"largest price, first level", INT64_MAX, 0, INT64_MAX},
        {"largest price, second level", INT64_MAX, 1, INT64_MAX},  // saturates
        {"lowest price, first level", INT64_MIN, 0, INT64_MIN},
        {"lowest price, second level", INT64_MIN, 1, INT64_MIN},  // saturates
        {"negative price, top gear", -3, INT32_MAX, -6'442'450'944},
    };
    for (const Case& c : cases) {
        World m;
        m.rules.gear_price = c.per_level;
        Hero g;
        g.gear = c.gear;
        EXPECT_EQ(m.gear_price(g), c.price) << c.what;
    }

    World s;
    s.rules.smithy_cost = INT64_MAX;
    // Level 1 leads to level 2, and twice INT64_MAX is clamped to INT64_MAX.
    EXPECT_EQ(s.build_cost(static_cast<int32_t>(BuildingKind::smithy)), INT64_MAX);
    s.kingdom.smithy_level = INT32_MAX - 1;
    // Without the raised limit the level would be past the maximum and the cost would be 0, never
    // reaching the multiplication.
    s.rules.max_smithy_level = INT32_MAX;
    s.rules.smithy_cost = 200;
    EXPECT_EQ(s.build_cost(static_cast<int32_t>(BuildingKind::smithy)), 429'496'729'400);  // (2^31 - 1) times 200
}

TEST(WorldQueries, ReachAndTown) {
    World w;
    Site s;
    s.kind = SiteKind::lair;
    EXPECT_EQ(w.reach(s), 3000);
    s.kind = SiteKind::beast;
    EXPECT_EQ(w.reach(s), 5000);
    s.kind = SiteKind::group;
    EXPECT_EQ(w.reach(s), 1500);
    w.rules.reach = 6000;  // the larger of the two counts
    s.kind = SiteKind::lair;
    EXPECT_EQ(w.reach(s), 6000);

    // The radius of 24000 is inclusive and measured in a straight line: the diagonal point below
    // is inside, though its coordinates add up to 33940.
    EXPECT_TRUE(w.in_town({0, 24000}));
    EXPECT_TRUE(w.in_town({16970, 16970}));  // 23999.7 tiles
    EXPECT_FALSE(w.in_town({-24001, 0}));
}

TEST(WorldQueries, FindByIdNotByPosition) {
    World w;
    w.sites.resize(3);
    w.sites[0].id = 1;
    w.sites[1].id = 4;  // ids 2 and 3 were merged away
    w.sites[2].id = 5;
    // Stops the test before the comparisons if the lookup fails. Id 4 is larger than the number of
    // sites, so treating ids as positions could not find it, and for id 2 it would return the site
    // whose id is 4.
    ASSERT_NE(w.find_site(4), nullptr);
    EXPECT_EQ(w.find_site(4), &w.sites[1]);
    EXPECT_EQ(w.find_site(2), nullptr);
    EXPECT_EQ(w.find_site(0), nullptr);
    w.heroes.resize(2);
    w.heroes[0].id = 1;
    w.heroes[1].id = 2;
    const World& cw = w;
    EXPECT_EQ(cw.find_hero(2), &w.heroes[1]);
    EXPECT_EQ(cw.find_hero(3), nullptr);
}

}  // namespace
}  // namespace vh
