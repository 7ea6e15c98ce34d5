#include "render/shapes.h"

#include <cmath>
#include <cstring>

#include "render/embedded_shaders.h"
#include "render/check.h"
#include "render/context.h"

namespace vh::render {

namespace {
constexpr float Tau = 6.2831855f;

glm::vec2 on_circle(glm::vec2 centre, float radius, int i, int segments) {
    const float angle = static_cast<float>(i) * Tau / static_cast<float>(segments);
    return centre + radius * glm::vec2(std::cos(angle), std::sin(angle));
}
} // namespace

void append_triangle(std::vector<ShapeVertex>& out, glm::vec2 a, glm::vec2 b, glm::vec2 c, const glm::vec4& colour) {
    out.push_back({a, colour});
    out.push_back({b, colour});
    out.push_back({c, colour});
}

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
    if (!(length > 0.0f))
        return;
    const glm::vec2 o = glm::vec2(-d.y, d.x) / length * (width * 0.5f);
    append_triangle(out, a - o, a + o, b + o, colour);
    append_triangle(out, a - o, b + o, b - o, colour);
}

void append_disc(std::vector<ShapeVertex>& out, glm::vec2 centre, float radius, const glm::vec4& colour,
                 int segments) {
    for (int i = 0; i < segments; ++i)
        append_triangle(out, centre, on_circle(centre, radius, i, segments), on_circle(centre, radius, i + 1, segments),
                        colour);
}

void append_ring(std::vector<ShapeVertex>& out, glm::vec2 centre, float radius, float width,
                 const glm::vec4& colour, int segments) {
    // A width above twice the radius makes the inner radius negative; drawn as it comes.
    const float inner = radius - width * 0.5f;
    const float outer = radius + width * 0.5f;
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
    size_t capacity = 4096;
    while (capacity < needed)
        capacity *= 2;
    return capacity;
}

Shapes::Shapes(Context& context, VkFormat colour_format, VkFormat depth_format) : context_(context) {
    VkDevice device = context_.device();

    VkPushConstantRange push{VK_SHADER_STAGE_VERTEX_BIT, 0, 64};
    VkPipelineLayoutCreateInfo layout{};
    layout.sType = VK_STRUCTURE_TYPE_PIPELINE_LAYOUT_CREATE_INFO;
    layout.pushConstantRangeCount = 1;
    layout.pPushConstantRanges = &push;
    VH_CHECK(vkCreatePipelineLayout(device, &layout, nullptr, &layout_));

    VkShaderModule modules[2] = {VK_NULL_HANDLE, VK_NULL_HANDLE};
    const std::span<const uint32_t> code[2] = {shaders::shapes_vert, shaders::shapes_frag};
    try {
        for (int i = 0; i < 2; ++i) {
            VkShaderModuleCreateInfo ci{};
            ci.sType = VK_STRUCTURE_TYPE_SHADER_MODULE_CREATE_INFO;
            ci.codeSize = code[i].size_bytes();
            ci.pCode = code[i].data();
            VkShaderModule module = VK_NULL_HANDLE;
            VH_CHECK(vkCreateShaderModule(device, &ci, nullptr, &module));
            modules[i] = module;
        }

        VkPipelineShaderStageCreateInfo stages[2]{};
        for (int i = 0; i < 2; ++i) {
            stages[i].sType = VK_STRUCTURE_TYPE_PIPELINE_SHADER_STAGE_CREATE_INFO;
            stages[i].stage = i == 0 ? VK_SHADER_STAGE_VERTEX_BIT : VK_SHADER_STAGE_FRAGMENT_BIT;
            stages[i].module = modules[i];
            stages[i].pName = "main";
        }

        VkVertexInputBindingDescription binding{0, sizeof(Vertex), VK_VERTEX_INPUT_RATE_VERTEX};
        VkVertexInputAttributeDescription attributes[2] = {
            {0, 0, VK_FORMAT_R32G32_SFLOAT, 0},
            {1, 0, VK_FORMAT_R32G32B32A32_SFLOAT, 8},
        };
        VkPipelineVertexInputStateCreateInfo input{};
        input.sType = VK_STRUCTURE_TYPE_PIPELINE_VERTEX_INPUT_STATE_CREATE_INFO;
        input.vertexBindingDescriptionCount = 1;
        input.pVertexBindingDescriptions = &binding;
        input.vertexAttributeDescriptionCount = 2;
        input.pVertexAttributeDescriptions = attributes;

        VkPipelineInputAssemblyStateCreateInfo assembly{};
        assembly.sType = VK_STRUCTURE_TYPE_PIPELINE_INPUT_ASSEMBLY_STATE_CREATE_INFO;
        assembly.topology = VK_PRIMITIVE_TOPOLOGY_TRIANGLE_LIST;

        VkPipelineViewportStateCreateInfo viewport{};
        viewport.sType = VK_STRUCTURE_TYPE_PIPELINE_VIEWPORT_STATE_CREATE_INFO;
        viewport.viewportCount = 1;
        viewport.scissorCount = 1;
        const VkDynamicState dynamic_states[2] = {VK_DYNAMIC_STATE_VIEWPORT, VK_DYNAMIC_STATE_SCISSOR};
        VkPipelineDynamicStateCreateInfo dynamic{};
        dynamic.sType = VK_STRUCTURE_TYPE_PIPELINE_DYNAMIC_STATE_CREATE_INFO;
        dynamic.dynamicStateCount = 2;
        dynamic.pDynamicStates = dynamic_states;

        VkPipelineRasterizationStateCreateInfo raster{};
        raster.sType = VK_STRUCTURE_TYPE_PIPELINE_RASTERIZATION_STATE_CREATE_INFO;
        raster.polygonMode = VK_POLYGON_MODE_FILL;
        raster.cullMode = VK_CULL_MODE_NONE;
        raster.frontFace = VK_FRONT_FACE_COUNTER_CLOCKWISE;
        raster.lineWidth = 1.0f;

        VkPipelineMultisampleStateCreateInfo multisample{};
        multisample.sType = VK_STRUCTURE_TYPE_PIPELINE_MULTISAMPLE_STATE_CREATE_INFO;
        multisample.rasterizationSamples = VK_SAMPLE_COUNT_1_BIT;

        VkPipelineDepthStencilStateCreateInfo depth{};
        depth.sType = VK_STRUCTURE_TYPE_PIPELINE_DEPTH_STENCIL_STATE_CREATE_INFO;

        VkPipelineColorBlendAttachmentState blend_attachment{};
        blend_attachment.blendEnable = VK_TRUE;
        blend_attachment.srcColorBlendFactor = VK_BLEND_FACTOR_SRC_ALPHA;
        blend_attachment.dstColorBlendFactor = VK_BLEND_FACTOR_ONE_MINUS_SRC_ALPHA;
        blend_attachment.colorBlendOp = VK_BLEND_OP_ADD;
        blend_attachment.srcAlphaBlendFactor = VK_BLEND_FACTOR_ONE;
        blend_attachment.dstAlphaBlendFactor = VK_BLEND_FACTOR_ONE_MINUS_SRC_ALPHA;
        blend_attachment.alphaBlendOp = VK_BLEND_OP_ADD;
        blend_attachment.colorWriteMask = VK_COLOR_COMPONENT_R_BIT | VK_COLOR_COMPONENT_G_BIT |
                                          VK_COLOR_COMPONENT_B_BIT | VK_COLOR_COMPONENT_A_BIT;
        VkPipelineColorBlendStateCreateInfo blend{};
        blend.sType = VK_STRUCTURE_TYPE_PIPELINE_COLOR_BLEND_STATE_CREATE_INFO;
        blend.attachmentCount = 1;
        blend.pAttachments = &blend_attachment;

        VkPipelineRenderingCreateInfo rendering{};
        rendering.sType = VK_STRUCTURE_TYPE_PIPELINE_RENDERING_CREATE_INFO;
        rendering.colorAttachmentCount = 1;
        rendering.pColorAttachmentFormats = &colour_format;
        rendering.depthAttachmentFormat = depth_format;

        VkGraphicsPipelineCreateInfo ci{};
        ci.sType = VK_STRUCTURE_TYPE_GRAPHICS_PIPELINE_CREATE_INFO;
        ci.pNext = &rendering;
        ci.stageCount = 2;
        ci.pStages = stages;
        ci.pVertexInputState = &input;
        ci.pInputAssemblyState = &assembly;
        ci.pViewportState = &viewport;
        ci.pRasterizationState = &raster;
        ci.pMultisampleState = &multisample;
        ci.pDepthStencilState = &depth;
        ci.pColorBlendState = &blend;
        ci.pDynamicState = &dynamic;
        ci.layout = layout_;
        VH_CHECK(vkCreateGraphicsPipelines(device, VK_NULL_HANDLE, 1, &ci, nullptr, &pipeline_));
    } catch (...) {
        for (VkShaderModule m : modules)
            if (m)
                vkDestroyShaderModule(device, m, nullptr);
        vkDestroyPipelineLayout(device, layout_, nullptr);
        throw;
    }
    for (VkShaderModule m : modules)
        vkDestroyShaderModule(device, m, nullptr);
}

Shapes::~Shapes() {
    VkDevice device = context_.device();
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
    FrameBuffer& fb = frame_buffers_[frame & 1];
    if (fb.capacity < vertices_.size()) {
        const size_t capacity = grown_capacity(fb.capacity, vertices_.size());
        if (fb.buffer)
            destroy_buffer(context_.allocator(), fb.buffer, fb.allocation);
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
    VH_CHECK(flush_allocation(context_.allocator(), fb.allocation, 0, vertices_.size() * sizeof(Vertex)));

    vkCmdBindPipeline(cmd, VK_PIPELINE_BIND_POINT_GRAPHICS, pipeline_);
    vkCmdPushConstants(cmd, layout_, VK_SHADER_STAGE_VERTEX_BIT, 0, sizeof(glm::mat4), &transform);
    const VkDeviceSize offset = 0;
    vkCmdBindVertexBuffers(cmd, 0, 1, &fb.buffer, &offset);
    vkCmdDraw(cmd, static_cast<uint32_t>(vertices_.size()), 1, 0, 0);
}

} // namespace vh::render
