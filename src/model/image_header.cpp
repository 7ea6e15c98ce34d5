// Image headers read as the decoder reads them, and what its buffers take:
// a PNG is inflated into one buffer (grown by doubling past its first guess),
// unfiltered into the image (with one more buffer per Adam7 pass), then cut
// to 8 bits; a JPEG holds a buffer per component (and, progressive, its
// coefficients) while every scan is decoded, then the image.

#include "model/image_header.h"

#include <algorithm>
#include <array>
#include <cstring>

#include <zlib.h>

namespace vh::model {

namespace {

// Buffers the decoder keeps besides those counted (tables, line buffers).
constexpr uint64_t DecoderOverheadBytes = uint64_t{64} << 10;
// Sides the decoder takes at most.
constexpr uint32_t MaxDecoderSide = uint32_t{1} << 24;

uint32_t be32(const unsigned char* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }
uint32_t be16(const unsigned char* p) { return uint32_t(p[0]) << 8 | p[1]; }

bool is_png(const unsigned char* p, size_t size) {
    static const unsigned char signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    return size >= 8 && std::equal(signature, signature + 8, p);
}

bool is_jpeg(const unsigned char* p, size_t size) { return size >= 3 && p[0] == 0xFF && p[1] == 0xD8 && p[2] == 0xFF; }

// Bytes of unfiltered rows: a filter byte, then the packed samples.
uint64_t png_rows(uint64_t width, uint64_t height, int samples, int depth) {
    return (((uint64_t(samples) * width * uint64_t(depth)) + 7) / 8 + 1) * height;
}

std::optional<ImageHeader> read_png(const unsigned char* p, size_t size, uint64_t& walked) {
    ImageHeader h;
    h.format = ImageHeader::Format::Png;
    h.extent = size;
    size_t at = 8;
    bool first = true, end = false, trns = false;
    int colour = 0;
    while (size - at >= 12) {
        const size_t length = be32(p + at);
        const unsigned char* type = p + at + 4;
        walked += 12;
        if (length > size - at - 12) break;
        const unsigned char* data = p + at + 8;
        if (first) {
            if (std::memcmp(type, "IHDR", 4) != 0 || length != 13) return std::nullopt;
            first = false;
            const uint32_t w = be32(data), hh = be32(data + 4);
            h.depth = data[8];
            colour = data[9];
            h.interlaced = data[12] == 1;
            if (w == 0 || hh == 0 || w > MaxDecoderSide || hh > MaxDecoderSide) return std::nullopt;
            if (colour > 6 || colour == 1 || colour == 5 || (colour == 3 && h.depth == 16)) return std::nullopt;
            if (h.depth != 1 && h.depth != 2 && h.depth != 4 && h.depth != 8 && h.depth != 16) return std::nullopt;
            h.width = int(w);
            h.height = int(hh);
            h.palette = colour == 3;
            h.samples = h.palette ? 1 : (colour & 2 ? 3 : 1) + (colour & 4 ? 1 : 0);
        } else if (std::memcmp(type, "tRNS", 4) == 0) {
            trns = true;
        } else if (std::memcmp(type, "CgBI", 4) == 0) {
            h.raw_deflate = true;
        } else if (std::memcmp(type, "IDAT", 4) == 0) {
            h.png_data.emplace_back(at + 8, length);
            h.png_compressed += length;
        } else if (std::memcmp(type, "IEND", 4) == 0) {
            h.extent = at + 12 + length;
            end = true;
            break;
        }
        at += 12 + length;
    }
    if (first) return std::nullopt;
    // The channels the image has: a palette's colours, and alpha where tRNS adds it.
    h.channels = h.palette ? (trns ? 4 : 3) : h.samples + (trns && (h.samples == 1 || h.samples == 3) ? 1 : 0);
    h.has_pixels = end && h.png_compressed > 0;
    if (!h.interlaced) {
        h.png_raw = png_rows(uint64_t(h.width), uint64_t(h.height), h.samples, h.depth);
    } else {
        static constexpr int xorig[] = {0, 4, 0, 2, 0, 1, 0}, yorig[] = {0, 0, 4, 0, 2, 0, 1};
        static constexpr int xspc[] = {8, 8, 4, 4, 2, 2, 1}, yspc[] = {8, 8, 8, 4, 4, 2, 2};
        for (int pass = 0; pass < 7; ++pass) {
            const uint64_t x = (uint64_t(h.width) - uint64_t(xorig[pass]) + uint64_t(xspc[pass]) - 1) / uint64_t(xspc[pass]);
            const uint64_t y = (uint64_t(h.height) - uint64_t(yorig[pass]) + uint64_t(yspc[pass]) - 1) / uint64_t(yspc[pass]);
            if (x > 0 && y > 0 && uint64_t(h.width) > uint64_t(xorig[pass]) && uint64_t(h.height) > uint64_t(yorig[pass]))
                h.png_raw += png_rows(x, y, h.samples, h.depth);
        }
    }
    return h;
}

bool is_sof(unsigned char marker) {
    return marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
}

std::optional<ImageHeader> read_jpeg(const unsigned char* p, size_t size, uint64_t& walked) {
    ImageHeader h;
    h.format = ImageHeader::Format::Jpeg;
    h.extent = size;
    struct Component {
        int id = 0;
        uint64_t samples = 0;
    };
    std::array<Component, 4> components{};
    int count = 0;
    bool frame = false;
    size_t at = 2;
    while (size - at >= 2) {
        if (p[at] != 0xFF) break;
        const unsigned char marker = p[at + 1];
        if (marker == 0xFF) { // fill byte
            ++at;
            continue;
        }
        at += 2;
        if (marker == 0xD9) {
            h.extent = at;
            break;
        }
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) continue; // no length
        if (size - at < 2) break;
        const size_t length = be16(p + at);
        if (length < 2 || length > size - at) break;
        const unsigned char* data = p + at + 2;
        if (is_sof(marker) && !frame) {
            // Precision, height, width, components, then per component its
            // id, sampling factors and table.
            frame = true;
            count = length >= 8 ? data[5] : 0;
            if (length < 8 || size_t(8 + 3 * count) != length || (count != 1 && count != 3 && count != 4))
                return std::nullopt;
            h.height = int(be16(data + 1));
            h.width = int(be16(data + 3));
            if (h.width == 0 || h.height == 0) return std::nullopt;
            h.progressive = marker == 0xC2;
            int h_max = 1, v_max = 1;
            for (int i = 0; i < count; ++i) {
                const int hv = data[7 + 3 * i];
                if ((hv >> 4) < 1 || (hv >> 4) > 4 || (hv & 15) < 1 || (hv & 15) > 4) return std::nullopt;
                h_max = std::max(h_max, hv >> 4);
                v_max = std::max(v_max, hv & 15);
            }
            const uint64_t mcu_x = (uint64_t(h.width) + uint64_t(h_max) * 8 - 1) / (uint64_t(h_max) * 8);
            const uint64_t mcu_y = (uint64_t(h.height) + uint64_t(v_max) * 8 - 1) / (uint64_t(v_max) * 8);
            for (int i = 0; i < count; ++i) {
                const int hv = data[7 + 3 * i];
                components[size_t(i)].id = data[6 + 3 * i];
                components[size_t(i)].samples = mcu_x * uint64_t(hv >> 4) * 8 * mcu_y * uint64_t(hv & 15) * 8;
                h.jpeg_samples += components[size_t(i)].samples;
            }
            h.channels = count == 1 ? 1 : 3;
        }
        at += length;
        if (marker == 0xDA) {
            // Each scan decodes every block of the components it names, with
            // or without data for them.
            const int named = length >= 3 ? data[0] : 0;
            for (int i = 0; i < named && size_t(3 + 2 * i) < length; ++i)
                for (int c = 0; c < count; ++c)
                    if (components[size_t(c)].id == data[1 + 2 * i]) h.jpeg_scanned += components[size_t(c)].samples;
            // Coded data runs to the next marker that is neither a stuffed
            // 0xFF nor a restart.
            const size_t start = at;
            while (size - at >= 2 && !(p[at] == 0xFF && p[at + 1] != 0 && (p[at + 1] < 0xD0 || p[at + 1] > 0xD7)))
                ++at;
            if (size - at < 2) at = size;
            if (frame && at > start) h.has_pixels = true;
        }
    }
    walked += at;
    if (!frame) return std::nullopt;
    return h;
}

// The first mip level and the rest of its chain, made from the decoder's
// buffer: a side past 1024 is halved straight from it.
uint64_t mip_bytes(const ImageHeader& h) {
    uint64_t w = uint64_t(h.width), hh = uint64_t(h.height);
    if (w > 1024 || hh > 1024) w = std::max<uint64_t>(w / 2, 1), hh = std::max<uint64_t>(hh / 2, 1);
    const uint64_t first = w * hh * 4;
    return first + first / 2; // and the quarter-size levels after it, or the next halving
}

} // namespace

std::optional<ImageHeader> read_image_header(const unsigned char* bytes, size_t size, uint64_t& walked) {
    if (bytes == nullptr || size == 0) return std::nullopt;
    if (is_png(bytes, size)) return read_png(bytes, size, walked);
    if (is_jpeg(bytes, size)) return read_jpeg(bytes, size, walked);
    return std::nullopt;
}

uint64_t decode_peak_bytes(const ImageHeader& h, uint64_t inflated) {
    const uint64_t pixels = uint64_t(h.width) * uint64_t(h.height);
    const uint64_t image = pixels * uint64_t(h.channels); // 8-bit, as handed over
    uint64_t peak = 0;
    if (h.format == ImageHeader::Format::Png) {
        // Compressed data gathered by doubling; inflated into a first guess
        // of the rows' size, doubled (and copied) while the data runs past it.
        const uint64_t gathered = 3 * std::max<uint64_t>(h.png_compressed, 4096);
        const uint64_t guess = (uint64_t(h.width) * uint64_t(h.depth) + 7) / 8 * uint64_t(h.height) * uint64_t(h.samples) +
                               uint64_t(h.height);
        uint64_t buffer = std::max<uint64_t>(guess, 1);
        while (buffer < inflated) buffer *= 2;
        const uint64_t inflating = gathered / 3 * 2 + (buffer == guess ? guess : buffer + buffer / 2);
        // Unfiltered into the image (a palette's indices first, then its
        // colours), interlaced through one more buffer per pass.
        const uint64_t bytes = h.depth == 16 ? 2 : 1;
        const uint64_t unfiltered = pixels * uint64_t(h.palette ? 1 : h.channels) * bytes;
        const uint64_t building = buffer + unfiltered + (h.interlaced ? unfiltered / 2 : 0);
        const uint64_t expanding = h.palette ? unfiltered + image : 0;
        const uint64_t narrowing = h.depth == 16 ? unfiltered + image : 0;
        peak = std::max({inflating, building, expanding, narrowing});
    } else {
        // Every component's samples (and a progressive image's coefficients,
        // two bytes each) stay while the image is made.
        peak = h.jpeg_samples * (h.progressive ? 3 : 1) + image;
    }
    return std::max(peak, image + mip_bytes(h)) + DecoderOverheadBytes;
}

uint64_t decode_cost_pixels(const ImageHeader& h, uint64_t inflated) {
    const uint64_t pixels = uint64_t(h.width) * uint64_t(h.height);
    // Bytes written: a plain 8-bit RGBA pixel takes 16 (inflated twice,
    // once to count, unfiltered, made into the image).
    uint64_t written = 0;
    if (h.format == ImageHeader::Format::Png) {
        const uint64_t bytes = h.depth == 16 ? 2 : 1;
        const uint64_t unfiltered = pixels * uint64_t(h.palette ? 1 : h.channels) * bytes;
        written = 2 * std::max(inflated, h.png_raw) + h.png_raw + unfiltered * (h.interlaced ? 2 : 1) +
                  (h.palette || h.depth == 16 ? pixels * uint64_t(h.channels) : 0);
    } else {
        written = h.jpeg_scanned + (h.progressive ? h.jpeg_samples : 0) + pixels * uint64_t(h.channels);
    }
    return std::max(pixels, (written + 15) / 16);
}

std::optional<uint64_t> png_inflated_bytes(const unsigned char* bytes, const ImageHeader& h, uint64_t limit) {
    z_stream z{};
    if (inflateInit2(&z, -MAX_WBITS) != Z_OK) return std::nullopt;
    unsigned char out[1 << 15];
    uint64_t total = 0;
    int result = Z_OK;
    // Inflates what it is given; false once the stream ends, fails or runs past the limit.
    auto pump = [&]() {
        do {
            z.next_out = out;
            z.avail_out = sizeof out;
            result = inflate(&z, Z_NO_FLUSH);
            total += sizeof out - z.avail_out;
        } while (result == Z_OK && z.avail_out == 0 && total <= limit);
        if (result == Z_BUF_ERROR) result = Z_OK; // it wants more input
        return result == Z_OK && total <= limit;
    };
    // The zlib header, checked as the decoder checks it; Apple's variant has none.
    unsigned char head[2] = {0, 0};
    size_t head_left = h.raw_deflate ? 0 : 2;
    for (auto [offset, length] : h.png_data) {
        const unsigned char* data = bytes + offset;
        for (; head_left > 0 && length > 0; --head_left, --length) head[2 - head_left] = *data++;
        if (!h.raw_deflate && head_left == 0 && ((head[0] * 256 + head[1]) % 31 != 0 || (head[1] & 32) || (head[0] & 15) != 8)) {
            result = Z_DATA_ERROR;
            break;
        }
        z.next_in = const_cast<unsigned char*>(data);
        z.avail_in = uInt(length);
        if (!pump()) break;
    }
    inflateEnd(&z);
    if (total > limit) return limit + 1;
    // Whatever follows the end of the stream is never inflated.
    if (result != Z_OK && result != Z_STREAM_END) return std::nullopt;
    return total;
}

} // namespace vh::model
