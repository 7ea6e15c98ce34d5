/*
 * Checks how a hero decides, from the arithmetic up: power, toughness and the outcome of a fight,
 * then a party against a site, and on top of these the choice of a bounty, the rush to defend the
 * town, hunting and the once-a-second step that combines them. The pure rules are called directly;
 * the rest goes through GameAccess on the fixture's world `w`, changed in place. Cases of one
 * table share that world, so a loop must undo what the previous case left. Chronicle lines are
 * read with lines(), which returns those added since its last call.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>

#include "game/hero_power.h"
#include "hero_fixture.h"

namespace vh {
namespace {

using ::testing::ElementsAre;

// ---- Power, toughness and the fight assessment (pure rules) ----

TEST(HeroPower, GearAddsAndWearinessTakesAQuarterEach) {
    struct Case {
        int32_t gear, base, hunger, fatigue, power;
    };
    const Case cases[] = {
        {0, 8, 0, 0, 8},    {2, 8, 0, 0, 16},   {0, 8, 90, 90, 8},  // at the threshold: no loss
        {0, 8, 91, 0, 6},   {0, 8, 0, 91, 6},   {0, 8, 91, 100, 4},
        {1, 8, 100, 0, 9},  // 12 x 75 / 100
        {0, 1, 91, 91, 1},  // never below 1
        {0, 0, 0, 0, 1},
    };
    // The default rules give 4 power for a gear level: 8 + 2 x 4 = 16 in the second case, and 8 +
    // 1 x 4 = 12 before the loss in the seventh. A need has to be above 90 to cost anything.
    const Rules rules;
    for (const Case& c : cases) {
        Hero h;
        h.gear = c.gear;
        h.base_power = c.base;
        h.hunger = c.hunger;
        h.fatigue = c.fatigue;
        EXPECT_EQ(hero_power(h, rules), c.power) << c.gear << " " << c.base << " " << c.hunger << " " << c.fatigue;
    }
}

TEST(HeroPower, AnyMirroredValuesGiveAPowerWithoutOverflow) {
    // The bot judges heroes and settings received from a server, which may hold anything.
    struct Case {
        int32_t gear, gear_power, base, hunger, power;
    };
    // In the third case gear x gear_power is 2^62, which fits in 64 bits, but 75 times that does
    // not, so the sum cannot simply be multiplied by the percentage. Capping it at INT32_MAX first
    // would be too early as well: the loss would then leave 1610612735, not the INT32_MAX expected
    // here.
    const Case cases[] = {
        {INT32_MAX, INT32_MAX, INT32_MAX, 0, INT32_MAX},  // capped at the top
        {INT32_MAX, INT32_MIN, 0, 0, 1},                  // far below zero: never below 1
        {INT32_MIN, INT32_MIN, INT32_MIN, 100, INT32_MAX},
        {0, 0, INT32_MAX, 0, INT32_MAX},                  // 2^31 - 1 whole
        {0, 0, INT32_MAX, 100, 1610612735},               // (2^31 - 1) x 75 / 100, no 32-bit wrap
        {1, 1073741823, 1073741824, 100, 1610612735},     // the same sum from gear and base
    };
    for (const Case& c : cases) {
        Rules rules;
        rules.gear_power = c.gear_power;
        Hero h;
        h.gear = c.gear;
        h.base_power = c.base;
        h.hunger = c.hunger;
        EXPECT_EQ(hero_power(h, rules), c.power) << c.gear << " " << c.gear_power << " " << c.base;
    }
}

// Toughness is a share of max_hp in percent: (morale - 50) / 5 + nerve / 2 + 40. The parts are
// truncated before they are added, so nerve 21 brings 10, and 125 x 40 / 100 gives 50.
TEST(HeroPower, ToughnessFollowsMoraleAndNerve) {
    struct Case {
        int32_t max_hp, nerve, morale;
        int64_t toughness;
    };
    const Case cases[] = {
        {100, 50, 60, 67},   // 2 + 25 + 40
        {100, 50, 44, 64},   // (44 - 50) / 5 truncates toward zero: -1
        {150, 80, 100, 135}, // 10 + 40 + 40 = 90 %
        {125, 21, 0, 50},    // -10 + 10 + 40 = 40 %
    };
    for (const Case& c : cases) {
        Hero h;
        h.max_hp = c.max_hp;
        h.traits.nerve = c.nerve;
        EXPECT_EQ(hero_toughness(h, c.morale), c.toughness) << c.max_hp << " " << c.nerve << " " << c.morale;
    }
}

// Against a normal attacker the fight lasts hp / power seconds, rounded up, and the damage,
// seconds x attack, is split among the heads; a hero survives damage equal to its toughness.
// Against an area attacker heads do not help: the party must deal the target's hp within toughness
// / attack whole seconds, at double power.
TEST(HeroPower, SurvivalRoundsTheFightUpToWholeSeconds) {
    struct Case {
        int64_t toughness, hp, attack;
        bool area;
        int32_t power, heads;
        bool survives;
    };
    // The sixth and seventh cases pin the order of the area formula: 67 / 12 is cut to 5 before it
    // is multiplied, so 5 x 349 x 2 = 3490 falls short of 3500 even with 50 heads. An attack of 0
    // must not reach that division. No power or no heads means defeat.
    const Case cases[] = {
        {67, 60, 5, false, 8, 1, true},    // 8 s, 40 damage
        {67, 260, 5, false, 8, 1, false},  // a lair with one guard, alone: 33 s, 165
        {67, 260, 5, false, 16, 2, true},  // two heroes: 17 s, 42 each
        {40, 64, 5, false, 8, 1, true},    // exactly 8 s: 40
        {40, 65, 5, false, 8, 1, false},   // 65 / 8 rounds up to 9 s: 45
        {67, 3500, 12, true, 350, 5, true},   // (67 / 12) x 350 x 2 = 3500
        {67, 3500, 12, true, 349, 50, false}, // 3490
        {67, 3500, 0, true, 1, 1, true},      // an area attacker without attack
        {67, 60, 5, false, 0, 1, false},
        {67, 60, 5, false, 8, 0, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(survives_fight(c.toughness, c.hp, c.attack, c.area, c.power, c.heads), c.survives)
            << c.hp << " hp, power " << c.power << ", heads " << c.heads;
    }
}

// ---- A party against a site ----

class PartyTest : public HeroTest {};

TEST_F(PartyTest, ALairFightsWithItsOwnLiveGuardsOnly) {
    const Point den{40000, 0};
    const int32_t lair = add_site(SiteKind::lair, "Wolf den", den, 200, 0);
    const Hero& h = hero();
    // Without guards a lair does not strike back: any party with power wins.
    EXPECT_TRUE(GameAccess::party_can_beat(game, h, site(lair), 1, 1));
    // A party without power never brings the lair down, even though nothing strikes back.
    EXPECT_FALSE(GameAccess::party_can_beat(game, h, site(lair), 0, 1));

    const int32_t guard = add_group({41000, 0}, "Guard of the Wolf den");
    // A guard belongs to a lair through its role and a home equal to the lair's position; there is
    // no id linking the two. Both must be set before the group counts.
    site(guard).role = GroupRole::guard;
    site(guard).home = den;
    EXPECT_FALSE(GameAccess::party_can_beat(game, h, site(lair), 8, 1));  // 260 hp, 33 s x 5
    // With the guard the lair has 200 + 60 hp and attack 5. Power 16 needs 17 s for 260 hp, and 17
    // x 5 = 85 split between two is 42, within the toughness of 67.
    EXPECT_TRUE(GameAccess::party_can_beat(game, h, site(lair), 16, 2));

    // Prowlers, dead guards and other lairs' guards do not help it.
    const int32_t prowler = add_group({42000, 0});
    site(prowler).role = GroupRole::prowler;
    site(prowler).home = den;
    const int32_t dead = add_group({42000, 0});
    site(dead).role = GroupRole::guard;
    site(dead).home = den;
    site(dead).alive = false;
    // This one is a live guard, so its different home is all that keeps it out.
    const int32_t other = add_group({42000, 0});
    site(other).role = GroupRole::guard;
    site(other).home = Point{-40000, 0};
    // One more group counted in full would show here: 320 hp and attack 10 mean 20 s x 10 / 2 =
    // 100, more than 67.
    EXPECT_TRUE(GameAccess::party_can_beat(game, h, site(lair), 16, 2));
    // With its last guard dead the lair is back to attack 0, so power 1 is enough again although
    // the fight takes 200 s.
    site(guard).alive = false;
    EXPECT_TRUE(GameAccess::party_can_beat(game, h, site(lair), 1, 1));
}

TEST_F(PartyTest, OtherSitesAreJudgedAlone) {
    const int32_t group = add_group({10000, 0});
    // A fresh group has 60 hp and attack 5: 8 s x 5 = 40, within 67.
    EXPECT_TRUE(GameAccess::party_can_beat(game, hero(), site(group), 8, 1));
    site(group).hp = 120;  // 15 s x 5 = 75 > 67
    EXPECT_FALSE(GameAccess::party_can_beat(game, hero(), site(group), 8, 1));
    // Toughness follows the kingdom's morale: at 100 it is 75.
    w.kingdom.morale = 100;
    // 75 damage against a toughness of 75: equal is still enough.
    EXPECT_TRUE(GameAccess::party_can_beat(game, hero(), site(group), 8, 1));
}

// ---- Choosing a bounty ----

class ChooseBountyTest : public HeroTest {};

// The score is the hero's share of the reward, weighted by greed, minus distance / 2000. With
// greed 50 the weight is 100 / 100, so these rewards count as they are. A score of 0 is refused,
// and a later bounty must score strictly higher to replace an earlier one.
TEST_F(ChooseBountyTest, HighestScoreAboveZeroFirstOnTies) {
    const int32_t near = add_group({20000, 0});  // distance / 2000 = 10
    const int32_t far = add_group({40000, 0});   // 20
    struct Case {
        int64_t near_reward, far_reward;
        int expected;  // 0 none, 1 the first bounty, 2 the second
    };
    const Case cases[] = {
        {100, 150, 2},  // 90 against 130
        {100, 110, 1},  // 90 against 90: the first posted
        {10, 20, 0},    // 0 and 0: never worth it
        {11, 20, 1},    // 1 against 0
    };
    for (const Case& c : cases) {
        // A fresh board for each case keeps the bounties of the previous one from competing. The
        // sites stay, and posting near before far is what makes near win the tie.
        w.board = BountyBoard{};
        const int32_t a = post(near, c.near_reward);
        const int32_t b = post(far, c.far_reward);
        const int32_t expected = c.expected == 0 ? 0 : c.expected == 1 ? a : b;
        EXPECT_EQ(GameAccess::choose_bounty(game, hero()), expected) << c.near_reward << " / " << c.far_reward;
    }
}

TEST_F(ChooseBountyTest, ShareIsTruncatedBeforeGreedIsApplied) {
    const int32_t group = add_group({21999, 0});  // distance / 2000 = 10
    // Greed 80 weights the share with (80 + 50) / 100, that is 130 / 100.
    hero().traits.greed = 80;
    // Three active participants, waiting at the palace.
    for (int i = 0; i < 3; ++i) add_hero({0, 0}, HeroState::waiting);
    // 103 / 4 = 25, x 130 / 100 = 32, - 10 = 22 (103 x 130 / 400 would give 33).
    auto shared = [&] {
        const int32_t id = post(group, 103);
        // add_hero numbers the newcomers on from hero 1, so the three participants are 2, 3 and 4.
        // Their membership is set on both sides, in the bounty's list and in the hero's own field.
        // The deciding hero is not on the list but counts as the fourth to share.
        for (int32_t h = 2; h <= 4; ++h) {
            w.board.sign_on(id, h);
            hero(h).bounty = id;
        }
        return id;
    };
    struct Case {
        int64_t other_reward;  // scores 25 x 130 / 100 - 10 = 22, 26 x 130 / 100 - 10 = 23
        bool shared_wins;
    };
    // The first case ties at 22, and the shared bounty wins because it was posted first. The
    // second tells the two roundings apart: with a late truncation the shared bounty would score
    // 33 - 10 = 23, tie with 26 and win, whereas it has to lose.
    for (Case c : {Case{25, true}, Case{26, false}}) {
        w.board = BountyBoard{};
        const int32_t a = shared();
        const int32_t b = post(group, c.other_reward);
        EXPECT_EQ(GameAccess::choose_bounty(game, hero()), c.shared_wins ? a : b) << c.other_reward;
    }
}

TEST_F(ChooseBountyTest, PrideRewardsObjectivesAndTheBeast) {
    const int32_t group = add_group({20000, 0});
    hero().traits.pride = 80;
    // 100 - 10 = 90 against 90 - 10 + 80 x 90 / 400 = 98.
    const int32_t plain = post(group, 100);
    const int32_t objective = post(group, 90, true);
    EXPECT_EQ(GameAccess::choose_bounty(game, hero()), objective);
    // Without the flag the bonus of 18 is gone and 90 - 10 = 80 loses to 90, so the flag alone
    // made the difference.
    w.board.find(objective)->objective = false;
    EXPECT_EQ(GameAccess::choose_bounty(game, hero()), plain);

    // A weak beast, so that the hero can beat it alone: (67 / 12) x 8 x 2 = 80.
    const int32_t beast = add_site(SiteKind::beast, "the Ashen Wyrm", {20000, 0}, 80, 12);
    // Posted without the objective flag: here the same bonus of 80 x 90 / 400 = 18 comes from the
    // target being a beast, and 98 beats the plain 90.
    const int32_t on_beast = post(beast, 90);
    EXPECT_EQ(GameAccess::choose_bounty(game, hero()), on_beast);
}

TEST_F(ChooseBountyTest, SkipsWhatCannotBeTakenOrBeaten) {
    const int32_t group = add_group({20000, 0});
    // Every case spoils one thing about a bounty that would otherwise be taken. The function
    // pointer suits lambdas without captures, so world and bounty are passed in.
    struct Case {
        const char* what;
        void (*spoil)(World&, Bounty&);
    };
    const Case cases[] = {
        {"completed", [](World&, Bounty& b) { b.status = BountyStatus::completed; }},
        {"cancelled", [](World&, Bounty& b) { b.status = BountyStatus::cancelled; }},
        {"another kingdom", [](World&, Bounty& b) { b.kingdom = 2; }},
        {"target dead", [](World& w, Bounty& b) { w.find_site(b.target)->alive = false; }},
        {"target gone", [](World&, Bounty& b) { b.target = 999; }},
        {"too strong", [](World& w, Bounty& b) { w.find_site(b.target)->hp = 1000; }},
    };
    for (const Case& c : cases) {
        w.board = BountyBoard{};
        // Earlier cases may have killed the group or raised its hp, so both are put back before
        // the next bounty is posted.
        site(group).alive = true;
        site(group).hp = 60;
        const int32_t id = post(group, 500);
        // Shows that the unspoiled bounty is chosen; without this, a 0 below could have some other
        // cause.
        ASSERT_EQ(GameAccess::choose_bounty(game, hero()), id);
        c.spoil(w, *w.board.find(id));
        EXPECT_EQ(GameAccess::choose_bounty(game, hero()), 0) << c.what;
    }
}

TEST_F(ChooseBountyTest, CountsFreeHeroesAndLiveActiveParticipants) {
    // 200 hp, attack 5: alone 25 s x 5 = 125 > 67; two heroes 13 s x 5 / 2 = 32.
    const int32_t strong = add_site(SiteKind::group, "Ogre band", {20000, 0}, 200, 5);
    const int32_t id = post(strong, 500);
    EXPECT_EQ(GameAccess::choose_bounty(game, hero()), 0);

    // The second hero stands 50000 away, outside the town, and still counts as a possible partner.
    // It is a copy of hero 1, so it adds power 8.
    Hero& other = add_hero({50000, 0});
    struct Case {
        const char* what;
        bool player;
        HeroState state;
        int32_t bounty;
        bool counts;
    };
    // A hero counts as free when it is computer-run, holds no bounty and is idle, resting or
    // exploring. The last case breaks just the bounty condition, with an id that need not be on
    // the board.
    const Case free_cases[] = {
        {"idle", false, HeroState::idle, 0, true},
        {"resting", false, HeroState::resting, 0, true},
        {"exploring", false, HeroState::exploring, 0, true},
        {"travelling", false, HeroState::travelling, 0, false},
        {"eating", false, HeroState::eating, 0, false},
        {"a player", true, HeroState::idle, 0, false},
        {"holding a bounty", false, HeroState::idle, 77, false},
    };
    for (const Case& c : free_cases) {
        Hero& o = hero(other.id);
        o.player = c.player;
        o.state = c.state;
        o.bounty = c.bounty;
        EXPECT_EQ(GameAccess::choose_bounty(game, hero()), c.counts ? id : 0) << c.what;
    }

    // Now as a participant of the bounty: counted while active and alive, in any state.
    Hero& o = hero(other.id);
    o.player = false;
    // Travelling does not count as free, as the table above shows, so from here on the partner can
    // be counted through its entry in the bounty and in no other way.
    o.state = HeroState::travelling;
    o.bounty = id;
    ASSERT_TRUE(w.board.sign_on(id, o.id));
    EXPECT_EQ(GameAccess::choose_bounty(game, hero()), id);
    hero(other.id).state = HeroState::dead;
    EXPECT_EQ(GameAccess::choose_bounty(game, hero()), 0);
    hero(other.id).state = HeroState::travelling;
    // The hero still names the bounty in its own field, but its entry is no longer active, so it
    // is neither a participant nor free.
    w.board.leave(id, other.id);
    EXPECT_EQ(GameAccess::choose_bounty(game, hero()), 0);
}

// ---- Rushing to defend the town ----

class DefendTest : public HeroTest {};

// A hero with roots of 25 or more goes against a group. Below that it still goes if the group is
// the target of its own bounty, and against an awake beast in any case. A sleeping beast or a lair
// draws nobody, however high the roots.
TEST_F(DefendTest, RootsDecideWhoDefendsAgainstWhat) {
    struct Case {
        const char* what;
        int32_t roots;
        SiteKind kind;
        bool awake;
        bool own_bounty;
        bool rushes;
    };
    const Case cases[] = {
        {"group, roots 25", 25, SiteKind::group, false, false, true},
        {"group, roots 24", 24, SiteKind::group, false, false, false},
        {"group, roots 24, own bounty's target", 24, SiteKind::group, false, true, true},
        {"awake beast, roots 24", 24, SiteKind::beast, true, false, true},
        {"sleeping beast", 80, SiteKind::beast, false, false, false},
        {"lair", 80, SiteKind::lair, false, false, false},
    };
    for (const Case& c : cases) {
        // The previous case may have sent the hero travelling and left its monster in town, so
        // sites, board and hero are all reset. Site ids keep counting up, which is why the new id
        // is taken each time.
        w.sites.clear();
        w.board = BountyBoard{};
        Hero& h = hero();
        h.state = HeroState::idle;
        h.target = 0;
        h.bounty = 0;
        h.traits.roots = c.roots;
        const int32_t id = add_site(c.kind, "Wolf pack", {10000, 0}, 60, 5);
        site(id).awake = c.awake;
        if (c.own_bounty) {
            h.bounty = post(id, 100);
            w.board.find(h.bounty)->status = BountyStatus::completed;  // whatever its status
        }
        // Drops anything logged so far, so the check below sees just what rush_to_defend writes.
        lines();
        EXPECT_EQ(GameAccess::rush_to_defend(game, h), c.rushes) << c.what;
        if (c.rushes) {
            EXPECT_EQ(h.state, HeroState::travelling) << c.what;
            EXPECT_EQ(h.target, id) << c.what;
            EXPECT_EQ(h.state_since, w.tick);
            EXPECT_THAT(lines(), ElementsAre("Aldric rushes to defend the town against Wolf pack."));
        } else {
            EXPECT_EQ(h.state, HeroState::idle) << c.what;
            EXPECT_TRUE(lines().empty());
        }
    }
}

TEST_F(DefendTest, NearestMonsterInTownAndOnlyWhileHealthy) {
    const int32_t outside = add_group({24001, 0});  // one past the town's edge
    const int32_t far = add_group({9000, 0});
    const int32_t near_a = add_group({0, 5000});
    const int32_t near_b = add_group({5000, 0});  // as near: the first listed wins
    (void)outside;
    (void)far;
    (void)near_b;
    // With 100 max hp, half is 50: 49 keeps the hero out and exactly 50 lets it go.
    Hero& h = hero();
    h.hp = 49;  // below half
    EXPECT_FALSE(GameAccess::rush_to_defend(game, h));
    h.hp = 50;
    // No bounty 5 was posted, so the search for the own bounty's target has to cope with an id
    // that finds nothing.
    h.bounty = 5;  // keeps its bounty
    EXPECT_TRUE(GameAccess::rush_to_defend(game, h));
    EXPECT_EQ(h.target, near_a);
    EXPECT_EQ(h.bounty, 5);
    // With these three dead, the group one step past the edge is the one monster left, and it must
    // not be chased.
    site(near_a).alive = false;
    site(near_b).alive = false;
    site(far).alive = false;
    EXPECT_FALSE(GameAccess::rush_to_defend(game, h));
}

// ---- Hunting ----

class HuntTest : public HeroTest {};

// A site scores its loot minus distance / 2000, plus 20 if it lies in town. For this hero loot
// weighs 100 / 100 with 10 gold, the price of a meal, and 150 / 100 below that, which raises the
// far pack from 25 to 45 and the town pack from 30 to just 36.
TEST_F(HuntTest, LootCountsDoubleForAHeroWhoCannotPayForAMeal) {
    const int32_t far = add_group({30000, 0}, "Far pack");  // loot 40: 40 - 15 = 25
    site(far).loot = 40;
    const int32_t town = add_group({4000, 0}, "Town pack");  // loot 12 in town: 12 + 20 - 2 = 30
    hero().gold = 10;
    EXPECT_TRUE(GameAccess::go_hunting(game, hero(), 80000));
    EXPECT_EQ(hero().target, town);
    EXPECT_EQ(hero().state, HeroState::travelling);
    EXPECT_THAT(lines(), ElementsAre("Aldric goes hunting Town pack for its loot."));

    // With 9 gold: 150 x 40 / 100 - 15 = 45 against 18 + 20 - 2 = 36.
    hero().gold = 9;
    // The first hunt left the hero travelling; it has to be idle again to choose anew. Its old
    // target stays and must be overwritten.
    hero().state = HeroState::idle;
    EXPECT_TRUE(GameAccess::go_hunting(game, hero(), 80000));
    EXPECT_EQ(hero().target, far);
}

TEST_F(HuntTest, OnlyDiscoveredBeatableNonBeastSitesWithinRange) {
    const int32_t lair = add_site(SiteKind::lair, "Wolf den", {30000, 0}, 200, 0);
    site(lair).loot = 40;
    // The range is inclusive: the lair is exactly 30000 away, so 29999 misses it and 30000 finds
    // it. It has no guards and hence attack 0, so strength is no obstacle.
    EXPECT_FALSE(GameAccess::go_hunting(game, hero(), 29999));
    EXPECT_TRUE(GameAccess::go_hunting(game, hero(), 30000));
    EXPECT_EQ(hero().target, lair);
    // A lair is written with "the" before its name, unlike the pack in the test above.
    EXPECT_THAT(lines(), ElementsAre("Aldric goes hunting the Wolf den for its loot."));

    struct Case {
        const char* what;
        void (*spoil)(Site&);
    };
    const Case cases[] = {
        {"undiscovered", [](Site& s) { s.discovered = false; }},
        {"dead", [](Site& s) { s.alive = false; }},
        {"too strong", [](Site& s) { s.attack = 50; }},
        {"the beast", [](Site& s) { s.kind = SiteKind::beast; }},
        {"no loot worth the walk", [](Site& s) { s.loot = 0; }},  // 0 - 15
    };
    for (const Case& c : cases) {
        // The whole site is saved and put back after the check, so each case carries a single
        // defect. The beast case changes just the kind and leaves attack 0, so the site would be
        // beatable and it is the kind that rules it out.
        Site saved = site(lair);
        c.spoil(site(lair));
        hero().state = HeroState::idle;
        hero().target = 0;
        EXPECT_FALSE(GameAccess::go_hunting(game, hero(), 80000)) << c.what;
        EXPECT_EQ(hero().state, HeroState::idle) << c.what;
        site(lair) = saved;
    }
}

// ---- The once-a-second decision ----

class ThinkTest : public HeroTest {};

TEST_F(ThinkTest, RestingHeroThatHealsUpDecidesInTheSameSecond) {
    const int32_t group = add_group({30000, 0});
    site(group).loot = 100;  // 100 - 15
    Hero& h = hero();
    h.state = HeroState::resting;
    // Resting heals 6 a second, so 94 reaches 100 in this one call, and think() must then go on to
    // the choice instead of returning.
    h.hp = 94;
    GameAccess::think(game, h);
    EXPECT_EQ(h.hp, 100);
    EXPECT_EQ(h.state, HeroState::travelling);
    EXPECT_EQ(h.target, group);
    EXPECT_THAT(lines(), ElementsAre("Aldric goes hunting Wolf pack for its loot."));
}

TEST_F(ThinkTest, RestingHeroStaysUntilFullAndIdleHeroInTownRests) {
    Hero& h = hero();
    h.state = HeroState::resting;
    h.hp = 93;
    // An old value on purpose: while the hero goes on resting, its start must not be rewritten.
    h.state_since = 5;
    GameAccess::think(game, h);
    EXPECT_EQ(h.hp, 99);
    EXPECT_EQ(h.state, HeroState::resting);
    EXPECT_EQ(h.state_since, 5);

    // Still in town with 99 of 100 hp. Any missing hp is enough to make an idle hero rest, and
    // this call changes the state without healing.
    h.state = HeroState::idle;
    GameAccess::think(game, h);
    EXPECT_EQ(h.state, HeroState::resting);
    EXPECT_EQ(h.hp, 99);  // healing starts with the next second
    EXPECT_EQ(h.state_since, w.tick);

    // Outside the town a hurt hero does not rest: it goes on deciding.
    h.state = HeroState::idle;
    // One step past the town's edge at 24000, the hp of 99 no longer leads to resting.
    h.pos = Point{24001, 0};
    const int32_t group = add_group({30000, 0});
    GameAccess::think(game, h);
    EXPECT_EQ(h.state, HeroState::travelling);
    EXPECT_EQ(h.target, group);
}

TEST_F(ThinkTest, BuysGearWhileItCanThenSignsOnAndWaits) {
    const int32_t group = add_group({30000, 0});
    const int32_t id = post(group, 300);
    Hero& h = hero();
    h.gold = 500;
    // The starting treasury is read rather than assumed; what the hero pays for gear, 80 + 160 =
    // 240, must arrive there in full.
    const int64_t treasury = w.kingdom.treasury;
    GameAccess::think(game, h);
    // Smithy level 1 allows two gear levels: 80 and 160.
    EXPECT_EQ(h.gear, 2);
    EXPECT_EQ(h.gold, 260);
    EXPECT_EQ(w.kingdom.treasury, treasury + 240);
    EXPECT_EQ(h.max_hp, 150);
    EXPECT_EQ(h.bounty, id);
    // Signing on ends in waiting, even for a hero strong enough to go alone. Setting out is
    // decided when a waiting hero thinks again.
    EXPECT_EQ(h.state, HeroState::waiting);
    EXPECT_EQ(h.state_since, w.tick);
    EXPECT_THAT(lines(), ElementsAre("Aldric buys gear level 1 for 80 gold.", "Aldric buys gear level 2 for 160 gold.",
                                     "Aldric signs on to 'Slay Wolf pack'."));
}

TEST_F(ThinkTest, HeroHoldingABountyStartsItsWaitAnew) {
    Hero& h = hero();
    // Bounty 42 is not on the board. An idle hero that holds an id goes back to waiting without
    // choosing another bounty, and nothing is written to the chronicle.
    h.bounty = 42;
    h.state_since = 3;
    GameAccess::think(game, h);
    EXPECT_EQ(h.state, HeroState::waiting);
    EXPECT_EQ(h.state_since, w.tick);
    EXPECT_TRUE(lines().empty());
}

// Seeds whose first draw, modulo 100, is the wanted value.
uint64_t seed_rolling(uint64_t roll) {
    // Tries seeds in turn until one fits. The wanted value must lie between 0 and 99: no remainder
    // modulo 100 equals a larger one, and the loop has no other end.
    for (uint64_t seed = 1;; ++seed) {
        Rng r(seed);
        if (r.next() % 100 == roll) return seed;
    }
}

TEST_F(ThinkTest, ExploringDrawIsTakenWhateverTheChance) {
    struct Case {
        int32_t boredom, nerve, chance;
    };
    // nerve / 20 + (boredom - 30) / 3; 0 below boredom 30.
    const Case cases[] = {{29, 80, 0}, {30, 50, 2}, {60, 80, 14}, {32, 59, 2}};
    for (const Case& c : cases) {
        // The two rolls on either side of the limit: chance - 1 has to explore and chance itself
        // has to stay. For boredom 60 and nerve 80 the chance is 4 + 10 = 14, so 13 explores and
        // 14 does not. A chance of 0 has no lower roll to test.
        for (int64_t roll : {int64_t{c.chance} - 1, int64_t{c.chance}}) {
            if (roll < 0) continue;
            Hero& h = hero();
            h.state = HeroState::idle;
            h.state_since = 7;
            h.boredom = c.boredom;
            h.traits.nerve = c.nerve;
            Rng& rng = GameAccess::rng(game);
            rng = Rng(seed_rolling(static_cast<uint64_t>(roll)));
            // A copy moved on by one draw, to compare with the game's generator afterwards. If the
            // draw were skipped at chance 0, all later random results would shift with a hero's
            // boredom.
            Rng expected = rng;
            expected.next();
            GameAccess::think(game, h);
            if (roll < c.chance) {
                EXPECT_EQ(h.state, HeroState::exploring) << c.boredom << " " << c.nerve;
                // The destination is random, so just its distance from the palace is checked,
                // against the limits 20000 and 100000.
                const int64_t d = distance(h.destination, w.kingdom.palace);
                EXPECT_GE(d, 20000);
                EXPECT_LE(d, 100000);
            } else {
                EXPECT_EQ(h.state, HeroState::idle) << c.boredom << " " << c.nerve;
                EXPECT_EQ(h.state_since, 7);
                EXPECT_EQ(rng, expected) << "one draw, whatever the chance";
            }
        }
    }
}

TEST_F(ThinkTest, NeedsComeBeforeBountiesInTown) {
    const int32_t group = add_group({30000, 0});
    post(group, 300);
    Hero& h = hero();
    // Hunger 70 is just enough for a need and 10 gold just pay for the meal. Otherwise the bounty,
    // worth 300 - 15 = 285, would be taken.
    h.hunger = 70;
    h.gold = 10;
    GameAccess::think(game, h);
    EXPECT_EQ(h.state, HeroState::eating);
    EXPECT_EQ(h.bounty, 0);
}

// ---- Waiting for a party ----

class PartyWaitTest : public HeroTest {
protected:
    void SetUp() override { arrange(); }
    // A lair with one guard: 260 hp, attack 5; one hero alone cannot take it.
    void arrange() {
        // Tables call arrange() again for every case. Clearing sites and board and cutting the
        // heroes back to hero 1 removes the partners and the journey of the case before.
        w.sites.clear();
        w.board = BountyBoard{};
        w.heroes.resize(1);
        den = add_site(SiteKind::lair, "Wolf den", {30000, 0}, 200, 0);
        const int32_t guard = add_group({31000, 0}, "Guard of the Wolf den");
        site(guard).role = GroupRole::guard;
        site(guard).home = site(den).pos;
        bounty = w.board.post(1, 1, den, "Clear the Wolf den", 300, false, w.tick);
        Hero& h = hero();
        // A failing ASSERT_TRUE returns from the function it stands in, which is why arrange() has
        // to be void.
        ASSERT_TRUE(w.board.sign_on(bounty, h.id));
        h.bounty = bounty;
        h.state = HeroState::waiting;
        h.state_since = w.tick;
    }
    // Adds a copy of hero 1 that holds the bounty, which doubles the power to 16: 17 s x 5 / 2 =
    // 42 is survivable, whereas one hero takes 33 s x 5 = 165. With `active` false it signs on and
    // leaves again, so an inactive entry stays on the list.
    Hero& partner(HeroState state, bool active = true) {
        Hero& p = add_hero({0, 0}, state);
        p.bounty = bounty;
        w.board.sign_on(bounty, p.id);
        if (!active) w.board.leave(bounty, p.id);
        return p;
    }
    int32_t den = 0;
    int32_t bounty = 0;
};

// A participant counts towards setting out if its entry is active and it is waiting, travelling or
// fighting. Signing on is not enough: an idle partner leaves the hero waiting.
TEST_F(PartyWaitTest, SetsOutOnceThePartyUnderWayIsStrongEnough) {
    struct Case {
        const char* what;
        HeroState state;
        bool active;
        bool sets_out;
    };
    const Case cases[] = {
        {"waiting", HeroState::waiting, true, true},
        {"travelling", HeroState::travelling, true, true},
        {"fighting", HeroState::fighting, true, true},
        {"idle", HeroState::idle, true, false},
        {"left", HeroState::waiting, false, false},
    };
    for (const Case& c : cases) {
        arrange();
        partner(c.state, c.active);
        lines();
        GameAccess::think(game, hero());
        if (c.sets_out) {
            EXPECT_EQ(hero().state, HeroState::travelling) << c.what;
            EXPECT_EQ(hero().target, den) << c.what;
            EXPECT_THAT(lines(), ElementsAre("Aldric sets out for 'Clear the Wolf den'."));
        } else {
            EXPECT_EQ(hero().state, HeroState::waiting) << c.what;
            EXPECT_TRUE(lines().empty()) << c.what;
        }
    }
}

TEST_F(PartyWaitTest, OwnEntryCountsEvenWhenInactive) {
    partner(HeroState::waiting);
    // The hero's own bounty field still names the bounty, and that is what makes it part of the
    // party. Without its own 8 power the partner alone could not take the den.
    w.board.leave(bounty, 1);  // the deciding hero's own entry, marked as left
    GameAccess::think(game, hero());
    EXPECT_EQ(hero().state, HeroState::travelling);
}

TEST_F(PartyWaitTest, GivesUpOnlyAfterTheWholeWait) {
    const int64_t start = w.tick;
    // arrange() set state_since to the starting tick. 120 s at 20 ticks are 2400 ticks, and a wait
    // of exactly that length is not over yet.
    w.tick = start + 120 * 20;  // exactly party_wait_seconds
    GameAccess::think(game, hero());
    EXPECT_EQ(hero().state, HeroState::waiting);
    w.tick += 20;
    GameAccess::think(game, hero());
    EXPECT_EQ(hero().state, HeroState::idle);
    EXPECT_EQ(hero().bounty, 0);
    EXPECT_EQ(hero().state_since, w.tick);
    // The entry is kept and marked inactive, not removed, so the list still shows that the hero
    // had signed on.
    EXPECT_FALSE(w.board.find(bounty)->find_participant(1)->active);
    EXPECT_THAT(lines(), ElementsAre("Aldric gives up waiting for a party for 'Clear the Wolf den'."));
}

TEST_F(PartyWaitTest, TargetMergedAwayKeepsTheHeroWaitingUntilTheTimeIsUp) {
    partner(HeroState::waiting);  // strong enough, but there is nothing to fight
    // The bounty now names a site that cannot be found. That must count neither as a beatable
    // target nor as a reason to give up early.
    w.sites.clear();
    GameAccess::think(game, hero());
    EXPECT_EQ(hero().state, HeroState::waiting);
    // 2401 ticks, the first tick past the full wait of 2400.
    w.tick += 120 * 20 + 1;
    GameAccess::think(game, hero());
    EXPECT_EQ(hero().state, HeroState::idle);
}

}  // namespace
}  // namespace vh
