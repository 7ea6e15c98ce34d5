// Lairs: growth, the draws of a spawn, raids, new lairs and discovery.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "bare_game.h"
#include "world_invariants.h"

namespace vh {
namespace {

constexpr Point LairPos{40000, 0};
// 4000 / 20 = 200 with nothing left over, so the tick falls on the start of a second.
constexpr int64_t Now = 4000;  // a game second

// A game with only the sleeping beast (site 1); the test adds the lair and its groups.
struct LairGame : BareGame {
    explicit LairGame(const Rules& rules = bare_rules(), uint64_t seed = 5) : BareGame(rules, seed, Now) {
        // No new lair unless a test asks for one.
        GameAccess::next_lair_tick(game) = int64_t{1} << 40;
    }

    // Both timers are parked far in the future by default, so a test sets off only the spawn or
    // growth whose tick it passes in. Hit points and loot follow the level at 200 and 40 each, the
    // same scale that growth is checked against.
    int32_t add_lair(int32_t level, int64_t next_spawn = int64_t{1} << 40, int64_t next_growth = int64_t{1} << 40) {
        Site s;
        s.kind = SiteKind::lair;
        s.name = "Wolf den";
        s.pos = LairPos;
        s.level = level;
        s.hp = s.max_hp = level * 200;
        s.loot = level * 40;
        s.next_spawn = next_spawn;
        s.next_growth = next_growth;
        return game.add_site(s);
    }

    // The home position is what ties a group to its lair, so passing another point makes it a
    // stranger's. A target other than 0 marks the group as chasing a hero, which keeps it out of
    // raids.
    int32_t add_group(GroupRole role, int32_t target = 0, Point home = LairPos) {
        Site s = monster_group(role, Point{home.x + 1000, home.y}, home);
        s.loot = 12;
        s.target = target;
        return game.add_site(s);
    }

    size_t lines() const { return w.log.size(); }
};

// Draws of a copy of the generator, to know what the game will draw next.
struct Draws {
    // Held by value, so drawing from it leaves the game's generator where it was. If both compare
    // equal after the call under test, the game made exactly as many draws as were made here.
    Rng rng;
    uint64_t next() { return rng.next(); }
    void skip(int n) {
        for (int i = 0; i < n; ++i) rng.next();
    }
};

TEST(LairSpawnInterval, BaseShrinksPerLevelWithATwentySecondFloorBeforeTheJitter) {
    Rules r = bare_rules();
    r.spawn_jitter_seconds = 0;  // one draw mod 1: no jitter
    // The base is 120 seconds less 12 per level: 108 at level 1, 48 at level 6, 24 at level 8.
    // Level 9 would give 12 and level 12 would give -24, so both are held at 20.
    const struct {
        int32_t level;
        int64_t ticks;
    } cases[] = {{1, 108 * 20}, {6, 48 * 20}, {8, 24 * 20}, {9, 20 * 20}, {12, 20 * 20}};
    for (const auto& c : cases) {
        LairGame g(r);
        Draws d{g.rng()};
        EXPECT_EQ(GameAccess::spawn_interval(g.game, c.level), c.ticks) << "level " << c.level;
        d.skip(1);
        EXPECT_EQ(g.rng(), d.rng) << "exactly one draw";
    }
}

TEST(LairSpawnInterval, JitterGoesEitherWay) {
    LairGame g;
    for (int i = 0; i < 200; ++i) {
        Draws d{g.rng()};
        // A draw mod 91 gives 0 to 90, and taking off 45 makes that -45 to 45 seconds. Around the
        // 108 of level 1 the interval therefore runs from 63 to 153 seconds, the bounds checked
        // below.
        const int64_t expected = (120 - 12 + static_cast<int64_t>(d.next() % 91) - 45) * 20;
        const int64_t got = GameAccess::spawn_interval(g.game, 1);
        EXPECT_EQ(got, expected);
        EXPECT_GE(got, 63 * 20);
        EXPECT_LE(got, 153 * 20);
    }
}

TEST(LairGrowth, GrowsUntilTheMaximumAndAlwaysResetsTheTimer) {
    LairGame g;
    const int32_t id = g.add_lair(2, int64_t{1} << 40, Now);
    const size_t before = g.lines();
    GameAccess::update_lairs(g.game);
    const Site& lair = g.site(id);
    EXPECT_EQ(lair.level, 3);
    EXPECT_EQ(lair.hp, 600);
    EXPECT_EQ(lair.max_hp, 600);
    EXPECT_EQ(lair.loot, 120);
    EXPECT_EQ(lair.next_growth, Now + 300 * 20);
    ASSERT_EQ(g.lines(), before + 1);
    EXPECT_EQ(g.w.log.back().text, "The Wolf den grows (size 3).");

    // Not yet due: nothing.
    GameAccess::update_lairs(g.game);
    EXPECT_EQ(g.site(id).level, 3);

    LairGame top;
    // The growth was due 7 ticks ago, yet the next one is expected at Now + 6000, so this timer
    // restarts from the present and not from its old value. At the top level that reset is the
    // only change: no healing and no log line.
    const int32_t full = top.add_lair(6, int64_t{1} << 40, Now - 7);
    top.site(full).hp = 900;  // wounded
    const size_t lines = top.lines();
    GameAccess::update_lairs(top.game);
    EXPECT_EQ(top.site(full).level, 6);
    EXPECT_EQ(top.site(full).hp, 900);
    EXPECT_EQ(top.site(full).max_hp, 1200);
    EXPECT_EQ(top.site(full).next_growth, Now + 6000);
    EXPECT_EQ(top.lines(), lines);
}

TEST(LairGrowth, ASpawnInTheSameSecondUsesTheNewLevel) {
    Rules r = bare_rules();
    r.spawn_jitter_seconds = 0;
    LairGame g(r);
    // Growth and spawn fall due together. Growth has to run first: level 6 gives 48 seconds to the
    // next spawn, while the old level 5 would give 60.
    const int32_t id = g.add_lair(5, Now, Now);
    GameAccess::update_lairs(g.game);
    EXPECT_EQ(g.site(id).level, 6);
    EXPECT_EQ(g.site(id).next_spawn, Now + 48 * 20);
}

TEST(LairSpawn, FullProwlersMeanAGuardWithoutARoleDrawButTheRaidDrawIsMade) {
    LairGame g;
    const int32_t lair = g.add_lair(1, Now);
    g.add_group(GroupRole::prowler);
    g.add_group(GroupRole::prowler);
    g.add_group(GroupRole::prowler, 0, Point{-50000, 0});  // another lair's: not counted
    // New sites take the next id in sequence, so the guard can be looked up by an id worked out
    // before it exists.
    const int32_t first_new = GameAccess::world(g.game).sites.back().id + 1;

    Draws d{g.rng()};
    const int64_t interval = (108 + static_cast<int64_t>(d.next() % 91) - 45) * 20;
    // A draw mod 8001 less 4000 places the guard up to four tiles either way on each axis. The
    // draws must be taken in the game's order, interval, then x, then y, or the expected values
    // would trade places.
    const int32_t x = LairPos.x - 4000 + static_cast<int32_t>(d.next() % 8001);
    const int32_t y = LairPos.y - 4000 + static_cast<int32_t>(d.next() % 8001);
    d.skip(1);  // raid chance, made although one guard gives 0 %

    GameAccess::update_lairs(g.game);
    EXPECT_EQ(g.rng(), d.rng) << "interval, two for the position, raid";
    EXPECT_EQ(g.site(lair).next_spawn, Now + interval);
    const Site* guard = g.w.find_site(first_new);
    ASSERT_NE(guard, nullptr);
    EXPECT_EQ(guard->role, GroupRole::guard);
    EXPECT_EQ(guard->name, "Guard of the Wolf den");
    EXPECT_EQ(guard->pos, (Point{x, y}));
    EXPECT_EQ(guard->waypoint, guard->pos);
    EXPECT_EQ(guard->home, LairPos);
    EXPECT_EQ(guard->hp, 60);
    EXPECT_EQ(guard->attack, 5);
    EXPECT_EQ(guard->loot, 12);
    EXPECT_EQ(guard->level, 1);
}

TEST(LairSpawn, RoleDrawWhileProwlersAreFewer) {
    struct Case {
        int32_t prowler_pct;
        GroupRole role;
        int draws;  // interval, role, (position), raid
    };
    // A prowler starts on the lair itself and needs no position, so it costs interval, role and
    // raid. A guard adds two draws for x and y, which makes five.
    const Case cases[] = {{100, GroupRole::prowler, 3}, {0, GroupRole::guard, 5}};
    for (const Case& c : cases) {
        Rules r = bare_rules();
        r.prowler_pct = c.prowler_pct;
        LairGame g(r);
        g.add_lair(1, Now);
        g.add_group(GroupRole::prowler);  // one of two
        Draws d{g.rng()};
        d.skip(c.draws);
        GameAccess::update_lairs(g.game);
        EXPECT_EQ(g.rng(), d.rng) << c.prowler_pct;
        const Site& made = g.w.sites.back();
        EXPECT_EQ(made.role, c.role);
        if (c.role == GroupRole::prowler) {
            EXPECT_EQ(made.name, "Prowler from the Wolf den");
            EXPECT_EQ(made.pos, LairPos);
            EXPECT_EQ(made.waypoint, LairPos);
        }
    }
}

TEST(LairSpawn, NewGroupsCopyTheLairsDiscoveredFlagAndJoinInLairOrder) {
    Rules r = bare_rules();
    r.prowler_pct = 0;
    LairGame g(r);
    const int32_t a = g.add_lair(1, Now);
    const int32_t b = g.add_lair(1, Now);
    // Both lairs were added at the same place. Moving this one gives it a home of its own, so each
    // new guard can be matched to its lair.
    g.site(b).pos = Point{-40000, 0};
    g.site(b).name = "Spider nest";
    g.site(b).discovered = true;
    const int32_t last = g.w.sites.back().id;
    GameAccess::update_lairs(g.game);
    // The beast and the two lairs hold places 0 to 2, so the new guards are found at 3 and 4.
    ASSERT_EQ(g.w.sites.size(), 5u);
    EXPECT_EQ(g.w.sites[3].id, last + 1);
    EXPECT_EQ(g.w.sites[3].home, g.site(a).pos);
    EXPECT_FALSE(g.w.sites[3].discovered);
    EXPECT_EQ(g.w.sites[4].id, last + 2);
    EXPECT_EQ(g.w.sites[4].name, "Guard of the Spider nest");
    EXPECT_TRUE(g.w.sites[4].discovered);
}

// A generator state whose coming draws pass `want(index, value)`: a test arranges the dice
// instead of hoping for them.
template <class Want>
Rng rng_where(int draws, Want want) {
    // Seeds are tried from 1 upwards with no limit, so a condition that no seed can meet would
    // loop forever. The probe has already used up its draws when it passes, which is why a fresh
    // generator with the same seed is returned.
    for (uint64_t seed = 1;; ++seed) {
        Rng probe(seed);
        bool ok = true;
        for (int i = 0; i < draws && ok; ++i) ok = want(i, probe.next());
        if (ok) return Rng(seed);
    }
}

// A lair with `guards` idle guards and its prowlers full, so a spawn draws:
// 0 interval, 1 and 2 the new guard's position, 3 raid chance, 4 raid size.
struct RaidCase {
    LairGame g;
    int32_t lair;

    RaidCase(int32_t guards, uint64_t raid_roll, uint64_t size_roll) {
        lair = g.add_lair(1, Now);
        g.add_group(GroupRole::prowler);
        g.add_group(GroupRole::prowler);
        for (int i = 0; i < guards; ++i) g.add_group(GroupRole::guard);
        // Set last, once the sites are in place. Only draws 3 and 4 are tied down; interval and
        // position may take any value. About one seed in 300 fits, so the search is short.
        g.rng() = rng_where(5, [&](int i, uint64_t v) {
            return (i != 3 || v % 100 == raid_roll) && (i != 4 || v % 3 == size_roll);
        });
    }
    // Counts living guards of any lair, chasing or idle. A raid's leader changes its role and its
    // followers leave the list, so the whole party drops out of this number.
    int32_t guards_left() const {
        return static_cast<int32_t>(std::count_if(g.w.sites.begin(), g.w.sites.end(), [](const Site& s) {
            return s.alive && s.kind == SiteKind::group && s.role == GroupRole::guard;
        }));
    }
};

TEST(LairRaids, ChanceIsTwelvePercentPerGuardFromThreeCappedAtNinety) {
    struct Case {
        int32_t guards;  // before the spawn; the new guard makes one more
        uint64_t roll;
        bool raid;
    };
    // The chance is (h - 2) x 12 percent, and a raid starts when the roll is below it. With h = 10
    // that makes 96, so a roll of 90 would raid if it were not for the cap.
    const Case cases[] = {
        {1, 0, false},  // h = 2: 0 %, the draw is still made
        {2, 11, true},  // h = 3: 12 %
        {2, 12, false},
        {3, 23, true},  // h = 4: 24 %
        {3, 24, false},
        {9, 89, true},  // h = 10: 96 % capped at 90
        {9, 90, false},
    };
    for (const Case& c : cases) {
        RaidCase rc(c.guards, c.roll, 0);
        Draws d{rc.g.rng()};
        // The size is drawn only once a raid is certain, so a raid uses five draws and a quiet
        // spawn four.
        d.skip(c.raid ? 5 : 4);
        const size_t lines = rc.g.lines();
        GameAccess::update_lairs(rc.g.game);
        EXPECT_EQ(rc.g.rng(), d.rng) << c.guards << " guards, roll " << c.roll;
        EXPECT_EQ(rc.g.lines(), lines + (c.raid ? 1 : 0)) << c.guards << " guards, roll " << c.roll;
    }
}

TEST(LairRaids, SizeIsHalfTheGuardsGiveOrTakeOne) {
    struct Case {
        int32_t guards;
        uint64_t size_roll;
        int32_t size;
    };
    // The size is h / 2 in whole numbers, plus the roll less 1, kept between 1 and h. For h = 10
    // and roll 2 that is 5 + 1 = 6; for h = 3 and roll 0 it is 1 - 1 = 0, raised to 1.
    const Case cases[] = {
        {4, 0, 1}, {4, 1, 2}, {4, 2, 3},  // h = 5: 5 / 2 - 1, 5 / 2, 5 / 2 + 1
        {2, 0, 1},                        // h = 3: clamp(0, 1, 3)
        {2, 2, 2},
        {9, 2, 6},                        // h = 10
    };
    for (const Case& c : cases) {
        RaidCase rc(c.guards, 0, c.size_roll);
        GameAccess::update_lairs(rc.g.game);
        EXPECT_EQ(rc.g.w.log.back().text, "Raiders from the Wolf den (size " + std::to_string(c.size) + ") march on the palace!");
        EXPECT_EQ(rc.guards_left(), c.guards + 1 - c.size);
    }
}

TEST(LairRaids, TheGuardSpawnedThisSecondCanMarch) {
    // Two guards chase heroes; only the new one is free for a raid of two.
    RaidCase rc(0, 0, 2);
    // Chasing guards still count towards the raid chance: with the new one h is 3, which gives 12
    // percent, and the arranged roll of 0 passes. Size roll 2 asks for 3 / 2 + 1 = 2, but one
    // guard is free.
    rc.g.add_group(GroupRole::guard, 1);
    rc.g.add_group(GroupRole::guard, 2);
    const int32_t next_id = rc.g.w.sites.back().id + 1;
    GameAccess::update_lairs(rc.g.game);
    EXPECT_EQ(rc.g.w.log.back().text, "Raiders from the Wolf den (size 1) march on the palace!");
    const Site* leader = rc.g.w.find_site(next_id);
    ASSERT_NE(leader, nullptr);
    EXPECT_EQ(leader->role, GroupRole::raiders);
}

TEST(LairRaids, FormRaidTakesOnlyIdleGuardsOfThatLair) {
    LairGame g;
    const int32_t lair = g.add_lair(3);
    // Dead guard and stranger stand ahead of the first idle guard in the list, so either would be
    // picked as leader if its state or home were ignored. The spare at the end shows that the
    // party stops at the size asked for.
    const int32_t dead = g.add_group(GroupRole::guard);
    g.site(dead).alive = false;
    const int32_t other = g.add_group(GroupRole::guard, 0, Point{-40000, 0});
    const int32_t first = g.add_group(GroupRole::guard);
    const int32_t chasing = g.add_group(GroupRole::guard, 4);
    const int32_t prowler = g.add_group(GroupRole::prowler);
    const int32_t second = g.add_group(GroupRole::guard);
    g.site(second).hp = 41;  // wounded: the party adds what is left
    g.site(second).loot = 20;
    const int32_t third = g.add_group(GroupRole::guard);
    const int32_t spare = g.add_group(GroupRole::guard);
    const Point leader_pos = g.site(first).pos;
    const int32_t bounty = g.w.board.post(1, 0, third, "Slay the guard", 30, false, 0);
    // The bounty is posted straight on the board, so its 30 gold is entered in the escrow by hand,
    // to match it when world_invariants runs at the end.
    g.w.kingdom.escrow += 30;

    GameAccess::form_raid(g.game, lair, 3);

    const Site& leader = g.site(first);
    EXPECT_EQ(leader.role, GroupRole::raiders);
    EXPECT_EQ(leader.name, "Raiders from the Wolf den");
    EXPECT_TRUE(leader.discovered);
    EXPECT_EQ(leader.pos, leader_pos);
    EXPECT_EQ(leader.level, 3);
    // The first idle guard becomes the party and keeps its id and place. Current hit points add up
    // to 161, while the maximum counts three full groups, 3 x 60 = 180, so the wound is carried
    // along.
    EXPECT_EQ(leader.hp, 60 + 41 + 60);
    EXPECT_EQ(leader.max_hp, 180);
    EXPECT_EQ(leader.attack, 15);
    EXPECT_EQ(leader.loot, 12 + 20 + 12);
    EXPECT_EQ(g.w.log.back().text, "Raiders from the Wolf den (size 3) march on the palace!");
    EXPECT_EQ(g.w.find_site(second), nullptr);
    EXPECT_EQ(g.w.find_site(third), nullptr);
    for (int32_t kept : {lair, dead, other, chasing, prowler, spare}) EXPECT_NE(g.w.find_site(kept), nullptr) << kept;
    EXPECT_EQ(g.site(chasing).role, GroupRole::guard);
    EXPECT_EQ(g.site(spare).role, GroupRole::guard);
    // The bounty on a merged guard stays, open, with a target that is gone.
    ASSERT_NE(g.w.board.find(bounty), nullptr);
    EXPECT_EQ(g.w.board.find(bounty)->status, BountyStatus::open);
    EXPECT_TRUE(world_invariants(g.w));
}

TEST(LairRaids, FewerFreeGuardsThanWantedOrNone) {
    LairGame g;
    const int32_t lair = g.add_lair(1);
    const int32_t a = g.add_group(GroupRole::guard, 3);
    const int32_t b = g.add_group(GroupRole::guard);
    GameAccess::form_raid(g.game, lair, 4);
    EXPECT_EQ(g.w.log.back().text, "Raiders from the Wolf den (size 1) march on the palace!");
    EXPECT_EQ(g.site(b).role, GroupRole::raiders);
    EXPECT_EQ(g.site(a).role, GroupRole::guard);

    const size_t lines = g.lines();
    const size_t sites = g.w.sites.size();
    // Neither call finds anyone to send, and both must return without a log line or a change to
    // the list. The raiders formed above have lost the guard role, so they cannot be drafted
    // again.
    GameAccess::form_raid(g.game, lair, 2);  // only the chasing guard is left
    GameAccess::form_raid(g.game, 999, 2);   // no such lair
    EXPECT_EQ(g.lines(), lines);
    EXPECT_EQ(g.w.sites.size(), sites);
}

TEST(NewLairs, TimerAdvancesFromItsOldValueAndMaxLairsHoldsThemBack) {
    Rules r = bare_rules();
    r.max_lairs = 2;
    LairGame g(r);
    g.add_lair(1);
    GameAccess::next_lair_tick(g.game) = Now - 5;
    const size_t sites = g.w.sites.size();
    GameAccess::update_lairs(g.game);
    // Unlike a lair's growth, this timer adds its 7200 ticks to the old due time, so a check that
    // comes 5 ticks late does not shift the later ones.
    EXPECT_EQ(GameAccess::next_lair_tick(g.game), Now - 5 + 360 * 20);
    ASSERT_EQ(g.w.sites.size(), sites + 2);  // a level-1 lair and its guard
    const Site& fresh = g.w.sites[sites];
    EXPECT_EQ(fresh.kind, SiteKind::lair);
    EXPECT_EQ(fresh.level, 1);
    EXPECT_EQ(g.w.sites[sites + 1].role, GroupRole::guard);
    EXPECT_EQ(g.w.log.back().text, "A new " + fresh.name + " appears " +
                                       std::to_string(distance(fresh.pos, Point{}) / 1000) + " tiles from the palace.");

    // Two live lairs now: the next chance passes with no lair, the timer still moves on.
    GameAccess::next_lair_tick(g.game) = Now;
    const size_t lines = g.lines();
    GameAccess::update_lairs(g.game);
    EXPECT_EQ(g.w.sites.size(), sites + 2);
    EXPECT_EQ(g.lines(), lines);
    EXPECT_EQ(GameAccess::next_lair_tick(g.game), Now + 7200);

    // A cleared lair no longer counts.
    g.w.sites[sites].alive = false;
    GameAccess::next_lair_tick(g.game) = Now;
    GameAccess::update_lairs(g.game);
    // The cleared lair stays in the list, so the new lair and its guard bring the total to four
    // more than at the start.
    EXPECT_EQ(g.w.sites.size(), sites + 4);
}

TEST(Discovery, FirstLivingHeroWithinTheRadiusFindsTheSite) {
    LairGame g;
    const int32_t lair = g.add_lair(1);
    const int32_t dead_site = g.add_group(GroupRole::guard);
    g.site(dead_site).alive = false;
    const int32_t a = g.game.add_hero("Ada", false);
    const int32_t b = g.game.add_hero("Bo", false);
    // Ada comes first in the list but stands one unit too far away, so the find goes to Bo; the
    // edge of the radius itself still counts.
    g.w.find_hero(a)->pos = Point{LairPos.x, LairPos.y + 14001};  // one past the radius
    g.w.find_hero(b)->pos = Point{LairPos.x - 14000, LairPos.y};  // exactly on it
    // Taken after the heroes have joined, so whatever their arrival may log is not counted as a
    // discovery.
    const size_t lines = g.lines();
    GameAccess::discover_sites(g.game);
    EXPECT_TRUE(g.site(lair).discovered);
    EXPECT_FALSE(g.site(dead_site).discovered);
    ASSERT_EQ(g.lines(), lines + 1);
    EXPECT_EQ(g.w.log.back().text, "Bo discovers a Wolf den 40 tiles from the palace.");

    // Once only.
    GameAccess::discover_sites(g.game);
    EXPECT_EQ(g.lines(), lines + 1);
}

TEST(Discovery, ListOrderDecidesAndTheDeadSeeNothing) {
    LairGame g;
    const int32_t lair = g.add_lair(1);
    const int32_t dead = g.game.add_hero("Cato", false);
    const int32_t a = g.game.add_hero("Ada", true);
    const int32_t b = g.game.add_hero("Bo", false);
    // All three stand on the same spot, so distance cannot decide. Cato is first in the list but
    // dead, which leaves Ada ahead of Bo; being the player's hero makes no difference to the rule.
    for (int32_t id : {dead, a, b}) g.w.find_hero(id)->pos = Point{LairPos.x + 500, LairPos.y};
    g.w.find_hero(dead)->state = HeroState::dead;
    GameAccess::discover_sites(g.game);
    EXPECT_TRUE(g.site(lair).discovered);
    EXPECT_EQ(g.w.log.back().text, "Ada discovers a Wolf den 40 tiles from the palace.");
}

}  // namespace
}  // namespace vh
