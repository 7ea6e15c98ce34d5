#pragma once

// What a PNG or JPEG costs to decode, read from its header before it is
// decoded: its size, the channels to ask of the decoder, and what the
// decoder (stb_image) holds and writes while it decodes, at the real sizes
// of its buffers.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace vh::model {

struct ImageHeader {
    enum class Format { Png, Jpeg } format = Format::Png;
    size_t extent = 0;        // where the image ends in the bytes given
    int width = 0;
    int height = 0;
    int channels = 0;         // to ask of the decoder: grey 1, grey and alpha 2, RGB 3, RGBA 4
    bool has_pixels = false;  // PNG: image data and its end; JPEG: a scan with coded data
    // PNG: sample depth, samples a pixel before the palette, Adam7 passes, a
    // palette, raw deflate data (Apple's variant), its compressed data in
    // order and the bytes it should inflate to (filter bytes included).
    int depth = 8;
    int samples = 1;
    bool interlaced = false;
    bool palette = false;
    bool raw_deflate = false;
    std::vector<std::pair<size_t, size_t>> png_data; // offset, length
    // Where its first PLTE chunk starts when that holds fewer colours than
    // its indices can name (0: it holds them all, or there is none).
    size_t short_palette_at = 0;
    uint64_t png_compressed = 0;
    uint64_t png_raw = 0;
    // JPEG: samples of every component's buffer, and the samples that all
    // scans together decode.
    bool progressive = false;
    uint64_t jpeg_samples = 0;
    uint64_t jpeg_scanned = 0;
    // Why the decoder must not be given the image although its header reads:
    // it would decode from tables the file never defines, or leave samples
    // unset; empty when there is no such fault.
    std::string fault;
};

// Nothing for bytes that are neither PNG nor JPEG or whose header does not
// hold together; `walked` counts the bytes looked at. A header that reads
// but shows a fault says so in `fault`.
std::optional<ImageHeader> read_image_header(const unsigned char* bytes, size_t size, uint64_t& walked);

// The bytes of the copy a PNG with a short palette is decoded from: its own
// bytes with a PLTE chunk naming every index ahead of its first (0 for
// every other image).
uint64_t padded_palette_bytes(const ImageHeader& header);

// What decoding the image holds at its largest (the decoder's buffers and
// the first mip level), and its decoded pixels at their real cost (a plain
// 8-bit pixel counts once), for a PNG whose data inflates to `inflated`.
uint64_t decode_peak_bytes(const ImageHeader& header, uint64_t inflated);
uint64_t decode_cost_pixels(const ImageHeader& header, uint64_t inflated);

// The bytes a PNG's data inflates to, counted with a small window and never
// held; past `limit` the count stops at limit + 1. Nothing when the data is
// not a deflate stream; `counted` tells the bytes inflated all the same.
std::optional<uint64_t> png_inflated_bytes(const unsigned char* bytes, const ImageHeader& header, uint64_t limit,
                                           uint64_t& counted);

} // namespace vh::model
