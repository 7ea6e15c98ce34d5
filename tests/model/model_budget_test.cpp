// Small hostile files must not cost much more than a few times their own
// size: the memory the loader allocates while loading one is counted here
// (every operator new of this program), and so is its work (bytes read,
// visits); what the file asks for past its budgets is refused before it is
// built.

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <functional>
#include <new>

#include "model/gltf_fixture.h"
#include "model/model.h"

namespace {

std::atomic<size_t> live_bytes{0};
std::atomic<size_t> peak_bytes{0};

// Each block carries its size in front, so that delete can count it off.
constexpr size_t kHeader = alignof(std::max_align_t);

void* counted_new(size_t size) {
    void* block = std::malloc(size + kHeader);
    if (block == nullptr) throw std::bad_alloc();
    *static_cast<size_t*>(block) = size;
    size_t now = live_bytes += size;
    size_t peak = peak_bytes.load();
    while (now > peak && !peak_bytes.compare_exchange_weak(peak, now)) {
    }
    return static_cast<char*>(block) + kHeader;
}

void counted_delete(void* p) noexcept {
    if (p == nullptr) return;
    void* block = static_cast<char*>(p) - kHeader;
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

namespace vh::model {
namespace {

using test::Gltf;
using test::json;
using test::kTriangle;
using test::TempDir;

// Peak bytes allocated while loading `path`, above what was live before.
size_t peak_while_loading(const std::filesystem::path& path, Model& out, LoadWork& work) {
    const size_t before = live_bytes.load();
    peak_bytes = before;
    out = load_model_file(path, work);
    return peak_bytes.load() - before;
}

// A triangle with texture coordinates and `materials` materials, one
// primitive each; images and textures are added by the cases.
Gltf textured_triangles(int materials) {
    Gltf g;
    int pos = g.floats(kTriangle, "VEC3");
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

// The PNG with a text chunk carrying `n` after its header: other bytes, the
// same pixels.
std::vector<uint8_t> with_text_chunk(std::vector<uint8_t> png, int n) {
    const std::string text = "n" + std::string(1, '\0') + std::to_string(n);
    std::vector<uint8_t> chunk = {0, 0, 0, uint8_t(text.size()), 't', 'E', 'X', 't'};
    chunk.insert(chunk.end(), text.begin(), text.end());
    chunk.insert(chunk.end(), {0, 0, 0, 0}); // the CRC is not checked
    png.insert(png.begin() + 33, chunk.begin(), chunk.end()); // after the signature and IHDR
    return png;
}

// One triangle on a node of its own: the rest of a file need not load.
void add_triangle_node(Gltf& g) { g.node({{"mesh", g.mesh({{"POSITION", g.floats(kTriangle, "VEC3")}})}}); }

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
// data, driven by `channels` channels.
Gltf keys_without_data(size_t keys, int channels) {
    Gltf g;
    int pos = g.floats(kTriangle, "VEC3");
    int joints = g.u16({0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, "VEC4");
    int weights = g.floats({1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0}, "VEC4");
    int times = g.push("accessors", {{"componentType", 5126}, {"count", keys}, {"type", "SCALAR"}});
    int values = g.push("accessors", {{"componentType", 5126}, {"count", keys}, {"type", "VEC4"}});
    g.node({{"mesh", g.mesh({{"POSITION", pos}, {"JOINTS_0", joints}, {"WEIGHTS_0", weights}})}, {"skin", 0}});
    g.node(json::object());
    g.push("skins", {{"joints", {1}}});
    json channel = {{"sampler", 0}, {"target", {{"node", 1}, {"path", "rotation"}}}};
    g.push("animations", {{"samplers", {{{"input", times}, {"output", values}}}},
                          {"channels", json(std::vector<json>(size_t(channels), channel))}});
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
    g.node({{"mesh", g.mesh({{"POSITION", g.floats(kTriangle, "VEC3")}})}});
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
// faster is cut off at the load's work limit.
TEST(ModelBudget, HostileFilesAreRefusedOrBuiltWithinAFewTimesTheirSize) {
    enum Outcome { Loads, NoTriangles, NotValid, Unparsed, NoBuffers };
    struct Case {
        const char* name;
        std::function<std::vector<uint8_t>()> file;
        Outcome outcome;
        size_t textures;    // when it loads
        bool work_per_byte; // work within twice the size of the files, else within the load's limit
        std::function<void(const TempDir&)> side_files = {}; // beside it, counted in its size
    };
    const std::vector<uint8_t> pixels(size_t(256) * 256 * 3, 90);
    const std::vector<uint8_t> flat = test::flat_grey_png(1024, 1024, 90); // some 95 pixels a byte
    auto glb = [](const Gltf& g) { return g.glb(); };
    auto text = [](const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); };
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
             add_images(g, 32, [&](int i) { return with_text_chunk(flat, i); }, false);
             return glb(g);
         }, NotValid, 0, true},
        {"eight entries on one image of 8192 by 8192", [&] {
             Gltf g = textured_triangles(8);
             add_images(g, 8, [](int) { return test::png_header(8192, 8192); }, true);
             return glb(g);
         }, NotValid, 0, true},
        {"distinct images past the pixel budget", [&] {
             Gltf g = textured_triangles(40);
             add_images(g, 40, [](int i) { return test::png_header(1024, 1024 + uint32_t(i)); }, false);
             return glb(g);
         }, NotValid, 0, true},
        {"more distinct images than the texture budget", [&] {
             Gltf g = textured_triangles(int(MaxModelTextures) + 1);
             add_images(g, int(MaxModelTextures) + 1,
                        [](int i) { return test::png(1, 1, {uint8_t(i), uint8_t(i / 256), 7}); }, false);
             return glb(g);
         }, NotValid, 0, true},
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
         [&] { return glb(index_accessors_on_one_view(1000, false)); }, NotValid, 0, false},
        {"1000 accessors on one sparse view", [&] { return glb(accessors_on_one_sparse_view(1000)); }, Loads, 0, true},
        {"a million empty nodes", [&] { return text(with_many("nodes", 1000000, "{}")); }, Unparsed, 0, true},
        {"a million elements of extras", [&] { return text(with_many("extras", 1000000, "0")); }, Unparsed, 0, true},
        {"64 buffers standing for one binary chunk of 512 KiB",
         [&] { return glb(buffers_of_one_data(size_t{512} << 10, 64)); }, NoBuffers, 0, true},
        {"the same under a key spelt with an escape", [&] {
             return buffers_of_one_data(size_t{512} << 10, 64).glb([](std::string text) {
                 return text.replace(text.find("\"buffers\":"), 10, "\"buff\\u0065rs\" :");
             });
         }, NoBuffers, 0, true},
        {"64 buffers naming one side file of 512 KiB",
         [&] { return text(buffers_of_one_data(size_t{512} << 10, 64, "data.bin").text()); }, NoBuffers, 0, true,
         [](const TempDir& dir) { test::write_bytes(dir / "data.bin", std::vector<uint8_t>(size_t{512} << 10, 0x5A)); }},
        {"2000 distinct images of one hash", [&] {
             Gltf g = textured_triangles(1);
             std::vector<std::vector<uint8_t>> images = images_of_one_hash(2000, 2048);
             add_images(g, 2000, [&](int i) { return images[size_t(i)]; }, false);
             for (int i = 1; i < 2000; ++i) g.push("materials", {{"pbrMetallicRoughness", {{"baseColorTexture", {{"index", i}}}}}});
             return glb(g);
         }, NotValid, 0, true},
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
        const size_t peak = peak_while_loading(path, m, work);
        const size_t size = folder_bytes(dir.path());
        EXPECT_LE(peak, 4 * size + (size_t{8} << 20)) << size << " bytes";
        EXPECT_LE(work.total(), (c.work_per_byte ? 2 * size : work.limit()) + (size_t{64} << 10))
            << work.bytes_read << " bytes read, " << work.visits << " visits for " << size << " bytes";
        switch (c.outcome) {
        case Loads:
            ASSERT_TRUE(m.ok) << m.error;
            EXPECT_EQ(m.mesh.textures.size(), c.textures);
            break;
        case NoTriangles: EXPECT_EQ(m.error, path.string() + " contains no triangle meshes"); break;
        case NotValid: EXPECT_EQ(m.error, path.string() + " is not valid glTF"); break;
        case Unparsed: EXPECT_EQ(m.error, "can't read or parse " + path.string()); break;
        case NoBuffers: EXPECT_EQ(m.error, "can't load the buffers of " + path.string()); break;
        }
    }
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

} // namespace
} // namespace vh::model
