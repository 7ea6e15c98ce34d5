/*
 * Checks the world a Game holds straight after construction, before any step, against exact values
 * for fixed seeds and against ranges that hold for several seeds. The order of draws is part of
 * what is checked: generation takes its draws from one generator, so an added or moved draw shifts
 * what comes after it and the recorded values with it. Later tests call add_hero and the random
 * point functions on a finished game, with GameAccess exposing the generator for comparison.
 * Positions are in thousandths of a tile, with the palace at (0, 0).
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/game.h"
#include "game_access.h"
#include "world_invariants.h"

namespace vh {
namespace {

// Seed 7 with the default settings, worked through draw by draw: four heroes take
// four trait draws each; every lair draws its level, its name, a position (the third and
// fourth lairs reject two candidates each), its spawn jitter and two draws per guard;
// the beast's position comes last.
TEST(Generation, SeedSevenDrawByDraw) {
    const Game game(Rules{}, 7);
    const World& w = game.world();

    struct HeroCase {
        const char* name;
        Traits traits;
    };
    // The four numbers are greed, nerve, pride and roots, in the order they appear in the join
    // line checked below.
    const HeroCase heroes[] = {
        {"Aldric", {47, 38, 71, 53}},
        {"Brenna", {42, 35, 29, 23}},
        {"Corwin", {55, 21, 49, 59}},
        {"Dagny", {79, 38, 42, 67}},
    };
    // ASSERT rather than EXPECT, because the loop indexes heroes and must not run on a shorter
    // list.
    ASSERT_EQ(w.heroes.size(), 4u);
    for (int i = 0; i < 4; ++i) {
        const Hero& h = w.heroes[i];
        EXPECT_EQ(h.id, i + 1);
        EXPECT_EQ(h.name, heroes[i].name);
        EXPECT_EQ(h.traits.greed, heroes[i].traits.greed) << h.name;
        EXPECT_EQ(h.traits.nerve, heroes[i].traits.nerve) << h.name;
        EXPECT_EQ(h.traits.pride, heroes[i].traits.pride) << h.name;
        EXPECT_EQ(h.traits.roots, heroes[i].traits.roots) << h.name;
        EXPECT_EQ(h.pos, (Point{0, 0}));
        EXPECT_EQ(h.hp, 100);
        EXPECT_EQ(h.max_hp, 100);
        EXPECT_EQ(h.base_power, 8);
        EXPECT_EQ(h.kingdom, 1);
        EXPECT_FALSE(h.player);
        EXPECT_EQ(h.state, HeroState::idle);
    }

    struct SiteCase {
        int32_t id;
        SiteKind kind;
        const char* name;
        Point pos;
        int32_t level;
        bool discovered;
        int64_t next_spawn;
    };
    // A lair is followed by as many guards as it has levels, so the ids add up as 3 + 2 + 4 + 3
    // for the lairs with their guards, and the beast gets 13. Guards stay at level 1 whatever the
    // lair's level, and their next_spawn is 0. Site 5, for example, lies (3882, 3817) from its
    // lair, inside the 4000 allowed on each axis.
    const SiteCase sites[] = {
        {1, SiteKind::lair, "Goblin warren", {-62532, 11643}, 2, false, 2120},
        {2, SiteKind::group, "Guard of the Goblin warren", {-64089, 9821}, 1, false, 0},
        {3, SiteKind::group, "Guard of the Goblin warren", {-60844, 13076}, 1, false, 0},
        {4, SiteKind::lair, "Ghoul barrow", {61390, 32999}, 1, false, 2900},
        {5, SiteKind::group, "Guard of the Ghoul barrow", {65272, 36816}, 1, false, 0},
        // 39.569 tiles out: within the 45 visible tiles, so the lair (not its guards) is revealed.
        {6, SiteKind::lair, "Wolf den", {30425, 25299}, 3, true, 2260},
        {7, SiteKind::group, "Guard of the Wolf den", {28210, 28267}, 1, false, 0},
        {8, SiteKind::group, "Guard of the Wolf den", {32010, 24084}, 1, false, 0},
        {9, SiteKind::group, "Guard of the Wolf den", {34365, 21593}, 1, false, 0},
        {10, SiteKind::lair, "Ghoul barrow", {58877, -17431}, 2, false, 2480},
        {11, SiteKind::group, "Guard of the Ghoul barrow", {56014, -18057}, 1, false, 0},
        {12, SiteKind::group, "Guard of the Ghoul barrow", {62461, -18043}, 1, false, 0},
        {13, SiteKind::beast, "the Ashen Wyrm", {4811, -113314}, 1, true, 0},
    };
    ASSERT_EQ(w.sites.size(), std::size(sites));
    for (size_t i = 0; i < std::size(sites); ++i) {
        const Site& s = w.sites[i];
        const SiteCase& c = sites[i];
        EXPECT_EQ(s.id, c.id);
        EXPECT_EQ(s.kind, c.kind) << c.id;
        EXPECT_EQ(s.name, c.name) << c.id;
        EXPECT_EQ(s.pos, c.pos) << c.id << ": (" << s.pos.x << ", " << s.pos.y << ")";
        EXPECT_EQ(s.level, c.level) << c.id;
        EXPECT_EQ(s.discovered, c.discovered) << c.id;
        EXPECT_EQ(s.next_spawn, c.next_spawn) << c.id;
        EXPECT_TRUE(s.alive);
    }
    // The objective is a site id, not an index: the beast sits at index 12.
    EXPECT_EQ(w.objective, 13);

    // Four join lines, one per starting hero, then the gates line.
    ASSERT_EQ(w.log.size(), 5u);
    EXPECT_EQ(w.log[0].text, "Aldric joins the kingdom (greed 47, nerve 38, pride 71, roots 53).");
    EXPECT_EQ(w.log[3].text, "Dagny joins the kingdom (greed 79, nerve 38, pride 42, roots 67).");
    // 113.416 tiles out, reported in whole tiles.
    EXPECT_EQ(w.log[4].text,
              "The gates open. The kingdom's objective: slay the Ashen Wyrm, 113 tiles from the palace.");
    for (const LogEntry& e : w.log) EXPECT_EQ(e.tick, 0);
}

// With no heroes and no lairs the beast's candidate is the first pair of draws of seed 18:
// (-77123, -75604), whose squared distance 11663921945 lies between 107999^2 and 108000^2.
TEST(Generation, GatesLineRoundsTheBeastsDistanceDown) {
    Rules rules;
    rules.start_heroes = 0;
    rules.start_lairs = 0;
    const Game game(rules, 18);
    const World& w = game.world();
    ASSERT_EQ(w.sites.size(), 1u);
    EXPECT_EQ(w.sites[0].pos, (Point{-77123, -75604}));
    // 107999 is one short of 108 tiles, so the line below must say 107; rounding to the nearest
    // tile would give 108.
    EXPECT_EQ(distance(w.sites[0].pos, {0, 0}), 107999);
    ASSERT_EQ(w.log.size(), 1u);
    EXPECT_EQ(w.log[0].text, "The gates open. The kingdom's objective: slay the Ashen Wyrm, 107 tiles from the palace.");
}

TEST(Generation, RecordsOfEachKindAreCompleteFromTheSettings) {
    const Game game(Rules{}, 7);
    const World& w = game.world();
    const Kingdom& k = w.kingdom;
    EXPECT_EQ(k.id, 1);
    EXPECT_EQ(k.treasury, 300);
    EXPECT_EQ(k.escrow, 0);
    EXPECT_EQ(k.palace_hp, 2000);
    EXPECT_EQ(k.palace_max_hp, 2000);
    EXPECT_EQ(k.morale, 60);
    EXPECT_EQ(k.smithy_level, 1);
    EXPECT_EQ(w.tick, 0);
    EXPECT_EQ(w.outcome, Outcome::running);

    // Ids 6 and 7 are the wolf den and its first guard in the seed 7 table above. They hold only
    // for that seed and these settings, so a change in the draws can move them to other sites.
    const Site& lair = *w.find_site(6);  // level 3
    EXPECT_EQ(lair.hp, 600);
    EXPECT_EQ(lair.max_hp, 600);
    EXPECT_EQ(lair.attack, 0);
    EXPECT_EQ(lair.loot, 120);
    EXPECT_EQ(lair.next_growth, 6000);

    const Site& guard = *w.find_site(7);
    EXPECT_EQ(guard.role, GroupRole::guard);
    EXPECT_EQ(guard.home, lair.pos);
    EXPECT_EQ(guard.waypoint, guard.pos);
    EXPECT_EQ(guard.hp, 60);
    EXPECT_EQ(guard.attack, 5);
    EXPECT_EQ(guard.loot, 12);

    const Site& beast = *w.find_site(w.objective);
    EXPECT_EQ(beast.hp, 3500);
    EXPECT_EQ(beast.max_hp, 3500);
    EXPECT_EQ(beast.attack, 12);
    EXPECT_EQ(beast.loot, 1500);
    EXPECT_TRUE(beast.area_attack);
    EXPECT_FALSE(beast.awake);
    EXPECT_EQ(beast.role, GroupRole::raiders);
    // The beast's home is the palace, not the place where it starts, whereas a guard's home is its
    // lair.
    EXPECT_EQ(beast.home, (Point{0, 0}));
    EXPECT_TRUE(world_invariants(w));
}

TEST(Generation, SameSeedSameWorldOtherSeedOtherWorld) {
    // The games are not const because GameAccess::rng takes a plain reference.
    Game a(Rules{}, 99), b(Rules{}, 99), c(Rules{}, 100);
    const World& wa = a.world();
    const World& wb = b.world();
    ASSERT_EQ(wa.sites.size(), wb.sites.size());
    for (size_t i = 0; i < wa.sites.size(); ++i) {
        EXPECT_EQ(wa.sites[i].pos, wb.sites[i].pos);
        EXPECT_EQ(wa.sites[i].name, wb.sites[i].name);
        EXPECT_EQ(wa.sites[i].level, wb.sites[i].level);
    }
    ASSERT_EQ(wa.log.size(), wb.log.size());
    for (size_t i = 0; i < wa.log.size(); ++i) EXPECT_EQ(wa.log[i].text, wb.log[i].text);
    // Equal generator states catch a difference that the sites and log would not show, such as one
    // extra draw at the very end of generation.
    EXPECT_EQ(GameAccess::rng(a), GameAccess::rng(b));
    EXPECT_FALSE(GameAccess::rng(a) == GameAccess::rng(c));
    EXPECT_NE(c.world().find_site(c.world().objective)->pos, wa.find_site(wa.objective)->pos);
}

TEST(Generation, DefaultWorldShape) {
    // The last seed is the largest 64-bit value, so the full seed range has to be accepted.
    for (uint64_t seed : {1ull, 2ull, 3ull, 1234ull, 0xFFFFFFFFFFFFFFFFull}) {
        const Game game(Rules{}, seed);
        const World& w = game.world();
        EXPECT_TRUE(world_invariants(w)) << seed;
        int lairs = 0;
        int32_t expected_id = 1;
        for (size_t i = 0; i < w.sites.size(); ++i) {
            const Site& s = w.sites[i];
            EXPECT_EQ(s.id, expected_id++) << "ids run without gaps";
            if (s.kind != SiteKind::lair) continue;
            ++lairs;
            EXPECT_GE(s.level, 1);
            EXPECT_LE(s.level, 3);
            const int64_t d = distance(s.pos, {0, 0});
            EXPECT_GE(d, 35000);
            EXPECT_LE(d, 70000);
            // The limit is inclusive: 45 visible tiles are 45000 units.
            EXPECT_EQ(s.discovered, d <= 45000);
            // Reading index i + g relies on the guards being stored directly after their lair; a
            // guard placed elsewhere would make this compare the wrong site.
            for (int32_t g = 1; g <= s.level; ++g) {  // its guards follow it
                const Site& guard = w.sites[i + g];
                EXPECT_EQ(guard.role, GroupRole::guard);
                EXPECT_EQ(guard.home, s.pos);
                // Each axis is bounded separately, so a guard can stand further off than 4000 on
                // the diagonal: an offset of (4000, 4000) is a distance of 5656.
                EXPECT_LE(std::abs(guard.pos.x - s.pos.x), 4000);
                EXPECT_LE(std::abs(guard.pos.y - s.pos.y), 4000);
            }
        }
        EXPECT_EQ(lairs, 4);
        EXPECT_EQ(w.sites.back().kind, SiteKind::beast);
        EXPECT_EQ(w.objective, w.sites.back().id);
        const int64_t d = distance(w.sites.back().pos, {0, 0});
        EXPECT_GE(d, 105000);
        EXPECT_LE(d, 115000);
    }
}

TEST(Generation, SettingsChangeTheStart) {
    Rules rules;
    rules.start_heroes = 0;
    rules.start_lairs = 1;
    // At level 1 the lair has exactly one guard, which makes the count of three sites below
    // independent of the seed.
    rules.start_lair_level = 1;
    // With hiding left on, a lair beyond 45 tiles would start undiscovered and the result would
    // depend on where the draws put it.
    rules.hidden_lairs = false;
    rules.start_gold = 5;
    const Game game(rules, 3);
    const World& w = game.world();
    EXPECT_TRUE(w.heroes.empty());
    ASSERT_EQ(w.sites.size(), 3u);  // lair, one guard, beast
    EXPECT_TRUE(w.sites[0].discovered);
    EXPECT_TRUE(w.sites[1].discovered);  // created after a visible lair, guards start visible too
    EXPECT_EQ(w.kingdom.treasury, 5);
    // Only the gates line is left, as no hero joins.
    EXPECT_EQ(w.log.size(), 1u);
}

TEST(Generation, LairExactlyAtTheVisibleDistanceStartsDiscovered) {
    Rules rules;
    rules.start_lairs = 3;
    // Distances round down, so a point such as (600, 801), really 1000.8 out, also counts as
    // exactly 1000. The visible distance is set to the same single tile, which puts each lair on
    // the boundary of the comparison.
    rules.lair_min_tiles = rules.lair_max_tiles = 1;  // every lair lands exactly 1000 out
    rules.start_visible_tiles = 1;
    const Game game(rules, 4);
    for (const Site& s : game.world().sites) {
        if (s.kind != SiteKind::lair) continue;
        EXPECT_EQ(distance(s.pos, {0, 0}), 1000);
        EXPECT_TRUE(s.discovered);
    }
}

TEST(AddHero, NamesCycleWithASuffix) {
    Rules rules;
    // Two full passes through the twelve names plus one more. Index 12 wraps to the first name
    // with suffix 2, index 24 = 2 * 12 to the same name with suffix 3; the first pass has no
    // suffix.
    rules.start_heroes = 25;
    const Game game(rules, 5);
    const World& w = game.world();
    EXPECT_EQ(w.heroes[11].name, "Lorne");
    EXPECT_EQ(w.heroes[12].name, "Aldric 2");
    EXPECT_EQ(w.heroes[23].name, "Lorne 2");
    EXPECT_EQ(w.heroes[24].name, "Aldric 3");
}

TEST(AddHero, PlayerDrawsTraitsButJoinLineHidesThem) {
    // Both games start from the same seed, so their generators agree until add_hero and any
    // difference afterwards comes from that call.
    Game a(Rules{}, 11), b(Rules{}, 11);
    a.add_hero("Mira", true);
    b.add_hero(std::string(), false);
    EXPECT_EQ(GameAccess::rng(a), GameAccess::rng(b)) << "a player's hero uses four draws too";
    const Hero& mira = a.world().heroes.back();
    EXPECT_EQ(mira.name, "Mira");
    EXPECT_TRUE(mira.player);
    EXPECT_EQ(mira.traits.greed, b.world().heroes.back().traits.greed);
    EXPECT_EQ(a.world().log.back().text, "Mira joins the kingdom as a hero.");
    // Player heroes share the id sequence with the four starting heroes.
    EXPECT_EQ(mira.id, 5);
}

TEST(RandomPoints, StayInTheirBoundsAndReachThem) {
    Game game(Rules{}, 21);
    bool low = false, high = false;
    for (int i = 0; i < 2000; ++i) {
        // The offset is up to 4000 either way on each axis, both ends included.
        const Point p = game.random_point_near({1000, -2000});
        ASSERT_GE(p.x, 1000 - 4000);
        ASSERT_LE(p.x, 1000 + 4000);
        ASSERT_GE(p.y, -2000 - 4000);
        ASSERT_LE(p.y, -2000 + 4000);
    }
    // Small bands make both inclusive bounds reachable.
    for (int i = 0; i < 40000; ++i) {
        // The arguments are whole tiles while the result is measured in units, hence 1000 to 2000
        // for (1, 2).
        const int64_t d = distance(game.random_point_at_distance(1, 2), {0, 0});
        ASSERT_GE(d, 1000);
        ASSERT_LE(d, 2000);
        // The flags stay set once an end has been hit. The seed is fixed, so whether 40000 tries
        // reach both ends does not vary from run to run.
        low = low || d == 1000;
        high = high || d == 2000;
    }
    EXPECT_TRUE(low);
    EXPECT_TRUE(high);
}

TEST(RandomPoints, DrawOrderIsXThenY) {
    Game game(Rules{}, 8);
    // A copy taken before the call replays the same two draws without touching the game's
    // generator.
    Rng copy = GameAccess::rng(game);
    const Point p = game.random_point_near({0, 0});
    // Remainders run from 0 to 8000, so the offset runs from -4000 to 4000. The cast comes before
    // the subtraction because a remainder below 4000 would wrap around in unsigned arithmetic.
    // Separate statements for x and y fix which draw goes to which axis.
    const auto x = static_cast<int32_t>(copy.next() % 8001) - 4000;
    const auto y = static_cast<int32_t>(copy.next() % 8001) - 4000;
    EXPECT_EQ(p, (Point{x, y}));
}

TEST(Capitalize, UpperCasesOnlyALeadingLetter) {
    EXPECT_EQ(capitalize("the Ashen Wyrm"), "The Ashen Wyrm");
    EXPECT_EQ(capitalize("Raiders"), "Raiders");
    // A leading digit does not pass the capital on to the word after it.
    EXPECT_EQ(capitalize("4 wolves"), "4 wolves");
    EXPECT_EQ(capitalize(""), "");
}

}  // namespace
}  // namespace vh
