// The text size follows the window's height, its content scale and the
// player's Ctrl +/- zoom; the fonts are rebuilt only when the rounded scale changes.

#include <algorithm>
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

#include "client/drawn_text.h"
#include "client/options.h"
#include "client/run.h"
#include "client/ui_kit.h"
#include "client/x_display.h"

namespace {

using vh::client::ZoomKeys;

const std::filesystem::path FontsDir = std::filesystem::path(VH_SOURCE_DIR) / "assets/fonts";

TEST(TextSize, WantedScaleFollowsHeightContentScaleAndZoom) {
    struct Case {
        float content_y, width, height, zoom, scale;
    };
    const Case cases[] = {
        {1.0f, 1600, 900, 1.0f, 1.0f},    // the base window
        {1.0f, 1600, 900, 1.3f, 1.3f},    // three Ctrl + presses on 1920x1080 at 100 %
        {1.0f, 1600, 900, 2.0f, 2.0f},    // and the Part's largest zoom
        {1.0f, 2133, 1200, 1.0f, 1.35f},  // auto 1.333 asks round(26.67) / 20 = 1.35
        {1.5f, 1689, 950, 1.0f, 1.5f},    // 1920x1080 at 150 %: its window, at the content scale
        {1.5f, 1689, 950, 2.0f, 3.0f},    // and twice that
        {2.0f, 2252, 1267, 1.0f, 2.0f},   // 2560x1440 at 200 %
        {2.0f, 1126, 633, 1.0f, 2.0f},    // 1280x720 at 200 %: 1126 by 633 still holds the least room at 2
        {2.0f, 1126, 633, 1.5f, 2.0f},    // but no more
        {1.0f, 1126, 633, 2.0f, 2.0f},    // 1280x720 at 100 %, zoomed to 2
        {1.0f, 901, 506, 2.0f, 1.6f},     // 1024x576: 901 / 560 and 506 / 315 hold 1.6
        {1.5f, 2400, 1350, 1.0f, 1.5f},   // auto 1350 / 1350 = 1, times the content scale
        {1.0f, 800, 600, 1.0f, 1.0f},     // an 800x600 window keeps the base size
        {1.0f, 1600, 900, 0.7f, 0.7f},    // the zoom alone may shrink it
        {1.0f, 1600, 1200, 1.0f, 1.35f},  // a tall narrow window: its height asks, its width holds
        {1.0f, 4000, 3000, 1.0f, 1.6f},   // grows with the window at most 1.6 times
        {1.0f, 4608, 2592, 2.0f, 3.2f},   // 1.6 x 2
        {0.5f, 1600, 900, 1.0f, 1.6f},    // a content scale below 1 counts as 1 but halves the height asked: auto 2, at most 1.6
        {1.0f, 1778, 1000, 1.0f, 1.1f},   // auto 1.111: round(22.22) / 20
        {1.0f, 392, 220, 1.0f, 0.7f},     // a window too small for the least room keeps 14-pixel body text
        {1.0f, 300, 200, 2.0f, 0.7f},     // whatever is asked
        {1.0f, 1600, 0, 1.0f, 0.7f},      // a minimised window holds nothing; the smallest size stands
    };
    for (const Case& c : cases)
        EXPECT_NEAR(vh::client::wanted_text_scale(c.content_y, c.width, c.height, c.zoom), c.scale, 1e-5f)
            << c.content_y << " " << c.width << "x" << c.height << " " << c.zoom;
}

// On every window the client opens on a screen from 1280x720 up, at every
// content scale from 100 % to 200 %, the text takes the content scale; at
// 100 % every Ctrl + press up to the largest zoom shows; and wherever a press
// is held back, the window could not give the panel in use and the others'
// title bars room at that size. Body text keeps 14 pixels throughout.
TEST(TextSize, EveryContentScaleAndZoomStepShowsWhereTheWindowHoldsIt) {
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
            const float auto_scale = std::clamp(h / (content * 900.0f), 1.0f, 1.6f);
            float zoom = 1.0f;
            for (int step = 0; step < 20; ++step) {
                // From the smallest zoom up by Ctrl + presses, as the player reaches them.
                zoom = step == 0 ? 0.7f : vh::client::step_text_zoom(zoom, {true, false, false}, {});
                const float asked = std::round(content * auto_scale * zoom * 20.0f) / 20.0f;
                const float scale = vh::client::wanted_text_scale(content, w, h, zoom);
                const std::string where = std::to_string(static_cast<int>(screen[0])) + "x" +
                                          std::to_string(static_cast<int>(screen[1])) + " at " +
                                          std::to_string(percent) + " %, zoom " + std::to_string(zoom);
                ++rows;
                EXPECT_GE(std::round(20.0f * scale), 14.0f) << where;
                EXPECT_LE(scale, std::max(asked, vh::client::SmallestTextScale) + 1e-5f) << where;
                if (scale < asked - 1e-5f) {
                    // Held back: one step more would leave less than the least room.
                    EXPECT_TRUE((scale + 0.05f) * vh::client::LeastRoomWidth > w + 0.5f ||
                                (scale + 0.05f) * vh::client::LeastRoomHeight > h + 0.5f)
                        << where;
                }
                if (small) continue;
                if (std::fabs(zoom - 1.0f) < 1e-4f) EXPECT_NEAR(scale, asked, 1e-5f) << where << ": the content scale";
                if (percent == 100) EXPECT_NEAR(scale, asked, 1e-5f) << where << ": the zoom";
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
    ASSERT_TRUE(std::filesystem::exists(FontsDir / "Cinzel.ttf"));
    vh::client::build_fonts(FontsDir, 1.35f);
    expect_sizes(27, 27, 28, 54);
    EXPECT_EQ(ImGui::GetStyle().FramePadding.x, 12.0f); // the theme is scaled with them: floor(9 x 1.35)
    // A rebuild replaces every font rather than adding to the atlas.
    vh::client::build_fonts(FontsDir, 1.0f);
    expect_sizes(20, 20, 21, 40);
}

TEST_F(Fonts, MissingFilesFallBackToTheBuiltInFontAtFourFifths) {
    vh::client::build_fonts(FontsDir / "no-such-directory", 1.35f);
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
    EXPECT_TRUE(vh::client::update_text_size(window_, FontsDir));
    EXPECT_FLOAT_EQ(vh::client::text_scale, 1.0f);
    expect_sizes(20, 20, 21, 40);
    EXPECT_FALSE(vh::client::update_text_size(window_, FontsDir));

    resize(2160, 1215);
    EXPECT_TRUE(vh::client::update_text_size(window_, FontsDir));
    EXPECT_FLOAT_EQ(vh::client::text_scale, 1.35f);
    EXPECT_FLOAT_EQ(vh::client::ui_scale(), 1.35f);
    EXPECT_FLOAT_EQ(vh::client::panel_margin(), 12.0f * 1.35f);
    expect_sizes(27, 27, 28, 54);

    resize(2163, 1218); // still 1.35 after rounding
    EXPECT_FALSE(vh::client::update_text_size(window_, FontsDir));
    expect_sizes(27, 27, 28, 54);

    resize(1600, 1200); // as tall: the panels make room in this width
    EXPECT_FALSE(vh::client::update_text_size(window_, FontsDir));
    EXPECT_FLOAT_EQ(vh::client::text_scale, 1.35f);
}

// Each Ctrl + tap, however quick (pressed and let go between two polls of a
// slow frame), steps the text by 0.1 up to twice the size; the tap after that
// changes nothing and says so. Ctrl - goes down to the smallest, Ctrl 0 back.
TEST_F(WindowTextSize, EveryTapCountsAndAPressThatChangesNothingSaysSo) {
    vh::client::testing::XKeys keys(window_);
    ASSERT_TRUE(keys.ready());
    vh::client::install_text_size_keys(window_);
    ASSERT_TRUE(vh::client::update_text_size(window_, FontsDir));
    ASSERT_FLOAT_EQ(vh::client::text_scale, 1.0f);
    const auto tap = [&](KeySym key) {
        keys.ctrl_tap(key);
        glfwPollEvents(); // one frame's poll: the key is up again when it looks
        vh::client::update_text_size(window_, FontsDir);
    };
    const auto says = [] {
        const vh::client::TextSizeNotice& notice = vh::client::text_size_notice();
        return notice.until > glfwGetTime() ? notice.text : std::string();
    };
    for (int press = 1; press <= 10; ++press) {
        tap(press % 2 ? XK_equal : XK_KP_Add);
        EXPECT_NEAR(vh::client::text_scale, 1.0f + 0.1f * static_cast<float>(press), 1e-5f) << "press " << press;
        EXPECT_EQ(says(), "") << "press " << press;
    }
    tap(XK_equal);
    EXPECT_FLOAT_EQ(vh::client::text_scale, 2.0f);
    EXPECT_EQ(says(), "The text is at its largest.");
    EXPECT_LE(vh::client::text_size_notice().until - glfwGetTime(), 2.0);

    for (int press = 1; press <= 14; ++press) {
        tap(press % 2 ? XK_minus : XK_KP_Subtract);
        EXPECT_NEAR(vh::client::text_scale, std::max(0.7f, 2.0f - 0.1f * static_cast<float>(press)), 1e-5f)
            << "press " << press;
        // The press that gets there still changes the size, and says nothing.
        if (press == 13) EXPECT_EQ(says(), "The text is at its largest.");
    }
    EXPECT_EQ(says(), "The text is at its smallest.");
    tap(XK_0);
    EXPECT_FLOAT_EQ(vh::client::text_scale, 1.0f);
    tap(XK_0);
    EXPECT_EQ(says(), "The text is at its usual size.");

    // A key held down repeats; the repeats are no further presses.
    keys.key(XK_Control_L, true, 0);
    for (int repeat = 0; repeat < 5; ++repeat) keys.key(XK_equal, true, ControlMask);
    keys.key(XK_equal, false, ControlMask);
    keys.key(XK_Control_L, false, ControlMask);
    keys.flush();
    glfwPollEvents();
    vh::client::update_text_size(window_, FontsDir);
    EXPECT_NEAR(vh::client::text_scale, 1.1f, 1e-5f);
    // Without Ctrl, + is just a key.
    keys.key(XK_equal, true, 0);
    keys.key(XK_equal, false, 0);
    keys.flush();
    glfwPollEvents();
    vh::client::update_text_size(window_, FontsDir);
    EXPECT_NEAR(vh::client::text_scale, 1.1f, 1e-5f);
}

// The handler that was there before (the interface's own) still gets every key.
TEST_F(WindowTextSize, KeysStillReachTheHandlerBefore) {
    static int seen = 0;
    seen = 0;
    glfwSetKeyCallback(window_, [](GLFWwindow*, int, int, int action, int) { seen += action == GLFW_PRESS; });
    vh::client::install_text_size_keys(window_);
    vh::client::testing::XKeys keys(window_);
    ASSERT_TRUE(keys.ready());
    vh::client::update_text_size(window_, FontsDir);
    keys.ctrl_tap(XK_equal);
    glfwPollEvents();
    vh::client::update_text_size(window_, FontsDir);
    EXPECT_NEAR(vh::client::text_scale, 1.1f, 1e-5f);
    EXPECT_EQ(seen, 2); // Ctrl and +
}

// The notice shows over everything while it lasts, then goes.
TEST_F(WindowTextSize, TheNoticeShowsWhileItLasts) {
    vh::client::testing::XKeys keys(window_);
    ASSERT_TRUE(keys.ready());
    vh::client::install_text_size_keys(window_);
    vh::client::update_text_size(window_, FontsDir);
    keys.ctrl_tap(XK_0); // already the usual size
    glfwPollEvents();
    vh::client::update_text_size(window_, FontsDir);
    const double until = vh::client::text_size_notice().until;
    ImGui::GetIO().DisplaySize = ImVec2(1600, 900);
    unsigned char* pixels = nullptr;
    int w = 0, h = 0;
    ImGui::GetIO().Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);
    for (const double at : {until - 1.9, until - 0.01, until, until + 5.0}) {
        ImGui::NewFrame();
        vh::client::draw_text_size_notice(at);
        ImGui::Render();
        const bool shown =
            vh::client::testing::find_exact(vh::client::testing::drawn_texts(ImGui::GetDrawData()),
                                            "The text is at its usual size.") != nullptr;
        EXPECT_EQ(shown, at < until) << at - until;
    }
}

} // namespace
