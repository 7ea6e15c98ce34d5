// Base-colour images: found once per load, one entry per distinct image
// bytes (wherever a file keeps them), decoded when a walked primitive first
// uses them if their headers say they fit the budgets; an image past them is
// left out with a note, and its parts are drawn untextured.

#include <algorithm>
#include <climits>
#include <cstring>
#include <functional>
#include <string_view>
#include <tuple>
#include <unordered_map>

#include "model/gltf_files.h"
#include "model/gltf_validation.h"
#include "model/image_decode.h"
#include "model/image_header.h"
#include "model/model_loader.h"

namespace vh::model {

namespace fs = std::filesystem;

namespace {

std::string image_name(int image, const ImageHeader& h) {
    return "image " + std::to_string(image) + " (" + std::to_string(h.width) + " x " + std::to_string(h.height) +
           (h.format == ImageHeader::Format::Png ? " PNG)" : " JPEG)");
}

} // namespace

std::string ModelLoader::prepare_images(const tinygltf::Model& gltf, LoadWork& work) {
    work_ = &work;
    image_content_.assign(gltf.images.size(), -1);
    contents_.clear();
    // Images are found by where their bytes lie (a buffer range, a file),
    // then by the bytes themselves: entries naming the same image through
    // different views or files share one content.
    std::map<std::tuple<int, size_t, size_t>, int32_t> by_range;
    std::map<fs::path, int32_t> by_file;
    std::unordered_multimap<size_t, int32_t> by_hash;
    std::vector<bool> seen(gltf.images.size(), false);

    // The content of the bytes [data, data + size) (kept in `file` when
    // they were read from one), or -1.
    auto identify = [&](const unsigned char* data, size_t size, std::vector<unsigned char> file, int buffer,
                        size_t offset) -> int32_t {
        uint64_t walked = 0;
        std::optional<ImageHeader> header = read_image_header(data, size, walked);
        if (!count_read(work, walked) || !header || header->extent > size_t(INT_MAX)) return -1;
        size = header->extent;
        if (buffer >= 0) {
            auto same = by_range.find({buffer, offset, size});
            if (same != by_range.end()) return same->second;
        }
        if (header->width > MaxImageSide || header->height > MaxImageSide) return -1;
        if (!count_read(work, size)) return -1;
        const size_t hash = std::hash<std::string_view>{}({reinterpret_cast<const char*>(data), size});
        // Distinct bytes can share a hash, as many as a file cares to craft,
        // and every comparison is work: once two contents share one, an
        // image of that hash is not compared but left out (real images
        // never collide).
        auto [first, last] = by_hash.equal_range(hash);
        if (by_hash.count(hash) > 1) return -1;
        for (auto it = first; it != last; ++it) {
            const ImageContent& c = contents_[size_t(it->second)];
            if (c.size != size) continue;
            if (!count_read(work, size)) return -1;
            if (std::memcmp(c.data, data, size) == 0) return it->second;
        }
        // Past the texture count, an image is left out; it is told apart
        // from the ones kept all the same, which may be named again.
        if (contents_.size() >= MaxModelTextures) return PastTextureCount;
        const int32_t id = int32_t(contents_.size());
        ImageContent& c = contents_.emplace_back();
        c.file = std::move(file);
        c.data = c.file.empty() ? data : c.file.data();
        c.size = size;
        c.header = std::move(*header);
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
    }
    return work.total() <= work.limit() ? std::string() : std::string(TooMuchWork);
}

int32_t ModelLoader::load_texture(const tinygltf::Model& gltf, int image, render::MeshData& mesh) {
    LoadWork& work = *work_;
    if (image < 0 || static_cast<size_t>(image) >= gltf.images.size()) return -1;
    auto cached = texture_cache.find(image);
    if (cached != texture_cache.end()) return cached->second;
    int32_t& texture = texture_cache[image] = -1; // a failure is not retried
    const int32_t content = size_t(image) < image_content_.size() ? image_content_[size_t(image)] : -1;
    if (content == PastTextureCount)
        note("image " + std::to_string(image) + " left out: the file has more than " +
             std::to_string(MaxModelTextures) + " distinct textures");
    if (content < 0) return -1;
    ImageContent& c = contents_[size_t(content)];
    if (c.texture != -2) return texture = c.texture;
    c.texture = -1; // nor is failed content
    const std::vector<unsigned char> file = std::move(c.file); // freed once decoded
    const unsigned char* data = c.data;
    c.data = nullptr;
    std::string left_out;
    std::vector<render::MipLevel> chain = decode_texture(data, c.size, c.header, work, texture_bytes_left, left_out);
    if (chain.empty()) {
        if (!left_out.empty()) note(image_name(image, c.header) + " left out: " + left_out);
        return -1;
    }
    for (const render::MipLevel& level : chain)
        texture_bytes_left -= std::min<uint64_t>(texture_bytes_left, level.rgba.size());
    mesh.textures.push_back(std::move(chain));
    c.texture = static_cast<int32_t>(mesh.textures.size()) - 1;
    return texture = c.texture;
}

void ModelLoader::note(std::string text) {
    if (notes.size() < MaxNotes)
        notes.push_back(std::move(text) + "; the parts it covers are drawn untextured");
    else
        ++notes_untold;
}

} // namespace vh::model
