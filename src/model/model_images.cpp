// Base-colour images: found once per load, one entry per distinct image
// bytes (wherever a file keeps them), budgeted from their headers, decoded
// when a walked primitive first uses them.

#include <algorithm>
#include <climits>
#include <cstring>
#include <functional>
#include <string_view>
#include <tuple>
#include <unordered_map>

#include <stb/stb_image.h>

#include "model/gltf_files.h"
#include "model/gltf_validation.h"
#include "model/model_loader.h"
#include "render/mip_chain.h"

namespace vh::model {

namespace fs = std::filesystem;

namespace {

bool is_png(const unsigned char* p, size_t size) {
    static const unsigned char signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    return size >= 8 && std::equal(signature, signature + 8, p);
}

bool is_jpeg(const unsigned char* p, size_t size) { return size >= 3 && p[0] == 0xFF && p[1] == 0xD8 && p[2] == 0xFF; }

// Where a PNG ends: after its IEND chunk; `size` when it has none.
size_t png_end(const unsigned char* p, size_t size, uint64_t& walked) {
    size_t at = 8;
    while (size - at >= 12) {
        const size_t length = size_t(p[at]) << 24 | size_t(p[at + 1]) << 16 | size_t(p[at + 2]) << 8 | p[at + 3];
        walked += 12;
        if (length > size - at - 12) break;
        const bool last = std::memcmp(p + at + 4, "IEND", 4) == 0;
        at += 12 + length;
        if (last) return at;
    }
    return size;
}

// Where a JPEG ends: after its end-of-image marker; `size` when it has none.
size_t jpeg_end(const unsigned char* p, size_t size, uint64_t& walked) {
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
            walked += at;
            return at;
        }
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) continue; // no length
        if (size - at < 2) break;
        const size_t length = size_t(p[at]) << 8 | p[at + 1];
        if (length < 2 || length > size - at) break;
        at += length;
        // Coded data runs to the next marker that is neither a stuffed 0xFF
        // nor a restart.
        if (marker == 0xDA)
            while (size - at >= 2 && !(p[at] == 0xFF && p[at + 1] != 0 && (p[at + 1] < 0xD0 || p[at + 1] > 0xD7)))
                ++at;
    }
    walked += at;
    return size;
}

// The bytes of an image that the loader may decode: a PNG or a JPEG (the
// formats glTF allows), cut where the image itself ends.
std::optional<size_t> image_extent(const unsigned char* p, size_t size, uint64_t& walked) {
    if (p == nullptr || size == 0) return std::nullopt;
    if (is_png(p, size)) return png_end(p, size, walked);
    if (is_jpeg(p, size)) return jpeg_end(p, size, walked);
    return std::nullopt;
}

} // namespace

bool ModelLoader::prepare_images(const tinygltf::Model& gltf, LoadWork& work) {
    image_content_.assign(gltf.images.size(), -1);
    contents_.clear();
    // Images are found by where their bytes lie (a buffer range, a file),
    // then by the bytes themselves: entries naming the same image through
    // different views or files share one content.
    std::map<std::tuple<int, size_t, size_t>, int32_t> by_range;
    std::map<fs::path, int32_t> by_file;
    std::unordered_multimap<size_t, int32_t> by_hash;
    uint64_t pixels = 0;
    std::vector<bool> seen(gltf.images.size(), false);

    // The content of the bytes [data, data + size) (kept in `file` when
    // they were read from one), or -1.
    auto identify = [&](const unsigned char* data, size_t size, std::vector<unsigned char> file, int buffer,
                        size_t offset) -> int32_t {
        uint64_t walked = 0;
        std::optional<size_t> extent = image_extent(data, size, walked);
        if (!count_read(work, walked) || !extent || *extent > size_t(INT_MAX)) return -1;
        size = *extent;
        if (buffer >= 0) {
            auto same = by_range.find({buffer, offset, size});
            if (same != by_range.end()) return same->second;
        }
        int width = 0, height = 0, channels = 0;
        if (!stbi_info_from_memory(data, int(size), &width, &height, &channels)) return -1;
        if (width < 1 || height < 1 || width > MaxImageSide || height > MaxImageSide) return -1;
        if (!count_read(work, size)) return -1;
        const size_t hash = std::hash<std::string_view>{}({reinterpret_cast<const char*>(data), size});
        // Distinct bytes can share a hash, as many as a file cares to craft:
        // every comparison is work.
        auto [first, last] = by_hash.equal_range(hash);
        for (auto it = first; it != last; ++it) {
            const ImageContent& c = contents_[size_t(it->second)];
            if (c.size != size) continue;
            if (!count_read(work, size)) return -1;
            if (std::memcmp(c.data, data, size) == 0) return it->second;
        }
        const int32_t id = int32_t(contents_.size());
        ImageContent& c = contents_.emplace_back();
        c.file = std::move(file);
        c.data = c.file.empty() ? data : c.file.data();
        c.size = size;
        c.width = width;
        c.height = height;
        pixels += uint64_t(width) * uint64_t(height);
        by_hash.emplace(hash, id);
        if (buffer >= 0) by_range.emplace(std::tuple{buffer, offset, size}, id);
        return id;
    };

    for (const tinygltf::Material& mat : gltf.materials) {
        const int tex = mat.pbrMetallicRoughness.baseColorTexture.index;
        if (tex < 0) continue;
        const int image = gltf.textures[size_t(tex)].source;
        if (image < 0 || seen[size_t(image)]) continue;
        seen[size_t(image)] = true;
        const tinygltf::Image& img = gltf.images[size_t(image)];
        int32_t& content = image_content_[size_t(image)];
        if (img.bufferView >= 0) {
            const tinygltf::BufferView& view = gltf.bufferViews[size_t(img.bufferView)];
            const std::vector<unsigned char>& buffer = gltf.buffers[size_t(view.buffer)].data;
            if (view.byteOffset > buffer.size() || view.byteLength > buffer.size() - view.byteOffset) continue;
            const std::tuple key{view.buffer, size_t(view.byteOffset), size_t(view.byteLength)};
            auto known = by_range.find(key);
            if (known == by_range.end())
                known = by_range.emplace(key, identify(buffer.data() + view.byteOffset, view.byteLength, {},
                                                       view.buffer, view.byteOffset))
                            .first;
            content = known->second;
            if (contents_.size() > MaxModelTextures) return false;
            continue;
        }
        if (img.uri.empty() || img.uri.rfind("data:", 0) == 0) continue; // data: URIs are not decoded
        std::optional<fs::path> path = confined_path(directory, img.uri);
        if (!path) continue;
        auto known = by_file.find(*path);
        if (known == by_file.end()) {
            std::vector<unsigned char> bytes;
            int32_t id = -1;
            if (read_file(*path, bytes)) {
                work.input_bytes += bytes.size();
                const unsigned char* data = bytes.data();
                const size_t size = bytes.size();
                id = identify(data, size, std::move(bytes), -1, 0);
            }
            known = by_file.emplace(*path, id).first;
        }
        content = known->second;
        if (contents_.size() > MaxModelTextures) return false;
    }
    return contents_.size() <= MaxModelTextures &&
           pixels <= MaxDecodedPixelsBase + DecodedPixelsPerInputByte * work.input_bytes &&
           work.total() <= work.limit();
}

int32_t ModelLoader::load_texture(const tinygltf::Model& gltf, int image, render::MeshData& mesh) {
    if (image < 0 || static_cast<size_t>(image) >= gltf.images.size()) return -1;
    auto cached = texture_cache.find(image);
    if (cached != texture_cache.end()) return cached->second;
    int32_t& texture = texture_cache[image] = -1; // a failure is not retried
    const int32_t content = size_t(image) < image_content_.size() ? image_content_[size_t(image)] : -1;
    if (content < 0) return -1;
    ImageContent& c = contents_[size_t(content)];
    if (c.texture != -2) return texture = c.texture;
    c.texture = -1; // nor is failed content
    int w = 0, h = 0, channels = 0;
    unsigned char* pixels = stbi_load_from_memory(c.data, int(c.size), &w, &h, &channels, 4);
    c.file = {};
    c.data = nullptr;
    if (pixels == nullptr) return -1;
    std::vector<render::MipLevel> chain;
    try {
        chain = render::make_mip_chain(w, h, pixels, 1024);
    } catch (...) {
        stbi_image_free(pixels);
        throw;
    }
    stbi_image_free(pixels);
    mesh.textures.push_back(std::move(chain));
    c.texture = static_cast<int32_t>(mesh.textures.size()) - 1;
    return texture = c.texture;
}

} // namespace vh::model
