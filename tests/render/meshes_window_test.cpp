// The mesh renderer on a real window: texturing with cut-out, instancing
// offsets, skinning, and sky, light and fog against the shader's formulas.

#include "window_fixture.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <utility>
#include <vector>

#include <glm/gtc/matrix_transform.hpp>

#include "render/memory.h"
#include "render/meshes.h"
#include "render/mip_chain.h"
#include "render/primitives.h"

namespace vh::render {
namespace {

using test::Image;
using test::Rgb;

constexpr int Width = 320;
constexpr int Height = 240;

class MeshesWindow : public test::WindowTest {
protected:
    MeshesWindow() {
        width_ = Width;
        height_ = Height;
    }
    void SetUp() override {
        WindowTest::SetUp();
        if (HasFatalFailure()) return;
        meshes_ = std::make_unique<Meshes>(*context_, renderer_->targets());
    }
    void TearDown() override {
        meshes_.reset();
        WindowTest::TearDown();
    }

    Image shoot(const glm::mat4& view_proj, const SceneLight& light, const glm::vec4& clear = {0.1f, 0.1f, 0.1f, 1}) {
        return screenshot(clear, [&](const FrameInfo& f) { meshes_->draw(f.cmd, f.frame, view_proj, light); });
    }

    std::unique_ptr<Meshes> meshes_;
};

// Orthographic view of x in -2..2 and y in -1.5..1.5 (y up on screen), looking down -z from z = 10.
glm::mat4 flat_view_proj() {
    glm::mat4 p = glm::orthoRH_ZO(-2.0f, 2.0f, -1.5f, 1.5f, 0.1f, 20.0f);
    p[1][1] *= -1.0f;
    return p * glm::lookAt(glm::vec3(0, 0, 10), glm::vec3(0, 0, 0), glm::vec3(0, 1, 0));
}

// Pixel under a point of the orthographic view.
struct Px {
    uint32_t x, y;
};
Px flat_pixel(float x, float y) {
    return {uint32_t((x + 2.0f) / 4.0f * Width), uint32_t((1.5f - y) / 3.0f * Height)};
}

// Light facing the quads head on, fog too far to matter: every lit surface
// gets 0.3 + 0.2 * 0.5 + 0.65 = 1.05 times its albedo.
SceneLight head_on() {
    SceneLight light;
    light.direction = {0, 0, 1};
    light.eye = {0, 0, 10};
    light.fog_distance = 1e6f;
    return light;
}

// A quad in the xy plane facing +z; uv (0, 0) at its top left.
MeshData quad(glm::vec3 centre, float w, float h, glm::vec3 colour = glm::vec3(1), uint32_t texture = 0) {
    MeshData m;
    const glm::vec3 corners[4] = {{-0.5f, -0.5f, 0}, {0.5f, -0.5f, 0}, {0.5f, 0.5f, 0}, {-0.5f, 0.5f, 0}};
    const glm::vec2 uvs[4] = {{0, 1}, {1, 1}, {1, 0}, {0, 0}};
    for (int i = 0; i < 4; ++i) {
        MeshVertex v;
        v.position = centre + corners[i] * glm::vec3(w, h, 1);
        v.normal = {0, 0, 1};
        v.colour = colour;
        v.uv = uvs[i];
        v.texture = texture;
        m.vertices.push_back(v);
    }
    m.indices = {0, 1, 2, 0, 2, 3};
    return m;
}

bool near(Rgb a, Rgb b, int tolerance) {
    return std::abs(int(a.r) - int(b.r)) <= tolerance && std::abs(int(a.g) - int(b.g)) <= tolerance &&
           std::abs(int(a.b) - int(b.b)) <= tolerance;
}

Rgb quantise(glm::vec3 c) {
    c = glm::clamp(c, 0.0f, 1.0f);
    return test::to_rgb(glm::vec4(c, 1));
}

TEST_F(MeshesWindow, TexturedQuadCutsOutTransparentTexels) {
    // Four texels in a row: two opaque red, two fully transparent blue. Between
    // texel centres the linear filter gives pure texels.
    const uint8_t px[16] = {255, 0, 0, 255, 255, 0, 0, 255, 0, 0, 255, 0, 0, 0, 255, 0};
    const std::vector<MipLevel> chain = make_mip_chain(4, 1, px, 1024);

    MeshData cut = quad({-1, 0, 0}, 1.6f, 1.6f, glm::vec3(1), 1 | AlphaCutoutBit);
    cut.textures = {chain};
    MeshData plain = quad({1, 0, 0}, 1.6f, 1.6f, glm::vec3(1), 1);
    plain.textures = {chain};
    // Behind the cut-out quad: shows through its holes only if they write no depth.
    const MeshData backdrop = quad({-1, 0, -1}, 1.8f, 1.8f, glm::vec3(0, 0.5f, 0));
    // A texture number past the mesh's own list draws white and drops the cut-out.
    MeshData stray = quad({0, 1.2f, 0}, 0.4f, 0.4f, glm::vec3(0.5f), 2 | AlphaCutoutBit);
    stray.textures = {chain};

    // Textures the image could not hold draw white: no levels, and a level short of texels.
    MeshData no_levels = quad({-0.6f, 1.2f, 0}, 0.3f, 0.3f, glm::vec3(0.5f), 1);
    no_levels.textures = {{}};
    MeshData short_level = quad({0.6f, 1.2f, 0}, 0.3f, 0.3f, glm::vec3(0.5f), 1 | AlphaCutoutBit);
    short_level.textures = {{MipLevel{2, 2, {255, 0, 0, 0}}, MipLevel{1, 1, {255, 0, 0, 0}}}};

    for (const MeshData* m :
         std::initializer_list<const MeshData*>{&cut, &plain, &backdrop, &stray, &no_levels, &short_level}) {
        const uint32_t id = meshes_->add_mesh(*m);
        meshes_->add_instance(id, glm::mat4(1.0f), glm::vec4(1));
    }
    const Image image = shoot(flat_view_proj(), head_on());
    ASSERT_TRUE(image.ok);

    // u = 0.25 lies at x = centre - 0.4, u = 0.75 at centre + 0.4.
    auto at = [&](float x, float y) { Px p = flat_pixel(x, y); return image.at(p.x, p.y); };
    EXPECT_EQ(at(-1.4f, 0.3f), (Rgb{255, 0, 0}));
    EXPECT_EQ(at(-1.4f, -0.5f), (Rgb{255, 0, 0}));
    EXPECT_TRUE(near(at(-0.6f, 0.3f), quantise(glm::vec3(0, 0.525f, 0)), 1)) << at(-0.6f, 0.3f);
    EXPECT_TRUE(near(at(-0.6f, -0.5f), quantise(glm::vec3(0, 0.525f, 0)), 1)) << at(-0.6f, -0.5f);
    EXPECT_EQ(at(0.6f, 0.3f), (Rgb{255, 0, 0}));
    EXPECT_EQ(at(1.4f, 0.3f), (Rgb{0, 0, 255}));
    EXPECT_TRUE(near(at(0.0f, 1.2f), quantise(glm::vec3(0.525f)), 1)) << at(0.0f, 1.2f);
    EXPECT_TRUE(near(at(-0.6f, 1.2f), quantise(glm::vec3(0.525f)), 1)) << at(-0.6f, 1.2f);
    EXPECT_TRUE(near(at(0.6f, 1.2f), quantise(glm::vec3(0.525f)), 1)) << at(0.6f, 1.2f);
    EXPECT_EQ(at(0.0f, -1.2f), (Rgb{26, 26, 26})); // clear colour
}

TEST_F(MeshesWindow, InstanceAndJointBuffersGrowWithTheFrame) {
    // 40 x 30 small quads (past the first 64-instance buffer) and a palette of
    // 600 matrices (past the first 256), over several frames of both slots.
    const uint32_t tile = meshes_->add_mesh(quad({0, 0, 0}, 0.05f, 0.05f));
    MeshData rig = quad({0, 0, 0}, 0.4f, 0.4f, glm::vec3(0.8f));
    for (MeshVertex& v : rig.vertices) v.weights = {1, 0, 0, 0};
    const uint32_t skinned = meshes_->add_mesh(rig);
    const std::vector<glm::mat4> far_away(599, glm::translate(glm::mat4(1.0f), glm::vec3(50, 0, 0)));
    const glm::mat4 to_corner = glm::translate(glm::mat4(1.0f), glm::vec3(1.6f, -1.2f, 1));
    Image image;
    for (int frame_number = 0; frame_number < 3; ++frame_number) {
        meshes_->clear_instances();
        for (int i = 0; i < 1200; ++i) {
            const float x = -1.95f + 0.1f * float(i % 40), y = -1.45f + 0.1f * float(i / 40);
            const float shade = float(i % 40) / 40.0f;
            meshes_->add_instance(tile, glm::translate(glm::mat4(1.0f), glm::vec3(x, y, 0)), {shade, 0.5f, 1 - shade, 1});
        }
        meshes_->add_joints(far_away);
        const uint32_t last = meshes_->add_joints(std::span<const glm::mat4>(&to_corner, 1));
        ASSERT_EQ(last, 599u);
        meshes_->add_skinned_instance(skinned, glm::mat4(1.0f), last, {1, 1, 1, 1});
        image = shoot(flat_view_proj(), head_on());
        ASSERT_TRUE(image.ok);
    }
    for (int i : {0, 17, 39, 40, 615, 1160}) {
        const float x = -1.95f + 0.1f * float(i % 40), y = -1.45f + 0.1f * float(i / 40);
        const float shade = float(i % 40) / 40.0f;
        const Px p = flat_pixel(x, y);
        EXPECT_TRUE(near(image.at(p.x, p.y), quantise(1.05f * glm::vec3(shade, 0.5f, 1 - shade)), 1))
            << "tile " << i << ": " << image.at(p.x, p.y);
    }
    const Px corner = flat_pixel(1.6f, -1.2f);
    EXPECT_TRUE(near(image.at(corner.x, corner.y), quantise(glm::vec3(0.84f)), 1)) << image.at(corner.x, corner.y);
}

TEST_F(MeshesWindow, EachMeshDrawsItsOwnInstances) {
    const uint32_t left = meshes_->add_mesh(quad({0, 0, 0}, 0.8f, 0.8f));
    const uint32_t right = meshes_->add_mesh(quad({0, 0, 0}, 0.6f, 0.6f));
    auto at = [](float x, float y) { return glm::translate(glm::mat4(1.0f), glm::vec3(x, y, 0)); };
    // Mesh 0: one visible, one culled far outside, one visible; mesh 1: two visible.
    meshes_->add_instance(left, at(-1.4f, 0.8f), {0.8f, 0, 0, 1});
    meshes_->add_instance(left, at(40, 0), {0, 0, 0.8f, 1});
    meshes_->add_instance(left, at(-1.4f, -0.8f), {0.8f, 0.8f, 0, 1});
    meshes_->add_instance(right, at(1.4f, 0.8f), {0, 0.8f, 0, 1});
    meshes_->add_instance(right, at(1.4f, -0.8f), {0, 0.8f, 0.8f, 1});
    meshes_->add_instance(7, at(0, 0), {1, 1, 1, 1}); // no such mesh: ignored

    const Image image = shoot(flat_view_proj(), head_on());
    ASSERT_TRUE(image.ok);
    struct Expect {
        float x, y;
        glm::vec3 colour;
    };
    const Expect expect[] = {
        {-1.4f, 0.8f, {0.84f, 0, 0}},   {-1.4f, -0.8f, {0.84f, 0.84f, 0}}, {1.4f, 0.8f, {0, 0.84f, 0}},
        {1.4f, -0.8f, {0, 0.84f, 0.84f}}, {0, 0, {0.1f, 0.1f, 0.1f}},
        // Mesh 1 is smaller: at 0.35 from its centre only mesh 0 would reach.
        {1.4f + 0.35f, 0.8f, {0.1f, 0.1f, 0.1f}},
    };
    for (const Expect& e : expect) {
        const Px p = flat_pixel(e.x, e.y);
        EXPECT_TRUE(near(image.at(p.x, p.y), quantise(e.colour), 1))
            << "at " << e.x << ", " << e.y << ": " << image.at(p.x, p.y);
    }

    // A frame where everything is culled shows only the clear colour.
    meshes_->clear_instances();
    meshes_->add_instance(left, at(40, 0), {1, 1, 1, 1});
    const Image empty = shoot(flat_view_proj(), head_on());
    ASSERT_TRUE(empty.ok);
    for (const Expect& e : expect) {
        const Px p = flat_pixel(e.x, e.y);
        EXPECT_EQ(empty.at(p.x, p.y), (Rgb{26, 26, 26}));
    }
}

// A loaded mesh that gets no instance in a frame has never had an instance
// list: the frame still draws the others (and copies nothing from it).
TEST_F(MeshesWindow, MeshesWithoutInstancesLeaveTheFrameToTheOthers) {
    auto at = [](float x, float y) { return glm::translate(glm::mat4(1.0f), glm::vec3(x, y, 0)); };
    struct Case {
        const char* what;
        bool idle_first;  // the mesh without instances comes before the drawn one
    };
    for (const Case c : {Case{"idle mesh first", true}, Case{"idle mesh last", false}}) {
        SCOPED_TRACE(c.what);
        // A renderer of its own for each case: no list kept from the last one.
        meshes_.reset();
        meshes_ = std::make_unique<Meshes>(*context_, renderer_->targets());
        uint32_t drawn = 0;
        if (c.idle_first) {
            meshes_->add_mesh(quad({0, 0, 0}, 0.8f, 0.8f));
            drawn = meshes_->add_mesh(quad({0, 0, 0}, 0.8f, 0.8f));
        } else {
            drawn = meshes_->add_mesh(quad({0, 0, 0}, 0.8f, 0.8f));
            meshes_->add_mesh(quad({0, 0, 0}, 0.8f, 0.8f));
        }
        meshes_->add_instance(drawn, at(1.0f, 0.0f), {0.8f, 0, 0, 1});
        const Image image = shoot(flat_view_proj(), head_on());
        ASSERT_TRUE(image.ok);
        const Px lit = flat_pixel(1.0f, 0.0f);
        const Px bare = flat_pixel(-1.0f, 0.0f);
        EXPECT_TRUE(near(image.at(lit.x, lit.y), quantise({0.84f, 0, 0}), 1)) << image.at(lit.x, lit.y);
        EXPECT_EQ(image.at(bare.x, bare.y), (Rgb{26, 26, 26}));
    }
}

TEST_F(MeshesWindow, SkinnedVerticesBlendTheirJointsAndStayInsideThePalette) {
    // Left half of the quad follows joint 0, right half joint 1, centre both.
    MeshData rig = quad({0, 0, 0}, 0.8f, 0.8f, glm::vec3(0.8f));
    for (MeshVertex& v : rig.vertices) {
        v.joints = {0, 1, 0, 0};
        v.weights = {0.5f, 0.5f, 0, 0};
    }
    const uint32_t mesh = meshes_->add_mesh(rig);
    const glm::mat4 up = glm::translate(glm::mat4(1.0f), glm::vec3(0, 1.6f, 0));
    const glm::mat4 right = glm::translate(glm::mat4(1.0f), glm::vec3(2.4f, 0, 0));
    const glm::mat4 place = glm::translate(glm::mat4(1.0f), glm::vec3(-1.2f, -0.8f, 0));
    const glm::vec3 grey(0.84f); // 0.8 lit head on
    const Rgb clear{26, 26, 26};
    auto pixel = [](const Image& image, float x, float y) { Px p = flat_pixel(x, y); return image.at(p.x, p.y); };

    // Frames 1 and 2 fill both slots' palettes: three unused matrices first, so
    // the instance's first joint is 3; half of "up" plus half of "right".
    for (int i = 0; i < 2; ++i) {
        meshes_->clear_instances();
        const std::vector<glm::mat4> unused(3, glm::translate(glm::mat4(1.0f), glm::vec3(100, 0, 0)));
        const std::vector<glm::mat4> pose{up, right};
        meshes_->add_joints(unused);
        const uint32_t first = meshes_->add_joints(pose);
        ASSERT_EQ(first, 3u);
        meshes_->add_skinned_instance(mesh, place, first, glm::vec4(1));
        const Image image = shoot(flat_view_proj(), head_on());
        ASSERT_TRUE(image.ok);
        EXPECT_TRUE(near(pixel(image, 0.0f, 0.0f), quantise(grey), 1)) << pixel(image, 0.0f, 0.0f);
        EXPECT_EQ(pixel(image, -1.2f, -0.8f), clear);
    }
    // Frame 3 uploads no palette: joints past it stand still instead of
    // reading the matrices left in the buffer by frame 1.
    meshes_->clear_instances();
    meshes_->add_skinned_instance(mesh, place, 0, glm::vec4(1));
    const Image still = shoot(flat_view_proj(), head_on());
    ASSERT_TRUE(still.ok);
    EXPECT_TRUE(near(pixel(still, -1.2f, -0.8f), quantise(grey), 1)) << pixel(still, -1.2f, -0.8f);
    EXPECT_EQ(pixel(still, 0.0f, 0.0f), clear);
}

TEST_F(MeshesWindow, ClearForgetsMeshesAndReusesTextureSlots) {
    const uint8_t red[4] = {255, 0, 0, 255};
    const uint8_t green[4] = {0, 255, 0, 255};
    MeshData first = quad({0, 0, 0}, 1, 1, glm::vec3(1), 1);
    first.textures = {make_mip_chain(1, 1, red, 1024)};
    EXPECT_EQ(meshes_->add_mesh(first), 0u);
    meshes_->add_instance(0, glm::mat4(1.0f), glm::vec4(1));
    Image image = shoot(flat_view_proj(), head_on());
    ASSERT_TRUE(image.ok);
    EXPECT_EQ(image.at(Width / 2, Height / 2), (Rgb{255, 0, 0}));

    // A session ends: nothing draws, even with stale instances asked for.
    meshes_->clear();
    meshes_->add_instance(0, glm::mat4(1.0f), glm::vec4(1));
    image = shoot(flat_view_proj(), head_on());
    ASSERT_TRUE(image.ok);
    EXPECT_EQ(image.at(Width / 2, Height / 2), (Rgb{26, 26, 26}));

    // Meshes without geometry keep no buffers and draw nothing.
    EXPECT_EQ(meshes_->add_mesh(make_cone(0)), 0u);
    meshes_->add_instance(0, glm::mat4(1.0f), glm::vec4(1));
    image = shoot(flat_view_proj(), head_on());
    ASSERT_TRUE(image.ok);
    EXPECT_EQ(image.at(Width / 2, Height / 2), (Rgb{26, 26, 26}));

    // The next session numbers from 0 again and takes slot 1 for its texture.
    meshes_->clear();
    MeshData second = quad({0, 0, 0}, 1, 1, glm::vec3(1), 1);
    second.textures = {make_mip_chain(1, 1, green, 1024)};
    EXPECT_EQ(meshes_->add_mesh(second), 0u);
    EXPECT_EQ(meshes_->scene().vertices()[0].texture, 1u);
    meshes_->clear_instances();
    meshes_->add_instance(0, glm::mat4(1.0f), glm::vec4(1));
    image = shoot(flat_view_proj(), head_on());
    ASSERT_TRUE(image.ok);
    EXPECT_EQ(image.at(Width / 2, Height / 2), (Rgb{0, 255, 0}));
}

// --- A full texture array against the memory objects a driver allows ---

// Live VkDeviceMemory objects as the device sees them, with the limit that
// many Windows drivers report (4096, the least Vulkan guarantees): volk's
// allocate and free pointers are wrapped while this lives.
class DeviceMemoryLimit {
public:
    static constexpr int64_t Limit = 4096;
    explicit DeviceMemoryLimit(int64_t live_now) {
        live_ = live_now;
        peak_ = live_now;
        real_allocate_ = vkAllocateMemory;
        real_free_ = vkFreeMemory;
        vkAllocateMemory = [](VkDevice device, const VkMemoryAllocateInfo* info, const VkAllocationCallbacks* callbacks,
                              VkDeviceMemory* memory) {
            if (live_ >= Limit) return VK_ERROR_TOO_MANY_OBJECTS;
            const VkResult result = real_allocate_(device, info, callbacks, memory);
            if (result == VK_SUCCESS) peak_ = std::max(peak_, ++live_);
            return result;
        };
        vkFreeMemory = [](VkDevice device, VkDeviceMemory memory, const VkAllocationCallbacks* callbacks) {
            if (memory) --live_;
            real_free_(device, memory, callbacks);
        };
    }
    ~DeviceMemoryLimit() {
        vkAllocateMemory = real_allocate_;
        vkFreeMemory = real_free_;
    }
    DeviceMemoryLimit(const DeviceMemoryLimit&) = delete;
    DeviceMemoryLimit& operator=(const DeviceMemoryLimit&) = delete;
    int64_t live() const { return live_; }
    int64_t peak() const { return peak_; }

private:
    static inline int64_t live_ = 0;
    static inline int64_t peak_ = 0;
    static inline PFN_vkAllocateMemory real_allocate_ = nullptr;
    static inline PFN_vkFreeMemory real_free_ = nullptr;
};

// With the best-practices checks of the validation layer on: they warn about
// small allocations and too many memory objects. Three of their notes are
// filtered out: that debug utilities are on (they always are here), that the
// depth image of this small window is a small dedicated allocation (depth
// keeps memory of its own on purpose), and that sampled reads are not an
// access of the shader-read layout (this layer release does not know the
// synchronization2 bit yet).
class FullTextureArray : public MeshesWindow {
protected:
    FullTextureArray() {
        layer_enables_ = "VK_VALIDATION_FEATURE_ENABLE_BEST_PRACTICES_EXT";
        layer_message_filter_ = "UNASSIGNED-BestPractices-vkCreateInstance-specialuse-extension-debugging:"
                                "UNASSIGNED-BestPractices-vkBindMemory-small-dedicated-allocation:"
                                "UNASSIGNED-BestPractices-ImageBarrierAccessLayout";
    }
};

TEST_F(FullTextureArray, LivesInAFewMemoryBlocksAndDrawsItsLastSlot) {
    DeviceMemoryLimit device_memory(memory_stats(context_->allocator()).memory_objects);

    // Every slot after the white one: a 2x2 texture (two mip levels) each.
    // Four quads show the first two textures and the last two.
    constexpr uint32_t Count = MaxTextureSlots - 1;
    const std::vector<std::pair<uint32_t, Rgb>> shown = {
        {1, {255, 0, 0}}, {2, {0, 255, 0}}, {Count - 1, {0, 0, 255}}, {Count, {255, 255, 0}}};
    const glm::vec3 centres[] = {{-1, 0.75f, 0}, {1, 0.75f, 0}, {-1, -0.75f, 0}, {1, -0.75f, 0}};
    MeshData mesh;
    for (size_t i = 0; i < shown.size(); ++i) {
        const MeshData q = quad(centres[i], 1.5f, 1.2f, glm::vec3(1), shown[i].first);
        for (uint32_t index : q.indices) mesh.indices.push_back(index + uint32_t(mesh.vertices.size()));
        mesh.vertices.insert(mesh.vertices.end(), q.vertices.begin(), q.vertices.end());
    }
    for (uint32_t n = 1; n <= Count; ++n) {
        // Each its own: equal textures would share a slot.
        Rgb c{40, uint8_t(n), uint8_t(n >> 8)};
        for (const auto& [number, colour] : shown)
            if (number == n) c = colour;
        const uint8_t px[16] = {c.r, c.g, c.b, 255, c.r, c.g, c.b, 255, c.r, c.g, c.b, 255, c.r, c.g, c.b, 255};
        mesh.textures.push_back(make_mip_chain(2, 2, px, 1024));
    }
    const uint32_t id = meshes_->add_mesh(mesh);
    ASSERT_EQ(meshes_->scene().vertices().back().texture, MaxTextureSlots - 1) << "the last slot is in use";
    meshes_->add_instance(id, glm::mat4(1.0f), glm::vec4(1));

    const Image image = shoot(flat_view_proj(), head_on());
    ASSERT_TRUE(image.ok);
    for (size_t i = 0; i < shown.size(); ++i) {
        const Px p = flat_pixel(centres[i].x, centres[i].y);
        EXPECT_EQ(image.at(p.x, p.y), shown[i].second) << "texture " << shown[i].first;
    }

    const MemoryStats stats = memory_stats(context_->allocator());
    EXPECT_GE(stats.allocations, MaxTextureSlots) << "every texture is its own image";
    EXPECT_LT(stats.memory_objects, 64u);
    EXPECT_EQ(int64_t(stats.memory_objects), device_memory.live()) << "the module counts what the device holds";
    EXPECT_LT(device_memory.peak(), 64) << "also while uploading";
}

// --- Sky, light and fog against a CPU copy of the fragment shader ---

const glm::vec3 HorizonColour(0.74f, 0.82f, 0.90f), ZenithColour(0.28f, 0.48f, 0.80f), GroundColour(0.62f, 0.68f, 0.72f);

float smooth(float e0, float e1, float x) {
    const float t = glm::clamp((x - e0) / (e1 - e0), 0.0f, 1.0f);
    return t * t * (3.0f - 2.0f * t);
}

// The sky below the horizon (no clouds there), with the sun disc when asked.
glm::vec3 sky_reference(glm::vec3 v, glm::vec3 l, bool disc) {
    const float s = std::max(glm::dot(v, l), 0.0f);
    const glm::vec3 base = v.y >= 0 ? glm::mix(HorizonColour, ZenithColour, std::pow(v.y, 0.6f))
                                    : glm::mix(HorizonColour, GroundColour, glm::clamp(-4.0f * v.y, 0.0f, 1.0f));
    glm::vec3 c = base + glm::vec3(1.0f, 0.85f, 0.6f) * (0.25f * std::pow(s, 8.0f) + 0.4f * std::pow(s, 64.0f));
    if (disc) c = glm::mix(c, glm::vec3(1.0f, 0.97f, 0.88f), smooth(0.9994f, 0.9997f, s));
    return c;
}

glm::vec3 surface_reference(glm::vec3 albedo, glm::vec3 normal, glm::vec3 world, const SceneLight& light) {
    const glm::vec3 l = glm::normalize(light.direction);
    const glm::vec3 n = glm::normalize(normal);
    const float lit = 0.3f + 0.2f * (0.5f + 0.5f * n.y) + 0.65f * std::max(glm::dot(n, l), 0.0f);
    const glm::vec3 d = world - light.eye;
    const float f = glm::clamp(glm::length(d) / light.fog_distance, 0.0f, 1.0f);
    return glm::mix(albedo * lit, sky_reference(glm::normalize(d), l, false), f * f);
}

struct Camera {
    glm::vec3 eye;
    glm::mat4 view_proj;
    // Direction through the centre of pixel (x, y).
    glm::vec3 ray(uint32_t x, uint32_t y) const {
        const glm::vec4 ndc((x + 0.5f) / Width * 2.0f - 1.0f, (y + 0.5f) / Height * 2.0f - 1.0f, 1.0f, 1.0f);
        glm::vec4 p = glm::inverse(view_proj) * ndc;
        return glm::normalize(glm::vec3(p) / p.w - eye);
    }
    bool pixel(glm::vec3 world, uint32_t& x, uint32_t& y) const {
        const glm::vec4 c = view_proj * glm::vec4(world, 1.0f);
        if (c.w <= 0) return false;
        const float fx = (c.x / c.w * 0.5f + 0.5f) * Width, fy = (c.y / c.w * 0.5f + 0.5f) * Height;
        if (fx < 0 || fy < 0 || fx >= Width || fy >= Height) return false;
        x = uint32_t(fx);
        y = uint32_t(fy);
        return true;
    }
};

Camera pitched_camera(glm::vec3 eye, float pitch_degrees) {
    glm::mat4 p = glm::perspectiveRH_ZO(glm::radians(40.0f), float(Width) / Height, 0.1f, 3000.0f);
    p[1][1] *= -1.0f;
    const float a = glm::radians(pitch_degrees);
    const glm::vec3 dir(0, std::sin(a), -std::cos(a));
    return {eye, p * glm::lookAt(eye, eye + dir, glm::vec3(0, 1, 0))};
}

// Where a ray from the eye meets a plane, or -1.
float hit(glm::vec3 eye, glm::vec3 ray, glm::vec3 point, glm::vec3 normal) {
    const float den = glm::dot(ray, normal);
    if (std::abs(den) < 1e-6f) return -1;
    return glm::dot(point - eye, normal) / den;
}

TEST_F(MeshesWindow, SkyLightAndFogFollowTheShaderFormulas) {
    const glm::vec3 eye(0, 1, 0);
    const Camera cam = pitched_camera(eye, -21.0f); // the top row looks just below the horizon
    SceneLight light;
    light.direction = {0.2f, 0.3f, -1.0f}; // above the view: glow but no disc
    light.eye = eye;
    light.fog_distance = 14.0f;

    // Sky dome around the eye.
    const float dome = 1500.0f;
    const uint32_t sphere = meshes_->add_mesh(make_sphere(16, 32));
    meshes_->add_instance(sphere,
                          glm::scale(glm::translate(glm::mat4(1.0f), eye - glm::vec3(0, 0.5f * dome, 0)), glm::vec3(dome)),
                          {1, 1, 1, -1});
    // Ground at y = -1, x in -40..40, z in -12..5, its own colour.
    const glm::vec3 ground_colour(0.4f, 0.6f, 0.3f);
    MeshData ground = make_box();
    for (MeshVertex& v : ground.vertices) v.colour = ground_colour;
    const uint32_t ground_mesh = meshes_->add_mesh(ground);
    meshes_->add_instance(ground_mesh,
                          glm::scale(glm::translate(glm::mat4(1.0f), glm::vec3(0, -2.0f, -3.5f)), glm::vec3(80, 1, 17)),
                          {1, 1, 1, 1});
    // A plane along y = 3x (model plane y = x stretched by 3 in y): lit right
    // only with the inverse-transpose normal (-3, 1, 0).
    const glm::vec3 slab_at(-1.5f, 0.8f, -6.0f);
    MeshData slab;
    add_flat_triangle(slab, {-0.5f, -0.5f, 0.5f}, {0.5f, 0.5f, 0.5f}, {0.5f, 0.5f, -0.5f});
    add_flat_triangle(slab, {-0.5f, -0.5f, 0.5f}, {0.5f, 0.5f, -0.5f}, {-0.5f, -0.5f, -0.5f});
    const glm::vec3 slab_colour(0.8f, 0.7f, 0.6f);
    for (MeshVertex& v : slab.vertices) v.colour = slab_colour;
    ASSERT_GT(slab.vertices[0].normal.y, 0.0f);
    const uint32_t slab_mesh = meshes_->add_mesh(slab);
    meshes_->add_instance(slab_mesh, glm::scale(glm::translate(glm::mat4(1.0f), slab_at), glm::vec3(1, 3, 1)),
                          {1, 1, 1, 1});

    const Image image = shoot(cam.view_proj, light);
    ASSERT_TRUE(image.ok);

    const glm::vec3 l = glm::normalize(light.direction);
    const glm::vec3 slab_normal(-3, 1, 0);
    int sky = 0, ground_px = 0, slab_px = 0, fogged = 0;
    for (uint32_t y = 2; y < Height; y += 7) {
        for (uint32_t x = 3; x < Width; x += 11) {
            const glm::vec3 r = cam.ray(x, y);
            glm::vec3 expected;
            // The slab first (nearest), then the ground's top face, then the sky.
            const float ts = hit(eye, r, slab_at, slab_normal);
            const glm::vec3 ps = eye + ts * r;
            const glm::vec3 local((ps - slab_at) / glm::vec3(1, 3, 1));
            const float tg = hit(eye, r, {0, -1, 0}, {0, 1, 0});
            const glm::vec3 pg = eye + tg * r;
            if (ts > 0 && std::abs(local.x) < 0.48f && std::abs(local.z) < 0.48f) {
                expected = surface_reference(slab_colour, slab_normal, ps, light);
                ++slab_px;
            } else if (ts > 0 && std::abs(local.x) < 0.52f && std::abs(local.z) < 0.52f) {
                continue; // the slab's edge
            } else if (tg > 0 && std::abs(pg.x) < 39.5f && pg.z > -11.9f && pg.z < 4.9f) {
                expected = surface_reference(ground_colour, {0, 1, 0}, pg, light);
                ++ground_px;
                if (glm::length(pg - eye) > 7.0f) ++fogged; // over a quarter fog
            } else if (tg > 0 && std::abs(pg.x) < 40.5f && pg.z > -12.1f && pg.z < 5.1f) {
                continue; // the ground's edge
            } else {
                ASSERT_LT(r.y, 0.0f) << "no clouds wanted in this view";
                expected = sky_reference(r, l, false);
                ++sky;
            }
            const Rgb want = quantise(expected);
            EXPECT_TRUE(near(image.at(x, y), want, 2)) << "pixel " << x << ", " << y << ": " << image.at(x, y)
                                                        << " expected " << want;
        }
    }
    // The samples covered every kind of fragment.
    EXPECT_GT(sky, 40);
    EXPECT_GT(ground_px, 200);
    EXPECT_GT(slab_px, 10);
    EXPECT_GT(fogged, 20);
}

TEST_F(MeshesWindow, SunDiscSitsWhereTheLightComesFrom) {
    const glm::vec3 eye(0, 0, 0);
    const Camera cam = pitched_camera(eye, -30.0f);
    SceneLight light;
    light.direction = glm::vec3(0.1f, -0.35f, -1.0f); // in view, below the horizon: no clouds
    light.eye = eye;
    const float dome = 1000.0f;
    const uint32_t sphere = meshes_->add_mesh(make_sphere(24, 48));
    meshes_->add_instance(sphere,
                          glm::scale(glm::translate(glm::mat4(1.0f), eye - glm::vec3(0, 0.5f * dome, 0)), glm::vec3(dome)),
                          {0.2f, 0.2f, 0.2f, -1}); // the tint does not touch the sky
    const Image image = shoot(cam.view_proj, light);
    ASSERT_TRUE(image.ok);

    const glm::vec3 l = glm::normalize(light.direction);
    uint32_t sx = 0, sy = 0;
    ASSERT_TRUE(cam.pixel(eye + l * 10.0f, sx, sy));
    EXPECT_TRUE(near(image.at(sx, sy), Rgb{255, 247, 224}, 1)) << image.at(sx, sy);
    int checked = 0;
    for (uint32_t y = 1; y < Height; y += 3)
        for (uint32_t x = 1; x < Width; x += 3) {
            const glm::vec3 r = cam.ray(x, y);
            const float s = glm::dot(r, l);
            if (s > 0.9992f && s < 0.9999f) continue; // the disc's soft edge
            ASSERT_LT(r.y, 0.0f);
            const Rgb want = quantise(sky_reference(r, l, true));
            EXPECT_TRUE(near(image.at(x, y), want, 2)) << "pixel " << x << ", " << y << ": " << image.at(x, y)
                                                        << " expected " << want;
            ++checked;
        }
    EXPECT_GT(checked, 5000);
}

TEST_F(MeshesWindow, CloudsStayAboveTheHorizonAndFadeIn) {
    // Noise hashes large sines, which no CPU copy reproduces bit for bit, so
    // each pixel is held between the clear sky and the cloud colour instead.
    const glm::vec3 eye(0, 0, 0);
    const Camera cam = pitched_camera(eye, 8.0f); // from 12 degrees below the horizon to 28 above
    SceneLight light;
    light.direction = {-0.5f, 0.4f, -1.0f};
    light.eye = eye;
    const float dome = 1000.0f;
    const uint32_t sphere = meshes_->add_mesh(make_sphere(24, 48));
    meshes_->add_instance(sphere,
                          glm::scale(glm::translate(glm::mat4(1.0f), eye - glm::vec3(0, 0.5f * dome, 0)), glm::vec3(dome)),
                          {1, 1, 1, -1});
    const Image image = shoot(cam.view_proj, light);
    ASSERT_TRUE(image.ok);

    const glm::vec3 l = glm::normalize(light.direction);
    int below = 0, above = 0, cloudy = 0, blended = 0;
    for (uint32_t y = 1; y < Height; y += 2)
        for (uint32_t x = 1; x < Width; x += 3) {
            const glm::vec3 r = cam.ray(x, y);
            const float s = std::max(glm::dot(r, l), 0.0f);
            const glm::vec3 clear = sky_reference(r, l, true);
            const glm::vec3 got = glm::vec3(image.at(x, y).r, image.at(x, y).g, image.at(x, y).b) / 255.0f;
            const float tolerance = 2.5f / 255.0f;
            if (r.y <= 0.0f) {
                EXPECT_TRUE(near(image.at(x, y), quantise(clear), 2)) << "below the horizon at " << x << ", " << y;
                ++below;
                continue;
            }
            const glm::vec3 cloud = glm::mix(glm::vec3(0.82f, 0.85f, 0.90f), glm::vec3(1.0f), 0.5f + 0.5f * std::pow(s, 4.0f));
            const float most = 0.85f * smooth(0.0f, 0.25f, r.y);
            // The attachment clamps; clamping keeps the order of the two ends.
            const glm::vec3 a = glm::clamp(clear, 0.0f, 1.0f);
            const glm::vec3 b = glm::clamp(glm::mix(clear, cloud, most), 0.0f, 1.0f);
            const glm::vec3 lo = glm::min(a, b) - tolerance;
            const glm::vec3 hi = glm::max(a, b) + tolerance;
            const bool inside = glm::all(glm::greaterThanEqual(got, lo)) && glm::all(glm::lessThanEqual(got, hi));
            EXPECT_TRUE(inside) << "pixel " << x << ", " << y << ": " << image.at(x, y) << " sky " << quantise(clear)
                                << " cloud " << quantise(cloud) << " at most " << most;
            ++above;
            if (glm::length(got - a) > 0.04f) ++cloudy;
            // One cover value blends all three channels: the channel that
            // moves most gives it, the other two must agree (away from clamping).
            const glm::vec3 delta = cloud - clear;
            int big = 0;
            for (int c = 1; c < 3; ++c)
                if (std::abs(delta[c]) > std::abs(delta[big])) big = c;
            if (std::abs(delta[big]) > 0.1f && glm::all(glm::lessThan(glm::max(clear, cloud), glm::vec3(0.99f)))) {
                const float k = (got[big] - clear[big]) / delta[big];
                const glm::vec3 predicted = clear + k * delta;
                EXPECT_TRUE(glm::all(glm::lessThanEqual(glm::abs(predicted - got), glm::vec3(3.0f / 255.0f))))
                    << "pixel " << x << ", " << y << ": " << image.at(x, y) << " not on the way from sky "
                    << quantise(clear) << " to cloud " << quantise(cloud);
                ++blended;
            }
        }
    EXPECT_GT(below, 1000);
    EXPECT_GT(above, 1000);
    EXPECT_GT(cloudy, above / 20) << "clouds cover some of the sky";
    EXPECT_GT(blended, 500);
}

} // namespace
} // namespace vh::render
