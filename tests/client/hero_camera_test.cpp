// The hero view's steering, orbit camera, projection and the spread of heroes at the palace.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include <glm/glm.hpp>

#include "client/hero/world_view.h"

namespace vh::client {
namespace {

constexpr float Pi = 3.14159265f;

// The expected steps are 1000 x (forward x (-sin yaw, cos yaw) + strafe x (cos yaw, sin yaw)). For
// S and A at -2 that gives (-493, 1325). Two keys add up without being scaled back to length 1000,
// so W and D give (1000, 1000).
TEST(HeroSteering, KeysTurnWithTheCameraIntoWorldAxes) {
    struct Case {
        const char* keys;
        int32_t forward, strafe;
        float yaw;
        int32_t dx, dy;
    };
    // D at 0.3 also pins the rounding: 1000 x sin 0.3 is 295.52 and must come out as 296, which
    // cutting off the fraction would miss.
    const Case cases[] = {
        {"W", 1, 0, 0, 0, 1000},
        {"W and S", 0, 0, 0, 0, 0},
        {"W and D", 1, 1, 0, 1000, 1000},
        {"S", -1, 0, 0, 0, -1000},
        {"A", 0, -1, 0, -1000, 0},
        {"W, camera on the +x side", 1, 0, Pi / 2, -1000, 0},
        {"W at a quarter turn's half", 1, 0, Pi / 4, -707, 707},
        {"D at 0.3", 0, 1, 0.3f, 955, 296},
        {"S and A at -2", -1, -1, -2.0f, -493, 1325},
    };
    for (const Case& c : cases) {
        const HeroInput input = steering_input(c.forward, c.strafe, c.yaw);
        EXPECT_EQ(input.dx, c.dx) << c.keys;
        EXPECT_EQ(input.dy, c.dy) << c.keys;
        EXPECT_FALSE(input.attack) << c.keys;
    }
}

// Ties steering to the orbit camera: both must read yaw the same way, or W would not walk into the
// picture. The yaw of 9 lies beyond a full turn, which dragging can reach because yaw is never
// wrapped.
TEST(HeroSteering, ForwardLeadsAwayFromTheCamera) {
    const glm::vec3 target(4, 1.4f, -2);
    for (float yaw : {0.0f, 0.7f, 2.0f, -2.5f, 9.0f}) {
        const HeroInput input = steering_input(1, 0, yaw);
        // World (dx, dy) on the scene's ground is (dx, -dy).
        const glm::vec2 forward = glm::normalize(glm::vec2(float(input.dx), -float(input.dy)));
        const glm::vec3 eye = orbit_eye(target, yaw, 0.3f, 8);
        // Only the ground part of the view direction counts, so the camera's tilt of 0.3 drops
        // out. Two unit vectors have a dot product of 1 only when they point the same way.
        const glm::vec2 look = glm::normalize(glm::vec2(target.x - eye.x, target.z - eye.z));
        EXPECT_NEAR(glm::dot(forward, look), 1.0f, 1e-5f) << yaw;
    }
}

TEST(HeroFacing, FollowsSteeringThenTheFoughtSiteElseStays) {
    World world;
    Site site;
    site.id = 7;
    site.pos = {13000, -6000};
    world.sites.push_back(site);
    Hero hero;
    hero.pos = {10000, -2000};
    hero.target = 7;
    // No turning case below expects this direction, so getting it back shows that the facing was
    // kept.
    const glm::vec2 before(-1, 0);

    struct Case {
        const char* what;
        HeroInput input;
        HeroState state;
        int32_t target;
        glm::vec2 facing;
    };
    // Keys win even in a fight. Without keys the facing turns only while the state is fighting and
    // the target id is found among the sites; holding attack is not steering.
    const Case cases[] = {
        {"steering north", {0, 1000, false}, HeroState::fighting, 7, {0, -1}},
        {"steering east and south", {1000, -1000, false}, HeroState::idle, 7, glm::normalize(glm::vec2(1, 1))},
        // The site lies 3 tiles east and 4 south: scene (3, +4).
        {"fighting, no keys", {}, HeroState::fighting, 7, {0.6f, 0.8f}},
        {"fighting a missing site", {}, HeroState::fighting, 99, before},
        {"walking to the site", {}, HeroState::travelling, 7, before},
        {"attack held only", {0, 0, true}, HeroState::idle, 7, before},
    };
    world.sites[0].pos = {13000, -6000};
    for (const Case& c : cases) {
        hero.state = c.state;
        hero.target = c.target;
        const glm::vec2 f = own_facing(before, c.input, hero, world);
        EXPECT_NEAR(f.x, c.facing.x, 1e-6f) << c.what;
        EXPECT_NEAR(f.y, c.facing.y, 1e-6f) << c.what;
    }

    // A site on the hero's own spot gives no direction.
    world.sites[0].pos = hero.pos;
    hero.state = HeroState::fighting;
    hero.target = 7;
    // The offset to the site has length zero here and cannot be normalized, so the old facing must
    // come back exactly.
    EXPECT_EQ(own_facing(before, {}, hero, world), before);
}

// A pixel of drag is worth 0.006 of yaw, against the drag's sign, and 0.005 of pitch. Three drags
// of -1000 make 18. Pitch is held between 0.08 and 1.35.
TEST(OrbitCamera, DragTurnsAndTiltsWithinLimitsAndWheelZooms) {
    float yaw = 0, pitch = 0.3f;
    drag_camera({-1000, 0}, yaw, pitch);
    drag_camera({-1000, 0}, yaw, pitch);
    drag_camera({-1000, 0}, yaw, pitch);
    EXPECT_FLOAT_EQ(yaw, 18.0f);  // never wrapped
    EXPECT_FLOAT_EQ(pitch, 0.3f);
    drag_camera({0, 100}, yaw, pitch);
    EXPECT_FLOAT_EQ(pitch, 0.8f);
    drag_camera({0, 1000}, yaw, pitch);
    EXPECT_FLOAT_EQ(pitch, 1.35f);
    drag_camera({10, -1000}, yaw, pitch);
    EXPECT_FLOAT_EQ(pitch, 0.08f);
    EXPECT_FLOAT_EQ(yaw, 17.94f);

    struct Zoom {
        float distance, wheel, expected;
    };
    // Distance is multiplied by 0.88 to the power of the wheel, so half a notch gives the square
    // root, then held between 4 and 45: 4.2 x 0.88 = 3.696 becomes 4, and 44 / 0.88 = 50 becomes
    // 45.
    for (const Zoom& z : {Zoom{8, 1, 7.04f}, Zoom{8, 2, 6.1952f}, Zoom{8, -1, 8 / 0.88f}, Zoom{4.2f, 1, 4},
                          Zoom{44, -1, 45}, Zoom{8, 0.5f, 8 * std::sqrt(0.88f)}}) {
        EXPECT_NEAR(zoom_camera(z.distance, z.wheel), z.expected, 1e-4f) << z.distance << " by " << z.wheel;
    }
}

TEST(OrbitCamera, EyeCirclesAPointAboveTheHero) {
    // The radius is a global that the terrain height depends on. It is put back to 12 at the end,
    // since later tests in the same process would otherwise see 24. A failed EXPECT does not leave
    // the test, so the reset is still reached.
    kingdom_radius = 24;
    const glm::vec3 t = camera_target({5000, -3000});
    EXPECT_EQ(t, glm::vec3(5, 1.4f, 3));  // in town: flat ground
    const glm::vec3 far = camera_target({60000, 0});
    EXPECT_FLOAT_EQ(far.y, terrain_height(60, 0) + 1.4f);

    const glm::vec3 eye = orbit_eye({0, 1.4f, 0}, 0, 0.3f, 8);
    EXPECT_NEAR(eye.x, 0, 1e-6f);
    EXPECT_NEAR(eye.y, 1.4f + 8 * std::sin(0.3f), 1e-5f);
    EXPECT_NEAR(eye.z, 8 * std::cos(0.3f), 1e-5f);  // yaw 0: on the +z side
    // At yaw a quarter turn and pitch 0 the whole distance of 10 goes to +x, from 1 to 11, while
    // height and z stay the target's.
    const glm::vec3 side = orbit_eye({1, 0, 1}, Pi / 2, 0, 10);
    EXPECT_NEAR(side.x, 11, 1e-5f);
    EXPECT_NEAR(side.y, 0, 1e-5f);
    EXPECT_NEAR(side.z, 1, 1e-5f);
    kingdom_radius = 12;
}

TEST(HeroProjection, SixtyEightDegreesNearPointTwoFarThousandYDown) {
    const glm::mat4 p = hero_projection(1600, 900);
    // Half of the 68 degrees, as the vertical field of view opens 34 degrees to each side of the
    // view axis.
    const float t = std::tan(34 * Pi / 180);
    EXPECT_NEAR(p[0][0], 900 / (1600 * t), 1e-5f);
    EXPECT_NEAR(p[1][1], -1 / t, 1e-5f);

    // Divides by w as the GPU does after the vertex stage, giving the position on the screen and a
    // depth from 0 at the near plane to 1 at the far one.
    auto ndc = [&](glm::vec3 v) {
        const glm::vec4 c = p * glm::vec4(v, 1);
        return glm::vec3(c) / c.w;
    };
    EXPECT_NEAR(ndc({0, 0, -0.2f}).z, 0, 1e-5f);
    EXPECT_NEAR(ndc({0, 0, -1000}).z, 1, 1e-4f);
    // The top of the field of view is the top of the screen (y = -1 in Vulkan).
    EXPECT_NEAR(ndc({0, 5 * t, -5}).y, -1, 1e-5f);
    // The right edge lies 16/9 times as far out as the top edge, because the field of view is
    // fixed vertically and the width follows the window's shape.
    EXPECT_NEAR(ndc({5 * t * 16 / 9, 0, -5}).x, 1, 1e-5f);

    // A window without height counts as one pixel high.
    EXPECT_NEAR(hero_projection(300, 0)[0][0], 1 / (300 * t), 1e-7f);
}

TEST(HeroPosition, OtherHeroesAtThePalaceStandApartOnASpiral) {
    kingdom_radius = 24;
    const Point palace{0, 0};
    Hero hero;
    hero.id = 3;
    // a = 3 x 2.39996, r = 2 + 0.35 x 3.
    const glm::vec3 p = spread_position(hero, palace, false);
    EXPECT_NEAR(p.x, std::cos(7.19988f) * 3.05f, 1e-5f);
    EXPECT_NEAR(p.z, std::sin(7.19988f) * 3.05f, 1e-5f);
    EXPECT_EQ(p.y, 0.0f);
    // With the last argument true the hero is drawn at its true spot, with no spread.
    EXPECT_EQ(spread_position(hero, palace, true), glm::vec3(0));

    // Full within 2 tiles of the palace (where returning heroes stop), fading
    // out linearly between 2 and 4 tiles.
    struct Case {
        int32_t id;
        Point pos;
        float weight;
    };
    // The weight is (4000 - distance) / 2000, held between 0 and 1. At (1500, 1500) the distance
    // is about 2121, so the weight is about 0.94. The ids -1 and 7 check that the radius stays in
    // range for ids outside 0 to 6.
    for (const Case& c : {Case{1, {1999, 0}, 1}, Case{2, {0, -1999}, 1}, Case{1, {2000, 0}, 1},
                          Case{5, {1500, 1500}, (4000 - std::sqrt(4.5e6f)) / 2000}, Case{3, {3000, 0}, 0.5f},
                          Case{6, {0, -3500}, 0.25f}, Case{1, {4000, 0}, 0}, Case{5, {0, 9000}, 0},
                          Case{-1, {0, 0}, 1}, Case{7, {0, 0}, 1}}) {
        hero.id = c.id;
        hero.pos = {0, 0};
        // Standing on the palace gives the full offset for this id, which the same hero's offset
        // at the case's position is then measured against.
        const glm::vec3 home = spread_position(hero, palace, false);
        const glm::vec2 full(home.x, home.z);
        EXPECT_GE(glm::length(full), 2.0f - 1e-4f) << c.id;
        // The largest radius is 2 + 0.35 x 6 = 4.1, so the spiral does not keep growing with the
        // id.
        EXPECT_LE(glm::length(full), 4.1f + 1e-4f) << c.id;
        hero.pos = c.pos;
        const glm::vec3 at = spread_position(hero, palace, false);
        // Scene z is the negative of world y, so adding y takes the true spot away and leaves the
        // offset alone.
        const glm::vec2 offset(at.x - float(c.pos.x) / 1000, at.z + float(c.pos.y) / 1000);
        EXPECT_NEAR(offset.x, full.x * c.weight, 1e-4f) << c.id;
        EXPECT_NEAR(offset.y, full.y * c.weight, 1e-4f) << c.id;
    }

    // The spread keeps the height of the true spot, away from the palace too.
    hero.id = 4;
    // The palace is half a tile away, so the full spread applies: id 4 moves about 3.35 units
    // towards -x, yet its height must still be the terrain's at x = 60.
    hero.pos = {60000, 0};
    const Point far_palace{60500, 0};
    const glm::vec3 q = spread_position(hero, far_palace, false);
    EXPECT_EQ(q.y, terrain_height(60, 0));
    EXPECT_NE(q.x, 60.0f);
    kingdom_radius = 12;
}

// A hero walking out across the palace's circle moves smoothly on the screen:
// a step of 50 milli-tiles never moves it by more than 0.2 units.
TEST(HeroPosition, WalkingAcrossThePalaceCircleNeverJumps) {
    kingdom_radius = 24;
    const Point palace{1000, -500};
    Hero hero;
    struct Walk {
        int32_t id;
        glm::vec2 direction;
    };
    // The directions have length 1, so each step covers 50 milli-tiles whatever the heading, apart
    // from rounding.
    for (const Walk& w : {Walk{1, {1, 0}}, Walk{4, {0, 1}}, Walk{6, {-0.6f, 0.8f}}, Walk{13, {-0.8f, -0.6f}}}) {
        hero.id = w.id;
        float largest = 0;
        glm::vec2 before{0};
        for (int step = 0; step <= 200; ++step) {  // from the palace out to 10 tiles
            hero.pos = {palace.x + static_cast<int32_t>(std::lround(w.direction.x * 50.0f * float(step))),
                        palace.y + static_cast<int32_t>(std::lround(w.direction.y * 50.0f * float(step)))};
            const glm::vec3 at = spread_position(hero, palace, false);
            const glm::vec2 ground(at.x, at.z);
            // Step 0 has no earlier position to compare with. In the fading ring a step changes
            // the weight by 0.025, which shifts an offset of 4.1 by about 0.10; with the 0.05
            // walked that stays under 0.2.
            if (step > 0) largest = std::max(largest, glm::length(ground - before));
            before = ground;
        }
        EXPECT_LE(largest, 0.2f) << w.id;
    }
    kingdom_radius = 12;
}

}  // namespace
}  // namespace vh::client
