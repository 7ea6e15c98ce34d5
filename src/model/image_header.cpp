// Image headers read as the decoder reads them, and what its buffers take:
// a PNG is inflated into one buffer (grown by doubling past its first guess),
// unfiltered into the image (with one more buffer per Adam7 pass), then cut
// to 8 bits; a JPEG holds a buffer per component (and, progressive, its
// coefficients) while every scan is decoded, then the image.

#include "model/image_header.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string>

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
    bool first = true, end = false, trns = false, apple_first = false, plte = false;
    int colour = 0;
    while (size - at >= 12) {
        const size_t length = be32(p + at);
        const unsigned char* type = p + at + 4;
        walked += 12;
        if (length > size - at - 12) break;
        const unsigned char* data = p + at + 8;
        if (first && !apple_first && std::memcmp(type, "CgBI", 4) == 0) {
            // Apple's variant leads with it; read on for the size the note gives.
            apple_first = true;
            h.raw_deflate = true;
            h.fault = "its CgBI chunk comes before IHDR, as in Apple's variant of PNG";
        } else if (first) {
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
        } else if (std::memcmp(type, "PLTE", 4) == 0) {
            // The decoder keeps the colours in memory it never clears: an
            // index past those the file gives reads whatever lay there.
            if (h.palette && !plte && length < size_t(3) << h.depth) h.short_palette_at = at;
            plte = true;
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
        int table = 0;  // quantisation table
        uint64_t samples = 0;
        bool started = false;  // a scan has set its samples (progressive: its first DC scan)
    };
    std::array<Component, 4> components{};
    int count = 0;
    bool frame = false;
    // The decoder keeps its tables in memory it never clears: one used
    // before it is defined holds whatever was there.
    std::array<bool, 4> quantisation{}, dc{}, ac{};
    auto fault = [&](std::string why) {
        if (h.fault.empty()) h.fault = std::move(why);
    };
    auto undefined = [&](const char* kind, int table) {
        fault("a scan names " + std::string(kind) + " table " + std::to_string(table) + " before the file defines it");
    };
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
        if (length < 2) break;
        const size_t bytes = length - 2;
        if (marker == 0xC4) {
            // Huffman tables: class and number, 16 counts of codes, then their
            // symbols. The decoder reads tables while the segment's length
            // is not used up, past its end (and the file's: zeros) if a count
            // says so, and writes each code into tables of 256 without
            // counting them first.
            const size_t base = at + 2;
            auto byte = [&](size_t q) { return base + q < size ? p[base + q] : 0; };
            for (size_t q = 0; q < bytes;) {
                const int type = byte(q) >> 4, table = byte(q) & 15;
                if (type > 1 || table > 3) break;
                size_t symbols = 0;
                for (size_t i = 1; i <= 16; ++i) symbols += byte(q + i);
                if (symbols > 256) {
                    fault("a Huffman table holds " + std::to_string(symbols) +
                          " codes, more than the 256 the decoder keeps");
                    break;
                }
                // Defined only when whole; a table cut short fails the decoder after it is read.
                if (17 + symbols <= bytes - q && length <= size - at) (type == 0 ? dc : ac)[size_t(table)] = true;
                q += 17 + symbols;
            }
        }
        if (length > size - at) break;
        const unsigned char* data = p + at + 2;
        if (marker == 0xDB) {
            // Quantisation tables: precision and number, then 64 values of 8 or 16 bits.
            for (size_t q = 0; q < bytes;) {
                const int precision = data[q] >> 4, table = data[q] & 15;
                const size_t entry = 1 + 64 * size_t(precision + 1);
                if (precision > 1 || table > 3 || entry > bytes - q) break;
                quantisation[size_t(table)] = true;
                q += entry;
            }
        } else if (is_sof(marker) && !frame) {
            // Precision, height, width, components, then per component its
            // id, sampling factors and quantisation table.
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
                components[size_t(i)].table = data[8 + 3 * i];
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
            // The tables each named component needs (a scan the decoder
            // refuses for its length, an id or a table number needs none):
            // a sequential scan its quantisation table and both Huffman
            // tables; a progressive one its DC table for a first DC scan, its
            // AC table for a band of AC coefficients, and nothing to refine DC.
            // Progressive coefficients are cleared by the first DC scan only.
            if (frame && length == size_t(6 + 2 * named)) {
                const int first = data[1 + 2 * named], refining = data[3 + 2 * named] >> 4;
                const bool dc_first = first == 0 && refining == 0;
                for (int i = 0; i < named; ++i) {
                    Component* c = nullptr;
                    for (int k = 0; k < count; ++k)
                        if (components[size_t(k)].id == data[1 + 2 * i]) c = &components[size_t(k)];
                    const int td = data[2 + 2 * i] >> 4, ta = data[2 + 2 * i] & 15;
                    if (c == nullptr || td > 3 || ta > 3 || c->table > 3) continue;
                    if (!quantisation[size_t(c->table)]) undefined("quantisation", c->table);
                    if ((!h.progressive || dc_first) && !dc[size_t(td)]) undefined("DC Huffman", td);
                    if ((!h.progressive || first > 0) && !ac[size_t(ta)]) undefined("AC Huffman", ta);
                    if (h.progressive && !dc_first && !c->started)
                        fault("a scan refines component " + std::to_string(c->id) + " before its first DC scan");
                    if (!h.progressive || dc_first) c->started = true;
                }
            }
            // Coded data runs to the next marker that is neither a stuffed
            // 0xFF (after any number of 0xFF fill bytes, as the decoder reads
            // it) nor a restart.
            const size_t start = at;
            while (at < size) {
                if (p[at] != 0xFF) {
                    ++at;
                    continue;
                }
                size_t code = at + 1;
                while (code < size && p[code] == 0xFF) ++code;
                if (code < size && p[code] != 0 && (p[code] < 0xD0 || p[code] > 0xD7)) {
                    at = code - 1;
                    break;
                }
                at = code + 1;
            }
            if (at >= size) at = size;
            if (frame && at > start) h.has_pixels = true;
        }
    }
    walked += at;
    if (!frame) return std::nullopt;
    // A component no scan sets is left as the decoder found its memory.
    for (int c = 0; c < count && h.has_pixels; ++c)
        if (!components[size_t(c)].started)
            fault("component " + std::to_string(components[size_t(c)].id) +
                  (h.progressive ? " never has its first DC scan" : " is never scanned"));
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

uint64_t padded_palette_bytes(const ImageHeader& h) {
    return h.short_palette_at == 0 ? 0 : h.extent + 12 + (uint64_t{3} << h.depth);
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
        // The copy with a padded palette is held while it is decoded.
        peak = std::max({inflating, building, expanding, narrowing}) + padded_palette_bytes(h);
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
                  (h.palette || h.depth == 16 ? pixels * uint64_t(h.channels) : 0) + padded_palette_bytes(h);
    } else {
        written = h.jpeg_scanned + (h.progressive ? h.jpeg_samples : 0) + pixels * uint64_t(h.channels);
    }
    return std::max(pixels, (written + 15) / 16);
}

std::optional<uint64_t> png_inflated_bytes(const unsigned char* bytes, const ImageHeader& h, uint64_t limit,
                                           uint64_t& counted) {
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
    counted = total;
    if (total > limit) return limit + 1;
    // Whatever follows the end of the stream is never inflated.
    if (result != Z_OK && result != Z_STREAM_END) return std::nullopt;
    return total;
}

} // namespace vh::model
