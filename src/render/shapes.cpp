/*
 * Turns triangles, rectangles, lines, discs and rings into one flat list of coloured vertices and
 * draws that list with a single call. The shape methods go through the append functions, which
 * break each shape into triangles on the CPU. The list keeps call order, so later shapes blend
 * over earlier ones. Drawing copies the whole list into a mapped vertex buffer belonging to the
 * given frame slot and leaves the list intact, so the caller has to clear it before collecting a
 * new batch.
 */
#include "render/shapes.h"

#include <cmath>
#include <cstring>
#include <numbers>

#include "render/embedded_shaders.h"
#include "render/check.h"
#include "render/context.h"
#include "render/pipeline.h"

namespace vh::render {

namespace {
using std::numbers::pi_v;

// The angle is i/segments of a full turn: i = 1 of 4 gives 90 degrees, so centre + (0, radius). i
// = segments lands on the start point again up to rounding, which closes the outline. segments
// must not be 0; the loops below never call this in that case.
glm::vec2 on_circle(glm::vec2 centre, float radius, int i, int segments) {
    const float angle = static_cast<float>(i) * (2 * pi_v<float>) / static_cast<float>(segments);
    return centre + radius * glm::vec2(std::cos(angle), std::sin(angle));
}
} // namespace

void append_triangle(std::vector<ShapeVertex>& out, glm::vec2 a, glm::vec2 b, glm::vec2 c, const glm::vec4& colour) {
    out.push_back({a, colour});
    out.push_back({b, colour});
    out.push_back({c, colour});
}

// Two triangles share the diagonal p0-p2. Centre (5, 5) and size (4, 2) give half extents (2, 1)
// and corners (3, 4), (7, 4), (7, 6), (3, 6).
void append_rect(std::vector<ShapeVertex>& out, glm::vec2 centre, glm::vec2 size, const glm::vec4& colour) {
    const glm::vec2 h = size * 0.5f;
    const glm::vec2 p0{centre.x - h.x, centre.y - h.y};
    const glm::vec2 p1{centre.x + h.x, centre.y - h.y};
    const glm::vec2 p2{centre.x + h.x, centre.y + h.y};
    const glm::vec2 p3{centre.x - h.x, centre.y + h.y};
    append_triangle(out, p0, p1, p2, colour);
    append_triangle(out, p0, p2, p3, colour);
}

void append_line(std::vector<ShapeVertex>& out, glm::vec2 a, glm::vec2 b, float width, const glm::vec4& colour) {
    const glm::vec2 d = b - a;
    const float length = std::sqrt(d.x * d.x + d.y * d.y);
    // Written as a negation so that a NaN length is rejected along with zero; either would spoil
    // the division below.
    if (!(length > 0.0f))
        return;
    // Perpendicular to the line and half the width long, so the line is centred on a-b and its
    // ends are cut flat at a and b. From (0, 0) to (10, 0) with width 2, o is (0, 1) and the
    // corners are (0, -1), (0, 1), (10, 1), (10, -1).
    const glm::vec2 o = glm::vec2(-d.y, d.x) / length * (width * 0.5f);
    append_triangle(out, a - o, a + o, b + o, colour);
    append_triangle(out, a - o, b + o, b - o, colour);
}

void append_disc(std::vector<ShapeVertex>& out, glm::vec2 centre, float radius, const glm::vec4& colour,
                 int segments) {
    // A fan around the centre, three vertices per segment; zero or negative segments append
    // nothing.
    for (int i = 0; i < segments; ++i)
        append_triangle(out, centre, on_circle(centre, radius, i, segments), on_circle(centre, radius, i + 1, segments),
                        colour);
}

void append_ring(std::vector<ShapeVertex>& out, glm::vec2 centre, float radius, float width,
                 const glm::vec4& colour, int segments) {
    // A width above twice the radius makes the inner radius negative; drawn as it comes.
    const float inner = radius - width * 0.5f;
    const float outer = radius + width * 0.5f;
    // One quad, as two triangles, between the inner and outer circle for each segment: 32 segments
    // append 192 vertices.
    for (int i = 0; i < segments; ++i) {
        const glm::vec2 in0 = on_circle(centre, inner, i, segments);
        const glm::vec2 in1 = on_circle(centre, inner, i + 1, segments);
        const glm::vec2 out0 = on_circle(centre, outer, i, segments);
        const glm::vec2 out1 = on_circle(centre, outer, i + 1, segments);
        append_triangle(out, in0, out0, out1, colour);
        append_triangle(out, in0, out1, in1, colour);
    }
}

size_t grown_capacity(size_t current, size_t needed) {
    if (current >= needed)
        return current;
    // Growth restarts from 4096 instead of from the current capacity; 5000 needed vertices give
    // 8192.
    return static_cast<size_t>(grown_size(4096, needed));
}

Shapes::Shapes(Context& context, const Targets& targets) : context_(context) {
    VkDevice device = context_.device();

    // 64 bytes hold exactly the one glm::mat4 that draw pushes; the range and that push must keep
    // the same size and stage.
    VkPushConstantRange push{VK_SHADER_STAGE_VERTEX_BIT, 0, 64};
    VkPipelineLayoutCreateInfo layout{};
    layout.sType = VK_STRUCTURE_TYPE_PIPELINE_LAYOUT_CREATE_INFO;
    layout.pushConstantRangeCount = 1;
    layout.pPushConstantRanges = &push;
    VH_CHECK(vkCreatePipelineLayout(device, &layout, nullptr, &layout_));

    const VkVertexInputBindingDescription binding{0, sizeof(Vertex), VK_VERTEX_INPUT_RATE_VERTEX};
    // Offsets follow ShapeVertex: the two position floats fill bytes 0 to 7, so the colour starts
    // at 8. Changing the struct means changing these too.
    const VkVertexInputAttributeDescription attributes[2] = {
        {0, 0, VK_FORMAT_R32G32_SFLOAT, 0},
        {1, 0, VK_FORMAT_R32G32B32A32_SFLOAT, 8},
    };
    PipelineDesc desc;
    desc.layout = layout_;
    desc.vertex_code = shaders::shapes_vert;
    desc.fragment_code = shaders::shapes_frag;
    desc.bindings = {&binding, 1};
    desc.attributes = attributes;
    desc.alpha_blend = true; // no depth test: shapes lie over what is drawn
    desc.colour_format = targets.colour;
    desc.depth_format = targets.depth;
    try {
        const PipelineBuild build(device, desc);
        const VkGraphicsPipelineCreateInfo& ci = build.info();
        VH_CHECK(vkCreateGraphicsPipelines(device, VK_NULL_HANDLE, 1, &ci, nullptr, &pipeline_));
    } catch (...) {
        // The destructor does not run when a constructor throws, so the layout has to be released
        // here.
        vkDestroyPipelineLayout(device, layout_, nullptr);
        throw;
    }
}

Shapes::~Shapes() {
    VkDevice device = context_.device();
    // Submitted command buffers may still use the buffers and the pipeline, and Vulkan forbids
    // destroying them until that work has finished.
    vkDeviceWaitIdle(device);
    for (FrameBuffer& fb : frame_buffers_)
        if (fb.buffer)
            destroy_buffer(context_.allocator(), fb.buffer, fb.allocation);
    vkDestroyPipeline(device, pipeline_, nullptr);
    vkDestroyPipelineLayout(device, layout_, nullptr);
}

void Shapes::clear() { vertices_.clear(); }

void Shapes::triangle(glm::vec2 a, glm::vec2 b, glm::vec2 c, const glm::vec4& colour) {
    append_triangle(vertices_, a, b, c, colour);
}
void Shapes::rect(glm::vec2 centre, glm::vec2 size, const glm::vec4& colour) {
    append_rect(vertices_, centre, size, colour);
}
void Shapes::line(glm::vec2 a, glm::vec2 b, float width, const glm::vec4& colour) {
    append_line(vertices_, a, b, width, colour);
}
void Shapes::disc(glm::vec2 centre, float radius, const glm::vec4& colour, int segments) {
    append_disc(vertices_, centre, radius, colour, segments);
}
void Shapes::ring(glm::vec2 centre, float radius, float width, const glm::vec4& colour, int segments) {
    append_ring(vertices_, centre, radius, width, colour, segments);
}

void Shapes::draw(VkCommandBuffer cmd, uint32_t frame, const glm::mat4& transform) {
    if (vertices_.empty())
        return;
    // Each of the two frame slots has its own buffer, so writing one leaves the other frame's
    // vertices alone. The GPU must be done with this slot's previous use before the call, since
    // its buffer is overwritten or even destroyed here.
    FrameBuffer& fb = frame_buffers_[frame & 1];
    if (fb.capacity < vertices_.size()) {
        const size_t capacity = grown_capacity(fb.capacity, vertices_.size());
        if (fb.buffer)
            destroy_buffer(context_.allocator(), fb.buffer, fb.allocation);
        // Resetting the slot first drops the destroyed handle: if creation fails, capacity stays 0
        // and the next draw tries again.
        fb = FrameBuffer{};
        VkBufferCreateInfo buffer{};
        buffer.sType = VK_STRUCTURE_TYPE_BUFFER_CREATE_INFO;
        buffer.size = capacity * sizeof(Vertex);
        buffer.usage = VK_BUFFER_USAGE_VERTEX_BUFFER_BIT;
        buffer.sharingMode = VK_SHARING_MODE_EXCLUSIVE;
        AllocationCreateInfo alloc;
        alloc.flags = AllocationHostSequentialWrite | AllocationMapped;
        AllocationInfo info;
        VH_CHECK(create_buffer(context_.allocator(), &buffer, &alloc, &fb.buffer, &fb.allocation, &info));
        fb.mapped = info.mapped;
        fb.capacity = capacity;
    }
    std::memcpy(fb.mapped, vertices_.data(), vertices_.size() * sizeof(Vertex));
    // Mapped memory need not be host-coherent, so the written range is flushed before the GPU
    // reads it.
    VH_CHECK(flush_allocation(context_.allocator(), fb.allocation, 0, vertices_.size() * sizeof(Vertex)));

    vkCmdBindPipeline(cmd, VK_PIPELINE_BIND_POINT_GRAPHICS, pipeline_);
    vkCmdPushConstants(cmd, layout_, VK_SHADER_STAGE_VERTEX_BIT, 0, sizeof(glm::mat4), &transform);
    const VkDeviceSize offset = 0;
    vkCmdBindVertexBuffers(cmd, 0, 1, &fb.buffer, &offset);
    vkCmdDraw(cmd, static_cast<uint32_t>(vertices_.size()), 1, 0, 0);
}

} // namespace vh::render
