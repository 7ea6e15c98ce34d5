#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

#include "model/animator.h"
#include "model/model.h"
#include "model/normalize.h"

namespace vh::model {
namespace {

const std::filesystem::path ModelsDir = VH_MODEL_TESTDATA;

struct Expected {
    const char* file;
    size_t joints; // skins' ranges plus one per rigid mesh node
    size_t nodes;  // posed: the joints' nodes and those above them
    std::vector<std::string> clips;
    const char* idle;
    size_t textures;
};

const Expected ExpectedModels[] = {
    // Its 24 joints and one node above them; its two other nodes pose nothing.
    {"Fox.glb", 24, 25, {"Run", "Survey", "Walk"}, "", 1},
    // Both skins list the same 43 joints with the same binds: one range,
    // plus 12 meshes hanging rigidly on nodes; two nodes above them, and 17
    // that pose nothing.
    {"RobotExpressive.glb",
     43 + 12,
     57,
     {"Dance", "Death", "Idle", "Jump", "No", "Punch", "Running", "Sitting", "Standing", "ThumbsUp", "Walking",
      "WalkJump", "Wave", "Yes", "HeadSpin"},
     "Idle",
     0},
};

bool finite(const glm::mat4& m) {
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r)
            if (!std::isfinite(m[c][r])) return false;
    return true;
}

class RealModels : public ::testing::TestWithParam<Expected> {
protected:
    void SetUp() override {
        ASSERT_TRUE(std::filesystem::exists(ModelsDir / GetParam().file))
            << GetParam().file << " missing from " << ModelsDir.string();
    }
};

TEST_P(RealModels, LoadsWithItsJointsAndClips) {
    const Expected& e = GetParam();
    Model m = load_model_file(ModelsDir / e.file);
    ASSERT_TRUE(m.ok) << m.error;
    ASSERT_TRUE(m.skeleton);
    EXPECT_EQ(m.skeleton->joints.size(), e.joints);
    EXPECT_EQ(m.skeleton->inverse_binds.size(), e.joints);
    EXPECT_EQ(m.skeleton->parents.size(), e.nodes);
    EXPECT_EQ(m.clip_names, e.clips);
    EXPECT_EQ(m.skeleton->clips.size(), e.clips.size());
    EXPECT_EQ(m.idle_clip, e.idle);
    EXPECT_EQ(m.mesh.textures.size(), e.textures);
    for (const auto& chain : m.mesh.textures) {
        ASSERT_FALSE(chain.empty());
        EXPECT_LE(chain.front().width, 1024);
        EXPECT_EQ(chain.back().width, 1);
        EXPECT_EQ(chain.back().height, 1);
    }
    EXPECT_EQ(m.mesh.indices.size() % 3, 0u);
    for (uint32_t i : m.mesh.indices) ASSERT_LT(i, m.mesh.vertices.size());
    for (const auto& v : m.mesh.vertices)
        for (int k = 0; k < 4; ++k) {
            if (v.weights[k] != 0.0f) {
                ASSERT_LT(v.joints[k], e.joints);
            }
        }
    EXPECT_LT(m.bounds_min.y, m.bounds_max.y);
}

TEST_P(RealModels, EveryClipGivesFinitePalettesAndTheFitHoldsWhileAnimated) {
    const Expected& e = GetParam();
    Model m = load_model_file(ModelsDir / e.file);
    ASSERT_TRUE(m.ok) << m.error;
    normalize_model(m, 1.9f);
    EXPECT_NEAR(m.bounds_min.y, 0.0f, 1e-4f);
    EXPECT_NEAR(m.bounds_max.y, 1.9f, 1e-4f);
    const Skeleton& sk = *m.skeleton;
    Animator animator;
    Pose pose;
    std::vector<glm::mat4> palette;
    for (int32_t clip = 0; clip < int32_t(sk.clips.size()); ++clip) {
        animator.play(clip, true, 0.2f);
        for (int frame = 0; frame < 12; ++frame) {
            animator.advance(sk.clips[size_t(clip)].duration / 10.0f + 0.01f);
            animator.evaluate(sk, pose);
            sk.joint_matrices(pose, palette);
            ASSERT_EQ(palette.size(), e.joints);
            for (const glm::mat4& j : palette) ASSERT_TRUE(finite(j)) << sk.clips[size_t(clip)].name;
        }
    }
    // In its idle (or rest) pose the fitted model spans the wanted height.
    Pose rest = sk.rest_pose;
    int32_t idle = find_clip(sk.clips, {e.idle});
    if (idle >= 0) sk.clips[size_t(idle)].sample(0, false, rest);
    sk.joint_matrices(rest, palette);
    float low = 1e9f, high = -1e9f;
    for (const auto& v : m.mesh.vertices) {
        glm::vec3 p = skinned_position(v, palette);
        low = std::min(low, p.y);
        high = std::max(high, p.y);
    }
    EXPECT_NEAR(low, 0.0f, 1e-3f);
    EXPECT_NEAR(high, 1.9f, 1e-3f);
}

// The fit lives in the skeleton's root, which multiplies every joint
// matrix: each vertex must end up exactly where the fit applied once to its
// unfitted position puts it (weights that add up to more than 1 would apply
// it that many times).
TEST_P(RealModels, TheFitAppliesOnceToEveryVertex) {
    Model m = load_model_file(ModelsDir / GetParam().file);
    ASSERT_TRUE(m.ok) << m.error;
    const Skeleton& sk = *m.skeleton;
    Pose pose = sk.rest_pose;
    int32_t idle = find_clip(sk.clips, {GetParam().idle});
    if (idle >= 0) sk.clips[size_t(idle)].sample(0, false, pose);
    std::vector<glm::mat4> palette;
    sk.joint_matrices(pose, palette);
    std::vector<glm::vec3> unfitted;
    for (const auto& v : m.mesh.vertices) unfitted.push_back(skinned_position(v, palette));
    const glm::vec3 lo = m.bounds_min, hi = m.bounds_max;
    const float k = 1.9f / (hi.y - lo.y);
    const glm::vec3 shift((lo.x + hi.x) / 2, lo.y, (lo.z + hi.z) / 2);

    normalize_model(m, 1.9f);
    sk.joint_matrices(pose, palette);
    size_t off = 0;
    float worst = 0.0f;
    for (size_t i = 0; i < m.mesh.vertices.size(); ++i) {
        const glm::vec3 want = (unfitted[i] - shift) * k;
        const float error = glm::length(skinned_position(m.mesh.vertices[i], palette) - want);
        worst = std::max(worst, error);
        if (error > 1e-4f) ++off;
    }
    EXPECT_EQ(off, 0u) << "of " << m.mesh.vertices.size() << " vertices, worst by " << worst;
}

INSTANTIATE_TEST_SUITE_P(Files, RealModels, ::testing::ValuesIn(ExpectedModels),
                         [](const auto& info) {
                             std::string name = info.param.file;
                             return name.substr(0, name.find('.'));
                         });

} // namespace
} // namespace vh::model
