// The hero view's actors on a real device: models missing, broken or present
// (the test models copied under the names the view asks for), the primitive
// shapes in their place, the animation update over a changing world and one
// rendered frame showing heroes and monsters where they stand.

#include "client/hero_fixture.h"

#include <climits>
#include <cmath>
#include <fstream>
#include <numbers>
#include <regex>

#include <glm/gtc/matrix_transform.hpp>

#include "client/hero/actors.h"
#include "model/gltf_fixture.h"
#include "model/model.h"
#include "render/memory.h"
#include "render/mip_chain.h"

namespace vh::client::testing {
namespace {

constexpr float Pi = std::numbers::pi_v<float>;

std::filesystem::path test_models() { return VH_MODEL_TESTDATA; }

glm::vec3 column(const glm::mat4& m, int i) { return glm::vec3(m[i]); }

void expect_near(glm::vec3 got, glm::vec3 want, const char* what) {
    EXPECT_NEAR(got.x, want.x, 1e-4f) << what;
    EXPECT_NEAR(got.y, want.y, 1e-4f) << what;
    EXPECT_NEAR(got.z, want.z, 1e-4f) << what;
}

size_t count_lines(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++n;
    return n;
}

using HeroActors = HeroViewTest;

TEST_F(HeroActors, WithoutModelsEveryActorIsDrawnWithPrimitives) {
    make_view(scratch_dir("absent"));
    // 3 families, 6 hero variants, 6 monsters and 6 lairs, 11 town models.
    EXPECT_EQ(count_lines(construction_output, "; drawing primitive shapes instead.\n"), 32u);
    EXPECT_NE(construction_output.find("Model KnightCharacter.glb not found; drawing primitive shapes instead.\n"),
              std::string::npos);
    EXPECT_NE(construction_output.find("Model Lair_GhoulBarrow.glb not found;"), std::string::npos);
    EXPECT_FALSE(view->knight_model.loaded);
    EXPECT_TRUE(view->hero_variants.empty());
    ASSERT_EQ(view->lair_models.size(), 6u);
    for (const LairKind& row : view->lair_models) {
        EXPECT_FALSE(row.monster.loaded);
        EXPECT_FALSE(row.lair.loaded);
    }

    // Heroes: the own one in its colour, others in theirs, helmets only with
    // gear, brighter with better gear; the sword hangs at 0.25 rad while idle.
    Hero other = make_hero(8, "Other", Point{5000, 5000});
    other.gear = 3;
    link.game.heroes.push_back(other);
    meshes->clear_instances();
    view->draw_hero(*meshes, link.game.heroes[0], OwnHeroColour);
    view->draw_hero(*meshes, other, hero_colours[8 % 6]);
    const auto& bodies = instances(view->cylinder_mesh);
    ASSERT_EQ(bodies.size(), 2u);
    EXPECT_EQ(bodies[0].colour, glm::vec4(0.2f, 0.4f, 0.95f, 1.0f));
    EXPECT_EQ(bodies[1].colour, glm::vec4(0.6f, 0.45f, 0.2f, 1.0f));
    expect_near(column(bodies[1].model, 3), glm::vec3(5.0f, terrain_height(5, -5), -5.0f), "other hero's body");
    const auto& spheres = instances(view->sphere_mesh);
    ASSERT_EQ(spheres.size(), 3u);  // two heads, one helmet
    const glm::vec3 helmet = glm::vec3(5.0f, terrain_height(5, -5), -5.0f) + glm::vec3(0.0f, 1.3f, 0.0f);
    expect_near(column(nearest(spheres, helmet).model, 3), helmet, "helmet");
    expect_near(glm::vec3(nearest(spheres, helmet).colour), glm::vec3(0.6f, 0.6f, 0.65f), "helmet of gear 3");
    const auto& swords = instances(view->cube_mesh);
    ASSERT_EQ(swords.size(), 2u);
    // The own hero faces (0, -1): yaw 0, the sword half a unit to its +x.
    expect_near(column(swords[0].model, 3), glm::vec3(0.5f, 0.65f, 0.0f), "sword");
    expect_near(column(swords[0].model, 1), 0.95f * glm::vec3(0.0f, std::cos(0.25f), -std::sin(0.25f)),
                "idle sword blade");

    // A fighting hero swings: the blade's angle follows the clock.
    link.game.heroes[0].state = HeroState::fighting;
    view->clock = 0.5;
    meshes->clear_instances();
    view->draw_hero(*meshes, link.game.heroes[0], OwnHeroColour);
    const float swing = std::sin(0.5f * 9.0f + 1.0f) * 0.8f + 0.9f;
    expect_near(column(instances(view->cube_mesh)[0].model, 1),
                0.95f * glm::vec3(0.0f, std::cos(swing), -std::sin(swing)), "swinging blade");
}

// Another hero faces the site it travels to or fights; a hero without a
// target (0) faces no site, even when a decoded world holds a site with id 0.
TEST_F(HeroActors, OtherHeroesFaceOnlyTheSiteTheyTarget) {
    struct Case {
        const char* what;
        int32_t site_id;
        int32_t target;
        float sword_dz;  // the sword's side: +x of the facing, 0.5 ahead of the body
    };
    const Case cases[] = {
        {"target to the east", 7, 7, 0.5f},  // facing +x puts the sword at +z
        {"no target, a site numbered 0 to the east", 0, 0, 0.0f},
        {"a target that is not in the world", 7, 9, 0.0f},
    };
    make_view(scratch_dir("absent"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        World& w = link.game;
        w.sites.resize(1);
        w.sites.push_back(make_site(c.site_id, SiteKind::group, "Wolf den pack", Point{20000, 0}));
        Hero other = make_hero(8, "Other", Point{10000, 0});
        other.target = c.target;
        meshes->clear_instances();
        view->draw_hero(*meshes, other, hero_colours[8 % 6]);
        const auto& swords = instances(view->cube_mesh);
        ASSERT_EQ(swords.size(), 1u);
        const float dx = c.sword_dz == 0.0f ? 0.5f : 0.0f;
        expect_near(column(swords[0].model, 3), glm::vec3(10.0f + dx, 0.65f, c.sword_dz), "sword");
    }
}

TEST_F(HeroActors, MonstersLairsAndTheBeastAsPrimitives) {
    make_view(scratch_dir("absent"));
    struct Case {
        int32_t level;
        size_t members;
    };
    for (const Case c : {Case{7, 5}, Case{5, 5}, Case{2, 2}, Case{1, 1}, Case{0, 1}, Case{-3, 1}}) {
        meshes->clear_instances();
        // East of the palace: every member faces west, toward it.
        const Site group = make_site(7, SiteKind::group, "Raiders of the Wolf den", Point{10000, 0}, c.level);
        view->draw_monster(*meshes, group);
        const auto& bodies = instances(view->cylinder_mesh);
        ASSERT_EQ(bodies.size(), c.members) << "level " << c.level;
        EXPECT_EQ(instances(view->sphere_mesh).size(), c.members);
        EXPECT_EQ(bodies[0].colour, glm::vec4(0.5f, 0.2f, 0.15f, 1.0f));
        // A primitive's -z points along its facing: here -x.
        expect_near(column(bodies[0].model, 2), glm::vec3(0.6f, 0.0f, 0.0f), "group body's z axis");
        if (c.members > 1) {
            const glm::vec3 p{10.0f, terrain_height(10, 0), 0.0f};
            const glm::vec3 second = p + glm::vec3(0.9f * std::cos(2.4f), 0, 0.9f * std::sin(2.4f));
            expect_near(column(nearest(bodies, second).model, 3), second, "second member");
        }
    }

    // A lair of level 3: a mound of radius 4.1 and height 3 with its entrance.
    meshes->clear_instances();
    view->draw_monster(*meshes, make_site(4, SiteKind::lair, "Goblin warren", Point{0, -30000}, 3));
    ASSERT_EQ(instances(view->cone_mesh).size(), 1u);
    const glm::mat4 mound = instances(view->cone_mesh)[0].model;
    const glm::vec3 at{0.0f, terrain_height(0, 30), 30.0f};
    expect_near(column(mound, 3), at, "mound");
    EXPECT_NEAR(glm::length(column(mound, 0)), 8.2f, 1e-4f);
    EXPECT_NEAR(glm::length(column(mound, 1)), 3.0f, 1e-4f);
    ASSERT_EQ(instances(view->cube_mesh).size(), 1u);
    expect_near(column(instances(view->cube_mesh)[0].model, 3), at + glm::vec3(0, 0, 3.075f), "entrance");

    // The beast: asleep and awake colours; body, head, horn and two wings.
    for (bool awake : {false, true}) {
        meshes->clear_instances();
        Site beast = link.game.sites[0];
        beast.awake = awake;
        view->draw_monster(*meshes, beast);
        const glm::vec4 c = awake ? glm::vec4(0.62f, 0.18f, 0.28f, 1) : glm::vec4(0.35f, 0.25f, 0.42f, 1);
        ASSERT_EQ(instances(view->sphere_mesh).size(), 2u);
        EXPECT_EQ(instances(view->sphere_mesh)[0].colour, c);
        EXPECT_EQ(instances(view->cone_mesh).size(), 1u);
        ASSERT_EQ(instances(view->cube_mesh).size(), 2u);
        const glm::vec4 wing = instances(view->cube_mesh)[0].colour;
        EXPECT_FLOAT_EQ(wing.r, 0.8f * c.r);
        EXPECT_FLOAT_EQ(wing.a, 1.0f);
    }
}

TEST_F(HeroActors, AnimationStatesFollowTheWorldAndCorpsesKeepTheirTime) {
    Site group = make_site(5, SiteKind::group, "Goblin warren raiders", Point{20000, 0}, 2);
    Site fallen = make_site(6, SiteKind::group, "Old bones", Point{25000, 0}, 2);
    fallen.alive = false;
    link.game.sites.push_back(group);
    link.game.sites.push_back(fallen);
    link.game.sites.push_back(make_site(9, SiteKind::lair, "Goblin warren", Point{30000, 0}, 2));
    make_view(scratch_dir("absent"));

    view->update_animations(0.05f);
    EXPECT_TRUE(view->anim_states.count(1));  // the hero
    EXPECT_TRUE(view->anim_states.count(site_anim_key(1)));
    EXPECT_TRUE(view->anim_states.count(site_anim_key(5)));
    EXPECT_FALSE(view->anim_states.count(site_anim_key(6)));  // first seen dead
    EXPECT_FALSE(view->anim_states.count(site_anim_key(9)));  // lairs are not animated
    EXPECT_EQ(view->anim_states[site_anim_key(5)].speed, 0.0f);

    // The group walks 0.1 tiles a frame of 0.05 s: 2 units a second.
    for (int i = 1; i <= 30; ++i) {
        link.game.sites[1].pos.x = 20000 + 100 * i;
        view->update_animations(0.05f);
    }
    const AnimState& walking = view->anim_states[site_anim_key(5)];
    EXPECT_NEAR(walking.speed, 2.0f, 0.01f);
    EXPECT_TRUE(walking.moving);
    EXPECT_EQ(walking.facing, glm::vec2(1.0f, 0.0f));

    // It dies: the view stamps its death time once.
    view->clock = 12.5;
    link.game.sites[1].alive = false;
    view->update_animations(0.05f);
    view->clock = 13.0;
    view->update_animations(0.05f);
    EXPECT_EQ(view->anim_states[site_anim_key(5)].death_time, 12.5);
    EXPECT_FALSE(view->anim_states.count(site_anim_key(6)));
}

TEST_F(HeroActors, ABrokenModelFileFallsBackWithItsReason) {
    const std::filesystem::path dir = scratch_dir("models");
    std::filesystem::create_directories(dir);
    std::ofstream(dir / "Orc.glb") << "not a model";
    make_view(dir);
    std::filesystem::remove_all(dir);
    EXPECT_NE(construction_output.find("Model Orc.glb failed to load ("), std::string::npos) << construction_output;
    EXPECT_NE(construction_output.find("); drawing primitive shapes instead.\n"), std::string::npos);
    EXPECT_FALSE(view->orc_model.loaded);
    EXPECT_FALSE(view->orc_anim.skeleton.has_value());
    EXPECT_EQ(view->orc_anim.idle, -1);
    // The rules' speeds are set whether or not a skeleton was found.
    EXPECT_EQ(view->orc_anim.walk_speed, 1.0f);
    EXPECT_EQ(view->orc_anim.run_speed, 3.0f);

    meshes->clear_instances();
    view->draw_monster(*meshes, make_site(7, SiteKind::group, "Bandits", Point{10000, 0}, 2));
    EXPECT_EQ(instances(view->cylinder_mesh).size(), 2u);
}

// Every model of a view draws on one memory budget, each charged what it
// costs: a model past what is left falls back to primitive shapes with the
// usual notice and why, and leaves the rest to later ones.
TEST_F(HeroActors, AModelPastTheSharedBudgetFallsBackAlone) {
    const std::filesystem::path models = scratch_dir("budget");
    model::test::Gltf small;
    small.node({{"mesh", small.mesh({{"POSITION", small.floats(model::test::Triangle, "VEC3")}})}});
    model::test::Gltf large;
    std::vector<float> many;
    for (int i = 0; i < 10; ++i) many.insert(many.end(), model::test::Triangle.begin(), model::test::Triangle.end());
    large.node({{"mesh", large.mesh({{"POSITION", large.floats(many, "VEC3")}})}});
    model::test::write_bytes(models / "A.glb", small.glb());
    model::test::write_bytes(models / "Large.glb", large.glb());
    model::test::write_text(models / "C.glb", "not a model");
    model::test::write_bytes(models / "D.glb", small.glb());
    // One triangle holds 3 vertices and 3 indices; room for two and a little.
    const size_t triangle = 3 * sizeof(render::MeshVertex) + 3 * sizeof(uint32_t);
    ModelBudget budget{2 * triangle + 100};
    ::testing::internal::CaptureStdout();
    const ModelHandle a = load_model(*meshes, models, {"A.glb", 1.0f}, nullptr, budget);
    const ModelHandle large_handle = load_model(*meshes, models, {"Large.glb", 1.0f}, nullptr, budget);
    const ModelHandle c = load_model(*meshes, models, {"C.glb", 1.0f}, nullptr, budget);
    const ModelHandle d = load_model(*meshes, models, {"D.glb", 1.0f}, nullptr, budget);
    const std::string output = ::testing::internal::GetCapturedStdout();
    std::filesystem::remove_all(models);
    EXPECT_TRUE(a.loaded);
    EXPECT_FALSE(large_handle.loaded);
    EXPECT_FALSE(c.loaded);
    EXPECT_TRUE(d.loaded);
    EXPECT_EQ(budget.bytes_left, 100u);
    std::vector<std::string> lines;
    for (size_t at = 0; at < output.size();) {
        const size_t end = output.find('\n', at);
        lines.push_back(output.substr(at, end - at));
        at = end == std::string::npos ? output.size() : end + 1;
    }
    ASSERT_EQ(lines.size(), 4u) << output;
    EXPECT_EQ(lines[0], "Loaded model A.glb (3 vertices).");
    EXPECT_EQ(lines[1], "Model Large.glb failed to load (the models together are past their memory budget: it takes " +
                            std::to_string(10 * triangle) + " bytes, " + std::to_string(triangle + 100) +
                            " bytes are left); drawing primitive shapes instead.");
    // A file read after a refusal, with its own reason.
    const std::string parse = "Model C.glb failed to load (can't read or parse " + (models / "C.glb").string() + ": ";
    EXPECT_EQ(lines[2].substr(0, parse.size()), parse);
    EXPECT_EQ(lines[2].substr(lines[2].size() - 36), "); drawing primitive shapes instead.");
    EXPECT_EQ(lines[3], "Loaded model D.glb (3 vertices).");
}

// A texture that an earlier model of the view holds already is not charged
// again (the renderer shares it); a rigged model kept rigged is charged the
// poses and palettes of the actors drawn with it each frame.
TEST_F(HeroActors, SharedTexturesAreChargedOnceAndPalettesAreCharged) {
    const std::filesystem::path models = scratch_dir("shared");
    auto textured = [](float shift) {
        model::test::Gltf g;
        std::vector<float> at = model::test::Triangle;
        at[0] += shift;
        const int pos = g.floats(at, "VEC3");
        const int uv = g.floats({0, 0, 1, 0, 0, 1}, "VEC2");
        const std::vector<uint8_t> png = model::test::png(2, 2, std::vector<uint8_t>(12, 200));
        g.push("images", {{"bufferView", g.view(png.data(), png.size())}, {"mimeType", "image/png"}});
        g.push("textures", {{"source", 0}});
        g.push("materials", {{"pbrMetallicRoughness", {{"baseColorTexture", {{"index", 0}}}}}});
        g.node({{"mesh", g.mesh({{"POSITION", pos}, {"TEXCOORD_0", uv}}, -1, 0)}});
        return g;
    };
    model::test::write_bytes(models / "T1.glb", textured(0.0f).glb());
    model::test::write_bytes(models / "T2.glb", textured(0.5f).glb());
    const size_t triangle = 3 * sizeof(render::MeshVertex) + 3 * sizeof(uint32_t);
    const size_t texture = (2 * 2 + 1) * 4; // a 2 x 2 level and a 1 x 1
    {
        // Room for both triangles and one texture only.
        ModelBudget budget{2 * triangle + texture + 10};
        ::testing::internal::CaptureStdout();
        EXPECT_TRUE(load_model(*meshes, models, {"T1.glb", 1.0f}, nullptr, budget).loaded);
        EXPECT_TRUE(load_model(*meshes, models, {"T2.glb", 1.0f}, nullptr, budget).loaded);
        ::testing::internal::GetCapturedStdout();
        EXPECT_EQ(budget.bytes_left, 10u);
    }

    // A rigged file: kept rigged it costs its palettes for every actor drawn with it.
    model::test::Gltf rig;
    const int pos = rig.floats(model::test::Triangle, "VEC3");
    const int joints = rig.u16({0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, "VEC4");
    const int weights = rig.floats({1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0}, "VEC4");
    rig.node({{"mesh", rig.mesh({{"POSITION", pos}, {"JOINTS_0", joints}, {"WEIGHTS_0", weights}})}, {"skin", 0}});
    rig.node(model::test::json::object());
    rig.push("skins", {{"joints", {1}}});
    const int times = rig.floats({0, 1}, "SCALAR");
    const int turns = rig.floats({0, 0, 0, 1, 0, 0, 0, 1}, "VEC4");
    rig.push("animations", {{"name", "Idle"},
                            {"samplers", {{{"input", times}, {"output", turns}}}},
                            {"channels", {{{"sampler", 0}, {"target", {{"node", 1}, {"path", "rotation"}}}}}}});
    model::test::write_bytes(models / "Rig.glb", rig.glb());
    const model::Model loaded = model::load_model_file(models / "Rig.glb");
    ASSERT_TRUE(loaded.ok && loaded.skeleton) << loaded.error;
    const size_t palettes = model::frame_bytes(*loaded.skeleton) * DrawnActorsPerModel;
    // One node (the joint; the mesh's node poses nothing) and one joint.
    EXPECT_EQ(model::frame_bytes(*loaded.skeleton), sizeof(model::Trs) + 2 * sizeof(glm::mat4));
    ModelBudget budget{model::model_bytes(loaded) + palettes - 1};
    std::optional<model::Skeleton> skeleton;
    ::testing::internal::CaptureStdout();
    EXPECT_FALSE(load_model(*meshes, models, {"Rig.glb", 1.0f}, &skeleton, budget).loaded);
    EXPECT_FALSE(skeleton.has_value());
    // Drawn still, it has no palettes.
    EXPECT_TRUE(load_model(*meshes, models, {"Rig.glb", 1.0f}, nullptr, budget).loaded);
    const std::string output = ::testing::internal::GetCapturedStdout();
    std::filesystem::remove_all(models);
    EXPECT_EQ(budget.bytes_left, palettes - 1);
    EXPECT_NE(output.find("Model Rig.glb failed to load (the models together are past their memory budget"),
              std::string::npos) << output;
}

// The loader is given what the budget has left: textures past it are left
// out before they are decoded, with a note, and the model loads without
// them rather than being refused once it has been decoded whole.
TEST_F(HeroActors, TexturesPastWhatIsLeftAreLeftOutBeforeDecoding) {
    const std::filesystem::path models = scratch_dir("textures_left");
    model::test::Gltf g;
    const int pos = g.floats(model::test::Triangle, "VEC3");
    const int uv = g.floats({0, 0, 1, 0, 0, 1}, "VEC2");
    model::test::json primitives = model::test::json::array();
    for (int i = 0; i < 4; ++i) {
        const std::vector<uint8_t> png = model::test::png(64, 64, std::vector<uint8_t>(64 * 64 * 3, uint8_t(50 * i)));
        g.push("images", {{"bufferView", g.view(png.data(), png.size())}, {"mimeType", "image/png"}});
        g.push("textures", {{"source", i}});
        g.push("materials", {{"pbrMetallicRoughness", {{"baseColorTexture", {{"index", i}}}}}});
        primitives.push_back({{"attributes", {{"POSITION", pos}, {"TEXCOORD_0", uv}}}, {"material", i}});
    }
    g.node({{"mesh", g.push("meshes", {{"primitives", primitives}})}});
    model::test::write_bytes(models / "Four.glb", g.glb());
    const model::Model whole = model::load_model_file(models / "Four.glb");
    ASSERT_TRUE(whole.ok && whole.mesh.textures.size() == 4) << whole.error;
    const size_t chain = render::mip_chain_bytes(64, 64, 1024);
    const size_t untextured = model::model_bytes(whole) - 4 * chain;
    // Room for the mesh and two of its four textures.
    ModelBudget budget{untextured + 2 * chain + 10};
    ::testing::internal::CaptureStdout();
    EXPECT_TRUE(load_model(*meshes, models, {"Four.glb", 1.0f}, nullptr, budget).loaded);
    const std::string output = ::testing::internal::GetCapturedStdout();
    std::filesystem::remove_all(models);
    EXPECT_EQ(budget.bytes_left, 10u);
    EXPECT_EQ(count_lines(output, "Model Four.glb: image "), 2u) << output;
    EXPECT_NE(output.find("Model Four.glb: image 2 (64 x 64 PNG) left out: its mip chain would take 21844 bytes, "
                          "more than the 10 bytes left for textures; the parts it covers are drawn untextured.\n"),
              std::string::npos)
        << output;
}

// A texture past the file's decoding budgets is left out, and the model
// drawn untextured says so.
TEST_F(HeroActors, AModelDrawnUntexturedSaysWhy) {
    const std::filesystem::path models = scratch_dir("untextured");
    model::test::Gltf g;
    const int pos = g.floats(model::test::Triangle, "VEC3");
    const int uv = g.floats({0, 0, 1, 0, 0, 1}, "VEC2");
    const std::vector<uint8_t> png = model::test::flat_png(4096, 4096, 0, 8, false, 90);
    g.push("images", {{"bufferView", g.view(png.data(), png.size())}, {"mimeType", "image/png"}});
    g.push("textures", {{"source", 0}});
    g.push("materials", {{"pbrMetallicRoughness", {{"baseColorTexture", {{"index", 0}}}}}});
    g.node({{"mesh", g.mesh({{"POSITION", pos}, {"TEXCOORD_0", uv}}, -1, 0)}});
    model::test::write_bytes(models / "Flat.glb", g.glb());
    ModelBudget budget;
    ::testing::internal::CaptureStdout();
    EXPECT_TRUE(load_model(*meshes, models, {"Flat.glb", 1.0f}, nullptr, budget).loaded);
    const std::string output = ::testing::internal::GetCapturedStdout();
    std::filesystem::remove_all(models);
    const std::string note = "Model Flat.glb: image 0 (4096 x 4096 PNG) left out: ";
    ASSERT_NE(output.find("Loaded model Flat.glb (3 vertices).\n" + note), std::string::npos) << output;
    EXPECT_NE(output.find("; the parts it covers are drawn untextured.\n"), std::string::npos) << output;
}

// A mirror from a hostile server: ids, positions, levels, hit points, states
// and kinds anywhere in their ranges. Animating, drawing and the panels and
// labels over it must neither fault nor index out of range.
TEST_F(HeroActors, AnyDecodedWorldAnimatesAndDrawsWithoutFaults) {
    make_view(scratch_dir("absent"));
    World& w = link.game;
    const int32_t extremes[] = {INT32_MIN, -1, 0, 1, INT32_MAX};
    int32_t n = 0;
    for (int32_t a : extremes) {
        for (int32_t b : extremes) {
            Hero h = make_hero(a, "", Point{a, b});
            h.state = static_cast<HeroState>(b);
            h.gear = a;
            h.hp = b;
            h.max_hp = a;
            h.target = b;
            h.bounty = a;
            h.respawn_at = int64_t{a} * b;
            w.heroes.push_back(h);
            Site s = make_site(b, static_cast<SiteKind>(n % 4), n % 2 ? "Wolf den" : "", Point{b, a}, a);
            s.hp = a;
            s.max_hp = b;
            s.alive = n % 3 != 0;
            w.sites.push_back(s);
            Bounty bounty;
            bounty.id = a;
            bounty.target = b;
            bounty.reward = int64_t{a} * 1000;
            bounty.objective = n % 2 == 0;
            bounty.participants.push_back(Participant{a, int64_t{b} * 7, true});
            w.board.bounties.push_back(bounty);
            w.log.push_back(LogEntry{int64_t{a} * b, "line"});
            ++n;
        }
    }
    w.tick = INT64_MIN;
    w.objective = INT32_MAX;
    w.kingdom.smithy_level = INT32_MAX;
    w.kingdom.palace = Point{INT32_MIN, INT32_MAX};
    w.outcome = static_cast<Outcome>(-7);
    for (int frame = 0; frame < 3; ++frame) {
        view->clock += 0.05;
        view->update_animations(0.05f);
        if (frame == 1) {
            for (Site& s : w.sites)
                s.alive = !s.alive;
        }
        hud_frame();
        view->draw(*meshes);
    }
    for (const Hero& hero : w.heroes)
        view->draw_hero(*meshes, hero, hero_colours[0]);
    for (const Site& site : w.sites)
        view->draw_monster(*meshes, site);
    EXPECT_FALSE(meshes->scene().instances().empty());
}

class HeroModels : public HeroViewTest {
protected:
    std::filesystem::path dir;

    void SetUp() override {
        HeroViewTest::SetUp();
        if (HasFatalFailure())
            return;
        for (const char* file : {"RobotExpressive.glb", "Fox.glb"})
            ASSERT_TRUE(std::filesystem::exists(test_models() / file)) << file << " missing from " << test_models();
        dir = scratch_dir("models");
        std::filesystem::create_directories(dir);
    }
    void TearDown() override {
        if (!dir.empty())
            std::filesystem::remove_all(dir);
        HeroViewTest::TearDown();
    }
    void copy(const char* from, const char* to) {
        std::filesystem::copy_file(test_models() / from, dir / to, std::filesystem::copy_options::overwrite_existing);
    }
    static int32_t clip(const AnimSet& set, const char* name) {
        return model::find_clip(set.skeleton->clips, {std::string_view(name)});
    }
};

TEST_F(HeroModels, LoadedModelsResolveTheirClipsAndDrawSkinned) {
    copy("RobotExpressive.glb", "KnightCharacter.glb");
    copy("Fox.glb", "Wolf.glb");
    make_view(dir);
    // The robot's idle clip is named "Idle"; the fox has none.
    EXPECT_TRUE(std::regex_search(construction_output,
                                  std::regex("(^|\n)Loaded model KnightCharacter\\.glb \\([1-9][0-9]* vertices, rigged, idle Idle\\)\\.\n")))
        << construction_output;
    EXPECT_TRUE(std::regex_search(construction_output, std::regex("(^|\n)Loaded model Wolf\\.glb \\([1-9][0-9]* vertices\\)\\.\n")))
        << construction_output;
    EXPECT_NE(construction_output.find("Model Orc.glb not found;"), std::string::npos);

    ASSERT_TRUE(view->knight_model.loaded);
    ASSERT_TRUE(view->knight_anim.skeleton.has_value());
    // The robot's clips: Idle, Punch and Death match; Walking and Running do not.
    EXPECT_EQ(view->knight_anim.idle, clip(view->knight_anim, "Idle"));
    EXPECT_GE(view->knight_anim.idle, 0);
    EXPECT_EQ(view->knight_anim.attack, clip(view->knight_anim, "Punch"));
    EXPECT_EQ(view->knight_anim.death, clip(view->knight_anim, "Death"));
    EXPECT_EQ(view->knight_anim.walk, -1);
    EXPECT_EQ(view->knight_anim.run, -1);
    EXPECT_EQ(view->knight_anim.walk_speed, 1.15f);
    EXPECT_EQ(view->knight_anim.run_speed, 2.5f);

    const LairKind& wolves = view->lair_models[1];
    ASSERT_TRUE(wolves.monster.loaded);
    ASSERT_TRUE(wolves.anim.skeleton.has_value());
    EXPECT_EQ(wolves.anim.idle, -1);
    EXPECT_EQ(wolves.anim.walk, clip(wolves.anim, "Walk"));
    EXPECT_EQ(wolves.anim.run, clip(wolves.anim, "Run"));
    EXPECT_GE(wolves.anim.run, 0);
    EXPECT_EQ(wolves.anim.walk_speed, 0.9f);
    EXPECT_EQ(wolves.anim.run_speed, 3.5f);
    EXPECT_FALSE(wolves.lair.loaded);

    // Heroes with no variants use the rigged knight: one palette each; others tinted.
    Hero other = make_hero(2, "Other", Point{3000, 0});
    other.state = HeroState::dead;
    link.game.heroes.push_back(other);
    view->update_animations(0.05f);
    EXPECT_EQ(view->anim_states[2].animator.current.clip, view->knight_anim.death);
    EXPECT_FALSE(view->anim_states[2].animator.current.loop);
    EXPECT_EQ(view->anim_states[1].animator.current.clip, view->knight_anim.idle);

    meshes->clear_instances();
    view->draw_hero(*meshes, link.game.heroes[0], OwnHeroColour);
    view->draw_hero(*meshes, other, hero_colours[2]);
    const uint32_t knight = static_cast<uint32_t>(view->knight_model.mesh);
    const size_t joints = view->knight_anim.skeleton->joints.size();
    ASSERT_EQ(instances(knight).size(), 2u);
    EXPECT_EQ(instances(knight)[0].colour, glm::vec4(1.0f));
    EXPECT_EQ(instances(knight)[1].colour, glm::vec4(hero_colours[2] * 0.3f + 0.7f, 1.0f));
    EXPECT_EQ(instances(knight)[1].first_joint, joints);
    EXPECT_TRUE(instances(view->cylinder_mesh).empty());
    // Loaded models turn by yaw + Pi: the own hero faces (0, -1), its +z points to -z.
    expect_near(column(instances(knight)[0].model, 2), glm::vec3(0, 0, -1), "knight's front");

    // A wolf pack of three shares one pose.
    meshes->clear_instances();
    view->draw_monster(*meshes, make_site(7, SiteKind::group, "Prowlers of the Wolf den", Point{10000, 0}, 3));
    const uint32_t wolf = static_cast<uint32_t>(wolves.monster.mesh);
    ASSERT_EQ(instances(wolf).size(), 3u);
    EXPECT_EQ(meshes->scene().joints().size(), wolves.anim.skeleton->joints.size());
    for (const render::MeshInstance& member : instances(wolf))
        EXPECT_EQ(member.first_joint, 0u);
    // Other lairs' groups fall back to the orc, missing here: primitives.
    view->draw_monster(*meshes, make_site(8, SiteKind::group, "Goblin warren raiders", Point{10000, 0}, 1));
    EXPECT_EQ(instances(view->cylinder_mesh).size(), 1u);
}

// A rigged file under a static name loses its skeleton: it is drawn as a
// still mesh in its measured pose, fitted to the table's height, with no
// weights left for whatever palette is bound to bend it.
TEST_F(HeroModels, RiggedFilesUnderStaticNamesAreBakedToTheirFittedSize) {
    copy("Fox.glb", "Tree.glb");
    copy("RobotExpressive.glb", "Wall.glb");
    make_view(dir);
    for (const ModelHandle* handle : {&view->tree_model, &view->wall_model}) {
        ASSERT_TRUE(handle->loaded);
        const render::MeshScene& scene = meshes->scene();
        const size_t mesh = static_cast<size_t>(handle->mesh);
        EXPECT_FALSE(scene.meshes()[mesh].skinned);
        const size_t first = static_cast<size_t>(scene.meshes()[mesh].vertex_offset);
        const size_t end = mesh + 1 < scene.meshes().size()
                               ? static_cast<size_t>(scene.meshes()[mesh + 1].vertex_offset)
                               : scene.vertices().size();
        glm::vec3 lo(1e9f), hi(-1e9f);
        for (size_t i = first; i < end; ++i) {
            EXPECT_EQ(scene.vertices()[i].weights, glm::vec4(0.0f));
            lo = glm::min(lo, scene.vertices()[i].position);
            hi = glm::max(hi, scene.vertices()[i].position);
        }
        // Both are normalised to height 1, standing on y = 0, centred.
        EXPECT_NEAR(lo.y, 0.0f, 1e-3f);
        EXPECT_NEAR(hi.y, 1.0f, 1e-3f);
        EXPECT_NEAR(lo.x + hi.x, 0.0f, 1e-3f);
        EXPECT_NEAR(lo.z + hi.z, 0.0f, 1e-3f);
    }
}

// Sessions one after another, as the run loop ends and starts them: the
// mesh renderer is cleared and the next view uploads its models again into
// the memory the last one freed, so the device holds no more after the third
// session than after the first.
TEST_F(HeroModels, EachNewSessionReusesTheMemoryOfTheLastOne) {
    copy("RobotExpressive.glb", "KnightCharacter.glb");
    copy("Fox.glb", "Tree.glb");
    copy("Fox.glb", "Wolf.glb");
    auto session = [&] {
        make_view(dir);
        for (int i = 0; i < 2; ++i) {
            ImGui::NewFrame();
            view->update(1.0 / 60.0);
            view->draw_hud();
            ImGui::Render();
            view->draw(*meshes);
            EXPECT_TRUE(frame({0, 0, 0, 1}, [&](const render::FrameInfo& f) {
                meshes->draw(f.cmd, f.frame, view->view_projection(), view->scene_light());
            }));
        }
        const render::MemoryStats stats = render::memory_stats(context_->allocator());
        view.reset();
        meshes->clear();
        return stats;
    };
    const render::MemoryStats first = session();
    for (int n = 2; n <= 3; ++n) {
        const render::MemoryStats again = session();
        EXPECT_EQ(again.memory_objects, first.memory_objects) << "session " << n;
        EXPECT_EQ(again.block_bytes, first.block_bytes) << "session " << n;
        EXPECT_EQ(again.allocations, first.allocations) << "session " << n;
        EXPECT_EQ(again.used_bytes, first.used_bytes) << "session " << n;
    }
}

TEST_F(HeroModels, LairsAndTheBeastWithModels) {
    copy("Fox.glb", "Lair_GoblinWarren.glb");
    copy("Fox.glb", "Dragon_Evolved.glb");
    make_view(dir);
    ASSERT_TRUE(view->lair_models[0].lair.loaded);
    ASSERT_TRUE(view->dragon_model.loaded);
    ASSERT_TRUE(view->dragon_anim.skeleton.has_value());
    // The dragon's lists find the fox's Walk clip, and its speeds stay 0.
    EXPECT_EQ(view->dragon_anim.walk, clip(view->dragon_anim, "Walk"));
    EXPECT_EQ(view->dragon_anim.walk_speed, 0.0f);

    // A lair of level 3 grows to 1.15, turned by its id.
    meshes->clear_instances();
    const Site lair = make_site(4, SiteKind::lair, "Goblin warren", Point{0, -30000}, 3);
    view->draw_monster(*meshes, lair);
    const auto& lairs = instances(static_cast<uint32_t>(view->lair_models[0].lair.mesh));
    ASSERT_EQ(lairs.size(), 1u);
    expect_near(column(lairs[0].model, 3), glm::vec3(0.0f, terrain_height(0, 30), 30.0f), "lair");
    EXPECT_NEAR(glm::length(column(lairs[0].model, 0)), 1.15f, 1e-5f);
    const float turn = 4.0f * 2.39996f;
    expect_near(column(lairs[0].model, 0), 1.15f * glm::vec3(std::cos(turn), 0.0f, -std::sin(turn)), "lair's turn");
    EXPECT_TRUE(instances(view->cone_mesh).empty());

    // The beast faces the palace and is tinted red while awake.
    for (bool awake : {false, true}) {
        meshes->clear_instances();
        Site beast = link.game.sites[0];
        beast.awake = awake;
        view->draw_monster(*meshes, beast);
        const auto& dragons = instances(static_cast<uint32_t>(view->dragon_model.mesh));
        ASSERT_EQ(dragons.size(), 1u);
        EXPECT_EQ(dragons[0].colour, awake ? glm::vec4(1, 0.75f, 0.75f, 1) : glm::vec4(1.0f));
        // East of the palace: its front (+z) points west.
        const glm::vec3 front = glm::normalize(column(dragons[0].model, 2));
        EXPECT_NEAR(front.x, -1.0f, 1e-3f);
        EXPECT_TRUE(instances(view->sphere_mesh).empty());
    }
}

// Clips and rates follow the rules' nominal paces, not the measured speed.
TEST_F(HeroModels, MovingActorsPlayTheirLocomotionAtTheNominalPace) {
    copy("Fox.glb", "KnightCharacter.glb");
    copy("Fox.glb", "Wolf.glb");
    Hero& walker = link.game.heroes[0];
    walker.pos = Point{0, 40000};
    link.game.sites.push_back(make_site(5, SiteKind::group, "Raiders of the Wolf den", Point{30000, 0}, 2));
    make_view(dir);
    ASSERT_GE(view->knight_anim.run, 0);
    ASSERT_GE(view->knight_anim.walk, 0);

    // Both move 5 units a second, whatever the rules' paces say.
    for (int i = 0; i < 20; ++i) {
        walker.pos.y += 250;
        link.game.sites[1].pos.x += 250;
        view->update_animations(0.05f);
    }
    const AnimState& hero = view->anim_states[1];
    EXPECT_TRUE(hero.moving);
    // Hero pace 150 milli-tiles a tick: 3 units a second, nearer the knight's run (2.5).
    EXPECT_EQ(hero.animator.current.clip, view->knight_anim.run);
    EXPECT_FLOAT_EQ(hero.animator.current.speed, 1.2f);
    const AnimState& pack = view->anim_states[site_anim_key(5)];
    EXPECT_TRUE(pack.moving);
    // Group pace 100: 2 units a second against the wolf's 0.9 and 3.5: run at 0.571.
    EXPECT_EQ(pack.animator.current.clip, view->lair_models[1].anim.run);
    EXPECT_FLOAT_EQ(pack.animator.current.speed, 2.0f / 3.5f);

    // Faster rules make the same clips play faster, up to twice their rate.
    link.game.rules.hero_speed = 1000;
    link.game.rules.group_speed = 130;
    view->update_animations(0.05f);
    EXPECT_FLOAT_EQ(view->anim_states[1].animator.current.speed, 2.0f);
    EXPECT_FLOAT_EQ(view->anim_states[site_anim_key(5)].animator.current.speed, 2.6f / 3.5f);

    // Standing still, they come to rest on the next frames.
    for (int i = 0; i < 20; ++i)
        view->update_animations(0.05f);
    EXPECT_FALSE(view->anim_states[1].moving);
    EXPECT_EQ(view->anim_states[1].animator.current.clip, view->knight_anim.idle);
}

TEST_F(HeroModels, HeroVariantsAreChosenByIdAndNeverTinted) {
    copy("RobotExpressive.glb", "Hero_1.glb");
    copy("Fox.glb", "Hero_2.glb");
    make_view(dir);
    ASSERT_EQ(view->hero_variants.size(), 2u);
    EXPECT_NE(view->hero_variants[0].mesh, view->hero_variants[1].mesh);
    // None of the variant clip names exist in these files: all stay -1, still used.
    EXPECT_EQ(view->hero_variants[0].anim.idle, -1);
    EXPECT_EQ(view->hero_variants[0].anim.walk_speed, 1.0f);
    EXPECT_EQ(view->hero_variants[0].anim.run_speed, 5.5f);

    meshes->clear_instances();
    for (int32_t id : {2, 3, 4}) {
        Hero h = make_hero(id, "H", Point{id * 1000, 8000});
        h.state = HeroState::dead;  // drawn all the same: variants have skeletons
        link.game.heroes.push_back(h);
        view->draw_hero(*meshes, h, hero_colours[static_cast<size_t>(id) % 6]);
    }
    // Ids 2 and 4 differ by the number of variants: the same model.
    const auto& first = instances(view->hero_variants[0].mesh);
    const auto& second = instances(view->hero_variants[1].mesh);
    ASSERT_EQ(first.size(), 2u);
    ASSERT_EQ(second.size(), 1u);
    EXPECT_EQ(first[0].colour, glm::vec4(1.0f));
    EXPECT_EQ(second[0].colour, glm::vec4(1.0f));
    EXPECT_EQ(column(second[0].model, 3).x, 3.0f);
}

// One rendered frame: the own hero's blue body at the screen's centre line
// below the camera target, a goblin pack's red-brown bodies beside it.
TEST_F(HeroActors, AFrameShowsHeroesAndMonstersWhereTheyStand) {
    link.game.sites.push_back(make_site(5, SiteKind::group, "Goblin warren raiders", Point{-3000, 2000}, 1));
    make_view(scratch_dir("absent"));
    ImGui::NewFrame();
    view->update(1.0 / 60.0);
    view->draw_hud();
    ImGui::Render();

    int fw = 0, fh = 0;
    glfwGetFramebufferSize(window_, &fw, &fh);
    view->view_w = static_cast<float>(fw);
    view->view_h = static_cast<float>(fh);
    auto screen = [&](glm::vec3 p) {
        const glm::vec4 c = view->view_projection() * glm::vec4(p, 1.0f);
        return glm::ivec2(static_cast<int>((c.x / c.w * 0.5f + 0.5f) * static_cast<float>(fw)),
                          static_cast<int>((c.y / c.w * 0.5f + 0.5f) * static_cast<float>(fh)));
    };
    const glm::ivec2 hero = screen(glm::vec3(0.0f, 0.45f, 0.0f));
    const glm::ivec2 goblin = screen(glm::vec3(-3.0f, 0.35f, -2.0f));

    render::test::Image image;
    for (int i = 0; i < 3; ++i) {
        view->draw(*meshes);
        const bool last = i == 2;
        auto draw = [&](const render::FrameInfo& f) {
            meshes->draw(f.cmd, f.frame, view->view_projection(), view->scene_light());
        };
        if (last)
            image = screenshot({0, 0, 0, 1}, draw);
        else
            ASSERT_TRUE(frame({0, 0, 0, 1}, draw));
    }
    ASSERT_TRUE(image.ok);
    ASSERT_EQ(image.width, static_cast<uint32_t>(fw));
    const render::test::Rgb h = image.at(static_cast<uint32_t>(hero.x), static_cast<uint32_t>(hero.y));
    EXPECT_GT(h.b, h.r + 60) << "own hero at " << hero.x << ", " << hero.y << ": " << h;
    EXPECT_GT(h.b, h.g + 20) << h;
    const render::test::Rgb g = image.at(static_cast<uint32_t>(goblin.x), static_cast<uint32_t>(goblin.y));
    EXPECT_GT(g.r, g.g + 50) << "goblin at " << goblin.x << ", " << goblin.y << ": " << g;
    EXPECT_GT(g.r, g.b + 50) << g;
    // The ground between them is neither.
    const glm::ivec2 ground = screen(glm::vec3(1.5f, 0.0f, 1.5f));
    const render::test::Rgb t = image.at(static_cast<uint32_t>(ground.x), static_cast<uint32_t>(ground.y));
    EXPECT_LT(t.b, t.r) << t;
    EXPECT_LT(t.r, t.g + 50) << t;
}

}  // namespace
}  // namespace vh::client::testing
