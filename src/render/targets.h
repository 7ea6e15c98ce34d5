#pragma once

// The formats of the images a frame draws into, which every pipeline drawing
// in the renderer's pass is built for.

#include <volk.h>

namespace vh::render {

struct Targets {
    VkFormat colour = VK_FORMAT_UNDEFINED;
    VkFormat depth = VK_FORMAT_UNDEFINED;
};

} // namespace vh::render
