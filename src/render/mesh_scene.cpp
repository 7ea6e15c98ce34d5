#include "render/mesh_scene.h"

#include <algorithm>
#include <cmath>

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

    // All of a mesh's textures fit or none is taken: its vertices then draw white.
    const size_t n = mesh.textures.size();
    const uint32_t base = texture_count_;
    const bool accepted = n <= MaxTextureSlots - base;
    if (accepted) {
        for (size_t i = 0; i < n; ++i) pending_textures_.push_back({base + uint32_t(i), mesh.textures[i]});
        texture_count_ += uint32_t(n);
    }

    vertices_.reserve(vertices_.size() + mesh.vertices.size());
    for (MeshVertex v : mesh.vertices) {
        const uint32_t k = v.texture & TextureNumberMask;
        if (k == 0 || k > n || !accepted)
            v.texture = 0;
        else
            v.texture = (v.texture & ~TextureNumberMask) | (base + k - 1);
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
