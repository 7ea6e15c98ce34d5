#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "render/mesh_data.h"

namespace vh::render {

// Half the size (rounded down, at least 1); each texel the rounded mean of
// its 2x2 source block, a last odd column or row is not sampled.
MipLevel halve_image(const MipLevel& level);

// The full chain from the largest level no side of which exceeds max_size
// down to 1x1. `pixels` holds width x height RGBA8 texels.
std::vector<MipLevel> make_mip_chain(int32_t width, int32_t height, const uint8_t* pixels,
                                     int32_t max_size);
// The same from texels of 1 to 4 channels (grey, grey and alpha, RGB, RGBA),
// made RGBA on the way as a decoder does it (grey to r = g = b, alpha 255
// where there is none). A source larger than max_size is halved straight
// from `pixels`, never copied whole first.
std::vector<MipLevel> make_mip_chain(int32_t width, int32_t height, const uint8_t* pixels, int channels,
                                     int32_t max_size);
// The bytes of every level make_mip_chain gives for an image of that size.
size_t mip_chain_bytes(int32_t width, int32_t height, int32_t max_size);

} // namespace vh::render
