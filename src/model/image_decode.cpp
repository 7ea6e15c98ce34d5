// The budgets an image passes before it is handed to the decoder.

#include "model/image_decode.h"

#include <algorithm>
#include <cstdio>

#include <zlib.h>

#include "render/mip_chain.h"

namespace vh::model {

namespace {

std::string amount(uint64_t bytes) {
    char text[32];
    if (bytes >= (uint64_t{1} << 20))
        std::snprintf(text, sizeof text, "%.1f MB", double(bytes) / double(1 << 20));
    else
        std::snprintf(text, sizeof text, "%llu bytes", static_cast<unsigned long long>(bytes));
    return text;
}

// Decoded pixels at their real cost for a count of inflated bytes: written
// once more by the count than by the decoder alone.
uint64_t counting_cost_pixels(uint64_t inflated) { return (inflated + 15) / 16; }

// The PNG with a palette of every index its depth can name, all opaque
// black, ahead of its first PLTE chunk: the file's own palette then sets the
// colours it has, and an index past them reads black, as other readers show
// it, not what the decoder's memory held. The decoder ends with the file's
// palette, so its checks of the palette's length fail and pass as before.
std::vector<unsigned char> with_padded_palette(const unsigned char* bytes, const ImageHeader& h) {
    const size_t at = h.short_palette_at, colours = size_t(1) << h.depth;
    std::vector<unsigned char> out;
    out.reserve(size_t(padded_palette_bytes(h)));
    out.insert(out.end(), bytes, bytes + at);
    const uint32_t length = uint32_t(3 * colours);
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<unsigned char>(length >> shift));
    const size_t type = out.size();
    out.insert(out.end(), {'P', 'L', 'T', 'E'});
    out.resize(out.size() + length, 0);
    const uLong crc = crc32(0, out.data() + type, uInt(out.size() - type));
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<unsigned char>(crc >> shift));
    out.insert(out.end(), bytes + at, bytes + h.extent);
    return out;
}

}  // namespace

std::vector<render::MipLevel> decode_texture(const unsigned char* bytes, size_t size, const ImageHeader& h,
                                             LoadWork& work, uint64_t texture_bytes_left, std::string& left_out) {
    left_out.clear();
    if (!h.fault.empty()) {
        left_out = h.fault;
        return {};
    }
    // An image without pixel data is undecodable, whatever its header says.
    if (!h.has_pixels || h.extent > size) return {};
    const uint64_t chain_bytes = render::mip_chain_bytes(h.width, h.height, MaxTextureSide);
    if (chain_bytes > texture_bytes_left) {
        left_out = "its mip chain would take " + amount(chain_bytes) + ", more than the " + amount(texture_bytes_left) +
                   " left for textures";
        return {};
    }
    uint64_t inflated = h.png_raw;
    auto within_budgets = [&] {
        const uint64_t peak = decode_peak_bytes(h, inflated);
        if (peak > work.decode_bytes_limit()) {
            left_out = "decoding it would hold " + amount(peak) + " at once, more than the " +
                       amount(work.decode_bytes_limit()) + " this file allows";
            return false;
        }
        const uint64_t cost = decode_cost_pixels(h, inflated);
        const uint64_t left = work.pixel_limit() - std::min(work.pixel_limit(), work.decoded_pixels);
        if (cost > left) {
            left_out = "it would decode " + std::to_string(cost) + " pixels, past the " + std::to_string(left) +
                       " this file has left of its " + std::to_string(work.pixel_limit());
            return false;
        }
        return true;
    };
    if (!within_budgets()) return {};
    if (h.format == ImageHeader::Format::Png) {
        // The decoder grows its buffer for all the data inflates to: it is
        // counted first, no further than the image may run past its rows and
        // the budgets could still take, and the count is charged as decoding
        // is, whether the image is then kept or not.
        const uint64_t left = work.pixel_limit() - std::min(work.pixel_limit(), work.decoded_pixels);
        const uint64_t most = h.png_raw * MaxInflatedPerRowByte;
        uint64_t count = 0;
        const std::optional<uint64_t> stream =
            png_inflated_bytes(bytes, h, std::min({most, work.decode_bytes_limit(), left * 8}), count);
        work.inflated_bytes += count;
        auto refused = [&] {
            work.decoded_pixels += counting_cost_pixels(count);
            return std::vector<render::MipLevel>{};
        };
        if (!stream || *stream < h.png_raw) return refused();  // not deflate, or too little data: undecodable
        inflated = *stream;
        if (inflated > most) {
            left_out = "its data inflates past " + std::to_string(MaxInflatedPerRowByte) + " times the " +
                       std::to_string(h.png_raw) + " bytes its rows take";
            return refused();
        }
        if (!within_budgets()) return refused();
    }
    // Charged before decoding (the count included): a decoder failure costs as much.
    work.decoded_pixels += decode_cost_pixels(h, inflated);
    int w = 0, ht = 0;
    const DecodedPixels pixels = [&] {
        if (h.short_palette_at == 0) return decode_pixels(bytes, h.extent, h.channels, w, ht);
        const std::vector<unsigned char> padded = with_padded_palette(bytes, h);
        return decode_pixels(padded.data(), padded.size(), h.channels, w, ht);
    }();
    if (pixels == nullptr || w != h.width || ht != h.height) return {};
    return render::make_mip_chain(w, ht, pixels.get(), h.channels, MaxTextureSide);
}

}  // namespace vh::model
