#pragma once

// Small glTF files written by the tests themselves: a JSON document built
// up piece by piece, its binary data kept in one buffer that is stored as a
// data: URI (.gltf), as a side file, or as the binary chunk of a .glb.

#include <atomic>
#include <cstdlib>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>
#include <stb/stb_image_write.h>
#include <zlib.h>

namespace vh::model::test {

using nlohmann::json;

inline std::string base64(const std::vector<uint8_t>& bytes) {
    static const char* table = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    size_t i = 0;
    for (; i + 2 < bytes.size(); i += 3) {
        uint32_t v = (uint32_t(bytes[i]) << 16) | (uint32_t(bytes[i + 1]) << 8) | bytes[i + 2];
        out += table[(v >> 18) & 63];
        out += table[(v >> 12) & 63];
        out += table[(v >> 6) & 63];
        out += table[v & 63];
    }
    if (i + 1 == bytes.size()) {
        uint32_t v = uint32_t(bytes[i]) << 16;
        out += table[(v >> 18) & 63];
        out += table[(v >> 12) & 63];
        out += "==";
    } else if (i + 2 == bytes.size()) {
        uint32_t v = (uint32_t(bytes[i]) << 16) | (uint32_t(bytes[i + 1]) << 8);
        out += table[(v >> 18) & 63];
        out += table[(v >> 12) & 63];
        out += table[(v >> 6) & 63];
        out += '=';
    }
    return out;
}

// A binary PPM image, which stb_image decodes like any other format.
inline std::vector<uint8_t> ppm(int width, int height, const std::vector<uint8_t>& rgb) {
    std::string header = "P6\n" + std::to_string(width) + " " + std::to_string(height) + "\n255\n";
    std::vector<uint8_t> out(header.begin(), header.end());
    out.insert(out.end(), rgb.begin(), rgb.end());
    return out;
}

// Images in the formats stb_image_write knows, 8-bit RGB.
enum class ImageFormat { Png, Jpeg, Bmp };

inline std::vector<uint8_t> encoded(ImageFormat format, int width, int height, const std::vector<uint8_t>& rgb) {
    std::vector<uint8_t> out;
    auto append = [](void* context, void* data, int size) {
        auto* bytes = static_cast<std::vector<uint8_t>*>(context);
        bytes->insert(bytes->end(), static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + size);
    };
    switch (format) {
    case ImageFormat::Png: stbi_write_png_to_func(append, &out, width, height, 3, rgb.data(), width * 3); break;
    case ImageFormat::Jpeg: stbi_write_jpg_to_func(append, &out, width, height, 3, rgb.data(), 95); break;
    case ImageFormat::Bmp: stbi_write_bmp_to_func(append, &out, width, height, 3, rgb.data()); break;
    }
    return out;
}

inline std::vector<uint8_t> png(int width, int height, const std::vector<uint8_t>& rgb) {
    return encoded(ImageFormat::Png, width, height, rgb);
}

// A PNG of one grey level: stb_image_write packs one channel of one value
// far tighter than three.
inline std::vector<uint8_t> flat_grey_png(int width, int height, uint8_t level) {
    std::vector<uint8_t> out;
    std::vector<uint8_t> pixels(size_t(width) * size_t(height), level);
    stbi_write_png_to_func([](void* context, void* data, int size) {
        auto* bytes = static_cast<std::vector<uint8_t>*>(context);
        bytes->insert(bytes->end(), static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + size);
    }, &out, width, height, 1, pixels.data(), width);
    return out;
}

// The start of a PNG that declares its size and holds no pixels: enough for
// the header to be read, never enough to decode.
inline std::vector<uint8_t> png_header(uint32_t width, uint32_t height) {
    std::vector<uint8_t> out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0, 0, 13, 'I', 'H', 'D', 'R'};
    for (uint32_t v : {width, height})
        for (int shift = 24; shift >= 0; shift -= 8) out.push_back(uint8_t(v >> shift));
    out.insert(out.end(), {8, 2, 0, 0, 0, 0, 0, 0, 0}); // 8-bit RGB; the CRC is not checked
    return out;
}

// A PNG chunk of `type` holding `data`, with its CRC, appended to `out`.
inline void png_chunk(std::vector<uint8_t>& out, const char* type, const std::vector<uint8_t>& data) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(uint8_t(data.size() >> shift));
    const size_t start = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data.begin(), data.end());
    const uLong crc = crc32(0, out.data() + start, uInt(out.size() - start));
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(uint8_t(crc >> shift));
}

// A PNG's signature and header chunk.
inline std::vector<uint8_t> png_start(uint32_t width, uint32_t height, int colour, int depth, bool interlaced) {
    std::vector<uint8_t> out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::vector<uint8_t> header;
    for (uint32_t v : {width, height})
        for (int shift = 24; shift >= 0; shift -= 8) header.push_back(uint8_t(v >> shift));
    header.insert(header.end(), {uint8_t(depth), uint8_t(colour), 0, 0, uint8_t(interlaced ? 1 : 0)});
    png_chunk(out, "IHDR", header);
    return out;
}

// A PNG of one sample value throughout, compressed row by row through
// zlib (never held whole, so a large one is quick to make and small):
// colour type 0 (grey), 2 (RGB) or 6 (RGBA), 8 or 16 bits, Adam7 passes when
// interlaced.
inline std::vector<uint8_t> flat_png(uint32_t width, uint32_t height, int colour, int depth, bool interlaced,
                                     uint8_t value = 0) {
    std::vector<uint8_t> out = png_start(width, height, colour, depth, interlaced);
    const uint32_t samples = colour == 0 ? 1 : colour == 2 ? 3 : 4;
    z_stream z{};
    deflateInit2(&z, 9, Z_DEFLATED, 15, 9, Z_RLE);
    std::vector<uint8_t> compressed, buffer(1 << 16), row;
    auto feed = [&](const uint8_t* data, size_t size, int flush) {
        z.next_in = const_cast<uint8_t*>(data);
        z.avail_in = uInt(size);
        do {
            z.next_out = buffer.data();
            z.avail_out = uInt(buffer.size());
            deflate(&z, flush);
            compressed.insert(compressed.end(), buffer.data(), buffer.data() + (buffer.size() - z.avail_out));
        } while (z.avail_out == 0);
    };
    const int xorig[] = {0, 4, 0, 2, 0, 1, 0}, yorig[] = {0, 0, 4, 0, 2, 0, 1};
    const int xspc[] = {8, 8, 4, 4, 2, 2, 1}, yspc[] = {8, 8, 8, 4, 4, 2, 2};
    for (int pass = 0; pass < (interlaced ? 7 : 1); ++pass) {
        const uint32_t x0 = interlaced ? uint32_t(xorig[pass]) : 0, dx = interlaced ? uint32_t(xspc[pass]) : 1;
        const uint32_t y0 = interlaced ? uint32_t(yorig[pass]) : 0, dy = interlaced ? uint32_t(yspc[pass]) : 1;
        if (x0 >= width || y0 >= height) continue;
        const uint32_t w = (width - x0 + dx - 1) / dx, h = (height - y0 + dy - 1) / dy;
        row.assign(1 + size_t(w) * samples * uint32_t(depth) / 8, value);
        row[0] = 0; // no filter
        for (uint32_t y = 0; y < h; ++y) feed(row.data(), row.size(), Z_NO_FLUSH);
    }
    feed(nullptr, 0, Z_FINISH);
    deflateEnd(&z);
    png_chunk(out, "IDAT", compressed);
    png_chunk(out, "IEND", {});
    return out;
}

// A palette PNG (colour type 3, not interlaced) of `depth` bits a pixel
// whose pixels hold `indices`, row by row; `chunks` (PLTE, tRNS, ...) come
// between its header and its data, in order.
inline std::vector<uint8_t> palette_png(uint32_t width, uint32_t height, int depth, const std::vector<uint8_t>& indices,
                                        const std::vector<std::pair<const char*, std::vector<uint8_t>>>& chunks) {
    std::vector<uint8_t> out = png_start(width, height, 3, depth, false);
    for (const auto& [type, data] : chunks) png_chunk(out, type, data);
    const size_t row = (size_t(width) * size_t(depth) + 7) / 8;
    std::vector<uint8_t> rows(height * (row + 1), 0);  // filter 0 on every row
    for (size_t i = 0; i < indices.size(); ++i) {
        const size_t y = i / width, x = i % width, bit = x * size_t(depth);
        rows[y * (row + 1) + 1 + bit / 8] |= uint8_t(indices[i] << (8 - depth - bit % 8));
    }
    uLongf size = compressBound(uLong(rows.size()));
    std::vector<uint8_t> compressed(size);
    compress(compressed.data(), &size, rows.data(), uLong(rows.size()));
    compressed.resize(size);
    png_chunk(out, "IDAT", compressed);
    png_chunk(out, "IEND", {});
    return out;
}

// A baseline JPEG whose one scan has no coded data at all: its header, a
// quantisation table, Huffman tables that read zero bits as an empty block,
// the scan's header and the end. A lenient decoder fills the whole image.
inline std::vector<uint8_t> jpeg_without_scan_data(uint16_t width, uint16_t height) {
    std::vector<uint8_t> out = {0xFF, 0xD8};
    auto segment = [&](uint8_t marker, const std::vector<uint8_t>& data) {
        out.insert(out.end(), {0xFF, marker, uint8_t((data.size() + 2) >> 8), uint8_t(data.size() + 2)});
        out.insert(out.end(), data.begin(), data.end());
    };
    std::vector<uint8_t> dqt(65, 1);
    dqt[0] = 0;
    segment(0xDB, dqt);
    segment(0xC0, {8, uint8_t(height >> 8), uint8_t(height), uint8_t(width >> 8), uint8_t(width), 3, 1, 0x11, 0, 2,
                   0x11, 0, 3, 0x11, 0});
    std::vector<uint8_t> dht;
    for (uint8_t table : {0x00, 0x10}) { // DC 0, AC 0: one code of one bit, symbol 0
        dht.push_back(table);
        dht.push_back(1);
        dht.insert(dht.end(), 15, 0);
        dht.push_back(0);
    }
    segment(0xC4, dht);
    segment(0xDA, {3, 1, 0x00, 2, 0x00, 3, 0x00, 0, 63, 0});
    out.insert(out.end(), {0xFF, 0xD9});
    return out;
}

// The JPEG with every segment of `marker` before its first scan removed
// (0xC4 its Huffman tables, 0xDB its quantisation tables).
inline std::vector<uint8_t> without_segments(const std::vector<uint8_t>& jpeg, uint8_t marker) {
    std::vector<uint8_t> out(jpeg.begin(), jpeg.begin() + 2);
    size_t at = 2;
    while (at + 4 <= jpeg.size() && jpeg[at] == 0xFF && jpeg[at + 1] != 0xDA) {
        const size_t length = size_t(jpeg[at + 2]) << 8 | jpeg[at + 3];
        if (jpeg[at + 1] != marker)
            out.insert(out.end(), jpeg.begin() + long(at), jpeg.begin() + long(at + 2 + length));
        at += 2 + length;
    }
    out.insert(out.end(), jpeg.begin() + long(at), jpeg.end());
    return out;
}

// The JPEG with a DC Huffman table of 304 codes (38 each of lengths 9 to 16,
// a sound prefix code) defined ahead of its own tables.
inline std::vector<uint8_t> with_long_huffman_table(std::vector<uint8_t> jpeg) {
    std::vector<uint8_t> dht = {0xFF, 0xC4, 0x01, 0x43, 0x00, 0, 0, 0, 0, 0, 0, 0, 0, 38, 38, 38, 38, 38, 38, 38, 38};
    for (int i = 0; i < 304; ++i) dht.push_back(uint8_t(i % 12));
    jpeg.insert(jpeg.begin() + 2, dht.begin(), dht.end());
    return jpeg;
}

// Bits written from the most significant down, as JPEG codes its scans:
// each scan padded with ones to a byte, a 0xFF byte followed by a zero.
class JpegBits {
public:
    void put(uint32_t bits, int count) {
        for (int i = count - 1; i >= 0; --i) {
            byte_ = uint8_t(byte_ << 1 | ((bits >> i) & 1));
            if (++filled_ == 8) flush();
        }
    }
    std::vector<uint8_t> finish() {
        while (filled_ != 0) put(1, 1);
        return std::move(out_);
    }

private:
    void flush() {
        out_.push_back(byte_);
        if (byte_ == 0xFF) out_.push_back(0);
        byte_ = 0, filled_ = 0;
    }
    std::vector<uint8_t> out_;
    uint8_t byte_ = 0;
    int filled_ = 0;
};

// A progressive greyscale JPEG of one grey level: a first DC scan, then
// one scan of every AC coefficient, each block of it ending at once (or
// that scan first, with `ac_first`). Its one AC Huffman table is table
// `ac_defined`; the AC scan names table `ac_named` (the same for a sound file).
inline std::vector<uint8_t> progressive_grey_jpeg(uint16_t width, uint16_t height, uint8_t grey, int ac_defined = 0,
                                                  int ac_named = 0, bool ac_first = false) {
    std::vector<uint8_t> out = {0xFF, 0xD8};
    auto segment = [&](uint8_t marker, const std::vector<uint8_t>& data) {
        out.insert(out.end(), {0xFF, marker, uint8_t((data.size() + 2) >> 8), uint8_t(data.size() + 2)});
        out.insert(out.end(), data.begin(), data.end());
    };
    std::vector<uint8_t> dqt(65, 1);  // table 0, every step 1
    dqt[0] = 0;
    segment(0xDB, dqt);
    segment(0xC2, {8, uint8_t(height >> 8), uint8_t(height), uint8_t(width >> 8), uint8_t(width), 1, 1, 0x11, 0});
    // The DC of a flat block is 8 times its level less 128; it is coded once,
    // as a difference of `size` bits, and every later block differs by 0.
    const int dc = 8 * (int(grey) - 128);
    int size = 0;
    while ((std::abs(dc) >> size) != 0) ++size;
    // DC table 0: symbol 0 coded 0, symbol `size` coded 10. AC table: end of block coded 0.
    std::vector<uint8_t> dht = {0x00, 1, 1};
    dht.insert(dht.end(), 14, 0);
    dht.insert(dht.end(), {0, uint8_t(size)});
    dht.push_back(uint8_t(0x10 | ac_defined));
    dht.push_back(1);
    dht.insert(dht.end(), 15, 0);
    dht.push_back(0);
    segment(0xC4, dht);
    const size_t blocks = size_t((width + 7) / 8) * size_t((height + 7) / 8);
    JpegBits dc_bits;
    for (size_t b = 0; b < blocks; ++b) {
        if (b > 0 || size == 0) {
            dc_bits.put(0, 1);
            continue;
        }
        dc_bits.put(2, 2);
        dc_bits.put(uint32_t(dc > 0 ? dc : dc + (1 << size) - 1), size);
    }
    JpegBits ac_bits;
    for (size_t b = 0; b < blocks; ++b) ac_bits.put(0, 1);
    auto scan = [&](const std::vector<uint8_t>& header, JpegBits& bits) {
        segment(0xDA, header);
        const std::vector<uint8_t> coded = bits.finish();
        out.insert(out.end(), coded.begin(), coded.end());
    };
    if (ac_first) scan({1, 1, uint8_t(ac_named), 1, 63, 0}, ac_bits);
    scan({1, 1, 0x00, 0, 0, 0}, dc_bits);
    if (!ac_first) scan({1, 1, uint8_t(ac_named), 1, 63, 0}, ac_bits);
    out.insert(out.end(), {0xFF, 0xD9});
    return out;
}

// The PNG with a text chunk carrying `n` after its header: other bytes, the
// same pixels.
inline std::vector<uint8_t> with_text_chunk(std::vector<uint8_t> png, int n) {
    const std::string text = "n" + std::string(1, '\0') + std::to_string(n);
    std::vector<uint8_t> chunk = {0, 0, 0, uint8_t(text.size()), 't', 'E', 'X', 't'};
    chunk.insert(chunk.end(), text.begin(), text.end());
    chunk.insert(chunk.end(), {0, 0, 0, 0});                   // the CRC is not checked
    png.insert(png.begin() + 33, chunk.begin(), chunk.end());  // after the signature and IHDR
    return png;
}

// Whether a refusal keeps the loader's own text and then says why.
inline bool says_why(const std::string& error, const std::string& text) {
    return error.size() > text.size() + 2 && error.compare(0, text.size() + 2, text + ": ") == 0;
}

// A folder of its own per test, removed afterwards.
class TempDir {
public:
    TempDir() {
        static std::atomic<int> counter{0};
        std::random_device rd;
        path_ = std::filesystem::temp_directory_path() /
                ("vh_model_" + std::to_string(rd()) + "_" + std::to_string(counter++));
        std::filesystem::create_directories(path_);
    }
    ~TempDir() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

private:
    std::filesystem::path path_;
};

inline void write_bytes(const std::filesystem::path& path, const std::vector<uint8_t>& bytes) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

inline void write_text(const std::filesystem::path& path, const std::string& text) {
    write_bytes(path, std::vector<uint8_t>(text.begin(), text.end()));
}

class Gltf {
public:
    json doc = {{"asset", {{"version", "2.0"}}}};
    std::vector<uint8_t> bin;

    // Appends raw bytes (4-byte aligned) as a buffer view; gives its index.
    int view(const void* data, size_t size) {
        while (bin.size() % 4 != 0) bin.push_back(0);
        size_t offset = bin.size();
        const auto* p = static_cast<const uint8_t*>(data);
        bin.insert(bin.end(), p, p + size);
        return push("bufferViews", {{"buffer", 0}, {"byteOffset", offset}, {"byteLength", size}});
    }

    int floats(const std::vector<float>& values, const std::string& type) {
        int components = type == "SCALAR" ? 1 : type == "VEC2" ? 2 : type == "VEC3" ? 3 : type == "VEC4" ? 4 : 16;
        int v = view(values.data(), values.size() * sizeof(float));
        return push("accessors", {{"bufferView", v},
                                  {"componentType", 5126},
                                  {"count", values.size() / size_t(components)},
                                  {"type", type}});
    }

    int u16(const std::vector<uint16_t>& values, const std::string& type = "SCALAR") {
        int components = type == "SCALAR" ? 1 : 4;
        int v = view(values.data(), values.size() * sizeof(uint16_t));
        return push("accessors", {{"bufferView", v},
                                  {"componentType", 5123},
                                  {"count", values.size() / size_t(components)},
                                  {"type", type}});
    }

    // A mesh of one triangle-list primitive with the given attributes.
    int mesh(const json& attributes, int indices = -1, int material = -1, int mode = 4) {
        json prim = {{"attributes", attributes}, {"mode", mode}};
        if (indices >= 0) prim["indices"] = indices;
        if (material >= 0) prim["material"] = material;
        return push("meshes", {{"primitives", json::array({prim})}});
    }

    int node(json n) { return push("nodes", std::move(n)); }
    int scene(const std::vector<int>& nodes) { return push("scenes", {{"nodes", nodes}}); }

    int push(const std::string& array, json value) {
        if (!doc.contains(array)) doc[array] = json::array();
        doc[array].push_back(std::move(value));
        return static_cast<int>(doc[array].size()) - 1;
    }

    // The document with its buffer as a data: URI, before any buffers the
    // document itself lists.
    std::string text() const {
        json d = doc;
        if (!bin.empty())
            first_buffer(d, {{"byteLength", bin.size()}, {"uri", "data:application/octet-stream;base64," + base64(bin)}});
        return d.dump();
    }

    std::filesystem::path write(const std::filesystem::path& path) const {
        write_text(path, text());
        return path;
    }

    // The document with its buffer in the binary chunk; `edit`, when given,
    // rewrites the JSON text (for spellings a json value cannot hold).
    std::vector<uint8_t> glb(const std::function<std::string(std::string)>& edit = {}) const {
        json d = doc;
        std::vector<uint8_t> data = bin;
        while (data.size() % 4 != 0) data.push_back(0);
        if (!data.empty()) first_buffer(d, {{"byteLength", bin.size()}});
        std::string text = edit ? edit(d.dump()) : d.dump();
        while (text.size() % 4 != 0) text += ' ';
        std::vector<uint8_t> out;
        auto u32 = [&](uint32_t v) {
            for (int i = 0; i < 4; ++i) out.push_back(uint8_t(v >> (8 * i)));
        };
        uint32_t total = 12 + 8 + uint32_t(text.size()) + (data.empty() ? 0 : 8 + uint32_t(data.size()));
        out.insert(out.end(), {'g', 'l', 'T', 'F'});
        u32(2);
        u32(total);
        u32(uint32_t(text.size()));
        u32(0x4E4F534A);
        out.insert(out.end(), text.begin(), text.end());
        if (!data.empty()) {
            u32(uint32_t(data.size()));
            u32(0x004E4942);
            out.insert(out.end(), data.begin(), data.end());
        }
        return out;
    }

private:
    static void first_buffer(json& d, json buffer) {
        json buffers = json::array({std::move(buffer)});
        if (d.contains("buffers")) buffers.insert(buffers.end(), d["buffers"].begin(), d["buffers"].end());
        d["buffers"] = std::move(buffers);
    }
};

// Positions of one triangle in the xy plane: (0,0,0), (1,0,0), (0,1,0).
inline const std::vector<float> Triangle = {0, 0, 0, 1, 0, 0, 0, 1, 0};

// A skinned triangle on `joints` joints, the first of them turning in a clip:
// node 0 holds the mesh, node 1 the armature, whose children are the joints
// (nodes 2 on) and then `empty` nodes that nothing uses.
inline Gltf joints_among_empty_nodes(int joints, int empty) {
    Gltf g;
    int pos = g.floats(Triangle, "VEC3");
    int joint_numbers = g.u16({0, 0, 0, 0, 1, 0, 0, 0, uint16_t(joints - 1), 0, 0, 0}, "VEC4");
    int weights = g.floats({1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0}, "VEC4");
    g.node({{"mesh", g.mesh({{"POSITION", pos}, {"JOINTS_0", joint_numbers}, {"WEIGHTS_0", weights}})}, {"skin", 0}});
    json children = json::array(), list = json::array();
    for (int i = 0; i < joints + empty; ++i) children.push_back(2 + i);
    g.node({{"name", "Armature"}, {"children", children}});
    for (int j = 0; j < joints; ++j) list.push_back(g.node({{"translation", {0, j, 0}}}));
    for (int i = 0; i < empty; ++i) g.node(json::object());
    g.push("skins", {{"joints", list}});
    int times = g.floats({0, 1}, "SCALAR");
    int values = g.floats({0, 0, 0, 1, 0, 0.7071f, 0, 0.7071f}, "VEC4");
    g.push("animations", {{"name", "Turn"},
                          {"samplers", {{{"input", times}, {"output", values}}}},
                          {"channels", {{{"sampler", 0}, {"target", {{"node", 2}, {"path", "rotation"}}}}}}});
    return g;
}

} // namespace vh::model::test
