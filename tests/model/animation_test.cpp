/*
 * Checks the keyframe path from a single channel up to a skinned vertex, on small hand-built data
 * whose answers can be worked out on paper. A channel gives a value at a time, a clip writes its
 * channels' values into a pose, and the animator blends the poses of an outgoing and an incoming
 * clip. A skeleton then turns a pose into the joint matrices that move a vertex. Animator tests
 * depend on call order: play picks the clip, advance moves the clocks, and evaluate only then
 * gives the pose for that moment.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>

#include <glm/gtc/matrix_transform.hpp>

#include "model/animator.h"
#include "model/normalize.h"
#include "model/skeleton.h"

namespace vh::model {
namespace {

constexpr float Tolerance = 1e-5f;

// Targets node 0 unless the caller changes it afterwards. Nothing here checks that times and
// values have equal lengths, so a test has to pass them matched.
Channel channel(ChannelPath path, std::vector<float> times, std::vector<glm::vec4> values, bool step = false) {
    Channel c;
    c.node = 0;
    c.path = static_cast<int32_t>(path);
    c.step = step;
    c.times = std::move(times);
    c.values = std::move(values);
    return c;
}

glm::quat about_z(float degrees) { return glm::angleAxis(glm::radians(degrees), glm::vec3(0, 0, 1)); }
// Rotation keys hold w last, while the glm::quat constructor takes w first. The identity is
// therefore {0, 0, 0, 1} as a key but glm::quat(1, 0, 0, 0) in an expectation.
glm::vec4 as_vec4(glm::quat q) { return {q.x, q.y, q.z, q.w}; }

// One node whose x translation is keyed by each clip.
Skeleton one_node(std::vector<Clip> clips, float rest_x = 0) {
    Skeleton sk;
    sk.parents = {-1};
    sk.order = {0};
    sk.rest_pose.resize(1);
    // A rest position unlike the clips' values lets a test tell the rest pose from a sampled clip.
    sk.rest_pose[0].translation.x = rest_x;
    sk.joints = {0};
    sk.inverse_binds = {glm::mat4(1.0f)};
    sk.clips = std::move(clips);
    return sk;
}

// Two equal keys give x at any time, so in a cross-fade the result depends on the blend weight
// alone and not on where the clip's clock stands.
Clip constant_x(const std::string& name, float x) {
    Clip c;
    c.name = name;
    c.duration = 1;
    c.channels.push_back(channel(ChannelPath::Translation, {0, 1}, {{x, 0, 0, 0}, {x, 0, 0, 0}}));
    return c;
}

TEST(Animation, ChannelSampling) {
    Channel linear = channel(ChannelPath::Translation, {1, 2}, {{0, 0, 0, 0}, {10, 20, 30, 0}});
    Channel step = linear;
    step.step = true;
    struct Case {
        float t;
        glm::vec4 linear, step;
    };
    // At 1.25 the linear channel is a quarter of the way from the key at 1 to the key at 2, so 10,
    // 20, 30 become 2.5, 5, 7.5. The stepped one holds the first key until 2.0 is reached.
    const Case cases[] = {
        {0.5f, {0, 0, 0, 0}, {0, 0, 0, 0}},    // before the first key
        {1.0f, {0, 0, 0, 0}, {0, 0, 0, 0}},
        {1.25f, {2.5f, 5, 7.5f, 0}, {0, 0, 0, 0}},
        {1.5f, {5, 10, 15, 0}, {0, 0, 0, 0}},
        {2.0f, {10, 20, 30, 0}, {10, 20, 30, 0}},
        {3.0f, {10, 20, 30, 0}, {10, 20, 30, 0}}, // no extrapolation
    };
    for (const Case& c : cases) {
        EXPECT_EQ(sample_channel(linear, c.t), c.linear) << c.t;
        EXPECT_EQ(sample_channel(step, c.t), c.step) << c.t;
    }
    // Keys at the same time: no division by zero, the earlier value.
    Channel same = channel(ChannelPath::Translation, {0, 1, 1, 2}, {{0, 0, 0, 0}, {1, 0, 0, 0}, {5, 0, 0, 0}, {7, 0, 0, 0}});
    // The segment after the doubled time starts from the second of the two keys: halfway from 5 to
    // 7 is 6. Starting from the first would give 4.
    EXPECT_EQ(sample_channel(same, 1.5f), glm::vec4(6, 0, 0, 0));
    EXPECT_EQ(sample_channel(Channel{}, 1.0f), glm::vec4(0.0f));
    // Times a file got wrong, or a NaN clock, stay inside the keys.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    Channel broken = channel(ChannelPath::Translation, {1, nan}, {{3, 0, 0, 0}, {4, 0, 0, 0}});
    EXPECT_EQ(sample_channel(broken, 1.5f), glm::vec4(3, 0, 0, 0));
    // The results are dropped on purpose: with a NaN time these two calls only have to return,
    // once with two keys and once with a single one.
    sample_channel(linear, nan);
    sample_channel(channel(ChannelPath::Translation, {1}, {{3, 0, 0, 0}}), nan);
}

TEST(Animation, RotationKeysBlendAlongTheShortArc) {
    // The second key is the negated quaternion of a 10-degree turn: the same
    // rotation, on the other side of the sphere.
    Channel c = channel(ChannelPath::Rotation, {0, 1}, {as_vec4(about_z(0)), -as_vec4(about_z(10))});
    glm::vec4 half = sample_channel(c, 0.5f);
    glm::vec4 expected = as_vec4(about_z(5));
    // q and -q are the same rotation, so only the size of the dot product counts. Blending the raw
    // keys without flipping a sign would nearly cancel them and leave a turn of about 175 degrees
    // the other way.
    EXPECT_NEAR(std::abs(glm::dot(half, expected)), 1.0f, Tolerance);
    EXPECT_NEAR(glm::length(half), 1.0f, Tolerance);

    glm::quat same = nlerp(about_z(30), about_z(30), 0.7f);
    EXPECT_NEAR(std::abs(glm::dot(same, about_z(30))), 1.0f, Tolerance);
    // Opposite halves cancel: identity rather than NaN.
    glm::quat zero = nlerp(glm::quat(1, 0, 0, 0), glm::quat(1, 0, 0, 0) * -1.0f, 0.5f);
    EXPECT_EQ(zero, glm::quat(1, 0, 0, 0));
}

TEST(Animation, ClipTimeWrapsOrHolds) {
    Clip clip;
    clip.duration = 2;
    clip.channels.push_back(channel(ChannelPath::Translation, {0, 2}, {{0, 0, 0, 0}, {2, 0, 0, 0}}));
    struct Case {
        float time;
        bool loop;
        float x;
    };
    // The key values equal their times, so x shows the clip time actually used. With a duration of
    // 2, looping takes 5 to 1 and -0.5 to 1.5, while playing once holds 5 at 2 and -1 at 0.
    for (Case c : {Case{5, true, 1}, Case{-0.5f, true, 1.5f}, Case{5, false, 2}, Case{-1, false, 0}, Case{0.5f, true, 0.5f}}) {
        Pose pose(1);
        clip.sample(c.time, c.loop, pose);
        EXPECT_NEAR(pose[0].translation.x, c.x, Tolerance) << c.time << (c.loop ? " looping" : " once");
    }
}

TEST(Animation, ClipWritesOnlyItsOwnChannelsAndNormalisesRotations) {
    Clip clip;
    clip.channels.push_back(channel(ChannelPath::Rotation, {0}, {{0, 0, 0, 2}}));
    clip.channels.push_back(channel(ChannelPath::Scale, {0}, {{3, 3, 3, 0}}));
    clip.channels.push_back(channel(ChannelPath::Scale, {0}, {{4, 4, 4, 0}})); // later one wins
    Channel far = channel(ChannelPath::Translation, {0}, {{1, 1, 1, 0}});
    far.node = 7; // outside the pose: ignored
    clip.channels.push_back(far);
    Pose pose(2);
    pose[0].translation = {9, 9, 9};
    clip.sample(0, true, pose);
    EXPECT_EQ(pose[0].rotation, glm::quat(1, 0, 0, 0));
    EXPECT_EQ(pose[0].scale, glm::vec3(4));
    EXPECT_EQ(pose[0].translation, glm::vec3(9)); // no channel: kept
    EXPECT_EQ(pose[1].translation, glm::vec3(0));

    Clip zero;
    // A quaternion of length zero cannot be normalised by dividing; the expected result is the
    // identity.
    zero.channels.push_back(channel(ChannelPath::Rotation, {0}, {{0, 0, 0, 0}}));
    zero.sample(0, true, pose);
    EXPECT_EQ(pose[0].rotation, glm::quat(1, 0, 0, 0));
}

TEST(Animation, FindClip) {
    std::vector<Clip> clips(4);
    clips[0].name = "Punch";
    clips[1].name = "Rig|Sword_Slash";
    clips[2].name = "A|B|Idle";
    clips[3].name = "Idle";
    struct Case {
        std::vector<std::string_view> candidates;
        int32_t expected;
    };
    // Candidates are tried in order of preference, each against the whole list, so "Sword_Slash"
    // at index 1 beats "Punch" at index 0 when it is named first.
    const Case cases[] = {
        {{"Sword_Slash", "Punch"}, 1},   // an earlier candidate wins
        {{"Punch", "Sword_Slash"}, 0},
        {{"Idle"}, 2},                   // the first clip with that key
        {{"sword_slash"}, -1},           // case-sensitive
        {{"Slash"}, -1},                 // whole key only
        {{"Rig|Sword_Slash"}, -1},       // compared after the last '|'
        {{"Sword_Slash "}, -1},
        {{}, -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(find_clip(clips, std::span<const std::string_view>(c.candidates)), c.expected)
            << (c.candidates.empty() ? "none" : c.candidates[0]);
    EXPECT_EQ(find_clip(clips, {"Kick", "Punch"}), 0);
    EXPECT_EQ(find_clip({}, {"Punch"}), -1);
}

TEST(Animation, PlayKeepsARunningClipAndSwitchesToANewOne) {
    Animator a;
    EXPECT_EQ(a.current.clip, -1);
    a.play(2, true, 0.3f);
    // Set after play, because starting a new clip puts the speed back to 1.
    a.current.speed = 2;
    a.advance(0.1f);
    a.play(2, false, 0.5f); // the same clip: only the loop flag changes
    // Speed scales the clip's clock but not the fade's: 0.1 at speed 2 moves the clip by 0.2 and
    // fade_elapsed by 0.1.
    EXPECT_FLOAT_EQ(a.current.time, 0.2f);
    EXPECT_FALSE(a.current.loop);
    EXPECT_FLOAT_EQ(a.current.speed, 2);
    EXPECT_FLOAT_EQ(a.fade, 0.3f);
    EXPECT_FLOAT_EQ(a.fade_elapsed, 0.1f);

    a.play(3, true, 0);
    EXPECT_EQ(a.previous.clip, 2);
    EXPECT_FLOAT_EQ(a.previous.time, 0.2f);
    EXPECT_EQ(a.current.clip, 3);
    EXPECT_FLOAT_EQ(a.current.time, 0);
    EXPECT_FLOAT_EQ(a.current.speed, 1);
    EXPECT_FLOAT_EQ(a.fade, 0);
    EXPECT_FLOAT_EQ(a.advance(0.5f), 0.5f);
    // The outgoing clip keeps its own speed and goes on running: 0.2 + 0.5 * 2 = 1.2.
    EXPECT_FLOAT_EQ(a.previous.time, 1.2f);
}

TEST(Animation, CrossFadeIsLinearOverItsLength) {
    Skeleton sk = one_node({constant_x("A", 0), constant_x("B", 10)}, 2);
    Animator a;
    Pose pose;
    a.play(0, true, 0);
    a.evaluate(sk, pose);
    EXPECT_FLOAT_EQ(pose[0].translation.x, 0); // fade 0: at once
    a.advance(1);
    a.play(1, true, 0.3f);
    struct Step {
        float dt, x;
    };
    // The steps add up on one animator: elapsed times 0, 0.15, 0.3 and 1.3 give weights 0, 0.5, 1
    // and 1.
    for (Step s : {Step{0, 0}, Step{0.15f, 5}, Step{0.15f, 10}, Step{1, 10}}) {
        a.advance(s.dt);
        a.evaluate(sk, pose);
        EXPECT_NEAR(pose[0].translation.x, s.x, 1e-4f) << a.fade_elapsed;
    }

    // From nothing, the fade starts at the rest pose.
    Animator fresh;
    fresh.play(1, true, 0.3f);
    fresh.advance(0.15f);
    fresh.evaluate(sk, pose);
    // Halfway from the rest position 2 to clip B's 10.
    EXPECT_NEAR(pose[0].translation.x, 6, 1e-4f);

    // A clip index past the list plays the rest pose.
    Animator none;
    none.play(9, true, 0);
    none.evaluate(sk, pose);
    EXPECT_FLOAT_EQ(pose[0].translation.x, 2);
}

TEST(Animation, BlendPoses) {
    Pose from(3), to(2);
    from[0].translation = {0, 0, 0};
    to[0].translation = {4, 0, 0};
    from[1].scale = glm::vec3(1);
    to[1].scale = glm::vec3(3);
    from[2].translation = {7, 7, 7};
    struct Case {
        float w, x, scale;
    };
    // Weights are held to 0..1, so -1 gives `from` and 2 gives `to`. At 0.25, x goes from 0 to 1
    // and the scale from 1 to 1.5.
    for (Case c : {Case{-1, 0, 1}, Case{0.25f, 1, 1.5f}, Case{2, 4, 3}}) {
        Pose out;
        blend_poses(from, to, c.w, out);
        ASSERT_EQ(out.size(), 3u);
        EXPECT_FLOAT_EQ(out[0].translation.x, c.x) << c.w;
        EXPECT_FLOAT_EQ(out[1].scale.x, c.scale) << c.w;
        // This holds at weight -1 too, where a blend would have given 7: the extra joint of `from`
        // is not carried over.
        EXPECT_EQ(out[2].translation, glm::vec3(0)) << c.w; // beyond `to`: grown as identity
    }
    Pose into = to; // out may be `to` itself
    // The output is also an input here, so growing it to three joints must not lose the values
    // still to be read; halfway from 0 to 4 is 2.
    blend_poses(from, into, 0.5f, into);
    ASSERT_EQ(into.size(), 3u);
    EXPECT_FLOAT_EQ(into[0].translation.x, 2);
}

TEST(Animation, LocalMatrixIsTranslateRotateScale) {
    Trs t;
    t.translation = {1, 0, 0};
    t.rotation = about_z(90);
    t.scale = {2, 1, 1};
    // Scale gives (2,0,0), the turn (0,2,0) and the move (1,2,0). Turning before scaling would
    // leave y at 1.
    glm::vec4 p = t.matrix() * glm::vec4(1, 0, 0, 1);
    EXPECT_NEAR(p.x, 1, Tolerance);
    EXPECT_NEAR(p.y, 2, Tolerance);
    EXPECT_NEAR(p.z, 0, Tolerance);
}

TEST(Animation, JointPaletteChainsParentsAndAppliesRootLast) {
    Skeleton sk;
    // The child has the lower index, so walking the joints by index would reach it before its
    // parent's matrix exists; `order` lists the parent first.
    sk.parents = {1, -1};
    sk.order = {1, 0};
    sk.rest_pose.resize(2);
    sk.rest_pose[1].translation = {1, 0, 0};
    sk.rest_pose[0].translation = {0, 2, 0};
    sk.rest_pose[0].rotation = about_z(90);
    sk.joints = {0, 1};
    sk.inverse_binds = {glm::mat4(1.0f), glm::translate(glm::mat4(1.0f), glm::vec3(-1, 0, 0))};
    std::vector<glm::mat4> palette;
    sk.joint_matrices(sk.rest_pose, palette);
    ASSERT_EQ(palette.size(), 2u);
    // Child: (1,0,0) turns to (0,1,0), then moves by (0,2,0) and (1,0,0).
    glm::vec4 p = palette[0] * glm::vec4(1, 0, 0, 1);
    EXPECT_NEAR(p.x, 1, Tolerance);
    EXPECT_NEAR(p.y, 3, Tolerance);
    // The inverse bind undoes the parent's rest placement.
    EXPECT_EQ(palette[1], glm::mat4(1.0f));

    // A root that doubles everything doubles every skinned position.
    render::MeshVertex v;
    v.position = {1, 0, 0};
    // The full weight lies on palette entry 0, so the skinned position is that one matrix applied
    // to the vertex.
    v.joints = {0, 0, 0, 0};
    v.weights = {1, 0, 0, 0};
    glm::vec3 before = skinned_position(v, palette);
    // The root multiplies from the outside, so it scales the translations as well: (1,3,0) becomes
    // (2,6,0).
    sk.root = glm::scale(glm::mat4(1.0f), glm::vec3(2));
    sk.joint_matrices(sk.rest_pose, palette);
    glm::vec3 after = skinned_position(v, palette);
    EXPECT_NEAR(after.x, 2 * before.x, Tolerance);
    EXPECT_NEAR(after.y, 2 * before.y, Tolerance);
}

} // namespace
} // namespace vh::model
