#pragma once

// The hero view's 3D scene: every mesh of a session in one shared vertex and
// index buffer, all textures in one array of combined image samplers, and
// per frame the listed instances, culled against the view and drawn with one
// instanced draw per mesh: the opaque ones first, then the see-through ones
// blended over them (their near faces only, leaving the depth as it was).

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include <glm/glm.hpp>
#include <volk.h>

#include "render/memory.h"
#include "render/mesh_data.h"
#include "render/mesh_scene.h"
#include "render/targets.h"

namespace vh::render {

class Context;

struct GpuTexture {
    VkImage image = VK_NULL_HANDLE;
    Allocation allocation = nullptr;
    VkImageView view = VK_NULL_HANDLE;
};

// Host-visible, persistently mapped, written directly by the CPU.
struct HostBuffer {
    VkBuffer buffer = VK_NULL_HANDLE;
    Allocation allocation = nullptr;
    void* mapped = nullptr;
    VkDeviceSize size = 0;
};

class Meshes {
public:
    Meshes(Context& context, const Targets& targets);
    ~Meshes();
    Meshes(const Meshes&) = delete;
    Meshes& operator=(const Meshes&) = delete;

    uint32_t add_mesh(const MeshData& mesh) { return scene_.add_mesh(mesh); }
    size_t new_texture_bytes(const MeshData& mesh) const { return scene_.new_texture_bytes(mesh); }
    void add_instance(uint32_t mesh, const glm::mat4& model, const glm::vec4& colour) {
        scene_.add_instance(mesh, model, colour);
    }
    void add_skinned_instance(uint32_t mesh, const glm::mat4& model, uint32_t first_joint, const glm::vec4& colour) {
        scene_.add_skinned_instance(mesh, model, first_joint, colour);
    }
    uint32_t add_joints(std::span<const glm::mat4> joints) { return scene_.add_joints(joints); }
    void clear_instances() { scene_.clear_instances(); }
    // GPU objects of the forgotten meshes are freed at the next upload.
    void clear() { scene_.clear(); }

    // Records the scene inside the open rendering pass; `frame` is the
    // frame-in-flight index.
    void draw(VkCommandBuffer cmd, uint32_t frame, const glm::mat4& view_proj, const SceneLight& light);

    const MeshScene& scene() const { return scene_; }

private:
    void upload();
    void upload_textures();
    void ensure_joint_buffer(uint32_t frame, size_t count);
    HostBuffer create_buffer(VkDeviceSize size, VkBufferUsageFlags usage);
    void destroy_buffer(HostBuffer& buffer);
    void destroy_texture(GpuTexture& texture);
    void create_pipeline(VkFormat colour_format, VkFormat depth_format);
    void release(); // frees every GPU object; safe on a half-built object

    Context& context_;
    VkPipelineLayout layout_ = VK_NULL_HANDLE;
    VkPipeline pipeline_ = VK_NULL_HANDLE;
    VkPipeline see_through_pipeline_ = VK_NULL_HANDLE;
    VkDescriptorSetLayout set_layout_ = VK_NULL_HANDLE;
    VkDescriptorPool pool_ = VK_NULL_HANDLE;
    std::array<VkDescriptorSet, 2> sets_{};
    VkDescriptorSetLayout texture_set_layout_ = VK_NULL_HANDLE;
    VkDescriptorPool texture_pool_ = VK_NULL_HANDLE;
    VkDescriptorSet texture_set_ = VK_NULL_HANDLE;
    VkSampler sampler_ = VK_NULL_HANDLE;
    VkCommandPool upload_pool_ = VK_NULL_HANDLE;
    std::vector<GpuTexture> textures_; // index = slot
    MeshScene scene_;                  // meshes, textures to upload, instances, palette
    HostBuffer vertex_buffer_;         // absent while there are no vertices
    HostBuffer index_buffer_;          // absent while there are no indices
    std::array<HostBuffer, 2> instance_buffers_{};
    std::array<HostBuffer, 2> joint_buffers_{};
};

} // namespace vh::render
