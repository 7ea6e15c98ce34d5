// Both views' panels on the screens players have, with the real fonts at the
// text size each screen gets, over a busy game: no panel covers another, each
// stays on the screen, no text runs past the edge that clips it, and the
// game-over window keeps its buttons in sight however many heroes it lists.

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include "client/drawn_text.h"
#include "client/hero_fixture.h"
#include "client/options.h"
#include "client/ruler_fixture.h"
#include "client/ui_kit.h"

namespace vh::client::testing {
namespace {

// The fonts the client falls back to, wherever the test runs from.
const std::filesystem::path fonts_dir = builtin_assets_dir() / "fonts";

struct Screen {
    const char* name;
    float width, height, content_scale;
};

// The client's window on a 1600 by 900 screen, on 1280 by 720, on a 1366 by 768
// work area, and on 1920 by 1080 at 150 % (the window rule gives the last two).
const Screen screens[] = {
    {"1600x900", 1600, 900, 1.0f},
    {"1280x720", 1280, 720, 1.0f},
    {"1201x675", 1201, 675, 1.0f},
    {"1689x950 at 150 %", 1689, 950, 1.5f},
};

const std::string long_name = "Wilhelmina Ashgrove-Featherstonehaugh of the Northern Marches";

// Fonts and theme at the scale the screen asks for, as the run loop builds them.
void use_screen(const Screen& screen) {
    ASSERT_TRUE(std::filesystem::exists(fonts_dir / "Cinzel.ttf")) << fonts_dir;
    text_scale = wanted_text_scale(screen.content_scale, screen.height, 1.0f);
    build_fonts(fonts_dir, text_scale);
    unsigned char* pixels = nullptr;
    int w = 0, h = 0;
    ImGui::GetIO().Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);
    ImGui::GetIO().DisplaySize = ImVec2(screen.width, screen.height);
}

void restore_text_state() {
    text_scale = 0.0f;
    fonts() = {};
}

ImRect rect_of(const ImGuiWindow& w) { return ImRect(w.Pos, ImVec2(w.Pos.x + w.Size.x, w.Pos.y + w.Size.y)); }

// The windows drawn into this frame: whole on the screen, apart from each
// other, and each showing its content or able to scroll it.
void expect_apart(const std::vector<const char*>& ids, const Screen& screen) {
    const ImRect display(0, 0, screen.width, screen.height);
    std::vector<ImRect> rects;
    for (const char* id : ids) {
        const ImGuiWindow* w = ImGui::FindWindowByName(id);
        ASSERT_TRUE(w && w->Active) << id;
        const ImRect r = rect_of(*w);
        EXPECT_TRUE(display.Contains(r)) << id << " leaves the screen";
        const float needed = w->ContentSize.y + 2 * w->WindowPadding.y;
        EXPECT_TRUE(needed <= w->Size.y + 1 || w->ScrollbarY)
            << id << " cuts its content: " << needed << " of " << w->Size.y;
        for (size_t i = 0; i < rects.size(); ++i)
            EXPECT_FALSE(rects[i].Overlaps(r)) << id << " covers " << ids[i];
        rects.push_back(r);
    }
}

// No text of the given windows (and their child regions) runs past the side of
// its clip rectangle: a cut number would read as another number.
void expect_no_cut_text(const std::vector<const char*>& ids, const std::vector<DrawnText>& texts) {
    const ImDrawData* data = ImGui::GetDrawData();
    for (const DrawnText& t : texts) {
        const ImGuiWindow* owner = nullptr;
        for (ImGuiWindow* w : ImGui::GetCurrentContext()->Windows)
            if (w->DrawList == data->CmdLists[t.list]) owner = w->RootWindow;
        if (!owner) continue;
        for (const char* id : ids) {
            if (owner->Name == std::string(id)) {
                EXPECT_FALSE(t.cut) << id << ": \"" << t.spaced << "\" is cut";
            }
        }
    }
}

// Buttons clip their labels letter by letter: a cut label is not read at all.
void expect_whole_labels(const std::vector<DrawnText>& texts, const std::vector<const char*>& labels) {
    for (const char* label : labels) EXPECT_NE(find_exact(texts, label), nullptr) << label << " is cut";
}

// Busy: 54 heroes, some with long names and big numbers, one dead, on long bounties.
void fill_busy_world(World& w) {
    w.tick = 20 * 3600;
    w.kingdom.treasury = 123456;
    w.kingdom.escrow = 4500;
    Site beast = make_site(1, SiteKind::beast, "the Ashen Wyrm", Point{0, 110000});
    beast.hp = 3000;
    beast.max_hp = 4000;
    w.sites.push_back(beast);
    w.objective = 1;
    Site lair = make_site(2, SiteKind::lair, "Goblin warren of the Blackthorn Hills", Point{20000, 0});
    w.sites.push_back(lair);
    Site slain = make_site(3, SiteKind::group, "Wolf pack", Point{-20000, 5000});
    slain.alive = false;
    slain.hp = 0;
    w.sites.push_back(slain);
    w.board.post(0, 0, 1, "Slay the Ashen Wyrm before it reaches the palace gates", 900, true, 0);
    w.board.post(0, 1, 2, "Clear the Goblin warren of the Blackthorn Hills", 12000, false, 0);
    for (int i = 0; i < 54; ++i) {
        Hero h = make_hero(i + 1, i % 9 == 0 ? long_name : "Hero " + std::to_string(i + 1), Point{1000 * i, 0});
        h.hp = 100 + i % 2 * 25;
        h.max_hp = h.hp;
        h.gear = 10 + i % 3;
        h.gold = 10000 + i;
        h.state = static_cast<HeroState>(i % 11);
        h.bounty = i % 2 == 0 ? 2 : 0;
        h.bounty_gold = 100000 + i;
        h.loot_gold = 20000 + i;
        h.kills = 100 + i;
        h.deaths = i;
        h.bounties = i;
        w.heroes.push_back(h);
    }
    for (int i = 0; i < 80; ++i)
        w.log.push_back(LogEntry{20 * i, "Hero " + std::to_string(i) + " signs on to clear the Goblin warren."});
}

class RulerLayout : public RulerFrames {
protected:
    void SetUp() override {
        RulerFrames::SetUp();
        fill_busy_world(link.game);
        view.selected = 2;
    }
    void TearDown() override {
        restore_text_state();
        RulerFrames::TearDown();
    }
    std::vector<DrawnText> settled(const Screen& screen) {
        use_screen(screen);
        view.view_w = screen.width;
        view.view_h = screen.height;
        for (int i = 0; i < 3; ++i) frame(); // tables fit their columns to the last frame's contents
        return drawn_texts(ImGui::GetDrawData());
    }
};

TEST_F(RulerLayout, PanelsKeepApartAndShowEveryNumberWhole) {
    const std::vector<const char*> panels = {"##kingdom", "##objective", "##bounties", "##heroes", "##chronicle"};
    for (const Screen& screen : screens) {
        SCOPED_TRACE(screen.name);
        const auto texts = settled(screen);
        expect_apart(panels, screen);
        expect_no_cut_text(panels, texts);
        EXPECT_NE(find_text(texts, "Hero State HP Gear Gold Bounty"), nullptr);
        expect_whole_labels(texts, {"Build", "Concede...", "Find it", "Cancel"});
        // The long name ends in dots; the numbers after it are whole.
        const DrawnText* name = find_text(texts, "Wil");
        ASSERT_NE(name, nullptr);
        EXPECT_NE(name->text.find("..."), std::string::npos) << name->spaced;
        EXPECT_NE(find_text(texts, "125/125 11 10001"), nullptr);
        EXPECT_NE(find_text(texts, "100/100 10 10000"), nullptr);

        // Where the kingdom's content is taller than its room, the wheel brings its last line into sight.
        const ImGuiWindow* k = ImGui::FindWindowByName("##kingdom");
        const ImVec2 over(k->Pos.x + k->Size.x / 2, k->Pos.y + k->Size.y / 2);
        ImGui::GetIO().MouseWheel = -20.0f;
        frame(over);
        frame(over);
        const auto scrolled = drawn_texts(ImGui::GetDrawData());
        const DrawnText* hint = find_text(scrolled, "Ctrl +/-: text size.");
        ASSERT_NE(hint, nullptr);
        EXPECT_LE(hint->max.y, hint->clip.w);
    }
}

// The kingdom panel holds the ruler's every control and its last hint within
// its room at each text size: nothing waits below a scroll bar.
TEST_F(RulerLayout, KingdomShowsItsLastLineWithoutScrolling) {
    for (const bool networked : {false, true}) {
        link.local = !networked;
        for (const Screen& screen : screens) {
            SCOPED_TRACE(std::string(screen.name) + (networked ? ", networked" : ", local"));
            const auto texts = settled(screen);
            const ImGuiWindow* k = ImGui::FindWindowByName("##kingdom");
            ASSERT_TRUE(k && k->Active);
            EXPECT_FALSE(k->ScrollbarY) << "content " << k->ContentSize.y + 2 * k->WindowPadding.y << " in "
                                        << k->Size.y;
            const DrawnText* hint = find_text(texts, "Ctrl +/-: text size.");
            ASSERT_NE(hint, nullptr);
            EXPECT_LE(hint->max.y, hint->clip.w);
            expect_whole_labels(texts, {"Concede..."});
        }
    }
}

TEST_F(RulerLayout, GameOverKeepsItsButtonsOnTheScreen) {
    link.game.outcome = Outcome::victory;
    for (const Screen& screen : screens) {
        SCOPED_TRACE(screen.name);
        const auto texts = settled(screen);
        const ImGuiWindow* w = ImGui::FindWindowByName("##outcome");
        ASSERT_TRUE(w && w->Active);
        EXPECT_TRUE(ImRect(0, 0, screen.width, screen.height).Contains(rect_of(*w)));
        expect_no_cut_text({"##outcome"}, texts);
        for (const char* button : {"Back to lobby", "Keep looking"}) {
            const DrawnText* t = find_exact(texts, button);
            ASSERT_NE(t, nullptr) << button;
            EXPECT_LE(t->max.y, std::min(t->clip.w, screen.height)) << button << " is below the edge";
        }
        EXPECT_NE(find_text(texts, "Richest hero"), nullptr);
    }
}

class HeroLayout : public HeroViewTest {
protected:
    void SetUp() override {
        HeroViewTest::SetUp();
        if (HasFatalFailure()) return;
        World& w = link.game;
        w = World{};
        fill_busy_world(w);
        Hero& me = w.heroes[0]; // the long name, dead, on the lair's bounty
        me.state = HeroState::dead;
        me.respawn_at = w.tick + 200;
    }
    void TearDown() override {
        restore_text_state();
        HeroViewTest::TearDown();
    }
};

TEST_F(HeroLayout, PanelsKeepApartAndShowTheirTextWhole) {
    make_view(scratch_dir("absent"));
    const std::vector<const char*> panels = {"##hero", "##objective", "##controls", "##bounties", "##chronicle"};
    for (const Screen& screen : screens) {
        SCOPED_TRACE(screen.name);
        use_screen(screen);
        settled_hud();
        const auto texts = drawn_texts(ImGui::GetDrawData());
        expect_apart(panels, screen);
        expect_no_cut_text(panels, texts);
        expect_whole_labels(texts, {"Leave game", "Hide help (H)", "Sign on"});
    }
}

}  // namespace
}  // namespace vh::client::testing
