#include "render/mip_chain.h"

#include <algorithm>
#include <cstring>

namespace vh::render {

MipLevel halve_image(const MipLevel& level) {
    const int32_t w = std::max(level.width, 1);
    const int32_t h = std::max(level.height, 1);
    MipLevel out;
    out.width = std::max(w / 2, 1);
    out.height = std::max(h / 2, 1);
    out.rgba.resize(size_t(out.width) * size_t(out.height) * 4);
    // A short source buffer reads as zeros rather than past its end.
    const size_t bytes = size_t(w) * size_t(h) * 4;
    std::vector<uint8_t> padded;
    const uint8_t* src = level.rgba.data();
    if (level.rgba.size() < bytes) {
        padded = level.rgba;
        padded.resize(bytes, 0);
        src = padded.data();
    }
    const size_t row = size_t(w) * 4;
    for (int32_t y = 0; y < out.height; ++y) {
        const uint8_t* r0 = src + size_t(std::min(2 * y, h - 1)) * row;
        const uint8_t* r1 = src + size_t(std::min(2 * y + 1, h - 1)) * row;
        uint8_t* dst = &out.rgba[size_t(y) * size_t(out.width) * 4];
        for (int32_t x = 0; x < out.width; ++x) {
            const size_t x0 = size_t(std::min(2 * x, w - 1)) * 4;
            const size_t x1 = size_t(std::min(2 * x + 1, w - 1)) * 4;
            for (size_t c = 0; c < 4; ++c)
                dst[size_t(x) * 4 + c] = uint8_t((unsigned(r0[x0 + c]) + r0[x1 + c] + r1[x0 + c] + r1[x1 + c] + 2u) >> 2);
        }
    }
    return out;
}

std::vector<MipLevel> make_mip_chain(int32_t width, int32_t height, const uint8_t* pixels,
                                     int32_t max_size) {
    // No pixels to copy when a side is below 1: the single texel stays zero.
    const bool has_pixels = width >= 1 && height >= 1 && pixels != nullptr;
    MipLevel level;
    level.width = std::max(width, 1);
    level.height = std::max(height, 1);
    level.rgba.assign(size_t(level.width) * size_t(level.height) * 4, 0);
    if (has_pixels) std::memcpy(level.rgba.data(), pixels, level.rgba.size());

    // A cap below 1 could never be met by halving.
    const int32_t cap = std::max(max_size, 1);
    while (level.width > cap || level.height > cap) level = halve_image(level);

    std::vector<MipLevel> chain;
    chain.push_back(std::move(level));
    while (chain.back().width > 1 || chain.back().height > 1)
        chain.push_back(halve_image(chain.back()));
    return chain;
}

} // namespace vh::render
