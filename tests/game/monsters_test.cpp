// Monster targets, movement and the beast's growth and waking.

#include <gtest/gtest.h>

#include <string>

#include "bare_game.h"
#include "game/town.h"

namespace vh {
namespace {

// Distances in these tests are in thousandths of a tile, so this lair lies 60 tiles from the
// palace, which stands at the origin.
constexpr Point LairHome{60000, 0};  // a lair far outside town

// A game with only the sleeping beast (site 1). No step runs, so the navigation map
// stays empty and every step is a straight one.
struct MonsterGame : BareGame {
    explicit MonsterGame(const Rules& rules = bare_rules()) : BareGame(rules, 11, 2000) {}

    // Returns the new site's id. Groups placed elsewhere still get LairHome as home unless one is
    // passed, which matters for a guard's leash and for where guards and prowlers wander.
    int32_t group(GroupRole role, Point pos, Point home = LairHome) { return game.add_site(monster_group(role, pos, home)); }
    int32_t hero(Point pos) {
        // The hero is added first and then moved through the world, so the test decides its exact
        // distance to a group.
        const int32_t id = game.add_hero(std::string(), false);
        w.find_hero(id)->pos = pos;
        return id;
    }
    Site& beast() { return *w.find_site(w.objective); }
    Hero& hero_of(int32_t id) { return *w.find_hero(id); }
    // Moves one site by one tick and nothing else: targets stay as they were until targets() runs
    // or a test sets them by hand.
    void move(int32_t id) { GameAccess::move_site(game, site(id)); }
    void targets() { GameAccess::choose_monster_targets(game); }
};

Point offset(Point p, int32_t dx, int32_t dy) { return Point{p.x + dx, p.y + dy}; }

TEST(MonsterTargets, GuardLeashedBeyondFourteenTilesFromHome) {
    struct Case {
        int32_t from_home;
        int32_t target_after;  // 1: keeps its hero, 0: drops it and picks none
    };
    // The hero stands 3000 farther out than the guard. At 14000 it is 17000 from the lair and
    // still kept, so the leash measures the guard's own distance from home, not the hero's. The
    // hero stays 3000 from the guard in both cases, so only the leash can decide.
    for (const Case& c : {Case{14000, 1}, Case{14001, 0}}) {
        MonsterGame g;
        const Point pos = offset(LairHome, c.from_home, 0);
        const int32_t h = g.hero(offset(pos, 3000, 0));
        const int32_t id = g.group(GroupRole::guard, pos);
        g.site(id).target = h;
        g.targets();
        EXPECT_EQ(g.site(id).target, c.target_after ? h : 0) << c.from_home;
    }
    // A leashed guard picks nobody, even with a hero next to it.
    MonsterGame g;
    const Point pos = offset(LairHome, 0, -14001);
    g.hero(offset(pos, 100, 0));
    const int32_t id = g.group(GroupRole::guard, pos);
    g.targets();
    EXPECT_EQ(g.site(id).target, 0);
    // Other roles have no leash.
    const int32_t prowler = g.group(GroupRole::prowler, pos);
    // The prowler stands on the same spot with the same home as the leashed guard, so the
    // different result comes from its role alone.
    g.targets();
    EXPECT_NE(g.site(prowler).target, 0);
}

TEST(MonsterTargets, KeepsItsHeroWithinChaseRadiusEvenWhenAnotherComesNearer) {
    MonsterGame g;
    const Point pos{0, 60000};
    // The nearer hero is only 500 away, so picking the nearest again on each call would fail the
    // first check.
    const int32_t far = g.hero(offset(pos, 10000, 0));  // exactly the chase radius
    const int32_t near = g.hero(offset(pos, 0, 500));
    const int32_t id = g.group(GroupRole::raiders, pos);
    g.site(id).target = far;
    g.targets();
    EXPECT_EQ(g.site(id).target, far);

    // One unit past the chase radius drops the hero, and the same call already picks the
    // replacement.
    g.hero_of(far).pos = offset(pos, 10001, 0);
    g.targets();
    EXPECT_EQ(g.site(id).target, near);
}

TEST(MonsterTargets, DeadOrMissingTargetIsReplacedByTheNearestWithinAggro) {
    MonsterGame g;
    const Point pos{0, 60000};
    const int32_t fallen = g.hero(offset(pos, 100, 0));
    const int32_t first = g.hero(offset(pos, 0, 6000));   // exactly the aggro radius
    const int32_t second = g.hero(offset(pos, -6000, 0)); // just as near, listed later
    g.hero(offset(pos, 0, -6001));
    // The dead hero is the closest at 100, so it would win if the search looked at distance alone.
    g.hero_of(fallen).state = HeroState::dead;
    const int32_t id = g.group(GroupRole::prowler, pos);
    g.site(id).target = fallen;
    g.targets();
    EXPECT_EQ(g.site(id).target, first);

    g.site(id).target = 999;  // no such hero
    // Now first is one unit too far and second, exactly 6000 away, is the only living hero in
    // range.
    g.hero_of(first).pos = offset(pos, 0, 6001);
    g.targets();
    EXPECT_EQ(g.site(id).target, second);

    // The two heroes still alive are both 6001 away, so nobody is picked and the target is cleared
    // to 0.
    g.hero_of(second).state = HeroState::dead;
    g.targets();
    EXPECT_EQ(g.site(id).target, 0);
}

TEST(MonsterTargets, OnlyLiveGroupsAndTheAwakeBeastHunt) {
    MonsterGame g;
    Site lair;
    lair.kind = SiteKind::lair;
    lair.pos = Point{0, 60000};
    const int32_t lair_id = g.game.add_site(lair);
    const int32_t dead = g.group(GroupRole::raiders, Point{0, 60000});
    g.site(dead).alive = false;
    // One hero stands right on the lair and the dead group, the other on the beast, so distance
    // cannot be why they pick nobody.
    g.hero(Point{0, 60000});
    g.hero(g.beast().pos);
    g.targets();
    EXPECT_EQ(g.site(lair_id).target, 0);
    EXPECT_EQ(g.site(dead).target, 0);
    EXPECT_EQ(g.beast().target, 0) << "asleep";
    g.beast().awake = true;
    g.targets();
    // 2 is the id of the second hero added, the one standing on the beast.
    EXPECT_EQ(g.beast().target, 2);
}

TEST(MonsterMovement, ChasesAtFullSpeedAndStandsWithinReach) {
    MonsterGame g;
    const Point pos = offset(LairHome, 0, 0);
    const int32_t h = g.hero(offset(pos, 5000, 0));
    const int32_t guard = g.group(GroupRole::guard, pos);
    g.site(guard).target = h;
    g.site(guard).waypoint = offset(pos, -3000, 0);  // ignored while chasing
    // A copy of the generator. Comparing it with the live one after the move shows whether any
    // number was drawn.
    const Rng before = g.rng();
    g.move(guard);
    EXPECT_EQ(g.site(guard).pos, offset(pos, 100, 0));
    EXPECT_EQ(g.rng(), before) << "a chase draws nothing";

    // At 3499 the hero is 1501 away. The step is not cut short at the reach of 1500: the guard
    // goes the full 100 to 3599 and ends 1401 from the hero.
    g.site(guard).pos = offset(pos, 5000 - 1501, 0);
    g.move(guard);
    EXPECT_EQ(g.site(guard).pos, offset(pos, 3599, 0)) << "one past reach: a full step";
    g.move(guard);
    EXPECT_EQ(g.site(guard).pos, offset(pos, 3599, 0)) << "within reach it stands";
    g.site(guard).pos = offset(pos, 3500, 0);
    g.move(guard);
    EXPECT_EQ(g.site(guard).pos, offset(pos, 3500, 0)) << "exactly at reach it stands";

    // The gap is now 5400 from 3500 plus the 100 it steps, so standing still earlier did not end
    // the chase.
    g.hero_of(h).pos = offset(pos, 9000, 0);
    g.move(guard);
    EXPECT_EQ(g.site(guard).pos, offset(pos, 3600, 0)) << "the hero stepped away: it follows";
}

TEST(MonsterMovement, UntilTheNextSecondItWalksToWhereItsHeroFell) {
    MonsterGame g;
    const int32_t h = g.hero(Point{0, 70000});
    g.hero_of(h).state = HeroState::dead;
    const int32_t id = g.group(GroupRole::raiders, Point{0, 60000});
    g.site(id).target = h;
    // Movement follows the stored target id without looking at the hero's state. Only choosing
    // targets clears it, so until then the group walks 100 toward the body.
    g.move(id);
    EXPECT_EQ(g.site(id).pos, (Point{0, 60100})) << "away from the palace, toward the fallen hero";
    g.targets();
    EXPECT_EQ(g.site(id).target, 0);
    g.move(id);
    EXPECT_EQ(g.site(id).pos, (Point{0, 60000})) << "marching on the palace again";
}

TEST(MonsterMovement, EngagedSitesStandStill) {
    MonsterGame g;
    const int32_t h = g.hero(Point{0, 80000});
    const int32_t chaser = g.group(GroupRole::raiders, Point{0, 60000});
    g.site(chaser).target = h;
    const int32_t raider = g.group(GroupRole::raiders, Point{0, 40000});
    // Both groups would otherwise move: one has a hero 20000 away, the other the palace 40000
    // away.
    for (int32_t id : {chaser, raider}) g.site(id).engaged = true;
    g.move(chaser);
    g.move(raider);
    EXPECT_EQ(g.site(chaser).pos, (Point{0, 60000}));
    EXPECT_EQ(g.site(raider).pos, (Point{0, 40000}));
}

TEST(MonsterMovement, GuardsWanderAtHalfSpeedAndPickANewPointWithin500) {
    MonsterGame g;
    const int32_t id = g.group(GroupRole::guard, LairHome);
    g.site(id).waypoint = offset(LairHome, 0, 501);
    Rng before = g.rng();
    // This step of 50 leaves the waypoint 451 away, so the next move falls under the 500 limit and
    // picks a new point.
    g.move(id);
    EXPECT_EQ(g.site(id).pos, offset(LairHome, 0, 50));
    EXPECT_EQ(g.rng(), before) << "waypoint 501 away: kept";

    // Within 500: a new point around home (x then y), then the half-speed step toward it.
    Rng dice = g.rng();
    // The draws must come in the game's order, x before y. The braces guarantee that, since a
    // braced list is evaluated left to right. The remainder 0..8000 minus 4000 gives -4000..4000
    // on each axis.
    const Point wp{LairHome.x - 4000 + static_cast<int32_t>(dice.next() % 8001),
                   LairHome.y - 4000 + static_cast<int32_t>(dice.next() % 8001)};
    const Point from = g.site(id).pos;
    g.move(id);
    EXPECT_EQ(g.site(id).waypoint, wp);
    EXPECT_EQ(g.site(id).pos, step_toward(from, wp, 50));
    // The copy has made two draws, so equality shows that the game made exactly two as well.
    EXPECT_EQ(g.rng(), dice);
}

TEST(MonsterMovement, SlowSpeedIsAtLeastOne) {
    Rules r = bare_rules();
    r.guard_speed_pct = 1;  // 100 x 1 / 100 = 1
    MonsterGame g(r);
    const int32_t id = g.group(GroupRole::guard, LairHome);
    g.site(id).waypoint = offset(LairHome, 3000, 0);
    g.move(id);
    EXPECT_EQ(g.site(id).pos, offset(LairHome, 1, 0));
    // 100 x 0 / 100 is 0, yet the guard still moves 1: the minimum applies after the percentage.
    r.guard_speed_pct = 0;
    MonsterGame z(r);
    const int32_t zid = z.group(GroupRole::guard, LairHome);
    z.site(zid).waypoint = offset(LairHome, 3000, 0);
    z.move(zid);
    EXPECT_EQ(z.site(zid).pos, offset(LairHome, 1, 0));
}

TEST(MonsterMovement, ProwlerRejectsRoamPointsOutsideItsCircle) {
    Rules r = bare_rules();
    r.prowler_roam_tiles = 1;  // draws mod 2001, offsets -1000..1000
    MonsterGame g(r);
    const int32_t id = g.group(GroupRole::prowler, LairHome);
    g.site(id).name = "Prowler from the Wolf den";
    // Dice: the first try lands in a corner of the square (rejected), the second inside.
    auto off = [](uint64_t v) { return static_cast<int64_t>(v % 2001) - 1000; };
    // Tries seeds until one gives the wanted pair of draws. About one in six does (a corner takes
    // about 21 % of the square, the circle 79 %), so the open loop ends soon.
    for (uint64_t seed = 1;; ++seed) {
        Rng probe(seed);
        const int64_t x1 = off(probe.next()), y1 = off(probe.next());
        const int64_t x2 = off(probe.next()), y2 = off(probe.next());
        // 1000000 is the roam radius of 1000 squared, and a point exactly on the circle counts as
        // inside. A second point at the centre is skipped because the prowler would already stand
        // on it.
        if (x1 * x1 + y1 * y1 > 1000000 && x2 * x2 + y2 * y2 <= 1000000 && (x2 != 0 || y2 != 0)) {
            g.rng() = Rng(seed);
            const Point want{static_cast<int32_t>(LairHome.x + x2), static_cast<int32_t>(LairHome.y + y2)};
            g.move(id);
            EXPECT_EQ(g.site(id).waypoint, want);
            EXPECT_EQ(g.site(id).pos, step_toward(LairHome, want, 50));
            // The probe has made four draws, so the game must have used two tries of two and
            // stopped at the first point that fits.
            EXPECT_EQ(g.rng(), probe);
            break;
        }
    }
    // Farther than 1000 from its waypoint: no new point, no draw.
    g.site(id).waypoint = offset(g.site(id).pos, 0, 1001);
    const Rng before = g.rng();
    g.move(id);
    EXPECT_EQ(g.rng(), before);
}

TEST(MonsterMovement, ProwlerWithATownHomeGoesHomeAfterTwentyTriesThenTurnsRaider) {
    Rules r = bare_rules();
    r.prowler_roam_tiles = 5;  // every point within 5 tiles of the palace is in town
    MonsterGame g(r);
    const Point home{0, 0};
    const Point out{0, 24001};  // one past the town's edge
    const int32_t id = g.group(GroupRole::prowler, out, home);
    g.site(id).name = "prowler from the Wolf den";
    Rng dice = g.rng();
    // Copies the game's forty draws without using their values, since none of the points may be
    // accepted.
    for (int i = 0; i < 40; ++i) dice.next();
    g.move(id);
    EXPECT_EQ(g.rng(), dice) << "twenty tries of two draws";
    EXPECT_EQ(g.site(id).waypoint, home);
    // The half-speed step of 50 takes it from 24001 to 23951, across the town's edge at 24000,
    // which sets up the change of role below.
    EXPECT_EQ(g.site(id).pos, (Point{0, 23951}));
    EXPECT_EQ(g.site(id).role, GroupRole::prowler);

    // Now in town: raiders at once, and it marches at full speed in the same tick.
    const size_t lines = g.w.log.size();
    g.move(id);
    EXPECT_EQ(g.site(id).role, GroupRole::raiders);
    EXPECT_TRUE(g.site(id).discovered);
    // The stored name keeps its small first letter; only the log line capitalises it.
    EXPECT_EQ(g.site(id).name, "prowler from the Wolf den");
    ASSERT_EQ(g.w.log.size(), lines + 1);
    EXPECT_EQ(g.w.log.back().text, "Prowler from the Wolf den stumbles on the town and attacks!");
    // 23951 - 100: the full raider step, where a prowler's would have been 50.
    EXPECT_EQ(g.site(id).pos, (Point{0, 23851}));
}

TEST(MonsterMovement, RaidersAndTheAwakeBeastStopAtReachFromThePalace) {
    MonsterGame g;
    const int32_t id = g.group(GroupRole::raiders, Point{1600, 0});
    g.move(id);
    EXPECT_EQ(g.site(id).pos, (Point{1500, 0}));
    g.move(id);
    EXPECT_EQ(g.site(id).pos, (Point{1500, 0}));

    Site& beast = g.beast();
    const Point start = beast.pos;
    GameAccess::move_site(g.game, beast);
    EXPECT_EQ(beast.pos, start) << "asleep";
    // The hero is four times the reach away, so an awake beast would walk; sleep is what holds it.
    beast.target = g.hero(offset(start, 6000, 0));
    GameAccess::move_site(g.game, beast);
    EXPECT_EQ(beast.pos, start) << "asleep, even with a target";

    beast.awake = true;
    beast.target = 0;
    // The beast moves 50 a tick, so one step from 1550 ends exactly at the reach of 1500.
    beast.pos = Point{0, -1550};
    GameAccess::move_site(g.game, beast);
    EXPECT_EQ(beast.pos, (Point{0, -1500}));
    beast.pos = Point{0, -9000};
    GameAccess::move_site(g.game, beast);
    EXPECT_EQ(beast.pos, (Point{0, -8950})) << "the beast's own speed";
}

TEST(MonsterMovement, RoutesAroundTheTownUnderTheirOwnPathKey) {
    MonsterGame g;
    NavMap& nav = GameAccess::nav(g.game);
    // No game step builds the map here, so the test does. The hall's centre is 12000 from the
    // palace and its back wall at 16000; with the 450 margin its footprint starts at 16450, which
    // is 5550 ahead and within the 8-tile look-ahead.
    nav = NavMap(town_layout(g.w.kingdom));
    // Straight south into the town hall's back wall, 5.5 tiles ahead: a routed step.
    const int32_t id = g.group(GroupRole::raiders, Point{0, 22000});
    g.move(id);
    // Heroes and sites are numbered separately and can share an id. The key base keeps a monster's
    // cached route from landing on the entry of a hero with the same number.
    EXPECT_EQ(nav.paths.count(MonsterKeyBase + static_cast<uint64_t>(id)), 1u);
    EXPECT_EQ(nav.paths.count(static_cast<uint64_t>(id)), 0u);
    EXPECT_NE(g.site(id).pos.x, 0) << "it turned toward a corner of the hall";
}

TEST(MonsterMovement, StepsMatchTheRoutedStepNearAndFarFromTown) {
    // Whatever shortcut the game takes on open ground, every step and every cached route
    // must be the navigation map's own.
    MonsterGame g;
    NavMap& nav = GameAccess::nav(g.game);
    nav = NavMap(town_layout(g.w.kingdom));
    // Copied before any step, so both maps start with the same buildings and an empty cache, and
    // then each keeps its own routes.
    NavMap reference = nav;
    const Point starts[] = {{0, 60000}, {0, 40001}, {33000, 0}, {-31000, 5000}, {0, 22000}, {20000, -20000}};
    // The palace, inside the tavern and the smithy, open ground, the tavern's doorway and a
    // wall of it.
    const Point hero_spots[] = {{0, 0},         {-12000, -11000}, {-14000, 0},
                                {30000, 30000}, {-8000, -10800},  {-12000, -6100}};
    for (Point start : starts) {
        // One group per start walks to all six spots in turn, going on from where the last chase
        // ended, so cached routes also meet a sudden change of goal.
        const int32_t id = g.group(GroupRole::raiders, start);
        for (Point spot : hero_spots) {
            const int32_t h = g.hero(spot);
            g.site(id).target = h;
            for (int tick = 0; tick < 40; ++tick) {
                const Point from = g.site(id).pos;
                g.move(id);
                // The reference is stepped only when the group is beyond reach, as in the game; an
                // extra step would change its cache and make the two drift apart.
                const Point expected = distance(from, spot) > 1500
                                           ? reference.step(from, spot, 100, MonsterKeyBase + static_cast<uint64_t>(id))
                                           : from;
                ASSERT_EQ(g.site(id).pos, expected) << "from " << from.x << "," << from.y;
            }
        }
    }
    // Equal positions are not enough: a shortcut that left behind an old entry, or failed to store
    // one, would show up in this count.
    EXPECT_EQ(nav.paths.size(), reference.paths.size());
}

TEST(Beast, GrowsFromTheBaseValuesKeepingItsWound) {
    MonsterGame g;
    Site& beast = g.beast();
    beast.hp = 1000;
    // Makes growth due on this very tick, without running the game up to it.
    GameAccess::next_growth_tick(g.game) = g.w.tick;
    GameAccess::update_beast(g.game);
    // One step adds 5 % of the base 3500, which is 175, to both the maximum and the current hp:
    // 1000 becomes 1175, so the 2500 missing stay missing.
    EXPECT_EQ(beast.max_hp, 3675);
    EXPECT_EQ(beast.hp, 1175);
    EXPECT_EQ(beast.attack, 12);
    EXPECT_EQ(GameAccess::growth_steps(g.game), 1);
    EXPECT_EQ(GameAccess::next_growth_tick(g.game), g.w.tick + 600 * 20);
    EXPECT_EQ(g.w.log.back().text, "The beast grows stronger (hp 3675, attack 12).");

    // Not due: nothing.
    GameAccess::update_beast(g.game);
    EXPECT_EQ(beast.max_hp, 3675);

    g.w.tick += 12000;
    GameAccess::update_beast(g.game);
    EXPECT_EQ(beast.max_hp, 3850);
    EXPECT_EQ(beast.hp, 1350);
    // Fractions are cut off: from a base attack of 12, 105 % is 12.6 and gives 12, while 110 % is
    // 13.2 and gives 13.
    EXPECT_EQ(beast.attack, 13);
}

TEST(Beast, FifteenthGrowthThenWakingInTheSameSecond) {
    MonsterGame g;
    Site& beast = g.beast();
    // Waking is due at 9000 seconds of 20 ticks, tick 180000. This is 20 ticks before it, with the
    // fifteenth growth due on the same tick as the waking.
    g.w.tick = 9000 * 20 - 20;
    GameAccess::growth_steps(g.game) = 14;
    GameAccess::next_growth_tick(g.game) = 9000 * 20;
    // Fourteen steps of 5 % make 170 % of the base: 5950.
    beast.max_hp = beast.hp = 3500 * 170 / 100;
    GameAccess::update_beast(g.game);
    EXPECT_FALSE(beast.awake) << "one second early";
    EXPECT_EQ(beast.max_hp, 5950);

    g.w.tick = 9000 * 20;
    const size_t lines = g.w.log.size();
    GameAccess::update_beast(g.game);
    EXPECT_TRUE(beast.awake);
    EXPECT_EQ(beast.max_hp, 6125);  // 175 % of 3500, not 105 % of 5950
    EXPECT_EQ(beast.hp, 6125);
    EXPECT_EQ(beast.attack, 21);
    ASSERT_EQ(g.w.log.size(), lines + 2);
    // Growth runs before waking within one call, so the beast sets out with its new strength and
    // the log lines come in this order.
    EXPECT_EQ(g.w.log[lines].text, "The beast grows stronger (hp 6125, attack 21).");
    EXPECT_EQ(g.w.log[lines + 1].text, "The Ashen Wyrm wakes and marches on the palace!");

    g.w.tick += 20;
    GameAccess::update_beast(g.game);
    EXPECT_EQ(g.w.log.size(), lines + 2) << "wakes once";
}

TEST(Beast, ADeadBeastNeitherGrowsNorWakes) {
    MonsterGame g;
    g.beast().alive = false;
    g.w.tick = 9000 * 20;
    // Growth is long overdue and the waking time has come, so being dead is the only thing that
    // stops both.
    GameAccess::next_growth_tick(g.game) = 0;
    const size_t lines = g.w.log.size();
    GameAccess::update_beast(g.game);
    EXPECT_FALSE(g.beast().awake);
    EXPECT_EQ(g.beast().max_hp, 3500);
    EXPECT_EQ(GameAccess::growth_steps(g.game), 0);
    EXPECT_EQ(g.w.log.size(), lines);
}

}  // namespace
}  // namespace vh
