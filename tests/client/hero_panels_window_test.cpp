// The hero's panels drawn by a real hero view: the texts they show for a
// world, the buttons that reach the hero's commands, the help toggle, the
// pause and connection notices, and the labels over the scene.

#include "client/hero_fixture.h"
#include "client/drawn_text.h"
#include "client/face_sets.h"

#include <algorithm>
#include <cfloat>
#include <filesystem>
#include <string>
#include <vector>

#include "client/options.h"

#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>

namespace vh::client::testing {
namespace {

class HeroPanels : public HeroViewTest {
protected:
    void SetUp() override {
        HeroViewTest::SetUp();
        if (HasFatalFailure())
            return;
        World& w = link.game;
        w.heroes[0].gold = 80;
        w.heroes[0].gear = 0;
        Site raiders = make_site(5, SiteKind::group, "Goblin warren raiders", Point{10000, 10000}, 2);
        w.sites.push_back(raiders);
        w.board.post(0, 0, 1, "Slay the Ashen Wyrm", 900, true, 0);
        w.board.post(0, 0, 5, "Slay the raiders", 120, false, 0);
        w.board.post(0, 0, 5, "Cancelled one", 50, false, 0);
        w.board.post(0, 0, 77, "Target gone", 70, false, 0);
        w.board.bounties[2].status = BountyStatus::cancelled;
        for (int i = 0; i <= 60; ++i)
            w.log.push_back(LogEntry{i * 20, "event " + std::to_string(1000 + i)});
    }
    static bool has(const std::string& text, const char* part) { return text.find(part) != std::string::npos; }
    // The buttons are there, but pressing them sends nothing.
    void press_sign_on_and_buy_gear_to_no_effect() {
        ImVec2 at;
        ASSERT_TRUE(find_item("##bounties", {std::string("bounties"), 1}, "Sign on", at, 0.9f));
        click(at);
        ASSERT_TRUE(find_item("##hero", {}, "Buy gear 1  (80 gold)", at, 0.5f));
        click(at);
        EXPECT_TRUE(link.commands.sign_ons.empty());
        EXPECT_EQ(link.commands.purchases, 0);
    }
};

TEST_F(HeroPanels, ShowTheHeroTheObjectiveTheBoardAndTheChronicle) {
    make_view(scratch_dir("absent"));
    const std::string text = settled_hud();
    for (const char* part : {"Tester", "Gold", "Gear", "Doing", "Idle", "Buy gear 1  (80 gold)", "Your bounty",
                             "None yet. Pick one from the bounty board.", "Slay the Ashen Wyrm",
                             "Wakes in 2:30:00     Time 0:00:00     Treasury 500", "Controls", "WASD",
                             "Attack what's in reach", "Ctrl + / -", "You heal in town.", "Hide help (H)",
                             "Leave game", "Bounty board", "Slay the raiders",
                             "E 90 tiles  -  0 on it  -  hp 3000", "NE 14 tiles  -  0 on it  -  hp 50", "Sign on",
                             "Rewards are split: one third evenly among everyone who helped, two thirds by damage dealt.",
                             "Chronicle", "event 1060"}) {
        EXPECT_TRUE(has(text, part)) << "missing: " << part << "\n" << text;
    }
    for (const char* part : {"Cancelled one", "Target gone", "Gear is sold in town.", "No bounties posted",
                             "Paused:", "Connection:", "event 1000"}) {
        EXPECT_FALSE(has(text, part)) << "unexpected: " << part;
    }
}

TEST_F(HeroPanels, ButtonsReachTheHerosCommands) {
    make_view(scratch_dir("absent"));
    settled_hud();
    EXPECT_TRUE(click_item("##bounties", {std::string("bounties"), 1}, "Sign on", 0.9f));
    EXPECT_EQ(link.commands.sign_ons, std::vector<int32_t>{1});
    EXPECT_TRUE(click_item("##hero", {}, "Buy gear 1  (80 gold)"));
    EXPECT_EQ(link.commands.purchases, 1);

    // Signed on to the raiders: the hero panel shows the bounty, the board a Leave button.
    Hero& me = link.game.heroes[0];
    me.bounty = 2;
    link.game.board.sign_on(2, 1);
    link.game.board.add_damage(2, 1, 42);
    const std::string text = settled_hud();
    for (const char* part : {"120 gold", "   NE, 14 tiles", "Your contribution: 42", "Leave bounty",
                             "NE 14 tiles  -  1 on it  -  hp 50"})
        EXPECT_TRUE(has(text, part)) << "missing: " << part << "\n" << text;
    EXPECT_TRUE(click_item("##bounties", {std::string("bounties"), 2}, "Leave", 0.9f));
    EXPECT_EQ(link.commands.leaves, 1);
    EXPECT_TRUE(click_item("##hero", {}, "Leave bounty"));
    EXPECT_EQ(link.commands.leaves, 2);

    EXPECT_FALSE(view->leaving());
    EXPECT_TRUE(click_item("##controls", {}, "Leave game", 0.75f));
    EXPECT_TRUE(view->leaving());
}

TEST_F(HeroPanels, ADeadHeroCannotSignOnOrBuy) {
    Hero& me = link.game.heroes[0];
    me.state = HeroState::dead;
    me.respawn_at = 400;
    make_view(scratch_dir("absent"));
    const std::string text = settled_hud();
    EXPECT_TRUE(has(text, "Dead"));
    press_sign_on_and_buy_gear_to_no_effect();
    // The banners go under the panels, on the background list.
    EXPECT_GT(ImGui::GetBackgroundDrawList()->VtxBuffer.Size, 0);
}

// A hero dead when the game ends is told it has fallen, and promised nothing:
// no respawn comes, so no countdown stands frozen under the banner.
TEST_F(HeroPanels, TheEndStateBannerPromisesNoRespawn) {
    Hero& me = link.game.heroes[0];
    me.state = HeroState::dead;
    me.respawn_at = 200;
    make_view(scratch_dir("absent"));
    for (const Outcome outcome : {Outcome::running, Outcome::victory, Outcome::defeat, Outcome::conceded}) {
        SCOPED_TRACE(static_cast<int>(outcome));
        link.game.outcome = outcome;
        view->outcome_dismissed = true; // looking at the finished game
        settled_hud();
        const std::vector<DrawnText> drawn = drawn_texts(ImGui::GetDrawData());
        EXPECT_NE(find_exact(drawn, "You have fallen"), nullptr);
        const bool running = outcome == Outcome::running;
        EXPECT_EQ(find_exact(drawn, "Back on your feet at the palace in 11 s") != nullptr, running);
        EXPECT_EQ(find_text(drawn, "Back on your feet") != nullptr, running);
    }
}

// A bounty that is done (completed, cancelled) is the hero's no more, though
// the hero's record still holds it: for good when a victory ends the game on
// the objective's completion. After a defeat the beast has no waking to count down to.
TEST_F(HeroPanels, AfterTheGameNoFinishedBountyAndNoCountdown) {
    Hero& me = link.game.heroes[0];
    me.bounty = 1; // the objective's bounty
    link.game.board.sign_on(1, 1);
    make_view(scratch_dir("absent"));
    std::string text = settled_hud();
    EXPECT_TRUE(has(text, "Leave bounty"));
    EXPECT_TRUE(has(text, "Wakes in 2:30:00"));
    for (const BountyStatus status : {BountyStatus::completed, BountyStatus::cancelled}) {
        link.game.board.bounties[0].status = status;
        link.game.outcome = status == BountyStatus::completed ? Outcome::victory : Outcome::defeat;
        view->outcome_dismissed = true;
        text = settled_hud();
        EXPECT_TRUE(has(text, "None yet. Pick one from the bounty board.")) << text;
        EXPECT_FALSE(has(text, "Leave bounty")) << text;
        EXPECT_FALSE(has(text, "Wakes in")) << text;
    }
}

TEST_F(HeroPanels, OnceTheGameIsOverNothingCanBeSignedOnOrBought) {
    link.game.outcome = Outcome::victory;
    make_view(scratch_dir("absent"));
    settled_hud();
    press_sign_on_and_buy_gear_to_no_effect();
}

TEST_F(HeroPanels, ConnectionLineWrapsInsideTheObjectivePanel) {
    link.status = "the server said: this game already has a ruler, and it is not you";
    make_view(scratch_dir("absent"));
    settled_hud();
    const std::vector<DrawnText> drawn = drawn_texts(ImGui::GetDrawData());
    const DrawnText* shown = find_text(drawn, "Connection: " + link.status);
    ASSERT_NE(shown, nullptr);
    const ImGuiWindow* panel = ImGui::FindWindowByName("##objective");
    ASSERT_NE(panel, nullptr);
    EXPECT_LE(shown->max.x, panel->InnerClipRect.Max.x + 0.5f);
    EXPECT_GE(shown->min.x, panel->InnerClipRect.Min.x - 0.5f);
}

TEST_F(HeroPanels, RemoteTextIsDrawnAsTyped) {
    World& w = link.game;
    w.heroes[0].name = "##Tester %s###";
    w.heroes.push_back(make_hero(2, "\xc3\x85sa ###x %d%%", Point{0, 8000}));
    w.sites[1].name = "%n raiders ##1";
    w.sites[1].pos = Point{0, 10000};  // straight ahead: labelled
    w.board.bounties[1].title = "Slay ##the %s raiders###";
    w.log.push_back(LogEntry{1300, "##Tester %s### signs on to 'Slay ##the %s raiders###'."});
    make_view(scratch_dir("absent"));
    settled_hud();
    const std::vector<DrawnText> drawn = drawn_texts(ImGui::GetDrawData());
    for (const char* text : {"##Tester %s###", "\xc3\x85sa ###x %d%%", "%n raiders ##1", "Slay ##the %s raiders###",
                             "##Tester %s### signs on to 'Slay ##the %s raiders###'."})
        EXPECT_NE(find_text(drawn, text), nullptr) << text;
}

TEST_F(HeroPanels, ATownlessHeroAtTheCapAndAnEmptyBoard) {
    Hero& me = link.game.heroes[0];
    me.pos = Point{30000, 0};
    link.game.board.bounties.clear();
    make_view(scratch_dir("absent"));
    std::string text = settled_hud();
    EXPECT_TRUE(has(text, "Gear is sold in town.")) << text;
    EXPECT_TRUE(has(text, "No bounties posted right now.")) << text;
    me.gear = 2;
    text = settled_hud();
    EXPECT_TRUE(has(text, "The smithy can't make better gear yet (cap 2).")) << text;
    EXPECT_FALSE(has(text, "Buy gear"));
}

TEST_F(HeroPanels, BeforeTheOwnHeroArrivesTheDefaultHeroIsShown) {
    link.me = 99;
    make_view(scratch_dir("absent"));
    const std::string text = settled_hud();
    for (const char* part : {"Idle", "Buy gear 1  (80 gold)", "None yet. Pick one from the bounty board.",
                             "E 90 tiles  -  0 on it  -  hp 3000"})
        EXPECT_TRUE(has(text, part)) << "missing: " << part << "\n" << text;
    EXPECT_FALSE(has(text, "Tester"));
    EXPECT_FALSE(has(text, "Gear is sold in town."));
}

TEST_F(HeroPanels, PauseAndConnectionNoticesAndTheHelpToggle) {
    link.waiting = true;
    link.status = "Connection lost; reconnecting (attempt 2 of 20)";
    make_view(scratch_dir("absent"));
    std::string text = settled_hud();
    EXPECT_TRUE(has(text, "Paused: waiting for the ruler to (re)join.")) << text;
    EXPECT_TRUE(has(text, "Connection: Connection lost; reconnecting (attempt 2 of 20)")) << text;

    // H hides the help; held down it toggles once.
    ImGui::GetIO().KeysDown[GLFW_KEY_H] = true;
    hud_frame();
    hud_frame();
    ImGui::GetIO().KeysDown[GLFW_KEY_H] = false;
    text = settled_hud();
    EXPECT_FALSE(view->show_help);
    EXPECT_FALSE(has(text, "WASD"));
    EXPECT_TRUE(has(text, "Help (H)"));
    EXPECT_TRUE(click_item("##controls", {}, "Help (H)", 0.25f));
    EXPECT_TRUE(view->show_help);
}

// The help rows' keys (bold, gold) and actions (plain text) are read back from
// the glyphs the controls panel queued: on every row the action begins right
// of the key's last glyph, and no action runs past the panel's edge, whatever
// the faces and the text size.
TEST_F(HeroPanels, ControlKeysNeverRunIntoTheirActions) {
    struct Case {
        std::string what;
        std::filesystem::path faces;  // empty: Dear ImGui's built-in face
        float scale;
    };
    std::vector<Case> cases = {{"built-in face", {}, 1.0f}};
    for (const FaceSet& set : face_sets()) {
        expect_faces(set);
        cases.push_back({set.name, set.dir, 1.0f});
        cases.push_back({set.name + ", large", set.dir, 1.5f});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        view.reset();
        ImGuiIO& io = ImGui::GetIO();
        if (!c.faces.empty()) {
            text_scale = c.scale;
            build_fonts(c.faces, c.scale);
            ASSERT_NE(fonts().bold, nullptr);
            unsigned char* pixels = nullptr;
            int w = 0, h = 0;
            io.Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);
        }
        make_view(scratch_dir("absent"));
        settled_hud();

        ImGuiWindow* window = ImGui::FindWindowByName("##controls");
        ASSERT_NE(window, nullptr);
        const ImU32 key_colour = ImGui::ColorConvertFloat4ToU32(ImVec4(0.86f, 0.70f, 0.36f, 1.0f));
        const ImU32 action_colour = ImGui::ColorConvertFloat4ToU32(ImGui::GetStyle().Colors[ImGuiCol_Text]);
        // Glyphs are quads of four vertices of one colour.
        struct Quad {
            float x0, x1, y0, y1;
        };
        std::vector<Quad> keys, actions;
        const ImVector<ImDrawVert>& vtx = window->DrawList->VtxBuffer;
        for (int i = 0; i + 3 < vtx.Size; ++i) {
            const ImU32 col = vtx[i].col;
            if (col != key_colour && col != action_colour)
                continue;
            if (vtx[i + 1].col != col || vtx[i + 2].col != col || vtx[i + 3].col != col)
                continue;
            // A glyph: corners top-left, top-right, bottom-right, bottom-left.
            if (vtx[i].pos.y != vtx[i + 1].pos.y || vtx[i + 1].pos.x != vtx[i + 2].pos.x ||
                vtx[i + 2].pos.y != vtx[i + 3].pos.y || vtx[i + 3].pos.x != vtx[i].pos.x)
                continue;
            Quad q{vtx[i].pos.x, vtx[i].pos.x, vtx[i].pos.y, vtx[i].pos.y};
            for (int k = 1; k < 4; ++k) {
                q.x0 = std::min(q.x0, vtx[i + k].pos.x);
                q.x1 = std::max(q.x1, vtx[i + k].pos.x);
                q.y0 = std::min(q.y0, vtx[i + k].pos.y);
                q.y1 = std::max(q.y1, vtx[i + k].pos.y);
            }
            (col == key_colour ? keys : actions).push_back(q);
            i += 3;
        }
        int rows = 0;
        for (const Quad& key : keys) {
            // The row's key text ends at the rightmost gold glyph sharing its line.
            float key_right = key.x1;
            for (const Quad& other : keys)
                if (other.y0 < key.y1 && other.y1 > key.y0)
                    key_right = std::max(key_right, other.x1);
            if (key.x1 != key_right)
                continue;  // each row once, at its last key glyph
            float action_left = FLT_MAX;
            for (const Quad& action : actions) {
                const float middle = (action.y0 + action.y1) / 2.0f;
                if (middle >= key.y0 && middle <= key.y1)
                    action_left = std::min(action_left, action.x0);
            }
            if (action_left == FLT_MAX)
                continue;  // the heading: no action beside it
            ++rows;
            EXPECT_GT(action_left, key_right) << "an action overlaps its key on the row at y " << key.y0;
        }
        EXPECT_EQ(rows, 5);
        for (const Quad& action : actions)
            EXPECT_LE(action.x1, window->InnerClipRect.Max.x + 0.5f) << "an action glyph is cut off by the panel's edge";

        text_scale = 0.0f;
        fonts() = FontSet{};
    }
}

TEST_F(HeroPanels, LabelsNameNearDiscoveredSitesOnly) {
    // The raiders stand 10 units north of the hero: straight ahead of the camera at yaw 0.
    link.game.sites[1].pos = Point{0, 10000};
    make_view(scratch_dir("absent"));
    settled_hud();
    const int with_label = ImGui::GetBackgroundDrawList()->VtxBuffer.Size;
    EXPECT_GT(with_label, 0);
    link.game.sites[1].discovered = false;
    settled_hud();
    EXPECT_EQ(ImGui::GetBackgroundDrawList()->VtxBuffer.Size, 0);
}

}  // namespace
}  // namespace vh::client::testing
