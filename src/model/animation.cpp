/*
 * Turns keyframe clips into joint matrices. An animator holds a current and a previous play state;
 * evaluating it starts from the rest pose, lets the clip's channels overwrite the nodes they
 * drive, and mixes in the previous clip's pose while a cross-fade is running. The node-local
 * transforms that result are then multiplied down the hierarchy, parents first, into one matrix
 * per joint. Clip times move forward in advance(), so a frame calls it before evaluate(), and
 * computes the joint matrices last.
 */
#include <algorithm>
#include <cmath>

#include <glm/gtc/matrix_transform.hpp>

#include "model/animator.h"
#include "model/skeleton.h"

namespace vh::model {

namespace {

glm::vec4 as_vec4(const glm::quat& q) { return {q.x, q.y, q.z, q.w}; }
glm::quat as_quat(const glm::vec4& v) { return glm::quat(v.w, v.x, v.y, v.z); }

glm::quat normalised_or_identity(const glm::vec4& v) {
    float len = std::sqrt(glm::dot(v, v));
    // Written as a negated test so that a NaN length takes the identity as well as a zero one.
    if (!(len > 0.0f)) return glm::quat(1.0f, 0.0f, 0.0f, 0.0f);
    return as_quat(v / len);
}

} // namespace

glm::mat4 Trs::matrix() const {
    glm::mat4 m = glm::translate(glm::mat4(1.0f), translation);
    m = m * glm::mat4_cast(rotation);
    return glm::scale(m, scale);
}

// Mixes the four components in a straight line and rescales to unit length. For unit inputs the
// sign flip keeps the dot product at or above zero, so the mix cannot cancel out to nothing
// halfway.
glm::quat nlerp(const glm::quat& a, const glm::quat& b, float t) {
    glm::vec4 va = as_vec4(a);
    glm::vec4 vb = as_vec4(b);
    if (glm::dot(va, vb) < 0.0f) vb = -vb; // shorter arc
    return normalised_or_identity((1.0f - t) * va + t * vb);
}

glm::vec4 sample_channel(const Channel& channel, float t) {
    const std::vector<float>& times = channel.times;
    const std::vector<glm::vec4>& values = channel.values;
    // A zero vector would be a wrong scale or position, so Clip::sample skips such channels before
    // calling.
    if (times.empty() || values.size() < times.size()) return glm::vec4(0.0f);
    if (t <= times.front() || times.size() == 1) return values.front();
    if (t >= times.back()) return values.back();
    // Keys out of order or NaN times (a bad file, a NaN clock) must still
    // leave k - 1 and k inside the list.
    size_t k = static_cast<size_t>(std::upper_bound(times.begin(), times.end(), t) - times.begin());
    k = std::clamp<size_t>(k, 1, times.size() - 1);
    // A stepped channel holds the earlier key until the next key's time is reached.
    if (channel.step) return values[k - 1];
    float span = times[k] - times[k - 1];
    // With keys at 1.0 and 3.0 and t = 1.5, u is 0.25. Keys out of order can give a span that is
    // not positive; the earlier value is then used and nothing is divided by it.
    float u = span > 0.0f ? (t - times[k - 1]) / span : 0.0f;
    if (channel.path == static_cast<int32_t>(ChannelPath::Rotation))
        return as_vec4(nlerp(as_quat(values[k - 1]), as_quat(values[k]), u));
    return values[k - 1] * (1.0f - u) + values[k] * u;
}

void Clip::sample(float time, bool loop, Pose& pose) const {
    float t = time;
    if (duration > 0.0f) {
        // The second fmod handles negative times: -0.5 in a clip of 2 gives -0.5, then 1.5, which
        // stays 1.5. A plain 0.5 becomes 2.5 and wraps back to 0.5.
        if (loop)
            t = std::fmod(std::fmod(time, duration) + duration, duration);
        else
            t = std::clamp(time, 0.0f, duration);
    }
    for (const Channel& channel : channels) {
        // Skipping leaves the node as the pose already had it, which is the rest pose when called
        // from sample_state.
        if (channel.times.empty() || channel.values.size() < channel.times.size()) continue;
        if (channel.node < 0 || static_cast<size_t>(channel.node) >= pose.size()) continue;
        glm::vec4 v = sample_channel(channel, t);
        Trs& trs = pose[static_cast<size_t>(channel.node)];
        switch (static_cast<ChannelPath>(channel.path)) {
        case ChannelPath::Translation: trs.translation = glm::vec3(v); break;
        // Stepped values and the first and last keys come back as stored, so they are brought to
        // unit length here.
        case ChannelPath::Rotation: trs.rotation = normalised_or_identity(v); break;
        case ChannelPath::Scale: trs.scale = glm::vec3(v); break;
        }
    }
}

void blend_poses(const Pose& from, const Pose& to, float w, Pose& out) {
    // `out` may alias `to`, so only its size changes before the loop and each
    // entry reads `to` before writing it.
    size_t common = std::min(from.size(), to.size());
    out.resize(from.size());
    common = std::min(common, out.size());
    // Weight 0 gives `from` and 1 gives `to`. Entries past the shorter pose are not blended and
    // keep what `out` holds after the resize.
    w = std::clamp(w, 0.0f, 1.0f);
    for (size_t i = 0; i < common; ++i) {
        const Trs& a = from[i];
        const Trs& b = to[i];
        Trs r;
        r.translation = (1.0f - w) * a.translation + w * b.translation;
        r.scale = (1.0f - w) * a.scale + w * b.scale;
        r.rotation = nlerp(a.rotation, b.rotation, w);
        out[i] = r;
    }
}

// The order of the candidates is the priority: a later name is tried once no clip matches the
// earlier ones. Only the part after the last '|' is compared, so "Rig|Walk" matches "Walk". Among
// equal names the first clip wins.
int32_t find_clip(const std::vector<Clip>& clips, std::span<const std::string_view> candidates) {
    for (std::string_view candidate : candidates) {
        for (size_t i = 0; i < clips.size(); ++i) {
            std::string_view key = clips[i].name;
            size_t bar = key.rfind('|');
            if (bar != std::string_view::npos) key = key.substr(bar + 1);
            if (key == candidate) return static_cast<int32_t>(i);
        }
    }
    return -1;
}

int32_t find_clip(const std::vector<Clip>& clips, std::initializer_list<std::string_view> candidates) {
    return find_clip(clips, std::span<const std::string_view>(candidates.begin(), candidates.size()));
}

void Skeleton::joint_matrices(const Pose& pose, std::vector<glm::mat4>& out) const {
    // Every actor drawn is posed each frame: the nodes' matrices live in a
    // buffer of the thread's own, grown to the largest skeleton and reused.
    thread_local std::vector<glm::mat4> global;
    // Clears what the previous call left; a node that `order` does not list stays identity.
    global.assign(pose.size(), glm::mat4(1.0f));
    // Relies on `order` listing a parent before its children, since a child multiplies by its
    // parent's finished matrix.
    for (int32_t n : order) {
        if (n < 0 || static_cast<size_t>(n) >= pose.size()) continue;
        glm::mat4 local = pose[static_cast<size_t>(n)].matrix();
        int32_t parent = static_cast<size_t>(n) < parents.size() ? parents[static_cast<size_t>(n)] : -1;
        if (parent < 0 || static_cast<size_t>(parent) >= global.size())
            global[static_cast<size_t>(n)] = local;
        else
            global[static_cast<size_t>(n)] = global[static_cast<size_t>(parent)] * local;
    }
    out.resize(joints.size());
    for (size_t j = 0; j < joints.size(); ++j) {
        int32_t node = joints[j];
        glm::mat4 g = node >= 0 && static_cast<size_t>(node) < global.size() ? global[static_cast<size_t>(node)]
                                                                               : glm::mat4(1.0f);
        glm::mat4 inverse_bind = j < inverse_binds.size() ? inverse_binds[j] : glm::mat4(1.0f);
        // Read from the right: the inverse bind applies to a vertex first, then the node's posed
        // matrix, then `root`.
        out[j] = root * g * inverse_bind;
    }
}

void Animator::play(int32_t clip, bool loop, float fade_seconds) {
    if (clip == current.clip) {
        current.loop = loop;
        return;
    }
    // The copy keeps the outgoing clip's time and speed, so it goes on from where it was. A fade
    // still running loses its older clip here.
    previous = current;
    current = PlayState{clip, 0.0f, loop, 1.0f};
    fade = fade_seconds;
    fade_elapsed = 0.0f;
}

float Animator::advance(float dt) {
    // The time is not wrapped here; Clip::sample loops or clamps it. Both states advance so that
    // the outgoing clip keeps moving during a fade.
    current.time += dt * current.speed;
    previous.time += dt * previous.speed;
    fade_elapsed += dt;
    return current.time;
}

void Animator::sample_state(const Skeleton& skeleton, const PlayState& state, Pose& pose) {
    if (&pose != &skeleton.rest_pose) pose = skeleton.rest_pose;
    // Clip -1, or an index past the list, leaves the rest pose.
    if (state.clip >= 0 && static_cast<size_t>(state.clip) < skeleton.clips.size())
        skeleton.clips[static_cast<size_t>(state.clip)].sample(state.time, state.loop, pose);
}

void Animator::evaluate(const Skeleton& skeleton, Pose& out) {
    sample_state(skeleton, current, out);
    if (fade > 0.0f) {
        // With a fade of 0.2 and 0.05 elapsed, w is 0.25: a quarter of the current clip. At 1 the
        // previous clip is no longer sampled.
        float w = std::min(fade_elapsed / fade, 1.0f);
        if (w < 1.0f) {
            sample_state(skeleton, previous, scratch);
            blend_poses(scratch, out, w, out);
        }
    }
}

} // namespace vh::model
