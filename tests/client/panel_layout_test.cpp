// Both views' panels on the screens players have, with each set of faces (what
// setup placed, and the stand-ins) at the text size each screen, content
// scale and Ctrl + press gets, over a busy game, with each panel in turn the
// one in use: no panel covers another, each stays on the screen (whole, or
// scrolling, or folded to its title bar), the panel in use stays whole, no
// text runs past the edge that clips it, and the game-over window keeps its
// buttons in sight however many heroes it lists.

#include <algorithm>
#include <cfloat>
#include <filesystem>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include "client/drawn_text.h"
#include "client/face_sets.h"
#include "client/hero/hero_panels.h"
#include "client/hero_fixture.h"
#include "client/options.h"
#include "client/panel_layout.h"
#include "client/ruler_fixture.h"
#include "client/ui_kit.h"

namespace vh::client::testing {
namespace {

// One client window at one content scale and zoom.
struct Row {
    float width, height, content_scale, zoom;
};

// The client's window (the window rule's 0.92 x work width, 0.88 x work height,
// 16:9) on screens from 1280x720 up, and on smaller ones and windows made
// small, each at content scales of 100 %, 150 % and 200 % and at every zoom a
// Ctrl + press reaches from the smallest to the largest.
struct Window {
    float width, height;
    const char* screen;
    bool small; // below 1280x720: a panel may scroll, none may cover another
};
const Window Windows[] = {
    {1126, 633, "1280x720", false},
    {1201, 675, "1366x768", false},
    {1408, 792, "1600x900", false},
    {1600, 900, "1920x1080 at 100 %", false},
    {1689, 950, "1920x1080 at 150 % and 200 %", false},
    {2252, 1267, "2560x1440 at 150 % and 200 %", false},
    {942, 530, "1024x768", true},
    {901, 506, "1024x576", true},
    {800, 600, "a window made 800x600", true},
};

std::vector<Row> rows() {
    std::vector<Row> out;
    for (const Window& w : Windows) {
        for (const float content : {1.0f, 1.5f, 2.0f}) {
            float zoom = 0.7f;
            for (int press = 0; press <= 13; ++press) {
                out.push_back(Row{w.width, w.height, content, zoom});
                zoom = step_text_zoom(zoom, {true, false, false}, {});
            }
        }
    }
    return out;
}

// Every distinct text size the rows give a window, once: rows that come to the
// same size lay out the same.
struct Layout {
    Window window;
    float scale;
    std::string rows; // the rows that give it, for the failure message
};
std::vector<Layout> layouts() {
    std::vector<Layout> out;
    for (const Row& row : rows()) {
        const float scale = wanted_text_scale(row.content_scale, row.width, row.height, row.zoom);
        const Window* window = nullptr;
        for (const Window& w : Windows)
            if (w.width == row.width && w.height == row.height) window = &w;
        auto same = std::find_if(out.begin(), out.end(), [&](const Layout& l) {
            return l.window.width == row.width && l.window.height == row.height && std::fabs(l.scale - scale) < 1e-4f;
        });
        if (same == out.end()) {
            out.push_back(Layout{*window, scale, ""});
            same = out.end() - 1;
        }
        same->rows += " (" + std::to_string(static_cast<int>(row.content_scale * 100)) + " %, zoom " +
                      std::to_string(row.zoom).substr(0, 3) + ")";
    }
    return out;
}

std::string describe(const Layout& l) {
    return std::to_string(static_cast<int>(l.window.width)) + "x" + std::to_string(static_cast<int>(l.window.height)) +
           " (" + l.window.screen + ") at scale " + std::to_string(l.scale).substr(0, 4) + ":" + l.rows;
}

const std::string LongName = "Wilhelmina Ashgrove-Featherstonehaugh of the Northern Marches";

// Fonts and theme at a scale, as the run loop builds them, on a display of the window's size.
void use_scale(const FaceSet& faces, float width, float height, float scale) {
    expect_faces(faces);
    text_scale = scale;
    build_fonts(faces.dir, text_scale);
    unsigned char* pixels = nullptr;
    int w = 0, h = 0;
    ImGui::GetIO().Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);
    ImGui::GetIO().DisplaySize = ImVec2(width, height);
}

void restore_text_state() {
    text_scale = 0.0f;
    fonts() = {};
}

ImRect rect_of(const ImGuiWindow& w) { return ImRect(w.Pos, ImVec2(w.Pos.x + w.Size.x, w.Pos.y + w.Size.y)); }

// The windows drawn into this frame: whole on the screen, apart from each
// other, and each showing its content or able to scroll it.
void expect_apart(const std::vector<const char*>& ids, float width, float height) {
    const ImRect display(0, 0, width, height);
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

std::vector<const char*> ids_of(const std::vector<PanelSpec>& specs) {
    std::vector<const char*> ids;
    for (const PanelSpec& spec : specs) ids.push_back(spec.id);
    return ids;
}

// A deck's panels this frame: apart and on the screen; the one in use whole
// (not folded, as wide as asked or as the screen, all of it in sight or, when
// taller than the screen, as tall as the screen); each other one whole,
// scrolling or folded to a title bar that shows its words.
void expect_deck(PanelDeck& deck, const std::vector<PanelSpec>& specs, float width, float height,
                 const std::vector<DrawnText>& texts, bool banner = false) {
    const ImRect display(0, 0, width, height);
    const float s = ui_scale();
    const float m = panel_margin();
    std::vector<ImRect> rects;
    for (size_t k = 0; k < specs.size(); ++k) {
        const ImGuiWindow* w = ImGui::FindWindowByName(specs[k].id);
        ASSERT_TRUE(w && w->Active) << specs[k].id;
        const ImRect r = rect_of(*w);
        EXPECT_TRUE(display.Contains(r)) << specs[k].id << " leaves the screen";
        for (size_t i = 0; i < rects.size(); ++i)
            EXPECT_FALSE(rects[i].Overlaps(r)) << specs[k].id << " covers " << specs[i].id;
        rects.push_back(r);
        const PanelPlace& place = deck.place(k);
        const float needed = w->ContentSize.y + 2 * w->WindowPadding.y;
        if (place.form != PanelForm::bar) {
            EXPECT_TRUE(needed <= w->Size.y + 1 || w->ScrollbarY)
                << specs[k].id << " cuts its content: " << needed << " of " << w->Size.y;
        }
        if (k == deck.in_use()) {
            EXPECT_NE(place.form, PanelForm::bar) << specs[k].id << " is in use yet folded";
            // As wide as asked, or wider where its lines take more in these faces.
            EXPECT_GE(w->Size.x + 1.0f, std::min(specs[k].width * s, width - 2 * m)) << specs[k].id;
            // All of it, or as much as the screen holds beside the others' title
            // bars; with a death banner to make room for as well, at least half.
            EXPECT_TRUE(needed <= w->Size.y + 1 ||
                        (needed > height - 2 * m && w->Size.y >= 0.5f * (height - 2 * m)) ||
                        (banner && w->Size.y >= 0.5f * std::min(needed, height - 2 * m)))
                << specs[k].id << " is in use yet shows " << w->Size.y << " of " << needed;
        } else if (place.form == PanelForm::bar) {
            // Its words, or as many as fit and "...".
            bool worded = false;
            for (const DrawnText& t : texts) {
                if (t.min.x >= w->Pos.x && t.max.x <= w->Pos.x + w->Size.x && t.min.y >= w->Pos.y &&
                    t.max.y <= w->Pos.y + w->Size.y && t.text.size() >= 3)
                    worded = true;
            }
            EXPECT_TRUE(worded) << specs[k].id << "'s title bar says nothing";
        }
    }
}

// Body text at 14 pixels or more.
void expect_readable() {
    ASSERT_NE(fonts().regular, nullptr);
    EXPECT_GE(fonts().regular->FontSize, 14.0f);
    EXPECT_GE(fonts().bold->FontSize, 14.0f);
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

// What a player must always see of the link: `wanted` drawn whole, in sight in
// the window that holds it (not scrolled away, not folded into a title bar).
void expect_in_sight(const std::vector<DrawnText>& texts, const std::string& wanted) {
    const DrawnText* t = find_text(texts, wanted);
    ASSERT_NE(t, nullptr) << "\"" << wanted << "\" is not shown";
    EXPECT_FALSE(t->cut) << wanted;
    EXPECT_TRUE(t->min.y >= t->clip.y - 0.5f && t->max.y <= t->clip.w + 0.5f) << "\"" << wanted << "\" is out of sight";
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
        Hero h = make_hero(i + 1, i % 9 == 0 ? LongName : "Hero " + std::to_string(i + 1), Point{1000 * i, 0});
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

// The arrangement alone, over screens from a window made small to a large
// one and text sizes from the smallest to four times, with each panel in use:
// no two places meet, each lies on the screen, the panel in use is never
// folded and is as tall as it asks or as the screen's room gives, no panel is
// narrower than it may be made, and a figure at the screen's centre (the own
// hero, as a camera 8 tiles away shows it) gets a place clear of them all.
TEST(ArrangePanels, NeverOverlapAndKeepThePanelInUse) {
    int rows = 0;
    for (const std::vector<PanelSpec>& specs : {ruler_panel_specs(), hero_panel_specs()}) {
        for (const ImVec2 screen : {ImVec2(800, 600), ImVec2(1126, 633), ImVec2(1600, 900), ImVec2(2252, 1267)}) {
            for (float s = 0.7f; s <= 4.0f + 1e-3f; s += 0.3f) {
                if (s * LeastRoomWidth > screen.x || s * LeastRoomHeight > screen.y) continue;
                for (size_t in_use = 0; in_use < specs.size(); ++in_use) {
                    std::vector<PanelAsk> asks;
                    for (const PanelSpec& spec : specs) {
                        // Contents as tall as a busy game's: the corner panels long, the centre short.
                        const float whole = spec.height > 0 ? spec.height : spec.anchor == PanelAnchor::top_centre ? 110.0f : 650.0f;
                        asks.push_back(PanelAsk{spec.anchor, ImVec2(spec.width * s, whole * s), spec.least * s,
                                                ImVec2(std::min(220.0f, spec.width) * s, 33.0f * s), 90.0f * s,
                                                0.75f * spec.width * s});
                    }
                    const ImVec2 figure(0.07f * screen.y, 0.2f * screen.y);
                    const KeepClear hero{figure, ImVec2((screen.x - figure.x) / 2, (screen.y - figure.y) / 2)};
                    std::vector<ImVec2> kept;
                    const std::vector<PanelPlace> places =
                        arrange_panels(asks, in_use, screen, 12.0f * s, {hero}, &kept);
                    ++rows;
                    const std::string where = std::to_string(static_cast<int>(screen.x)) + "x" +
                                              std::to_string(static_cast<int>(screen.y)) + " at " + std::to_string(s) +
                                              ", " + specs[in_use].id + " in use";
                    for (size_t i = 0; i < places.size(); ++i) {
                        const ScreenRect& r = places[i].rect;
                        EXPECT_TRUE(r.min.x >= 0 && r.min.y >= 0 && r.max.x <= screen.x && r.max.y <= screen.y)
                            << where << ": " << specs[i].id << " leaves the screen";
                        for (size_t j = i + 1; j < places.size(); ++j)
                            EXPECT_TRUE(apart(r, places[j].rect, 0.0f)) << where << ": " << specs[i].id << " meets "
                                                                        << specs[j].id;
                        if (places[i].form != PanelForm::bar)
                            EXPECT_GE(r.max.x - r.min.x + 0.5f, std::min(asks[i].least_width, screen.x - 24.0f * s))
                                << where << ": " << specs[i].id << " is too narrow";
                        ASSERT_EQ(kept.size(), 1u);
                        EXPECT_TRUE(
                            apart(r, ScreenRect{kept[0], ImVec2(kept[0].x + figure.x, kept[0].y + figure.y)}, 0.0f))
                            << where << ": " << specs[i].id << " covers the figure";
                    }
                    const PanelPlace& used = places[in_use];
                    EXPECT_NE(used.form, PanelForm::bar) << where;
                    const float tall = used.rect.max.y - used.rect.min.y;
                    const float room = screen.y - 2 * 12.0f * s;
                    EXPECT_GE(tall + 0.5f, std::min(asks[in_use].size.y, 0.5f * room)) << where;
                }
            }
        }
    }
    EXPECT_GT(rows, 200);
}

class RulerLayout : public RulerFrames, public ::testing::WithParamInterface<FaceSet> {
protected:
    void SetUp() override {
        RulerFrames::SetUp();
        fill_busy_world(link.game);
        view.selected = 2;
        view.selected_seen = 2; // each test says which panel is in use
    }
    void TearDown() override {
        restore_text_state();
        RulerFrames::TearDown();
    }
    std::vector<DrawnText> settled(float width, float height, float scale) {
        use_scale(GetParam(), width, height, scale);
        view.view_w = width;
        view.view_h = height;
        // Tables fit their columns to the last frame's contents, and the panels
        // their places to the last frame's heights.
        for (int i = 0; i < 6; ++i) frame();
        return drawn_texts(ImGui::GetDrawData());
    }
};

// Every row of the table with each panel in turn in use, on a local game, and
// with the kingdom panel or the bounty board in use on a networked one whose
// connection is lost (the kingdom panel at its tallest: a connection line, a
// way back to the lobby and the line on why commands wait).
TEST_P(RulerLayout, PanelsKeepApartAndThePanelInUseStaysWhole) {
    const std::vector<PanelSpec> specs = ruler_panel_specs();
    const std::vector<const char*> panels = ids_of(specs);
    for (const Layout& l : layouts()) {
        for (size_t k = 0; k < specs.size(); ++k) {
            for (const bool networked : {false, true}) {
                if (networked && k != ruler_panel::Kingdom && k != ruler_panel::Bounties) continue;
                SCOPED_TRACE(describe(l) + ", " + specs[k].folded + " in use" +
                             (networked ? ", networked, connection lost" : ", local"));
                link.local = !networked;
                link.status = networked ? "connection lost; reconnecting (attempt 12)..." : "";
                link.waiting = networked;
                view.panels.use(k);
                const auto texts = settled(l.window.width, l.window.height, l.scale);
                if (networked) {
                    // Whatever is folded, the link's state is in sight.
                    expect_in_sight(texts, "Connection: connection lost; reconnecting (attempt 12)...");
                    expect_in_sight(texts, "Paused by the server.");
                }
                expect_readable();
                expect_deck(view.panels, specs, l.window.width, l.window.height, texts);
                expect_no_cut_text(panels, texts);
                // What the panel in use holds is there, whole.
                switch (k) {
                case ruler_panel::Kingdom:
                    if (networked) expect_whole_labels(texts, {"Back to lobby"});
                    // Taller than the screen, the rest is a scroll away.
                    if (!ImGui::FindWindowByName("##kingdom")->ScrollbarY) {
                        expect_whole_labels(texts, {"Build", "Concede..."});
                        const DrawnText* hint = find_text(texts, "Ctrl +/-: text size.");
                        ASSERT_NE(hint, nullptr);
                        EXPECT_LE(hint->max.y, hint->clip.w);
                    }
                    break;
                case ruler_panel::Bounties:
                    // Shortened to leave a folded panel's notices room, the rest is a scroll away.
                    if (!ImGui::FindWindowByName("##bounties")->ScrollbarY) expect_whole_labels(texts, {"Cancel"});
                    break;
                case ruler_panel::Objective:
                    EXPECT_NE(find_exact(texts, "Slay the Ashen Wyrm"), nullptr) << "the objective's title is cut";
                    expect_whole_labels(texts, {"Find it"});
                    break;
                case ruler_panel::Heroes:
                    EXPECT_NE(find_text(texts, "Hero State HP Gear Gold Bounty"), nullptr);
                    // The numbers after the long name, whole.
                    if (!l.window.small) EXPECT_NE(find_text(texts, "100/100 10 10000"), nullptr);
                    break;
                case ruler_panel::Chronicle:
                    EXPECT_NE(find_text(texts, "Hero 79 signs on to clear the Goblin warren."), nullptr);
                    break;
                }
            }
        }
    }
}

// At the base size on the base window every panel keeps its corner, whole, as it always has.
TEST_P(RulerLayout, AtTheBaseSizeEveryPanelKeepsItsPlace) {
    const std::vector<PanelSpec> specs = ruler_panel_specs();
    for (size_t k = 0; k < 2 * specs.size(); ++k) {
        // Also on a networked game out of reach, the kingdom panel at its tallest.
        const bool networked = k >= specs.size();
        SCOPED_TRACE(std::string(specs[k % specs.size()].folded) + (networked ? ", connection lost" : ""));
        link.local = !networked;
        link.status = networked ? "connection lost; reconnecting (attempt 12)..." : "";
        view.panels.use(k % specs.size());
        settled(1600, 900, 1.0f);
        for (size_t i = 0; i < specs.size(); ++i) EXPECT_NE(view.panels.place(i).form, PanelForm::bar) << specs[i].id;
        const ImGuiWindow* kingdom = ImGui::FindWindowByName("##kingdom");
        // Only the heroes table in use keeps its whole height from the kingdom at its tallest.
        if (!(networked && k % specs.size() == ruler_panel::Heroes)) EXPECT_FALSE(kingdom->ScrollbarY);
        EXPECT_EQ(kingdom->Pos.x, 12.0f);
        EXPECT_GE(ImGui::FindWindowByName("##heroes")->Size.y, 170.0f);
        EXPECT_EQ(ImGui::FindWindowByName("##chronicle")->Pos.y + 240.0f, 888.0f);
    }
}

// A folded panel's title bar opens it: it becomes the panel in use, whole.
TEST_P(RulerLayout, ATitleBarOpensItsPanel) {
    const std::vector<PanelSpec> specs = ruler_panel_specs();
    view.panels.use(ruler_panel::Kingdom);
    settled(1126, 633, 2.0f);
    for (size_t k = 0; k < specs.size(); ++k) {
        SCOPED_TRACE(specs[k].folded);
        if (view.panels.place(k).form != PanelForm::bar) continue;
        const ImGuiWindow* bar = ImGui::FindWindowByName(specs[k].id);
        click(ImVec2(bar->Pos.x + bar->Size.x / 2, bar->Pos.y + bar->Size.y / 2));
        frame();
        frame();
        EXPECT_EQ(view.panels.in_use(), k);
        EXPECT_NE(view.panels.place(k).form, PanelForm::bar);
        expect_deck(view.panels, specs, 1126, 633, drawn_texts(ImGui::GetDrawData()));
        view.panels.use(ruler_panel::Kingdom);
        frame();
        frame();
    }
}

// On the smaller screens the kingdom panel may scroll: the wheel brings its last line into sight.
TEST_P(RulerLayout, OnSmallScreensTheKingdomScrollsToItsLastLine) {
    view.panels.use(ruler_panel::Kingdom);
    link.local = false;
    link.status = "connection lost; reconnecting (attempt 12)...";
    for (const Window& w : Windows) {
        if (!w.small) continue;
        SCOPED_TRACE(w.screen);
        settled(w.width, w.height, SmallestTextScale);
        const ImGuiWindow* k = ImGui::FindWindowByName("##kingdom");
        const ImVec2 over(k->Pos.x + k->Size.x / 2, k->Pos.y + k->Size.y / 2);
        ImGui::GetIO().MouseWheel = -20.0f;
        frame(over);
        frame(over);
        const auto scrolled = drawn_texts(ImGui::GetDrawData());
        expect_whole_labels(scrolled, {"Concede..."});
        const DrawnText* hint = find_text(scrolled, "Ctrl +/-: text size.");
        ASSERT_NE(hint, nullptr);
        EXPECT_LE(hint->max.y, hint->clip.w);
    }
}

TEST_P(RulerLayout, GameOverKeepsItsButtonsOnTheScreen) {
    link.game.outcome = Outcome::victory;
    for (const Window& w : Windows) {
        for (const float scale : {SmallestTextScale, fitting_text_scale(w.width, w.height)}) {
            SCOPED_TRACE(std::string(w.screen) + " at " + std::to_string(scale));
            const auto texts = settled(w.width, w.height, std::max(scale, SmallestTextScale));
            const ImGuiWindow* o = ImGui::FindWindowByName("##outcome");
            ASSERT_TRUE(o && o->Active);
            EXPECT_TRUE(ImRect(0, 0, w.width, w.height).Contains(rect_of(*o)));
            expect_no_cut_text({"##outcome"}, texts);
            for (const char* button : {"Back to lobby", "Keep looking"}) {
                const DrawnText* t = find_exact(texts, button);
                ASSERT_NE(t, nullptr) << button;
                EXPECT_LE(t->max.y, std::min(t->clip.w, w.height)) << button << " is below the edge";
            }
            EXPECT_NE(find_text(texts, "Richest hero"), nullptr);
        }
    }
}

// Names of 24 bytes (the most a server lets through) of the widest letter,
// differing only in the last: each row shows its whole name, in the heroes
// table and in the game-over table, whether the bounty titles beside them are
// mostly empty or long, so no two rows read alike.
TEST_P(RulerLayout, LongNamesStayWholeAndApart) {
    World& w = link.game;
    w.heroes.clear();
    w.board = BountyBoard{};
    w.board.post(0, 1, 2, "Clear the Goblin warren of the Blackthorn Hills", 12000, false, 0);
    std::vector<std::string> names;
    for (int i = 0; i < 2; ++i) {
        names.push_back(std::string(23, 'W') + static_cast<char>('1' + i));
        Hero h = make_hero(i + 1, names.back(), Point{1000 * i, 0});
        w.heroes.push_back(h);
    }
    // Game over: the heroes table under the game-over window, both drawn.
    w.outcome = Outcome::defeat;
    view.panels.use(ruler_panel::Heroes);
    for (const bool long_titles : {false, true}) {
        for (Hero& h : w.heroes) h.bounty = long_titles ? 1 : 0;
        for (const Window& win : Windows) {
            for (const float scale : {SmallestTextScale, fitting_text_scale(win.width, win.height)}) {
                SCOPED_TRACE(std::string(win.screen) + " at " + std::to_string(scale) +
                             (long_titles ? ", long titles" : ", no titles"));
                const auto texts = settled(win.width, win.height, std::max(scale, SmallestTextScale));
                for (const std::string& name : names) {
                    // Once in the heroes table, and once more in the game-over table.
                    int seen = 0;
                    for (const DrawnText& t : texts)
                        for (size_t at = t.text.find(name); at != std::string::npos; at = t.text.find(name, at + 1))
                            ++seen;
                    EXPECT_EQ(seen, 2) << name;
                }
            }
        }
    }
}

// The own hero's figure on the screen as the frame's camera shows it: feet to
// the top of the head, half a tile either side.
ImRect own_hero_on_screen(WorldViewProbe& view) {
    const glm::mat4 vp = view.view_projection();
    const glm::vec3 feet = view.hero_position(view.my_hero());
    const glm::vec3 look = feet - view.camera_eye();
    const glm::vec3 side = 0.5f * glm::normalize(glm::vec3(-look.z, 0.0f, look.x));
    ImRect r(FLT_MAX, FLT_MAX, -FLT_MAX, -FLT_MAX);
    for (const float up : {0.0f, 1.9f})
        for (const float across : {-1.0f, 1.0f}) {
            const glm::vec4 c = vp * glm::vec4(feet + glm::vec3(0.0f, up, 0.0f) + across * side, 1.0f);
            const ImVec2 p((c.x / c.w + 1.0f) * 0.5f * view.view_w, (c.y / c.w + 1.0f) * 0.5f * view.view_h);
            r.Add(p);
        }
    return r;
}

// The own hero stands on the screen and under no panel (title bars included).
void expect_hero_in_sight(WorldViewProbe& view, const std::vector<const char*>& panels) {
    const ImRect hero = own_hero_on_screen(view);
    EXPECT_TRUE(ImRect(0, 0, view.view_w, view.view_h).Contains(hero)) << "the own hero leaves the screen";
    for (const char* id : panels)
        EXPECT_FALSE(rect_of(*ImGui::FindWindowByName(id)).Overlaps(hero)) << id << " covers the own hero";
}

class HeroLayout : public HeroViewTest, public ::testing::WithParamInterface<FaceSet> {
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
        // The objective panel at its tallest: paused and out of reach.
        link.waiting = true;
        link.status = "connection lost; reconnecting (attempt 12)...";
    }
    void TearDown() override {
        restore_text_state();
        HeroViewTest::TearDown();
    }
};

// Every row of the table with each panel in turn in use, the hero dead: the
// banner's two lines lie clear of every panel too; the own hero lies under
// none, and the lines on the link are in sight whatever is folded.
TEST_P(HeroLayout, PanelsKeepApartAndOffTheDeathBanner) {
    make_view(scratch_dir("absent"));
    const std::vector<PanelSpec> specs = hero_panel_specs();
    const std::vector<const char*> panels = ids_of(specs);
    for (const Layout& l : layouts()) {
        for (size_t k = 0; k < specs.size(); ++k) {
            SCOPED_TRACE(describe(l) + ", " + specs[k].folded + " in use");
            use_scale(GetParam(), l.window.width, l.window.height, l.scale);
            view->panels.use(k);
            // The panels take their places from the last frame's heights and widths.
            for (int i = 0; i < 3; ++i) hud_frame();
            settled_hud();
            const auto texts = drawn_texts(ImGui::GetDrawData());
            expect_readable();
            expect_deck(view->panels, specs, l.window.width, l.window.height, texts, true);
            expect_no_cut_text(panels, texts);
            // Taller than its room, the rest of the panel in use is a scroll away.
            const bool all_shown = !ImGui::FindWindowByName(specs[k].id)->ScrollbarY;
            switch (k) {
            case hero_panel::Hero:
                if (all_shown) expect_whole_labels(texts, {"Leave bounty"});
                break;
            case hero_panel::Bounties: expect_whole_labels(texts, {"Sign on"}); break;
            case hero_panel::Objective:
                EXPECT_NE(find_exact(texts, "Slay the Ashen Wyrm"), nullptr) << "the objective's title is cut";
                break;
            case hero_panel::Controls:
                if (all_shown) expect_whole_labels(texts, {"Leave game", "Hide help (H)"});
                break;
            case hero_panel::Chronicle:
                EXPECT_NE(find_text(texts, "Hero 79 signs on to clear the Goblin warren."), nullptr);
                break;
            }
            expect_hero_in_sight(*view, panels);
            expect_in_sight(texts, "Paused: waiting for the ruler to (re)join.");
            expect_in_sight(texts, "Connection: connection lost; reconnecting (attempt 12)...");
            // The banner's two lines lie clear of every panel.
            for (const char* line : {"You have fallen", "Back on your feet at the palace in 11 s"}) {
                const DrawnText* t = find_exact(texts, line);
                ASSERT_NE(t, nullptr) << line;
                for (const char* id : panels) {
                    EXPECT_FALSE(rect_of(*ImGui::FindWindowByName(id)).Overlaps(ImRect(t->min, t->max)))
                        << id << " covers \"" << line << "\"";
                }
            }
        }
    }
}

// However near, low or high the player turns the camera, the own hero, alive
// or fallen, lies under no panel in any row of the table, whichever panel is in
// use: the nearer the camera, the more room the figure takes.
TEST_P(HeroLayout, TheOwnHeroIsUnderNoPanelFromAnyCamera) {
    make_view(scratch_dir("absent"));
    const std::vector<PanelSpec> specs = hero_panel_specs();
    const std::vector<const char*> panels = ids_of(specs);
    struct Camera {
        float distance, pitch;
    };
    // As near as the wheel brings it, at the drag's lowest and highest: there the figure is
    // largest, and farther ones (the camera a hero starts with among them) it holds as well.
    const Camera cameras[] = {{4.0f, 0.08f}, {4.0f, 1.35f}};
    for (const Layout& l : layouts()) {
        use_scale(GetParam(), l.window.width, l.window.height, l.scale);
        for (size_t k = 0; k < specs.size(); ++k) {
            view->panels.use(k);
            for (const Camera& c : cameras) {
                for (const bool dead : {false, true}) {
                    SCOPED_TRACE(describe(l) + ", " + specs[k].folded + " in use, camera at " +
                                 std::to_string(c.distance) + " pitch " + std::to_string(c.pitch) +
                                 (dead ? ", fallen" : ""));
                    link.game.heroes[0].state = dead ? HeroState::dead : HeroState::idle;
                    view->distance = c.distance;
                    view->pitch = c.pitch;
                    for (int i = 0; i < 3; ++i) hud_frame();
                    settled_hud();
                    expect_hero_in_sight(*view, panels);
                }
            }
        }
    }
}

// At the text size a window gets by default, on 1280x720 and larger screens,
// every panel is open (whole, or scrolling), whichever is in use, for a hero
// that has just joined and one on a bounty with a long name; the server silent.
TEST_P(HeroLayout, AtTheDefaultSizeEveryPanelIsOpen) {
    make_view(scratch_dir("absent"));
    const std::vector<PanelSpec> specs = hero_panel_specs();
    Hero& me = link.game.heroes[0];
    me.state = HeroState::idle;
    for (const bool fresh : {true, false}) {
        me.bounty = fresh ? 0 : 2;
        me.name = fresh ? "Tester" : LongName;
        // The client's window on each screen of 1280x720 or more (in screen units
        // at its content scale), at the text size it gets without Ctrl +.
        const struct {
            float width, height, content_scale;
            const char* screen;
        } screens[] = {
            {1126, 633, 1.0f, "1280x720"},
            {1201, 675, 1.0f, "1366x768"},
            {1408, 792, 1.0f, "1600x900"},
            {1600, 900, 1.0f, "1920x1080"},
            {1689, 950, 1.5f, "1920x1080 at 150 %"},
            {2252, 1267, 1.5f, "2560x1440 at 150 %"},
            {2252, 1267, 2.0f, "2560x1440 at 200 %"},
        };
        for (const auto& w : screens) {
            const float scale = wanted_text_scale(w.content_scale, w.width, w.height, 1.0f);
            for (size_t k = 0; k < specs.size(); ++k) {
                SCOPED_TRACE(std::string(w.screen) + ", " + specs[k].folded + " in use, " +
                             (fresh ? "just joined" : "on a bounty"));
                use_scale(GetParam(), w.width, w.height, scale);
                view->panels.use(k);
                for (int i = 0; i < 3; ++i) hud_frame();
                settled_hud();
                for (size_t i = 0; i < specs.size(); ++i)
                    EXPECT_NE(view->panels.place(i).form, PanelForm::bar) << specs[i].id << " is folded";
                expect_hero_in_sight(*view, ids_of(specs));
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Faces, RulerLayout, ::testing::ValuesIn(face_sets()), face_set_name);
INSTANTIATE_TEST_SUITE_P(Faces, HeroLayout, ::testing::ValuesIn(face_sets()), face_set_name);

}  // namespace
}  // namespace vh::client::testing
