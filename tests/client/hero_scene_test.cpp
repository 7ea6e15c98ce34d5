// The hero view's scene on a real device: what construction builds, what one
// frame queues (sky, ground, forest, town, markers, corpses, heroes), the
// player's input each frame and the camera and outcome dialog of the HUD.

#include "hero_fixture.h"

#include <cmath>
#include <set>

#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>
#include <glm/gtc/matrix_transform.hpp>

#include "client/local_link.h"
#include "game/town.h"
#include "model/gltf_fixture.h"

namespace vh::client::testing {
namespace {

constexpr float Pi = 3.14159265f;

// The fourth column of a model matrix is its translation, so this is where the mesh's own origin
// lands in the scene, in tiles.
glm::vec3 at(const render::MeshInstance& i) { return glm::vec3(i.model[3]); }
// The length of each basis column is the scale along that local axis, whatever the rotation. A
// length has no sign, so a mirrored axis reads as positive here; the marker test therefore looks
// at model[1][1] directly to see that a cone is upside down.
glm::vec3 sizes(const render::MeshInstance& i) {
    return {glm::length(glm::vec3(i.model[0])), glm::length(glm::vec3(i.model[1])), glm::length(glm::vec3(i.model[2]))};
}
// The angle the instance's x axis is turned about +y.
float turned(const render::MeshInstance& i) { return std::atan2(-i.model[0][2], i.model[0][0]); }
// std::remainder brings an angle into -Pi to Pi, so two angles a full turn apart differ by about
// 0. A difference of 6.2, for example, becomes about -0.083.
float wrap(float a) { return std::remainder(a, 2 * Pi); }

// The components are checked one by one with non-fatal expectations, so a failure shows each axis
// that is off and the test goes on.
void expect_vec(glm::vec3 got, glm::vec3 want, const std::string& what, float tolerance = 1e-4f) {
    EXPECT_NEAR(got.x, want.x, tolerance) << what;
    EXPECT_NEAR(got.y, want.y, tolerance) << what;
    EXPECT_NEAR(got.z, want.z, tolerance) << what;
}

class HeroScene : public HeroViewTest {
protected:
    // Builds the view against an empty model directory, so the scene falls back to primitives. The
    // directory is deleted as soon as the view stands, which means a test using this cannot rely
    // on files being read later.
    void build() {
        const std::filesystem::path empty = scratch_dir("models");
        std::filesystem::create_directories(empty);
        make_view(empty);
        std::filesystem::remove_all(empty);
    }
    // Picks the hero by position in the list, not by id, so it still works after a test changes
    // the id. The reference points into the vector: fetch it anew after adding a hero or replacing
    // the world.
    Hero& me() { return link.game.heroes[0]; }
    // The blocks of the wall ring as boxes: the boxes in the wall's stone colour.
    std::vector<render::MeshInstance> wall_blocks() const {
        std::vector<render::MeshInstance> walls;
        // The colour is compared exactly, since nothing else identifies a wall block. If the
        // wall's colour in the scene changes, this list comes back empty and the tests fail on the
        // count of 44.
        for (const render::MeshInstance& cube : instances(view->cube_mesh))
            if (cube.colour == glm::vec4(0.78f, 0.75f, 0.68f, 1)) walls.push_back(cube);
        return walls;
    }

    // One Dear ImGui frame of the whole HUD, as the run loop draws it.
    void hud(ImVec2 mouse = ImVec2(width / 2, height * 0.7f)) {
        ImGuiIO& io = ImGui::GetIO();
        // The mouse position must be set before NewFrame, which is where Dear ImGui works out what
        // the mouse moved and what it hovers.
        io.MousePos = mouse;
        ImGui::NewFrame();
        view->draw_hud();
        ImGui::Render();
        // A wheel step counts for one frame only; a test that wants to zoom again sets it again.
        io.MouseWheel = 0.0f;
    }
    // Dear ImGui sizes an auto-resizing window from the contents it measured the frame before, so
    // a new or changed window needs a few frames before its position and size can be relied on.
    void settle() {
        for (int i = 0; i < 3; ++i) hud();
    }
    bool window_active(const char* name) {
        // Dear ImGui keeps a window's record after it is no longer submitted, so finding the name
        // is not enough. Active tells whether the latest frame drew it.
        const ImGuiWindow* w = ImGui::FindWindowByName(name);
        return w && w->Active;
    }
    // Finds the button `label` of window `name` by hovering down its columns, then clicks it.
    bool click_button(const char* name, const char* label) {
        const ImGuiWindow* w = ImGui::FindWindowByName(name);
        if (!w) return false;
        // Hashing the label with the window's id as seed gives the id Dear ImGui gives a button
        // placed directly in that window. A button inside a child window or under a pushed id
        // would not be found this way.
        const ImGuiID id = ImHashStr(label, 0, w->ID);
        // A quarter and three quarters across reach either of two buttons standing side by side.
        // The 3 pixel step down is smaller than a button's height, so no button on the column is
        // skipped.
        for (float across : {0.25f, 0.75f}) {
            const float x = w->Pos.x + w->Size.x * across;
            for (float y = w->Pos.y + 1; y < w->Pos.y + w->Size.y; y += 3) {
                hud(ImVec2(x, y));
                // HoveredId belongs to the frame just drawn, so the comparison has to follow hud()
                // at this same position.
                if (ImGui::GetCurrentContext()->HoveredId != id) continue;
                // A Dear ImGui button fires on release by default: one frame sees the press and
                // the next sees the release, both with the mouse still over it. The result of the
                // click is therefore there once the second hud() returns.
                ImGui::GetIO().MouseDown[0] = true;
                hud(ImVec2(x, y));
                ImGui::GetIO().MouseDown[0] = false;
                hud(ImVec2(x, y));
                return true;
            }
        }
        return false;
    }
};

TEST_F(HeroScene, ConstructionBuildsMeshesTablesAndForestInOrder) {
    build();
    EXPECT_EQ(kingdom_radius, 24.0f);
    // The ground, the box, cylinder, cone and sphere, and the sky: a mesh each.
    const std::set<uint32_t> shapes{view->terrain_mesh, view->cube_mesh,   view->cylinder_mesh,
                                    view->cone_mesh,    view->sphere_mesh, view->sky_mesh};
    EXPECT_EQ(shapes.size(), 6u);
    ASSERT_EQ(meshes->scene().meshes().size(), 6u);  // no model file: nothing else uploaded
    // Six different ids, six uploaded meshes and a largest id below 6 together mean that the ids
    // are exactly 0 to 5.
    EXPECT_LT(*shapes.rbegin(), 6u);

    // The ground is built once the town's radius is known: flat over the town
    // and 3 tiles around it, the terrain's heights elsewhere, and its
    // triangles cover the whole grid.
    const render::MeshScene& scene = meshes->scene();
    const render::MeshEntry& ground = scene.meshes().at(view->terrain_mesh);
    ASSERT_GT(ground.index_count, 0u);
    float area = 0.0f;
    glm::vec2 lo(1e9f), hi(-1e9f);
    int off_terrain = 0, raised_in_town = 0;
    // Reads the ground back from the uploaded buffers, three indices to a triangle. Each index
    // counts from the mesh's own vertex_offset, so the offset must be added before looking up the
    // vertex.
    for (uint32_t i = 0; i + 2 < ground.index_count; i += 3) {
        glm::vec3 p[3];
        for (uint32_t k = 0; k < 3; ++k) {
            const uint32_t index = scene.indices().at(ground.first_index + i + k);
            p[k] = scene.vertices().at(static_cast<size_t>(ground.vertex_offset) + index).position;
            lo = glm::min(lo, glm::vec2(p[k].x, p[k].z));
            hi = glm::max(hi, glm::vec2(p[k].x, p[k].z));
            // Both counters must end at zero, so terrain_height itself has to be 0 within 27 tiles
            // of the origin (24 of town and 3 around it), or one of the two would count.
            if (std::fabs(p[k].y - terrain_height(p[k].x, p[k].z)) > 1e-4f) ++off_terrain;
            if (std::hypot(p[k].x, p[k].z) <= 24.0f + 3.0f && p[k].y != 0.0f) ++raised_in_town;
        }
        const glm::vec2 a(p[1].x - p[0].x, p[1].z - p[0].z), b(p[2].x - p[0].x, p[2].z - p[0].z);
        // Half the cross product of two edges is the triangle's area seen from above. The absolute
        // value keeps the winding order from cancelling areas out.
        area += 0.5f * std::fabs(a.x * b.y - a.y * b.x);
    }
    EXPECT_EQ(off_terrain, 0);
    EXPECT_EQ(raised_in_town, 0);
    EXPECT_EQ(lo, glm::vec2(-TerrainExtent));
    EXPECT_EQ(hi, glm::vec2(TerrainExtent));
    // The grid spans -TerrainExtent to TerrainExtent both ways, so its area is (2 * TerrainExtent)
    // squared. The bounds alone would miss a hole in the middle; a hole makes the sum too small
    // and an overlap makes it too large.
    EXPECT_NEAR(area, 4.0f * TerrainExtent * TerrainExtent, 1.0f);
    EXPECT_EQ(view->trees.size(), 450u);
    EXPECT_EQ(view->my_hero().id, 1) << "the link's hero is the view's own";

    // Native speeds are set with or without a skeleton.
    EXPECT_EQ(view->knight_anim.walk_speed, 1.15f);
    EXPECT_EQ(view->knight_anim.run_speed, 2.5f);
    EXPECT_EQ(view->orc_anim.walk_speed, 1.0f);
    EXPECT_EQ(view->orc_anim.run_speed, 3.0f);
    EXPECT_EQ(view->dragon_anim.walk_speed, 0.0f);
    EXPECT_EQ(view->dragon_anim.run_speed, 0.0f);
    // With no model file found the hero variants stay an empty list, whereas the lairs below keep
    // one entry per kind, loaded or not, because their speeds are set in any case.
    EXPECT_TRUE(view->hero_variants.empty());
    ASSERT_EQ(view->lair_models.size(), 6u);
    for (size_t i = 0; i < 6; ++i) {
        EXPECT_EQ(view->lair_models[i].anim.walk_speed, lair_kinds[i].walk_speed) << i;
        EXPECT_EQ(view->lair_models[i].anim.run_speed, lair_kinds[i].run_speed) << i;
        EXPECT_FALSE(view->lair_models[i].monster.loaded);
        EXPECT_FALSE(view->lair_models[i].lair.loaded);
        // Nothing was loaded, so there is no idle clip and its index stays -1.
        EXPECT_EQ(view->lair_models[i].anim.idle, -1);
    }
    EXPECT_FALSE(view->knight_model.loaded);
    EXPECT_FALSE(view->tree_model.loaded);

    // One notice per model, in the order they are asked for.
    const char* order[] = {"KnightCharacter.glb", "Orc.glb", "Dragon_Evolved.glb", "Hero_1.glb", "Hero_6.glb",
                           "Goblin.glb", "Lair_GoblinWarren.glb", "Wolf.glb", "Lair_GhoulBarrow.glb",
                           "Market.glb", "Smithy.glb", "Guild.glb", "Smithy_Roof.glb", "Guild_Roof.glb",
                           "Tavern.glb", "Tavern_Roof.glb", "TownHall.glb", "TownHall_Roof.glb", "Wall.glb",
                           "Tree.glb"};
    size_t from = 0;
    for (const char* file : order) {
        // Each search starts where the last notice was found, so a notice printed too early is
        // missed and fails the test. Other notices may stand in between: only the first and last
        // hero files are listed here.
        const size_t found = construction_output.find(std::string("Model ") + file + " not found", from);
        ASSERT_NE(found, std::string::npos) << file << "\n" << construction_output;
        from = found;
    }
}

TEST_F(HeroScene, FrameDrawsTheSkyAroundTheEyeTheGroundAndTheForest) {
    build();
    view->yaw = 0.7f;
    view->draw(*meshes);
    // If the instances of the first frame were kept, the counts of exactly one sky and one ground
    // below would be two.
    view->draw(*meshes);  // a second frame starts from scratch

    ASSERT_EQ(instances(view->sky_mesh).size(), 1u);
    const render::MeshInstance& sky = instances(view->sky_mesh)[0];
    EXPECT_EQ(sky.colour, glm::vec4(1, 1, 1, -1));
    // The sky's origin is tied to the eye, 450 below it, which is half the sky's size of 900. It
    // moves with the camera, so the player cannot get nearer to its edge.
    expect_vec(at(sky), view->camera_eye() - glm::vec3(0, 450, 0), "sky");
    expect_vec(sizes(sky), glm::vec3(900), "sky size");

    ASSERT_EQ(instances(view->terrain_mesh).size(), 1u);
    // The ground's vertices are already in scene coordinates, so it is drawn with the identity
    // matrix.
    EXPECT_EQ(instances(view->terrain_mesh)[0].model, glm::mat4(1));
    EXPECT_EQ(instances(view->terrain_mesh)[0].colour, glm::vec4(1));

    // Without a tree model: a trunk and a crown at each tree.
    const auto& trunks = instances(view->cylinder_mesh);
    const auto& crowns = instances(view->cone_mesh);
    ASSERT_EQ(view->trees.size(), 450u);
    // At least 450, not exactly: the hero's body is a cylinder too, and bounty markers are cones.
    // This is why each tree looks up its own trunk and crown with nearest().
    ASSERT_GE(trunks.size(), 450u);
    ASSERT_GE(crowns.size(), 450u);
    for (const TreeSpot& t : view->trees) {
        // Trees are sunk 0.15 into the ground, so that the foot does not hang in the air on a
        // slope.
        const float g = terrain_height(t.x, t.z) - 0.15f;
        const render::MeshInstance& trunk = nearest(trunks, {t.x, g, t.z});
        expect_vec(at(trunk), {t.x, g, t.z}, "trunk");
        expect_vec(sizes(trunk), {0.35f * t.scale, 1.2f * t.scale, 0.35f * t.scale}, "trunk size");
        EXPECT_EQ(trunk.colour, glm::vec4(0.4f, 0.28f, 0.18f, 1));
        const render::MeshInstance& crown = nearest(crowns, {t.x, g + t.scale, t.z});
        expect_vec(at(crown), {t.x, g + t.scale, t.z}, "crown");
        expect_vec(sizes(crown), {2.2f * t.scale, 3.2f * t.scale, 2.2f * t.scale}, "crown size");
        EXPECT_EQ(crown.colour, glm::vec4(0.18f, 0.38f, 0.2f, 1));
    }
}

TEST_F(HeroScene, LightAndViewProjectionFollowTheCamera) {
    // Game positions are in thousandths of a tile with y to the north, while the scene uses tiles
    // with z to the south. So {5000, -3000} becomes x 5, z 3; the ground is flat there, and the
    // camera aims 1.4 above it.
    me().pos = {5000, -3000};
    build();
    view->yaw = -1.1f;
    view->pitch = 0.9f;
    view->distance = 20;
    const glm::vec3 target(5, 1.4f, 3);
    const glm::vec3 eye = orbit_eye(target, -1.1f, 0.9f, 20);
    expect_vec(view->camera_eye(), eye, "eye");
    const render::SceneLight light = view->scene_light();
    EXPECT_EQ(light.direction, glm::vec3(0.45f, 0.55f, 0.35f));
    EXPECT_EQ(light.eye, view->camera_eye());
    EXPECT_EQ(light.fog_distance, 115.0f);

    // The hero's target point lands in the middle of the screen, in front of the camera.
    const glm::vec4 c = view->view_projection() * glm::vec4(target, 1);
    EXPECT_NEAR(c.x / c.w, 0, 1e-5f);
    EXPECT_NEAR(c.y / c.w, 0, 1e-5f);
    EXPECT_GT(c.z / c.w, 0);
    EXPECT_LT(c.z / c.w, 1);

    // Without the own hero in the world (another hero in its place) the camera circles the origin.
    me().id = 42;
    expect_vec(view->camera_eye(), orbit_eye({0, 1.4f, 0}, -1.1f, 0.9f, 20), "eye of nobody");
    EXPECT_EQ(view->my_hero().id, 0);
    EXPECT_EQ(view->my_hero().max_hp, 0);
}

TEST_F(HeroScene, TownMarketsBuildingsAndWallRingFromTheKingdom) {
    Kingdom& k = link.game.kingdom;
    // An off-centre palace shows that the town is placed relative to it. Were it at the origin, a
    // forgotten offset would go unnoticed.
    k.palace = {5000, -3000};
    k.markets = 3;
    k.walls = 2;
    k.smithy_level = 2;
    k.guilds = 2;
    build();
    view->draw(*meshes);
    const glm::vec3 palace(5, 0, 3);

    const auto& cubes = instances(view->cube_mesh);
    const std::vector<Building> layout = town_layout(k);
    ASSERT_GE(layout.size(), 5u);
    // A lower bound for what this town needs in boxes: three stalls, one per building and 44 wall
    // blocks.
    ASSERT_GE(cubes.size(), 3 + layout.size() + 44);

    for (size_t i = 0; i < 3; ++i) {
        // The stalls stand 7 tiles from the palace at angles 0.5, 1.2 and 1.9 radians, 0.7 apart.
        // The model test further down expects the same places.
        const float a = 0.7f * float(i) + 0.5f;
        const glm::vec3 pos = palace + glm::vec3(7 * std::cos(a), 0, 7 * std::sin(a));
        const render::MeshInstance& stall = nearest(cubes, pos);
        expect_vec(at(stall), pos, "stall");
        expect_vec(sizes(stall), {2.2f, 1.4f, 2.2f}, "stall size");
        EXPECT_NEAR(wrap(turned(stall) - a), 0, 1e-4f);
        EXPECT_EQ(stall.colour, glm::vec4(0.6f, 0.45f, 0.3f, 1));
        const render::MeshInstance& canopy = nearest(instances(view->cone_mesh), pos + glm::vec3(0, 1.4f, 0));
        // The canopy starts at 1.4, exactly the height of the stall it covers.
        expect_vec(at(canopy), pos + glm::vec3(0, 1.4f, 0), "canopy");
        expect_vec(sizes(canopy), {3, 1.2f, 3}, "canopy size");
        EXPECT_EQ(canopy.colour, glm::vec4(0.9f, 0.55f, 0.15f, 1));
    }

    for (size_t i = 0; i < layout.size(); ++i) {
        const Building& b = layout[i];
        const glm::vec3 centre(b.centre.x / 1000.0f, 0, -b.centre.y / 1000.0f);
        const render::MeshInstance& box = nearest(cubes, centre);
        // Comparing the whole matrix also proves that a building's box is not rotated. The layout
        // gives half sizes in thousandths of a tile, so a half_width of 2000 makes a box 4 tiles
        // wide.
        const glm::mat4 want = glm::scale(glm::translate(glm::mat4(1), centre),
                                          {2 * b.half_width / 1000.0f, 3, 2 * b.half_height / 1000.0f});
        for (int c = 0; c < 4; ++c)
            for (int r = 0; r < 4; ++r) EXPECT_NEAR(box.model[c][r], want[c][r], 1e-5f) << "building " << i;
        const glm::vec4 colour = b.kind == Building::Kind::smithy ? glm::vec4(0.35f, 0.33f, 0.32f, 1)
                                                                   : glm::vec4(0.55f, 0.4f, 0.25f, 1);
        EXPECT_EQ(box.colour, colour) << "building " << i;
    }

    // 48 places on a ring 0.8 inside the town's edge, less the four gates; two walls make it 2.4 high.
    const std::vector<render::MeshInstance> walls = wall_blocks();
    ASSERT_EQ(walls.size(), 44u);
    std::vector<int> places;
    for (const render::MeshInstance& wall : walls) {
        const glm::vec3 off = at(wall) - palace;
        EXPECT_NEAR(off.y, 0, 1e-5f);
        EXPECT_NEAR(glm::length(off), 23.2f, 1e-4f);
        // The height is 1.2 plus 0.6 for each wall built: 2.4 for the two here, 1.8 for one and 3
        // for three, as the other wall tests expect.
        expect_vec(sizes(wall), {0.8f, 2.4f, 1.7f}, "wall size");
        // atan2 answers between -Pi and Pi; a full turn is added to negative angles so that places
        // count from 0 up to 47.
        float a = std::atan2(off.z, off.x);
        if (a < 0) a += 2 * Pi;
        // Blocks sit in the middle of their 7.5 degree step, hence the half taken off. A block at
        // 11.25 degrees gives 11.25 / 360 * 48 - 0.5 = 1, a whole place; a block off its step
        // gives a fraction and fails the next line.
        const float place = a / (2 * Pi) * 48 - 0.5f;
        EXPECT_NEAR(place, std::round(place), 1e-3f);
        // A turn about +y runs against the angle measured from x to z, so the block at angle a is
        // turned by -a. Its x axis, the 0.8 thick side, then points outward and the 1.7 long side
        // follows the ring.
        EXPECT_NEAR(wrap(turned(wall) + a), 0, 1e-4f);
        places.push_back(int(std::lround(place)));
    }
    // The gates are a quarter of the ring apart, 12 places of 48.
    for (int gate : {0, 12, 24, 36}) EXPECT_EQ(std::count(places.begin(), places.end(), gate), 0) << gate;
    std::sort(places.begin(), places.end());
    // std::unique finds only neighbouring duplicates, so the sort must come first. With 44
    // different places and the four gates empty, each remaining place is filled exactly once.
    EXPECT_EQ(std::unique(places.begin(), places.end()), places.end());
}

TEST_F(HeroScene, WallRingOnlyOnceBuiltAndTallerWithEachWall) {
    build();
    view->draw(*meshes);
    // The town's other boxes are counted first, so the difference of 44 is the ring alone,
    // whatever else is drawn as a box.
    const size_t without = instances(view->cube_mesh).size();
    link.game.kingdom.walls = 1;
    // The same view is drawn again without rebuilding: the ring follows the kingdom's state frame
    // by frame.
    view->draw(*meshes);
    ASSERT_EQ(instances(view->cube_mesh).size(), without + 44);
    const std::vector<render::MeshInstance> walls = wall_blocks();
    ASSERT_EQ(walls.size(), 44u);
    for (const render::MeshInstance& wall : walls) EXPECT_NEAR(sizes(wall).y, 1.8f, 1e-5f);
}

TEST_F(HeroScene, MarkersOverOpenBountiesWithABeamOnTheHerosOwn) {
    World& w = link.game;
    w.sites.push_back(make_site(2, SiteKind::lair, "Wolf den", {20000, 10000}, 2));
    // The bounties posted below cover the ways to go unmarked: a site that is dead, an id (99)
    // that matches no site, and a completed bounty on a lair that already has an open one.
    Site dead = make_site(3, SiteKind::group, "Wolf den pack", {15000, 0});
    dead.alive = false;
    w.sites.push_back(dead);
    w.board.post(w.kingdom.id, 1, 2, "Clear the Wolf den", 100, false, 0);
    w.board.post(w.kingdom.id, 0, 1, "Slay the Ashen Wyrm", 900, true, 0);
    w.board.post(w.kingdom.id, 0, 3, "Slay the pack", 50, false, 0);
    w.board.post(w.kingdom.id, 0, 99, "Slay a ghost", 50, false, 0);
    w.board.post(w.kingdom.id, 1, 2, "Clear it again", 70, false, 0);
    w.board.bounties.back().status = BountyStatus::completed;
    // Bounty ids count from 1 in the order posted, so this is the Wolf den's.
    me().bounty = 1;
    build();
    view->clock = 0.5;
    view->draw(*meshes);

    // The markers bob as sin(3 * clock), so a clock of 0.5 gives sin(1.5), and 0.3 of that is
    // about 0.299.
    const float bob = 0.3f * std::sin(1.5f);
    // Markers are the cones hung upside down.
    auto markers = [&] {
        std::vector<render::MeshInstance> hung;
        // A negative y scale sets the markers apart from tree crowns and canopies, which are cones
        // too.
        for (const render::MeshInstance& cone : instances(view->cone_mesh))
            if (cone.model[1][1] < 0) hung.push_back(cone);
        return hung;
    };
    const auto& cones = instances(view->cone_mesh);
    ASSERT_EQ(markers().size(), 2u);
    // The lair's ground is flat at 0, being within the town's 27 tiles, so its marker height is 6
    // + 1.6 + bob. The beast stands out on the terrain, whose height is added, and its marker
    // hangs 3 higher.
    const render::MeshInstance& lair = nearest(cones, {20, 6 + 1.6f + bob, -10});
    const render::MeshInstance& beast = nearest(cones, {90, terrain_height(90, 0) + 9 + 1.6f + bob, 0});
    expect_vec(at(lair), {20, 6 + 1.6f + bob, -10}, "lair marker");
    EXPECT_NEAR(lair.model[1][1], -1.6f, 1e-5f);  // upside down
    EXPECT_EQ(lair.colour, glm::vec4(1, 0.8f, 0.15f, 1));
    expect_vec(at(beast), {90, terrain_height(90, 0) + 9 + 1.6f + bob, 0}, "beast marker");
    EXPECT_EQ(beast.colour, glm::vec4(1, 0.35f, 0.9f, 1));

    // The beam over the hero's own bounty.
    const render::MeshInstance& beam = nearest(instances(view->cylinder_mesh), {20, 8, -10});
    expect_vec(at(beam), {20, 8, -10}, "beam");
    expect_vec(sizes(beam), {0.25f, 40, 0.25f}, "beam size");
    EXPECT_EQ(beam.colour, glm::vec4(1, 0.8f, 0.15f, 1));

    // Only the two open bounties on live, known sites are marked.
    me().bounty = 0;
    // The size is copied now because cones refers to the live instance list, which the next draw
    // fills anew.
    const size_t with_markers = cones.size();
    w.board.bounties[0].status = BountyStatus::cancelled;
    view->draw(*meshes);
    EXPECT_EQ(instances(view->cone_mesh).size(), with_markers - 1);
    ASSERT_EQ(markers().size(), 1u);
    EXPECT_EQ(markers()[0].colour, glm::vec4(1, 0.35f, 0.9f, 1)) << "the beast's stays";
}

TEST_F(HeroScene, AGroupSeenDyingLeavesItsCorpseForFiveSeconds) {
    World& w = link.game;
    w.sites.push_back(make_site(5, SiteKind::group, "Wolf den pack", {30000, 0}));
    Site old = make_site(6, SiteKind::group, "Wolf den prowlers", {-30000, 0});
    old.alive = false;
    w.sites.push_back(old);
    build();
    // Each wolf pack or corpse drawn adds to the spheres, so their number tells whether the corpse
    // is still there without looking for it.
    auto heads = [&] {
        view->draw(*meshes);
        return instances(view->sphere_mesh).size();
    };
    // The view has to see the pack alive in an update before it dies. Site 6, dead from the start,
    // gets no corpse for that reason.
    view->update(0.1);
    const size_t alive = heads();
    w.sites[1].alive = false;
    view->update(0.1);
    EXPECT_EQ(heads(), alive) << "the corpse shows";
    // The time runs from the update that noticed the death: 4.7 s here, then 4.7 + 0.4 = 5.1 s
    // below, on either side of the five second limit.
    view->update(4.7);
    EXPECT_EQ(heads(), alive) << "4.7 s after";
    view->update(0.4);
    EXPECT_EQ(heads(), alive - 1) << "5.1 s after";
    EXPECT_EQ(view->anim_states.count(site_anim_key(6)), 0u) << "never seen alive";
}

TEST_F(HeroScene, HeroesInTheirColoursAndTheFallenOnlyWithADeathClip) {
    link.game.heroes.push_back(make_hero(2, "Brenna", {10000, 0}));
    build();
    view->draw(*meshes);
    const auto& bodies = instances(view->cylinder_mesh);
    ASSERT_EQ(bodies.size(), 452u);  // the forest's trunks and two heroes
    const glm::vec3 mine = view->hero_position(me());
    const glm::vec3 brenna(10, terrain_height(10, 0), 0);
    expect_vec(at(nearest(bodies, mine)), mine, "own hero");
    EXPECT_EQ(nearest(bodies, mine).colour, glm::vec4(0.2f, 0.4f, 0.95f, 1));
    expect_vec(at(nearest(bodies, brenna)), brenna, "Brenna");
    EXPECT_EQ(nearest(bodies, brenna).colour, glm::vec4(hero_colours[2], 1));

    // Primitives have no death clip: a fallen hero vanishes until it respawns.
    link.game.heroes[1].state = HeroState::dead;
    view->draw(*meshes);
    EXPECT_EQ(instances(view->cylinder_mesh).size(), 451u);
    // With her body gone nearest() returns some other cylinder, so a distance of more than one
    // tile shows that nothing is left standing in her place.
    EXPECT_GT(glm::length(at(nearest(instances(view->cylinder_mesh), brenna)) - brenna), 1.0f) << "Brenna is gone";
    EXPECT_EQ(nearest(instances(view->cylinder_mesh), mine).colour, glm::vec4(0.2f, 0.4f, 0.95f, 1));
}

// The town and forest drawn from model files: a one-triangle model under each name asked for.
class HeroSceneModels : public HeroScene {
protected:
    // Writes the same valid one-triangle model under each given name. Names left out are missing
    // on disk, so a test can mix models with the fallback primitives by what it lists.
    void build_with(std::initializer_list<const char*> files) {
        const std::filesystem::path dir = scratch_dir("models");
        std::filesystem::create_directories(dir);
        model::test::Gltf g;
        // The accessor comes first because the mesh refers to it by index, as the node does to the
        // mesh and the scene to the node.
        const int pos = g.floats(model::test::Triangle, "VEC3");
        g.mesh({{"POSITION", pos}});
        g.scene({g.node({{"mesh", 0}})});
        g.doc["scene"] = 0;
        for (const char* file : files) model::test::write_bytes(dir / file, g.glb());
        make_view(dir);
        std::filesystem::remove_all(dir);
    }
    const std::vector<render::MeshInstance>& of(const ModelHandle& handle) {
        // The handle's mesh only means something as an instance list id once the model is loaded,
        // so that is checked before the cast.
        EXPECT_TRUE(handle.loaded);
        return instances(static_cast<uint32_t>(handle.mesh));
    }
};

TEST_F(HeroSceneModels, TreesFromTheTreeModel) {
    build_with({"Tree.glb"});
    ASSERT_TRUE(view->tree_model.loaded) << construction_output;
    view->draw(*meshes);
    const auto& trees = of(view->tree_model);
    ASSERT_EQ(trees.size(), 450u);
    ASSERT_EQ(view->trees.size(), 450u);
    for (const TreeSpot& t : view->trees) {
        const glm::vec3 foot(t.x, terrain_height(t.x, t.z) - 0.15f, t.z);
        // The turn of x * 7 radians comes from the tree's own position, which makes trees look
        // different from each other but keeps each one the same from frame to frame.
        const glm::mat4 want =
            glm::scale(glm::rotate(glm::translate(glm::mat4(1), foot), t.x * 7, glm::vec3(0, 1, 0)), glm::vec3(4.2f * t.scale));
        const render::MeshInstance& tree = nearest(trees, foot);
        for (int c = 0; c < 4; ++c)
            for (int r = 0; r < 4; ++r) ASSERT_NEAR(tree.model[c][r], want[c][r], 1e-4f) << t.x << ", " << t.z;
        EXPECT_EQ(tree.colour, glm::vec4(1));
    }
    // No primitive trunks or crowns: the own hero's body is the only cylinder.
    EXPECT_EQ(instances(view->cylinder_mesh).size(), 1u);
}

TEST_F(HeroSceneModels, MarketsFaceThePalaceAndWallsLieAlongTheRing) {
    // This palace lies at x -4, z -2 in the scene, because the game's north is the scene's
    // negative z.
    link.game.kingdom.palace = {-4000, 2000};
    link.game.kingdom.markets = 4;
    link.game.kingdom.walls = 3;
    build_with({"Market.glb", "Wall.glb"});
    view->draw(*meshes);
    const glm::vec3 palace(-4, 0, -2);

    const auto& markets = of(view->market_model);
    ASSERT_EQ(markets.size(), 4u);
    for (size_t i = 0; i < 4; ++i) {
        const float a = 0.7f * float(i) + 0.5f;
        const glm::vec3 pos = palace + glm::vec3(7 * std::cos(a), 0, 7 * std::sin(a));
        const render::MeshInstance& market = nearest(markets, pos);
        expect_vec(at(market), pos, "market");
        // The model's front (+z) points back at the palace.
        const glm::vec3 front = glm::normalize(glm::vec3(market.model[2]));
        expect_vec(front, -glm::vec3(std::cos(a), 0, std::sin(a)), "market front");
    }

    const auto& walls = of(view->wall_model);
    ASSERT_EQ(walls.size(), 44u);
    const float ring = 23.2f;
    // One step of the ring is 23.2 * 2 * Pi / 48, about 3.04, and the 4 % extra makes a segment of
    // about 3.16. Straight segments overlap a little at their ends instead of leaving gaps in the
    // circle.
    const float segment = ring * 6.2831855f / 48 * 1.04f;
    for (const render::MeshInstance& w : walls) {
        const glm::vec3 off = at(w) - palace;
        EXPECT_NEAR(glm::length(off), ring, 1e-4f);
        // The wall model has its length along x and its thickness along z, the other way round
        // from the primitive blocks.
        expect_vec(sizes(w), {segment, 3 * 0.6f + 1.2f, 0.8f}, "wall size");
        // Its x axis along the ring's tangent.
        const glm::vec3 tangent(-off.z / ring, 0, off.x / ring);
        // The absolute value accepts either direction along the ring, since only the line matters
        // here.
        EXPECT_NEAR(std::fabs(glm::dot(glm::normalize(glm::vec3(w.model[0])), tangent)), 1, 1e-4f);
    }
    // No primitive stalls or wall blocks.
    for (const render::MeshInstance& cube : instances(view->cube_mesh)) {
        const float d = glm::length(at(cube) - palace);
        EXPECT_GT(std::fabs(d - ring), 0.01f);
        EXPECT_GT(std::fabs(d - 7), 0.01f);
    }
}

TEST_F(HeroSceneModels, BuildingsTurnToTheirDoorsAndLoseTheRoofOverTheHero) {
    Kingdom& k = link.game.kingdom;
    k.smithy_level = 2;
    k.guilds = 1;
    build_with({"Smithy.glb", "Smithy_Roof.glb", "Tavern.glb", "Guild.glb", "Guild_Roof.glb"});
    const std::vector<Building> layout = town_layout(k);
    const Building* smithy = nullptr;
    const Building* guild = nullptr;
    for (const Building& b : layout) {
        // The pointers lead into layout, which must stay alive and unchanged until the end of the
        // test.
        if (b.kind == Building::Kind::smithy) smithy = &b;
        if (b.kind == Building::Kind::guild) guild = &b;
    }
    ASSERT_TRUE(smithy && guild);

    // A turn by an angle sends +z to (sin, 0, cos): door 0 turns the front east, 1 north, 2 west,
    // and a remaining value leaves it facing south.
    auto door_yaw = [](int32_t door) { return door == 0 ? Pi / 2 : door == 1 ? Pi : door == 2 ? -Pi / 2 : 0.0f; };
    auto check = [&](const render::MeshInstance& i, const Building& b, const char* what) {
        expect_vec(at(i), {b.centre.x / 1000.0f, 0, -b.centre.y / 1000.0f}, what);
        EXPECT_NEAR(wrap(turned(i) - door_yaw(b.door)), 0, 1e-5f) << what;
        // Building models are drawn at their own size; only the primitive boxes are stretched to
        // the layout's measures.
        expect_vec(sizes(i), glm::vec3(1), std::string(what) + " size");
    };

    view->draw(*meshes);
    ASSERT_EQ(of(view->smithy_model).size(), 1u);
    ASSERT_EQ(of(view->smithy_roof_model).size(), 1u);
    check(of(view->smithy_model)[0], *smithy, "smithy");
    check(of(view->smithy_roof_model)[0], *smithy, "smithy roof");
    // The roof must use exactly the same matrix as its building, or it would sit beside the walls.
    EXPECT_EQ(of(view->smithy_roof_model)[0].model, of(view->smithy_model)[0].model);
    ASSERT_EQ(of(view->guild_model).size(), 1u);
    check(of(view->guild_model)[0], *guild, "guild");
    ASSERT_EQ(of(view->guild_roof_model).size(), 1u);
    ASSERT_EQ(of(view->tavern_model).size(), 1u);
    // The tavern is given no roof file: the building must still be drawn when its roof model is
    // missing.
    EXPECT_FALSE(view->tavern_roof_model.loaded);
    // The town hall has no model: its box.
    const size_t boxes = instances(view->cube_mesh).size();

    // The player walks into the smithy: its roof goes, the guild's stays.
    me().pos = smithy->centre;
    view->draw(*meshes);
    EXPECT_EQ(of(view->smithy_model).size(), 1u);
    EXPECT_EQ(of(view->smithy_roof_model).size(), 0u);
    EXPECT_EQ(of(view->guild_roof_model).size(), 1u);
    EXPECT_EQ(instances(view->cube_mesh).size(), boxes);
}

// Whatever a server sends, the scene draws without a fault: sizes at the ends
// of their ranges, unknown kinds and states, ids that lead nowhere.
TEST_F(HeroScene, AnyDecodedWorldIsDrawn) {
    for (int32_t radius : {INT32_MAX, INT32_MIN, 0}) {
        World& w = link.game;
        // Each radius starts from a fresh world, without the odd heroes, sites and bounties added
        // in the round before. The radius is set before build() because the ground is shaped to it
        // at construction.
        w = small_world();
        w.rules.town_radius = radius;
        w.outcome = Outcome(9);
        w.kingdom.palace = {INT32_MIN, INT32_MAX};
        w.kingdom.markets = INT32_MAX;
        w.kingdom.walls = INT32_MAX;
        w.kingdom.smithy_level = INT32_MIN;
        w.kingdom.guilds = INT32_MAX;
        Hero odd = make_hero(INT32_MIN, "", {INT32_MAX, INT32_MIN});
        odd.state = HeroState(99);
        odd.target = -5;
        odd.bounty = INT32_MAX;
        w.heroes.push_back(odd);
        w.heroes[0].pos = {INT32_MIN, INT32_MIN};
        w.heroes[0].state = HeroState::fighting;
        w.heroes[0].target = INT32_MIN;
        // Only two bounties are posted below, so the hero's own bounty leads nowhere, just as its
        // target does.
        w.heroes[0].bounty = 3;
        Site strange = make_site(-1, SiteKind(7), "", {INT32_MAX, INT32_MAX}, INT32_MAX);
        strange.max_hp = 0;
        w.sites.push_back(strange);
        w.sites.push_back(make_site(INT32_MAX, SiteKind::group, "Troll bridge raiders", {0, INT32_MIN}, INT32_MIN));
        w.board.post(0, 9, -1, "", INT64_MAX, true, 0);
        w.board.post(0, 0, INT32_MAX, "", INT64_MIN, false, 0);
        w.board.bounties.back().status = BountyStatus(5);
        build();
        for (int frame = 0; frame < 3; ++frame) {
            ImGui::GetIO().KeysDown[GLFW_KEY_W] = true;
            // The middle frame jumps a billion seconds, so the third frame runs with a clock far
            // beyond normal play.
            view->update(frame == 1 ? 1e9 : 0.05);
            hud();
            view->draw(*meshes);
        }
        ImGui::GetIO().KeysDown[GLFW_KEY_W] = false;
        // There are INT32_MAX markets and guilds in this world, so the bound holds only if drawing
        // caps their number. Without a cap the frame would practically not end.
        EXPECT_LE(instances(view->cube_mesh).size(), 64u + 44u + 6u + 16u) << radius;
        EXPECT_TRUE(std::isfinite(view->view_projection()[3][3])) << radius;
        // The old view is destroyed before the next round replaces the world it was built on.
        view.reset();
    }
}

// Through a local game: the keys of each frame reach the simulation before it ticks.
TEST_F(HeroScene, HeldKeysWalkTheHeroInALocalGame) {
    LocalLink local(Rules{}, 42, true, "Tester");
    const std::filesystem::path empty = scratch_dir("models");
    std::filesystem::create_directories(empty);
    ::testing::internal::CaptureStdout();
    // Built directly instead of through make_view, because this view has to play through the local
    // game and not the fixture's own link.
    view = std::make_unique<WorldViewProbe>(&local, *meshes, empty);
    ::testing::internal::GetCapturedStdout();
    std::filesystem::remove_all(empty);

    const Point start = view->my_hero().pos;
    ASSERT_NE(view->my_hero().id, 0);
    ImGuiIO& io = ImGui::GetIO();
    io.KeysDown[GLFW_KEY_S] = true;  // toward the camera: south at yaw 0
    // Twenty frames of 0.05 s make one second, or 3000 units at 3 tiles a second. Asking for only
    // 2000 leaves room for the simulation's own tick steps.
    for (int frame = 0; frame < 20; ++frame) view->update(0.05);
    io.KeysDown[GLFW_KEY_S] = false;
    const Point walked = view->my_hero().pos;
    EXPECT_LE(walked.y - start.y, -2000) << "one second at 3 tiles a second";
    EXPECT_EQ(walked.x, start.x);
    // Facing is in scene x and z, so south is (0, 1) although the game's y goes down.
    EXPECT_EQ(view->facing, glm::vec2(0, 1));

    for (int frame = 0; frame < 5; ++frame) view->update(0.05);
    // Any movement at all fails here, so the first frame after the release must already send a
    // zero input before the game ticks.
    EXPECT_EQ(view->my_hero().pos, walked) << "released: the hero stops";
    // The view holds a pointer to local but belongs to the fixture, which outlives it. It must go
    // before this function ends and destroys the link.
    view.reset();
}

class HeroInputFrames : public HeroScene {
protected:
    void SetUp() override {
        HeroScene::SetUp();
        // An ASSERT in the base SetUp only leaves that function, so without this check build()
        // would run on a half-made fixture.
        if (HasFatalFailure()) return;
        build();
    }
    // Holds the keys for exactly one update, lets them go and returns the input that update sent.
    // The count is checked each time, so even a frame without keys has to send one.
    HeroInput step(std::initializer_list<int> keys) {
        ImGuiIO& io = ImGui::GetIO();
        for (int key : keys) io.KeysDown[key] = true;
        const size_t before = link.commands.inputs.size();
        view->update(0.05);
        for (int key : keys) io.KeysDown[key] = false;
        EXPECT_EQ(link.commands.inputs.size(), before + 1) << "one input per frame";
        // The expectation above does not stop the test, so an empty list is still possible here
        // and back() would be undefined.
        return link.commands.inputs.empty() ? HeroInput{} : link.commands.inputs.back();
    }
    static bool same(const HeroInput& a, const HeroInput& b) {
        return a.dx == b.dx && a.dy == b.dy && a.attack == b.attack;
    }
};

TEST_F(HeroInputFrames, KeysBecomeOneInputEveryFrameZeroIncluded) {
    struct Case {
        const char* what;
        std::initializer_list<int> keys;
        HeroInput input;
    };
    // At yaw 0 a positive dx is east and a positive dy is north. Opposite keys cancel out, and a
    // diagonal is sent as 1000 on both axes, not shortened to the length of a straight step.
    const Case cases[] = {
        {"nothing", {}, {0, 0, false}},
        {"W", {GLFW_KEY_W}, {0, 1000, false}},
        {"up arrow", {GLFW_KEY_UP}, {0, 1000, false}},
        {"W and S", {GLFW_KEY_W, GLFW_KEY_S}, {0, 0, false}},
        {"W and D", {GLFW_KEY_W, GLFW_KEY_D}, {1000, 1000, false}},
        {"left arrow", {GLFW_KEY_LEFT}, {-1000, 0, false}},
        {"down arrow and F", {GLFW_KEY_DOWN, GLFW_KEY_F}, {0, -1000, true}},
    };
    for (const Case& c : cases) EXPECT_TRUE(same(step(c.keys), c.input)) << c.what;
    // Seven cases of 0.05 s each: the view passes the frame's time on to the link and adds the
    // same to its own clock.
    EXPECT_NEAR(link.updated, 0.05 * 7, 1e-9);
    EXPECT_NEAR(view->clock, 0.05 * 7, 1e-9);

    ImGuiIO& io = ImGui::GetIO();
    io.MouseDown[0] = true;
    EXPECT_TRUE(same(step({}), {0, 0, true})) << "left button";
    // Dear ImGui raises this flag when the mouse is over one of its windows. It silences the mouse
    // button only; F still attacks.
    io.WantCaptureMouse = true;
    EXPECT_TRUE(same(step({}), {0, 0, false})) << "left button over a panel";
    EXPECT_TRUE(same(step({GLFW_KEY_F}), {0, 0, true})) << "F over a panel";
    io.MouseDown[0] = false;
    io.WantCaptureMouse = false;

    // Forward follows the camera's yaw of the previous HUD.
    view->yaw = Pi / 2;
    // At a quarter turn forward points west. The comparison is exact, so the tiny sine or cosine
    // left over from a rounded Pi / 2 must not show up as a 1.
    EXPECT_TRUE(same(step({GLFW_KEY_W}), {-1000, 0, false}));
}

TEST_F(HeroInputFrames, NoSteeringWhileDeadAfterTheEndOrWhileTyping) {
    // One movement key and one attack key, so an empty input shows that both were dropped. The
    // same keys work again in the last check, which proves that the conditions held them back.
    const std::initializer_list<int> keys = {GLFW_KEY_W, GLFW_KEY_F};
    me().state = HeroState::dead;
    EXPECT_TRUE(same(step(keys), {}));
    me().state = HeroState::idle;
    link.game.outcome = Outcome::victory;
    EXPECT_TRUE(same(step(keys), {}));
    link.game.outcome = Outcome::running;
    ImGui::GetIO().WantCaptureKeyboard = true;
    EXPECT_TRUE(same(step(keys), {}));
    ImGui::GetIO().WantCaptureKeyboard = false;
    EXPECT_TRUE(same(step(keys), {0, 1000, true}));
}

TEST_F(HeroInputFrames, FacingFollowsSteeringThenTurnsToTheFoughtSite) {
    step({GLFW_KEY_D});
    EXPECT_EQ(view->facing, glm::vec2(1, 0));
    step({});
    EXPECT_EQ(view->facing, glm::vec2(1, 0)) << "released: keeps facing";
    // South is negative y in the game and positive z in the scene, so the expected facing is (0,
    // 1). No key is held in that step, so the turn can only come from the fight.
    link.game.sites[0].pos = {0, -40000};  // the beast due south
    me().state = HeroState::fighting;
    me().target = 1;
    step({});
    EXPECT_EQ(view->facing, glm::vec2(0, 1));
}

TEST_F(HeroScene, HudTurnsTiltsAndZoomsTheCameraOutsidePanels) {
    build();
    settle();
    EXPECT_EQ(view->view_w, width);
    EXPECT_EQ(view->view_h, height);

    ImGuiIO& io = ImGui::GetIO();
    io.KeysDown[GLFW_KEY_Q] = true;
    hud();
    io.KeysDown[GLFW_KEY_Q] = false;
    // The camera turns at 2 radians a second while Q is held, scaled by the frame's time so that
    // the frame rate does not matter.
    EXPECT_NEAR(view->yaw, 2 * io.DeltaTime, 1e-6f);
    io.KeysDown[GLFW_KEY_Q] = io.KeysDown[GLFW_KEY_E] = true;
    hud();
    io.KeysDown[GLFW_KEY_Q] = io.KeysDown[GLFW_KEY_E] = false;
    EXPECT_NEAR(view->yaw, 2 * io.DeltaTime, 1e-6f);

    const ImVec2 open_ground(width / 2, height * 0.7f);
    io.MouseWheel = 1;
    hud(open_ground);
    // One wheel notch multiplies the starting distance of 8 by 0.88, giving 7.04. The two notches
    // over the panel below must leave it there.
    EXPECT_NEAR(view->distance, 8 * 0.88f, 1e-5f);
    io.MouseWheel = 2;
    hud(ImVec2(60, 60));  // over the hero panel
    EXPECT_NEAR(view->distance, 8 * 0.88f, 1e-5f);

    // A right drag of (100, 20) pixels.
    const float yaw = view->yaw;
    // Moves the mouse back from the panel before the button goes down, so that this jump is not
    // taken for part of the drag.
    hud(open_ground);
    io.MouseDown[1] = true;
    hud(open_ground);
    hud(ImVec2(open_ground.x + 100, open_ground.y + 20));
    io.MouseDown[1] = false;
    hud(ImVec2(open_ground.x + 100, open_ground.y + 20));
    // 100 pixels turn the camera by 0.6 radians, 0.006 a pixel. The press and release frames do
    // not move the mouse and so add nothing.
    EXPECT_NEAR(view->yaw, yaw - 0.6f, 1e-5f);
    EXPECT_NEAR(view->pitch, 0.4f, 1e-5f);
}

TEST(OutcomeText, WordsForEachEndAndTheHerosRecord) {
    Hero hero;
    hero.bounty_gold = 120;
    hero.bounties = 2;
    hero.loot_gold = 35;
    hero.kills = 3;
    hero.deaths = 1;
    struct Case {
        Outcome outcome;
        const char* title;
        const char* line;
        bool coloured;
        glm::vec4 colour;
    };
    // The last case is a value outside the enum: whatever is neither victory nor defeat gets the
    // words for a concession.
    for (const Case& c : {Case{Outcome::victory, "Victory", "The kingdom is saved.", true, {0.55f, 0.88f, 0.5f, 1}},
                          Case{Outcome::defeat, "Defeat", "The palace has fallen.", true, {0.95f, 0.42f, 0.38f, 1}},
                          Case{Outcome::conceded, "The Crown concedes", "The ruler gave up the fight.", false, {}},
                          Case{Outcome(7), "The Crown concedes", "The ruler gave up the fight.", false, {}}}) {
        const OutcomeText text = outcome_text(c.outcome, hero);
        EXPECT_STREQ(text.title, c.title);
        EXPECT_STREQ(text.line, c.line);
        EXPECT_EQ(text.coloured, c.coloured) << c.title;
        // The colour is only compared when the text claims one; without the flag its value has no
        // meaning.
        if (c.coloured) {
            EXPECT_EQ(text.colour, c.colour) << c.title;
        }
        EXPECT_EQ(text.summary, "You earned 120 gold from 2 bounties and 35 from loot, with 3 kills and 1 deaths.");
    }
}

TEST_F(HeroScene, OutcomeDialogUntilKeepLooking) {
    build();
    settle();
    EXPECT_FALSE(window_active("##outcome")) << "the game runs";
    link.game.outcome = Outcome::victory;
    // The dialog needs to be settled before click_button can search it, since the search goes by
    // the window's position and size.
    settle();
    EXPECT_TRUE(window_active("##outcome"));
    settle();
    EXPECT_TRUE(window_active("##outcome")) << "every frame until answered";
    ASSERT_TRUE(click_button("##outcome", "Keep looking"));
    EXPECT_TRUE(view->outcome_dismissed);
    EXPECT_FALSE(view->leaving());
    settle();
    EXPECT_FALSE(window_active("##outcome")) << "never again for this view";
}

TEST_F(HeroScene, BackToLobbyLeavesTheGame) {
    build();
    link.game.outcome = Outcome::defeat;
    settle();
    ASSERT_TRUE(click_button("##outcome", "Back to lobby"));
    EXPECT_TRUE(view->leaving());
    // Leaving and dismissing are separate answers: this button must not also mark the dialog as
    // dismissed, just as "Keep looking" does not leave the game.
    EXPECT_FALSE(view->outcome_dismissed);
}

}  // namespace
}  // namespace vh::client::testing
