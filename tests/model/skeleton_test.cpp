/*
 * Checks what the loader makes of skins, nodes and animations. Each test builds a small glTF
 * document in memory, writes it to a temporary folder, loads it back and compares the skeleton,
 * vertices and clips with values worked out by hand. Accessors, meshes and nodes are referred to
 * by the index they got when added, so the order of the building calls decides the numbers in the
 * expectations. A document without any animation loads without a skeleton, which is why even tests
 * that are not about clips add one.
 */
#include <gtest/gtest.h>

#include <cmath>

#include <glm/gtc/matrix_transform.hpp>

#include "model/gltf_fixture.h"
#include "model/model.h"

namespace vh::model {
namespace {

using test::Gltf;
using test::json;
using test::Triangle;
using test::TempDir;

// Sixteen floats in glTF's column-major order, as inverse bind accessors hold them.
const std::vector<float> Identity = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

std::vector<float> scale_matrix(float s) { return {s, 0, 0, 0, 0, s, 0, 0, 0, 0, s, 0, 0, 0, 0, 1}; }

// A triangle mesh skinned to joint slots `joint` (all vertices, weight 1).
int skinned_mesh(Gltf& g, uint16_t joint) {
    // The triangle has three vertices, so joints and weights hold three groups of four. Slots 1 to
    // 3 carry weight 0 and name joint 0. `joint` counts within the skin's joint list and is not a
    // node index.
    int pos = g.floats(Triangle, "VEC3");
    int joints = g.u16({joint, 0, 0, 0, joint, 0, 0, 0, joint, 0, 0, 0}, "VEC4");
    int weights = g.floats({1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0}, "VEC4");
    return g.mesh({{"POSITION", pos}, {"JOINTS_0", joints}, {"WEIGHTS_0", weights}});
}

// One translation channel on `node`.
void add_clip(Gltf& g, const std::string& name, int node, std::vector<float> times, std::vector<float> values,
              const std::string& path = "translation", const std::string& interpolation = "LINEAR") {
    // The accessors are added first because the animation refers to them by index. The output type
    // has to fit the path: four floats for a rotation, one for a morph weight, three for
    // translation and scale. For CUBICSPLINE the caller passes three entries per key.
    int in = g.floats(times, "SCALAR");
    int out = g.floats(values, path == "rotation" ? "VEC4" : path == "weights" ? "SCALAR" : "VEC3");
    g.push("animations", {{"name", name},
                          {"samplers", {{{"input", in}, {"output", out}, {"interpolation", interpolation}}}},
                          {"channels", {{{"sampler", 0}, {"target", {{"node", node}, {"path", path}}}}}}});
}

Model load(const Gltf& g) {
    TempDir dir;
    // The model is fully loaded before `dir` goes out of scope, so the file is there for as long
    // as the loader reads it.
    return load_model_file(g.write(dir / "model.gltf"));
}

TEST(Skeleton, SkinsWithTheSameJointsAndBindsShareOneRange) {
    struct Case {
        const char* name;
        std::vector<float> second_binds;
        size_t joints;
        uint32_t second_base;
    };
    // Scale 1 equals the identity, so the first row's skins agree in joints and binds and share
    // slots 0 and 1. In the second row only the last bind differs, which is enough to give the
    // second skin a range of its own, starting at slot 2.
    const Case cases[] = {
        {"same binds", scale_matrix(1), 2, 0},
        {"different binds", scale_matrix(2), 4, 2},
    };
    for (const Case& c : cases) {
        Gltf g;
        g.node({{"translation", {1, 0, 0}}});
        g.node({{"translation", {0, 1, 0}}});
        std::vector<float> first = Identity;
        first.insert(first.end(), Identity.begin(), Identity.end());
        std::vector<float> second = Identity;
        second.insert(second.end(), c.second_binds.begin(), c.second_binds.end());
        g.push("skins", {{"joints", {0, 1}}, {"inverseBindMatrices", g.floats(first, "MAT4")}});
        g.push("skins", {{"joints", {0, 1}}, {"inverseBindMatrices", g.floats(second, "MAT4")}});
        g.node({{"mesh", skinned_mesh(g, 1)}, {"skin", 0}});
        g.node({{"mesh", skinned_mesh(g, 1)}, {"skin", 1}});
        // What the clip does is irrelevant here; it is needed for the skeleton to be kept at all.
        add_clip(g, "Walk", 0, {0, 1}, {0, 0, 0, 1, 0, 0});
        Model m = load(g);
        ASSERT_TRUE(m.ok) << c.name << ": " << m.error;
        ASSERT_TRUE(m.skeleton) << c.name;
        EXPECT_EQ(m.skeleton->joints.size(), c.joints) << c.name;
        EXPECT_EQ(m.skeleton->inverse_binds.size(), c.joints) << c.name;
        EXPECT_EQ(m.mesh.vertices[0].joints.x, 1u) << c.name;
        // Vertex 3 is the first of the second mesh. Its slot 1 is moved by the base of its skin's
        // range: 1 + 0 = 1 when shared, 1 + 2 = 3 when not.
        EXPECT_EQ(m.mesh.vertices[3].joints.x, 1u + c.second_base) << c.name;
        // Skinned vertices stay in model space.
        EXPECT_EQ(m.mesh.vertices[1].position, glm::vec3(1, 0, 0)) << c.name;
    }
}

TEST(Skeleton, RigidMeshOnABoneGetsAJointOfItsOwn) {
    Gltf g;
    int hand = g.node({{"translation", {0, 2, 0}}});
    // No inverse binds are given, so the hand's bind is the identity.
    g.push("skins", {{"joints", {hand}}});
    g.node({{"mesh", skinned_mesh(g, 0)}, {"skin", 0}});
    int sword = g.node({{"mesh", g.mesh({{"POSITION", g.floats(Triangle, "VEC3")}})}, {"translation", {5, 0, 0}}});
    // Linked afterwards, because the sword's index is known only once it has been added. The sword
    // is file node 2 but becomes skeleton node 1, as file node 1 is left out.
    g.doc["nodes"][hand]["children"] = {sword};
    add_clip(g, "Swing", hand, {0, 1}, {0, 0, 0, 0, 3, 0});
    Model m = load(g);
    ASSERT_TRUE(m.ok) << m.error;
    const Skeleton& sk = *m.skeleton;
    // The hand and the sword, the skeleton's two nodes (the skinned mesh's
    // node is neither a joint nor above one).
    ASSERT_EQ(sk.joints, (std::vector<int32_t>{0, 1}));
    EXPECT_EQ(sk.parents, (std::vector<int32_t>{-1, 0}));
    // A rigid mesh is stored in its node's own space, so its joint has nothing to undo.
    EXPECT_EQ(sk.inverse_binds[1], glm::mat4(1.0f));
    ASSERT_EQ(m.mesh.vertices.size(), 6u);
    // The hand is the first root, so its child's triangle comes first.
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(m.mesh.vertices[i].joints, glm::uvec4(1u)) << i;
        EXPECT_EQ(m.mesh.vertices[i].weights, glm::vec4(1, 0, 0, 0)) << i;
    }
    EXPECT_EQ(m.mesh.vertices[1].position, glm::vec3(1, 0, 0)); // placed by its joint, not its node
    EXPECT_EQ(m.mesh.vertices[3].joints, glm::uvec4(0u));
    // The rest pose puts the sword at hand (0,2,0) + (5,0,0).
    std::vector<glm::mat4> palette;
    sk.joint_matrices(sk.rest_pose, palette);
    // The vertex (1, 0, 0) lands at (1 + 5 + 0, 0 + 0 + 2, 0) = (6, 2, 0), which shows that both
    // the parent's and the node's own translation reach it exactly once.
    glm::vec4 tip = palette[1] * glm::vec4(1, 0, 0, 1);
    EXPECT_EQ(glm::vec3(tip), glm::vec3(6, 2, 0));
}

TEST(Skeleton, JointNumbersPastTheSkinAndShortInverseBindsAreMadeSafe) {
    Gltf g;
    for (int i = 0; i < 3; ++i) g.node(json::object());
    // One matrix for three joints: the first keeps its scale of 2 and the other two are filled up
    // with the identity.
    g.push("skins", {{"joints", {0, 1, 2}}, {"inverseBindMatrices", g.floats(scale_matrix(2), "MAT4")}});
    int pos = g.floats(Triangle, "VEC3");
    // One group per vertex against a skin of three joints: the first mixes a valid slot with an
    // invalid one, the second names joint 1 four times, and the third has no valid slot at all.
    int joints = g.u16({2, 5, 0, 0, 1, 1, 1, 1, 9, 9, 9, 9}, "VEC4");
    int weights = g.floats({0.5f, 0.5f, 0, 0, 0.25f, 0.25f, 0.25f, 0.25f, 1, 0, 0, 0}, "VEC4");
    g.node({{"mesh", g.mesh({{"POSITION", pos}, {"JOINTS_0", joints}, {"WEIGHTS_0", weights}})}, {"skin", 0}});
    add_clip(g, "Walk", 0, {0}, {0, 0, 0});
    Model m = load(g);
    ASSERT_TRUE(m.ok) << m.error;
    const Skeleton& sk = *m.skeleton;
    ASSERT_EQ(sk.inverse_binds.size(), 3u);
    EXPECT_EQ(sk.inverse_binds[0], glm::scale(glm::mat4(1.0f), glm::vec3(2)));
    EXPECT_EQ(sk.inverse_binds[1], glm::mat4(1.0f));
    EXPECT_EQ(sk.inverse_binds[2], glm::mat4(1.0f));
    // The slot on joint 5 is dropped and the rest renormalised; a vertex
    // left without a usable joint follows the skin's first one.
    EXPECT_EQ(m.mesh.vertices[0].joints.x, 2u);
    EXPECT_EQ(m.mesh.vertices[0].weights, glm::vec4(1, 0, 0, 0));
    // Repeated joints are not merged: four quarters on joint 1 already add up to 1 and stay as
    // they are.
    EXPECT_EQ(m.mesh.vertices[1].weights, glm::vec4(0.25f));
    EXPECT_EQ(m.mesh.vertices[2].joints.x, 0u);
    EXPECT_EQ(m.mesh.vertices[2].weights, glm::vec4(1, 0, 0, 0));
    // This covers slots of weight 0 too, so code that indexes the palette by any slot stays within
    // it.
    for (const auto& v : m.mesh.vertices)
        for (int i = 0; i < 4; ++i) EXPECT_LT(v.joints[i], sk.joints.size());
}

// Weights that do not add up to 1 would apply the fit in the skeleton's root
// as often as they add up; they are scaled to sum to 1 on load.
TEST(Skeleton, WeightsAreNormalisedToSumToOne) {
    struct Case {
        const char* name;
        std::vector<uint16_t> joints;
        std::vector<float> weights;
        glm::uvec4 want_joints;
        glm::vec4 want_weights;
    };
    // The weights are divided by their sum, as in 0.2 / 0.8 = 0.25. In the last row -1 and NaN
    // drop out, 0.5 / 0.5 = 1 remains on joint 2, and the emptied slots name joint 0. With no
    // weight at all, the vertex follows the joint in its first slot, here 3, with full weight.
    const Case cases[] = {
        {"summing to 2", {1, 2, 0, 0}, {1, 1, 0, 0}, {1, 2, 0, 0}, {0.5f, 0.5f, 0, 0}},
        {"summing to 0.8", {0, 1, 2, 3}, {0.2f, 0.2f, 0.2f, 0.2f}, {0, 1, 2, 3}, glm::vec4(0.25f)},
        {"summing to 1.76", {3, 0, 0, 0}, {1.76f, 0, 0, 0}, {3, 0, 0, 0}, {1, 0, 0, 0}},
        {"all zero", {3, 1, 0, 0}, {0, 0, 0, 0}, {3, 3, 3, 3}, {1, 0, 0, 0}},
        {"negative and NaN count as zero", {1, 2, 3, 0}, {-1, 0.5f, NAN, 0}, {0, 2, 0, 0}, {0, 1, 0, 0}},
    };
    for (const Case& c : cases) {
        Gltf g;
        for (int i = 0; i < 4; ++i) g.node({{"translation", {i, 0, 0}}});
        g.push("skins", {{"joints", {0, 1, 2, 3}}});
        std::vector<uint16_t> joints;
        std::vector<float> weights;
        // All three vertices get the same four slots, so one expectation serves for the whole
        // mesh.
        for (int v = 0; v < 3; ++v) {
            joints.insert(joints.end(), c.joints.begin(), c.joints.end());
            weights.insert(weights.end(), c.weights.begin(), c.weights.end());
        }
        int mesh = g.mesh({{"POSITION", g.floats(Triangle, "VEC3")},
                           {"JOINTS_0", g.u16(joints, "VEC4")},
                           {"WEIGHTS_0", g.floats(weights, "VEC4")}});
        g.node({{"mesh", mesh}, {"skin", 0}});
        add_clip(g, "Walk", 0, {0}, {0, 0, 0});
        Model m = load(g);
        ASSERT_TRUE(m.ok) << c.name << ": " << m.error;
        for (const auto& v : m.mesh.vertices) {
            EXPECT_EQ(v.joints, c.want_joints) << c.name;
            // The division may round, so weights are compared with a tolerance while joints must
            // match exactly.
            for (int i = 0; i < 4; ++i) EXPECT_NEAR(v.weights[i], c.want_weights[i], 1e-6f) << c.name;
        }
    }
}

TEST(Skeleton, ParentsComeBeforeChildrenWhateverTheFileOrder) {
    Gltf g;
    g.node({{"translation", {0, 0, 1}}});                // 0, child of 2
    g.node({{"children", {3}}});                          // 1, root
    g.node({{"children", {0}}, {"scale", {2, 2, 2}}});    // 2, root
    g.node({{"mesh", skinned_mesh(g, 0)}, {"skin", 0}}); // 3, child of 1
    g.push("skins", {{"joints", {0}}});
    add_clip(g, "Walk", 0, {0}, {0, 0, 1});
    Model m = load(g);
    ASSERT_TRUE(m.ok) << m.error;
    const Skeleton& sk = *m.skeleton;
    // Kept: the joint (file node 0) and its parent (file node 2), in file
    // order; nodes 1 and 3 pose nothing.
    EXPECT_EQ(sk.parents, (std::vector<int32_t>{1, -1}));
    // Here the child has the lower index, so walking the nodes by index would reach it before its
    // parent's matrix is known. `order` lists the parent, node 1, first.
    EXPECT_EQ(sk.order, (std::vector<int32_t>{1, 0}));
    ASSERT_EQ(sk.rest_pose.size(), 2u);
    EXPECT_EQ(sk.rest_pose[0].translation, glm::vec3(0, 0, 1));
    EXPECT_EQ(sk.rest_pose[1].scale, glm::vec3(2));
    std::vector<glm::mat4> palette;
    sk.joint_matrices(sk.rest_pose, palette);
    // The joint's own offset (0, 0, 1) is doubled by its parent's scale, giving (0, 0, 2). Without
    // the parent it would stay at z = 1.
    EXPECT_EQ(glm::vec3(palette[0] * glm::vec4(0, 0, 0, 1)), glm::vec3(0, 0, 2));
}

TEST(Skeleton, NodeMatrixIsSplitIntoTranslationRotationAndScale) {
    Gltf g;
    // Scale 2 and a quarter turn about y: columns (0,0,-2), (0,2,0), (2,0,0); translation (1,2,3).
    g.node({{"matrix", {0, 0, -2, 0, 0, 2, 0, 0, 2, 0, 0, 0, 1, 2, 3, 1}}});
    g.push("skins", {{"joints", {0}}});
    g.node({{"mesh", skinned_mesh(g, 0)}, {"skin", 0}});
    add_clip(g, "Walk", 0, {0}, {1, 2, 3});
    Model m = load(g);
    ASSERT_TRUE(m.ok) << m.error;
    const Trs& t = m.skeleton->rest_pose[0];
    EXPECT_NEAR(t.translation.x, 1, 1e-6f);
    EXPECT_NEAR(t.translation.z, 3, 1e-6f);
    // Each scale is the length of a matrix column, for example |(0, 0, -2)| = 2.
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(t.scale[i], 2, 1e-6f);
    // A quarter turn about y is the quaternion (0, sin 45°, 0, cos 45°), and both values are the
    // square root of 0.5. Its negation would be the same turn, but the test expects the form with
    // positive w.
    const float h = std::sqrt(0.5f);
    EXPECT_NEAR(t.rotation.x, 0, 1e-6f);
    EXPECT_NEAR(t.rotation.y, h, 1e-6f);
    EXPECT_NEAR(t.rotation.z, 0, 1e-6f);
    EXPECT_NEAR(t.rotation.w, h, 1e-6f);
}

TEST(Skeleton, ClipChannels) {
    Gltf g;
    g.node(json::object());
    g.push("skins", {{"joints", {0}}});
    g.node({{"mesh", skinned_mesh(g, 0)}, {"skin", 0}});
    // Cubic spline, three keys of (in-tangent, value, out-tangent).
    add_clip(g, "Cubic", 0, {0, 1, 3},
             {9, 9, 9, 1, 0, 0, 9, 9, 9, 9, 9, 9, 2, 0, 0, 9, 9, 9, 9, 9, 9, 3, 0, 0, 9, 9, 9}, "translation",
             "CUBICSPLINE");
    add_clip(g, "Step", 0, {0, 0.5f}, {0, 0, 0, 1, 1, 1}, "scale", "STEP");
    add_clip(g, "Turn", 0, {0, 2}, {0, 0, 0, 1, 0, 1, 0, 0}, "rotation");
    // Morph weights animate a mesh rather than a joint's transform, so this channel has no place
    // in a skeleton's clip.
    add_clip(g, "Morph", 0, {0, 4}, {0, 1}, "weights");
    // An animation with neither samplers nor channels must still take its place in the list, so
    // that clip indices and names stay in step.
    g.push("animations", {{"name", "Empty"}});
    Model m = load(g);
    ASSERT_TRUE(m.ok) << m.error;
    const auto& clips = m.skeleton->clips;
    ASSERT_EQ(clips.size(), 5u);
    EXPECT_EQ(m.clip_names, (std::vector<std::string>{"Cubic", "Step", "Turn", "Morph", "Empty"}));

    ASSERT_EQ(clips[0].channels.size(), 1u);
    const Channel& cubic = clips[0].channels[0];
    EXPECT_FALSE(cubic.step);
    EXPECT_EQ(cubic.path, int32_t(ChannelPath::Translation));
    EXPECT_EQ(cubic.times, (std::vector<float>{0, 1, 3}));
    // Only the middle entry of each triple is kept. The tangents are all 9, so picking a wrong
    // entry would show at once. The keys are then no longer a spline, and `step` is false for
    // them.
    EXPECT_EQ(cubic.values, (std::vector<glm::vec4>{{1, 0, 0, 0}, {2, 0, 0, 0}, {3, 0, 0, 0}}));
    EXPECT_EQ(clips[0].duration, 3.0f);

    ASSERT_EQ(clips[1].channels.size(), 1u);
    EXPECT_TRUE(clips[1].channels[0].step);
    EXPECT_EQ(clips[1].channels[0].path, int32_t(ChannelPath::Scale));
    EXPECT_EQ(clips[1].duration, 0.5f);

    ASSERT_EQ(clips[2].channels.size(), 1u);
    // Quaternions keep the file's x, y, z, w order, so the second key is a half turn about y.
    EXPECT_EQ(clips[2].channels[0].values[1], glm::vec4(0, 1, 0, 0));

    // Morph weights are not kept; the clip still exists, empty.
    EXPECT_TRUE(clips[3].channels.empty());
    // The keys run to 4, but a morph channel does not count towards the duration, unlike a channel
    // on a node that is left out of the skeleton.
    EXPECT_EQ(clips[3].duration, 0.0f);
    EXPECT_TRUE(clips[4].channels.empty());
}

// A node that is neither a joint nor above one is left out of the
// skeleton with its channels; their keys still time the clip, which loops
// as long as before.
TEST(Skeleton, NodesThatPoseNothingAreLeftOutButStillTimeTheirClips) {
    Gltf g;
    g.node({{"translation", {0, 1, 0}}});  // 0, the joint
    g.node(json::object());                // 1, moved by the clip only
    g.push("skins", {{"joints", {0}}});
    g.node({{"mesh", skinned_mesh(g, 0)}, {"skin", 0}});
    // The joint's keys end at 1 and the other node's at 3. Both samplers share one output, so only
    // the times tell them apart.
    const int short_keys = g.floats({0, 1}, "SCALAR"), long_keys = g.floats({0, 3}, "SCALAR");
    const int moves = g.floats({0, 0, 0, 0, 2, 0}, "VEC3");
    g.push("animations",
           {{"name", "Walk"},
            {"samplers", {{{"input", short_keys}, {"output", moves}}, {{"input", long_keys}, {"output", moves}}}},
            {"channels",
             {{{"sampler", 0}, {"target", {{"node", 0}, {"path", "translation"}}}},
              {{"sampler", 1}, {"target", {{"node", 1}, {"path", "translation"}}}}}}});
    Model m = load(g);
    ASSERT_TRUE(m.ok) << m.error;
    const Skeleton& sk = *m.skeleton;
    EXPECT_EQ(sk.parents, (std::vector<int32_t>{-1}));
    ASSERT_EQ(sk.clips.size(), 1u);
    ASSERT_EQ(sk.clips[0].channels.size(), 1u);
    // The surviving channel is the joint's, yet the duration of 3 comes from the dropped one.
    // Timing the clip by its kept channels alone would give 1.
    EXPECT_EQ(sk.clips[0].channels[0].node, 0);
    EXPECT_EQ(sk.clips[0].duration, 3.0f);
}

TEST(Skeleton, IdleClipChoiceAndBoundsInItsFirstFrame) {
    // Clip i lifts the joint to y = 10 + i at time 0; the rest pose leaves
    // the triangle between y = 0 and 1.
    struct Case {
        std::vector<std::string> clips;
        std::string idle;
        float bottom;
    };
    // The rows fix how names are matched: a prefix ending in "|" does not hide "Idle", a name
    // ending in "_Idle" wins over an earlier one starting with "Idle_", and lower-case "idle" does
    // not count. Without an idle clip the bounds come from the rest pose, and without any clip
    // there is no skeleton either.
    const Case cases[] = {
        {{"Armature|Idle", "Idle_Neutral"}, "Armature|Idle", 10},
        {{"Idle_Neutral", "Flying_Idle"}, "Flying_Idle", 11},
        {{"Walk", "Idle_Long"}, "Idle_Long", 11},
        {{"idle", "Walk"}, "", 0},
        {{}, "", 0},
    };
    for (const Case& c : cases) {
        Gltf g;
        g.node(json::object());
        g.push("skins", {{"joints", {0}}});
        g.node({{"mesh", skinned_mesh(g, 0)}, {"skin", 0}});
        // Each clip starts at a height of its own, so the bounds reveal which one was measured:
        // clip 1 gives 10 + 1 = 11. The second key at 50 would show up if any later moment were
        // included.
        for (size_t i = 0; i < c.clips.size(); ++i)
            add_clip(g, c.clips[i], 0, {0, 1}, {0, 10.0f + float(i), 0, 0, 50, 0});
        Model m = load(g);
        ASSERT_TRUE(m.ok) << m.error;
        EXPECT_EQ(m.idle_clip, c.idle);
        EXPECT_EQ(m.skeleton.has_value(), !c.clips.empty());
        EXPECT_FLOAT_EQ(m.bounds_min.y, c.bottom) << c.idle;
        // The triangle is 1 tall and the clip only moves it, so the top is the bottom plus 1 and x
        // still ends at 1.
        EXPECT_FLOAT_EQ(m.bounds_max.y, c.bottom + 1) << c.idle;
        EXPECT_FLOAT_EQ(m.bounds_max.x, 1) << c.idle;
    }
}

} // namespace
} // namespace vh::model
