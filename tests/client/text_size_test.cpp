// The text size follows the window's height, its content scale and the
// player's Ctrl +/- zoom; the fonts are rebuilt only when the rounded scale changes.

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include <unistd.h>

#include <GLFW/glfw3.h>
#include <gtest/gtest.h>
#include <imgui.h>

#include "client/options.h"
#include "client/run.h"
#include "client/ui_kit.h"

namespace {

using vh::client::ZoomKeys;

const std::filesystem::path fonts_dir = std::filesystem::path(VH_SOURCE_DIR) / "assets/fonts";

TEST(TextSize, WantedScaleFollowsHeightContentScaleAndZoomWithinTheWindow) {
    struct Case {
        float content_y, width, height, zoom, scale;
    };
    const Case cases[] = {
        {1.0f, 1600, 900, 1.0f, 1.0f},    // the base window
        {1.0f, 2133, 1200, 1.0f, 1.3f},   // auto 1.333 asks round(26.67) / 20 = 1.35; 1200 / 900 holds 1.3
        {1.0f, 2160, 1215, 1.0f, 1.35f},  // auto 1.35
        {1.5f, 2400, 1350, 1.0f, 1.5f},   // auto 1350 / 1350 = 1, times the content scale
        {1.0f, 1201, 675, 1.0f, 0.75f},   // a 1201 by 675 window holds the 1600 by 900 layout at three quarters
        {1.5f, 1201, 675, 1.0f, 0.75f},   // so does it at 150 %: the content scale asks, the window decides
        {1.0f, 1126, 633, 1.0f, 0.7f},    // 1280 by 720: 0.703 holds, down to the step
        {2.0f, 1126, 633, 2.0f, 0.7f},    // whatever is asked
        {1.5f, 1689, 950, 1.0f, 1.05f},   // 150 % on a 1689 by 950 window: its height holds 1.055
        {1.0f, 1600, 900, 2.0f, 1.0f},    // the zoom asks for more than the window holds
        {1.0f, 1600, 900, 0.7f, 0.7f},    // the zoom alone may shrink it
        {1.0f, 1201, 675, 0.7f, 0.7f},    // but never below 14-pixel body text: round(10.5) / 20 asked
        {1.0f, 901, 506, 1.0f, 0.7f},     // nor on a window too small for the layout
        {1.0f, 1600, 1200, 1.0f, 1.15f},  // a tall narrow window: its width holds 1600 / 1388
        {1.0f, 4000, 3000, 1.0f, 1.6f},   // grows at most 1.6 times
        {1.0f, 4608, 2592, 2.0f, 2.85f},  // 1.6 x 2 asked, 2.88 held
        {0.5f, 1600, 900, 1.0f, 1.0f},    // a content scale below 1: auto 2, capped, and held to 1 by the window
        {1.0f, 1778, 1000, 1.0f, 1.1f},   // auto 1.111: round(22.22) / 20
        {1.0f, 1600, 0, 1.0f, 0.7f},      // a minimised window holds nothing; the smallest size stands
    };
    for (const Case& c : cases)
        EXPECT_NEAR(vh::client::wanted_text_scale(c.content_y, c.width, c.height, c.zoom), c.scale, 1e-5f)
            << c.content_y << " " << c.width << "x" << c.height << " " << c.zoom;
}

// On every window the client opens on a screen from 1280x720 up (and on any
// window at least that large), at every content scale from 100 % to 200 % and
// every zoom step, the text fits the window and body text keeps 14 pixels.
TEST(TextSize, EveryContentScaleAndZoomStepStaysWithinTheWindow) {
    const float screens[][2] = {{1280, 720}, {1366, 768}, {1440, 900}, {1600, 900}, {1920, 1080}, {1920, 1200},
                                {2560, 1440}, {3840, 2160}, {1024, 768}, {1024, 576}};
    int rows = 0;
    for (const auto& screen : screens) {
        for (int percent = 100; percent <= 200; percent += 25) {
            const float content = static_cast<float>(percent) / 100.0f;
            const vh::client::WindowSize window = vh::client::window_size(true, content, static_cast<int>(screen[0]),
                                                                          static_cast<int>(screen[1]));
            const float w = static_cast<float>(window.width);
            const float h = static_cast<float>(window.height);
            const bool small = screen[0] < 1280 || screen[1] < 720;
            float zoom = 1.0f;
            for (int step = 0; step < 20; ++step) {
                // From the smallest zoom up by Ctrl + presses, as the player reaches them.
                zoom = step == 0 ? 0.7f : vh::client::step_text_zoom(zoom, {true, false, false}, {});
                const float scale = vh::client::wanted_text_scale(content, w, h, zoom);
                ++rows;
                EXPECT_GE(std::round(20.0f * scale), 14.0f) << screen[0] << "x" << screen[1] << " " << percent;
                if (!small) {
                    EXPECT_LE(scale, vh::client::fitting_text_scale(w, h) + 1e-5f)
                        << screen[0] << "x" << screen[1] << " " << percent << " % zoom " << zoom;
                    EXPECT_LE(scale * vh::client::room_width, w + 0.5f);
                    EXPECT_LE(scale * vh::client::room_height, h + 0.5f);
                }
            }
        }
    }
    EXPECT_EQ(rows, 10 * 5 * 20);
}

// The window caps the text, so Ctrl + past the cap shows nothing; Ctrl - must
// still shrink the text at its first press, however often + was pressed before.
TEST(TextZoom, EveryPressThatCanChangeTheTextDoes) {
    const ZoomKeys none{};
    const ZoomKeys in{true, false, false};
    const ZoomKeys out{false, true, false};
    const float screens[][2] = {{1280, 720}, {1366, 768}, {1600, 900}, {1920, 1080}, {2560, 1440}, {1024, 576}};
    for (const auto& screen : screens) {
        for (const float content : {1.0f, 1.5f, 2.0f}) {
            const vh::client::WindowSize window = vh::client::window_size(true, content, static_cast<int>(screen[0]),
                                                                          static_cast<int>(screen[1]));
            const float w = static_cast<float>(window.width);
            const float h = static_cast<float>(window.height);
            auto scale_at = [&](float zoom) { return vh::client::wanted_text_scale(content, w, h, zoom); };
            const float least = scale_at(0.7f);
            const float most = scale_at(2.0f);
            float zoom = 1.0f;
            for (int press = 0; press < 12; ++press) zoom = vh::client::next_text_zoom(zoom, in, none, content, w, h);
            float scale = scale_at(zoom);
            EXPECT_EQ(scale, most);
            for (int press = 0; press < 14; ++press) {
                zoom = vh::client::next_text_zoom(zoom, out, none, content, w, h);
                const float next = scale_at(zoom);
                if (scale > least) {
                    EXPECT_LT(next, scale) << screen[0] << "x" << screen[1] << " " << content << " press " << press;
                } else {
                    EXPECT_EQ(next, least);
                }
                scale = next;
            }
            for (int press = 0; press < 14; ++press) {
                zoom = vh::client::next_text_zoom(zoom, in, none, content, w, h);
                const float next = scale_at(zoom);
                if (scale < most) {
                    EXPECT_GT(next, scale) << screen[0] << "x" << screen[1] << " " << content << " press " << press;
                } else {
                    EXPECT_EQ(next, most);
                }
                scale = next;
            }
            // Held keys and no keys change nothing, so a larger window shows the zoom again.
            EXPECT_EQ(vh::client::next_text_zoom(2.0f, in, in, content, w, h), 2.0f);
            EXPECT_EQ(vh::client::next_text_zoom(2.0f, none, none, content, w, h), 2.0f);
        }
    }
}

TEST(TextSize, FontPixelSizes) {
    struct Case {
        float scale, regular, heading, title;
    };
    const Case cases[] = {{1.0f, 20, 21, 40}, {1.35f, 27, 28, 54}, {0.7f, 14, 15, 28}, {1.6f, 32, 34, 64}};
    for (const Case& c : cases) {
        const vh::client::FontSizes px = vh::client::font_sizes(c.scale);
        EXPECT_EQ(px.regular, c.regular) << c.scale;
        EXPECT_EQ(px.bold, c.regular) << c.scale;
        EXPECT_EQ(px.heading, c.heading) << c.scale;
        EXPECT_EQ(px.title, c.title) << c.scale;
    }
}

TEST(TextZoom, ActsOnPressEdgesOnly) {
    const ZoomKeys none{};
    const ZoomKeys in{true, false, false};
    float zoom = 1.0f;
    zoom = vh::client::step_text_zoom(zoom, in, none);
    for (int frame = 0; frame < 50; ++frame) zoom = vh::client::step_text_zoom(zoom, in, in); // held
    EXPECT_NEAR(zoom, 1.1f, 1e-5f);
}

TEST(TextZoom, StaysWithinItsRangeAndResets) {
    const ZoomKeys none{};
    const ZoomKeys in{true, false, false};
    const ZoomKeys out{false, true, false};
    const ZoomKeys reset{false, false, true};
    float zoom = 1.0f;
    for (int press = 1; press <= 12; ++press) {
        zoom = vh::client::step_text_zoom(zoom, in, none);
        if (press == 8) {
            EXPECT_NEAR(zoom, 1.8f, 1e-5f);
        }
        if (press >= 10) {
            EXPECT_NEAR(zoom, 2.0f, 1e-5f) << press;
        }
    }
    EXPECT_LE(zoom, 2.0f);
    zoom = vh::client::step_text_zoom(zoom, reset, none);
    EXPECT_EQ(zoom, 1.0f);
    for (int press = 0; press < 10; ++press) zoom = vh::client::step_text_zoom(zoom, out, none);
    EXPECT_NEAR(zoom, 0.7f, 1e-5f);
    EXPECT_GE(zoom, 0.7f);
    // All three at once: in, then out, then the reset decides.
    zoom = vh::client::step_text_zoom(1.3f, ZoomKeys{true, true, true}, none);
    EXPECT_EQ(zoom, 1.0f);
}

// A Dear ImGui context of its own; no renderer is needed to build a font atlas.
class Fonts : public ::testing::Test {
protected:
    void SetUp() override {
        ImGui::CreateContext();
        vh::client::text_scale = 0.0f;
        vh::client::text_zoom = 1.0f;
    }
    void TearDown() override {
        ImGui::DestroyContext();
        vh::client::fonts() = {};
        vh::client::text_scale = 0.0f;
    }
    static void expect_sizes(float regular, float bold, float heading, float title) {
        ImFontAtlas* atlas = ImGui::GetIO().Fonts;
        unsigned char* pixels = nullptr;
        int w = 0, h = 0;
        atlas->GetTexDataAsRGBA32(&pixels, &w, &h); // sizes are known once the atlas is built
        EXPECT_TRUE(pixels && w > 0 && h > 0);
        const vh::client::FontSet& set = vh::client::fonts();
        ASSERT_TRUE(set.regular && set.bold && set.heading && set.title);
        EXPECT_EQ(set.regular->FontSize, regular);
        EXPECT_EQ(set.bold->FontSize, bold);
        EXPECT_EQ(set.heading->FontSize, heading);
        EXPECT_EQ(set.title->FontSize, title);
        ASSERT_EQ(atlas->Fonts.Size, 4);
        EXPECT_EQ(atlas->Fonts[0], set.regular); // the default font
    }
};

TEST_F(Fonts, BuildLoadsTheFourFacesAtTheirSizes) {
    ASSERT_TRUE(std::filesystem::exists(fonts_dir / "Cinzel.ttf"));
    vh::client::build_fonts(fonts_dir, 1.35f);
    expect_sizes(27, 27, 28, 54);
    EXPECT_EQ(ImGui::GetStyle().FramePadding.x, 12.0f); // the theme is scaled with them: floor(9 x 1.35)
    // A rebuild replaces every font rather than adding to the atlas.
    vh::client::build_fonts(fonts_dir, 1.0f);
    expect_sizes(20, 20, 21, 40);
}

TEST_F(Fonts, MissingFilesFallBackToTheBuiltInFontAtFourFifths) {
    vh::client::build_fonts(fonts_dir / "no-such-directory", 1.35f);
    // round(0.8 x 27) = 22, round(0.8 x 28) = 22, round(0.8 x 54) = 43
    expect_sizes(22, 22, 22, 43);
}

TEST_F(Fonts, FilesThatAreNoFontsFallBackToo) {
    // A broken download, a renamed text file: present but unreadable as TrueType.
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / ("vh_bad_fonts_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    for (const char* name : {"AlegreyaSans-Regular.ttf", "AlegreyaSans-Bold.ttf"}) {
        std::ofstream(dir / name) << "not a font at all";
    }
    std::ofstream(dir / "Cinzel.ttf"); // empty
    vh::client::build_fonts(dir, 1.0f);
    expect_sizes(16, 16, 17, 32); // round(0.8 x 20), round(0.8 x 21), round(0.8 x 40)
    std::filesystem::remove_all(dir);
}

TEST_F(Fonts, ThemeColoursAndSizes) {
    vh::client::apply_theme(2.0f);
    const ImGuiStyle& style = ImGui::GetStyle();
    EXPECT_EQ(style.WindowPadding.x, 28.0f);
    EXPECT_EQ(style.WindowPadding.y, 24.0f);
    EXPECT_EQ(style.ItemSpacing.x, 18.0f);
    EXPECT_EQ(style.ScrollbarSize, 24.0f);
    EXPECT_EQ(style.WindowBorderSize, 0.0f);
    const ImVec4 text = style.Colors[ImGuiCol_Text];
    EXPECT_FLOAT_EQ(text.x, 0.94f);
    EXPECT_FLOAT_EQ(style.Colors[ImGuiCol_WindowBg].w, 0.93f);
    EXPECT_FLOAT_EQ(style.Colors[ImGuiCol_ButtonActive].x, 0.68f);
    EXPECT_FLOAT_EQ(style.Colors[ImGuiCol_TableRowBgAlt].w, 0.04f);
    // A slot the theme leaves alone keeps the dark style's colour.
    ImGuiStyle dark;
    ImGui::StyleColorsDark(&dark);
    EXPECT_FLOAT_EQ(style.Colors[ImGuiCol_PlotLines].x, dark.Colors[ImGuiCol_PlotLines].x);
}

TEST_F(Fonts, ThemeTakesEveryColourAndSizeOfItsTable) {
    vh::client::apply_theme(1.0f);
    const ImGuiStyle& style = ImGui::GetStyle();
    struct Size {
        float value, wanted;
    };
    const Size sizes[] = {
        {style.WindowPadding.x, 14}, {style.WindowPadding.y, 12}, {style.WindowRounding, 3},
        {style.WindowBorderSize, 0}, {style.PopupRounding, 3},    {style.PopupBorderSize, 1},
        {style.FramePadding.x, 9},   {style.FramePadding.y, 5},   {style.FrameRounding, 3},
        {style.FrameBorderSize, 1},  {style.ItemSpacing.x, 9},    {style.ItemSpacing.y, 7},
        {style.ItemInnerSpacing.x, 7}, {style.ItemInnerSpacing.y, 5}, {style.CellPadding.x, 6},
        {style.CellPadding.y, 4},    {style.ScrollbarSize, 12},   {style.ScrollbarRounding, 3},
        {style.GrabRounding, 3},
    };
    for (size_t i = 0; i < std::size(sizes); ++i) EXPECT_EQ(sizes[i].value, sizes[i].wanted) << "size " << i;

    struct Colour {
        ImGuiCol slot;
        ImVec4 wanted;
    };
    const ImVec4 gold(0.86f, 0.70f, 0.36f, 1), button(0.40f, 0.27f, 0.14f, 1), hovered(0.55f, 0.38f, 0.19f, 1),
        active(0.68f, 0.48f, 0.23f, 1), title(0.16f, 0.11f, 0.07f, 1), table_line(0.86f, 0.70f, 0.36f, 0.25f);
    const Colour colours[] = {
        {ImGuiCol_Text, {0.94f, 0.89f, 0.78f, 1}},
        {ImGuiCol_TextDisabled, {0.68f, 0.62f, 0.52f, 1}},
        {ImGuiCol_WindowBg, {0.105f, 0.082f, 0.062f, 0.93f}},
        {ImGuiCol_ChildBg, {0, 0, 0, 0}},
        {ImGuiCol_PopupBg, {0.09f, 0.07f, 0.05f, 0.98f}},
        {ImGuiCol_Border, {0.86f, 0.70f, 0.36f, 0.45f}},
        {ImGuiCol_BorderShadow, {0, 0, 0, 0}},
        {ImGuiCol_FrameBg, {0.05f, 0.04f, 0.03f, 0.85f}},
        {ImGuiCol_FrameBgHovered, {0.16f, 0.12f, 0.08f, 0.90f}},
        {ImGuiCol_FrameBgActive, {0.22f, 0.16f, 0.10f, 1}},
        {ImGuiCol_TitleBg, title},
        {ImGuiCol_TitleBgActive, title},
        {ImGuiCol_TitleBgCollapsed, title},
        {ImGuiCol_ScrollbarBg, {0, 0, 0, 0.20f}},
        {ImGuiCol_ScrollbarGrab, button},
        {ImGuiCol_ScrollbarGrabHovered, hovered},
        {ImGuiCol_ScrollbarGrabActive, active},
        {ImGuiCol_CheckMark, gold},
        {ImGuiCol_SliderGrab, hovered},
        {ImGuiCol_SliderGrabActive, active},
        {ImGuiCol_Button, button},
        {ImGuiCol_ButtonHovered, hovered},
        {ImGuiCol_ButtonActive, active},
        {ImGuiCol_Header, {0.40f, 0.27f, 0.14f, 0.60f}},
        {ImGuiCol_HeaderHovered, hovered},
        {ImGuiCol_HeaderActive, active},
        {ImGuiCol_Separator, {0.86f, 0.70f, 0.36f, 0.35f}},
        {ImGuiCol_SeparatorHovered, gold},
        {ImGuiCol_SeparatorActive, gold},
        {ImGuiCol_ResizeGrip, {0, 0, 0, 0}},
        {ImGuiCol_PlotHistogram, {0.72f, 0.17f, 0.16f, 1}},
        {ImGuiCol_TableHeaderBg, {0.20f, 0.14f, 0.09f, 1}},
        {ImGuiCol_TableBorderStrong, table_line},
        {ImGuiCol_TableBorderLight, table_line},
        {ImGuiCol_TableRowBg, {0, 0, 0, 0}},
        {ImGuiCol_TableRowBgAlt, {1, 0.9f, 0.7f, 0.04f}},
        {ImGuiCol_NavHighlight, gold}, // the keyboard-navigation cursor
        {ImGuiCol_ModalWindowDimBg, {0, 0, 0, 0.55f}},
    };
    for (const Colour& c : colours) {
        const ImVec4 got = style.Colors[c.slot];
        EXPECT_FLOAT_EQ(got.x, c.wanted.x) << ImGui::GetStyleColorName(c.slot);
        EXPECT_FLOAT_EQ(got.y, c.wanted.y) << ImGui::GetStyleColorName(c.slot);
        EXPECT_FLOAT_EQ(got.z, c.wanted.z) << ImGui::GetStyleColorName(c.slot);
        EXPECT_FLOAT_EQ(got.w, c.wanted.w) << ImGui::GetStyleColorName(c.slot);
    }
}

// The real window library, on the test's X display.
class WindowTextSize : public Fonts {
protected:
    void SetUp() override {
        ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "a window needs a display: run this test under xvfb-run";
        ASSERT_TRUE(glfwInit());
        glfwWindowHint(GLFW_CLIENT_API, GLFW_NO_API);
        glfwWindowHint(GLFW_VISIBLE, GLFW_FALSE);
        window_ = glfwCreateWindow(1600, 900, "text size", nullptr, nullptr);
        ASSERT_NE(window_, nullptr);
        Fonts::SetUp();
        float sx = 0, sy = 0;
        glfwGetWindowContentScale(window_, &sx, &sy);
        if (std::fabs(sy - 1.0f) > 1e-3f) GTEST_SKIP() << "display content scale " << sy;
    }
    void TearDown() override {
        if (window_) glfwDestroyWindow(window_);
        if (window_) Fonts::TearDown();
        glfwTerminate();
    }
    void resize(int w, int h) {
        glfwSetWindowSize(window_, w, h);
        glfwPollEvents();
        int got_w = 0, got_h = 0;
        glfwGetWindowSize(window_, &got_w, &got_h);
        ASSERT_EQ(got_w, w);
        ASSERT_EQ(got_h, h);
    }
    GLFWwindow* window_ = nullptr;
};

TEST_F(WindowTextSize, RebuildsOnlyWhenTheRoundedScaleChanges) {
    EXPECT_EQ(vh::client::ui_scale(), 1.0f); // before any build
    EXPECT_TRUE(vh::client::update_text_size(window_, fonts_dir));
    EXPECT_FLOAT_EQ(vh::client::text_scale, 1.0f);
    expect_sizes(20, 20, 21, 40);
    EXPECT_FALSE(vh::client::update_text_size(window_, fonts_dir));

    resize(2160, 1215);
    EXPECT_TRUE(vh::client::update_text_size(window_, fonts_dir));
    EXPECT_FLOAT_EQ(vh::client::text_scale, 1.35f);
    EXPECT_FLOAT_EQ(vh::client::ui_scale(), 1.35f);
    EXPECT_FLOAT_EQ(vh::client::panel_margin(), 12.0f * 1.35f);
    expect_sizes(27, 27, 28, 54);

    resize(2163, 1218); // still 1.35 after rounding
    EXPECT_FALSE(vh::client::update_text_size(window_, fonts_dir));
    expect_sizes(27, 27, 28, 54);

    resize(1600, 1200); // as tall, but the panels' row holds only 1.15 in this width
    EXPECT_TRUE(vh::client::update_text_size(window_, fonts_dir));
    EXPECT_FLOAT_EQ(vh::client::text_scale, 1.15f);
}

} // namespace
