#pragma once

// What the renderer's graphics pipelines have in common: triangle lists, one
// dynamic viewport and scissor, filled polygons, one sample, one
// colour attachment drawn with dynamic rendering, no cache and no base
// pipeline. PipelineDesc holds what differs between them.

#include <array>
#include <cstdint>
#include <span>

#include <volk.h>

namespace vh::render {

struct PipelineDesc {
    VkPipelineLayout layout = VK_NULL_HANDLE;
    std::span<const uint32_t> vertex_code;   // SPIR-V, entry point "main"
    std::span<const uint32_t> fragment_code; // SPIR-V, entry point "main"
    std::span<const VkVertexInputBindingDescription> bindings;
    std::span<const VkVertexInputAttributeDescription> attributes;
    bool depth_test = false;  // test and write, nearer (less) wins
    bool depth_write = true;  // with the test: off leaves the depth to what is drawn opaque
    bool alpha_blend = false; // source over destination by the source's alpha
    bool cull_back = false;   // drop triangles wound clockwise on the screen
    VkFormat colour_format = VK_FORMAT_UNDEFINED;
    VkFormat depth_format = VK_FORMAT_UNDEFINED;
};

// Everything vkCreateGraphicsPipelines reads, kept alive together. The two
// shader modules are made here and destroyed with this object, so it lives
// just around the creation call, which stays with the pipeline's owner. The
// description's binding and attribute lists must outlive it too.
class PipelineBuild {
public:
    PipelineBuild(VkDevice device, const PipelineDesc& desc);
    ~PipelineBuild();
    PipelineBuild(const PipelineBuild&) = delete;
    PipelineBuild& operator=(const PipelineBuild&) = delete;

    const VkGraphicsPipelineCreateInfo& info() const { return info_; }

private:
    void destroy_modules();

    VkDevice device_;
    VkFormat colour_format_;
    std::array<VkShaderModule, 2> modules_{};
    std::array<VkPipelineShaderStageCreateInfo, 2> stages_{};
    VkPipelineVertexInputStateCreateInfo vertex_input_{};
    VkPipelineInputAssemblyStateCreateInfo assembly_{};
    VkPipelineViewportStateCreateInfo viewport_{};
    VkPipelineRasterizationStateCreateInfo raster_{};
    VkPipelineMultisampleStateCreateInfo multisample_{};
    VkPipelineDepthStencilStateCreateInfo depth_{};
    VkPipelineColorBlendAttachmentState blend_attachment_{};
    VkPipelineColorBlendStateCreateInfo blend_{};
    std::array<VkDynamicState, 2> dynamic_states_{VK_DYNAMIC_STATE_VIEWPORT, VK_DYNAMIC_STATE_SCISSOR};
    VkPipelineDynamicStateCreateInfo dynamic_{};
    VkPipelineRenderingCreateInfo rendering_{};
    VkGraphicsPipelineCreateInfo info_{};
};

} // namespace vh::render
