// The real client as a hero in a local game, paused so nobody moves, on
// lavapipe: the screenshot shows the sky above, the town's ground below and
// the player's hero in the middle, in the colours the scene's rules give.

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>

#include "client/paused_hero_shot.h"
#include "render/window_fixture.h"

namespace {

namespace fs = std::filesystem;
using vh::render::test::Image;
using vh::render::test::Rgb;

// The client program as the build names it.
fs::path client_program() { return VH_CLIENT_PROGRAM; }

using vh::client::test::ProgramRun;

class HeroScreenshot : public vh::client::test::PausedHeroShot {
protected:
    HeroScreenshot() : PausedHeroShot("vh_hero_screenshot") {}
};

TEST_F(HeroScreenshot, SkyGroundAndThePlayersHeroWithPrimitiveShapes) {
    const fs::path program = client_program();
    ASSERT_TRUE(fs::exists(program)) << program;
    const fs::path shot = dir / "hero.ppm";
    const ProgramRun r = run_paused_hero(program, shot);
    ASSERT_EQ(r.code, 0) << r.output;
    EXPECT_NE(r.output.find("Validation: 0 errors, 0 warnings"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("Model Tree.glb not found; drawing primitive shapes instead."), std::string::npos);

    const Image image = vh::render::test::read_ppm(shot);
    ASSERT_TRUE(image.ok);
    ASSERT_GT(image.width, 100u);
    ASSERT_GT(image.height, 100u);
    const uint32_t w = image.width, h = image.height;

    // The camera: 8 units behind the hero, 0.3 rad up, looking at 1.4 above
    // its feet, 68 degrees vertical field; the light towards (0.45, 0.55, 0.35).
    const float tan_half = std::tan(0.5934119f);
    const float pitch = 0.3f;

    // Top row centre: looking 0.3 + 0.593 rad up, due north. Sky gradient
    // mix(horizon, zenith, y^0.6), no sun glow that far from the light, and at
    // most 85 % cloud of about (0.91, 0.925, 0.95) over it.
    {
        const float up = pitch + std::atan((1.0f - 2.0f * 2.5f / float(h)) * tan_half);
        const float t = std::pow(std::sin(up), 0.6f);
        const float base[3] = {0.74f + (0.28f - 0.74f) * t, 0.82f + (0.48f - 0.82f) * t, 0.90f + (0.80f - 0.90f) * t};
        const float cloud[3] = {0.91f, 0.925f, 0.95f};
        const Rgb sky = image.at(w / 2, 2);
        const uint8_t got[3] = {sky.r, sky.g, sky.b};
        for (int c = 0; c < 3; ++c) {
            const float low = base[c] * 255, high = (base[c] + 0.85f * (cloud[c] - base[c])) * 255;
            EXPECT_GE(got[c], low - 2) << "sky " << sky;
            EXPECT_LE(got[c], high + 2) << "sky " << sky;
        }
        EXPECT_GT(sky.b, sky.r) << sky;
    }

    // Bottom row: the town's flat ground 5 units in front of the camera, no fog
    // to speak of: (0.58, 0.5, 0.36) plus one jitter e in [-0.04, 0.04], times
    // 0.3 + 0.2 + 0.65 x (0.55 / |light|).
    const float light = 0.3f + 0.2f + 0.65f * 0.55f / std::sqrt(0.45f * 0.45f + 0.55f * 0.55f + 0.35f * 0.35f);
    for (uint32_t x : {w / 2, w * 2 / 5, w * 3 / 5}) {
        const Rgb ground = image.at(x, h - 4);
        const float er = ground.r - 255 * light * 0.58f;
        const float eg = ground.g - 255 * light * 0.5f;
        const float eb = ground.b - 255 * light * 0.36f;
        EXPECT_NEAR(er, eg, 2.5f) << "ground " << ground;
        EXPECT_NEAR(er, eb, 2.5f) << "ground " << ground;
        EXPECT_LE(std::fabs(er), 255 * light * 0.04f + 1.5f) << "ground " << ground;
    }

    // The hero's body half a unit above its feet, straight below the screen's
    // centre: the player's own blue (0.2, 0.4, 0.95), lit as a whole.
    {
        const float down = std::atan(0.9f * std::cos(pitch) / (8.0f + 0.9f * std::sin(pitch)));
        const uint32_t y = uint32_t(std::lround((1.0f + std::tan(down) / tan_half) * 0.5f * float(h)));
        const Rgb body = image.at(w / 2, y);
        ASSERT_GT(body.b, 100) << body;
        EXPECT_NEAR(float(body.g) / body.b, 0.4f / 0.95f, 0.03f) << body;
        EXPECT_NEAR(float(body.r) / body.b, 0.2f / 0.95f, 0.03f) << body;
    }
}

}  // namespace
