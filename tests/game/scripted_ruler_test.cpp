// The scripted ruler against hand-built worlds: when it acts, what it posts, what it builds.

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <vector>

#include "game/scripted_ruler.h"
#include "game/world.h"

namespace vh {
namespace {

struct Post {
    int32_t kind;
    int32_t target;
    int64_t reward;
    bool objective;
    friend bool operator==(const Post&, const Post&) = default;
};

// Records every command. A "local" recorder applies posts and builds to the world like a
// game would; a "remote" one only says the request was sent, like a network client.
struct Recorder : RulerCommands {
    World& world;
    bool local;
    std::vector<Post> posts;
    std::vector<int32_t> builds;

    Recorder(World& w, bool apply) : world(w), local(apply) {}

    bool build(int32_t kind) override {
        builds.push_back(kind);
        if (local) {
            world.kingdom.treasury -= world.build_cost(kind);
            switch (static_cast<BuildingKind>(kind)) {
            case BuildingKind::market: ++world.kingdom.markets; break;
            case BuildingKind::smithy: ++world.kingdom.smithy_level; break;
            case BuildingKind::walls: ++world.kingdom.walls; break;
            case BuildingKind::guild: ++world.kingdom.guilds; break;
            }
        }
        return true;
    }
    int32_t post_bounty(int32_t kind, int32_t target, int64_t reward, bool objective) override {
        posts.push_back({kind, target, reward, objective});
        if (!local) return -1;
        world.kingdom.treasury -= reward;
        world.kingdom.escrow += reward;
        return world.board.post(1, kind, target, "t", reward, objective, world.tick);
    }
    bool cancel_bounty(int32_t) override { return true; }
    void concede() override {}
};

constexpr int32_t Slay = 0;
constexpr int32_t Clear = 1;

// A kingdom with a sleeping beast (site 1), four heroes and everything built that the
// build order wants, so that only what a test adds gets bought or posted.
World quiet_world(int64_t treasury) {
    World w;
    w.kingdom.id = 1;
    w.kingdom.treasury = treasury;
    w.kingdom.markets = 3;
    w.kingdom.smithy_level = 4;
    w.kingdom.walls = 4;
    w.kingdom.guilds = 3;
    for (int32_t i = 1; i <= 4; ++i) {
        Hero h;
        h.id = i;
        w.heroes.push_back(h);
    }
    Site beast;
    beast.id = 1;
    beast.kind = SiteKind::beast;
    beast.hp = beast.max_hp = 3500;
    beast.discovered = true;
    w.sites.push_back(beast);
    w.objective = 1;
    return w;
}

Site lair(int32_t id, int32_t level, bool discovered = true) {
    Site s;
    s.id = id;
    s.kind = SiteKind::lair;
    s.level = level;
    s.discovered = discovered;
    return s;
}

Site raiders(int32_t id, int32_t members) {
    Site s;
    s.id = id;
    s.kind = SiteKind::group;
    s.role = GroupRole::raiders;
    s.level = members;
    return s;
}

TEST(ScriptedRulerCadence, ActsAtOnceThenEveryHundredTicks) {
    World w = quiet_world(300);
    w.sites.push_back(lair(2, 1));
    Recorder cmd(w, false);  // nothing lands on the board, so every pass would post again
    ScriptedRuler ruler;

    w.tick = 40;
    ruler.update(w, cmd);
    EXPECT_EQ(cmd.posts.size(), 1u);
    w.tick = 139;
    ruler.update(w, cmd);
    EXPECT_EQ(cmd.posts.size(), 1u);
    w.tick = 140;
    ruler.update(w, cmd);
    EXPECT_EQ(cmd.posts.size(), 2u);
    ruler.update(w, cmd);  // same tick again: not due
    EXPECT_EQ(cmd.posts.size(), 2u);
}

TEST(ScriptedRulerCadence, ATickThatGoesBackIsANewGameAndDecidesAtOnce) {
    // A mirror whose server restarted: the tick starts again from 0.
    constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
    struct Pass {
        int64_t tick;
        bool decides;
    };
    const struct {
        const char* what;
        std::vector<Pass> passes;
    } cases[] = {
        {"restart", {{14400, true}, {14450, false}, {0, true}, {60, false}, {100, true}}},
        {"back to the last decision is not a new game", {{1000, true}, {1050, false}, {1000, false}, {1100, true}}},
        {"back below it is", {{1000, true}, {999, true}, {1098, false}, {1099, true}}},
        {"at the top of the range once", {{kMax - 10, true}, {kMax, false}, {kMax - 10, false}, {kMax, false}}},
        {"from the top back to the start", {{kMax, true}, {kMax, false}, {5, true}, {105, true}}},
    };
    for (const auto& c : cases) {
        World w = quiet_world(300);
        w.sites.push_back(lair(2, 1));
        Recorder cmd(w, false);  // nothing lands on the board, so every decision posts again
        ScriptedRuler ruler;
        for (const Pass& p : c.passes) {
            const size_t before = cmd.posts.size();
            w.tick = p.tick;
            ruler.update(w, cmd);
            EXPECT_EQ(cmd.posts.size() - before, p.decides ? 1u : 0u) << c.what << " at tick " << p.tick;
        }
    }
}

TEST(ScriptedRulerCadence, DoesNothingOnceTheGameIsOver) {
    for (Outcome end : {Outcome::victory, Outcome::defeat, Outcome::conceded}) {
        World w = quiet_world(5000);
        w.kingdom.markets = 0;
        w.sites.push_back(lair(2, 1));
        w.sites.push_back(raiders(3, 2));
        w.outcome = end;
        Recorder cmd(w, true);
        ScriptedRuler ruler;
        ruler.update(w, cmd);
        EXPECT_TRUE(cmd.posts.empty());
        EXPECT_TRUE(cmd.builds.empty());
    }
}

TEST(ScriptedRulerLairs, RewardFollowsTheTreasury) {
    struct Case {
        int64_t treasury;
        int32_t level;
        std::vector<Post> expected;
    };
    const Case cases[] = {
        {300, 1, {{Clear, 2, 100, false}}},   // treasury part is 0 below 880
        {1000, 1, {{Clear, 2, 130, false}}},  // (1000 - 880) / 4 + 40 + 60
        {180, 1, {{Clear, 2, 100, false}}},   // exactly 100 + 80
        {179, 1, {}},                          // 100 + 80 not covered
        {883, 3, {{Clear, 2, 180, false}}},   // 3 / 4 truncates to 0: 120 + 60
    };
    for (const Case& c : cases) {
        World w = quiet_world(c.treasury);
        w.sites.push_back(lair(2, c.level));
        Recorder cmd(w, true);
        ScriptedRuler ruler;
        ruler.update(w, cmd);
        EXPECT_EQ(cmd.posts, c.expected) << "treasury " << c.treasury;
    }
}

TEST(ScriptedRulerLairs, WeakestFirstWithTheTreasuryReadAgainForEachPost) {
    World w = quiet_world(2000);
    w.sites.push_back(lair(2, 2));
    w.sites.push_back(lair(3, 1));
    w.sites.push_back(lair(4, 1));
    w.sites.push_back(lair(5, 1, false));  // undiscovered: never picked
    Recorder cmd(w, true);
    ScriptedRuler ruler;
    ruler.update(w, cmd);
    // Two wanted with four heroes. First the earlier of the two level-1 lairs:
    // (2000 - 880) / 4 + 100 = 380; then 1620 is left: (1620 - 880) / 4 + 100 = 285.
    const std::vector<Post> expected = {{Clear, 3, 380, false}, {Clear, 4, 285, false}};
    EXPECT_EQ(cmd.posts, expected);
}

TEST(ScriptedRulerLairs, WantedGrowsWithHeroesAndCountsOpenClearBounties) {
    World w = quiet_world(100000);
    for (int32_t i = 5; i <= 9; ++i) {  // nine heroes: three clear bounties wanted
        Hero h;
        h.id = i;
        w.heroes.push_back(h);
    }
    for (int32_t id = 2; id <= 6; ++id) w.sites.push_back(lair(id, 1));
    w.sites.push_back(lair(7, 1));
    // One clear bounty already open elsewhere, one cancelled one that does not count.
    w.board.post(1, Clear, 7, "old", 50, false, 0);
    w.board.post(1, Clear, 6, "gone", 50, false, 0);
    w.board.bounties[1].status = BountyStatus::cancelled;
    Recorder cmd(w, true);
    ScriptedRuler ruler;
    ruler.update(w, cmd);
    ASSERT_EQ(cmd.posts.size(), 2u);
    EXPECT_EQ(cmd.posts[0].target, 2);
    EXPECT_EQ(cmd.posts[1].target, 3);
}

TEST(ScriptedRulerLairs, NoDuplicatePosts) {
    // Across passes: the open bounty on the board keeps the lair from a second post.
    {
        World w = quiet_world(300);
        w.sites.push_back(lair(2, 1));
        Recorder cmd(w, true);
        ScriptedRuler ruler;
        ruler.update(w, cmd);
        w.tick = 100;
        w.kingdom.treasury = 5000;
        ruler.update(w, cmd);
        ASSERT_EQ(cmd.posts.size(), 1u);
    }
    // Within one pass on a mirror that does not change: each site once, by the posted list.
    {
        World w = quiet_world(5000);
        w.sites.push_back(lair(2, 1));
        w.sites.push_back(lair(3, 2));
        w.sites.push_back(raiders(4, 4));
        Recorder cmd(w, false);
        ScriptedRuler ruler;
        ruler.update(w, cmd);
        const std::vector<Post> expected = {
            {Slay, 4, 80, false},  // four members: 4 x 15 + 20
            {Clear, 2, (5000 - 880) / 4 + 100, false},
            {Clear, 3, (5000 - 880) / 4 + 140, false},
        };
        EXPECT_EQ(cmd.posts, expected);
    }
}

TEST(ScriptedRulerRaiders, OnlyLiveRaidersWithoutAnOpenBounty) {
    World w = quiet_world(0);  // posts are made whatever the treasury; the game refuses them
    w.sites.push_back(raiders(2, 1));
    w.sites.push_back(raiders(3, 3));
    w.sites.back().alive = false;
    Site guard = raiders(4, 1);
    guard.role = GroupRole::guard;
    w.sites.push_back(guard);
    w.sites.push_back(raiders(5, 2));
    w.board.post(1, Slay, 5, "already", 40, false, 0);
    Recorder cmd(w, false);
    ScriptedRuler ruler;
    ruler.update(w, cmd);
    const std::vector<Post> expected = {{Slay, 2, 35, false}};
    EXPECT_EQ(cmd.posts, expected);
}

std::vector<Post> objective_posts(World w) {
    Recorder cmd(w, false);
    ScriptedRuler ruler;
    ruler.update(w, cmd);
    return cmd.posts;
}

TEST(ScriptedRulerObjective, PostedWhenReadyLateOrAwake) {
    const int64_t last_stretch = (9000 - 1200) * 20;
    const std::vector<Post> none;
    const std::vector<Post> full = {{Slay, 1, 900, true}};

    World few = quiet_world(1000);
    EXPECT_EQ(objective_posts(few), none) << "four heroes, early";
    few.tick = last_stretch - 1;
    EXPECT_EQ(objective_posts(few), none);
    few.tick = last_stretch;
    EXPECT_EQ(objective_posts(few), full) << "1200 game seconds before the wake";
    few.kingdom.treasury = 899;
    EXPECT_EQ(objective_posts(few), none) << "late but short of 900";

    World army = quiet_world(900);
    for (int32_t i = 5; i <= 7; ++i) {
        Hero h;
        h.id = i;
        army.heroes.push_back(h);
    }
    // Seven heroes; the six best geared count: 9+9+8+8+4+4 = 42 with a 3 left out.
    const int32_t gear[] = {4, 9, 3, 8, 9, 4, 8};
    for (size_t i = 0; i < army.heroes.size(); ++i) army.heroes[i].gear = gear[i];
    army.heroes[0].state = HeroState::dead;  // the dead count too
    EXPECT_EQ(objective_posts(army), full) << "six best add up to 42";
    army.heroes[1].gear = 8;
    EXPECT_EQ(objective_posts(army), none) << "41";
}

TEST(ScriptedRulerObjective, AwakeBeastGetsTheWholeTreasuryFrom150) {
    World w = quiet_world(149);
    w.sites[0].awake = true;
    EXPECT_TRUE(objective_posts(w).empty());
    w.kingdom.treasury = 150;
    const std::vector<Post> all = {{Slay, 1, 150, true}};
    EXPECT_EQ(objective_posts(w), all);
    w.kingdom.treasury = 700;
    const std::vector<Post> all700 = {{Slay, 1, 700, true}};
    EXPECT_EQ(objective_posts(w), all700);
}

TEST(ScriptedRulerObjective, NotPostedTwiceOrOnADeadBeast) {
    World w = quiet_world(5000);
    w.tick = (9000 - 1200) * 20;
    w.board.post(1, Slay, 1, "slay", 900, true, 0);
    EXPECT_TRUE(objective_posts(w).empty());
    World dead = quiet_world(5000);
    dead.tick = (9000 - 1200) * 20;
    dead.sites[0].alive = false;
    EXPECT_TRUE(objective_posts(dead).empty());
}

TEST(ScriptedRulerBuilding, FirstUnmetRowOnlyAndOnlyWithGoldToSpare) {
    struct Case {
        const char* what;
        int32_t markets, smithy, walls, guilds;
        int64_t treasury;
        std::vector<int32_t> expected;
    };
    const Case cases[] = {
        {"market with 150 + 80", 0, 1, 0, 0, 300, {0}},
        {"market short by one", 0, 1, 0, 0, 229, {}},
        {"market exactly 230", 0, 1, 0, 0, 230, {0}},
        {"smithy 2 costs 400", 1, 1, 0, 0, 480, {1}},
        {"unaffordable smithy holds up the guild", 1, 1, 0, 0, 479, {}},
        {"walls after smithy 3", 2, 3, 0, 1, 230, {2}},
        {"last row: fourth walls", 3, 4, 2, 3, 230, {2}},
        {"every row met", 3, 4, 4, 3, 100000, {}},
        {"rows met beyond their target", 4, 4, 4, 3, 100000, {}},
    };
    for (const Case& c : cases) {
        World w = quiet_world(c.treasury);
        w.kingdom.markets = c.markets;
        w.kingdom.smithy_level = c.smithy;
        w.kingdom.walls = c.walls;
        w.kingdom.guilds = c.guilds;
        Recorder cmd(w, true);
        ScriptedRuler ruler;
        ruler.update(w, cmd);
        EXPECT_EQ(cmd.builds, c.expected) << c.what;
    }
}

TEST(ScriptedRulerBuilding, BountiesComeBeforeTheBuild) {
    // 300 gold: the lair takes 100 first, leaving 200, short of a market's 230.
    World w = quiet_world(300);
    w.kingdom.markets = 0;
    w.sites.push_back(lair(2, 1));
    Recorder cmd(w, true);
    ScriptedRuler ruler;
    ruler.update(w, cmd);
    EXPECT_EQ(cmd.posts.size(), 1u);
    EXPECT_TRUE(cmd.builds.empty());
    EXPECT_EQ(w.kingdom.treasury, 200);
}

TEST(ScriptedRulerMirror, AHugeMirrorWhoseTreasuryNeverFallsCostsAboutLinearWork) {
    // 4,500 heroes want 1,500 clear bounties; 1,000 lairs of mixed levels, 500 raiding
    // parties and 500 open bounties elsewhere. Posts never reach the mirror's board or treasury.
    World w = quiet_world(std::numeric_limits<int64_t>::max() / 2);
    for (int32_t i = 5; i <= 4500; ++i) {
        Hero h;
        h.id = i;
        w.heroes.push_back(h);
    }
    constexpr int32_t kLairs = 1000, kRaiders = 500, kElsewhere = 500;
    for (int32_t i = 0; i < kLairs; ++i) w.sites.push_back(lair(100 + i, 1 + (i * 7919) % 50));
    for (int32_t i = 0; i < kRaiders; ++i) w.sites.push_back(raiders(10000 + i, 3));
    for (int32_t i = 0; i < kElsewhere; ++i) {
        w.sites.push_back(lair(20000 + i, 1));
        w.board.post(1, Clear, 20000 + i, "t", 100, false, 0);
    }
    w.board.bounties[0].status = BountyStatus::completed;  // one lair free again

    Recorder cmd(w, false);
    ScriptedRuler ruler;
    ruler.update(w, cmd);

    // Every raiding party, then every lair without an open bounty (the one whose bounty is
    // over among them), weakest first and in list order among equals.
    ASSERT_EQ(cmd.posts.size(), size_t{kRaiders + kLairs + 1});
    EXPECT_EQ(cmd.posts[kRaiders - 1].target, 10000 + kRaiders - 1);
    EXPECT_EQ(cmd.posts[kRaiders].target, 100);      // level 1
    EXPECT_EQ(cmd.posts[kRaiders + 1].target, 150);  // the next of level 1
    for (size_t i = kRaiders + 1; i < cmd.posts.size(); ++i)
        ASSERT_LE(cmd.posts[i - 1].reward, cmd.posts[i].reward) << "post " << i;
    EXPECT_EQ(std::count_if(cmd.posts.begin(), cmd.posts.end(), [](const Post& p) { return p.target == 20000; }), 1);

    const uint64_t size = w.sites.size() + w.heroes.size() + w.board.bounties.size();
    EXPECT_LE(ruler.records_read(), 5 * size);
}

TEST(ScriptedRulerMirror, ExtremeValuesFromTheNetworkAreHandledWithoutOverflow) {
    constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
    constexpr int64_t kMin = std::numeric_limits<int64_t>::min();
    constexpr int32_t kMax32 = std::numeric_limits<int32_t>::max();
    constexpr int32_t kMin32 = std::numeric_limits<int32_t>::min();

    // Nothing affordable at the bottom of the range, at the last possible tick.
    {
        World w = quiet_world(kMin);
        w.kingdom.markets = 0;
        w.tick = kMax;
        w.sites.push_back(lair(2, 1));
        w.sites.push_back(raiders(3, kMin32));
        w.sites[0].awake = true;
        Recorder cmd(w, false);
        ScriptedRuler ruler;
        ruler.update(w, cmd);
        ASSERT_EQ(cmd.posts.size(), 1u);  // the raiders' post is made; the game would refuse it
        EXPECT_TRUE(cmd.builds.empty());
    }
    // Everything affordable at the top: rewards stay in range.
    {
        World w = quiet_world(kMax);
        w.kingdom.markets = 0;
        w.rules.beast_wake_seconds = kMin32;
        w.sites.push_back(lair(2, kMax32));
        w.sites.push_back(lair(3, kMin32));  // a level no game makes, and the lowest
        w.sites.push_back(raiders(4, kMax32));
        Recorder cmd(w, false);
        ScriptedRuler ruler;
        ruler.update(w, cmd);
        const std::vector<Post> expected = {
            {Slay, 4, int64_t{kMax32} * 15 + 20, false},
            {Slay, 1, 900, true},
            {Clear, 3, (kMax - 880) / 4 + 40 * int64_t{kMin32} + 60, false},
            {Clear, 2, (kMax - 880) / 4 + 40 * int64_t{kMax32} + 60, false},
        };
        EXPECT_EQ(cmd.posts, expected);
        EXPECT_EQ(cmd.builds, std::vector<int32_t>{0});
    }
}

}  // namespace
}  // namespace vh
