#include "render/mesh_scene.h"
#include "render/meshes.h"
#include "render/primitives.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <glm/gtc/matrix_transform.hpp>

#include "allocation_counter.h"

namespace vh::render {
namespace {

MeshData points(std::vector<glm::vec3> positions) {
    MeshData m;
    for (glm::vec3 p : positions) {
        MeshVertex v;
        v.position = p;
        m.vertices.push_back(v);
    }
    return m;
}

// One texel; textures of different `n` differ.
std::vector<MipLevel> one_texel(uint32_t n = 0) {
    return {MipLevel{1, 1, {1, 2, 3, uint8_t(4 + n)}}};
}

TEST(MeshSceneAdd, BoundingSphereSpansTheBoxOfAllPositions) {
    struct Case {
        std::string name;
        MeshData mesh;
        glm::vec3 centre;
        float radius;
    };
    const std::vector<Case> cases = {
        {"unit box", make_box(), {0, 0.5f, 0}, std::sqrt(0.75f)},
        {"one point", points({{3, -2, 7}}), {3, -2, 7}, 0},
        {"uneven", points({{0, 0, 0}, {4, 0, 0}, {0, 2, 0}, {1, 1, 1}}), {2, 1, 0.5f}, std::sqrt(5.25f)},
        // The box centre, not the mean: the many points at the origin do not pull it.
        {"crowded corner", points({{0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {2, 2, 2}}), {1, 1, 1}, std::sqrt(3.0f)},
        {"no vertices", MeshData{}, {0, 0, 0}, 0},
    };
    MeshScene scene;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const uint32_t i = scene.add_mesh(c.mesh);
        const MeshEntry& e = scene.meshes()[i];
        EXPECT_NEAR(e.centre.x, c.centre.x, 1e-6f);
        EXPECT_NEAR(e.centre.y, c.centre.y, 1e-6f);
        EXPECT_NEAR(e.centre.z, c.centre.z, 1e-6f);
        EXPECT_NEAR(e.radius, c.radius, 1e-6f);
    }
}

TEST(MeshSceneAdd, SkinnedWhenAnyWeightIsNotZero) {
    struct Case {
        std::string name;
        float weight;
        bool skinned;
    };
    const std::vector<Case> cases = {
        {"zero", 0.0f, false},
        {"negative zero", -0.0f, false},
        {"half", 0.5f, true},
        {"tiny", 1e-40f, true},
        {"negative", -1.0f, true},
        {"NaN", std::numeric_limits<float>::quiet_NaN(), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MeshScene scene;
        MeshData mesh = points({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}});
        mesh.vertices[2].weights = glm::vec4(0, 0, 0, c.weight); // last vertex, last weight
        scene.add_mesh(mesh);
        EXPECT_EQ(scene.meshes()[0].skinned, c.skinned);
    }
    MeshScene scene;
    scene.add_mesh(MeshData{});
    EXPECT_FALSE(scene.meshes()[0].skinned);
}

TEST(MeshSceneAdd, MeshesShareListsWithTheirOwnOffsets) {
    MeshScene scene;
    MeshData a = points({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}});
    a.indices = {0, 1, 2};
    MeshData b = points({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}});
    b.indices = {0, 1, 2, 2, 1, 3};
    EXPECT_EQ(scene.add_mesh(a), 0u);
    EXPECT_EQ(scene.add_mesh(b), 1u);
    EXPECT_EQ(scene.add_mesh(MeshData{}), 2u);
    ASSERT_EQ(scene.meshes().size(), 3u);
    EXPECT_EQ(scene.meshes()[1].first_index, 3u);
    EXPECT_EQ(scene.meshes()[1].index_count, 6u);
    EXPECT_EQ(scene.meshes()[1].vertex_offset, 3);
    EXPECT_EQ(scene.meshes()[2].first_index, 9u);
    EXPECT_EQ(scene.meshes()[2].index_count, 0u);
    EXPECT_EQ(scene.meshes()[2].vertex_offset, 7);
    // Indices stay relative to their own mesh; the draw adds the vertex offset.
    EXPECT_EQ(scene.indices(), (std::vector<uint32_t>{0, 1, 2, 0, 1, 2, 2, 1, 3}));
    EXPECT_EQ(scene.vertices().size(), 7u);
    EXPECT_EQ(scene.instances().size(), 3u);
    EXPECT_TRUE(scene.dirty());
}

TEST(MeshSceneAdd, TextureFieldsBecomeGlobalSlots) {
    MeshScene scene;
    // First mesh takes slots 1 and 2, the second starts at slot 3.
    const std::vector<std::pair<uint32_t, uint32_t>> first = {
        {0, 0},                                   // no texture
        {1, 1},                                   // first own texture -> slot 1
        {2, 2},                                   // second -> slot 2
        {3, 0},                                   // past its own list -> white
        {1 | AlphaCutoutBit, 1 | AlphaCutoutBit}, // cut-out kept
        {3 | AlphaCutoutBit, 0},                  // cut-out dropped with the texture
        {AlphaCutoutBit, 0},                      // number 0 drops the bit too
        {0x7F000002u, 0x7F000002u},               // bits 24-30 carried along
        {0x00FFFFFFu, 0},                         // huge number
    };
    const std::vector<std::pair<uint32_t, uint32_t>> second = {
        {1, 3}, {1 | AlphaCutoutBit | 0x05000000u, 3 | AlphaCutoutBit | 0x05000000u}, {2, 0}};
    auto build = [](const std::vector<std::pair<uint32_t, uint32_t>>& fields, size_t textures, uint32_t first) {
        MeshData m;
        for (auto [in, out] : fields) {
            MeshVertex v;
            v.texture = in;
            m.vertices.push_back(v);
        }
        for (size_t i = 0; i < textures; ++i) m.textures.push_back(one_texel(first + uint32_t(i)));
        return m;
    };
    scene.add_mesh(build(first, 2, 0));
    scene.add_mesh(build(second, 1, 2));
    ASSERT_EQ(scene.vertices().size(), first.size() + second.size());
    for (size_t i = 0; i < first.size(); ++i)
        EXPECT_EQ(scene.vertices()[i].texture, first[i].second) << std::hex << first[i].first;
    for (size_t i = 0; i < second.size(); ++i)
        EXPECT_EQ(scene.vertices()[first.size() + i].texture, second[i].second) << std::hex << second[i].first;
    EXPECT_EQ(scene.texture_count(), 4u);
    ASSERT_EQ(scene.pending_textures().size(), 3u);
    for (uint32_t i = 0; i < 3; ++i) EXPECT_EQ(scene.pending_textures()[i].slot, i + 1);
    EXPECT_EQ(scene.pending_textures()[0].levels[0].rgba, (std::vector<uint8_t>{1, 2, 3, 4}));
}

// A texture equal to one still waiting for upload (from an earlier mesh, or
// the same mesh) takes its slot: asset packs give many models one texture.
TEST(MeshSceneAdd, EqualTexturesShareOneSlot) {
    MeshScene scene;
    MeshData a = points({{0, 0, 0}, {1, 0, 0}});
    a.vertices[0].texture = 1;
    a.vertices[1].texture = 2 | AlphaCutoutBit;
    a.textures = {one_texel(0), one_texel(1)};
    MeshData b = a; // the same two, then one of its own and the first again
    b.vertices[0].texture = 3;
    b.vertices[1].texture = 4;
    b.textures = {one_texel(1), one_texel(0), one_texel(2), one_texel(0)};
    b.vertices.push_back(b.vertices[0]);
    b.vertices.back().texture = 1;
    EXPECT_EQ(scene.new_texture_bytes(a), 8u);
    scene.add_mesh(a);
    EXPECT_EQ(scene.new_texture_bytes(b), 4u); // only the one of its own
    scene.add_mesh(b);
    EXPECT_EQ(scene.texture_count(), 4u);
    ASSERT_EQ(scene.pending_textures().size(), 3u);
    EXPECT_EQ(scene.pending_textures()[2].levels[0].rgba, one_texel(2)[0].rgba);
    EXPECT_EQ(scene.vertices()[0].texture, 1u);
    EXPECT_EQ(scene.vertices()[1].texture, 2u | AlphaCutoutBit);
    EXPECT_EQ(scene.vertices()[2].texture, 3u);  // its own
    EXPECT_EQ(scene.vertices()[3].texture, 1u);  // one_texel(0) again
    EXPECT_EQ(scene.vertices()[4].texture, 2u);  // one_texel(1)
    // Once uploaded, a texture keeps no bytes to compare: a later equal one takes a slot of its own.
    scene.pending_textures().clear();
    MeshData c = points({{0, 0, 0}});
    c.vertices[0].texture = 1;
    c.textures = {one_texel(0)};
    EXPECT_EQ(scene.new_texture_bytes(c), 4u);
    scene.add_mesh(c);
    EXPECT_EQ(scene.vertices()[5].texture, 4u);
    // Cleared, sharing starts over.
    scene.clear();
    scene.add_mesh(a);
    scene.add_mesh(a);
    EXPECT_EQ(scene.texture_count(), 3u);
}

TEST(MeshSceneAdd, TexturesPastTheLastSlotAreRefusedWhole) {
    MeshScene scene;
    MeshData fill = points({{0, 0, 0}});
    fill.vertices[0].texture = 4095;
    for (uint32_t i = 0; i < 4095; ++i) fill.textures.push_back({MipLevel{1, 1, {uint8_t(i), uint8_t(i >> 8), 0, 0}}});
    scene.add_mesh(fill);
    EXPECT_EQ(scene.texture_count(), MaxTextureSlots);
    EXPECT_EQ(scene.vertices()[0].texture, 4095u);
    EXPECT_EQ(scene.pending_textures().size(), 4095u);

    MeshData late = points({{0, 0, 0}, {1, 1, 1}});
    late.vertices[0].texture = 1 | AlphaCutoutBit;
    late.indices = {0, 1, 0};
    late.textures = {one_texel(1)};
    EXPECT_EQ(scene.add_mesh(late), 1u); // geometry is kept
    EXPECT_EQ(scene.texture_count(), MaxTextureSlots);
    EXPECT_EQ(scene.pending_textures().size(), 4095u);
    EXPECT_EQ(scene.vertices()[1].texture, 0u);
    EXPECT_EQ(scene.meshes()[1].index_count, 3u);

    // Numbering and slots start over after clear.
    scene.clear();
    EXPECT_TRUE(scene.pending_textures().empty());
    EXPECT_TRUE(scene.textures_reset());
    EXPECT_TRUE(scene.meshes().empty());
    EXPECT_TRUE(scene.vertices().empty());
    EXPECT_TRUE(scene.indices().empty());
    EXPECT_EQ(scene.texture_count(), 1u);
    EXPECT_EQ(scene.add_mesh(late), 0u);
    EXPECT_EQ(scene.vertices()[0].texture, 1 | AlphaCutoutBit);
    ASSERT_EQ(scene.pending_textures().size(), 1u);
    EXPECT_EQ(scene.pending_textures()[0].slot, 1u);
    EXPECT_EQ(scene.meshes()[0].first_index, 0u);
    EXPECT_EQ(scene.meshes()[0].vertex_offset, 0);
}

TEST(MeshSceneInstances, FrameListsAndJointPalette) {
    MeshScene scene;
    scene.add_mesh(make_box());
    scene.add_mesh(make_cone(3));
    const glm::mat4 moved = glm::translate(glm::mat4(1.0f), glm::vec3(1, 2, 3));
    scene.add_instance(1, moved, glm::vec4(0.5f));
    scene.add_instance(2, moved, glm::vec4(1.0f));                 // no such mesh
    scene.add_skinned_instance(7, moved, 4, glm::vec4(1.0f));      // no such mesh
    scene.add_skinned_instance(0, glm::mat4(1.0f), 5, glm::vec4(1, 0, 0, 1));
    ASSERT_EQ(scene.instances()[0].size(), 1u);
    ASSERT_EQ(scene.instances()[1].size(), 1u);
    EXPECT_EQ(scene.instances()[1][0].model, moved);
    EXPECT_EQ(scene.instances()[1][0].colour, glm::vec4(0.5f));
    EXPECT_EQ(scene.instances()[1][0].first_joint, 0u);
    EXPECT_EQ(scene.instances()[0][0].first_joint, 5u);

    const std::vector<glm::mat4> three(3, moved), two(2, glm::mat4(2.0f));
    EXPECT_EQ(scene.add_joints(three), 0u);
    EXPECT_EQ(scene.add_joints(two), 3u);
    EXPECT_EQ(scene.add_joints({}), 5u);
    ASSERT_EQ(scene.joints().size(), 5u);
    EXPECT_EQ(scene.joints()[3], glm::mat4(2.0f));

    // A new frame starts empty but keeps the lists' room: no allocation per frame.
    const size_t room = scene.instances()[1].capacity();
    const size_t joint_room = scene.joints().capacity();
    scene.clear_instances();
    EXPECT_TRUE(scene.instances()[0].empty());
    EXPECT_TRUE(scene.instances()[1].empty());
    EXPECT_TRUE(scene.joints().empty());
    EXPECT_EQ(scene.instances()[1].capacity(), room);
    EXPECT_EQ(scene.joints().capacity(), joint_room);
    EXPECT_EQ(scene.meshes().size(), 2u);
}

TEST(MeshSceneCull, SpheresAgainstTheViewFrustum) {
    // Camera at the origin looking down -z, 60 degrees high, 16:9, far plane 100.
    const glm::mat4 proj = glm::perspective(glm::radians(60.0f), 16.0f / 9.0f, 0.1f, 100.0f);
    const glm::mat4 view = glm::lookAt(glm::vec3(0), glm::vec3(0, 0, -1), glm::vec3(0, 1, 0));
    const glm::mat4 view_proj = proj * view;
    // At depth 10 the view reaches x = +-10.26 and y = +-5.77.
    const float half_width = 10.0f * std::tan(glm::radians(30.0f)) * 16.0f / 9.0f;
    ASSERT_NEAR(half_width, 10.26f, 0.01f);

    auto at = [](glm::vec3 p, glm::vec3 scale = glm::vec3(1)) {
        // Boxes rest on y = 0: shift down half the height so the centre sits at p.
        return glm::scale(glm::translate(glm::mat4(1.0f), p - glm::vec3(0, 0.5f * scale.y, 0)), scale);
    };
    struct Case {
        std::string name;
        glm::mat4 model;
        bool visible;
    };
    const std::vector<Case> cases = {
        {"ahead", at({0, 0, -10}), true},
        {"outside left", at({-30, 0, -10}), false},
        {"outside right", at({30, 0, -10}), false},
        {"outside below", at({0, -20, -10}), false},
        {"outside above", at({0, 20, -10}), false},
        {"past the far plane", at({0, 0, -200}), false},
        {"just before the far plane", at({0, 0, -99.5f}), true},
        {"behind the camera", at({0, 0, 10}), false},
        {"straddling the left edge", at({-10.8f, 0, -10}), true},
        {"just past the left edge", at({-12, 0, -10}), false},
        {"small and past the top edge", at({0, 7, -10}), false},
        {"scaled up past the left edge", at({-16, 0, -10}, glm::vec3(10)), true},
        {"stretched along x only", at({-16, 0, -10}, glm::vec3(10, 1, 1)), true},
        {"stretched along z only", at({-16, 0, -10}, glm::vec3(1, 1, 10)), true},
        {"scaled down, far outside", at({-16, 0, -10}, glm::vec3(0.1f)), false},
    };
    MeshScene scene;
    const uint32_t box = scene.add_mesh(make_box());
    for (const Case& c : cases) scene.add_instance(box, c.model, glm::vec4(1));
    const size_t total = scene.cull(view_proj);

    size_t expected = 0;
    for (const Case& c : cases)
        if (c.visible) ++expected;
    EXPECT_EQ(total, expected);
    ASSERT_EQ(scene.visible()[box].size(), expected);
    // Survivors keep their order; compare by model matrix.
    size_t k = 0;
    for (const Case& c : cases) {
        const bool kept = k < scene.visible()[box].size() && scene.visible()[box][k].model == c.model;
        EXPECT_EQ(kept, c.visible) << c.name;
        if (kept) ++k;
    }
}

TEST(MeshSceneCull, SkyAndSkinnedInstancesAreNeverCulled) {
    const glm::mat4 view_proj = glm::perspective(glm::radians(60.0f), 1.0f, 0.1f, 100.0f);
    const glm::mat4 behind = glm::translate(glm::mat4(1.0f), glm::vec3(0, 0, 50));
    MeshScene scene;
    const uint32_t box = scene.add_mesh(make_box());
    MeshData rig = make_box();
    rig.vertices[0].weights = glm::vec4(1, 0, 0, 0);
    const uint32_t skinned = scene.add_mesh(rig);
    scene.add_instance(box, behind, glm::vec4(1, 1, 1, -1));   // sky
    scene.add_instance(box, behind, glm::vec4(1, 1, 1, 0));    // alpha 0 is not sky
    scene.add_instance(box, behind, glm::vec4(1, 1, 1, -0.0f)); // nor is -0
    scene.add_skinned_instance(skinned, behind, 0, glm::vec4(1));
    EXPECT_EQ(scene.cull(view_proj), 2u);
    ASSERT_EQ(scene.visible()[box].size(), 1u);
    EXPECT_EQ(scene.visible()[box][0].colour.a, -1.0f);
    EXPECT_EQ(scene.visible()[skinned].size(), 1u);

    // Culling again after a new frame starts from empty lists.
    scene.clear_instances();
    EXPECT_EQ(scene.cull(view_proj), 0u);
    EXPECT_TRUE(scene.visible()[box].empty());
    EXPECT_TRUE(scene.visible()[skinned].empty());
}

TEST(MeshSceneCull, PlanesComeFromTheMatrixRows) {
    // An orthographic box -2..2 in x, -1..1 in y, far plane at depth 10.
    const glm::mat4 ortho = glm::orthoRH_ZO(-2.0f, 2.0f, -1.0f, 1.0f, 0.0f, 10.0f);
    const FrustumPlanes p = frustum_planes(ortho);
    // Plane value at a point, divided by the normal's length: signed distance.
    auto dist = [](glm::vec4 plane, glm::vec3 x) { return (glm::dot(glm::vec3(plane), x) + plane.w) / glm::length(glm::vec3(plane)); };
    const glm::vec3 o(0, 0, -5);
    EXPECT_NEAR(dist(p[0], o), 2.0f, 1e-5f); // left
    EXPECT_NEAR(dist(p[1], o), 2.0f, 1e-5f); // right
    EXPECT_NEAR(dist(p[2], o), 1.0f, 1e-5f); // bottom
    EXPECT_NEAR(dist(p[3], o), 1.0f, 1e-5f); // top
    EXPECT_NEAR(dist(p[4], o), 5.0f, 1e-5f); // far
    EXPECT_LT(dist(p[0], glm::vec3(-3, 0, -5)), 0.0f);
    EXPECT_LT(dist(p[3], glm::vec3(0, 1.5f, -5)), 0.0f);
    // Radius against the unnormalised plane: 0.9 past the right side is culled
    // for radius 0.8, kept for radius 1.
    const glm::mat4 past_right = glm::translate(glm::mat4(1.0f), glm::vec3(2.9f, 0, -5));
    EXPECT_TRUE(sphere_culled(p, past_right, glm::vec3(0), 0.8f));
    EXPECT_FALSE(sphere_culled(p, past_right, glm::vec3(0), 1.0f));
    // The model-space centre is moved by the model matrix.
    EXPECT_FALSE(sphere_culled(p, past_right, glm::vec3(-1, 0, 0), 0.0f));
}

TEST(MeshSceneInstances, SteadyFramesAllocateNothing) {
    MeshScene scene;
    const uint32_t box = scene.add_mesh(make_box());
    MeshData rig = make_cone(5);
    rig.vertices[0].weights = {1, 0, 0, 0};
    const uint32_t skinned = scene.add_mesh(rig);
    const glm::mat4 view_proj = glm::perspective(glm::radians(60.0f), 1.0f, 0.1f, 100.0f);
    const std::vector<glm::mat4> pose(30, glm::mat4(1.0f));
    auto one_frame = [&](int boxes) {
        scene.clear_instances();
        for (int i = 0; i < boxes; ++i)
            scene.add_instance(box, glm::translate(glm::mat4(1.0f), glm::vec3(float(i % 50) - 25, 0, -float(i / 50) - 5)),
                               glm::vec4(1));
        for (int c = 0; c < 10; ++c) scene.add_skinned_instance(skinned, glm::mat4(1.0f), scene.add_joints(pose), glm::vec4(1));
        return scene.cull(view_proj);
    };
    one_frame(2000); // the lists reach their size
    const uint64_t before = test::heap_allocations.load();
    size_t visible = 0;
    for (int frame = 0; frame < 5; ++frame) visible += one_frame(frame % 2 ? 2000 : 1500);
    EXPECT_EQ(test::heap_allocations.load() - before, 0u);
    EXPECT_GT(visible, 0u);
}

TEST(MeshBuffers, GrowByDoublingFromTheirFirstSize) {
    struct Case { VkDeviceSize initial, needed, size; };
    const std::vector<Case> cases = {
        {5376, 0, 5376},          // 64 instances, nothing needed: the first size stays
        {5376, 84, 5376},
        {5376, 5376, 5376},       // exactly full
        {5376, 5377, 10752},      // one byte more doubles
        {5376, 65 * 84, 10752},
        {5376, 5000 * 84, 688128}, // 64 -> 8192 instances
        {16384, 64, 16384},       // 256 matrices for an empty palette
        {16384, 600 * 64, 65536},
    };
    for (const Case& c : cases) EXPECT_EQ(grown_size(c.initial, c.needed), c.size) << c.initial << " " << c.needed;
}

} // namespace
} // namespace vh::render
