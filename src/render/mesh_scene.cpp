#include "render/mesh_scene.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <string_view>

namespace vh::render {

FrustumPlanes frustum_planes(const glm::mat4& m) {
    // Row r holds the r-th component of each column (column-major matrix).
    auto row = [&](int r) { return glm::vec4(m[0][r], m[1][r], m[2][r], m[3][r]); };
    return {row(3) + row(0), row(3) - row(0), row(3) + row(1), row(3) - row(1), row(3) - row(2)};
}

bool sphere_culled(const FrustumPlanes& planes, const glm::mat4& model, glm::vec3 centre, float radius) {
    const glm::vec3 c = glm::vec3(model * glm::vec4(centre, 1.0f));
    const float scale = std::max({glm::length(glm::vec3(model[0])), glm::length(glm::vec3(model[1])),
                                  glm::length(glm::vec3(model[2]))});
    const float r = radius * scale;
    for (const glm::vec4& p : planes) {
        const glm::vec3 n(p);
        if (glm::dot(n, c) + p.w < -r * glm::length(n)) return true;
    }
    return false;
}

size_t MeshScene::texture_hash(const std::vector<MipLevel>& levels) {
    // Every level follows from the first.
    if (levels.empty()) return 0;
    const MipLevel& first = levels.front();
    const size_t bytes = std::hash<std::string_view>{}(
        {reinterpret_cast<const char*>(first.rgba.data()), first.rgba.size()});
    return bytes ^ (size_t(uint32_t(first.width)) << 32 | uint32_t(first.height)) ^ levels.size();
}

uint32_t MeshScene::held_slot(const std::vector<MipLevel>& levels) const {
    auto [begin, end] = slots_by_hash_.equal_range(texture_hash(levels));
    // Comparing costs the texture's bytes: a few candidates only, however
    // many textures a crafted file makes share a hash.
    int compared = 0;
    for (auto it = begin; it != end && compared < MaxSharingCandidates; ++it) {
        // Only textures still waiting for upload keep their bytes; slots only
        // grow until clear, so a slot found is that texture's.
        auto pending = std::find_if(pending_textures_.begin(), pending_textures_.end(),
                                    [&](const PendingTexture& p) { return p.slot == it->second; });
        if (pending == pending_textures_.end()) continue;
        ++compared;
        const std::vector<MipLevel>& held = pending->levels;
        if (held.size() == levels.size() && !held.empty() && held[0].width == levels[0].width &&
            held[0].height == levels[0].height && held[0].rgba == levels[0].rgba)
            return it->second;
    }
    return 0;
}

size_t MeshScene::new_texture_bytes(const MeshData& mesh) const {
    size_t bytes = 0;
    for (const std::vector<MipLevel>& levels : mesh.textures)
        if (held_slot(levels) == 0)
            for (const MipLevel& level : levels) bytes += level.rgba.size();
    return bytes;
}

uint32_t MeshScene::add_mesh(const MeshData& mesh) {
    MeshEntry entry;
    entry.first_index = uint32_t(indices_.size());
    entry.index_count = uint32_t(mesh.indices.size());
    entry.vertex_offset = int32_t(vertices_.size());
    if (!mesh.vertices.empty()) {
        glm::vec3 lo = mesh.vertices[0].position, hi = lo;
        for (const MeshVertex& v : mesh.vertices) {
            lo = glm::min(lo, v.position);
            hi = glm::max(hi, v.position);
        }
        entry.centre = (lo + hi) * 0.5f;
        float r2 = 0.0f;
        for (const MeshVertex& v : mesh.vertices) {
            const glm::vec3 d = v.position - entry.centre;
            r2 = std::max(r2, glm::dot(d, d));
            // NaN compares unequal, so a NaN weight counts as skinning.
            for (int k = 0; k < 4; ++k)
                if (v.weights[k] != 0.0f) entry.skinned = true;
        }
        entry.radius = std::sqrt(r2);
    }
    meshes_.push_back(entry);

    // A texture identical to one still waiting for upload shares its slot;
    // all of a mesh's other textures fit or none is taken: its vertices
    // then draw white.
    const size_t n = mesh.textures.size();
    std::vector<uint32_t> slots(n, 0);
    uint32_t fresh = 0;
    for (size_t i = 0; i < n; ++i) slots[i] = held_slot(mesh.textures[i]);
    for (uint32_t slot : slots) fresh += slot == 0 ? 1u : 0u;
    const bool accepted = fresh <= MaxTextureSlots - texture_count_;
    if (accepted) {
        for (size_t i = 0; i < n; ++i) {
            if (slots[i] != 0) continue;
            // Two equal textures of one mesh share a slot too.
            slots[i] = held_slot(mesh.textures[i]);
            if (slots[i] != 0) continue;
            slots[i] = texture_count_++;
            pending_textures_.push_back({slots[i], mesh.textures[i]});
            slots_by_hash_.emplace(texture_hash(mesh.textures[i]), slots[i]);
        }
    }

    vertices_.reserve(vertices_.size() + mesh.vertices.size());
    for (MeshVertex v : mesh.vertices) {
        const uint32_t k = v.texture & TextureNumberMask;
        if (k == 0 || k > n || !accepted)
            v.texture = 0;
        else
            v.texture = (v.texture & ~TextureNumberMask) | slots[k - 1];
        vertices_.push_back(v);
    }
    indices_.insert(indices_.end(), mesh.indices.begin(), mesh.indices.end());
    instances_.resize(meshes_.size());
    dirty_ = true;
    return uint32_t(meshes_.size() - 1);
}

void MeshScene::add_instance(uint32_t mesh, const glm::mat4& model, const glm::vec4& colour) {
    add_skinned_instance(mesh, model, 0, colour);
}

void MeshScene::add_skinned_instance(uint32_t mesh, const glm::mat4& model, uint32_t first_joint,
                                     const glm::vec4& colour) {
    if (mesh >= instances_.size()) return;
    instances_[mesh].push_back({model, colour, first_joint});
}

uint32_t MeshScene::add_joints(std::span<const glm::mat4> joints) {
    const auto first = uint32_t(joints_.size());
    joints_.insert(joints_.end(), joints.begin(), joints.end());
    return first;
}

void MeshScene::clear_instances() {
    // clear() keeps each list's capacity, so steady frames do not allocate.
    for (auto& list : instances_) list.clear();
    joints_.clear();
}

void MeshScene::clear() {
    pending_textures_.clear();
    slots_by_hash_.clear();
    texture_count_ = 1;
    textures_reset_ = true;
    vertices_.clear();
    indices_.clear();
    meshes_.clear();
    instances_.clear();
    dirty_ = true;
}

size_t MeshScene::cull(const glm::mat4& view_proj) {
    const FrustumPlanes planes = frustum_planes(view_proj);
    visible_.resize(meshes_.size());
    see_through_.resize(meshes_.size());
    size_t total = 0;
    for (size_t m = 0; m < meshes_.size(); ++m) {
        const MeshEntry& entry = meshes_[m];
        visible_[m].clear();
        see_through_[m].clear();
        for (const MeshInstance& inst : instances_[m]) {
            // Skinned meshes move beyond their bind-pose sphere; the sky surrounds the eye.
            if (entry.skinned || inst.colour.a < 0.0f ||
                !sphere_culled(planes, inst.model, entry.centre, entry.radius))
                (inst.colour.a >= 0.0f && inst.colour.a < 1.0f ? see_through_ : visible_)[m].push_back(inst);
        }
        total += visible_[m].size() + see_through_[m].size();
    }
    return total;
}

void MeshScene::queue_texture(uint32_t slot, std::vector<MipLevel> levels) {
    pending_textures_.push_back({slot, std::move(levels)});
}

} // namespace vh::render
