#pragma once

// A rigged model's node hierarchy, joints and clips, as plain data the
// animation runtime samples every frame.

#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

namespace vh::model {

// A node's local transform.
struct Trs {
    glm::vec3 translation{0.0f};
    glm::quat rotation{1.0f, 0.0f, 0.0f, 0.0f}; // stored x, y, z, w
    glm::vec3 scale{1.0f};

    // translate x rotate x scale.
    glm::mat4 matrix() const;
};

// One Trs per node of the skeleton, indexed as its `parents`.
using Pose = std::vector<Trs>;

enum class ChannelPath : int32_t { Translation = 0, Rotation = 1, Scale = 2 };

struct Channel {
    int32_t node = 0;  // the skeleton's node it drives
    int32_t path = static_cast<int32_t>(ChannelPath::Translation);
    bool step = false; // false: linear (cubic splines play as linear)
    std::vector<float> times;
    std::vector<glm::vec4> values; // x, y, z and w for rotations, else w = 0
};

struct Clip {
    std::string name;
    float duration = 0.0f;
    std::vector<Channel> channels;

    // Writes every keyed channel into `pose` at `time`; looping clips wrap,
    // others hold their ends.
    void sample(float time, bool loop, Pose& pose) const;
};

// The nodes it holds are those its joints follow and the nodes above them,
// in file order: a file's other nodes are never posed.
struct Skeleton {
    std::vector<int32_t> parents; // per node, -1 for a root
    std::vector<int32_t> order;   // parents before their children
    Pose rest_pose;
    std::vector<int32_t> joints;  // per joint: the node it follows
    std::vector<glm::mat4> inverse_binds;
    glm::mat4 root{1.0f};         // the normalisation fit, applied last
    std::vector<Clip> clips;

    // One matrix per joint: root x global(node) x inverse bind.
    void joint_matrices(const Pose& pose, std::vector<glm::mat4>& out) const;
};

// Shortest-arc normalised lerp; t is not clamped.
glm::quat nlerp(const glm::quat& a, const glm::quat& b, float t);

// The channel's value at `t`, held at both ends; zeros for a channel without keys.
glm::vec4 sample_channel(const Channel& channel, float t);

// out = from blended towards to by w (clamped to 0..1); out may be `to`.
void blend_poses(const Pose& from, const Pose& to, float w, Pose& out);

// The first clip matching the earliest candidate, comparing the text after
// the last '|' of each clip name; -1 when none does.
int32_t find_clip(const std::vector<Clip>& clips, std::span<const std::string_view> candidates);
int32_t find_clip(const std::vector<Clip>& clips, std::initializer_list<std::string_view> candidates);

} // namespace vh::model
