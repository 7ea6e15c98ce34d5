/*
 * Turns 8-bit pixels of 1 to 4 channels into a chain of RGBA mip levels on the CPU. make_mip_chain
 * first brings the source within the size cap, halving it when it is too large and otherwise only
 * expanding it, then halves level after level until 1x1. Source texels pass through load_rgba,
 * whose channel count is fixed at compile time, so the texel loops do not branch on it.
 * mip_chain_bytes walks the same sizes without pixels, so a change to the halving or the cap must
 * be made in both.
 */
#include "render/mip_chain.h"

#include <algorithm>
#include <cstring>
#include <type_traits>

namespace vh::render {

namespace {

// Texel i of a C-channel image as RGBA, as a decoder expands it.
template <int C>
inline void load_rgba(const uint8_t* pixels, size_t i, uint8_t out[4]) {
    const uint8_t* p = pixels + i * C;
    if constexpr (C == 1) {
        out[0] = out[1] = out[2] = p[0], out[3] = 255;
    } else if constexpr (C == 2) {
        out[0] = out[1] = out[2] = p[0], out[3] = p[1];
    } else if constexpr (C == 3) {
        out[0] = p[0], out[1] = p[1], out[2] = p[2], out[3] = 255;
    } else {
        std::memcpy(out, p, 4);
    }
}

template <int C>
MipLevel halve_from(const uint8_t* src, int32_t w, int32_t h) {
    MipLevel out;
    out.width = std::max(w / 2, 1);
    out.height = std::max(h / 2, 1);
    out.rgba.resize(size_t(out.width) * size_t(out.height) * 4);
    for (int32_t y = 0; y < out.height; ++y) {
        // The clamp acts only when a side is 1: both rows are then row 0, averaged with itself.
        // With h = 5 there are 2 output rows, reading source rows 0, 1 and 2, 3.
        const size_t r0 = size_t(std::min(2 * y, h - 1)) * size_t(w);
        const size_t r1 = size_t(std::min(2 * y + 1, h - 1)) * size_t(w);
        uint8_t* dst = &out.rgba[size_t(y) * size_t(out.width) * 4];
        for (int32_t x = 0; x < out.width; ++x) {
            const size_t x0 = size_t(std::min(2 * x, w - 1)), x1 = size_t(std::min(2 * x + 1, w - 1));
            uint8_t a[4], b[4], c[4], d[4];
            load_rgba<C>(src, r0 + x0, a);
            load_rgba<C>(src, r0 + x1, b);
            load_rgba<C>(src, r1 + x0, c);
            load_rgba<C>(src, r1 + x1, d);
            // Adding 2 before the shift rounds to nearest: 0, 0, 1, 1 gives (2 + 2) >> 2 = 1. Four
            // times 255 gives 1022 >> 2 = 255, so the result fits a byte.
            for (size_t k = 0; k < 4; ++k)
                dst[size_t(x) * 4 + k] = uint8_t((unsigned(a[k]) + b[k] + c[k] + d[k] + 2u) >> 2);
        }
    }
    return out;
}

template <int C>
MipLevel expand_from(const uint8_t* src, int32_t w, int32_t h) {
    MipLevel out;
    out.width = w;
    out.height = h;
    out.rgba.resize(size_t(w) * size_t(h) * 4);
    for (size_t i = 0; i < size_t(w) * size_t(h); ++i) load_rgba<C>(src, i, &out.rgba[i * 4]);
    return out;
}

// f called with the channel count as a constant.
template <typename F>
MipLevel with_channels(int channels, F f) {
    // Any other count would be read as 4 channels, so make_mip_chain turns away counts outside 1
    // to 4 before it gets here.
    switch (channels) {
    case 1: return f(std::integral_constant<int, 1>{});
    case 2: return f(std::integral_constant<int, 2>{});
    case 3: return f(std::integral_constant<int, 3>{});
    default: return f(std::integral_constant<int, 4>{});
    }
}

MipLevel halve(const uint8_t* src, int32_t w, int32_t h, int channels) {
    return with_channels(channels, [&](auto c) { return halve_from<decltype(c)::value>(src, w, h); });
}

MipLevel expand(const uint8_t* src, int32_t w, int32_t h, int channels) {
    return with_channels(channels, [&](auto c) { return expand_from<decltype(c)::value>(src, w, h); });
}

} // namespace

MipLevel halve_image(const MipLevel& level) {
    const int32_t w = std::max(level.width, 1);
    const int32_t h = std::max(level.height, 1);
    // A short source buffer reads as zeros rather than past its end.
    const size_t bytes = size_t(w) * size_t(h) * 4;
    std::vector<uint8_t> padded;
    const uint8_t* src = level.rgba.data();
    if (level.rgba.size() < bytes) {
        padded = level.rgba;
        padded.resize(bytes, 0);
        src = padded.data();
    }
    return halve(src, w, h, 4);
}

std::vector<MipLevel> make_mip_chain(int32_t width, int32_t height, const uint8_t* pixels, int32_t max_size) {
    return make_mip_chain(width, height, pixels, 4, max_size);
}

std::vector<MipLevel> make_mip_chain(int32_t width, int32_t height, const uint8_t* pixels, int channels,
                                     int32_t max_size) {
    // A cap below 1 could never be met by halving.
    const int32_t cap = std::max(max_size, 1);
    MipLevel level;
    // No pixels to read when a side is below 1: the single texel stays zero.
    if (width < 1 || height < 1 || pixels == nullptr || channels < 1 || channels > 4) {
        // A valid side keeps its size: 8 x 0 becomes an 8x1 level of zeros, which still goes
        // through the cap and the chain below.
        level.width = std::max(width, 1);
        level.height = std::max(height, 1);
        level.rgba.assign(size_t(level.width) * size_t(level.height) * 4, 0);
    } else if (width > cap || height > cap) {
        // One halving may not be enough: a side of 4096 with a cap of 1024 is 2048 here and
        // reaches 1024 in the loop below.
        level = halve(pixels, width, height, channels);
    } else {
        level = expand(pixels, width, height, channels);
    }
    while (level.width > cap || level.height > cap) level = halve_image(level);

    std::vector<MipLevel> chain;
    chain.push_back(std::move(level));
    // The longer side decides the length, as a side at 1 stays there: 8x2 is followed by 4x1, 2x1
    // and 1x1.
    while (chain.back().width > 1 || chain.back().height > 1)
        chain.push_back(halve_image(chain.back()));
    return chain;
}

size_t mip_chain_bytes(int32_t width, int32_t height, int32_t max_size) {
    const int32_t cap = std::max(max_size, 1);
    size_t w = size_t(std::max(width, 1)), h = size_t(std::max(height, 1));
    while (w > size_t(cap) || h > size_t(cap)) w = std::max<size_t>(w / 2, 1), h = std::max<size_t>(h / 2, 1);
    // For 4x2 within the cap this is 32 bytes, and the loop adds 8 for 2x1 and 4 for 1x1, 44 in
    // all.
    size_t bytes = w * h * 4;
    while (w > 1 || h > 1) {
        w = std::max<size_t>(w / 2, 1), h = std::max<size_t>(h / 2, 1);
        bytes += w * h * 4;
    }
    return bytes;
}

} // namespace vh::render
