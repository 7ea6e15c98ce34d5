// What the hero's panels say: compass words, the gear offer, the objective
// line, the respawn countdown and the chronicle's window, over hand-made
// worlds and over a local game's own world.

#include <gtest/gtest.h>

#include <climits>

#include "client/hero/hero_panels.h"
#include "client/hero/world_view.h"
#include "client/local_link.h"

namespace vh::client {
namespace {

// Pins down the wording and the rules of the hero's panels, function by function: directions,
// respawn texts, the gear offer, the objective line and the chronicle's starting index. Most cases
// fill a World and a Hero by hand with just the fields a function reads, and tables place values
// on both sides of each limit. Two tests also run a LocalLink, to see that a generated game gives
// the same texts as the hand-made ones. Times are counted in ticks, twenty to the second.
TEST(CompassWord, EightWordsWithNorthAlongWorldY) {
    struct Case {
        glm::vec2 direction;
        const char* word;
    };
    // Each word covers 45 degrees centred on its direction, so E ends at 22.5 degrees. A slope of
    // 0.4 is 21.8 degrees and still E, while 0.5 is 26.6 and NE. The direction just below due west
    // checks the jump from 180 to -180 degrees, where W must hold on both sides. A zero vector has
    // no direction and gives E.
    const Case cases[] = {
        {{1, 0}, "E"},       {{1, 1}, "NE"},        {{0, 1}, "N"},        {{-1, 1}, "NW"},
        {{-1, 0}, "W"},      {{-1, -1e-6f}, "W"},   {{-1, -1}, "SW"},     {{0, -1}, "S"},
        {{1, -1}, "SE"},     {{0, 0}, "E"},         {{1, 0.4f}, "E"},     {{1, 0.5f}, "NE"},
        {{-0.4f, 1}, "N"},   {{-0.5f, -1}, "SW"},   {{1, -0.39f}, "E"},
    };
    for (const Case& c : cases)
        EXPECT_STREQ(compass_word(c.direction), c.word) << c.direction.x << ", " << c.direction.y;
}

TEST(CompassWord, HeadingsGiveWholeTilesTruncated) {
    struct Case {
        Point from, to;
        const char* word;
        int32_t tiles;
    };
    // Points are in thousandths of a tile. The offset 3000, 4000 is 5 tiles long at 53 degrees,
    // inside NE; 2500 truncates to 2. A distance below one tile reads 0 but keeps its direction
    // word.
    const Case cases[] = {
        {{0, 0}, {3000, 4000}, "NE", 5},
        {{1000, 1000}, {-1500, 1000}, "W", 2},
        {{0, 0}, {0, -999}, "S", 0},
        {{0, 0}, {0, 0}, "E", 0},
    };
    for (const Case& c : cases) {
        const Heading h = heading_to(c.from, c.to);
        EXPECT_STREQ(h.word, c.word) << c.to.x << ", " << c.to.y;
        EXPECT_EQ(h.tiles, c.tiles) << c.to.x << ", " << c.to.y;
    }
    // Corner to corner of the 32-bit plane: about 6,074,000 tiles, no overflow.
    const Heading far = heading_to({INT32_MIN, INT32_MIN}, {INT32_MAX, INT32_MAX});
    EXPECT_STREQ(far.word, "NE");
    // Each axis differs by 4294967295, too much for a signed 32-bit value, and the square of that
    // is too much for a signed 64-bit one. The tolerance allows for floating-point rounding.
    EXPECT_NEAR(far.tiles, 6074001, 2);
}

TEST(RespawnBanner, CountsWholeSecondsUpFromOne) {
    struct Case {
        int64_t ticks_left;
        const char* text;
    };
    // The number is the whole seconds left plus one: 199 ticks hold 9 full seconds and read 10,
    // while 20 ticks read 2. Negative counts are treated as zero, so an overdue respawn stays at 1
    // s, and even INT64_MIN must not overflow.
    const Case cases[] = {
        {0, "Back on your feet at the palace in 1 s"},   {19, "Back on your feet at the palace in 1 s"},
        {20, "Back on your feet at the palace in 2 s"},  {199, "Back on your feet at the palace in 10 s"},
        {-40, "Back on your feet at the palace in 1 s"}, {INT64_MIN, "Back on your feet at the palace in 1 s"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(respawn_text(c.ticks_left), c.text) << c.ticks_left;
}

TEST(RespawnBanner, PromisesARespawnOnlyWhileTheGameRuns) {
    World world;
    world.tick = 1000;
    Hero hero;
    hero.state = HeroState::dead;
    hero.respawn_at = 1199;
    struct Case {
        Outcome outcome;
        const char* line;
    };
    // The 199 ticks between tick 1000 and 1199 read as 10 s. An outcome outside the enum also
    // yields an empty line, so the promise depends on the game being known to run, not on a list
    // of endings.
    const Case cases[] = {{Outcome::running, "Back on your feet at the palace in 10 s"},
                          {Outcome::victory, ""},
                          {Outcome::defeat, ""},
                          {Outcome::conceded, ""},
                          {static_cast<Outcome>(9), ""}};
    for (const Case& c : cases) {
        world.outcome = c.outcome;
        EXPECT_EQ(respawn_line(world, hero), c.line) << static_cast<int>(c.outcome);
    }
}

TEST(ActivityWord, TheStateNameCapitalised) {
    EXPECT_EQ(activity_word(HeroState::idle), "Idle");
    EXPECT_EQ(activity_word(HeroState::fighting), "Fighting");
    EXPECT_EQ(activity_word(HeroState::dead), "Dead");
    // A value outside the enum must give a placeholder instead of reading past the known names.
    EXPECT_EQ(activity_word(static_cast<HeroState>(77)), "?");
}

TEST(GearOffer, ABuyButtonBelowTheCapEnabledByThePurchaseRule) {
    struct Case {
        const char* what;
        int32_t smithy, gear;
        int64_t gold;
        Point pos;
        HeroState state;
        // These vary separately: an offer can be shown but disabled, and the hint appears only
        // when being outside town is what stops the purchase, not when gold is short or the hero
        // is dead.
        bool offered, enabled, town_hint;
        const char* text;
    };
    // The cap is twice the smithy level, and the next level costs 80 times its number: gear 5
    // under a level 3 smithy offers gear 6 for 480. Town reaches to 24000 inclusive. At or above
    // the cap, the text explains the refusal instead of naming a price. In the last row both the
    // doubled level and the price exceed 32 bits, so they need wider arithmetic.
    const Case cases[] = {
        {"first level, gold enough", 1, 0, 80, {0, 0}, HeroState::idle, true, true, false, "Buy gear 1  (80 gold)"},
        {"one gold short", 1, 1, 159, {0, 0}, HeroState::idle, true, false, false, "Buy gear 2  (160 gold)"},
        {"on the town's edge", 1, 0, 500, {24000, 0}, HeroState::idle, true, true, false, "Buy gear 1  (80 gold)"},
        {"just outside town", 1, 0, 500, {24001, 0}, HeroState::idle, true, false, true, "Buy gear 1  (80 gold)"},
        {"dead in town", 1, 0, 500, {0, 0}, HeroState::dead, true, false, false, "Buy gear 1  (80 gold)"},
        {"at the cap", 1, 2, 5000, {0, 0}, HeroState::idle, false, false, false,
         "The smithy can't make better gear yet (cap 2)."},
        {"above the cap", 2, 9, 5000, {0, 0}, HeroState::idle, false, false, false,
         "The smithy can't make better gear yet (cap 4)."},
        {"a bigger smithy", 3, 5, 480, {0, 0}, HeroState::idle, true, true, false, "Buy gear 6  (480 gold)"},
        {"a huge smithy from a hostile mirror", INT32_MAX, INT32_MAX - 1, 0, {0, 0}, HeroState::idle, true, false,
         false, nullptr},
    };
    for (const Case& c : cases) {
        World world;
        world.kingdom.smithy_level = c.smithy;
        Hero hero;
        hero.gear = c.gear;
        hero.gold = c.gold;
        hero.pos = c.pos;
        hero.state = c.state;
        const GearOffer offer = gear_offer(world, hero);
        EXPECT_EQ(offer.offered, c.offered) << c.what;
        EXPECT_EQ(offer.enabled, c.enabled) << c.what;
        EXPECT_EQ(offer.town_hint, c.town_hint) << c.what;
        // Without an expected text only the start is compared: rfind from position 0 can match
        // nowhere else, so a result of 0 means the text begins with that prefix.
        if (c.text)
            EXPECT_EQ(offer.text, c.text) << c.what;
        else
            EXPECT_EQ(offer.text.rfind("Buy gear 2147483647  (", 0), 0u) << offer.text;
    }
}

TEST(GearOffer, TheDefaultHeroAndALocalGamesOwnHeroAreOfferedTheFirstLevel) {
    // The stand-in before the own hero reaches the mirror: gear 0, no gold.
    const World empty;
    const GearOffer stand_in = gear_offer(empty, Hero{});
    EXPECT_TRUE(stand_in.offered);
    EXPECT_FALSE(stand_in.enabled);
    EXPECT_EQ(stand_in.text, "Buy gear 1  (80 gold)");

    LocalLink link(Rules{}, 11, true, "Tester");
    const Hero* me = link.world().find_hero(link.my_hero_id());
    ASSERT_NE(me, nullptr);
    // Whether the button is enabled is left unchecked here; only the offer and its text are
    // compared.
    const GearOffer offer = gear_offer(link.world(), *me);
    EXPECT_TRUE(offer.offered);
    EXPECT_EQ(offer.text, "Buy gear 1  (80 gold)");
}

TEST(ObjectiveLine, CountdownOrWarningThenTimeAndTreasury) {
    LocalLink link(Rules{}, 11, true, "Tester");
    const World& generated = link.world();
    ASSERT_NE(generated.find_site(generated.objective), nullptr);
    // A new game: the beast sleeps for 9000 s.
    EXPECT_EQ(objective_line(generated).text,
              "Wakes in 2:30:00     Time 0:00:00     Treasury " + std::to_string(generated.kingdom.treasury));
    EXPECT_FALSE(objective_line(generated).warning);

    struct Case {
        int64_t tick;
        bool awake;
        int32_t objective;
        const char* text;
        bool warning;
        // The default lets rows leave the outcome out and describe a running game.
        Outcome outcome = Outcome::running;
    };
    // The countdown is 9000 s minus the elapsed time: 1200 ticks are 60 s, leaving 8940 s or
    // 2:29:00. It stops at zero if the beast is still asleep after that. Objective 99 matches no
    // site, which empties the first part but keeps its spacing and raises no warning, even with an
    // awake beast in the world. A negative tick shows as time zero.
    const Case cases[] = {
        {1200, false, 1, "Wakes in 2:29:00     Time 0:01:00     Treasury 500", false},
        {180000, false, 1, "Wakes in 0:00:00     Time 2:30:00     Treasury 500", false},
        {200000, false, 1, "Wakes in 0:00:00     Time 2:46:40     Treasury 500", false},
        {200000, true, 1, "It is marching on the palace!     Time 2:46:40     Treasury 500", true},
        {20, true, 99, "     Time 0:00:01     Treasury 500", false},
        {-5, false, 99, "     Time 0:00:00     Treasury 500", false},
        // Once the game is over the beast neither wakes nor marches: no countdown, no warning.
        {1200, false, 1, "     Time 0:01:00     Treasury 500", false, Outcome::defeat},
        {1200, false, 1, "     Time 0:01:00     Treasury 500", false, Outcome::conceded},
        {200000, true, 1, "     Time 2:46:40     Treasury 500", false, Outcome::defeat},
    };
    for (const Case& c : cases) {
        World world;
        world.outcome = c.outcome;
        world.kingdom.treasury = 500;
        Site beast;
        beast.id = 1;
        beast.kind = SiteKind::beast;
        beast.awake = c.awake;
        world.sites.push_back(beast);
        world.objective = c.objective;
        world.tick = c.tick;
        const StatusLine line = objective_line(world);
        EXPECT_EQ(line.text, c.text);
        EXPECT_EQ(line.warning, c.warning) << c.text;
    }
}

TEST(ObjectiveLine, ASlainBeastHasNoCountdown) {
    // Death must win over both states: a beast slain while awake may not leave the marching
    // warning behind. The tick is 939 s, or 15:39.
    for (const bool awake : {false, true}) {
        World world;
        world.kingdom.treasury = 500;
        Site beast;
        beast.id = 1;
        beast.kind = SiteKind::beast;
        beast.awake = awake;
        beast.alive = false;
        beast.hp = 0;
        world.sites.push_back(beast);
        world.objective = 1;
        world.tick = 20 * 939;
        const StatusLine line = objective_line(world);
        EXPECT_EQ(line.text, "It is slain.     Time 0:15:39     Treasury 500") << awake;
        EXPECT_FALSE(line.warning) << awake;
    }
}

TEST(Chronicle, ShowsTheLastSixtyEntries) {
    EXPECT_EQ(chronicle_first(0), 0u);
    // With fewer than sixty entries the start must stay at 0; an unsigned 59 - 60 would wrap to a
    // huge index. At 1000 entries, 940 to 999 are the sixty shown.
    EXPECT_EQ(chronicle_first(59), 0u);
    EXPECT_EQ(chronicle_first(60), 0u);
    EXPECT_EQ(chronicle_first(61), 1u);
    EXPECT_EQ(chronicle_first(1000), 940u);
}

}  // namespace
}  // namespace vh::client
