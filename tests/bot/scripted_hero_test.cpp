// The bot's scripted hero as a pure function of hand-built worlds, watched through
// a recording HeroCommands: when it retreats, rests, buys, chooses, walks and attacks.
#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "bot/scripted_hero.h"
#include "game/world.h"
#include "support/recording_hero.h"

namespace vh::bot {
namespace {

constexpr int32_t Me = 7;

struct Recorder : vh::test::RecordingHero {
    // The one input of the pass, written as dx,dy,attack.
    std::string input() const {
        if (inputs.size() != 1) return "inputs: " + std::to_string(inputs.size());
        const HeroInput& i = inputs[0];
        return std::to_string(i.dx) + "," + std::to_string(i.dy) + (i.attack ? ",attack" : ",-");
    }
};

const std::string Stop = "0,0,-";
const std::string Home = "-150,0,-";  // one step of 150 west, toward the palace at the origin
const std::string East = "150,0,-";   // one step toward a target further east
const std::string Strike = "0,0,attack";

const Point Outside{40000, 0};  // the town's radius is 24000 around the palace
const Point InTown{1000, 0};

// A kingdom with its palace at the origin and the bot's hero, power 10 a hit.
World world_with_hero(Point pos, int32_t hp = 100, int32_t max_hp = 100) {
    World w;
    w.kingdom.id = 1;
    w.tick = 100;
    Hero h;
    h.id = Me;
    h.player = true;
    h.pos = pos;
    h.hp = hp;
    h.max_hp = max_hp;
    h.base_power = 10;
    w.heroes.push_back(h);
    return w;
}

Hero& me(World& w) { return *w.find_hero(Me); }

Site& add_site(World& w, int32_t id, Point pos, SiteKind kind = SiteKind::lair) {
    Site s;
    s.id = id;
    s.kind = kind;
    s.pos = pos;
    s.hp = 95;
    s.attack = 1;  // harmless unless a case says otherwise
    w.sites.push_back(s);
    return w.sites.back();
}

Bounty& add_bounty(World& w, int32_t id, int32_t target, int64_t reward = 100) {
    Bounty b;
    b.id = id;
    b.target = target;
    b.reward = reward;
    w.board.bounties.push_back(b);
    return w.board.bounties.back();
}

Hero& add_hero(World& w, int32_t id) {
    Hero h;
    h.id = id;
    h.hp = h.max_hp = 100;
    w.heroes.push_back(h);
    return w.heroes.back();
}

Recorder step(const World& w) {
    HeroScript script;
    Recorder r;
    bot_hero_step(script, w, Me, r);
    return r;
}

TEST(ScriptedHero, ABadlyHurtHeroOutsideTownWalksHomeEvenWithABounty) {
    struct Case {
        int32_t hp, max_hp;
        std::string expected;
    };
    const Case cases[] = {
        {49, 100, Home},
        {50, 100, East},
        {99, 200, Home},
        {100, 200, East},
        {0, 100, Home},
    };
    for (const Case& c : cases) {
        World w = world_with_hero(Outside, c.hp, c.max_hp);
        add_site(w, 3, {60000, 0});
        add_bounty(w, 1, 3);
        me(w).bounty = 1;
        const Recorder r = step(w);
        EXPECT_EQ(r.input(), c.expected) << c.hp << "/" << c.max_hp;
        EXPECT_TRUE(r.sign_ons.empty());
    }
}

TEST(ScriptedHero, InTownItBuysGearAndRestsUntilNinetyPercent) {
    struct Case {
        const char* what;
        int32_t hp;
        HeroState state;
        int64_t gold;
        bool signs_on;
        int buys;
    };
    const Case cases[] = {
        {"89 rests", 89, HeroState::idle, 0, false, 0},
        {"30 rests, no retreat in town", 30, HeroState::idle, 0, false, 0},
        {"89 but fighting goes on", 89, HeroState::fighting, 0, true, 0},
        {"90 goes on", 90, HeroState::idle, 0, true, 0},
        {"gear for 80 gold while resting", 89, HeroState::idle, 80, false, 1},
        {"gear for 80 gold, healed", 100, HeroState::idle, 80, true, 1},
        {"79 gold buys nothing", 100, HeroState::idle, 79, true, 0},
    };
    for (const Case& c : cases) {
        World w = world_with_hero(InTown, c.hp, 100);
        me(w).state = c.state;
        me(w).gold = c.gold;
        add_site(w, 3, {60000, 0});
        add_bounty(w, 1, 3);
        const Recorder r = step(w);
        EXPECT_EQ(r.input(), Stop) << c.what;  // in town without a bounty it waits
        EXPECT_EQ(r.sign_ons, c.signs_on ? std::vector<int32_t>{1} : std::vector<int32_t>{}) << c.what;
        EXPECT_EQ(r.purchases, c.buys) << c.what;
    }

    // Outside town no gear is bought, whatever the purse.
    World w = world_with_hero(Outside);
    me(w).gold = 1000;
    EXPECT_EQ(step(w).purchases, 0);
}

// Every pass reads the same mirror until a snapshot changes it: one purchase per decision.
TEST(ScriptedHero, ItAsksForGearOnceAndWaitsForTheMirrorOrADecisionPeriod) {
    struct Pass {
        const char* what;
        int64_t tick;
        int32_t gear;
        int buys;  // over ten passes on this mirror
    };
    const Pass passes[] = {
        {"first ask", 100, 0, 1},
        {"unanswered", 159, 0, 0},
        {"a decision period later", 160, 0, 1},
        {"the mirror shows it: the next level at once", 161, 1, 1},
        {"unanswered again", 200, 1, 0},
        {"the smithy allows no more", 300, 2, 0},
        {"a new game behind the mirror", 5, 0, 1},
    };
    World w = world_with_hero(InTown);
    me(w).gold = 1000;
    HeroScript script;
    for (const Pass& p : passes) {
        w.tick = p.tick;
        me(w).gear = p.gear;
        int buys = 0;
        for (int i = 0; i < 10; ++i) {
            Recorder r;
            bot_hero_step(script, w, Me, r);
            buys += r.purchases;
        }
        EXPECT_EQ(buys, p.buys) << p.what;
    }
}

// A target of 95 hp and attack 12, posted once, and a hero of power 10 at full health.
TEST(ScriptedHero, ItSkipsABountyThatWouldCostHalfItsHealth) {
    struct Case {
        const char* what;
        int32_t max_hp;
        bool area_attack;
        std::function<void(World&, Bounty&)> setup;
        bool accepted;
    };
    const auto alone = [](World&, Bounty&) {};
    const auto with_other = [](World& w, Bounty& b) {
        add_hero(w, 8);
        b.participants.push_back({8, 0, true});
    };
    const Case cases[] = {
        // Alone: 10 hits, 120 damage expected.
        {"alone, 200 hp", 200, false, alone, false},
        {"alone, 240 hp", 240, false, alone, false},
        {"alone, 241 hp", 241, false, alone, true},
        {"alone, 250 hp", 250, false, alone, true},
        // With one helper: 5 hits each, 30 damage shared, 60 from an area attack.
        {"pair, 60 hp", 60, false, with_other, false},
        {"pair, 61 hp", 61, false, with_other, true},
        {"pair, area, 120 hp", 120, true, with_other, false},
        {"pair, area, 121 hp", 121, true, with_other, true},
        // Helpers that do not count leave the hero alone: 240 >= 61.
        {"inactive helper", 61, false,
         [](World& w, Bounty& b) {
             add_hero(w, 8);
             b.participants.push_back({8, 0, false});
         },
         false},
        {"dead helper", 61, false,
         [](World& w, Bounty& b) {
             add_hero(w, 8).state = HeroState::dead;
             b.participants.push_back({8, 0, true});
         },
         false},
        {"helper missing from the mirror", 61, false,
         [](World&, Bounty& b) { b.participants.push_back({99, 0, true}); }, false},
        {"the hero itself", 61, false, [](World&, Bounty& b) { b.participants.push_back({Me, 0, true}); }, false},
        // Gear counts 4 a level: 1 x 4 + 6 is the same 10.
        {"gear 1 and base 6, 250 hp", 250, false,
         [](World& w, Bounty&) {
             me(w).gear = 1;
             me(w).base_power = 6;
         },
         true},
        // No power at all still strikes 1: 95 hits, 1140 damage, and nothing divides by zero.
        {"powerless, 2280 hp", 2280, false, [](World& w, Bounty&) { me(w).base_power = 0; }, false},
        {"powerless, 2281 hp", 2281, false, [](World& w, Bounty&) { me(w).base_power = 0; }, true},
        // A hungry and tired hero strikes half as hard: 5 a hit, 19 hits, 228 damage.
        {"weary, 456 hp", 456, false,
         [](World& w, Bounty&) {
             me(w).hunger = 91;
             me(w).fatigue = 91;
         },
         false},
        {"weary, 457 hp", 457, false,
         [](World& w, Bounty&) {
             me(w).hunger = 91;
             me(w).fatigue = 91;
         },
         true},
    };
    for (const Case& c : cases) {
        World w = world_with_hero(Outside, c.max_hp, c.max_hp);
        Site& target = add_site(w, 3, {60000, 0});
        target.attack = 12;
        target.area_attack = c.area_attack;
        c.setup(w, add_bounty(w, 1, 3));
        EXPECT_EQ(choose_bounty(w, me(w)), c.accepted ? 1 : 0) << c.what;
        const Recorder r = step(w);
        EXPECT_EQ(r.sign_ons, c.accepted ? std::vector<int32_t>{1} : std::vector<int32_t>{}) << c.what;
        EXPECT_EQ(r.input(), Home) << c.what;  // the answer comes in a later snapshot
    }
}

TEST(ScriptedHero, ItTakesTheBestScoreAndTheEarlierOfEqualOnes) {
    struct Offer {
        int32_t id;
        Point target;
        int64_t reward;
        int32_t helpers = 0;  // live active participants besides the hero
        BountyStatus status = BountyStatus::open;
        bool target_alive = true;
        bool target_listed = true;
    };
    struct Case {
        const char* what;
        std::vector<Offer> offers;
        int32_t chosen;
    };
    const Case cases[] = {
        {"equal scores", {{1, {60000, 0}, 200}, {2, {60000, 0}, 200}}, 1},
        {"one gold more", {{1, {60000, 0}, 200}, {2, {60000, 0}, 201}}, 2},
        // 300 shared three ways is 100 against 200.
        {"shared reward", {{1, {60000, 0}, 200}, {2, {60000, 0}, 300, 2}}, 1},
        {"shared reward, larger", {{1, {60000, 0}, 200}, {2, {60000, 0}, 603, 2}}, 2},
        // 200 - 20 against 190 - 5: the nearer one wins.
        {"distance", {{1, {60000, 0}, 200}, {2, {45000, 0}, 190}}, 2},
        // Whole tiles only: 20999 away costs 20, so 200 - 20 ties with 201 - 21.
        {"distance truncated", {{1, {60999, 0}, 200}, {2, {61000, 0}, 201}}, 1},
        {"only a negative score", {{1, {60000, 0}, 1}}, 1},
        {"closed, missing and dead targets are skipped",
         {{1, {60000, 0}, 900, 0, BountyStatus::completed},
          {2, {60000, 0}, 900, 0, BountyStatus::cancelled},
          {3, {60000, 0}, 900, 0, BountyStatus::open, true, false},
          {4, {60000, 0}, 900, 0, BountyStatus::open, false},
          {5, {60000, 0}, 10}},
         5},
        {"nothing open", {{1, {60000, 0}, 900, 0, BountyStatus::cancelled}}, 0},
    };
    for (const Case& c : cases) {
        World w = world_with_hero(Outside, 1000, 1000);
        int32_t next_helper = 20;
        for (const Offer& o : c.offers) {
            if (o.target_listed) {
                Site& s = add_site(w, 100 + o.id, o.target);
                s.alive = o.target_alive;
            }
            Bounty& b = add_bounty(w, o.id, 100 + o.id, o.reward);
            b.status = o.status;
            for (int32_t i = 0; i < o.helpers; ++i) {
                add_hero(w, next_helper);
                w.board.bounties.back().participants.push_back({next_helper++, 0, true});
            }
        }
        EXPECT_EQ(choose_bounty(w, me(w)), c.chosen) << c.what;
    }
}

TEST(ScriptedHero, ItAttacksFromReachLessHalfATileAndWalksFromOneUnitFarther) {
    struct Case {
        SiteKind kind;
        Point target;
        std::string expected;
    };
    // Reach: 3000 for a lair, 1500 for a group, 5000 for the beast; the hero stands 500 closer.
    const Case cases[] = {
        {SiteKind::lair, {42500, 0}, Strike},
        {SiteKind::lair, {42501, 0}, East},
        {SiteKind::group, {41000, 0}, Strike},
        {SiteKind::group, {41001, 0}, East},
        {SiteKind::beast, {44500, 0}, Strike},
        {SiteKind::beast, {44501, 0}, East},
        {SiteKind::lair, {41500, 2001}, Strike},   // 2500.8 is 2500
        {SiteKind::lair, {41500, 2002}, "89,120,-"},  // 2501.6 is 2501: 150 along it, truncated
    };
    for (const Case& c : cases) {
        World w = world_with_hero(Outside);
        add_site(w, 3, c.target, c.kind);
        add_bounty(w, 1, 3);
        me(w).bounty = 1;
        EXPECT_EQ(step(w).input(), c.expected) << c.target.x << "," << c.target.y;
    }
}

TEST(ScriptedHero, AClosedBountyOrAGoneTargetEndsTheWalk) {
    struct Case {
        const char* what;
        std::function<void(World&)> change;
        std::string expected;
        size_t sign_ons;
    };
    const Case cases[] = {
        {"target dead", [](World& w) { w.sites[0].alive = false; }, Stop, 0},
        {"target gone", [](World& w) { w.sites.clear(); }, Stop, 0},
        // A bounty no longer open is no bounty: choose again and head home.
        {"bounty completed", [](World& w) { w.board.bounties[0].status = BountyStatus::completed; }, Home, 0},
        {"bounty unknown", [](World& w) { me(w).bounty = 42; }, Home, 1},
    };
    for (const Case& c : cases) {
        World w = world_with_hero(Outside);
        add_site(w, 3, {60000, 0});
        add_bounty(w, 1, 3);
        me(w).bounty = 1;
        c.change(w);
        const Recorder r = step(w);
        EXPECT_EQ(r.input(), c.expected) << c.what;
        EXPECT_EQ(r.sign_ons.size(), c.sign_ons) << c.what;
    }
}

TEST(ScriptedHero, WithoutABountyItEvaluatesEverySixtyTicks) {
    World w = world_with_hero(Outside);
    add_site(w, 3, {60000, 0});
    add_bounty(w, 1, 3);

    struct Pass {
        int64_t tick;
        bool evaluates;
        int64_t next_after;
    };
    const Pass passes[] = {{100, true, 160}, {101, false, 160}, {159, false, 160}, {160, true, 220}, {300, true, 360}};
    HeroScript script;
    for (const Pass& p : passes) {
        w.tick = p.tick;
        Recorder r;
        bot_hero_step(script, w, Me, r);
        EXPECT_EQ(r.sign_ons.size(), p.evaluates ? 1u : 0u) << p.tick;
        EXPECT_EQ(script.next_evaluation, p.next_after) << p.tick;
        EXPECT_EQ(r.input(), Home) << p.tick;
    }

    // An evaluation that finds nothing still waits 60 ticks; in town the hero stands.
    World idle = world_with_hero(InTown);
    HeroScript idle_script;
    Recorder r;
    bot_hero_step(idle_script, idle, Me, r);
    EXPECT_EQ(idle_script.next_evaluation, 160);
    EXPECT_EQ(r.input(), Stop);
}

TEST(ScriptedHero, ATickThatGoesBackOrReachesTheTopOfTheRangeKeepsThePace) {
    constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
    struct Pass {
        int64_t tick;
        bool evaluates;
    };
    const struct {
        const char* what;
        std::vector<Pass> passes;
    } cases[] = {
        // The server behind the mirror restarted: its new game starts again at tick 0.
        {"restart", {{14400, true}, {14430, false}, {0, true}, {59, false}, {60, true}}},
        {"back to the last evaluation is not a new game", {{500, true}, {500, false}, {559, false}, {560, true}}},
        // Evaluated once there, never again until the tick goes back.
        {"top of the range", {{kMax - 30, true}, {kMax - 30, false}, {kMax, false}, {kMax, false}, {7, true}}},
    };
    for (const auto& c : cases) {
        World w = world_with_hero(Outside);
        add_site(w, 3, {60000, 0});
        add_bounty(w, 1, 3);
        HeroScript script;
        for (const Pass& p : c.passes) {
            w.tick = p.tick;
            Recorder r;
            bot_hero_step(script, w, Me, r);
            EXPECT_EQ(r.sign_ons.size(), p.evaluates ? 1u : 0u) << c.what << " at tick " << p.tick;
        }
    }
}

TEST(ScriptedHero, ADeadOrMissingHeroOrAFinishedGameOnlyStops) {
    struct Case {
        const char* what;
        std::function<void(World&)> change;
    };
    const Case cases[] = {
        {"dead", [](World& w) { me(w).state = HeroState::dead; }},
        {"missing", [](World& w) { me(w).id = 8; }},
        {"victory", [](World& w) { w.outcome = Outcome::victory; }},
        {"defeat", [](World& w) { w.outcome = Outcome::defeat; }},
        {"conceded", [](World& w) { w.outcome = Outcome::conceded; }},
    };
    for (const Case& c : cases) {
        World w = world_with_hero(Outside, 10, 100);  // hurt, rich and with a bounty to choose
        me(w).gold = 1000;
        add_site(w, 3, {60000, 0});
        add_bounty(w, 1, 3);
        c.change(w);
        HeroScript script;
        Recorder r;
        bot_hero_step(script, w, Me, r);
        EXPECT_EQ(r.input(), Stop) << c.what;
        EXPECT_TRUE(r.sign_ons.empty()) << c.what;
        EXPECT_EQ(r.purchases, 0) << c.what;
        EXPECT_EQ(script.next_evaluation, 0) << c.what;
    }
}

TEST(ScriptedHero, ChoosingOnAHugeMirrorReadsEachRecordAFewTimes) {
    // 20,000 heroes, all of them on each of two bounties, and 2,000 more bounties on sites
    // that do not exist. Alone the hero would not survive the strong target, with its party
    // it can take it on; the weak one pays less and lies further away.
    World w = world_with_hero(Outside, 1000, 1000);
    for (int32_t id = 100; id < 20100; ++id) add_hero(w, id);
    add_site(w, 3, {60000, 0}).attack = 50;
    add_site(w, 4, {90000, 0});
    add_bounty(w, 1, 3, 1000000000);
    add_bounty(w, 2, 4, 1000);
    Bounty& strong = w.board.bounties[0];
    Bounty& weak = w.board.bounties[1];
    for (int32_t id = 20099; id >= 100; --id) {
        strong.participants.push_back(Participant{id, 0, true});
        weak.participants.push_back(Participant{id, 0, id % 2 == 0});
    }
    for (int32_t i = 0; i < 2000; ++i) add_bounty(w, 10 + i, 100000 + i);
    uint64_t read = 0;
    EXPECT_EQ(choose_bounty(w, me(w), &read), 1);
    const uint64_t size = w.heroes.size() + w.sites.size() + w.board.bounties.size() +
                          w.board.bounties[0].participants.size() + w.board.bounties[1].participants.size();
    EXPECT_LE(read, 3 * size);
}

TEST(ScriptedHero, ExtremeMirrorValuesNeverOverflow) {
    // A reward at the bottom of the range still scores, and is the only candidate.
    World w = world_with_hero(Outside, 1000, 1000);
    add_site(w, 3, {60000, 0});
    add_bounty(w, 1, 3, INT64_MIN);
    EXPECT_EQ(choose_bounty(w, me(w)), 1);

    // A reach at the bottom of the range: never within reach, so the hero walks.
    World far = world_with_hero(Outside);
    far.rules.reach = INT32_MIN;
    far.rules.lair_reach = INT32_MIN;
    add_site(far, 3, {60000, 0});
    add_bounty(far, 1, 3);
    me(far).bounty = 1;
    EXPECT_EQ(step(far).input(), East);

    // Positions at the corners of the range: it still chooses, and heads for the palace.
    World corner = world_with_hero({INT32_MIN, INT32_MAX}, 1000, 1000);
    corner.kingdom.palace = {INT32_MAX, INT32_MIN};
    add_site(corner, 3, {INT32_MAX, INT32_MAX});
    add_bounty(corner, 1, 3, INT64_MIN);
    const Recorder r = step(corner);
    EXPECT_EQ(r.sign_ons, std::vector<int32_t>{1});
    ASSERT_EQ(r.inputs.size(), 1u);
    EXPECT_GT(r.inputs[0].dx, 0);
    EXPECT_LT(r.inputs[0].dy, 0);
}

}  // namespace
}  // namespace vh::bot
