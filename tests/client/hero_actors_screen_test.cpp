// The real client as a hero in a paused local game with no model files, on
// lavapipe: the kingdom's other heroes idle at the palace, drawn as coloured
// cylinders spread around it, each where the spread puts it and in its colour.

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <glm/glm.hpp>
#include <glm/gtc/matrix_transform.hpp>

#include "client/local_link.h"
#include "client/paused_hero_shot.h"
#include "render/window_fixture.h"

namespace {

namespace fs = std::filesystem;
using vh::render::test::Image;
using vh::render::test::Rgb;

fs::path client_program() { return VH_CLIENT_PROGRAM; }

using vh::client::test::ProgramRun;
using vh::client::test::run_program;

// Tints of other heroes by id mod 6.
const glm::vec3 Colours[6] = {{0.75f, 0.25f, 0.2f}, {0.25f, 0.55f, 0.3f}, {0.6f, 0.45f, 0.2f},
                              {0.45f, 0.3f, 0.6f},  {0.2f, 0.5f, 0.55f},  {0.55f, 0.55f, 0.5f}};

class HeroActorsScreen : public vh::client::test::PausedHeroShot {
protected:
    HeroActorsScreen() : PausedHeroShot("vh_hero_actors_screen") {}
};

TEST_F(HeroActorsScreen, OtherHeroesStandSpreadAroundThePalaceInTheirColours) {
    const fs::path program = client_program();
    ASSERT_TRUE(fs::exists(program)) << program;
    const fs::path shot = dir / "heroes.ppm";
    const ProgramRun r = run_paused_hero(program, shot);
    ASSERT_EQ(r.code, 0) << r.output;
    EXPECT_NE(r.output.find("Validation: 0 errors, 0 warnings"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("Model KnightCharacter.glb not found; drawing primitive shapes instead."),
              std::string::npos);
    EXPECT_NE(r.output.find("Model Hero_6.glb not found; drawing primitive shapes instead."), std::string::npos);

    const Image image = vh::render::test::read_ppm(shot);
    ASSERT_TRUE(image.ok);
    const float w = static_cast<float>(image.width), h = static_cast<float>(image.height);

    // The same game, paused at its first tick: who stands where.
    vh::client::LocalLink game(vh::Rules{}, 42, true, "Player");
    const vh::World& world = game.world();
    const int32_t me = game.my_hero_id();
    const vh::Hero* mine = world.find_hero(me);
    ASSERT_NE(mine, nullptr);
    ASSERT_EQ(mine->pos, world.kingdom.palace);

    // The orbit camera at yaw 0, pitch 0.3, 8 units from a point 1.4 above the
    // hero's feet; the town is flat at height 0.
    const glm::vec3 target{world.kingdom.palace.x / 1000.0f, 1.4f, -world.kingdom.palace.y / 1000.0f};
    const glm::vec3 eye = target + glm::vec3(0.0f, std::sin(0.3f) * 8.0f, std::cos(0.3f) * 8.0f);
    const float t = std::tan(0.5934119f);
    glm::mat4 p(0.0f);
    p[0][0] = 1.0f / (w / h * t);
    p[1][1] = -1.0f / t;
    p[2][2] = -1.0002f;
    p[2][3] = -1.0f;
    p[3][2] = -0.20004f;
    const glm::mat4 vp = p * glm::lookAt(eye, target, glm::vec3(0, 1, 0));

    struct Seen {
        int32_t id;
        glm::vec3 feet;
        glm::vec2 screen;
        float depth;
    };
    std::vector<Seen> seen;
    for (const vh::Hero& hero : world.heroes) {
        glm::vec3 feet{hero.pos.x / 1000.0f, 0.0f, -hero.pos.y / 1000.0f};
        if (hero.id != me) {
            // Heroes idling at the palace step aside on a golden-angle spiral.
            ASSERT_LT(vh::distance(hero.pos, world.kingdom.palace), 2000) << hero.name;
            const float a = static_cast<float>(hero.id) * 2.39996f;
            const float radius = 2.0f + 0.35f * static_cast<float>(static_cast<uint32_t>(hero.id) % 7);
            feet += glm::vec3(std::cos(a) * radius, 0.0f, std::sin(a) * radius);
        }
        const glm::vec4 c = vp * glm::vec4(feet + glm::vec3(0.0f, 0.55f, 0.0f), 1.0f);
        seen.push_back({hero.id, feet, {(c.x / c.w * 0.5f + 0.5f) * w, (c.y / c.w * 0.5f + 0.5f) * h}, c.w});
    }

    int checked = 0;
    for (const Seen& s : seen) {
        if (s.id == me)
            continue;
        // Only bodies clear of the panels' corners and of any nearer actor.
        if (s.screen.x < 0.3f * w || s.screen.x > 0.7f * w || s.screen.y < 0.25f * h || s.screen.y > 0.95f * h)
            continue;
        bool hidden = false;
        for (const Seen& o : seen)
            hidden |= o.id != s.id && o.depth < s.depth && glm::length(o.screen - s.screen) < 0.06f * w;
        if (hidden)
            continue;
        const Rgb got = image.at(static_cast<uint32_t>(s.screen.x), static_cast<uint32_t>(s.screen.y));
        const glm::vec3 want = Colours[static_cast<uint32_t>(s.id) % 6];
        const float top = std::max({want.r, want.g, want.b});
        const float got_top = std::max({got.r, got.g, got.b});
        ASSERT_GT(got_top, 40.0f) << "hero " << s.id << " at " << s.screen.x << ", " << s.screen.y << ": " << got;
        // Lit as a whole: the channels keep their proportions.
        EXPECT_NEAR(got.r / got_top, want.r / top, 0.06f) << "hero " << s.id << ": " << got;
        EXPECT_NEAR(got.g / got_top, want.g / top, 0.06f) << "hero " << s.id << ": " << got;
        EXPECT_NEAR(got.b / got_top, want.b / top, 0.06f) << "hero " << s.id << ": " << got;
        ++checked;
    }
    EXPECT_GE(checked, 2) << "too few heroes in plain view to check";
}

// The same game with rigged models under the names the view asks for: the
// real client loads them, animates and skins every hero and group it shows,
// and the validation layer finds nothing wrong with the frames.
TEST_F(HeroActorsScreen, RiggedModelsLoadAndDrawWithoutValidationErrors) {
    const fs::path models = VH_MODEL_TESTDATA;
    for (const char* file : {"RobotExpressive.glb", "Fox.glb"})
        ASSERT_TRUE(fs::exists(models / file)) << file << " missing from " << models;
    for (const char* name : {"KnightCharacter.glb", "Orc.glb", "Hero_1.glb"})
        fs::copy_file(models / "RobotExpressive.glb", dir / "models" / name);
    for (const char* name : {"Dragon_Evolved.glb", "Hero_2.glb", "Goblin.glb", "Wolf.glb", "Tree.glb"})
        fs::copy_file(models / "Fox.glb", dir / "models" / name);
    const fs::path shot = dir / "rigged.ppm";
    const ProgramRun r = run_program(client_program().string() + " --hero --seed 42 --frames 5 --validation" +
                                     " --screenshot " + shot.string() + " --model-dir " + (dir / "models").string());
    ASSERT_EQ(r.code, 0) << r.output;
    EXPECT_NE(r.output.find("Validation: 0 errors, 0 warnings"), std::string::npos) << r.output;
    for (const char* line : {"Loaded model KnightCharacter.glb (", "Loaded model Hero_1.glb (",
                             "Loaded model Hero_2.glb (", "Loaded model Wolf.glb (", "Loaded model Tree.glb (",
                             "Model Troll.glb not found; drawing primitive shapes instead."})
        EXPECT_NE(r.output.find(line), std::string::npos) << line << "\n" << r.output;
    const Image image = vh::render::test::read_ppm(shot);
    ASSERT_TRUE(image.ok);
    // Hero variants are never tinted: the own hero's primitive blue is gone.
    const Rgb centre = image.at(image.width / 2, image.height / 2 + image.height / 10);
    EXPECT_FALSE(centre.b > 150 && centre.b > centre.r + 100) << centre;
}


// Files no loader should take, under the names the view asks for: each is
// refused with one notice line naming it, the view draws its stand-in, and
// nothing blocks (a pipe is never opened) or reaches the device.
TEST_F(HeroActorsScreen, HostileModelFilesAreRefusedWithOneNoticeEach) {
    const fs::path models = dir / "models";
    std::ofstream(models / "Orc.glb", std::ios::binary) << "glTF\x02";
    std::ofstream(models / "Wolf.glb", std::ios::binary).flush();
    fs::create_directory(models / "Troll.glb");
    ASSERT_EQ(::mkfifo((models / "Goblin.glb").c_str(), 0600), 0);
    {
        // Sparse, past the largest file the loader reads.
        std::ofstream huge(models / "Tree.glb", std::ios::binary);
        huge.seekp(static_cast<std::streamoff>(300) << 20);
        huge.put('\0');
    }
    {
        // A binary glTF whose JSON holds more objects than the loader parses.
        std::string json = R"({"asset":{"version":"2.0"},"extras":[)";
        for (int i = 0; i < 70000; ++i)
            json += i ? ",{}" : "{}";
        json += "]}";
        json.resize((json.size() + 3) / 4 * 4, ' ');
        auto u32 = [](uint32_t v) { return std::string(reinterpret_cast<const char*>(&v), 4); };
        std::ofstream(models / "Wall.glb", std::ios::binary)
            << "glTF" << u32(2) << u32(static_cast<uint32_t>(20 + json.size())) << u32(static_cast<uint32_t>(json.size()))
            << "JSON" << json;
    }
    const fs::path shot = dir / "hostile.ppm";
    const ProgramRun r = run_paused_hero(client_program(), shot);
    ASSERT_EQ(r.code, 0) << r.output;
    EXPECT_NE(r.output.find("Validation: 0 errors, 0 warnings"), std::string::npos) << r.output;
    for (const char* name : {"Orc.glb", "Wolf.glb", "Troll.glb", "Goblin.glb", "Tree.glb", "Wall.glb"}) {
        const std::string notice = std::string("Model ") + name + " failed to load (";
        const size_t at = r.output.find(notice);
        ASSERT_NE(at, std::string::npos) << name << "\n" << r.output;
        EXPECT_EQ(r.output.find(notice, at + 1), std::string::npos) << name << " is reported once";
        const size_t end = r.output.find('\n', at);
        EXPECT_EQ(r.output.compare(end - 36, 36, "); drawing primitive shapes instead."), 0)
            << r.output.substr(at, end - at);
    }
    EXPECT_TRUE(vh::render::test::read_ppm(shot).ok);
}

}  // namespace
