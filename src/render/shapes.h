#pragma once

// Flat-coloured 2D triangles collected during a frame and drawn with one draw
// call, blended by alpha over the frame. The caller's 2D space reaches clip
// space through the matrix given to draw. No depth test, no culling.

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include <glm/glm.hpp>
#include <volk.h>

#include "render/memory.h"
#include "render/targets.h"

namespace vh::render {

class Context;

// GPU vertex format: 24 bytes.
struct ShapeVertex {
    glm::vec2 position{0.0f};
    glm::vec4 colour{1.0f}; // not premultiplied
};
static_assert(sizeof(ShapeVertex) == 24);

class Shapes {
public:
    using Vertex = ShapeVertex;

    Shapes(Context& context, const Targets& targets);
    ~Shapes();
    Shapes(const Shapes&) = delete;
    Shapes& operator=(const Shapes&) = delete;

    void clear();
    void triangle(glm::vec2 a, glm::vec2 b, glm::vec2 c, const glm::vec4& colour);
    void rect(glm::vec2 centre, glm::vec2 size, const glm::vec4& colour);
    void line(glm::vec2 a, glm::vec2 b, float width, const glm::vec4& colour);
    void disc(glm::vec2 centre, float radius, const glm::vec4& colour, int segments);
    void ring(glm::vec2 centre, float radius, float width, const glm::vec4& colour, int segments);

    // Records the batch into the open rendering pass; frame is FrameInfo::frame.
    void draw(VkCommandBuffer cmd, uint32_t frame, const glm::mat4& transform);

    const std::vector<Vertex>& vertices() const { return vertices_; }
    size_t capacity(uint32_t frame) const { return frame_buffers_[frame & 1].capacity; }

private:
    struct FrameBuffer {
        VkBuffer buffer = VK_NULL_HANDLE;
        Allocation allocation = nullptr;
        void* mapped = nullptr;
        size_t capacity = 0; // in vertices; 0 = none yet
    };

    Context& context_;
    VkPipelineLayout layout_ = VK_NULL_HANDLE;
    VkPipeline pipeline_ = VK_NULL_HANDLE;
    std::array<FrameBuffer, 2> frame_buffers_{};
    std::vector<Vertex> vertices_;
};

// --- Geometry and growth as pure functions (Shapes appends through them) ---

void append_triangle(std::vector<ShapeVertex>& out, glm::vec2 a, glm::vec2 b, glm::vec2 c, const glm::vec4& colour);
void append_rect(std::vector<ShapeVertex>& out, glm::vec2 centre, glm::vec2 size, const glm::vec4& colour);
void append_line(std::vector<ShapeVertex>& out, glm::vec2 a, glm::vec2 b, float width, const glm::vec4& colour);
void append_disc(std::vector<ShapeVertex>& out, glm::vec2 centre, float radius, const glm::vec4& colour,
                 int segments);
void append_ring(std::vector<ShapeVertex>& out, glm::vec2 centre, float radius, float width,
                 const glm::vec4& colour, int segments);

// The vertex capacity a buffer must grow to: the current one when it holds
// `needed`, else 4096 doubled until it does. Buffers never shrink.
size_t grown_capacity(size_t current, size_t needed);

} // namespace vh::render
