// Combat once a second: blows, the strike back, sieges, loot, deaths and completed bounties.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bare_game.h"
#include "world_invariants.h"

namespace vh {
namespace {

constexpr Point OpenField{0, 60000};  // open ground far from the palace and the beast

// A bare game with helpers that put groups, heroes and bounties straight into the state a test
// needs, without walking or signing on through the game. A second is 20 ticks, so tick 2020 is
// second 101, when the beast does not regenerate and its hit points change by blows alone.
struct CombatGame : BareGame {
    // At a second that is not a multiple of 200.
    explicit CombatGame(const Rules& rules = bare_rules()) : BareGame(rules, 3, 2020) {}

    // The home lies 2000 east of the group, so a test that ties groups to a lair has to set the
    // home itself. The 12 gold divides evenly among one, two or three heroes.
    int32_t group(Point pos, GroupRole role = GroupRole::guard, const char* name = "Guard of the Wolf den") {
        Site s = monster_group(role, pos, Point{pos.x + 2000, pos.y}, name);
        s.loot = 12;
        return game.add_site(s);
    }
    // A hero standing `dx` east of `site`, fighting it.
    int32_t fighter(const char* name, int32_t site, int32_t dx = 1000) {
        const int32_t id = game.add_hero(name, false);
        Hero& h = *w.find_hero(id);
        h.pos = Point{w.find_site(site)->pos.x + dx, w.find_site(site)->pos.y};
        // Both the fighting state and the target are needed for the hero to strike; standing in
        // reach is not enough.
        h.state = HeroState::fighting;
        h.target = site;
        return id;
    }
    // A hero without a target, who deals no blows but can be struck when in reach and alive.
    int32_t bystander(const char* name, Point pos, HeroState state = HeroState::idle) {
        const int32_t id = game.add_hero(name, false);
        w.find_hero(id)->pos = pos;
        w.find_hero(id)->state = state;
        return id;
    }
    // Posting on the board directly does not touch the gold, so the reward is moved from treasury
    // to escrow here. Without that, settling the bounty would pay out gold that was never set
    // aside. Titles follow the ids: "Bounty 1", "Bounty 2" and so on.
    int32_t post(int32_t site, int64_t reward, int32_t kind = 0) {
        w.kingdom.treasury -= reward;
        w.kingdom.escrow += reward;
        return w.board.post(1, kind, site, "Bounty " + std::to_string(w.board.next_id), reward, false, w.tick);
    }
    // Combat comes before deaths: blows bring hit points to 0 or below, and the deaths phase then
    // acts on what it finds. Tests that need the state between the two call the phases themselves.
    void second() {
        GameAccess::resolve_combat(game);
        GameAccess::resolve_deaths(game);
        w.tick += 20;
    }
    Hero& hero(int32_t id) { return *w.find_hero(id); }
    // Copies the lines added since the log had `n` entries, so that a test can check several lines
    // and their order at once.
    std::vector<std::string> lines_since(size_t n) const {
        std::vector<std::string> out;
        for (size_t i = n; i < w.log.size(); ++i) out.push_back(w.log[i].text);
        return out;
    }
};

// Each hero strikes for 8, so the group goes 60, 36, 12, 0. In the third second Ada takes 8, Bo
// the last 4 and the kill, and Cy finds nothing left to strike.
TEST(CombatBlows, ThreeHeroesKillAFreshGroupInThreeSeconds) {
    CombatGame g;
    const int32_t grp = g.group(OpenField);
    const int32_t a = g.fighter("Ada", grp);
    const int32_t b = g.fighter("Bo", grp, -1000);
    const int32_t c = g.fighter("Cy", grp, 1500);  // exactly at reach

    for (int s = 0; s < 2; ++s) {
        // A copy of the generator foretells the draw without using it up. After the copy has drawn
        // once, equality with the game's generator proves that the second took exactly one draw.
        Rng dice = g.rng();
        // The index counts the heroes in reach in list order, which here is the order they were
        // added.
        const uint64_t struck = dice.next() % 3;
        const int32_t before[] = {g.hero(a).hp, g.hero(b).hp, g.hero(c).hp};
        g.second();
        EXPECT_EQ(g.site(grp).hp, 60 - 24 * (s + 1));
        EXPECT_EQ(g.rng(), dice) << "one draw for the strike back";
        const int32_t ids[] = {a, b, c};
        for (uint64_t i = 0; i < 3; ++i) EXPECT_EQ(g.hero(ids[i]).hp, before[i] - (i == struck ? 5 : 0)) << i;
    }

    const size_t lines = g.w.log.size();
    // This copy is not advanced, so equality now means that no draw was made at all.
    const Rng dice = g.rng();
    g.second();
    EXPECT_EQ(g.rng(), dice) << "a killed site does not strike back";
    EXPECT_FALSE(g.site(grp).alive);
    EXPECT_EQ(g.site(grp).hp, 0);
    EXPECT_EQ(g.hero(a).damage, 8 + 8 + 8);
    EXPECT_EQ(g.hero(b).damage, 8 + 8 + 4);
    EXPECT_EQ(g.hero(c).damage, 8 + 8);
    EXPECT_EQ(g.hero(a).kills, 0);
    EXPECT_EQ(g.hero(b).kills, 1);
    for (int32_t id : {a, b, c}) {
        EXPECT_EQ(g.hero(id).gold, 4);
        EXPECT_EQ(g.hero(id).loot_gold, 4);
    }
    EXPECT_EQ(g.site(grp).loot, 0);
    // The loot is shared in the combat phase and the death is announced in the deaths phase, hence
    // this order.
    const std::vector<std::string> expected = {"Ada, Bo, Cy share 12 gold of loot from Guard of the Wolf den.",
                                               "Guard of the Wolf den slain!"};
    EXPECT_EQ(g.lines_since(lines), expected);
}

TEST(CombatBlows, CappedBlowsCountOnlyTheHitPointsLeftAndCreditOnlyActiveParticipants) {
    CombatGame g;
    const int32_t grp = g.group(OpenField);
    g.site(grp).hp = 10;
    const int32_t strong = g.fighter("Ada", grp);
    // The blow of 12 meets a group with 10 hit points, so 10 is what counts for the hero and for
    // every bounty the hero is signed on to: both get the full 10, not a part of it.
    g.hero(strong).gear = 1;  // power 12
    const int32_t late = g.fighter("Bo", grp);
    const int32_t first = g.post(grp, 60);
    const int32_t second = g.post(grp, 30);
    g.w.board.sign_on(first, strong);
    g.w.board.sign_on(second, strong);
    g.w.board.sign_on(second, late);

    GameAccess::resolve_combat(g.game);
    EXPECT_EQ(g.site(grp).hp, 0);
    EXPECT_EQ(g.hero(strong).damage, 10);
    EXPECT_EQ(g.hero(late).damage, 0) << "after the killing blow nobody strikes";
    EXPECT_EQ(g.w.board.find(first)->find_participant(strong)->damage, 10);
    EXPECT_EQ(g.w.board.find(second)->find_participant(strong)->damage, 10);
    EXPECT_EQ(g.w.board.find(second)->find_participant(late)->damage, 0);
    // The loot goes to every attacker, the killer first with the remainder.
    EXPECT_EQ(g.hero(strong).gold, 6);
    EXPECT_EQ(g.hero(late).gold, 6);
}

// The hero's own damage total grows with each blow, signed on or not. The bounty counts active
// participants alone: the one who left keeps an entry at 0, and the outsider gets no entry.
TEST(CombatBlows, LeftParticipantsAndOutsidersGetNoCredit) {
    CombatGame g;
    const int32_t grp = g.group(OpenField);
    const int32_t left = g.fighter("Ada", grp);
    const int32_t outsider = g.fighter("Bo", grp);
    const int32_t bounty = g.post(grp, 90);
    g.w.board.sign_on(bounty, left);
    g.w.board.leave(bounty, left);
    GameAccess::resolve_combat(g.game);
    EXPECT_EQ(g.hero(left).damage, 8);
    EXPECT_EQ(g.hero(outsider).damage, 8);
    EXPECT_EQ(g.w.board.find(bounty)->find_participant(left)->damage, 0);
    EXPECT_EQ(g.w.board.find(bounty)->find_participant(outsider), nullptr);
}

TEST(CombatStrikeBack, OneDrawOverEveryHeroInReachFightingOrNot) {
    // The draw picks among all heroes in reach in list order; try every index.
    for (uint64_t want = 0; want < 3; ++want) {
        // Five heroes, three of them candidates: Ada at 1300, Bo at 1000 and Cy at exactly 1500.
        // The one at 1501 and the dead one must not count, or the draw would be taken over a
        // different number and pick someone else.
        CombatGame g;
        const int32_t grp = g.group(OpenField);
        const int32_t walker = g.bystander("Ada", Point{OpenField.x, OpenField.y + 1300}, HeroState::travelling);
        g.bystander("Far", Point{OpenField.x, OpenField.y + 1501});
        const int32_t dead = g.bystander("Gone", OpenField, HeroState::dead);
        const int32_t f = g.fighter("Bo", grp);
        const int32_t idle = g.bystander("Cy", Point{OpenField.x - 1500, OpenField.y});
        // Looks for a seed whose first draw picks the wanted index. The probe is spent on the
        // trial, so the game gets a new generator of the same seed, put in after the heroes are
        // added so that this draw is still the next one.
        for (uint64_t seed = 1;; ++seed) {
            Rng probe(seed);
            if (probe.next() % 3 == want) {
                g.rng() = Rng(seed);
                break;
            }
        }
        GameAccess::resolve_combat(g.game);
        const int32_t ids[] = {walker, f, idle};
        for (uint64_t i = 0; i < 3; ++i) EXPECT_EQ(g.hero(ids[i]).hp, i == want ? 95 : 100) << want;
        EXPECT_EQ(g.hero(dead).hp, 100);
        EXPECT_EQ(g.hero(walker).damage, 0) << "a travelling hero in reach does not strike";
        // Bo alone strikes: 60 - 8.
        EXPECT_EQ(g.site(grp).hp, 52);
        EXPECT_TRUE(g.site(grp).engaged);
    }
}

// The beast's reach is 5000 and its attack 12, and it hits everyone in reach, fighting or not, so
// there is nobody to choose and no draw. A lair takes blows without answering. Heroes stand
// exactly at the limits of 5000 and 3000, and one stands a single step beyond.
TEST(CombatStrikeBack, TheBeastStrikesEveryHeroInReachAndLairsNever) {
    CombatGame g;
    Site& beast = g.site(g.w.objective);
    const Point at = beast.pos;
    const int32_t near = g.bystander("Ada", Point{at.x + 5000, at.y});
    const int32_t fighter = g.fighter("Bo", g.w.objective, -1000);
    const int32_t out = g.bystander("Cy", Point{at.x + 5001, at.y});
    Site lair;
    lair.kind = SiteKind::lair;
    lair.name = "Wolf den";
    lair.pos = OpenField;
    lair.hp = lair.max_hp = 200;
    const int32_t lair_id = g.game.add_site(lair);
    const int32_t raider = g.fighter("Dee", lair_id, 3000);  // a lair's reach is 3000
    // Taken after all set-up, so that the comparison covers the combat phase alone.
    const Rng dice = g.rng();
    GameAccess::resolve_combat(g.game);
    EXPECT_EQ(g.rng(), dice) << "area strikes and lairs draw nothing";
    EXPECT_EQ(g.hero(near).hp, 88);
    EXPECT_EQ(g.hero(fighter).hp, 88);
    EXPECT_EQ(g.hero(out).hp, 100);
    EXPECT_EQ(g.site(g.w.objective).hp, 3500 - 8);
    EXPECT_EQ(g.site(lair_id).hp, 192);
    EXPECT_EQ(g.hero(raider).hp, 100);
}

// A tenth second is a tick divisible by 200. The amount is worked out from the maximum of 3500,
// not from the hit points left, so it is 70 at 1000 as well.
TEST(CombatBeast, RegeneratesEveryTenthSecondOnlyWhenNobodyIsInReach) {
    struct Case {
        int64_t tick;
        bool hero_near;
        int32_t hp_after;
    };
    const Case cases[] = {
        {2000, false, 1070},   // + 3500 x 2 / 100
        {2020, false, 1000},   // not a tenth second
        {2000, true, 1000},    // a hero stands in reach (and is struck)
    };
    for (const Case& c : cases) {
        CombatGame g;
        g.w.tick = c.tick;
        Site& beast = g.site(g.w.objective);
        beast.hp = 1000;
        // At 4000 the hero is inside the beast's reach of 5000; being there is enough to stop the
        // healing, without a blow.
        if (c.hero_near) g.bystander("Ada", Point{beast.pos.x, beast.pos.y + 4000});
        GameAccess::resolve_combat(g.game);
        EXPECT_EQ(g.site(g.w.objective).hp, c.hp_after) << c.tick;
    }
    CombatGame g;
    g.w.tick = 4000;
    // 3499 + 70 would be 3569, so the sum has to be cut.
    g.site(g.w.objective).hp = 3499;
    GameAccess::resolve_combat(g.game);
    EXPECT_EQ(g.site(g.w.objective).hp, 3500) << "never above the maximum";
}

// An alarm line comes with the first hit and then when the palace falls into a lower quarter than
// the one already announced. Hits within the same quarter stay silent, or a siege would fill the
// log each second.
TEST(CombatSiege, RaidersHitAndRobThePalaceWithAlarmsByQuarter) {
    CombatGame g;
    const int32_t raid = g.group(Point{0, 1500}, GroupRole::raiders, "Raiders from the Wolf den");
    g.w.kingdom.treasury = 100;
    size_t lines = g.w.log.size();
    GameAccess::resolve_combat(g.game);
    EXPECT_EQ(g.w.kingdom.palace_hp, 1995);
    EXPECT_EQ(g.w.kingdom.treasury, 98);  // 5 x 50 / 100
    // Stolen gold joins the 12 the group already carries, so heroes who kill it win it as loot. 5
    // x 50 / 100 is 2.5, rounded down to 2.
    EXPECT_EQ(g.site(raid).loot, 14);
    // Besieging does not count as being engaged; that flag is for heroes in reach.
    EXPECT_FALSE(g.site(raid).engaged);
    ASSERT_EQ(g.w.log.size(), lines + 1);
    EXPECT_EQ(g.w.log.back().text, "The palace is under attack by Raiders from the Wolf den! (hp 1995/2000)");

    // No new line until below three quarters.
    g.w.kingdom.palace_hp = 1505;
    lines = g.w.log.size();
    GameAccess::resolve_combat(g.game);
    EXPECT_EQ(g.w.kingdom.palace_hp, 1500);
    EXPECT_EQ(g.w.log.size(), lines);
    GameAccess::resolve_combat(g.game);
    EXPECT_EQ(g.w.log.back().text, "The palace is under attack by Raiders from the Wolf den! (hp 1495/2000)");
    EXPECT_EQ(GameAccess::palace_alarm(g.game), 2);

    // Walls raise the maximum; the announced quarter stays.
    g.w.kingdom.palace_max_hp = 2500;
    // After the hit 1995 of 2500 is above three quarters again, better than what was announced, so
    // no line is due.
    g.w.kingdom.palace_hp = 2000;
    lines = g.w.log.size();
    GameAccess::resolve_combat(g.game);
    EXPECT_EQ(g.w.log.size(), lines);

    // Below zero: the line shows 0.
    g.w.kingdom.palace_hp = 3;
    GameAccess::resolve_combat(g.game);
    // The hit points themselves stay negative; the cut to 0 is for the log line.
    EXPECT_EQ(g.w.kingdom.palace_hp, -2);
    EXPECT_EQ(g.w.log.back().text, "The palace is under attack by Raiders from the Wolf den! (hp 0/2500)");
}

TEST(CombatSiege, AnEmptyTreasuryLosesNothingButThePalaceStillSuffers) {
    CombatGame g;
    // In a straight line this is about 1414 from the palace, within the reach of 1500, though the
    // two offsets add up to 2000.
    const int32_t raid = g.group(Point{1000, 1000}, GroupRole::raiders);
    // The raiders would take 2 but get the 1 there is, so the treasury stops at 0 and their loot
    // grows from 12 to 13, then no more.
    g.w.kingdom.treasury = 1;
    GameAccess::resolve_combat(g.game);
    EXPECT_EQ(g.w.kingdom.treasury, 0);
    EXPECT_EQ(g.site(raid).loot, 13);
    GameAccess::resolve_combat(g.game);
    EXPECT_EQ(g.w.kingdom.treasury, 0);
    EXPECT_EQ(g.site(raid).loot, 13);
    EXPECT_EQ(g.w.kingdom.palace_hp, 1990);
}

// Each block has a game of its own, so the palace starts at 2000 hit points every time.
TEST(CombatSiege, WhoBesiegesAndWhoDoesNot) {
    {
        CombatGame g;  // one milli-tile too far
        g.group(Point{0, 1501}, GroupRole::raiders);
        GameAccess::resolve_combat(g.game);
        EXPECT_EQ(g.w.kingdom.palace_hp, 2000);
    }
    {
        CombatGame g;  // any role at the palace besieges
        g.group(Point{0, -1500}, GroupRole::prowler);
        GameAccess::resolve_combat(g.game);
        EXPECT_EQ(g.w.kingdom.palace_hp, 1995);
    }
    {
        CombatGame g;  // a hero in reach of the raiders: they fight the hero instead
        g.group(Point{0, 1500}, GroupRole::raiders);
        const int32_t h = g.bystander("Ada", Point{0, 0}, HeroState::resting);
        GameAccess::resolve_combat(g.game);
        EXPECT_EQ(g.w.kingdom.palace_hp, 2000);
        EXPECT_EQ(g.hero(h).hp, 95);
    }
    {
        CombatGame g;  // the awake beast hits five times its attack and steals nothing
        Site& beast = g.site(g.w.objective);
        beast.pos = Point{1500, 0};
        // Being near is not enough for the beast: the last block puts it at the same spot asleep
        // and expects no damage.
        beast.awake = true;
        GameAccess::resolve_combat(g.game);
        EXPECT_EQ(g.w.kingdom.palace_hp, 2000 - 60);
        EXPECT_EQ(g.w.kingdom.treasury, 300);
        EXPECT_EQ(g.site(g.w.objective).loot, 1500);
    }
    {
        CombatGame g;  // asleep it does nothing
        g.site(g.w.objective).pos = Point{1500, 0};
        GameAccess::resolve_combat(g.game);
        EXPECT_EQ(g.w.kingdom.palace_hp, 2000);
    }
}

// With 13 gold for two, each gets 6 and the odd coin goes to Bo, who kills. The log still names
// the heroes in list order. Without loot there is no line.
TEST(CombatLoot, RemainderToTheKillerAndWordingByCount) {
    struct Case {
        int64_t loot;
        int heroes;
        SiteKind kind;
        std::vector<int64_t> gold;  // in list order; the second hero kills
        const char* line;
    };
    const std::vector<Case> cases = {
        {13, 2, SiteKind::group, {6, 7}, "Ada, Bo share 13 gold of loot from Guard of the Wolf den."},
        {12, 1, SiteKind::group, {12}, "Ada takes 12 gold of loot from Guard of the Wolf den."},
        {80, 2, SiteKind::lair, {40, 40}, "Ada, Bo share 80 gold of loot from the Wolf den."},
        {0, 2, SiteKind::group, {0, 0}, nullptr},
    };
    for (const Case& c : cases) {
        CombatGame g;
        const int32_t grp = g.group(OpenField);
        Site& s = g.site(grp);
        s.kind = c.kind;
        s.attack = c.kind == SiteKind::lair ? 0 : 5;
        if (c.kind == SiteKind::lair) s.name = "Wolf den";
        s.loot = c.loot;
        // With two heroes, Ada's 8 leaves 1 hit point for Bo, so the killer is the second in the
        // list and the remainder cannot be confused with a bonus for the first.
        s.hp = c.heroes == 1 ? 8 : 9;  // the last attacker's blow kills
        const int32_t a = g.fighter("Ada", grp);
        // Stays 0 when there is one hero, which keeps the check below from reading a second gold
        // entry that the case does not have.
        int32_t b = 0;
        if (c.heroes == 2) b = g.fighter("Bo", grp);
        const size_t lines = g.w.log.size();
        GameAccess::resolve_combat(g.game);
        EXPECT_EQ(g.hero(a).gold, c.gold[0]);
        if (b) {
            EXPECT_EQ(g.hero(b).gold, c.gold[1]);
        }
        if (c.line) {
            ASSERT_EQ(g.w.log.size(), lines + 1);
            EXPECT_EQ(g.w.log.back().text, c.line);
        } else {
            EXPECT_EQ(g.w.log.size(), lines);
        }
    }
}

// The loss is a quarter rounded down: 3 / 4 is 0, so nothing is lost and the line leaves the gold
// out, while 101 / 4 is 25 and leaves 76.
TEST(Deaths, HeroesFallLosingAQuarterOfTheirPurseTruncated) {
    struct Case {
        int64_t gold;
        int64_t left;
        const char* line;
    };
    const Case cases[] = {
        {3, 3, "Ada has fallen."},
        {4, 3, "Ada has fallen and lost 1 gold."},
        {101, 76, "Ada has fallen and lost 25 gold."},
        {0, 0, "Ada has fallen."},
    };
    for (const Case& c : cases) {
        CombatGame g;
        const int32_t grp = g.group(OpenField);
        const int32_t h = g.fighter("Ada", grp);
        const int32_t bounty = g.post(grp, 50);
        g.w.board.sign_on(bounty, h);
        g.hero(h).bounty = bounty;
        g.hero(h).gold = c.gold;
        g.hero(h).hp = -3;
        GameAccess::resolve_deaths(g.game);
        const Hero& hero = g.hero(h);
        EXPECT_EQ(hero.state, HeroState::dead);
        EXPECT_EQ(hero.hp, 0);
        EXPECT_EQ(hero.gold, c.left);
        EXPECT_EQ(hero.deaths, 1);
        EXPECT_EQ(hero.bounty, 0);
        EXPECT_EQ(hero.target, 0);
        EXPECT_EQ(hero.state_since, g.w.tick);
        // 600 ticks are 30 seconds.
        EXPECT_EQ(hero.respawn_at, g.w.tick + 600);
        // Falling takes the hero off the bounty, but the entry stays on the board as inactive.
        EXPECT_FALSE(g.w.board.find(bounty)->find_participant(h)->active);
        EXPECT_EQ(g.w.log.back().text, c.line);
        EXPECT_EQ(g.w.kingdom.morale, 56);
    }
}

// Each death costs 4: 60 - 8 = 52, with the hero who was already dead left out. From 6 the first
// death leaves 2 and the second would give -2, which is held at 0.
TEST(Deaths, MoraleFallsPerDeathButNotBelowZeroAndTheDeadDoNotDieTwice) {
    CombatGame g;
    const int32_t a = g.bystander("Ada", OpenField);
    const int32_t b = g.bystander("Bo", OpenField);
    const int32_t gone = g.bystander("Cy", OpenField, HeroState::dead);
    g.hero(a).hp = 0;
    g.hero(b).hp = -20;
    g.hero(gone).hp = 0;
    GameAccess::resolve_deaths(g.game);
    EXPECT_EQ(g.w.kingdom.morale, 52);
    EXPECT_EQ(g.hero(gone).deaths, 0);

    CombatGame low;
    low.w.kingdom.morale = 6;
    for (const char* n : {"Ada", "Bo"}) low.hero(low.bystander(n, OpenField)).hp = 0;
    GameAccess::resolve_deaths(low.game);
    EXPECT_EQ(low.w.kingdom.morale, 0);
}

// The hero's fall is logged first, then the site's, then its bounties in the order posted. A
// fallen site completes its bounties even when nobody signed on; that reward returns to the
// treasury.
TEST(Deaths, HeroesBeforeSitesAndBountiesCompleteInBoardOrder) {
    CombatGame g;
    const int32_t grp = g.group(OpenField, GroupRole::raiders, "Raiders from the Wolf den");
    const int32_t fallen = g.bystander("Ada", OpenField);
    const int32_t killer = g.fighter("Bo", grp);
    const int32_t first = g.post(grp, 30);
    const int32_t other = g.post(grp + 100, 10);  // on no site: stays open
    const int32_t second = g.post(grp, 60);
    g.w.board.sign_on(second, killer);
    g.w.board.add_damage(second, killer, 60);
    g.site(grp).hp = 0;
    g.hero(fallen).hp = 0;
    const int64_t treasury = g.w.kingdom.treasury;
    const size_t lines = g.w.log.size();
    GameAccess::resolve_deaths(g.game);
    const std::vector<std::string> expected = {
        "Ada has fallen.",
        "Raiders from the Wolf den slain!",
        "Bounty 'Bounty 1' completed: nobody took part; 30 gold returned.",
        "Bounty 'Bounty 3' completed: paid Bo 60.",
    };
    EXPECT_EQ(g.lines_since(lines), expected);
    EXPECT_EQ(g.w.board.find(first)->status, BountyStatus::completed);
    EXPECT_EQ(g.w.board.find(second)->status, BountyStatus::completed);
    EXPECT_EQ(g.w.board.find(other)->status, BountyStatus::open);
    EXPECT_EQ(g.w.kingdom.treasury, treasury + 30);
    // The bounty alone: the group's 12 gold of loot is shared in the combat phase, which does not
    // run here.
    EXPECT_EQ(g.hero(killer).gold, 60);
    EXPECT_FALSE(g.site(grp).alive);
    EXPECT_FALSE(g.site(grp).engaged);
    EXPECT_TRUE(world_invariants(g.w));
}

TEST(Deaths, AClearedLairTurnsItsGuardsIntoProwlers) {
    CombatGame g;
    Site lair;
    lair.kind = SiteKind::lair;
    lair.name = "Wolf den";
    lair.pos = OpenField;
    lair.hp = 0;
    // Set so that the check on the flag below proves the deaths phase cleared it.
    lair.engaged = true;
    const int32_t lair_id = g.game.add_site(lair);
    // A group belongs to a lair by its home being the lair's position, so the home set by the
    // helper is replaced.
    auto member = [&](GroupRole role, Point home, bool alive = true) {
        const int32_t id = g.group(Point{OpenField.x + 3000, OpenField.y}, role);
        g.site(id).home = home;
        g.site(id).alive = alive;
        return id;
    };
    // Of the four, this one alone is a living guard with its home at the lair, and so it alone
    // changes. The others each miss one condition: role, home or life.
    const int32_t guard = member(GroupRole::guard, OpenField);
    const int32_t leader = member(GroupRole::raiders, OpenField);
    const int32_t stranger = member(GroupRole::guard, Point{-40000, 0});
    const int32_t dead = member(GroupRole::guard, OpenField, false);
    g.site(leader).name = "Raiders from the Wolf den";
    GameAccess::resolve_deaths(g.game);
    EXPECT_FALSE(g.site(lair_id).alive);
    EXPECT_FALSE(g.site(lair_id).engaged);
    EXPECT_EQ(g.w.log.back().text, "The Wolf den is cleared!");
    EXPECT_EQ(g.site(guard).role, GroupRole::prowler);
    EXPECT_EQ(g.site(guard).name, "Prowler from the Wolf den");
    // A prowler keeps the position of the cleared lair as its home.
    EXPECT_EQ(g.site(guard).home, OpenField);
    EXPECT_EQ(g.site(leader).role, GroupRole::raiders);
    EXPECT_EQ(g.site(leader).name, "Raiders from the Wolf den");
    EXPECT_EQ(g.site(stranger).role, GroupRole::guard);
    EXPECT_EQ(g.site(dead).role, GroupRole::guard);
}

// The name is written "the Ashen Wyrm" inside a sentence, as in bounty titles, so the first letter
// is raised when it opens the line.
TEST(Deaths, TheBeastsLineStartsWithACapital) {
    CombatGame g;
    g.site(g.w.objective).hp = -4;
    GameAccess::resolve_deaths(g.game);
    EXPECT_EQ(g.w.log.back().text, "The Ashen Wyrm slain!");
}

// The hero stands 1000 from both groups and is the one candidate for each draw. The first blow
// takes 5 to 0 and the second 0 to -5: hit points are not cut at 0 and nobody leaves the fight
// until the deaths phase, so the order of the sites does not spare anyone.
TEST(Deaths, AWoundedHeroStillStandsInReachForLaterSitesThisSecond) {
    CombatGame g;
    const int32_t first = g.group(OpenField);
    const int32_t second = g.group(Point{OpenField.x + 2000, OpenField.y});
    const int32_t h = g.bystander("Ada", Point{OpenField.x + 1000, OpenField.y});
    g.hero(h).hp = 5;
    GameAccess::resolve_combat(g.game);
    EXPECT_EQ(g.hero(h).hp, -5) << "struck by both sites";
    EXPECT_TRUE(g.site(first).engaged);
    EXPECT_TRUE(g.site(second).engaged);
}

}  // namespace
}  // namespace vh
