// Small hostile files must not cost much more than a few times their own
// size: the memory the loader allocates while loading one is counted here
// (every operator new of this program), and what the file asks for past its
// budgets is refused before it is built.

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
size_t peak_while_loading(const std::filesystem::path& path, Model& out) {
    const size_t before = live_bytes.load();
    peak_bytes = before;
    out = load_model_file(path);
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
// megabytes, or decode or build far more than it holds.
TEST(ModelBudget, HostileFilesAreRefusedOrBuiltWithinAFewTimesTheirSize) {
    struct Case {
        const char* name;
        std::function<std::vector<uint8_t>()> file;
        const char* outcome; // "ok", "parse" or "valid"
        size_t textures;     // when ok
    };
    const std::vector<uint8_t> pixels(size_t(256) * 256 * 3, 90);
    auto glb = [](const Gltf& g) { return g.glb(); };
    auto text = [](const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); };
    const Case cases[] = {
        {"channels on keys without data", [&] { return glb(keys_without_data(size_t{1} << 21, 4)); }, "valid", 0},
        {"a hundred image entries on one image", [&] {
             Gltf g = textured_triangles(100);
             add_images(g, 100, [&](int) { return test::png(256, 256, pixels); }, true);
             return glb(g);
         }, "ok", 1},
        {"eight entries on one image of 8192 by 8192", [&] {
             Gltf g = textured_triangles(8);
             add_images(g, 8, [](int) { return test::png_header(8192, 8192); }, true);
             return glb(g);
         }, "valid", 0},
        {"distinct images past the pixel budget", [&] {
             Gltf g = textured_triangles(40);
             add_images(g, 40, [](int i) { return test::png_header(1024, 1024 + uint32_t(i)); }, false);
             return glb(g);
         }, "valid", 0},
        {"more distinct images than the texture budget", [&] {
             Gltf g = textured_triangles(int(MaxModelTextures) + 1);
             add_images(g, int(MaxModelTextures) + 1,
                        [](int i) { return test::png(1, 1, {uint8_t(i), uint8_t(i / 256), 7}); }, false);
             return glb(g);
         }, "valid", 0},
        {"a million empty nodes", [&] { return text(with_many("nodes", 1000000, "{}")); }, "parse", 0},
        {"a million elements of extras", [&] { return text(with_many("extras", 1000000, "0")); }, "parse", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        std::vector<uint8_t> bytes = c.file();
        bool binary = bytes.size() >= 4 && bytes[0] == 'g';
        auto path = dir / (binary ? "hostile.glb" : "hostile.gltf");
        test::write_bytes(path, bytes);
        bytes = {};
        Model m;
        const size_t peak = peak_while_loading(path, m);
        const size_t size = std::filesystem::file_size(path);
        EXPECT_LE(peak, 4 * size + (size_t{8} << 20)) << size << " bytes";
        if (std::string(c.outcome) == "ok") {
            ASSERT_TRUE(m.ok) << m.error;
            EXPECT_EQ(m.mesh.textures.size(), c.textures);
        } else if (std::string(c.outcome) == "valid") {
            EXPECT_EQ(m.error, path.string() + " is not valid glTF");
        } else {
            EXPECT_EQ(m.error, "can't read or parse " + path.string());
        }
    }
}

// Ordinary files stay far inside every budget: forty clips on forty joints
// and sixteen distinct images load.
TEST(ModelBudget, OrdinaryFilesPassWithRoomToSpare) {
    TempDir dir;
    Gltf g = textured_triangles(16);
    add_images(g, 16, [](int i) { return test::png(512, 512, std::vector<uint8_t>(512 * 512 * 3, uint8_t(i))); },
               false);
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
