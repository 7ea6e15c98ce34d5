// The interface kit's panels and widgets, laid out in a Dear ImGui context of
// the test's own and read back from the draw lists they produce.

#include <cfloat>
#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include "client/imgui_items.h"
#include "client/ui_kit.h"
#include "drawn_text.h"

namespace vh::client {
namespace {

class Kit : public ::testing::Test {
protected:
    void SetUp() override {
        testing::start_imgui(ImVec2(1600, 900));
    }
    void TearDown() override { ImGui::DestroyContext(); }

    // Two frames (auto-sized windows take their size in the second); the draw data of the last.
    ImDrawData* frames(const std::function<void()>& body) {
        for (int i = 0; i < 2; ++i) {
            ImGui::NewFrame();
            body();
            ImGui::Render();
        }
        return ImGui::GetDrawData();
    }
    // Every vertex of the given colour in the frame, the background list included.
    static std::vector<ImVec2> vertices_of(ImDrawData* data, ImU32 colour) {
        std::vector<ImVec2> found;
        for (int i = 0; i < data->CmdListsCount; ++i)
            for (const ImDrawVert& v : data->CmdLists[i]->VtxBuffer)
                if (v.col == colour) found.push_back(v.pos);
        return found;
    }
};

TEST_F(Kit, ProgressBarFillIsClampedAndSkipsNaN) {
    const ImVec4 colour(0.5f, 0.2f, 0.1f, 0.8f);
    const ImU32 bottom = ImGui::ColorConvertFloat4ToU32(colour);
    // The top edge: each channel 1.35 times brighter, capped, alpha 1.
    const ImU32 top = ImGui::ColorConvertFloat4ToU32(ImVec4(0.675f, 0.27f, 0.135f, 1.0f));
    struct Case {
        float fraction;
        float right; // the fill's right edge, or NaN for no fill
    };
    // The window's content starts at (114, 112) and is 272 wide; the fill is inset by 2.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const Case cases[] = {
        {0.5f, 116 + 268 * 0.5f}, {1.0f, 116 + 268}, {1.3f, 116 + 268}, {0.0f, nan}, {-0.2f, nan}, {nan, nan},
    };
    for (const Case& c : cases) {
        ImDrawData* data = frames([&] {
            begin_panel("##bar", "", ImVec2(100, 100), ImVec2(0, 0), 300, 200, 0);
            progress_bar(c.fraction, "caption", colour, 0);
            end_panel();
        });
        const std::vector<ImVec2> bottoms = vertices_of(data, bottom);
        const std::vector<ImVec2> tops = vertices_of(data, top);
        if (std::isnan(c.right)) {
            EXPECT_TRUE(bottoms.empty() && tops.empty()) << c.fraction;
            continue;
        }
        ASSERT_EQ(tops.size(), 2u) << c.fraction;
        ASSERT_EQ(bottoms.size(), 2u) << c.fraction;
        float right = 0, top_y = FLT_MAX, bottom_y = 0;
        for (const ImVec2& v : tops) {
            right = std::max(right, v.x);
            top_y = std::min(top_y, v.y);
        }
        for (const ImVec2& v : bottoms) bottom_y = std::max(bottom_y, v.y);
        EXPECT_FLOAT_EQ(right, c.right) << c.fraction;
        // Default height: 1.25 times the 13-pixel built-in font, inset by 2 at the top and the bottom.
        EXPECT_FLOAT_EQ(top_y, 112 + 2);
        EXPECT_FLOAT_EQ(bottom_y, 112 + 13 * 1.25f - 2);
    }
}

TEST_F(Kit, PanelsArePlacedBySizeAndPivot) {
    struct Case {
        ImVec2 position, pivot;
        float width, height, max_height;
        int lines;
        ImVec2 pos, size;
    };
    const Case cases[] = {
        {{1588, 888}, {1, 1}, 300, 240, 0, 3, {1288, 648}, {300, 240}},   // fixed size, anchored bottom-right
        {{800, 12}, {0.5f, 0}, 400, 0, 0, 2, {600, 12}, {400, -1}},       // fits its contents
        {{12, 12}, {0, 0}, 350, 0, 200, 40, {12, 12}, {350, 200}},        // up to the maximum height
    };
    for (const Case& c : cases) {
        bool open = false;
        frames([&] {
            open = begin_panel("##placed", "", c.position, c.pivot, c.width, c.height, c.max_height);
            for (int i = 0; i < c.lines; ++i) ImGui::Text("line %d", i);
            end_panel();
        });
        EXPECT_TRUE(open);
        ImGuiWindow* w = ImGui::FindWindowByName("##placed");
        ASSERT_NE(w, nullptr);
        EXPECT_FLOAT_EQ(w->Pos.x, c.pos.x) << c.width;
        EXPECT_FLOAT_EQ(w->Pos.y, c.pos.y) << c.width;
        EXPECT_FLOAT_EQ(w->Size.x, c.size.x) << c.width;
        if (c.size.y > 0) {
            EXPECT_FLOAT_EQ(w->Size.y, c.size.y) << c.width;
        } else {
            EXPECT_LT(w->Size.y, 150.0f) << "as tall as its two lines";
        }
    }
}

TEST_F(Kit, FrameCornersStickOutOfTheWindow) {
    ImGui::GetStyle().AntiAliasedFill = false; // exact tips, without the anti-aliasing fringe
    ImDrawData* data = frames([] {
        begin_panel("##framed", "", ImVec2(200, 100), ImVec2(0, 0), 300, 200, 0);
        end_panel();
    });
    // Opaque gold diamonds on the corners reach 4.5 pixels beyond every edge.
    const std::vector<ImVec2> gold = vertices_of(data, ImGui::ColorConvertFloat4ToU32(ImVec4(0.86f, 0.70f, 0.36f, 1)));
    float left = FLT_MAX, right = 0, top = FLT_MAX, bottom = 0;
    for (const ImVec2& v : gold) {
        left = std::min(left, v.x);
        right = std::max(right, v.x);
        top = std::min(top, v.y);
        bottom = std::max(bottom, v.y);
    }
    ASSERT_FALSE(gold.empty());
    EXPECT_FLOAT_EQ(left, 200 - 4.5f);
    EXPECT_FLOAT_EQ(right, 500 + 4.5f);
    EXPECT_FLOAT_EQ(top, 100 - 4.5f);
    EXPECT_FLOAT_EQ(bottom, 300 + 4.5f);
    // ...and are drawn under a full-screen clip rectangle, not the window's.
    ImGuiWindow* w = ImGui::FindWindowByName("##framed");
    ASSERT_NE(w, nullptr);
    const ImDrawList* list = w->DrawList;
    const ImU32 opaque_gold = ImGui::ColorConvertFloat4ToU32(ImVec4(0.86f, 0.70f, 0.36f, 1));
    int tips = 0;
    for (const ImDrawCmd& cmd : list->CmdBuffer) {
        for (unsigned i = cmd.IdxOffset; i < cmd.IdxOffset + cmd.ElemCount; ++i) {
            const ImDrawVert& v = list->VtxBuffer[static_cast<int>(cmd.VtxOffset + list->IdxBuffer[static_cast<int>(i)])];
            if (v.col == opaque_gold && v.pos.x < 200) {
                ++tips;
                EXPECT_LE(cmd.ClipRect.x, v.pos.x);
            }
        }
    }
    EXPECT_GT(tips, 0);
}

TEST_F(Kit, ModalIsCentredOverADimmedScreen) {
    ImDrawData* data = frames([] {
        begin_modal("##modal", "A title", 420);
        ImGui::TextUnformatted("Joining the game...");
        end_panel();
    });
    ImGuiWindow* w = ImGui::FindWindowByName("##modal");
    ASSERT_NE(w, nullptr);
    EXPECT_FLOAT_EQ(w->Size.x, 420);
    EXPECT_NEAR(w->Pos.x + w->Size.x / 2, 800, 0.5f);
    EXPECT_NEAR(w->Pos.y + w->Size.y / 2, 450, 0.5f);
    const std::vector<ImVec2> dim = vertices_of(data, IM_COL32(0, 0, 0, 110));
    ASSERT_EQ(dim.size(), 4u);
    float right = 0, bottom = 0;
    for (const ImVec2& v : dim) {
        right = std::max(right, v.x);
        bottom = std::max(bottom, v.y);
    }
    EXPECT_EQ(right, 1600);
    EXPECT_EQ(bottom, 900);
}

TEST_F(Kit, HudButtonIsOneAndAFifthFramesHigh) {
    ImVec2 size;
    frames([&] {
        begin_panel("##buttons", "", ImVec2(0, 0), ImVec2(0, 0), 300, 200, 0);
        hud_button("Go", 120);
        size = ImGui::GetItemRectSize();
        end_panel();
    });
    EXPECT_FLOAT_EQ(size.x, 120);
    EXPECT_FLOAT_EQ(size.y, 1.2f * (13 + 2 * 5)); // built-in font, frame padding 5
}

TEST_F(Kit, TitleHeadingAndHintDrawnInTheirColoursAndPlaces) {
    ImGuiStyle& style = ImGui::GetStyle();
    style.AntiAliasedLines = false; // exact edges, without the anti-aliasing fringe
    style.AntiAliasedFill = false;
    const std::string hint = "A muted hint long enough to wrap at the window's right content edge, more than once.";
    float rule_y = 0, heading_y = 0;
    ImDrawData* data = frames([&] {
        begin_panel("##titled", "Kingdom", ImVec2(100, 100), ImVec2(0, 0), 400, 300, 0);
        rule_y = ImGui::GetCursorScreenPos().y;
        section_heading("Treasury");
        heading_y = ImGui::GetCursorScreenPos().y;
        hint_text(hint);
        end_panel();
    });
    auto gold = [](float alpha) { return ImGui::ColorConvertFloat4ToU32(ImVec4(0.86f, 0.70f, 0.36f, alpha)); };
    auto extent = [&](ImU32 colour, ImVec2& lo, ImVec2& hi) {
        lo = ImVec2(FLT_MAX, FLT_MAX);
        hi = ImVec2(-FLT_MAX, -FLT_MAX);
        for (const ImVec2& v : vertices_of(data, colour)) {
            lo = ImVec2(std::min(lo.x, v.x), std::min(lo.y, v.y));
            hi = ImVec2(std::max(hi.x, v.x), std::max(hi.y, v.y));
        }
        return lo.x <= hi.x;
    };
    const std::vector<testing::DrawnText> texts = testing::drawn_texts(data);
    // The title, centred in the window in opaque gold.
    const testing::DrawnText* title = testing::find_exact(texts, "Kingdom");
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->colour, gold(1));
    EXPECT_NEAR((title->min.x + title->max.x) / 2, 300, 2.0f);
    // Below it a rule across the content (114 to 486; Dear ImGui draws lines through pixel centres)
    // with a gap for the diamond in the middle (300).
    ImVec2 lo, hi;
    ASSERT_TRUE(extent(gold(0.45f), lo, hi));
    EXPECT_FLOAT_EQ(lo.x, 114.5f);
    EXPECT_FLOAT_EQ(hi.x, 486.5f);
    for (const ImVec2& v : vertices_of(data, gold(0.45f)))
        EXPECT_TRUE(v.x <= 300 - 7 + 0.5f || v.x >= 300 + 7 + 0.5f) << v.x; // the gap of twice the diamond's size
    const float rule_at = title->max.y; // the rule lies 3 pixels below the title's line
    EXPECT_GT(lo.y, rule_at);
    ASSERT_TRUE(extent(gold(0.85f), lo, hi));
    EXPECT_FLOAT_EQ(lo.x, 300 - 3.5f);
    EXPECT_FLOAT_EQ(hi.x, 300 + 3.5f);
    EXPECT_FLOAT_EQ(hi.y - lo.y, 7.0f);
    EXPECT_GE(heading_y - rule_y, 7.0f); // the title's rule reserves its 7 pixels
    // The heading: gold text over an underline that fades from gold (0.7) on the left to nothing on the right.
    const testing::DrawnText* heading = testing::find_exact(texts, "Treasury");
    ASSERT_NE(heading, nullptr);
    EXPECT_EQ(heading->colour, gold(1));
    ASSERT_TRUE(extent(gold(0.70f), lo, hi));
    EXPECT_FLOAT_EQ(lo.x, 114);
    EXPECT_FLOAT_EQ(hi.x, 114);
    EXPECT_FLOAT_EQ(hi.y - lo.y, 1.0f);
    EXPECT_GT(lo.y, heading->max.y - 1);
    ASSERT_TRUE(extent(gold(0.0f), lo, hi));
    EXPECT_FLOAT_EQ(hi.x, 486);
    // The hint: muted, wrapped inside the content edge over several lines.
    const testing::DrawnText* muted = testing::find_text(texts, hint);
    ASSERT_NE(muted, nullptr);
    EXPECT_EQ(muted->colour, ImGui::ColorConvertFloat4ToU32(ImVec4(0.68f, 0.62f, 0.52f, 1)));
    EXPECT_LE(muted->max.x, 486);
    EXPECT_GT(muted->max.y - muted->min.y, 13.0f); // more than one line
}

TEST_F(Kit, BarCaptionIsCentredOverItsShadow) {
    ImVec2 p0, size;
    ImDrawData* data = frames([&] {
        begin_panel("##bar", "", ImVec2(100, 100), ImVec2(0, 0), 300, 200, 0);
        p0 = ImGui::GetCursorScreenPos();
        progress_bar(0.5f, "Palace  7 / 9", ImVec4(0.72f, 0.17f, 0.16f, 1), 40);
        size = ImGui::GetItemRectSize();
        end_panel();
    });
    EXPECT_FLOAT_EQ(size.x, 272); // the content width
    EXPECT_FLOAT_EQ(size.y, 40);
    const std::vector<testing::DrawnText> texts = testing::drawn_texts(data);
    const testing::DrawnText* shadow = nullptr;
    const testing::DrawnText* caption = nullptr;
    for (const testing::DrawnText& t : texts) {
        if (t.spaced != "Palace  7 / 9") continue;
        if (t.colour == IM_COL32(0, 0, 0, 220)) shadow = &t;
        if (t.colour == ImGui::ColorConvertFloat4ToU32(ImVec4(0.94f, 0.89f, 0.78f, 1))) caption = &t;
    }
    ASSERT_TRUE(shadow && caption);
    EXPECT_LT(shadow - &texts[0], caption - &texts[0]); // the shadow first, under the caption
    EXPECT_FLOAT_EQ(shadow->min.x - caption->min.x, 1);
    EXPECT_FLOAT_EQ(shadow->min.y - caption->min.y, 1);
    const ImVec2 text = ImGui::CalcTextSize("Palace  7 / 9");
    const float left = std::floor(p0.x + (272 - text.x) / 2); // text starts on a whole pixel
    EXPECT_NEAR(caption->min.x, left, 1.0f);
    EXPECT_NEAR(caption->max.y, p0.y + (40 + text.y) / 2, 3.0f); // the glyphs sit within the line's height
    EXPECT_GE(caption->min.y, std::floor(p0.y + (40 - text.y) / 2));
}

TEST_F(Kit, ScaleAndMarginBeforeAndAfterTheFirstBuild) {
    const float saved = text_scale;
    text_scale = 0;
    EXPECT_EQ(ui_scale(), 1.0f);
    EXPECT_EQ(panel_margin(), 12.0f);
    text_scale = 1.5f;
    EXPECT_EQ(ui_scale(), 1.5f);
    EXPECT_EQ(panel_margin(), 18.0f);
    text_scale = saved;
}

} // namespace
} // namespace vh::client
