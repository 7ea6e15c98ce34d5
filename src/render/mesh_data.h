#pragma once

// CPU-side records exchanged with the mesh renderer. No Vulkan here, so the
// model loader and the primitive builders can use them without a device.

#include <cstddef>
#include <cstdint>
#include <vector>

#include <glm/glm.hpp>

namespace vh::render {

// One level of a texture: rows from the top, RGBA8, no row padding.
struct MipLevel {
    int32_t width = 1;
    int32_t height = 1;
    std::vector<uint8_t> rgba;
};

// Bits of MeshVertex::texture.
inline constexpr uint32_t TextureNumberMask = 0x00FFFFFFu;
inline constexpr uint32_t AlphaCutoutBit = 0x80000000u;

// GPU vertex format (binding 0); the layout is read by the pipeline as is.
struct MeshVertex {
    glm::vec3 position{0.0f};
    glm::vec3 normal{0.0f, 1.0f, 0.0f};
    glm::vec3 colour{1.0f};
    glm::uvec4 joints{0u};   // relative to the instance's first joint
    glm::vec4 weights{0.0f}; // all 0: not skinned
    glm::vec2 uv{0.0f};
    // Bits 0-23 texture number (1-based in MeshData, a global slot once
    // added), bit 31 alpha cut-out, bits 24-30 carried along.
    uint32_t texture = 0;
};
static_assert(sizeof(MeshVertex) == 80);
static_assert(offsetof(MeshVertex, normal) == 12);
static_assert(offsetof(MeshVertex, colour) == 24);
static_assert(offsetof(MeshVertex, joints) == 36);
static_assert(offsetof(MeshVertex, weights) == 52);
static_assert(offsetof(MeshVertex, uv) == 68);
static_assert(offsetof(MeshVertex, texture) == 76);

// GPU instance format (binding 1).
struct MeshInstance {
    glm::mat4 model{1.0f};
    glm::vec4 colour{1.0f}; // alpha below 0 marks a sky instance, from 0 to below 1 a see-through one
    uint32_t first_joint = 0;
};
static_assert(sizeof(MeshInstance) == 84);
static_assert(offsetof(MeshInstance, colour) == 64);
static_assert(offsetof(MeshInstance, first_joint) == 80);

// A mesh on the CPU. Each texture is a mip chain, largest level first.
struct MeshData {
    std::vector<MeshVertex> vertices;
    std::vector<uint32_t> indices; // triangle list into this mesh's vertices
    std::vector<std::vector<MipLevel>> textures;
};

struct SceneLight {
    glm::vec3 direction{0.4f, 0.8f, 0.3f}; // towards the light, any length
    glm::vec3 eye{0.0f};
    float fog_distance = 250.0f;
};

} // namespace vh::render
