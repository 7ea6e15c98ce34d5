// The real client as the ruler of a local game, under the test's X display on
// whatever Vulkan driver is there: its screenshot shows the map and the panels
// where the view puts them.

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "client/ruler_view.h"
#include "game/game.h"

namespace vh::client {
namespace {

namespace fs = std::filesystem;

// The client program as the build names it.
fs::path program() { return VH_CLIENT_PROGRAM; }

struct Image {
    int width = 0, height = 0;
    std::vector<unsigned char> rgb;

    glm::ivec3 at(int x, int y) const {
        const size_t i = (static_cast<size_t>(y) * width + x) * 3;
        return {rgb[i], rgb[i + 1], rgb[i + 2]};
    }
};

Image read_ppm(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::string magic;
    int max = 0;
    Image image;
    in >> magic >> image.width >> image.height >> max;
    in.get();
    image.rgb.assign(std::istreambuf_iterator<char>(in), {});
    EXPECT_EQ(magic, "P6");
    EXPECT_EQ(max, 255);
    EXPECT_EQ(image.rgb.size(), static_cast<size_t>(image.width) * image.height * 3);
    return image;
}

struct ProgramRun {
    int code = -1;
    std::string output;
};

ProgramRun run_client(const std::string& args) {
    const std::string command = program().string() + " " + args + " 2>&1";
    ProgramRun run;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return run;
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, pipe)) run.output += buffer;
    const int status = pclose(pipe);
    run.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

// An 8-bit colour from float RGBA blended over the map's clear colour, as the GPU blends.
glm::ivec3 over_clear(glm::vec4 c) {
    const glm::vec3 clear(0.09f, 0.11f, 0.09f);
    const glm::vec3 mixed = glm::vec3(c) * c.a + clear * (1.0f - c.a);
    return glm::ivec3(glm::round(mixed * 255.0f));
}

void expect_colour(const Image& image, int x, int y, glm::ivec3 want, const char* what) {
    const glm::ivec3 got = image.at(x, y);
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(got[i], want[i], 2) << what << " at " << x << "," << y << ": got " << got.r << " " << got.g
                                        << " " << got.b;
}

// The five panels' places on a 1600 by 900 screen at text scale 1, with room to spare.
bool under_a_panel(glm::ivec2 p) {
    struct Box {
        int x0, y0, x1, y1;
    };
    const Box panels[] = {
        {0, 0, 380, 660},      // kingdom
        {580, 0, 1020, 160},   // objective
        {1140, 0, 1600, 250},  // bounty board
        {0, 630, 650, 900},    // heroes
        {1050, 630, 1600, 900}, // chronicle
    };
    for (const Box& b : panels)
        if (p.x >= b.x0 && p.x <= b.x1 && p.y >= b.y0 && p.y <= b.y1) return true;
    return p.x < 20 || p.y < 20 || p.x > 1580 || p.y > 880;
}

class RulerScreen : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "the client needs a display: run this test under xvfb-run";
        ASSERT_TRUE(fs::exists(program())) << program();
        shot_ = fs::temp_directory_path() / ("ruler_screen_" + std::to_string(getpid()) + ".ppm");
    }
    void TearDown() override {
        std::error_code ec;
        fs::remove(shot_, ec);
    }
    fs::path shot_;
};

TEST_F(RulerScreen, PausedLocalGameShowsMapAndPanels) {
    // Paused, so nothing moves between the world the test builds and the one on the screen.
    const ProgramRun run = run_client("--ruler --seed 42 --speed 0 --frames 10 --validation --screenshot " + shot_.string());
    ASSERT_EQ(run.code, 0) << run.output;
    EXPECT_NE(run.output.find("Validation: 0 errors, 0 warnings"), std::string::npos) << run.output;
    const Image image = read_ppm(shot_);
    ASSERT_EQ(image.width, 1600);
    ASSERT_EQ(image.height, 900);

    // The camera starts on the palace at the origin, 6 pixels to the tile.
    RulerView view{nullptr};
    view.view_w = 1600;
    view.view_h = 900;
    auto screen = [&](glm::vec2 map) { return glm::ivec2(glm::round(map_to_screen(view, map))); };

    expect_colour(image, 980, 420, over_clear({0, 0, 0, 0}), "ground outside the town");
    expect_colour(image, 830, 420, over_clear({0.35f, 0.4f, 0.25f, 0.18f}), "ground inside the town");
    // The palace is 3 tiles wide (18 pixels) around a 1.6-tile keep; its health bar is full.
    expect_colour(image, 807, 443, over_clear({0.85f, 0.68f, 0.25f, 1}), "palace wall");
    const glm::ivec2 bar = screen({0, 1.5f + 10.0f / 6});
    expect_colour(image, bar.x + 25, bar.y, over_clear({0.3f, 0.85f, 0.35f, 1}), "palace health");
    // Every hero starts idle on the palace and is drawn over it.
    expect_colour(image, 800, 450, over_clear({0.55f, 0.75f, 1, 1}), "an idle hero");

    // A discovered lair in open ground, as the same seed generates it.
    const Game game(Rules{}, 42);
    const glm::ivec3 lair_colour = over_clear({0.55f, 0.32f, 0.18f, 1});
    int lairs_seen = 0;
    int lairs_hidden = 0;
    for (const Site& site : game.world().sites) {
        if (site.kind != SiteKind::lair || !site.alive) continue;
        const glm::ivec2 at = screen(to_map(site.pos));
        if (under_a_panel(at)) continue;
        if (site.discovered) {
            expect_colour(image, at.x, at.y, lair_colour, site.name.c_str());
            ++lairs_seen;
        } else {
            // Undiscovered lairs are not on the ruler's map.
            EXPECT_NE(image.at(at.x, at.y), lair_colour) << site.name;
            ++lairs_hidden;
        }
    }
    EXPECT_GT(lairs_seen, 0);
    EXPECT_GT(lairs_hidden, 0);

    // The paused game's "Pause" button wears the active colour, "1x" the plain one.
    expect_colour(image, 30, 100, over_clear({0.68f, 0.48f, 0.23f, 1}), "Pause button");
    expect_colour(image, 120, 97, over_clear({0.40f, 0.27f, 0.14f, 1}), "1x button");
    // The objective panel's dark, nearly opaque background.
    expect_colour(image, 857, 108, over_clear({0.105f, 0.082f, 0.062f, 0.93f}), "objective panel");
}

TEST_F(RulerScreen, HostedGameShowsTheMirroredMapWithoutSpeedButtons) {
    // 120 frames take at least a second at the frame cap: time to join the own server over loopback.
    const ProgramRun run = run_client("--host --port 0 --seed 42 --frames 120 --validation --screenshot " + shot_.string());
    ASSERT_EQ(run.code, 0) << run.output; // 1 would mean the view never came
    EXPECT_NE(run.output.find("Validation: 0 errors, 0 warnings"), std::string::npos) << run.output;
    const Image image = read_ppm(shot_);
    ASSERT_EQ(image.width, 1600);

    // Where the local game has its 64x button, the networked one has plain panel.
    expect_colour(image, 300, 104, over_clear({0.105f, 0.082f, 0.062f, 0.93f}), "no speed buttons");
    expect_colour(image, 807, 443, over_clear({0.85f, 0.68f, 0.25f, 1}), "palace wall");
    RulerView view{nullptr};
    view.view_w = 1600;
    view.view_h = 900;
    const Game game(Rules{}, 42);
    int lairs_seen = 0;
    for (const Site& site : game.world().sites) {
        if (site.kind != SiteKind::lair || !site.discovered) continue;
        const glm::ivec2 at(glm::round(map_to_screen(view, to_map(site.pos))));
        if (under_a_panel(at)) continue;
        expect_colour(image, at.x, at.y, over_clear({0.55f, 0.32f, 0.18f, 1}), site.name.c_str());
        ++lairs_seen;
    }
    EXPECT_GT(lairs_seen, 0);
}

} // namespace
} // namespace vh::client
