/*
 * Checks a parsed glTF model before its contents are used, and returns the first problem as text,
 * or an empty string when there is none. Buffer views come first, then accessors, then the objects
 * that refer to them, because later checks index arrays and read data on the strength of earlier
 * ones. Checks that read file data charge the bytes to a shared LoadWork and remember what they
 * found in a shared RangeFacts, so repeated references to one range cost a single scan. The
 * animation key budget is a separate call, which relies on the sampler indices having been
 * validated already.
 */
#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <map>
#include <tuple>

#include "model/gltf_read.h"
#include "model/gltf_validation.h"
#include "model/model.h"

namespace vh::model {

namespace {

// An accessor without a buffer view reads as zeros; without a bound its
// count alone could ask for any amount of memory.
constexpr size_t MaxZeroFilledCount = size_t{1} << 24;

bool in_range(int index, size_t size) { return index >= 0 && static_cast<size_t>(index) < size; }
// -1 is tinygltf's mark for an absent reference. Any other negative number is refused, so -2 fails
// here although it also names nothing.
bool optional_in_range(int index, size_t size) { return index == -1 || in_range(index, size); }

std::string check_buffer_views(const tinygltf::Model& m) {
    for (size_t i = 0; i < m.bufferViews.size(); ++i) {
        const tinygltf::BufferView& v = m.bufferViews[i];
        if (!in_range(v.buffer, m.buffers.size())) return "buffer view " + std::to_string(i) + " names no buffer";
        size_t size = m.buffers[static_cast<size_t>(v.buffer)].data.size();
        // Written as a subtraction because byteOffset + byteLength could wrap. For a 100-byte
        // buffer, offset 90 and length 20 fail as 20 > 10.
        if (v.byteOffset > size || v.byteLength > size - v.byteOffset)
            return "buffer view " + std::to_string(i) + " runs past its buffer";
    }
    return {};
}

// What the checks learn about data, kept per data range rather than per
// accessor: many accessors may name the same bytes, and each range is then
// read once.
struct RangeFacts {
    // Sparse index ranges (view, offset, count, component type): whether
    // they rise strictly, and their largest entry.
    std::map<std::tuple<int, int, int, int>, std::pair<bool, uint32_t>> sparse;
    // Index accessors by everything their elements depend on: their largest index.
    std::map<std::array<size_t, 12>, uint32_t> largest_index;
};

// Leaves out the accessor's own element count: accessors of different lengths may share one index
// range, so the stored largest entry is compared with the count of each accessor separately.
std::tuple<int, int, int, int> sparse_key(const tinygltf::Accessor& a) {
    const auto& i = a.sparse.indices;
    return {i.bufferView, i.byteOffset, a.sparse.count, i.componentType};
}

// Two accessors with equal keys must give equal indices, so any field that starts to influence
// read_index has to be added here. The stride is covered by the view number, and the normalized
// flag does not matter to integer reads. A view of -1 becomes the largest size_t, which no real
// view number equals.
std::array<size_t, 12> data_key(const tinygltf::Accessor& a) {
    auto z = [](long long v) { return static_cast<size_t>(v); };
    const auto& sp = a.sparse;
    return {z(a.bufferView), a.byteOffset, a.count, z(a.componentType), z(a.type), z(sp.isSparse),
            z(sp.count), z(sp.indices.bufferView), z(sp.indices.byteOffset), z(sp.indices.componentType),
            z(sp.values.bufferView), z(sp.values.byteOffset)};
}

std::string check_accessors(const tinygltf::Model& m, RangeFacts& facts, LoadWork& work) {
    for (size_t i = 0; i < m.accessors.size(); ++i) {
        const tinygltf::Accessor& a = m.accessors[i];
        std::string name = "accessor " + std::to_string(i);
        size_t elem = element_size(a.componentType, a.type);
        if (elem == 0) return name + " has an unknown type";
        if (a.sparse.isSparse) {
            // Also fails when the base view is unusable, since accessor_data resolves both parts.
            std::optional<AccessorData> data = accessor_data(m, static_cast<int>(i));
            if (!data) return name + " has unusable sparse data";
            auto known = facts.sparse.find(sparse_key(a));
            if (known == facts.sparse.end()) {
                // Charged before the scan and only for a range not seen yet: 1000 two-byte indices
                // cost 2000 bytes once, however many accessors name them.
                if (!count_read(work, data->sparse_count * data->sparse_index_size)) return TooMuchWork;
                // Strictly increasing, as the reads' binary search needs.
                bool rising = true;
                uint32_t largest = 0;
                for (size_t k = 0; k < data->sparse_count && rising; ++k) {
                    uint32_t at = sparse_index(*data, k);
                    // The first entry is exempt because it may be 0, which is not above the
                    // initial largest. For 3, 7, 7 the third entry is not above 7, so rising turns
                    // false and the loop ends.
                    rising = k == 0 || at > largest;
                    largest = at;
                }
                known = facts.sparse.emplace(sparse_key(a), std::pair{rising, largest}).first;
            }
            const auto& [rising, largest] = known->second;
            // As the entries rise, the last is the largest, and one comparison covers them all. An
            // empty range has no largest entry and is not compared.
            if (!rising || (data->sparse_count > 0 && largest >= a.count))
                return name + " has sparse indices out of order";
        }
        // Without a view there is no range to test, only the bound on the count: 2^24, or
        // 16,777,216 elements.
        if (a.bufferView < 0) {
            if (a.bufferView != -1 || a.count > MaxZeroFilledCount) return name + " has no usable data";
            continue;
        }
        if (!in_range(a.bufferView, m.bufferViews.size())) return name + " names no buffer view";
        const tinygltf::BufferView& v = m.bufferViews[static_cast<size_t>(a.bufferView)];
        size_t stride = v.byteStride != 0 ? v.byteStride : elem;
        if (stride < elem) return name + " has elements wider than their stride";
        // An empty accessor occupies no bytes, and count - 1 below would wrap around for it.
        if (a.count == 0) continue;
        // byteOffset + stride * (count - 1) + elem <= byteLength, without overflow.
        if (a.byteOffset > v.byteLength || elem > v.byteLength - a.byteOffset) return name + " runs past its view";
        // With byteLength 100, byteOffset 4, elements of 12 and stride 16, room is 84 and 84 / 16
        // = 5, so six elements fit and end at byte 96; a seventh would end at 112. The last
        // element needs only its own bytes, not a full stride.
        size_t room = v.byteLength - a.byteOffset - elem;
        if (a.count - 1 > room / stride) return name + " runs past its view";
    }
    return {};
}

// The largest index the accessor gives; false once the load is past its work.
bool largest_index(const tinygltf::Model& m, int index, RangeFacts& facts, LoadWork& work, uint32_t& largest) {
    // The index is not tested here, so the caller must have checked it against the accessors.
    const tinygltf::Accessor& a = m.accessors[static_cast<size_t>(index)];
    std::array<size_t, 12> key = data_key(a);
    auto known = facts.largest_index.find(key);
    if (known != facts.largest_index.end()) {
        largest = known->second;
        return true;
    }
    std::optional<AccessorData> data = accessor_data(m, index);
    // False stands for unreadable data as well as for too much work; check_meshes tells them apart
    // by comparing the work's total with its limit.
    if (!data) return false;
    largest = 0;
    // Elements outside the sparse entries are 0 and cannot raise the maximum, so only the listed
    // ones are read. This keeps the cost tied to bytes in the file instead of to a count it merely
    // declares.
    if (data->data == nullptr) {
        // Zeros, but where sparse values stand.
        if (!count_read(work, data->sparse_count * (data->element_bytes + data->sparse_index_size))) return false;
        for (size_t k = 0; k < data->sparse_count; ++k)
            largest = std::max(largest, read_index(*data, sparse_index(*data, k)));
    } else {
        // The product cannot be inflated by a false count, as check_accessors has already fitted
        // the elements into their view.
        if (!count_read(work, data->count * data->element_bytes)) return false;
        for (size_t k = 0; k < data->count; ++k) largest = std::max(largest, read_index(*data, k));
    }
    // Stored only after a complete scan, so a hit stands for a finished answer and charges
    // nothing.
    facts.largest_index.emplace(key, largest);
    return true;
}

// Does no range check of its own; each caller validates the index first.
size_t accessor_count(const tinygltf::Model& m, int index) { return m.accessors[static_cast<size_t>(index)].count; }

std::string check_meshes(const tinygltf::Model& m, RangeFacts& facts, LoadWork& work) {
    for (size_t i = 0; i < m.meshes.size(); ++i) {
        for (size_t p = 0; p < m.meshes[i].primitives.size(); ++p) {
            const tinygltf::Primitive& prim = m.meshes[i].primitives[p];
            std::string name = "mesh " + std::to_string(i) + " primitive " + std::to_string(p);
            size_t vertices = 0;
            bool first = true;
            for (const auto& [attribute, index] : prim.attributes) {
                if (!in_range(index, m.accessors.size())) return name + " attribute " + attribute + " names no accessor";
                size_t count = accessor_count(m, index);
                // Attributes describe the same vertices, so their counts must agree; the first
                // sets the number. A primitive without attributes leaves it at 0, and any index in
                // it is then refused below.
                if (!first && count != vertices) return name + " has attributes of unequal counts";
                vertices = count;
                first = false;
            }
            for (const auto& target : prim.targets)
                for (const auto& [attribute, index] : target)
                    if (!in_range(index, m.accessors.size())) return name + " morph target names no accessor";
            if (!optional_in_range(prim.material, m.materials.size())) return name + " names no material";
            // -1 means the primitive draws its vertices in order, with no indices to check.
            if (prim.indices != -1) {
                if (!in_range(prim.indices, m.accessors.size())) return name + " names no index accessor";
                const tinygltf::Accessor& ia = m.accessors[static_cast<size_t>(prim.indices)];
                if (ia.type != TINYGLTF_TYPE_SCALAR ||
                    (ia.componentType != TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE &&
                     ia.componentType != TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT &&
                     ia.componentType != TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT))
                    return name + " has indices that are not unsigned integers";
                uint32_t largest = 0;
                if (!largest_index(m, prim.indices, facts, work, largest))
                    return work.total() > work.limit() ? TooMuchWork : name + " has unreadable indices";
                // Indices count from 0, so 24 vertices allow 0 to 23. An empty index accessor
                // leaves largest at 0, which must not be held against a primitive without
                // vertices.
                if (accessor_count(m, prim.indices) > 0 && largest >= vertices)
                    return name + " has an index past its vertices";
            }
        }
    }
    return {};
}

// Ensures the nodes form a forest, one parent at most and no cycles, so a walk through children or
// parents ends. An empty transform array means the property was not given.
std::string check_nodes(const tinygltf::Model& m) {
    size_t n = m.nodes.size();
    std::vector<int> parent(n, -1);
    for (size_t i = 0; i < n; ++i) {
        const tinygltf::Node& node = m.nodes[i];
        std::string name = "node " + std::to_string(i);
        if (!optional_in_range(node.mesh, m.meshes.size())) return name + " names no mesh";
        if (!optional_in_range(node.skin, m.skins.size())) return name + " names no skin";
        if (!optional_in_range(node.camera, m.cameras.size())) return name + " names no camera";
        if (!node.matrix.empty() && node.matrix.size() != 16) return name + " has a bad matrix";
        if (!node.translation.empty() && node.translation.size() != 3) return name + " has a bad translation";
        if (!node.rotation.empty() && node.rotation.size() != 4) return name + " has a bad rotation";
        if (!node.scale.empty() && node.scale.size() != 3) return name + " has a bad scale";
        // Tested after narrowing to float: 1e39 is finite as a double but exceeds the float range.
        for (const std::vector<double>* values : {&node.matrix, &node.translation, &node.rotation, &node.scale})
            for (double v : *values)
                if (!std::isfinite(static_cast<float>(v))) return name + " has a transform that is not finite";
        for (int child : node.children) {
            if (!in_range(child, n)) return name + " has a child that does not exist";
            // A child listed twice by the same node is refused here too, with the same message.
            if (parent[static_cast<size_t>(child)] != -1) return "node " + std::to_string(child) + " has two parents";
            parent[static_cast<size_t>(child)] = static_cast<int>(i);
        }
    }
    // With one parent each, a cycle is a walk upwards that meets itself.
    // Colouring keeps it linear: every node is walked over once.
    enum : uint8_t { Unseen, OnWalk, Done };
    std::vector<uint8_t> colour(n, Unseen);
    for (size_t i = 0; i < n; ++i) {
        int p = static_cast<int>(i);
        while (p != -1 && colour[static_cast<size_t>(p)] == Unseen) {
            colour[static_cast<size_t>(p)] = OnWalk;
            p = parent[static_cast<size_t>(p)];
        }
        // The walk stopped on a node it coloured itself, so it has come round. If nodes 0 and 1
        // are each other's parent, the walk from 0 marks both and meets 0 again.
        if (p != -1 && colour[static_cast<size_t>(p)] == OnWalk)
            return "node " + std::to_string(p) + " is its own ancestor";
        // Retires the finished walk. If node 2 is the parent of 0 and 1, the walk from 0 marks 2;
        // left as OnWalk, it would make the walk from 1 look like a cycle.
        for (p = static_cast<int>(i); p != -1 && colour[static_cast<size_t>(p)] == OnWalk;
             p = parent[static_cast<size_t>(p)])
            colour[static_cast<size_t>(p)] = Done;
    }
    return {};
}

std::string check_skins(const tinygltf::Model& m) {
    for (size_t i = 0; i < m.skins.size(); ++i) {
        const tinygltf::Skin& s = m.skins[i];
        std::string name = "skin " + std::to_string(i);
        if (s.joints.empty()) return name + " has no joints";
        for (int joint : s.joints)
            if (!in_range(joint, m.nodes.size())) return name + " has a joint that does not exist";
        if (!optional_in_range(s.skeleton, m.nodes.size())) return name + " names no skeleton node";
        // The matrices are optional. When present they must be 4x4 floats, 64 bytes each.
        if (s.inverseBindMatrices != -1) {
            if (!in_range(s.inverseBindMatrices, m.accessors.size())) return name + " names no inverse-bind accessor";
            const tinygltf::Accessor& a = m.accessors[static_cast<size_t>(s.inverseBindMatrices)];
            if (a.type != TINYGLTF_TYPE_MAT4 || a.componentType != TINYGLTF_COMPONENT_TYPE_FLOAT)
                return name + " has inverse binds that are not float matrices";
        }
    }
    return {};
}

// Follows the chain from a material's base colour to a texture, from there to its image and
// sampler, and from the image to its buffer view. Each link may be absent (-1), but one that is
// given must lead somewhere.
std::string check_materials(const tinygltf::Model& m) {
    for (size_t i = 0; i < m.materials.size(); ++i) {
        const tinygltf::Material& mat = m.materials[i];
        if (!optional_in_range(mat.pbrMetallicRoughness.baseColorTexture.index, m.textures.size()))
            return "material " + std::to_string(i) + " names no texture";
    }
    for (size_t i = 0; i < m.textures.size(); ++i) {
        if (!optional_in_range(m.textures[i].source, m.images.size()))
            return "texture " + std::to_string(i) + " names no image";
        if (!optional_in_range(m.textures[i].sampler, m.samplers.size()))
            return "texture " + std::to_string(i) + " names no sampler";
    }
    for (size_t i = 0; i < m.images.size(); ++i)
        if (!optional_in_range(m.images[i].bufferView, m.bufferViews.size()))
            return "image " + std::to_string(i) + " names no buffer view";
    return {};
}

std::string check_animations(const tinygltf::Model& m) {
    for (size_t i = 0; i < m.animations.size(); ++i) {
        const tinygltf::Animation& anim = m.animations[i];
        std::string name = "animation " + std::to_string(i);
        // All samplers are checked before any channel, because the channel loop takes counts from
        // their accessors without testing the indices again.
        for (const tinygltf::AnimationSampler& s : anim.samplers) {
            if (!in_range(s.input, m.accessors.size()) || !in_range(s.output, m.accessors.size()))
                return name + " has a sampler without its accessors";
        }
        for (const tinygltf::AnimationChannel& c : anim.channels) {
            if (!optional_in_range(c.sampler, anim.samplers.size())) return name + " has a channel without a sampler";
            if (!optional_in_range(c.target_node, m.nodes.size())) return name + " targets a node that does not exist";
            // A channel without a sampler animates nothing, so it has no counts to compare.
            if (c.sampler == -1) continue;
            const tinygltf::AnimationSampler& s = anim.samplers[static_cast<size_t>(c.sampler)];
            size_t keys = accessor_count(m, s.input);
            size_t values = accessor_count(m, s.output);
            // A cubic spline stores an in-tangent, a value and an out-tangent per key: 10 keys
            // need 30 outputs, against 10 for the other modes.
            size_t per_key = s.interpolation == "CUBICSPLINE" ? 3 : 1;
            // Ten keys with four morph targets have 40 values, or 120 as a cubic spline. No keys
            // must mean no values, and testing that apart avoids a division by zero.
            if (c.target_path == "weights") {
                // One value per morph target and key: only a whole multiple makes sense.
                if (keys == 0 ? values != 0 : values % (keys * per_key) != 0)
                    return name + " has a sampler whose output does not fit its input";
            } else if (keys > std::numeric_limits<size_t>::max() / per_key || values != keys * per_key) {
                return name + " has a sampler whose output does not fit its input";
            }
        }
    }
    return {};
}

std::string check_scenes(const tinygltf::Model& m) {
    // A file need not name a default scene; -1 passes.
    if (!optional_in_range(m.defaultScene, m.scenes.size())) return "the default scene does not exist";
    for (size_t i = 0; i < m.scenes.size(); ++i)
        for (int node : m.scenes[i].nodes)
            if (!in_range(node, m.nodes.size())) return "scene " + std::to_string(i) + " names a node that does not exist";
    return {};
}

} // namespace

// Each step runs only while error is still empty, so the first message is the one returned. Meshes
// follow the checks that only compare indices and counts, so a model refused by those has no index
// data scanned.
std::string validate_gltf(const tinygltf::Model& m, LoadWork& work) {
    RangeFacts facts;
    // Ranges of views and accessors first: later checks read through them.
    std::string error = check_buffer_views(m);
    if (error.empty()) error = check_accessors(m, facts, work);
    for (auto check : {check_nodes, check_skins, check_materials})
        if (error.empty()) error = check(m);
    if (error.empty()) error = check_meshes(m, facts, work);
    for (auto check : {check_animations, check_scenes})
        if (error.empty()) error = check(m);
    return error;
}

// Call only after validate_gltf has passed: the sampler index is tested for being negative, but
// not against the number of samplers.
std::string check_budget(const tinygltf::Model& m, uint64_t input_bytes) {
    // Every key of every channel becomes a time and a value, however many
    // channels share one sampler or one data-less accessor.
    const uint64_t key_budget = MaxAnimationKeysBase + input_bytes / InputBytesPerAnimationKey;
    uint64_t keys = 0;
    for (const tinygltf::Animation& anim : m.animations)
        for (const tinygltf::AnimationChannel& c : anim.channels) {
            if (c.sampler < 0) continue;
            std::optional<AccessorData> times = accessor_data(m, anim.samplers[static_cast<size_t>(c.sampler)].input);
            // Counted per channel, so three channels on one sampler of 1000 keys add 3000. Key
            // times that are merely declared, with no data behind them, add 0.
            if (times) keys += carried_count(*times);
            // Tested after each channel, so the sum stops growing as soon as it passes the budget.
            if (keys > key_budget) return "the animations have too many keys";
        }
    return {};
}

} // namespace vh::model
