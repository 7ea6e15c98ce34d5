// The own hero stays in sight: inside every stand-in building, behind one,
// beyond a tree or the wall ring and on the mountains at the map's edge,
// rendered frames show its blue body where it stands, through whatever stands
// in the way, which is drawn see-through rather than left out; the camera
// stays over the ground, over its mesh and within its zoom.

#include "client/hero_fixture.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <sstream>
#include <string>

#include "game/geometry.h"
#include "game/town.h"

namespace vh::client::testing {
namespace {

constexpr float Pi = std::numbers::pi_v<float>;

class HeroSight : public HeroViewTest {
protected:
    void SetUp() override {
        HeroViewTest::SetUp();
        if (HasFatalFailure()) return;
        link.game.kingdom.guilds = 3;
        make_view(scratch_dir("absent"));
        glfwGetFramebufferSize(window_, &fw, &fh);
        view->view_w = static_cast<float>(fw);
        view->view_h = static_cast<float>(fh);
    }

    // The colour a rendered frame shows at the own hero's waist, standing at
    // `at`; without the hero drawn (fallen, as primitives it is not), or
    // without what the frame draws see-through.
    render::test::Rgb waist(Point at, float yaw, float pitch, float distance, bool hero_drawn = true,
                            bool see_through_drawn = true) {
        link.game.heroes[0].pos = at;
        link.game.heroes[0].state = hero_drawn ? HeroState::idle : HeroState::dead;
        view->yaw = yaw;
        view->pitch = pitch;
        view->distance = distance;
        const glm::vec4 c = view->view_projection() * glm::vec4(scene_point(at) + glm::vec3(0, 0.5f, 0), 1.0f);
        const float sx = (c.x / c.w * 0.5f + 0.5f) * static_cast<float>(fw);
        const float sy = (c.y / c.w * 0.5f + 0.5f) * static_cast<float>(fh);
        EXPECT_TRUE(c.w > 0 && sx >= 0 && sy >= 0 && sx < fw && sy < fh) << sx << ", " << sy;
        view->draw(*meshes);
        if (!see_through_drawn) {
            const std::vector<std::vector<render::MeshInstance>> all = meshes->scene().instances();
            meshes->clear_instances();
            for (uint32_t m = 0; m < all.size(); ++m)
                for (const render::MeshInstance& i : all[m])
                    if (!(i.colour.a >= 0.0f && i.colour.a < 1.0f)) meshes->add_instance(m, i.model, i.colour);
        }
        const render::test::Image image = screenshot({0, 0, 0, 1}, [&](const render::FrameInfo& f) {
            meshes->draw(f.cmd, f.frame, view->view_projection(), view->scene_light());
        });
        EXPECT_TRUE(image.ok);
        if (!image.ok || !(c.w > 0 && sx >= 0 && sy >= 0 && sx < fw && sy < fh)) return {};
        return image.at(static_cast<uint32_t>(sx), static_cast<uint32_t>(sy));
    }

    static bool own_blue(render::test::Rgb c) { return c.b > c.r + 60 && c.b > c.g + 20; }
    // The hero shows at its waist: there, directly or through see-through
    // scenery, the frame is bluer (blue over red) by a clear margin than
    // without it.
    bool hero_shows(Point at, float yaw, float pitch, float distance, std::string& seen) {
        const render::test::Rgb with = waist(at, yaw, pitch, distance);
        if (own_blue(with)) return true;
        const render::test::Rgb without = waist(at, yaw, pitch, distance, false);
        std::ostringstream out;
        out << with << " against " << without << " without the hero";
        seen = out.str();
        return (with.b - with.r) >= (without.b - without.r) + 25;
    }

    int fw = 0;
    int fh = 0;
};

TEST_F(HeroSight, TheOwnHeroShowsInsideEveryStandInBuildingFromEverySide) {
    const std::vector<Building> town = town_layout(link.game.kingdom);
    ASSERT_EQ(town.size(), 6u);
    for (const Building& b : town) {
        // Low over the ground, from a side the door does not face, and from the door's side.
        for (float yaw : {0.6f, 0.6f + Pi}) {
            std::string seen;
            EXPECT_TRUE(hero_shows(b.centre, yaw, 0.08f, 8.0f, seen))
                << "in building " << static_cast<int>(b.kind) << " " << b.index << " at yaw " << yaw << ": " << seen;
        }
    }
}

TEST_F(HeroSight, NothingBetweenTheCameraAndTheHeroHidesIt) {
    const Building smithy = town_layout(link.game.kingdom)[0];
    const Building tavern = town_layout(link.game.kingdom)[1];
    ASSERT_EQ(smithy.kind, Building::Kind::smithy);
    ASSERT_EQ(tavern.kind, Building::Kind::tavern);
    ASSERT_FALSE(view->trees.empty());
    const TreeSpot tree = view->trees.front();
    struct Case {
        const char* what;
        Point at;
        float yaw, pitch, distance;
    };
    const Case cases[] = {
        // Walked in through the door to the far wall, the camera as it starts.
        {"by the smithy's back wall", {smithy.centre.x - smithy.half_width + 500, smithy.centre.y}, 0.0f, 0.3f, 8.0f},
        // Outside, south of the tavern, the camera beyond it to the north.
        {"behind the tavern", {tavern.centre.x, tavern.centre.y - tavern.half_height - 1500}, Pi, 0.15f, 20.0f},
        // Four tiles beyond a tree, the camera on the tree's side.
        {"beyond a tree",
         {static_cast<int32_t>(std::lround(tree.x * 1000.0f)), static_cast<int32_t>(std::lround(-tree.z * 1000.0f)) + 4000},
         0.0f, 0.1f, 10.0f},
        // At the map's edge in the south, the camera out over the mountains.
        {"at the map's edge", {0, -MapHalfSize}, 0.0f, 0.08f, 12.0f},
        // In a corner, zoomed right out with the camera beyond the map: not lost in the fog.
        {"in a corner, zoomed out", {MapHalfSize, -MapHalfSize}, 0.0f, 0.3f, 45.0f},
    };
    for (const Case& c : cases) {
        std::string seen;
        EXPECT_TRUE(hero_shows(c.at, c.yaw, c.pitch, c.distance, seen)) << c.what << ": " << seen;
    }
}

// What stands between the camera and the hero still blocks it, so it is
// drawn, see-through: at the hero's waist the frame differs from one without
// the see-through pieces, and the hero shows through them. A tree shows whole
// (crown and trunk), and the beast's stand-in round the camera does not fill
// the view.
TEST_F(HeroSight, WhatBlocksTheHeroIsDrawnSeeThrough) {
    const std::vector<Building> town = town_layout(link.game.kingdom);
    const Building smithy = town[0];
    const Building tavern = town[1];
    const TreeSpot tree = view->trees.front();
    link.game.kingdom.walls = link.game.rules.max_walls;
    const float ring = static_cast<float>(link.game.rules.town_radius) / MilliTilesPerTile - 0.8f;
    const float a = 7.5f * 2.0f * Pi / 48.0f;
    struct Case {
        const char* what;
        Point at;
        float yaw, pitch, distance;
        bool beast_at_palace;
    };
    const Case cases[] = {
        // The camera-side wall of the building the hero walked into.
        {"inside the smithy, its wall toward the camera", smithy.centre, 0.6f, 0.08f, 8.0f, false},
        {"by the smithy's back wall", {smithy.centre.x - smithy.half_width + 500, smithy.centre.y}, 0.0f, 0.3f, 8.0f,
         false},
        {"behind the tavern", {tavern.centre.x, tavern.centre.y - tavern.half_height - 1500}, Pi, 0.15f, 20.0f, false},
        {"beyond a tree",
         {static_cast<int32_t>(std::lround(tree.x * 1000.0f)), static_cast<int32_t>(std::lround(-tree.z * 1000.0f)) + 4000},
         0.0f, 0.1f, 10.0f, false},
        {"beyond a block of the wall ring",
         {static_cast<int32_t>(std::lround((ring + 1.2f) * std::cos(a) * 1000.0f)),
          static_cast<int32_t>(std::lround(-(ring + 1.2f) * std::sin(a) * 1000.0f))},
         std::atan2(-std::cos(a), -std::sin(a)), 0.08f, 8.0f, false},
        // The camera inside the beast's body, which stands on the palace.
        {"at the beast on the palace, the camera in its body", {0, -1000}, 0.0f, 0.3f, 4.0f, true},
        {"at the beast on the palace, the camera behind it", {0, 2000}, 0.0f, 0.3f, 8.0f, true},
    };
    const Point beast_home = link.game.sites[0].pos;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        link.game.sites[0].pos = c.beast_at_palace ? link.game.kingdom.palace : beast_home;
        const render::test::Rgb drawn = waist(c.at, c.yaw, c.pitch, c.distance, false);
        const render::test::Rgb left_out = waist(c.at, c.yaw, c.pitch, c.distance, false, false);
        const int change = std::abs(drawn.r - left_out.r) + std::abs(drawn.g - left_out.g) + std::abs(drawn.b - left_out.b);
        // Left out, the two frames would be the same.
        EXPECT_GE(change, 10) << "what blocks the hero is not drawn: " << drawn << " against " << left_out;
        std::string seen;
        EXPECT_TRUE(hero_shows(c.at, c.yaw, c.pitch, c.distance, seen)) << seen;
    }

    // The tree in the way: trunk and crown both, see-through alike.
    const Case& past_tree = cases[3];
    link.game.sites[0].pos = beast_home;
    waist(past_tree.at, past_tree.yaw, past_tree.pitch, past_tree.distance);
    int trunks = 0, crowns = 0;
    for (const render::MeshInstance& i : instances(view->cylinder_mesh))
        trunks += i.colour.a == SeeThroughAlpha && std::fabs(i.model[3].x - tree.x) < 1e-3f;
    for (const render::MeshInstance& i : instances(view->cone_mesh))
        crowns += i.colour.a == SeeThroughAlpha && std::fabs(i.model[3].x - tree.x) < 1e-3f;
    EXPECT_EQ(trunks, 1);
    EXPECT_EQ(crowns, 1);
}

TEST_F(HeroSight, TheWallRingNeverHidesTheHero) {
    link.game.kingdom.walls = link.game.rules.max_walls;  // the tallest ring
    // Just outside a block of the ring, and standing in one, the camera inside the town looking out.
    const float ring = static_cast<float>(link.game.rules.town_radius) / MilliTilesPerTile - 0.8f;
    const float a = 7.5f * 2.0f * Pi / 48.0f;  // the middle of block 7
    for (float radius : {ring + 1.2f, ring}) {
        const Point at{static_cast<int32_t>(std::lround(radius * std::cos(a) * 1000.0f)),
                       static_cast<int32_t>(std::lround(-radius * std::sin(a) * 1000.0f))};
        std::string seen;
        EXPECT_TRUE(hero_shows(at, std::atan2(-std::cos(a), -std::sin(a)), 0.08f, 8.0f, seen))
            << "at " << radius << " tiles: " << seen;
    }
}

TEST_F(HeroSight, TheCameraStaysOverTheGroundAndSeesTheHeroOverIt) {
    struct Case {
        const char* what;
        Point at;
        float yaw;
    };
    const Case cases[] = {
        {"at the palace", {0, 0}, 0.0f},
        {"at the map's south edge, looking in", {0, -MapHalfSize}, 0.0f},
        {"at the map's east edge, looking in", {MapHalfSize, 3000}, Pi / 2},
        {"in the north-west corner", {-MapHalfSize, MapHalfSize}, -Pi * 0.75f},
        {"at the map's south edge, looking out", {0, -MapHalfSize}, Pi},
        {"in the south-east corner, looking in", {MapHalfSize, -MapHalfSize}, Pi * 0.25f},
        {"in the hills", {60000, 40000}, 2.0f},
    };
    for (const Case& c : cases) {
        link.game.heroes[0].pos = c.at;
        view->yaw = c.yaw;
        for (float pitch : {0.08f, 0.3f}) {
            for (float distance : {4.0f, 8.0f, 45.0f}) {
                view->pitch = pitch;
                view->distance = distance;
                const glm::vec3 target = camera_target(c.at);
                const glm::vec3 orbit = orbit_eye(target, c.yaw, pitch, distance);
                const glm::vec3 eye = view->camera_eye();
                // Never farther than the zoom asks, never lower than its pitch, never off the ground's end.
                const float reach = glm::length(eye - target);
                EXPECT_LE(reach, distance + 1e-3f) << c.what << ", pitch " << pitch << ", distance " << distance;
                EXPECT_GE(eye.y - target.y, std::sin(pitch) * reach - 1e-3f) << c.what;
                EXPECT_LE(std::max(std::fabs(eye.x), std::fabs(eye.z)), TerrainExtent)
                    << c.what << ", pitch " << pitch << ", distance " << distance;
                // The line of sight runs over the ground all the way to the hero.
                float least = 1e9f;
                for (int k = 1; k <= 100; ++k) {
                    const glm::vec3 p = target + (eye - target) * (static_cast<float>(k) / 100.0f);
                    least = std::min(least, p.y - terrain_height(p.x, p.z));
                }
                EXPECT_GT(least, 0.0f) << c.what << ", pitch " << pitch << ", distance " << distance;
                if (c.at == Point{0, 0}) {
                    EXPECT_EQ(eye, orbit) << "the flat town keeps the orbit";
                }
            }
        }
    }
}

TEST(SightLines, ABoxCrossesALineOnlyWhereItStands) {
    // Lines from an eye at (0, 2, 10) to a hero at the origin (0.2, 1 and 1.8 up).
    const SightLines lines = sight_lines({0, 2, 10}, {0, 0, 0});
    const glm::vec3 lo(-0.5f, 0.0f, -0.5f), hi(0.5f, 1.0f, 0.5f);
    auto placed = [](glm::vec3 at, glm::vec3 size, float yaw) { return model_matrix(at, size, yaw); };
    struct Case {
        const char* what;
        glm::mat4 model;
        bool crosses;
    };
    const Case cases[] = {
        {"a wall across the way", placed({0, 0, 5}, {4, 3, 0.3f}, 0), true},
        {"a low kerb the lines pass over", placed({0, 0, 5}, {4, 0.2f, 0.3f}, 0), false},
        {"a wall beside the way", placed({3, 0, 5}, {4, 3, 0.3f}, 0), false},
        {"a wall turned into the way", placed({3, 0, 5}, {8, 3, 0.3f}, 0.5f), true},
        {"a box around the hero", placed({0, 0, 0}, {6, 3, 6}, 0), true},
        {"a wall behind the hero", placed({0, 0, -2}, {4, 3, 0.3f}, 0), false},
        {"a wall behind the eye", placed({0, 0, 12}, {4, 3, 0.3f}, 0), false},
        {"a roof above the lines", placed({0, 2.5f, 5}, {4, 1, 4}, 0), false},
        {"flattened to nothing", placed({0, 0, 5}, {4, 0, 0.3f}, 0), false},
    };
    for (const Case& c : cases) EXPECT_EQ(lines.crossed_by(c.model, lo, hi), c.crosses) << c.what;
}

}  // namespace
}  // namespace vh::client::testing
