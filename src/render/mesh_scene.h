#pragma once

// The CPU side of the mesh renderer: shared geometry lists, texture slot
// bookkeeping, the frame's instances and joint palette, and culling. Kept
// apart from the GPU objects so it can be used and tested without a device.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <unordered_map>
#include <vector>

#include <glm/glm.hpp>

#include "render/mesh_data.h"

namespace vh::render {

// Slots of the texture array; slot 0 is the white texture.
inline constexpr uint32_t MaxTextureSlots = 4096;

struct MeshEntry {
    uint32_t first_index = 0; // where its indices start in the shared list
    uint32_t index_count = 0;
    int32_t vertex_offset = 0; // where its vertices start in the shared list
    glm::vec3 centre{0.0f};    // bounding sphere in model space
    float radius = 0.0f;
    bool skinned = false;
};

struct PendingTexture {
    uint32_t slot = 0;
    std::vector<MipLevel> levels;
};

// Left, right, bottom, top, far; not normalised. There is no near plane:
// the far-reaching rows are enough to drop what lies behind the camera.
using FrustumPlanes = std::array<glm::vec4, 5>;

FrustumPlanes frustum_planes(const glm::mat4& view_proj);

// True when a model-space sphere placed by `model` lies wholly outside a plane.
bool sphere_culled(const FrustumPlanes& planes, const glm::mat4& model, glm::vec3 centre, float radius);

class MeshScene {
public:
    // Index of the new mesh; numbering restarts at 0 after clear(). A texture
    // equal to one still waiting for upload takes that one's slot.
    uint32_t add_mesh(const MeshData& mesh);
    // Bytes of the mesh's textures that add_mesh would store, not share.
    size_t new_texture_bytes(const MeshData& mesh) const;
    void add_instance(uint32_t mesh, const glm::mat4& model, const glm::vec4& colour);
    void add_skinned_instance(uint32_t mesh, const glm::mat4& model, uint32_t first_joint,
                              const glm::vec4& colour);
    // Appends to the frame's palette; gives the index of the first matrix.
    uint32_t add_joints(std::span<const glm::mat4> joints);
    void clear_instances();
    // Forgets all meshes and textures; slots 1 and up are reused.
    void clear();

    // Fills the visible lists from this frame's instances, the opaque ones and
    // the see-through ones apart (colour alpha from 0 to below 1); gives their total.
    size_t cull(const glm::mat4& view_proj);

    const std::vector<MeshEntry>& meshes() const { return meshes_; }
    const std::vector<MeshVertex>& vertices() const { return vertices_; }
    const std::vector<uint32_t>& indices() const { return indices_; }
    const std::vector<std::vector<MeshInstance>>& instances() const { return instances_; }
    const std::vector<std::vector<MeshInstance>>& visible() const { return visible_; }
    const std::vector<std::vector<MeshInstance>>& see_through() const { return see_through_; }
    const std::vector<glm::mat4>& joints() const { return joints_; }
    uint32_t texture_count() const { return texture_count_; }

    // Upload bookkeeping, read and reset by the GPU side.
    bool dirty() const { return dirty_; }
    void mark_clean() { dirty_ = false; }
    bool textures_reset() const { return textures_reset_; }
    void mark_textures_reset_done() { textures_reset_ = false; }
    std::vector<PendingTexture>& pending_textures() { return pending_textures_; }
    // Queues a texture outside add_mesh (the white texture of slot 0).
    void queue_texture(uint32_t slot, std::vector<MipLevel> levels);

private:
    static constexpr int MaxSharingCandidates = 4;
    static size_t texture_hash(const std::vector<MipLevel>& levels);
    // The slot of a pending texture equal to `levels`, 0 when none.
    uint32_t held_slot(const std::vector<MipLevel>& levels) const;

    std::vector<PendingTexture> pending_textures_;
    std::unordered_multimap<size_t, uint32_t> slots_by_hash_;
    uint32_t texture_count_ = 1;
    bool textures_reset_ = false;
    std::vector<MeshVertex> vertices_;
    std::vector<uint32_t> indices_;
    std::vector<MeshEntry> meshes_;
    bool dirty_ = false;
    std::vector<std::vector<MeshInstance>> instances_;
    std::vector<std::vector<MeshInstance>> visible_;
    std::vector<std::vector<MeshInstance>> see_through_;
    std::vector<glm::mat4> joints_;
};

} // namespace vh::render
