// The hero view's fixed forest: the same 450 trees from the same seed, clear of
// the town, of every site and of the mountains.

#include <gtest/gtest.h>

#include <cmath>

#include "client/hero/world_view.h"
#include "game/game.h"
#include "game/rng.h"

namespace vh::client {
namespace {

// Plants forests and holds them to their rules: the count, the clearances, the repeatability and
// the exact order of random draws. The town's radius reaches plant_forest through the global
// kingdom_radius rather than an argument, so each test sets it before planting. TearDown puts 12
// back, because a leftover radius would change the results of later tests in the same process.
class Forest : public ::testing::Test {
protected:
    void TearDown() override { kingdom_radius = 12.0f; }
};

TEST_F(Forest, FourHundredFiftyTreesClearOfTownSitesAndMountains) {
    for (uint64_t seed : {1u, 77u, 20261217u}) {
        const Game game(Rules{}, seed);
        const World& world = game.world();
        ASSERT_FALSE(world.sites.empty());
        kingdom_radius = float(world.rules.town_radius) / 1000;
        const std::vector<TreeSpot> trees = plant_forest(world.sites);
        ASSERT_EQ(trees.size(), 450u) << seed;
        for (const TreeSpot& t : trees) {
            EXPECT_GT(std::sqrt(t.x * t.x + t.z * t.z), kingdom_radius + 6) << seed;
            EXPECT_LT(terrain_height(t.x, t.z), 22.0f) << seed;
            // The whole part runs from -160 to 160 and the hundredths are added on top, so the
            // upper limit is 160.99 while the lower stays -160.
            EXPECT_GE(t.x, -160.0f);
            EXPECT_LE(t.x, 160.99f);
            EXPECT_GE(t.z, -160.0f);
            EXPECT_LE(t.z, 160.99f);
            EXPECT_GE(t.scale, 0.8f);
            EXPECT_LE(t.scale, 1.4f + 1e-6f);
            for (const Site& s : world.sites) {
                // World y points north and scene z south, hence the plus sign: a site at y 5000
                // stands at z -5, and a tree at z -5 gives dz 0.
                const float dx = t.x - float(s.pos.x) / 1000, dz = t.z + float(s.pos.y) / 1000;
                EXPECT_GT(std::sqrt(dx * dx + dz * dz), 8.0f) << s.name;
            }
        }
    }
}

TEST_F(Forest, SameSitesGrowTheSameForestAgain) {
    kingdom_radius = 24;
    const Game game(Rules{}, 5);
    const std::vector<TreeSpot> a = plant_forest(game.world().sites);
    const std::vector<TreeSpot> b = plant_forest(game.world().sites);
    ASSERT_EQ(a.size(), b.size());
    for (size_t i = 0; i < a.size(); ++i) {
        EXPECT_EQ(a[i].x, b[i].x);
        EXPECT_EQ(a[i].z, b[i].z);
        EXPECT_EQ(a[i].scale, b[i].scale);
    }
}

TEST_F(Forest, DrawsInOrderXWholeXHundredthsZHundredthsZWholeThenScale) {
    // No sites: the first candidates of the seed 1234 that clear the town and the heights become trees.
    kingdom_radius = 24;
    const std::vector<TreeSpot> trees = plant_forest({});
    ASSERT_EQ(trees.size(), 450u);
    Rng rng(1234);
    size_t checked = 0;
    while (checked < 5) {
        // Declarators are initialised left to right, so these four draws happen in a fixed order.
        // As arguments of one call their order would be unspecified.
        const uint64_t a = rng.next(), b = rng.next(), c = rng.next(), d = rng.next();
        // The cast comes before the subtraction because unsigned arithmetic would wrap below zero.
        // A remainder of 0 with 25 hundredths gives -159.75.
        const float x = float(int32_t(a % 321) - 160) + float(b % 100) / 100.0f;
        const float z = float(int32_t(d % 321) - 160) + float(c % 100) / 100.0f;
        // The limit is the radius 24 plus 6. A rejected candidate has used four draws and no scale
        // draw, so the scale must be drawn after this check.
        if (std::sqrt(x * x + z * z) <= 30 || terrain_height(x, z) >= 22) continue;
        const float scale = 0.8f + float(rng.next() % 61) / 100.0f;
        EXPECT_EQ(trees[checked].x, x) << checked;
        EXPECT_EQ(trees[checked].z, z) << checked;
        EXPECT_EQ(trees[checked].scale, scale) << checked;
        ++checked;
    }
}

TEST_F(Forest, ATownTooLargeForTreesEndsWithoutThem) {
    // Even the farthest corner candidate lies only about 228 from the centre, short of the 1006
    // needed, so planting has to give up rather than loop forever.
    kingdom_radius = 1000;
    EXPECT_TRUE(plant_forest({}).empty());
}

TEST_F(Forest, SitesPushTreesAway) {
    // A site, dead or alive, on the first tree's spot clears 8 tiles around it.
    kingdom_radius = 24;
    const std::vector<TreeSpot> open = plant_forest({});
    Site s;
    s.pos = {int32_t(std::lround(open[0].x * 1000)), -int32_t(std::lround(open[0].z * 1000))};
    s.alive = false;  // dead sites count too
    const std::vector<TreeSpot> crowded = plant_forest({s});
    // Refused spots are made up for by later candidates, so the count stays full.
    ASSERT_EQ(crowded.size(), 450u);
    for (const TreeSpot& t : crowded) {
        const float dx = t.x - float(s.pos.x) / 1000, dz = t.z + float(s.pos.y) / 1000;
        EXPECT_GT(std::sqrt(dx * dx + dz * dz), 8.0f);
    }
    EXPECT_NE(crowded[0].x, open[0].x);
}

}  // namespace
}  // namespace vh::client
