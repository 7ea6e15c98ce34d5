// The ruler's map: camera arithmetic, picking, and the input that moves the
// camera, zooms, pauses and selects, driven through real Dear ImGui frames.

#include <GLFW/glfw3.h>
#include <gtest/gtest.h>

#include "ruler_fixture.h"

namespace vh::client {
namespace {

using testing::make_site;
using testing::RulerFrames;

// Both directions are checked from the same row, so a sign or scale error in one can't be hidden
// by the opposite error in the other. The x offset from the screen centre is divided by the zoom
// and added to the camera; the y offset is subtracted, because screen y grows downwards. The
// top-left row gives 5 + (0 - 800) / 10 = -75 and -5 - (0 - 450) / 10 = 40.
TEST(MapCamera, ScreenAndMapPointsConvertBothWays) {
    RulerView view{nullptr};
    struct Case {
        float cam_x, cam_y, zoom, w, h;
        glm::vec2 screen, map;
    };
    const Case cases[] = {
        {0, 0, 6, 1280, 720, {640, 360}, {0, 0}},       // the centre is the camera point
        {0, 0, 6, 1280, 720, {700, 300}, {10, 10}},     // right and up on the screen: +x, +y on the map
        {5, -5, 10, 1600, 900, {0, 0}, {-75, 40}},      // top-left corner
        {5, -5, 10, 1600, 900, {1600, 900}, {85, -50}}, // bottom-right corner
    };
    for (const Case& c : cases) {
        view.cam_x = c.cam_x;
        view.cam_y = c.cam_y;
        view.zoom = c.zoom;
        view.view_w = c.w;
        view.view_h = c.h;
        const glm::vec2 map = screen_to_map(view, c.screen);
        EXPECT_NEAR(map.x, c.map.x, 1e-4f);
        EXPECT_NEAR(map.y, c.map.y, 1e-4f);
        const glm::vec2 back = map_to_screen(view, c.map);
        EXPECT_NEAR(back.x, c.screen.x, 1e-3f);
        EXPECT_NEAR(back.y, c.screen.y, 1e-3f);
    }
    // Positions are integers in thousandths of a map unit, so -2500 becomes -2.5. Unlike the
    // camera conversion, y keeps its sign here.
    EXPECT_EQ(to_map(Point{-2500, 1000}), glm::vec2(-2.5f, 1.0f));
    // Any 32-bit position converts without overflow.
    EXPECT_NEAR(to_map(Point{INT32_MIN, INT32_MAX}).x, -2147483.648f, 1.0f);
}

// Each wheel notch multiplies the zoom by 1.15, and a negative count divides: two notches out from
// 6 give 6 / 1.3225. The camera has to shift by the zoom really applied. In the two clamped rows,
// a shift worked out from the unclamped zoom would move the point under the cursor.
TEST(MapCamera, WheelKeepsThePointUnderTheCursor) {
    struct Case {
        float zoom;
        glm::vec2 cursor;
        float wheel, zoom_after;
    };
    const Case cases[] = {
        {6, {940, 360}, 1, 6.9f},
        {6, {100, 650}, -2, 6.0f / 1.3225f},
        {20, {1200, 50}, 3, 20 * 1.520875f},
        {59, {300, 300}, 3, 60},     // capped at 60
        {1.6f, {900, 100}, -2, 1.5f}, // held at 1.5
    };
    for (const Case& c : cases) {
        RulerView view{nullptr};
        view.cam_x = 3;
        view.cam_y = -7;
        view.zoom = c.zoom;
        const glm::vec2 before = screen_to_map(view, c.cursor);
        zoom_about(view, c.cursor, c.wheel);
        EXPECT_NEAR(view.zoom, c.zoom_after, 1e-3f) << c.zoom << " " << c.wheel;
        const glm::vec2 after = screen_to_map(view, c.cursor);
        EXPECT_NEAR(after.x, before.x, 1e-3f);
        EXPECT_NEAR(after.y, before.y, 1e-3f);
    }
}

// Compared exactly, not within a tolerance: once the zoom is held at its lower limit, further
// notches must not make the camera creep towards or away from the cursor.
TEST(MapCamera, WheelOutAtTheSmallestZoomChangesNothing) {
    RulerView view{nullptr};
    view.zoom = 1.5f;
    view.cam_x = 4;
    view.cam_y = 9;
    zoom_about(view, {10, 10}, -1);
    EXPECT_EQ(view.zoom, 1.5f);
    EXPECT_EQ(view.cam_x, 4);
    EXPECT_EQ(view.cam_y, 9);
}

// The lair rows fit 1 + 0.35 x level (level 10 gives 4.5) and the group rows 0.6 + 0.1 x level
// (level 6 gives 1.2). An unknown kind still gets a usable radius of 1.
TEST(SiteShapes, RadiusByKindAndLevel) {
    struct Case {
        SiteKind kind;
        int32_t level;
        float radius;
    };
    const Case cases[] = {
        {SiteKind::lair, 1, 1.35f}, {SiteKind::lair, 2, 1.7f},  {SiteKind::lair, 10, 4.5f},
        {SiteKind::group, 1, 0.7f}, {SiteKind::group, 6, 1.2f}, {SiteKind::beast, 9, 3.0f},
        {static_cast<SiteKind>(7), 5, 1.0f}, // a kind from a newer server
    };
    for (const Case& c : cases)
        EXPECT_NEAR(site_radius(make_site(1, c.kind, {}, c.level)), c.radius, 1e-5f) << int(c.kind) << " " << c.level;
}

// States 7 and 9 share one colour. Numbers with no colour of their own, such as 11 and -1, must
// come back as opaque white.
TEST(SiteShapes, HeroStateColours) {
    struct Case {
        int32_t state;
        glm::vec4 colour;
    };
    const Case cases[] = {
        {0, {0.55f, 0.75f, 1, 1}}, {2, {0.3f, 0.9f, 0.95f, 1}}, {3, {1, 0.95f, 0.35f, 1}},
        {7, {0.95f, 0.7f, 0.45f, 1}}, {9, {0.95f, 0.7f, 0.45f, 1}}, {10, {0.55f, 0.55f, 0.55f, 1}},
        {11, {1, 1, 1, 1}}, {-1, {1, 1, 1, 1}},
    };
    for (const Case& c : cases) EXPECT_EQ(hero_state_colour(c.state), c.colour) << c.state;
}

// Keeps the order of the list, which decides between sites at equal distance.
World picking_world(std::vector<Site> sites) {
    World w;
    w.sites = std::move(sites);
    return w;
}

// A site's reach is the larger of its drawn radius and 12 pixels turned into tiles. At zoom 6 that
// is 12 / 6 = 2 tiles, more than the radius of 1.7; at zoom 60 it is only 0.2, so the radius
// counts.
TEST(Picking, NearestShownSiteWithinReach) {
    Site a = make_site(1, SiteKind::lair, {0, 0}, 2);        // radius 1.7
    Site b = make_site(2, SiteKind::lair, {1000, 0}, 2);
    Site dead = make_site(3, SiteKind::lair, {500, 100});
    dead.alive = false;
    Site hidden = make_site(4, SiteKind::lair, {500, -100});
    hidden.discovered = false;
    const World world = picking_world({a, b, dead, hidden});
    // The same two sites in reverse, so the tie at 0.5 has to go to site 2. This shows that list
    // order breaks it, not the lower id.
    const World swapped = picking_world({b, a});
    struct Case {
        const World* world;
        glm::vec2 point;
        float zoom;
        int32_t picked;
    };
    const Case cases[] = {
        {&world, {0.6f, 0}, 6, 2},     // both reach; the nearer wins
        {&world, {0.4f, 0}, 6, 1},
        {&world, {0.5f, 0}, 6, 1},     // equal distance: the first in the list
        {&swapped, {0.5f, 0}, 6, 2},
        {&world, {0.5f, 0.1f}, 6, 1},  // over the dead and the undiscovered ones: never those
        {&world, {20, 20}, 6, 0},      // empty ground
        {&world, {-1.69f, 0}, 60, 1},  // at zoom 60 the drawn radius is the reach
        {&world, {-1.71f, 0}, 60, 0},
        {&world, {-7.9f, 0}, 1.5f, 1}, // at zoom 1.5, 12 pixels are 8 tiles
        {&world, {-8.1f, 0}, 1.5f, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(pick_site(*c.world, c.point, c.zoom), c.picked) << c.point.x << "," << c.point.y << " @" << c.zoom;
    // 0 means no site, so no real site may use it as its id.
    EXPECT_EQ(pick_site(World{}, {0, 0}, 6), 0);
}

TEST_F(RulerFrames, ViewportFollowsTheDisplayAndUpdateReachesTheLink) {
    frame();
    EXPECT_EQ(view.view_w, width);
    EXPECT_EQ(view.view_h, height);
    view.update(0.125);
    EXPECT_DOUBLE_EQ(link.updated, 0.125);
}

TEST_F(RulerFrames, ClickSelectsASiteAndEmptyGroundClearsIt) {
    link.game.sites.push_back(make_site(7, SiteKind::group, {20000, -5000}));
    settle();
    click(screen_of({20000, -5000}));
    EXPECT_EQ(view.selected, 7);
    // 20 tiles to the right of the site, which is 120 pixels at zoom 6 and well out of its reach.
    click(screen_of({40000, -5000}));
    EXPECT_EQ(view.selected, 0);
}

TEST_F(RulerFrames, PointerOverAPanelNeitherPicksNorZooms) {
    settle();
    // Under the kingdom panel in the top-left corner.
    const ImVec2 under(100, 100);
    // The site goes exactly where the pointer falls on the map, so an empty selection can only
    // come from the panel taking the click, not from a miss.
    const glm::vec2 map = screen_to_map(view, {under.x, under.y});
    link.game.sites.push_back(
        make_site(3, SiteKind::lair, {static_cast<int32_t>(map.x * 1000), static_cast<int32_t>(map.y * 1000)}));
    click(under);
    EXPECT_EQ(view.selected, 0);
    ImGui::GetIO().MouseWheel = 1;
    frame(under);
    EXPECT_EQ(view.zoom, 6.0f);
}

TEST_F(RulerFrames, WheelZoomsAboutTheCursor) {
    settle();
    const ImVec2 cursor(1000, 500);
    const glm::vec2 before = screen_to_map(view, {cursor.x, cursor.y});
    frame(cursor);
    // Dear ImGui clears the wheel at the end of a frame, so these two notches count once: 6 x 1.15
    // x 1.15 = 7.935.
    ImGui::GetIO().MouseWheel = 2;
    frame(cursor);
    EXPECT_NEAR(view.zoom, 6 * 1.3225f, 1e-4f);
    const glm::vec2 after = screen_to_map(view, {cursor.x, cursor.y});
    EXPECT_NEAR(after.x, before.x, 1e-3f);
    EXPECT_NEAR(after.y, before.y, 1e-3f);
}

TEST_F(RulerFrames, RightOrMiddleDragPansTheMap) {
    for (int button : {1, 2}) {
        // The second button starts from the origin again; otherwise the first button's pan would
        // add to its result.
        view.cam_x = 0;
        view.cam_y = 0;
        settle();
        ImGuiIO& io = ImGui::GetIO();
        frame(ImVec2(900, 450));
        io.MouseDown[button] = true;
        // Pressed without moving, so the whole drag is the 30 and 20 pixels that follow. The
        // expected pan includes the pixels spent crossing the drag threshold.
        frame(ImVec2(900, 450));
        frame(ImVec2(920, 460)); // past the drag threshold
        frame(ImVec2(930, 470));
        io.MouseDown[button] = false;
        frame(ImVec2(930, 470));
        EXPECT_NEAR(view.cam_x, -30.0f / 6, 1e-4f) << button; // the map follows the pointer
        // Dragging down raises the camera's y, since map y goes up while screen y goes down.
        EXPECT_NEAR(view.cam_y, 20.0f / 6, 1e-4f) << button;
    }
}

TEST_F(RulerFrames, KeysPanTheCameraOncePerDirection) {
    struct Case {
        std::vector<int> keys;
        float dx, dy;
    };
    // 0.1 s at zoom 6: 0.1 x 600 / 6 = 10 tiles.
    const Case cases[] = {
        {{GLFW_KEY_W}, 0, 10},         {{GLFW_KEY_UP}, 0, 10},          {{GLFW_KEY_W, GLFW_KEY_UP}, 0, 10},
        {{GLFW_KEY_S}, 0, -10},        {{GLFW_KEY_DOWN}, 0, -10},       {{GLFW_KEY_A}, -10, 0},
        {{GLFW_KEY_LEFT}, -10, 0},     {{GLFW_KEY_D}, 10, 0},           {{GLFW_KEY_RIGHT}, 10, 0},
        {{GLFW_KEY_D, GLFW_KEY_S}, 10, -10},
    };
    settle();
    ImGuiIO& io = ImGui::GetIO();
    for (const Case& c : cases) {
        view.cam_x = 1;
        view.cam_y = 1;
        for (int key : c.keys) io.KeysDown[key] = true;
        // The pan is scaled by the frame's duration, so this must be set before the frame runs. It
        // is put back below with the keys released, so that neither carries over into the next
        // case.
        io.DeltaTime = 0.1f;
        frame();
        for (int key : c.keys) io.KeysDown[key] = false;
        io.DeltaTime = 1.0f / 60.0f;
        EXPECT_NEAR(view.cam_x, 1 + c.dx, 1e-4f) << c.keys.front();
        // With D and S together each axis moves the full 10 tiles; a diagonal isn't shortened to
        // the speed of a single direction.
        EXPECT_NEAR(view.cam_y, 1 + c.dy, 1e-4f) << c.keys.front();
    }
}

TEST_F(RulerFrames, SpacePausesAndResumesAtNormalSpeed) {
    link.speed_value = 4;
    settle();
    press_key(GLFW_KEY_SPACE);
    EXPECT_EQ(link.speed_value, 0);
    press_key(GLFW_KEY_SPACE);
    EXPECT_EQ(link.speed_value, 1); // not back to 4
    // Holding it is one press.
    ImGui::GetIO().KeysDown[GLFW_KEY_SPACE] = true;
    // Sixty frames are long enough for key repeat to set in. The speed is 1 before the hold, so
    // one toggle leaves 0, while a repeated one would bring it back to 1.
    for (int i = 0; i < 60; ++i) frame();
    ImGui::GetIO().KeysDown[GLFW_KEY_SPACE] = false;
    EXPECT_EQ(link.speed_value, 0);
}

TEST_F(RulerFrames, SpaceDoesNothingOnANetworkedGame) {
    link.local = false;
    settle();
    press_key(GLFW_KEY_SPACE);
    // A pause would have left 0 here.
    EXPECT_EQ(link.speed_value, 1);
}

TEST_F(RulerFrames, HomeReturnsToThePalace) {
    // In thousandths, like site positions: the camera should land on 3, -2.
    link.game.kingdom.palace = {3000, -2000};
    view.cam_x = 50;
    view.cam_y = 60;
    settle();
    EXPECT_EQ(view.cam_x, 50); // never moved there by itself
    press_key(GLFW_KEY_HOME);
    EXPECT_EQ(view.cam_x, 3);
    EXPECT_EQ(view.cam_y, -2);
}

} // namespace
} // namespace vh::client
