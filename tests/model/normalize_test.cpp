/*
 * Checks the fitting of a model to a wanted height: its bounds end up centred on x and z, standing
 * on y = 0 and scaled evenly. The model cases start from one hand-built box, whose fit to 1.9 is a
 * shift by (-2, -1, -1) and then a factor of 1.9 / 3.8 = 0.5. A plain model takes the fit in its
 * vertices, a rigged one in its skeleton's root, and baking carries it from there into the
 * vertices.
 */
#include <gtest/gtest.h>

#include <glm/gtc/matrix_transform.hpp>

#include "model/normalize.h"

namespace vh::model {
namespace {

constexpr float Tolerance = 1e-5f;

void expect_vec3(glm::vec3 a, glm::vec3 b) {
    EXPECT_NEAR(a.x, b.x, Tolerance);
    EXPECT_NEAR(a.y, b.y, Tolerance);
    EXPECT_NEAR(a.z, b.z, Tolerance);
}

Model box_model() {
    // 3.8 tall from y = 1, x from 1 to 3 (centre 2), z from -1 to 3 (centre 1).
    Model m;
    m.ok = true;
    for (glm::vec3 p : {glm::vec3(1, 1, -1), glm::vec3(3, 4.8f, 3), glm::vec3(2, 2, 1)}) {
        render::MeshVertex v;
        v.position = p;
        m.mesh.vertices.push_back(v);
    }
    // Set by hand, as no loader measures them here. They must match the vertices above, because
    // the fit is worked out from the bounds.
    m.bounds_min = {1, 1, -1};
    m.bounds_max = {3, 4.8f, 3};
    return m;
}

TEST(Normalize, StaticModelIsMovedAndScaledToTheWantedHeight) {
    Model m = box_model();
    normalize_model(m, 1.9f);
    expect_vec3(m.mesh.vertices[0].position, {-0.5f, 0, -1});
    expect_vec3(m.mesh.vertices[1].position, {0.5f, 1.9f, 1});
    expect_vec3(m.mesh.vertices[2].position, {0, 0.5f, 0});
    expect_vec3(m.bounds_min, {-0.5f, 0, -1});
    expect_vec3(m.bounds_max, {0.5f, 1.9f, 1});
    // Fitting again changes nothing.
    normalize_model(m, 1.9f);
    expect_vec3(m.mesh.vertices[1].position, {0.5f, 1.9f, 1});
}

TEST(Normalize, FlatModelIsLeftAlone) {
    Model m = box_model();
    // Only the bounds are flattened; the vertices still span 3.8. A height of 0 gives no factor to
    // scale by, so the model must stay as it is.
    m.bounds_max.y = m.bounds_min.y;
    normalize_model(m, 2);
    expect_vec3(m.mesh.vertices[1].position, {3, 4.8f, 3});
    expect_vec3(m.bounds_min, {1, 1, -1});
}

TEST(Normalize, RiggedModelKeepsItsVerticesAndFitsThroughTheRoot) {
    Model m = box_model();
    m.skeleton = Skeleton{};
    Skeleton& sk = *m.skeleton;
    sk.parents = {-1};
    sk.order = {0};
    sk.rest_pose.resize(1);
    sk.joints = {0};
    sk.inverse_binds = {glm::mat4(1.0f)};
    sk.root = glm::translate(glm::mat4(1.0f), glm::vec3(0, 0, 0));
    for (auto& v : m.mesh.vertices) v.weights = {1, 0, 0, 0};
    normalize_model(m, 1.9f);
    expect_vec3(m.mesh.vertices[1].position, {3, 4.8f, 3});
    expect_vec3(m.bounds_max, {0.5f, 1.9f, 1});
    std::vector<glm::mat4> palette;
    sk.joint_matrices(sk.rest_pose, palette);
    // Bind and rest pose add nothing here, so the palette's one matrix is the root: ((3, 4.8, 3) -
    // (2, 1, 1)) * 0.5 = (0.5, 1.9, 1).
    expect_vec3(skinned_position(m.mesh.vertices[1], palette), {0.5f, 1.9f, 1});
    expect_vec3(skinned_position(m.mesh.vertices[0], palette), {-0.5f, 0, -1});
}

// Drawn without its skeleton, a rigged model keeps its pose and fit in its
// vertices and leaves nothing for a palette to move.
TEST(Normalize, BakingPutsThePoseAndTheFitIntoTheVertices) {
    Model m = box_model();
    m.skeleton = Skeleton{};
    Skeleton& sk = *m.skeleton;
    sk.parents = {-1, 0};
    sk.order = {0, 1};
    sk.rest_pose.resize(2);
    // Rest (10) and idle (11) differ so that the wrong pose shows: baking the rest pose would put
    // vertex 0 at y = (1 + 10 - 12) * 0.5 = -0.5 instead of 0.
    sk.rest_pose[1].translation = {0, 10, 0};
    sk.joints = {1};
    sk.inverse_binds = {glm::mat4(1.0f)};
    // The measured pose is the idle clip's first frame: the joint 1 higher.
    Clip idle;
    idle.name = "Armature|Idle";
    idle.channels.push_back({1, int32_t(ChannelPath::Translation), false, {0.0f}, {glm::vec4(0, 11, 0, 0)}});
    // The unnamed empty clip comes first, so the idle clip has to be found by its name and not by
    // being clip 0.
    sk.clips = {Clip{}, idle};
    m.idle_clip = idle.name;
    for (auto& v : m.mesh.vertices) {
        v.weights = {1, 0, 0, 0};
        v.normal = {0, 0, 1};
    }
    m.bounds_min += glm::vec3(0, 11, 0);
    m.bounds_max += glm::vec3(0, 11, 0);
    normalize_model(m, 1.9f);
    // The fit must already be in the root for baking to pick it up. Baking also empties the
    // optional, so `sk` dangles from here on.
    bake_skeleton(m);
    EXPECT_FALSE(m.skeleton.has_value());
    expect_vec3(m.mesh.vertices[0].position, {-0.5f, 0, -1});
    expect_vec3(m.mesh.vertices[1].position, {0.5f, 1.9f, 1});
    for (const auto& v : m.mesh.vertices) {
        // With all weights zero, skinned_position returns the stored position whatever the palette
        // holds.
        EXPECT_EQ(v.weights, glm::vec4(0.0f));
        EXPECT_EQ(v.joints, glm::uvec4(0u));
        expect_vec3(v.normal, {0, 0, 1});
    }
    // Without a skeleton nothing changes.
    Model still = box_model();
    bake_skeleton(still);
    expect_vec3(still.mesh.vertices[1].position, {3, 4.8f, 3});
}

TEST(Normalize, SkinnedPosition) {
    // Joint 1 triples and joint 3 moves by 2 along x, so each leaves its own mark on the point (1,
    // 1, 1). If the negative weight below counted, its row would give (3, 3, 3) - (3, 1, 1) = (0,
    // 2, 2).
    std::vector<glm::mat4> palette(5, glm::mat4(1.0f));
    palette[3] = glm::translate(glm::mat4(1.0f), glm::vec3(2, 0, 0));
    palette[1] = glm::scale(glm::mat4(1.0f), glm::vec3(3));
    struct Case {
        const char* name;
        glm::uvec4 joints;
        glm::vec4 weights;
        glm::vec3 expected;
    };
    const Case cases[] = {
        // Half of joint 3, joint 7 past the palette skipped, no renormalising.
        {"out-of-range joint", {3, 7, 0, 0}, {0.5f, 0.5f, 0, 0}, {1.5f, 0.5f, 0.5f}},
        {"all weights zero", {3, 1, 0, 0}, {0, 0, 0, 0}, {1, 1, 1}},
        {"negative weight skipped", {1, 3, 0, 0}, {1, -1, 0, 0}, {3, 3, 3}},
        {"two joints", {1, 3, 0, 0}, {0.5f, 0.5f, 0, 0}, {3, 2, 2}}, // (1.5,1.5,1.5) + (1.5,0.5,0.5)
    };
    for (const Case& c : cases) {
        render::MeshVertex v;
        v.position = {1, 1, 1};
        v.joints = c.joints;
        v.weights = c.weights;
        SCOPED_TRACE(c.name);
        expect_vec3(skinned_position(v, palette), c.expected);
    }
}

} // namespace
} // namespace vh::model
