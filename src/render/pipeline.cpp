/*
 * Fills in the tree of Vulkan structs that describes one graphics pipeline. The constructor makes
 * the two shader modules, sets each state struct from the description and links them all by
 * pointer under info_, which the caller hands to the creation call. Most of those pointers lead to
 * members of the same object, so it must stay where it is and alive until the pipeline has been
 * created.
 */
#include "render/pipeline.h"

#include "render/check.h"

namespace vh::render {

// The colour format is copied into a member because the rendering info takes a pointer to it, not
// a value.
PipelineBuild::PipelineBuild(VkDevice device, const PipelineDesc& desc)
    : device_(device), colour_format_(desc.colour_format) {
    const std::array<std::span<const uint32_t>, 2> code{desc.vertex_code, desc.fragment_code};
    try {
        for (size_t i = 0; i < 2; ++i) {
            VkShaderModuleCreateInfo ci{};
            ci.sType = VK_STRUCTURE_TYPE_SHADER_MODULE_CREATE_INFO;
            ci.codeSize = code[i].size_bytes();
            ci.pCode = code[i].data();
            VkShaderModule module = VK_NULL_HANDLE;
            VH_CHECK(vkCreateShaderModule(device, &ci, nullptr, &module));
            // Stored only once creation has succeeded, so a failure at the fragment shader leaves
            // the vertex module in slot 0 and null in slot 1, and destroy_modules frees just the
            // first.
            modules_[i] = module;
        }
    } catch (...) {
        // The destructor does not run for a half-built object.
        destroy_modules();
        throw;
    }
    for (size_t i = 0; i < 2; ++i) {
        stages_[i].sType = VK_STRUCTURE_TYPE_PIPELINE_SHADER_STAGE_CREATE_INFO;
        stages_[i].stage = i == 0 ? VK_SHADER_STAGE_VERTEX_BIT : VK_SHADER_STAGE_FRAGMENT_BIT;
        stages_[i].module = modules_[i];
        stages_[i].pName = "main";
    }

    vertex_input_.sType = VK_STRUCTURE_TYPE_PIPELINE_VERTEX_INPUT_STATE_CREATE_INFO;
    vertex_input_.vertexBindingDescriptionCount = static_cast<uint32_t>(desc.bindings.size());
    vertex_input_.pVertexBindingDescriptions = desc.bindings.data();
    vertex_input_.vertexAttributeDescriptionCount = static_cast<uint32_t>(desc.attributes.size());
    vertex_input_.pVertexAttributeDescriptions = desc.attributes.data();

    assembly_.sType = VK_STRUCTURE_TYPE_PIPELINE_INPUT_ASSEMBLY_STATE_CREATE_INFO;
    assembly_.topology = VK_PRIMITIVE_TOPOLOGY_TRIANGLE_LIST;

    viewport_.sType = VK_STRUCTURE_TYPE_PIPELINE_VIEWPORT_STATE_CREATE_INFO;
    // Only the counts are given here. The rectangles are dynamic state, so they must be set in the
    // command buffer before a draw.
    viewport_.viewportCount = 1;
    viewport_.scissorCount = 1;

    raster_.sType = VK_STRUCTURE_TYPE_PIPELINE_RASTERIZATION_STATE_CREATE_INFO;
    raster_.polygonMode = VK_POLYGON_MODE_FILL;
    raster_.cullMode = desc.cull_back ? VK_CULL_MODE_BACK_BIT : VK_CULL_MODE_NONE;
    // Winding is judged after projection, so a projection that flips y swaps which faces count as
    // front.
    raster_.frontFace = VK_FRONT_FACE_COUNTER_CLOCKWISE;
    raster_.lineWidth = 1.0f;

    multisample_.sType = VK_STRUCTURE_TYPE_PIPELINE_MULTISAMPLE_STATE_CREATE_INFO;
    multisample_.rasterizationSamples = VK_SAMPLE_COUNT_1_BIT;

    depth_.sType = VK_STRUCTURE_TYPE_PIPELINE_DEPTH_STENCIL_STATE_CREATE_INFO;
    // Without the test the zeroed struct stands: no test and no write, whatever depth_write says.
    // With it, an equal depth fails, so of two surfaces at the same depth the first one drawn
    // stays.
    if (desc.depth_test) {
        depth_.depthTestEnable = VK_TRUE;
        depth_.depthWriteEnable = desc.depth_write ? VK_TRUE : VK_FALSE;
        depth_.depthCompareOp = VK_COMPARE_OP_LESS;
    }

    // With a source alpha of 0.25 the colour is 0.25 of the source plus 0.75 of the target. Alpha
    // takes the source in full: over an opaque target it is 0.25 + 0.75 = 1, so the target stays
    // opaque.
    if (desc.alpha_blend) {
        blend_attachment_.blendEnable = VK_TRUE;
        blend_attachment_.srcColorBlendFactor = VK_BLEND_FACTOR_SRC_ALPHA;
        blend_attachment_.dstColorBlendFactor = VK_BLEND_FACTOR_ONE_MINUS_SRC_ALPHA;
        blend_attachment_.colorBlendOp = VK_BLEND_OP_ADD;
        blend_attachment_.srcAlphaBlendFactor = VK_BLEND_FACTOR_ONE;
        blend_attachment_.dstAlphaBlendFactor = VK_BLEND_FACTOR_ONE_MINUS_SRC_ALPHA;
        blend_attachment_.alphaBlendOp = VK_BLEND_OP_ADD;
    }
    blend_attachment_.colorWriteMask =
        VK_COLOR_COMPONENT_R_BIT | VK_COLOR_COMPONENT_G_BIT | VK_COLOR_COMPONENT_B_BIT | VK_COLOR_COMPONENT_A_BIT;
    blend_.sType = VK_STRUCTURE_TYPE_PIPELINE_COLOR_BLEND_STATE_CREATE_INFO;
    blend_.attachmentCount = 1;
    blend_.pAttachments = &blend_attachment_;

    dynamic_.sType = VK_STRUCTURE_TYPE_PIPELINE_DYNAMIC_STATE_CREATE_INFO;
    dynamic_.dynamicStateCount = static_cast<uint32_t>(dynamic_states_.size());
    dynamic_.pDynamicStates = dynamic_states_.data();

    rendering_.sType = VK_STRUCTURE_TYPE_PIPELINE_RENDERING_CREATE_INFO;
    // These formats stand in for a render pass object and must match the attachments of the pass
    // the pipeline is used in.
    rendering_.colorAttachmentCount = 1;
    rendering_.pColorAttachmentFormats = &colour_format_;
    rendering_.depthAttachmentFormat = desc.depth_format;
    rendering_.stencilAttachmentFormat = VK_FORMAT_UNDEFINED;

    info_.sType = VK_STRUCTURE_TYPE_GRAPHICS_PIPELINE_CREATE_INFO;
    info_.pNext = &rendering_;
    info_.stageCount = static_cast<uint32_t>(stages_.size());
    info_.pStages = stages_.data();
    info_.pVertexInputState = &vertex_input_;
    info_.pInputAssemblyState = &assembly_;
    info_.pViewportState = &viewport_;
    info_.pRasterizationState = &raster_;
    info_.pMultisampleState = &multisample_;
    info_.pDepthStencilState = &depth_;
    info_.pColorBlendState = &blend_;
    info_.pDynamicState = &dynamic_;
    info_.layout = desc.layout;
    info_.basePipelineIndex = -1;
}

PipelineBuild::~PipelineBuild() { destroy_modules(); }

void PipelineBuild::destroy_modules() {
    for (VkShaderModule& m : modules_) {
        if (m)
            vkDestroyShaderModule(device_, m, nullptr);
        // Cleared so that a second call finds nothing left to destroy.
        m = VK_NULL_HANDLE;
    }
}

} // namespace vh::render
