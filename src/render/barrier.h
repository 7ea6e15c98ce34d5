#pragma once

#include <cstdint>

#include <volk.h>

namespace vh::render {

// One image memory barrier through vkCmdPipelineBarrier2 over array layer 0
// and the first `levels` mip levels (textures pass their whole chain).
void image_barrier(VkCommandBuffer cmd, VkImage image, VkImageLayout old_layout, VkImageLayout new_layout,
                   VkPipelineStageFlags2 src_stage, VkAccessFlags2 src_access, VkPipelineStageFlags2 dst_stage,
                   VkAccessFlags2 dst_access, VkImageAspectFlags aspect, uint32_t levels = 1);

// One buffer memory barrier through vkCmdPipelineBarrier2 over the whole buffer.
void buffer_barrier(VkCommandBuffer cmd, VkBuffer buffer, VkPipelineStageFlags2 src_stage, VkAccessFlags2 src_access,
                    VkPipelineStageFlags2 dst_stage, VkAccessFlags2 dst_access);

} // namespace vh::render
