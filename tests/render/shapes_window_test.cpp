// The shape batcher on a real window: blending, placement and per-frame buffers.

#include "window_fixture.h"

#include "render/meshes.h"
#include "render/shapes.h"

#include <cstdlib>

#include <glm/gtc/matrix_transform.hpp>

namespace vh::render {
namespace {

class ShapesWindow : public test::WindowTest {
protected:
    std::unique_ptr<Shapes> shapes_;
    void SetUp() override {
        WindowTest::SetUp();
        if (!HasFatalFailure())
            shapes_ = std::make_unique<Shapes>(*context_, renderer_->targets());
    }
    void TearDown() override {
        shapes_.reset();
        WindowTest::TearDown();
    }
};

bool near(test::Rgb got, test::Rgb want, int tolerance) {
    return std::abs(got.r - want.r) <= tolerance && std::abs(got.g - want.g) <= tolerance &&
           std::abs(got.b - want.b) <= tolerance;
}

TEST_F(ShapesWindow, HalfTransparentRectBlendsOverTheClearColourWhereItIsPlaced) {
    // Identity transform: clip space; Vulkan's y runs down, so (-0.5, -0.5) is the top-left quadrant.
    shapes_->rect({-0.5f, -0.5f}, {1.0f, 1.0f}, {1.0f, 0.0f, 0.0f, 0.5f});
    shapes_->disc({0.5f, 0.5f}, 0.25f, {0.0f, 1.0f, 0.0f, 1.0f}, 32);
    const test::Image image = screenshot({0.0f, 0.0f, 1.0f, 1.0f}, [&](const FrameInfo& f) {
        shapes_->draw(f.cmd, f.frame, glm::mat4(1.0f));
    });
    ASSERT_TRUE(image.ok);
    // Red at half alpha over blue: (0.5, 0, 0.5).
    EXPECT_TRUE(near(image.at(200, 150), {128, 0, 128}, 1)) << image.at(200, 150);
    EXPECT_TRUE(near(image.at(10, 10), {128, 0, 128}, 1)) << image.at(10, 10);
    // The disc in the bottom-right quadrant, opaque.
    EXPECT_EQ(image.at(600, 450), (test::Rgb{0, 255, 0}));
    // Elsewhere the clear colour.
    EXPECT_EQ(image.at(600, 150), (test::Rgb{0, 0, 255}));
    EXPECT_EQ(image.at(200, 450), (test::Rgb{0, 0, 255}));
    EXPECT_EQ(image.at(790, 590), (test::Rgb{0, 0, 255}));
}

TEST_F(ShapesWindow, TheTransformTakesTheCallersSpaceToClipSpace) {
    // Pixel space of an 800x600 window.
    glm::mat4 pixels(1.0f);
    pixels[0][0] = 2.0f / 800.0f;
    pixels[1][1] = 2.0f / 600.0f;
    pixels[3][0] = -1.0f;
    pixels[3][1] = -1.0f;
    shapes_->rect({700.0f, 100.0f}, {40.0f, 40.0f}, {1, 1, 1, 1});
    const test::Image image = screenshot({0, 0, 0, 1}, [&](const FrameInfo& f) { shapes_->draw(f.cmd, f.frame, pixels); });
    ASSERT_TRUE(image.ok);
    EXPECT_EQ(image.at(700, 100), (test::Rgb{255, 255, 255}));
    EXPECT_EQ(image.at(685, 85), (test::Rgb{255, 255, 255}));
    EXPECT_EQ(image.at(660, 100), (test::Rgb{0, 0, 0}));
    EXPECT_EQ(image.at(700, 500), (test::Rgb{0, 0, 0}));
}

TEST_F(ShapesWindow, EachFrameSlotGrowsItsOwnBufferAndKeepsIt) {
    auto fill = [&](int triangles) {
        shapes_->clear();
        for (int i = 0; i < triangles; ++i)
            shapes_->triangle({0, 0}, {0.01f, 0}, {0, 0.01f}, {1, 1, 1, 1});
    };
    auto draw = [&](const FrameInfo& f) { shapes_->draw(f.cmd, f.frame, glm::mat4(1.0f)); };

    shapes_->clear();
    ASSERT_TRUE(frame({0, 0, 0, 1}, draw)); // slot 0, empty: no buffer
    EXPECT_EQ(shapes_->capacity(0), 0u);

    fill(1366); // 4098 vertices
    ASSERT_TRUE(frame({0, 0, 0, 1}, draw)); // slot 1
    EXPECT_EQ(shapes_->capacity(1), 8192u);
    EXPECT_EQ(shapes_->capacity(0), 0u);

    fill(10);
    ASSERT_TRUE(frame({0, 0, 0, 1}, draw)); // slot 0
    ASSERT_TRUE(frame({0, 0, 0, 1}, draw)); // slot 1
    EXPECT_EQ(shapes_->capacity(0), 4096u);
    EXPECT_EQ(shapes_->capacity(1), 8192u);
}

TEST_F(ShapesWindow, ShapesNeitherTestNorWriteDepth) {
    // A green mesh quad over the right half, halfway into the depth range.
    Meshes meshes(*context_, renderer_->targets());
    MeshData quad;
    const glm::vec3 corners[4] = {{0, -1.5f, 0}, {2, -1.5f, 0}, {2, 1.5f, 0}, {0, 1.5f, 0}};
    for (const glm::vec3& c : corners) {
        MeshVertex v;
        v.position = c;
        v.normal = {0, 0, 1};
        v.colour = {0, 0.8f, 0};
        quad.vertices.push_back(v);
    }
    quad.indices = {0, 1, 2, 0, 2, 3};
    const uint32_t mesh = meshes.add_mesh(quad);
    glm::mat4 proj = glm::orthoRH_ZO(-2.0f, 2.0f, -1.5f, 1.5f, 0.1f, 20.0f);
    proj[1][1] *= -1.0f;
    const glm::mat4 view_proj = proj * glm::lookAt(glm::vec3(0, 0, 10), glm::vec3(0), glm::vec3(0, 1, 0));
    SceneLight light;
    light.direction = {0, 0, 1};
    light.eye = {0, 0, 10};
    light.fog_distance = 1e6f;
    auto draw_mesh = [&](const FrameInfo& f) {
        meshes.clear_instances();
        meshes.add_instance(mesh, glm::mat4(1.0f), glm::vec4(1));
        meshes.draw(f.cmd, f.frame, view_proj, light);
    };
    const test::Rgb green{0, 214, 0}; // 0.8 lit head on: 0.84
    const test::Rgb red{255, 0, 0};
    shapes_->rect({0.5f, 0.0f}, {1.0f, 2.0f}, {1, 0, 0, 1});

    // Shapes first, at depth 0: the mesh behind them still shows, so they wrote no depth.
    const test::Image first = screenshot({0, 0, 1, 1}, [&](const FrameInfo& f) {
        shapes_->draw(f.cmd, f.frame, glm::mat4(1.0f));
        draw_mesh(f);
    });
    ASSERT_TRUE(first.ok);
    EXPECT_TRUE(near(first.at(600, 300), green, 1)) << first.at(600, 300);

    // The mesh first, then shapes placed at depth 0.9 behind it: drawn over it all the same.
    const glm::mat4 far_back = glm::translate(glm::mat4(1.0f), glm::vec3(0, 0, 0.9f));
    const test::Image second = screenshot({0, 0, 1, 1}, [&](const FrameInfo& f) {
        draw_mesh(f);
        shapes_->draw(f.cmd, f.frame, far_back);
    });
    ASSERT_TRUE(second.ok);
    EXPECT_EQ(second.at(600, 300), red);
    EXPECT_EQ(second.at(200, 300), (test::Rgb{0, 0, 255}));
}

} // namespace
} // namespace vh::render
