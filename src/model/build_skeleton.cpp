#include <algorithm>
#include <cmath>
#include <string>
#include <unordered_map>

#include <glm/gtc/quaternion.hpp>
#include <glm/gtc/type_ptr.hpp>

#include "model/gltf_read.h"
#include "model/model_loader.h"

namespace vh::model {

int32_t node_index(const tinygltf::Model& gltf, const tinygltf::Node& node) {
    return static_cast<int32_t>(&node - gltf.nodes.data());
}

Trs node_trs(const tinygltf::Node& node) {
    Trs trs;
    if (node.matrix.size() == 16) {
        glm::mat4 m(1.0f);
        for (int i = 0; i < 16; ++i) glm::value_ptr(m)[i] = static_cast<float>(node.matrix[static_cast<size_t>(i)]);
        trs.translation = glm::vec3(m[3]);
        glm::mat3 r;
        for (int c = 0; c < 3; ++c) {
            glm::vec3 column(m[c]);
            trs.scale[c] = glm::length(column);
            // A zero column stays zero rather than turning the rotation into NaN.
            r[c] = trs.scale[c] > 0.0f ? column / trs.scale[c] : column;
        }
        trs.rotation = glm::quat_cast(r);
        return trs;
    }
    if (node.translation.size() == 3)
        trs.translation = glm::vec3(static_cast<float>(node.translation[0]), static_cast<float>(node.translation[1]),
                                    static_cast<float>(node.translation[2]));
    if (node.rotation.size() == 4)
        trs.rotation = glm::quat(static_cast<float>(node.rotation[3]), static_cast<float>(node.rotation[0]),
                                 static_cast<float>(node.rotation[1]), static_cast<float>(node.rotation[2]));
    if (node.scale.size() == 3)
        trs.scale = glm::vec3(static_cast<float>(node.scale[0]), static_cast<float>(node.scale[1]),
                              static_cast<float>(node.scale[2]));
    return trs;
}

std::vector<int32_t> node_parents(const tinygltf::Model& gltf) {
    std::vector<int32_t> parents(gltf.nodes.size(), -1);
    for (size_t i = 0; i < gltf.nodes.size(); ++i)
        for (int child : gltf.nodes[i].children)
            if (child >= 0 && static_cast<size_t>(child) < parents.size())
                parents[static_cast<size_t>(child)] = static_cast<int32_t>(i);
    return parents;
}

std::vector<int32_t> parents_first_order(const tinygltf::Model& gltf, const std::vector<int32_t>& parents) {
    std::vector<int32_t> order;
    order.reserve(parents.size());
    for (size_t i = 0; i < parents.size(); ++i)
        if (parents[i] < 0) order.push_back(static_cast<int32_t>(i));
    for (size_t at = 0; at < order.size(); ++at)
        for (int child : gltf.nodes[static_cast<size_t>(order[at])].children) order.push_back(child);
    return order;
}

namespace {

std::vector<glm::mat4> inverse_binds(const tinygltf::Model& gltf, const tinygltf::Skin& skin) {
    // Missing matrices, or fewer than joints, stay identity so every joint
    // has one and the palette never reads past its end.
    std::vector<glm::mat4> binds(skin.joints.size(), glm::mat4(1.0f));
    if (skin.inverseBindMatrices < 0) return binds;
    std::optional<AccessorData> data = accessor_data(gltf, skin.inverseBindMatrices);
    if (!data) return binds;
    size_t n = std::min(binds.size(), data->count);
    for (size_t j = 0; j < n; ++j) read_floats(*data, j, glm::value_ptr(binds[j]), 16);
    return binds;
}

// Earlier skins' joint ranges by content, so that finding a reusable range
// costs one lookup, not a search through every earlier skin.
class Ranges {
public:
    // The start of an earlier range equal to this one (same joints, binds
    // equal as floats), or -1 after remembering it as starting at `start`.
    int32_t find_or_add(const std::vector<int32_t>& joints, const std::vector<glm::mat4>& binds, int32_t start) {
        bool has_nan = false;
        std::string key(reinterpret_cast<const char*>(joints.data()), joints.size() * sizeof(int32_t));
        for (const glm::mat4& m : binds)
            for (int i = 0; i < 16; ++i) {
                float f = glm::value_ptr(m)[i];
                has_nan = has_nan || std::isnan(f);
                if (f == 0.0f) f = 0.0f; // -0 equals 0
                key.append(reinterpret_cast<const char*>(&f), sizeof f);
            }
        // A NaN never compares equal, so such a range is never reused.
        if (has_nan) return -1;
        auto [it, added] = starts_.emplace(std::move(key), start);
        return added ? -1 : it->second;
    }

private:
    std::unordered_map<std::string, int32_t> starts_;
};

// The animation as a clip of the channels that drive the skeleton's nodes
// (`local` maps a file node to its skeleton node, -1 for one left out). A
// channel of a node left out moves nothing drawn, but its keys still count
// towards the clip's duration.
Clip build_clip(const tinygltf::Model& gltf, const tinygltf::Animation& anim, const std::vector<int32_t>& local) {
    Clip clip;
    clip.name = anim.name;
    for (const tinygltf::AnimationChannel& ch : anim.channels) {
        if (ch.sampler < 0 || ch.target_node < 0) continue;
        Channel channel;
        if (ch.target_path == "translation")
            channel.path = static_cast<int32_t>(ChannelPath::Translation);
        else if (ch.target_path == "rotation")
            channel.path = static_cast<int32_t>(ChannelPath::Rotation);
        else if (ch.target_path == "scale")
            channel.path = static_cast<int32_t>(ChannelPath::Scale);
        else
            continue; // morph weights are not kept
        const tinygltf::AnimationSampler& s = anim.samplers[static_cast<size_t>(ch.sampler)];
        std::optional<AccessorData> input = accessor_data(gltf, s.input);
        std::optional<AccessorData> output = accessor_data(gltf, s.output);
        // Keys a file only declares, without data, are not kept.
        if (!input || !output || carried_count(*input) == 0 || carried_count(*output) == 0) continue;
        const int32_t node = local[static_cast<size_t>(ch.target_node)];
        if (node < 0) {
            for (size_t k = 0; k < input->count; ++k) {
                float time = 0.0f;
                read_floats(*input, k, &time, 1);
                clip.duration = std::max(clip.duration, time);
            }
            continue;
        }
        channel.node = node;
        channel.step = s.interpolation == "STEP";
        bool cubic = s.interpolation == "CUBICSPLINE";
        int components = channel.path == static_cast<int32_t>(ChannelPath::Rotation) ? 4 : 3;
        channel.times.reserve(input->count);
        channel.values.reserve(input->count);
        for (size_t k = 0; k < input->count; ++k) {
            float time = 0.0f;
            read_floats(*input, k, &time, 1);
            glm::vec4 value(0.0f);
            // A cubic-spline key is in-tangent, value, out-tangent: keep the value.
            read_floats(*output, cubic ? 3 * k + 1 : k, glm::value_ptr(value), components);
            channel.times.push_back(time);
            channel.values.push_back(value);
            clip.duration = std::max(clip.duration, time);
        }
        if (!channel.times.empty()) clip.channels.push_back(std::move(channel));
    }
    return clip;
}

} // namespace

bool all_finite(const Skeleton& sk) {
    auto finite = [](const float* v, int n) { return std::all_of(v, v + n, [](float x) { return std::isfinite(x); }); };
    for (const Trs& t : sk.rest_pose)
        if (!finite(glm::value_ptr(t.translation), 3) || !finite(glm::value_ptr(t.rotation), 4) ||
            !finite(glm::value_ptr(t.scale), 3))
            return false;
    for (const glm::mat4& m : sk.inverse_binds)
        if (!finite(glm::value_ptr(m), 16)) return false;
    for (const Clip& clip : sk.clips)
        for (const Channel& ch : clip.channels) {
            if (!finite(ch.times.data(), int(ch.times.size()))) return false;
            for (const glm::vec4& v : ch.values)
                if (!finite(glm::value_ptr(v), 4)) return false;
        }
    return true;
}

Skeleton build_skeleton(const tinygltf::Model& gltf, ModelLoader& loader) {
    const size_t n = gltf.nodes.size();
    // A posed (animated) rig is bounded in joints: counted before each
    // skin's inverse binds and keys are built, each skin past the bound alone.
    const bool posed = !gltf.animations.empty();
    size_t rigid = 0;
    for (const tinygltf::Node& node : gltf.nodes) rigid += node.mesh >= 0 && node.skin < 0 ? 1 : 0;
    auto count_joints = [&](size_t joints) {
        if (posed && joints + rigid > MaxSkeletonJoints)
            throw NotValid{"its skeleton has more than " + std::to_string(MaxSkeletonJoints) + " joints"};
    };

    Skeleton sk;  // `joints` in file nodes until the nodes are numbered below
    Ranges ranges;
    for (size_t s = 0; s < gltf.skins.size(); ++s) {
        const tinygltf::Skin& skin = gltf.skins[s];
        count_joints(skin.joints.size());
        std::vector<int32_t> joints(skin.joints.begin(), skin.joints.end());
        std::vector<glm::mat4> binds = inverse_binds(gltf, skin);
        int32_t base = ranges.find_or_add(joints, binds, static_cast<int32_t>(sk.joints.size()));
        if (base < 0) {
            count_joints(sk.joints.size() + joints.size());
            base = static_cast<int32_t>(sk.joints.size());
            sk.joints.insert(sk.joints.end(), joints.begin(), joints.end());
            sk.inverse_binds.insert(sk.inverse_binds.end(), binds.begin(), binds.end());
        }
        loader.skin_joint_base[static_cast<int>(s)] = base;
    }
    for (size_t i = 0; i < n; ++i) {
        const tinygltf::Node& node = gltf.nodes[i];
        if (node.mesh < 0 || node.skin >= 0) continue;
        loader.node_joint[static_cast<int>(i)] = static_cast<int32_t>(sk.joints.size());
        sk.joints.push_back(static_cast<int32_t>(i));
        sk.inverse_binds.push_back(glm::mat4(1.0f));
    }

    // Only the joints and the nodes above them are ever posed: the others
    // are left out, and the rest numbered in file order.
    const std::vector<int32_t> file_parents = node_parents(gltf);
    std::vector<int32_t> local(n, -1);
    std::vector<bool> kept(n, false);
    for (int32_t joint : sk.joints)
        for (int32_t at = joint; at >= 0 && !kept[static_cast<size_t>(at)]; at = file_parents[static_cast<size_t>(at)])
            kept[static_cast<size_t>(at)] = true;
    std::vector<int32_t> file_node;
    for (size_t i = 0; i < n; ++i)
        if (kept[i]) {
            local[i] = static_cast<int32_t>(file_node.size());
            file_node.push_back(static_cast<int32_t>(i));
        }
    if (posed && file_node.size() > MaxSkeletonNodes)
        throw NotValid{"its skeleton poses " + std::to_string(file_node.size()) +
                       " nodes (its joints and the nodes above them), more than " + std::to_string(MaxSkeletonNodes)};
    sk.parents.reserve(file_node.size());
    sk.rest_pose.reserve(file_node.size());
    for (int32_t f : file_node) {
        const int32_t parent = file_parents[static_cast<size_t>(f)];
        sk.parents.push_back(parent < 0 ? -1 : local[static_cast<size_t>(parent)]);
        sk.rest_pose.push_back(node_trs(gltf.nodes[static_cast<size_t>(f)]));
    }
    // Roots first, then children breadth first, as in the file.
    for (size_t i = 0; i < sk.parents.size(); ++i)
        if (sk.parents[i] < 0) sk.order.push_back(static_cast<int32_t>(i));
    for (size_t at = 0; at < sk.order.size(); ++at)
        for (int child : gltf.nodes[static_cast<size_t>(file_node[static_cast<size_t>(sk.order[at])])].children)
            if (local[static_cast<size_t>(child)] >= 0) sk.order.push_back(local[static_cast<size_t>(child)]);
    for (int32_t& joint : sk.joints) joint = local[static_cast<size_t>(joint)];

    sk.clips.reserve(gltf.animations.size());
    for (const tinygltf::Animation& anim : gltf.animations) sk.clips.push_back(build_clip(gltf, anim, local));
    return sk;
}

} // namespace vh::model
