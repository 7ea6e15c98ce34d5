// The Dear ImGui layer on a real window: panels over the scene, font
// rebuilds, image counts after re-creation.

#include "window_fixture.h"

#include "render/imgui_layer.h"
#include "render/shapes.h"

#include <imgui.h>

#include <cstdlib>

namespace vh::render {
namespace {

class ImGuiWindow : public test::WindowTest {
protected:
    std::unique_ptr<Shapes> shapes_;
    std::unique_ptr<ImGuiLayer> layer_;

    void SetUp() override {
        WindowTest::SetUp();
        if (HasFatalFailure())
            return;
        shapes_ = std::make_unique<Shapes>(*context_, renderer_->targets());
        layer_ = std::make_unique<ImGuiLayer>(*context_, *renderer_, window_);
        renderer_->on_swapchain_recreated = [this](const Swapchain& fresh) {
            layer_->set_min_image_count(fresh.min_image_count());
        };
    }
    void TearDown() override {
        layer_.reset();
        shapes_.reset();
        WindowTest::TearDown();
    }

    // One frame as the run loop draws it: scene shapes, then the panels.
    bool ui_frame(const glm::vec4& clear, const std::function<void()>& panels, bool shot, test::Image* image) {
        auto draw = [&](const FrameInfo& f) {
            layer_->begin_frame();
            if (panels)
                panels();
            shapes_->draw(f.cmd, f.frame, glm::mat4(1.0f));
            layer_->render(f.cmd);
        };
        if (!shot)
            return frame(clear, draw);
        *image = screenshot(clear, draw);
        return image->ok;
    }
};

bool near(test::Rgb got, test::Rgb want, int tolerance) {
    return std::abs(got.r - want.r) <= tolerance && std::abs(got.g - want.g) <= tolerance &&
           std::abs(got.b - want.b) <= tolerance;
}

void panel() {
    ImGui::SetNextWindowPos(ImVec2(400, 300));
    ImGui::SetNextWindowSize(ImVec2(300, 200));
    ImGui::Begin("Panel");
    ImGui::Text("Varnholt");
    ImGui::End();
    // A marker on the foreground list: exact colour, exact place.
    ImGui::GetForegroundDrawList()->AddRectFilled(ImVec2(20, 500), ImVec2(60, 540), IM_COL32(255, 255, 0, 255));
}

TEST_F(ImGuiWindow, PanelsAndAlphaBlendedShapesAppearWhereExpected) {
    shapes_->rect({-0.5f, -0.5f}, {1.0f, 1.0f}, {1.0f, 0.0f, 0.0f, 0.5f});
    const glm::vec4 white{1, 1, 1, 1};
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(ui_frame(white, panel, false, nullptr));
    test::Image image;
    ASSERT_TRUE(ui_frame(white, panel, true, &image));

    // The half-transparent red rect in the top-left quadrant over white.
    EXPECT_TRUE(near(image.at(100, 100), {255, 128, 128}, 1)) << image.at(100, 100);
    // The marker.
    EXPECT_EQ(image.at(40, 520), (test::Rgb{255, 255, 0}));
    // The panel's body: the dark style's window background (0.06 grey at 0.94 alpha) over white.
    EXPECT_TRUE(near(image.at(550, 450), {29, 29, 29}, 3)) << image.at(550, 450);
    // Its title bar is opaque and not the background.
    const test::Rgb title = image.at(600, 308);
    EXPECT_FALSE(near(title, {255, 255, 255}, 10)) << title;
    EXPECT_FALSE(near(title, {29, 29, 29}, 3)) << title;
    // Outside the panel the clear colour stays.
    EXPECT_EQ(image.at(750, 100), (test::Rgb{255, 255, 255}));
    EXPECT_EQ(image.at(300, 550), (test::Rgb{255, 255, 255}));
}

TEST_F(ImGuiWindow, TwentyFontRebuildsLeakNothingAndNeverExhaustThePool) {
    ASSERT_TRUE(ui_frame({0, 0, 0, 1}, panel, false, nullptr));
    ASSERT_TRUE(layer_->rebuild_fonts());
    ASSERT_TRUE(ui_frame({0, 0, 0, 1}, panel, false, nullptr));
    // The font texture and the frame's vertex and index buffers.
    const uint32_t blocks = ImGuiLayer::backend_memory_blocks();
    EXPECT_GE(blocks, 3u);
    for (int i = 0; i < 20; ++i) {
        // A new atlas as the interface kit builds one for a new text size.
        ImGuiIO& io = ImGui::GetIO();
        io.Fonts->Clear();
        ImFontConfig config;
        config.SizePixels = 13.0f + static_cast<float>(i % 4);
        io.Fonts->AddFontDefault(&config);
        ASSERT_TRUE(layer_->rebuild_fonts()) << i;
        ASSERT_TRUE(ui_frame({0, 0, 0, 1}, panel, false, nullptr)) << i;
    }
    // Same-sized atlases: the same number of live blocks, none left behind.
    ImGui::GetIO().Fonts->Clear();
    ImGui::GetIO().Fonts->AddFontDefault();
    ASSERT_TRUE(layer_->rebuild_fonts());
    ASSERT_TRUE(ui_frame({0, 0, 0, 1}, panel, false, nullptr));
    EXPECT_EQ(ImGuiLayer::backend_memory_blocks(), blocks);
}

TEST_F(ImGuiWindow, MinimumImageCountIsNeverBelowTwo) {
    layer_->set_min_image_count(1); // the backend asserts on anything below 2
    EXPECT_EQ(layer_->min_image_count(), 2u);
    ASSERT_TRUE(ui_frame({0, 0, 0, 1}, panel, false, nullptr));
    layer_->set_min_image_count(3);
    EXPECT_EQ(layer_->min_image_count(), 3u);
    ASSERT_TRUE(ui_frame({0, 0, 0, 1}, panel, false, nullptr));
}

TEST_F(ImGuiWindow, PanelsFollowAResizedSwapchain) {
    ASSERT_TRUE(ui_frame({0, 0, 0, 1}, panel, false, nullptr));
    ASSERT_TRUE(resize_window(1024, 700));
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(ui_frame({1, 1, 1, 1}, panel, false, nullptr));
    test::Image image;
    ASSERT_TRUE(ui_frame({1, 1, 1, 1}, panel, true, &image));
    EXPECT_EQ(image.header, "P6\n1024 700\n255\n");
    EXPECT_EQ(layer_->min_image_count(), renderer_->swapchain().min_image_count() < 2
                                             ? 2u
                                             : renderer_->swapchain().min_image_count());
    EXPECT_TRUE(near(image.at(550, 450), {29, 29, 29}, 3)) << image.at(550, 450);
    EXPECT_EQ(image.at(40, 520), (test::Rgb{255, 255, 0}));
    EXPECT_EQ(image.at(1000, 680), (test::Rgb{255, 255, 255}));
}

} // namespace
} // namespace vh::render
