// Small hostile files must not cost much more than a few times their own
// size: the memory the loader allocates while loading one is counted here
// (under AddressSanitizer every allocation, the image decoder's and zlib's
// included; otherwise every operator new of this program), and so is its
// work (bytes read, visits); what the file asks for past its budgets is
// refused before it is built, or, for an image, left out before it is decoded.

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <functional>
#include <new>

#include "model/animator.h"
#include "model/gltf_fixture.h"
#include "model/model.h"

#if defined(__SANITIZE_ADDRESS__)
#define VH_COUNT_EVERY_ALLOCATION 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VH_COUNT_EVERY_ALLOCATION 1
#endif
#endif

namespace {

std::atomic<size_t> live_bytes{0};
std::atomic<size_t> peak_bytes{0};

void count_allocation(size_t size) {
    size_t now = live_bytes += size;
    size_t peak = peak_bytes.load();
    while (now > peak && !peak_bytes.compare_exchange_weak(peak, now)) {
    }
}

} // namespace

#ifdef VH_COUNT_EVERY_ALLOCATION

// The sanitizer's allocator interface (its header is not shipped with every compiler).
extern "C" {
int __sanitizer_install_malloc_and_free_hooks(void (*malloc_hook)(const volatile void*, size_t),
                                              void (*free_hook)(const volatile void*));
size_t __sanitizer_get_allocated_size(const volatile void* p);
}

namespace {

void on_malloc(const volatile void*, size_t size) { count_allocation(size); }
// Called before the block is given back, while its size can still be asked.
void on_free(const volatile void* p) {
    if (p != nullptr) live_bytes -= __sanitizer_get_allocated_size(p);
}
const int HooksInstalled = __sanitizer_install_malloc_and_free_hooks(on_malloc, on_free);

} // namespace

#else

namespace {

// Each block carries its size in front, so that delete can count it off.
constexpr size_t MallocHeaderBytes = alignof(std::max_align_t);

void* counted_new(size_t size) {
    void* block = std::malloc(size + MallocHeaderBytes);
    if (block == nullptr) throw std::bad_alloc();
    *static_cast<size_t*>(block) = size;
    count_allocation(size);
    return static_cast<char*>(block) + MallocHeaderBytes;
}

void counted_delete(void* p) noexcept {
    if (p == nullptr) return;
    void* block = static_cast<char*>(p) - MallocHeaderBytes;
    live_bytes -= *static_cast<size_t*>(block);
    std::free(block);
}

} // namespace

void* operator new(size_t size) { return counted_new(size); }
void* operator new[](size_t size) { return counted_new(size); }
void* operator new(size_t size, const std::nothrow_t&) noexcept {
    try {
        return counted_new(size);
    } catch (...) {
        return nullptr;
    }
}
void* operator new[](size_t size, const std::nothrow_t& tag) noexcept { return operator new(size, tag); }
void operator delete(void* p) noexcept { counted_delete(p); }
void operator delete[](void* p) noexcept { counted_delete(p); }
void operator delete(void* p, size_t) noexcept { counted_delete(p); }
void operator delete[](void* p, size_t) noexcept { counted_delete(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { counted_delete(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { counted_delete(p); }

#endif

namespace vh::model {
namespace {

using test::Gltf;
using test::json;
using test::Triangle;
using test::TempDir;

// Peak bytes allocated while loading `path`, above what was live before.
size_t peak_while_loading(const std::filesystem::path& path, Model& out, LoadWork& work,
                          uint64_t bytes_left = UINT64_MAX) {
    const size_t before = live_bytes.load();
    peak_bytes = before;
    out = load_model_file(path, work, bytes_left);
    return peak_bytes.load() - before;
}

// A triangle with texture coordinates and `materials` materials, one
// primitive each; images and textures are added by the cases.
Gltf textured_triangles(int materials) {
    Gltf g;
    int pos = g.floats(Triangle, "VEC3");
    int uv = g.floats({0, 0, 1, 0, 0, 1}, "VEC2");
    json prims = json::array();
    for (int i = 0; i < materials; ++i) {
        g.push("materials", {{"pbrMetallicRoughness", {{"baseColorTexture", {{"index", i}}}}}});
        prims.push_back({{"attributes", {{"POSITION", pos}, {"TEXCOORD_0", uv}}}, {"material", i}});
    }
    g.node({{"mesh", g.push("meshes", {{"primitives", prims}})}});
    return g;
}

// `count` images and textures, image i holding the bytes `image(i)` (the
// same buffer view when `image` gives the same bytes each time).
void add_images(Gltf& g, int count, const std::function<std::vector<uint8_t>(int)>& image, bool share_view) {
    int shared = -1;
    for (int i = 0; i < count; ++i) {
        int view = shared;
        if (view < 0) {
            std::vector<uint8_t> bytes = image(i);
            view = g.view(bytes.data(), bytes.size());
            if (share_view) shared = view;
        }
        g.push("images", {{"bufferView", view}, {"mimeType", "image/png"}});
        g.push("textures", {{"source", i}});
    }
}

// `count` images and textures, image i naming its own view of the same
// bytes: `image` followed by `count` - 1 more, each view one byte longer.
void add_views_of_one_image(Gltf& g, int count, std::vector<uint8_t> image) {
    const size_t size = image.size();
    image.resize(size + size_t(count) - 1, 0x5A);
    const size_t offset = g.doc["bufferViews"][size_t(g.view(image.data(), image.size()))]["byteOffset"];
    for (int i = 0; i < count; ++i) {
        int view = g.push("bufferViews", {{"buffer", 0}, {"byteOffset", offset}, {"byteLength", size + size_t(i)}});
        g.push("images", {{"bufferView", view}, {"mimeType", "image/png"}});
        g.push("textures", {{"source", i}});
    }
}

// One triangle on a node of its own: the rest of a file need not load.
void add_triangle_node(Gltf& g) { g.node({{"mesh", g.mesh({{"POSITION", g.floats(Triangle, "VEC3")}})}}); }

// A triangle node, then `nodes` nodes sharing one mesh of `primitives`
// primitives whose positions are empty.
Gltf empty_primitives_on_many_nodes(int primitives, int nodes) {
    Gltf g;
    add_triangle_node(g);
    int empty = g.push("accessors", {{"componentType", 5126}, {"count", 0}, {"type", "VEC3"}});
    json prims = json::array();
    for (int i = 0; i < primitives; ++i) prims.push_back({{"attributes", {{"POSITION", empty}}}});
    int mesh = g.push("meshes", {{"primitives", prims}});
    for (int i = 0; i < nodes; ++i) g.node({{"mesh", mesh}});
    return g;
}

// A triangle node, and a mesh on no node whose `count` primitives each have
// an index accessor of their own over one view of 32768 indices: all of it
// when `same_range`, else one index fewer each time.
Gltf index_accessors_on_one_view(int count, bool same_range) {
    Gltf g;
    add_triangle_node(g);
    std::vector<uint16_t> indices(32768);
    for (size_t k = 0; k < indices.size(); ++k) indices[k] = uint16_t(k % 3);
    int view = g.view(indices.data(), indices.size() * sizeof(uint16_t));
    json prims = json::array();
    for (int i = 0; i < count; ++i) {
        int a = g.push("accessors", {{"bufferView", view}, {"componentType", 5123}, {"type", "SCALAR"},
                                     {"count", indices.size() - (same_range ? 0 : size_t(i))}});
        prims.push_back({{"attributes", {{"POSITION", 0}}}, {"indices", a}});
    }
    g.push("meshes", {{"primitives", prims}});
    return g;
}

// A triangle node, and `count` accessors on no primitive, all filled by the
// same 16384 sparse entries.
Gltf accessors_on_one_sparse_view(int count) {
    Gltf g;
    add_triangle_node(g);
    std::vector<uint16_t> at(16384);
    for (size_t k = 0; k < at.size(); ++k) at[k] = uint16_t(k);
    int indices = g.view(at.data(), at.size() * sizeof(uint16_t));
    std::vector<float> values(at.size() * 3, 0.5f);
    int vals = g.view(values.data(), values.size() * sizeof(float));
    for (int i = 0; i < count; ++i)
        g.push("accessors", {{"componentType", 5126}, {"type", "VEC3"}, {"count", at.size()},
                             {"sparse", {{"count", at.size()},
                                         {"indices", {{"bufferView", indices}, {"componentType", 5123}}},
                                         {"values", {{"bufferView", vals}}}}}});
    return g;
}

// A skinned, animated triangle whose one sampler has `keys` keys without
// data (or, with `keys_with_data`, that many keys with data), driven by
// `channels` channels.
Gltf keys_without_data(size_t keys, int channels, size_t keys_with_data = 0) {
    Gltf g;
    int pos = g.floats(Triangle, "VEC3");
    int joints = g.u16({0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, "VEC4");
    int weights = g.floats({1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0}, "VEC4");
    int times = g.push("accessors", {{"componentType", 5126}, {"count", keys}, {"type", "SCALAR"}});
    int values = g.push("accessors", {{"componentType", 5126}, {"count", keys}, {"type", "VEC4"}});
    if (keys_with_data > 0) {
        std::vector<float> t(keys_with_data), v(keys_with_data * 4, 0.0f);
        for (size_t k = 0; k < keys_with_data; ++k) t[k] = float(k), v[k * 4 + 3] = 1.0f;
        times = g.floats(t, "SCALAR");
        values = g.floats(v, "VEC4");
    }
    g.node({{"mesh", g.mesh({{"POSITION", pos}, {"JOINTS_0", joints}, {"WEIGHTS_0", weights}})}, {"skin", 0}});
    g.node(json::object());
    g.push("skins", {{"joints", {1}}});
    json channel = {{"sampler", 0}, {"target", {{"node", 1}, {"path", "rotation"}}}};
    g.push("animations", {{"samplers", {{{"input", times}, {"output", values}}}},
                          {"channels", json(std::vector<json>(size_t(channels), channel))}});
    return g;
}

// A skinned triangle on `skins` skins of `joints` joints each, animated.
// The joints are `joints` nodes in a chain; each skin lists them from a
// different start, so that no two skins share a range.
Gltf animated_skins(int skins, int joints) {
    Gltf g;
    int pos = g.floats(Triangle, "VEC3");
    int joint_numbers = g.u16({0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, "VEC4");
    int weights = g.floats({1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0}, "VEC4");
    g.node({{"mesh", g.mesh({{"POSITION", pos}, {"JOINTS_0", joint_numbers}, {"WEIGHTS_0", weights}})}, {"skin", 0}});
    for (int j = 0; j < joints; ++j) {
        json node = json::object();
        if (j + 1 < joints) node["children"] = {j + 2};
        g.node(node);
    }
    for (int s = 0; s < skins; ++s) {
        json list = json::array();
        for (int j = 0; j < joints; ++j) list.push_back(1 + (j + s) % joints);
        g.push("skins", {{"joints", list}});
    }
    int times = g.floats({0, 1}, "SCALAR");
    int values = g.floats({0, 0, 0, 1, 0, 0, 0, 1}, "VEC4");
    g.push("animations", {{"samplers", {{{"input", times}, {"output", values}}}},
                          {"channels", {{{"sampler", 0}, {"target", {{"node", 1}, {"path", "rotation"}}}}}}});
    return g;
}

// A skinned, animated triangle on one skin listing node 1 `joints` times.
Gltf one_node_as_many_joints(size_t joints) {
    Gltf g = test::joints_among_empty_nodes(1, 0);
    g.doc["skins"][0]["joints"] = json(std::vector<int>(joints, 2));
    return g;
}

// Four joints under a chain of `links` nodes, animated.
Gltf joints_under_a_chain(int links) {
    Gltf g = test::joints_among_empty_nodes(4, 0);
    json& nodes = g.doc["nodes"];
    const json joints = nodes[1]["children"];
    // The armature (node 1) heads the chain; its last link holds the joints.
    int last = 1;
    for (int i = 0; i < links; ++i) {
        const int link = g.node(json::object());
        nodes[size_t(last)]["children"] = {link};
        last = link;
    }
    nodes[size_t(last)]["children"] = joints;
    return g;
}

// A triangle whose positions lie in a buffer compressed with meshopt: the
// fallback buffer it names has no data.
Gltf meshopt_compressed() {
    Gltf g;
    int pos = g.floats(Triangle, "VEC3");
    g.doc["bufferViews"][0]["buffer"] = 1;
    g.doc["bufferViews"][0]["extensions"] = {{"EXT_meshopt_compression", {{"buffer", 0}, {"byteLength", 36},
                                                                          {"byteStride", 12}, {"count", 3},
                                                                          {"mode", "ATTRIBUTES"}}}};
    g.doc["buffers"] = {{{"byteLength", 36}, {"extensions", {{"EXT_meshopt_compression", {{"fallback", true}}}}}}};
    g.doc["extensionsUsed"] = {"EXT_meshopt_compression"};
    g.doc["extensionsRequired"] = {"EXT_meshopt_compression"};
    g.node({{"mesh", g.mesh({{"POSITION", pos}})}});
    return g;
}

// A triangle compressed with Draco: its accessors carry no data of their own.
Gltf draco_compressed() {
    Gltf g;
    std::vector<uint8_t> compressed(64, 0x11);
    int view = g.view(compressed.data(), compressed.size());
    int pos = g.push("accessors", {{"componentType", 5126}, {"count", 3}, {"type", "VEC3"}});
    json prim = {{"attributes", {{"POSITION", pos}}},
                 {"extensions", {{"KHR_draco_mesh_compression", {{"bufferView", view}, {"attributes", {{"POSITION", 0}}}}}}}};
    g.node({{"mesh", g.push("meshes", {{"primitives", json::array({prim})}})}});
    g.doc["extensionsUsed"] = {"KHR_draco_mesh_compression"};
    g.doc["extensionsRequired"] = {"KHR_draco_mesh_compression"};
    return g;
}

// A triangle with `buffers` more buffers of `length` bytes: without a uri,
// standing for a .glb's binary chunk (the triangle's data padded to that
// length), or naming the side file `side_file`.
Gltf buffers_of_one_data(size_t length, int buffers, const std::string& side_file = {}) {
    Gltf g;
    add_triangle_node(g);
    json buffer = {{"byteLength", length}};
    if (side_file.empty())
        g.bin.resize(length, 0x5A);
    else
        buffer["uri"] = side_file;
    g.doc["buffers"] = json(std::vector<json>(size_t(buffers), buffer));
    return g;
}

// `count` distinct PNG headers of one pixel whose bytes std::hash takes to
// one value (libstdc++'s 64-bit Murmur mixes 8-byte words: turning the top
// bit of two consecutive mixed words cancels out), each image carrying
// `padding` equal bytes before the part that tells them apart.
std::vector<std::vector<uint8_t>> images_of_one_hash(int count, size_t padding) {
    const uint64_t mul = (uint64_t{0xc6a4a793} << 32) + 0x5bd1e995;
    uint64_t inverse = mul; // Newton's iteration for the inverse modulo 2^64
    for (int i = 0; i < 5; ++i) inverse *= 2 - mul * inverse;
    auto shift_mix = [](uint64_t v) { return v ^ (v >> 47); };
    auto mixed = [&](uint64_t k) { return shift_mix(k * mul) * mul; };
    auto unmixed = [&](uint64_t d) { return shift_mix(d * inverse) * inverse; };
    std::vector<uint8_t> head = test::png_header(1, 1);
    head.resize(40 + padding, 0x11); // whole words from here on
    std::vector<std::vector<uint8_t>> out;
    for (int i = 0; i < count; ++i) {
        std::vector<uint8_t> image = head;
        for (int bit = 0; (1 << bit) < count; ++bit) {
            uint64_t words[2] = {1000u + uint64_t(bit), 2000u + uint64_t(bit)};
            if ((i >> bit) & 1)
                for (uint64_t& w : words) w = unmixed(mixed(w) ^ (uint64_t{1} << 63));
            const auto* bytes = reinterpret_cast<const uint8_t*>(words);
            image.insert(image.end(), bytes, bytes + sizeof words);
        }
        out.push_back(std::move(image));
    }
    return out;
}

// Bytes of every file in the folder.
size_t folder_bytes(const std::filesystem::path& folder) {
    size_t total = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder))
        if (entry.is_regular_file()) total += entry.file_size();
    return total;
}

// A document with one triangle node and `n` more entries made by `entry`.
std::string with_many(const std::string& array, size_t n, const std::string& entry) {
    Gltf g;
    g.node({{"mesh", g.mesh({{"POSITION", g.floats(Triangle, "VEC3")}})}});
    std::string text = g.text();
    std::string extra;
    extra.reserve(n * (entry.size() + 1));
    for (size_t i = 0; i < n; ++i) extra += "," + entry;
    if (array == "nodes") {
        size_t at = text.find("\"nodes\":[") + 9;
        at = text.find(']', at);
        text.insert(at, extra);
    } else {
        text.insert(text.size() - 1, ",\"extras\":[0" + extra + "]");
    }
    return text;
}

// Each file is small; without its budget it would cost hundreds of
// megabytes, or decode, build or read far more than it holds. Work that
// real files do once per byte stays so; what a file could only make grow
// faster is cut off at the load's work limit. An image past the decoding
// budgets is left out with a note and its parts drawn untextured; a file
// refused says why after the loader's own text.
TEST(ModelBudget, HostileFilesAreRefusedOrBuiltWithinAFewTimesTheirSize) {
    enum Outcome { Loads, NoTriangles, NotValid, Unparsed, NoBuffers };
    constexpr size_t Some = size_t(-1); // some textures, not all
    struct Case {
        const char* name;
        std::function<std::vector<uint8_t>()> file;
        Outcome outcome;
        size_t textures;    // when it loads
        bool work_per_byte; // work within twice the size of the files, else within the load's limit
        const char* says = ""; // in the reason of a refusal, or in a note of a load
        uint64_t bytes_left = UINT64_MAX;                    // what the caller can spend on the model
        std::function<void(const TempDir&)> side_files = {}; // beside it, counted in its size
    };
    const std::vector<uint8_t> pixels(size_t(256) * 256 * 3, 90);
    const std::vector<uint8_t> flat = test::flat_grey_png(1024, 1024, 90); // some 95 pixels a byte
    const std::vector<uint8_t> jpeg =
        test::encoded(test::ImageFormat::Jpeg, 64, 64, std::vector<uint8_t>(64 * 64 * 3, 90));
    auto one_image = [](const std::vector<uint8_t>& image) {
        Gltf g = textured_triangles(1);
        add_images(
            g, 1, [&](int) { return image; }, true);
        return g;
    };
    auto glb = [](const Gltf& g) { return g.glb(); };
    auto text = [](const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); };
    // One image, with padding that earns it the pixels of 4096 x 4096 at 32 a byte.
    auto one_image_padded = [&](const std::vector<uint8_t>& image) {
        Gltf g = textured_triangles(1);
        add_images(g, 1, [&](int) { return image; }, true);
        g.bin.resize(g.bin.size() + (size_t{500} << 10), 0);
        return glb(g);
    };
    const Case cases[] = {
        {"channels on keys without data", [&] { return glb(keys_without_data(size_t{1} << 21, 4)); }, Loads, 0, true},
        {"a hundred image entries on one image", [&] {
             Gltf g = textured_triangles(100);
             add_images(g, 100, [&](int) { return test::png(256, 256, pixels); }, true);
             return glb(g);
         }, Loads, 1, true},
        {"32 views of one PNG, each a byte longer", [&] {
             Gltf g = textured_triangles(32);
             add_views_of_one_image(g, 32, flat);
             return glb(g);
         }, Loads, 1, true},
        {"32 distinct PNGs of the same flat 1024 x 1024", [&] {
             Gltf g = textured_triangles(32);
             add_images(
                 g, 32, [&](int i) { return test::with_text_chunk(flat, i); }, false);
             return glb(g);
         }, Loads, Some, true, "pixels, past the"},
        {"eight entries on one image of 8192 by 8192 without pixels", [&] {
             Gltf g = textured_triangles(8);
             add_images(g, 8, [](int) { return test::png_header(8192, 8192); }, true);
             return glb(g);
         }, Loads, 0, true},
        {"distinct image headers without pixels", [&] {
             Gltf g = textured_triangles(40);
             add_images(g, 40, [](int i) { return test::png_header(1024, 1024 + uint32_t(i)); }, false);
             return glb(g);
         }, Loads, 0, true},
        {"more distinct images than the texture budget", [&] {
             Gltf g = textured_triangles(int(MaxModelTextures) + 1);
             add_images(g, int(MaxModelTextures) + 1,
                        [](int i) { return test::png(1, 1, {uint8_t(i), uint8_t(i / 256), 7}); }, false);
             return glb(g);
         }, Loads, MaxModelTextures, true, "distinct textures"},
        {"an RGB PNG of 4096 x 4096 zeros, padded to its pixels",
         [&] { return one_image_padded(test::flat_png(4096, 4096, 2, 8, false)); }, Loads, 0, true, "at once"},
        {"the same 16-bit and interlaced",
         [&] { return one_image_padded(test::flat_png(4096, 4096, 2, 16, true)); }, Loads, 0, true, "at once"},
        {"a JPEG of 4096 x 4096 whose scan has no data, padded to its pixels",
         [&] { return one_image_padded(test::jpeg_without_scan_data(4096, 4096)); }, Loads, 0, true},
        {"a PNG of 1024 x 1024 whose data inflates to 64 times that", [&] {
             std::vector<uint8_t> png = test::flat_png(1024, 65536, 0, 8, false);
             png[21] = 0x00, png[22] = 0x04, png[23] = 0x00; // the header's height: 1024
             return one_image_padded(png);
         }, Loads, 0, true, "inflates past 2 times"},
        {"a flat grey texture of 4096 x 4096", [&] {
             Gltf g = textured_triangles(1);
             add_images(g, 1, [](int) { return test::flat_png(4096, 4096, 0, 8, false, 90); }, true);
             return glb(g);
         }, Loads, 0, true, "left out"},
        {"positions of 2^20 elements without data", [&] {
             Gltf g;
             g.node({{"mesh", g.mesh({{"POSITION", g.push("accessors", {{"componentType", 5126}, {"type", "VEC3"},
                                                                         {"count", size_t{1} << 20}})}})}});
             return glb(g);
         }, NoTriangles, 0, true},
        {"3000 nodes on a mesh of 3000 empty primitives", [&] { return glb(empty_primitives_on_many_nodes(3000, 3000)); },
         Loads, 0, true},
        {"1000 index accessors on one view", [&] { return glb(index_accessors_on_one_view(1000, true)); }, Loads, 0,
         true},
        {"1000 index accessors of as many lengths on one view",
         [&] { return glb(index_accessors_on_one_view(1000, false)); }, NotValid, 0, false, "too much work"},
        {"1000 accessors on one sparse view", [&] { return glb(accessors_on_one_sparse_view(1000)); }, Loads, 0, true},
        {"a million empty nodes", [&] { return text(with_many("nodes", 1000000, "{}")); }, Unparsed, 0, true,
         "objects, more than the"},
        {"a million elements of extras", [&] { return text(with_many("extras", 1000000, "0")); }, Unparsed, 0, true,
         "elements, more than the"},
        {"64 buffers standing for one binary chunk of 512 KiB",
         [&] { return glb(buffers_of_one_data(size_t{512} << 10, 64)); }, NoBuffers, 0, true, "binary chunk"},
        {"the same under a key spelt with an escape", [&] {
             return buffers_of_one_data(size_t{512} << 10, 64).glb([](std::string text) {
                 return text.replace(text.find("\"buffers\":"), 10, "\"buff\\u0065rs\" :");
             });
         }, NoBuffers, 0, true, "binary chunk"},
        {"64 buffers naming one side file of 512 KiB",
         [&] { return text(buffers_of_one_data(size_t{512} << 10, 64, "data.bin").text()); }, Loads, 0, true, "",
         UINT64_MAX,
         [](const TempDir& dir) { test::write_bytes(dir / "data.bin", std::vector<uint8_t>(size_t{512} << 10, 0x5A)); }},
        {"2000 distinct images of one hash", [&] {
             Gltf g = textured_triangles(1);
             std::vector<std::vector<uint8_t>> images = images_of_one_hash(2000, 2048);
             add_images(g, 2000, [&](int i) { return images[size_t(i)]; }, false);
             for (int i = 1; i < 2000; ++i) g.push("materials", {{"pbrMetallicRoughness", {{"baseColorTexture", {{"index", i}}}}}});
             return glb(g);
         }, Loads, 0, true},
        {"ten animated skins of 120 joints over 120 nodes", [&] { return glb(animated_skins(10, 120)); }, NotValid, 0,
         true, "more than 1024 joints"},
        {"an animated chain of 1100 joints", [&] { return glb(animated_skins(1, 1100)); }, NotValid, 0, true,
         "more than 1024 joints"},
        {"5000 channels on one sampler", [&] { return glb(keys_without_data(0, 5000, 4)); }, NotValid, 0, true,
         "channels, more than 4096"},
        {"a buffer compressed with meshopt", [&] { return glb(meshopt_compressed()); }, NoBuffers, 0, true,
         "requires EXT_meshopt_compression"},
        {"a mesh compressed with Draco", [&] { return glb(draco_compressed()); }, NoTriangles, 0, true,
         "requires KHR_draco_mesh_compression"},
        {"an animated skin of 100,000 joints", [&] { return glb(one_node_as_many_joints(100000)); }, NotValid, 0,
         true, "more than 1024 joints"},
        {"four joints under a chain of 3000 nodes", [&] { return glb(joints_under_a_chain(3000)); }, NotValid, 0,
         true, "its skeleton poses 3005 nodes (its joints and the nodes above them), more than 2048"},
        {"a baseline JPEG without its Huffman tables",
         [&] { return glb(one_image(test::without_segments(jpeg, 0xC4))); }, Loads, 0, true,
         "left out: a scan names DC Huffman table 0 before the file defines it"},
        {"a baseline JPEG without its quantisation tables",
         [&] { return glb(one_image(test::without_segments(jpeg, 0xDB))); }, Loads, 0, true,
         "left out: a scan names quantisation table 0 before the file defines it"},
        {"a progressive JPEG whose AC scan names a table it never defines",
         [&] { return glb(one_image(test::progressive_grey_jpeg(64, 64, 90, 0, 1))); }, Loads, 0, true,
         "left out: a scan names AC Huffman table 1 before the file defines it"},
        {"a JPEG with a Huffman table of more than 256 codes",
         [&] { return glb(one_image(test::with_long_huffman_table(jpeg))); }, Loads, 0, true,
         "left out: a Huffman table holds 304 codes, more than the 256 the decoder keeps"},
        {"a PNG whose CgBI chunk comes before IHDR",
         [&] {
             std::vector<uint8_t> png = test::png(2, 2, std::vector<uint8_t>(12, 90));
             png.insert(png.begin() + 8, {0, 0, 0, 4, 'C', 'g', 'B', 'I', 0x50, 0, 0x20, 0x06, 0, 0, 0, 0});
             return glb(one_image(png));
         },
         Loads, 0, true, "image 0 (2 x 2 PNG) left out: its CgBI chunk comes before IHDR"},
        {"16 PNGs of one pixel whose data inflate to 16 MiB each",
         [&] {
             std::vector<uint8_t> png = test::flat_png(1024, 16384, 0, 8, false);
             for (size_t at : {16, 20}) png[at] = 0, png[at + 1] = 0, png[at + 2] = 0, png[at + 3] = 1;
             Gltf g = textured_triangles(16);
             add_images(
                 g, 16, [&](int i) { return test::with_text_chunk(png, i); }, false);
             return glb(g);
         },
         Loads, 0, true, "left out: its data inflates past 2 times the 2 bytes its rows take"},
        {"64 distinct flat PNGs of 1024 x 1024 past what the caller can spend",
         [&] {
             Gltf g = textured_triangles(64);
             add_images(
                 g, 64, [&](int i) { return test::with_text_chunk(flat, i); }, false);
             return glb(g);
         },
         Loads, Some, true, "MB left for textures", uint64_t{24} << 20},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        std::vector<uint8_t> bytes = c.file();
        bool binary = bytes.size() >= 4 && bytes[0] == 'g';
        auto path = dir / (binary ? "hostile.glb" : "hostile.gltf");
        test::write_bytes(path, bytes);
        bytes = {};
        if (c.side_files) c.side_files(dir);
        Model m;
        LoadWork work;
        const size_t peak = peak_while_loading(path, m, work, c.bytes_left);
        const size_t size = folder_bytes(dir.path());
        // Besides the textures it keeps, which are bounded by the decoded pixels.
        size_t kept = 0;
        for (const auto& chain : m.mesh.textures)
            for (const render::MipLevel& level : chain) kept += level.rgba.size();
        EXPECT_LE(peak, 4 * size + (size_t{8} << 20) + kept) << size << " bytes, " << kept << " in textures";
        EXPECT_LE(work.total(), (c.work_per_byte ? 2 * size : work.limit()) + (size_t{64} << 10))
            << work.bytes_read << " bytes read, " << work.visits << " visits for " << size << " bytes";
        EXPECT_LE(work.decoded_pixels, work.pixel_limit());
        // Data inflated only to be counted is charged as decoding, kept or not.
        EXPECT_LE(work.inflated_bytes, 16 * work.decoded_pixels);
        EXPECT_LE(kept, c.bytes_left);
        const std::string s = path.string();
        auto refused = [&](const std::string& text) {
            // The loader's own text, then its reason.
            EXPECT_EQ(m.error.substr(0, text.size()), text) << m.error;
            EXPECT_NE(m.error.find(c.says), std::string::npos) << m.error;
        };
        switch (c.outcome) {
        case Loads: {
            ASSERT_TRUE(m.ok) << m.error;
            if (c.textures == Some) {
                EXPECT_GT(m.mesh.textures.size(), 0u);
                EXPECT_LT(m.mesh.textures.size(), MaxModelTextures);
            } else {
                EXPECT_EQ(m.mesh.textures.size(), c.textures);
            }
            std::string notes;
            for (const std::string& note : m.notes) notes += note + "\n";
            if (*c.says)
                EXPECT_NE(notes.find(c.says), std::string::npos) << notes;
            else
                EXPECT_EQ(notes, "");
            break;
        }
        case NoTriangles: refused(s + " contains no triangle meshes"); break;
        case NotValid: refused(s + " is not valid glTF: "); break;
        case Unparsed: refused("can't read or parse " + s + ": "); break;
        case NoBuffers: refused("can't load the buffers of " + s + ": "); break;
        }
    }
}

// Every actor drawn with a rig is posed each frame: what that costs follows
// its joints, not the nodes of its file. Nodes that are neither joints nor
// above one are left out of the skeleton, and posing reuses its buffers.
TEST(ModelBudget, PosingFollowsTheJointsNotThePlainNodes) {
    TempDir dir;
    test::write_bytes(dir / "plain.glb", test::joints_among_empty_nodes(4, 38000).glb());
    test::write_bytes(dir / "rig.glb", test::joints_among_empty_nodes(4, 0).glb());
    Model plain = load_model_file(dir / "plain.glb");
    Model rig = load_model_file(dir / "rig.glb");
    ASSERT_TRUE(plain.ok && plain.skeleton) << plain.error;
    ASSERT_TRUE(rig.ok && rig.skeleton) << rig.error;
    const Skeleton& sk = *plain.skeleton;
    // Nodes posed each frame: the four joints and the armature above them.
    EXPECT_EQ(sk.joints.size(), 4u);
    EXPECT_EQ(sk.parents.size(), 5u);
    EXPECT_EQ(sk.order.size(), 5u);
    EXPECT_EQ(frame_bytes(sk), 5 * (sizeof(Trs) + sizeof(glm::mat4)) + 4 * sizeof(glm::mat4));
    // Posed as the same rig without the plain nodes, frame after frame, and
    // once the buffers have grown without allocating.
    Animator a, b;
    Pose pose_a, pose_b;
    std::vector<glm::mat4> palette_a, palette_b;
    a.play(0, true, 0.0f);
    b.play(0, true, 0.0f);
    size_t grown = 0;
    for (int frame = 0; frame < 20; ++frame) {
        if (frame == 2) {
            grown = live_bytes.load();
            peak_bytes = grown;
        }
        a.advance(0.07f);
        a.evaluate(sk, pose_a);
        sk.joint_matrices(pose_a, palette_a);
        b.advance(0.07f);
        b.evaluate(*rig.skeleton, pose_b);
        rig.skeleton->joint_matrices(pose_b, palette_b);
        EXPECT_EQ(palette_a, palette_b) << frame;
    }
    EXPECT_EQ(peak_bytes.load(), grown);
}

// Ordinary files stay inside every budget: forty clips on forty joints and
// sixteen distinct images of 512 x 512 in blocks of colour (some 30 pixels
// a byte, as toon textures carry) load.
TEST(ModelBudget, OrdinaryFilesPassWithRoomToSpare) {
    TempDir dir;
    Gltf g = textured_triangles(16);
    add_images(g, 16, [](int i) {
        std::vector<uint8_t> rgb(size_t(512) * 512 * 3, 100);
        for (size_t y = 0; y < 512; ++y)
            for (size_t x = 0; x < 512; ++x) rgb[(y * 512 + x) * 3] = uint8_t(x / 16 * 20 + y / 16 * 7 + size_t(i) * 13);
        return test::png(512, 512, rgb);
    }, false);
    std::vector<float> times(100), values(400, 0.0f);
    for (int k = 0; k < 100; ++k) times[size_t(k)] = float(k) / 30.0f;
    int in = g.floats(times, "SCALAR");
    int out = g.floats(values, "VEC4");
    json joints = json::array();
    for (int joint = 0; joint < 40; ++joint) joints.push_back(g.node(json::object()));
    g.push("skins", {{"joints", joints}});
    for (int clip = 0; clip < 40; ++clip) {
        json channels = json::array();
        for (int joint : joints)
            channels.push_back({{"sampler", 0}, {"target", {{"node", joint}, {"path", "rotation"}}}});
        g.push("animations", {{"name", "Clip" + std::to_string(clip)},
                              {"samplers", {{{"input", in}, {"output", out}}}},
                              {"channels", channels}});
    }
    test::write_bytes(dir / "ordinary.glb", g.glb());
    Model m = load_model_file(dir / "ordinary.glb");
    ASSERT_TRUE(m.ok) << m.error;
    ASSERT_TRUE(m.skeleton);
    EXPECT_EQ(m.skeleton->clips.size(), 40u);
    EXPECT_EQ(m.mesh.textures.size(), 16u);
}

// A rig of 66 bones keyed in translation, rotation and scale, with 115
// clips of a sampler per channel: some 68,000 objects in 2 MB of JSON, past
// a bound fixed without regard to the file's size, within one that grows with it.
TEST(ModelBudget, AClipHeavyRigLoads) {
    constexpr int kBones = 66, kClips = 115;
    Gltf g;
    int pos = g.floats(Triangle, "VEC3");
    int joints = g.u16({0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, "VEC4");
    int weights = g.floats({1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0}, "VEC4");
    g.node({{"mesh", g.mesh({{"POSITION", pos}, {"JOINTS_0", joints}, {"WEIGHTS_0", weights}})}, {"skin", 0}});
    json bones = json::array();
    for (int b = 0; b < kBones; ++b) {
        json node = json::object();
        if (b + 1 < kBones) node["children"] = {b + 2};
        bones.push_back(g.node(node));
    }
    g.push("skins", {{"joints", bones}});
    int times = g.floats({0, 0.5f, 1}, "SCALAR");
    int moves = g.floats({0, 0, 0, 0, 1, 0, 0, 0, 0}, "VEC3");
    int turns = g.floats({0, 0, 0, 1, 0, 0.7071f, 0, 0.7071f, 0, 0, 0, 1}, "VEC4");
    for (int clip = 0; clip < kClips; ++clip) {
        json samplers = json::array(), channels = json::array();
        for (int bone : bones)
            for (const char* path : {"translation", "rotation", "scale"}) {
                channels.push_back({{"sampler", samplers.size()}, {"target", {{"node", bone}, {"path", path}}}});
                samplers.push_back({{"input", times}, {"output", std::string(path) == "rotation" ? turns : moves}});
            }
        g.push("animations", {{"name", "Clip" + std::to_string(clip)}, {"samplers", samplers}, {"channels", channels}});
    }
    TempDir dir;
    const std::vector<uint8_t> bytes = g.glb();
    test::write_bytes(dir / "rig.glb", bytes);
    Model m = load_model_file(dir / "rig.glb");
    ASSERT_TRUE(m.ok) << m.error;
    ASSERT_TRUE(m.skeleton);
    EXPECT_EQ(m.skeleton->clips.size(), size_t(kClips));
    EXPECT_EQ(m.skeleton->clips.back().channels.size(), size_t(3 * kBones));
    EXPECT_EQ(m.skeleton->joints.size(), size_t(kBones));
}

} // namespace
} // namespace vh::model
