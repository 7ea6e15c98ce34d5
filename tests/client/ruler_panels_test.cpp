// The ruler's panels driven through real Dear ImGui frames: which buttons act,
// which stay disabled, and what reaches the ruler's commands.

#include <algorithm>
#include <cfloat>

#include <GLFW/glfw3.h>
#include <gtest/gtest.h>

#include "client/game_time.h"
#include "client/drawn_text.h"
#include "client/options.h"
#include "outcome_titles.h"
#include "ruler_fixture.h"

namespace vh::client {
namespace {

using testing::make_site;
using testing::outcome_titles_cases;
using testing::OutcomeTitlesCase;
using testing::RulerFrames;

class Panels : public RulerFrames {
protected:
    void SetUp() override {
        RulerFrames::SetUp();
        Site beast = make_site(1, SiteKind::beast, {0, 110000});
        beast.name = "the Ashen Wyrm";
        link.game.sites.push_back(beast);
        link.game.sites.push_back(make_site(2, SiteKind::lair, {20000, 0}, 2));
        link.game.objective = 1;
    }
    Site& site(int32_t id) { return *link.game.find_site(id); }
    void open_bounty(int32_t id, int32_t target, int64_t reward) {
        Bounty b;
        b.id = id;
        b.target = target;
        b.title = "Bounty " + std::to_string(id);
        b.reward = reward;
        link.game.board.bounties.push_back(b);
    }
};

TEST_F(Panels, PostButtonNeedsTheRewardInTheTreasury) {
    link.game.kingdom.treasury = 99;
    view.selected = 2;
    settle();
    ASSERT_TRUE(click_item("##bounties", {}, "Post 'Clear' bounty"));
    EXPECT_TRUE(link.commands.posts.empty()); // 100 is more than 99
    view.reward = 99;
    ASSERT_TRUE(click_item("##bounties", {}, "Post 'Clear' bounty"));
    ASSERT_EQ(link.commands.posts.size(), 1u);
    EXPECT_EQ(link.commands.posts[0].reward, 99);
    EXPECT_EQ(view.selected, 2); // the target stays selected
}

// Past the open bound the server refuses a post: the ruler is told why, and the button
// stays off, right at the bound and not one before it, and only until a bounty ends.
// Settled bounties never count.
TEST_F(Panels, AFullBoardSaysSoAndPostsNothingUntilABountyEnds) {
    const char* full = "The board is full: at most 128 bounties can be open at once. One must end or be cancelled first.";
    link.game.kingdom.treasury = 1000;
    view.selected = 2;
    int32_t id = 1;
    for (; id <= 1000; ++id) {
        open_bounty(id, 1, 10);
        link.game.board.bounties.back().status = BountyStatus::cancelled;
    }
    while (link.game.board.open_count() < MaxOpenBounties - 1) open_bounty(id++, 1, 10);
    settle();
    ASSERT_TRUE(click_item("##bounties", {}, "Post 'Clear' bounty"));
    ASSERT_EQ(link.commands.posts.size(), 1u); // the last place
    EXPECT_EQ(testing::find_text(testing::drawn_texts(ImGui::GetDrawData()), "The board is full"), nullptr);

    open_bounty(id++, 1, 10);
    settle();
    ASSERT_TRUE(click_item("##bounties", {}, "Post 'Clear' bounty"));
    EXPECT_EQ(link.commands.posts.size(), 1u);
    EXPECT_NE(testing::find_text(testing::drawn_texts(ImGui::GetDrawData()), full), nullptr);

    link.game.board.bounties.back().status = BountyStatus::completed;
    settle();
    ASSERT_TRUE(click_item("##bounties", {}, "Post 'Clear' bounty"));
    EXPECT_EQ(link.commands.posts.size(), 2u);
    EXPECT_EQ(testing::find_text(testing::drawn_texts(ImGui::GetDrawData()), "The board is full"), nullptr);
}

TEST_F(Panels, BountyKindAndObjectiveFollowTheTarget) {
    struct Case {
        SiteKind kind;
        GroupRole role;
        const char* label;
        int32_t bounty_kind;
        bool objective;
    };
    const Case cases[] = {
        {SiteKind::lair, GroupRole::raiders, "Post 'Clear' bounty", 1, false},
        {SiteKind::group, GroupRole::raiders, "Post 'Slay' bounty", 0, false},
        {SiteKind::group, GroupRole::prowler, "Post 'Slay' bounty", 0, false},
        {SiteKind::group, GroupRole::guard, "Post 'Slay' bounty", 0, false},
        {SiteKind::beast, GroupRole::raiders, "Post 'Slay' bounty", 0, true},
    };
    for (const Case& c : cases) {
        Site target = make_site(10, c.kind, {-30000, 0});
        target.role = c.role;
        link.game.sites.push_back(target);
        link.commands.posts.clear();
        view.selected = 10;
        settle();
        ASSERT_TRUE(click_item("##bounties", {}, c.label)) << c.label;
        ASSERT_EQ(link.commands.posts.size(), 1u) << c.label;
        const testing::PostCall& post = link.commands.posts[0];
        EXPECT_EQ(post.kind, c.bounty_kind) << int(c.kind) << " " << int(c.role);
        EXPECT_EQ(post.target, 10);
        EXPECT_EQ(post.reward, 100);
        EXPECT_EQ(post.objective, c.objective) << int(c.kind);
        link.game.sites.pop_back();
    }
}

TEST_F(Panels, RewardStaysWithinOneAndAMillion) {
    view.selected = 2;
    struct Case {
        int32_t typed, kept;
    };
    const Case cases[] = {{0, 1}, {-50, 1}, {1, 1}, {500, 500}, {1000000, 1000000}, {2000000, 1000000}};
    for (const Case& c : cases) {
        view.reward = c.typed;
        frame();
        EXPECT_EQ(view.reward, c.kept) << c.typed;
    }
}

TEST_F(Panels, RewardStepsByTenAndWithCtrlByAHundred) {
    view.selected = 2;
    settle();
    struct Case {
        const char* button;
        float across;
        bool ctrl;
        int32_t before, after;
    };
    const Case cases[] = {
        {"+", 0.40f, false, 100, 110}, {"-", 0.33f, false, 100, 90}, {"+", 0.40f, true, 100, 200},
        {"-", 0.33f, true, 100, 1},    {"-", 0.33f, false, 5, 1},    {"+", 0.40f, true, 999950, 1000000},
    };
    for (const Case& c : cases) {
        view.reward = c.before;
        ImGui::GetIO().KeyCtrl = c.ctrl;
        ASSERT_TRUE(click_item("##bounties", {"Reward"}, c.button, c.across)) << c.button;
        ImGui::GetIO().KeyCtrl = false;
        EXPECT_EQ(view.reward, c.after) << c.button << " from " << c.before << (c.ctrl ? " with Ctrl" : "");
    }
}

TEST_F(Panels, AfterTheGameEndsOnlyCancelAndSpeedStillAct) {
    open_bounty(7, 1, 100);
    link.game.outcome = Outcome::victory;
    view.outcome_dismissed = true; // keeps looking at the finished game
    view.selected = 2;
    settle();
    ASSERT_TRUE(click_item("##bounties", {}, "Post 'Clear' bounty"));
    EXPECT_TRUE(link.commands.posts.empty());
    ASSERT_TRUE(click_item("##bounties", {"open_bounties", 7}, "Cancel", 0.93f));
    EXPECT_EQ(link.commands.cancels, std::vector<int32_t>{7});
    ASSERT_TRUE(click_item("##kingdom", {}, "4x", 0.5f));
    EXPECT_EQ(link.speed_value, 4);
}

TEST_F(Panels, KeysDoNotMoveTheMapWhileTheRewardFieldHasThem) {
    view.selected = 2;
    settle();
    ASSERT_TRUE(click_item("##bounties", {"Reward"}, "", 0.2f));
    frame();
    ASSERT_TRUE(ImGui::GetIO().WantCaptureKeyboard);
    ImGuiIO& io = ImGui::GetIO();
    io.KeysDown[GLFW_KEY_W] = true;
    io.KeysDown[GLFW_KEY_SPACE] = true;
    frame();
    io.KeysDown[GLFW_KEY_W] = false;
    io.KeysDown[GLFW_KEY_SPACE] = false;
    frame();
    EXPECT_EQ(view.cam_y, 0.0f);
    EXPECT_EQ(link.speed_value, 1);
}

TEST_F(Panels, AnOpenBountyOnTheTargetReplacesThePostButton) {
    open_bounty(5, 2, 300);
    view.selected = 2;
    settle();
    ImVec2 at;
    EXPECT_FALSE(find_item("##bounties", {}, "Post 'Clear' bounty", at));
    // A cancelled one does not count.
    link.game.board.bounties[0].status = BountyStatus::cancelled;
    settle();
    EXPECT_TRUE(find_item("##bounties", {}, "Post 'Clear' bounty", at));
}

TEST_F(Panels, SelectionOfAGoneOrDeadTargetIsCleared) {
    view.selected = 99;
    frame();
    EXPECT_EQ(view.selected, 0);
    view.selected = 2;
    frame();
    EXPECT_EQ(view.selected, 2);
    site(2).alive = false;
    frame();
    EXPECT_EQ(view.selected, 0);
}

TEST_F(Panels, CancelActsOnItsOwnBounty) {
    open_bounty(7, 2, 100);
    open_bounty(8, 1, 200);
    link.game.board.bounties[0].participants.push_back({42, 10, false}); // a hero nobody knows
    settle();
    ASSERT_TRUE(click_item("##bounties", {"open_bounties", 8}, "Cancel", 0.93f));
    EXPECT_EQ(link.commands.cancels, std::vector<int32_t>{8});
}

TEST_F(Panels, BuildButtonsFollowCostCapAndGameState) {
    struct Case {
        const char* row;
        int32_t kind;
        int64_t treasury;
        Outcome outcome;
        bool at_cap;
        bool builds;
    };
    const Rules rules;
    const Case cases[] = {
        {"Market", 0, 1000, Outcome::running, false, true},
        {"Guild", 3, 1000, Outcome::running, false, true},
        {"Walls", 2, rules.walls_cost - 1, Outcome::running, false, false}, // cannot afford it
        {"Walls", 2, rules.walls_cost, Outcome::running, false, true},
        {"Market", 0, 100000, Outcome::running, true, false},               // "max"
        {"Smithy", 1, 100000, Outcome::victory, false, false},              // the game is over
    };
    for (const Case& c : cases) {
        link.game.kingdom = Kingdom{};
        link.game.kingdom.treasury = c.treasury;
        if (c.at_cap) link.game.kingdom.markets = rules.max_markets;
        link.game.outcome = c.outcome;
        link.commands.builds.clear();
        settle();
        ASSERT_TRUE(click_item("##kingdom", {"build", c.row}, "Build", 0.9f)) << c.row;
        EXPECT_EQ(link.commands.builds.size(), c.builds ? 1u : 0u) << c.row << " " << c.treasury;
        if (c.builds) {
            EXPECT_EQ(link.commands.builds[0], c.kind);
        }
    }
}

TEST_F(Panels, SpeedButtonsOnlyForALocalGame) {
    settle();
    ASSERT_TRUE(click_item("##kingdom", {}, "16x", 0.68f));
    EXPECT_EQ(link.speed_value, 16);
    ASSERT_TRUE(click_item("##kingdom", {}, "Pause", 0.12f));
    EXPECT_EQ(link.speed_value, 0);
    link.local = false;
    settle();
    ImVec2 at;
    EXPECT_FALSE(find_item("##kingdom", {}, "16x", at, 0.68f));
}

TEST_F(Panels, AutopilotCheckBoxSwitchesTheLink) {
    settle();
    ASSERT_TRUE(click_item("##kingdom", {}, "Autopilot (scripted ruler)", 0.1f));
    EXPECT_TRUE(link.autopilot_on);
    ASSERT_TRUE(click_item("##kingdom", {}, "Autopilot (scripted ruler)", 0.1f));
    EXPECT_FALSE(link.autopilot_on);
}

TEST_F(Panels, ConcedingAsksFirst) {
    settle();
    ASSERT_TRUE(click_item("##kingdom", {}, "Concede..."));
    frame();
    ASSERT_TRUE(click_item("Concede?", {}, "Keep playing", 0.4f));
    EXPECT_EQ(link.commands.concessions, 0);
    ASSERT_TRUE(click_item("##kingdom", {}, "Concede..."));
    frame();
    ASSERT_TRUE(click_item("Concede?", {}, "Concede", 0.12f));
    EXPECT_EQ(link.commands.concessions, 1);
}

// The question wears the look of every other window: no stock title bar, the
// gold title, and the gold frame with its corner diamonds reaching past the edges.
TEST_F(Panels, TheConcedeQuestionIsFramedLikeEveryWindow) {
    ImGui::GetStyle().AntiAliasedFill = false; // exact tips, without the anti-aliasing fringe
    settle();
    ASSERT_TRUE(click_item("##kingdom", {}, "Concede..."));
    frame();
    frame();
    ImGuiWindow* popup = ImGui::FindWindowByName("Concede?");
    ASSERT_TRUE(popup && popup->Active);
    EXPECT_TRUE(popup->Flags & ImGuiWindowFlags_NoTitleBar);
    const ImU32 opaque_gold = ImGui::ColorConvertFloat4ToU32(ImVec4(0.86f, 0.70f, 0.36f, 1));
    ImVec2 lo(FLT_MAX, FLT_MAX), hi(-FLT_MAX, -FLT_MAX);
    int gold_vertices = 0;
    for (const ImDrawVert& v : popup->DrawList->VtxBuffer) {
        if (v.col != opaque_gold) continue;
        ++gold_vertices;
        lo = ImVec2(std::min(lo.x, v.pos.x), std::min(lo.y, v.pos.y));
        hi = ImVec2(std::max(hi.x, v.pos.x), std::max(hi.y, v.pos.y));
    }
    ASSERT_GT(gold_vertices, 0) << "no gold frame";
    EXPECT_FLOAT_EQ(lo.x, popup->Pos.x - 4.5f);
    EXPECT_FLOAT_EQ(lo.y, popup->Pos.y - 4.5f);
    EXPECT_FLOAT_EQ(hi.x, popup->Pos.x + popup->Size.x + 4.5f);
    EXPECT_FLOAT_EQ(hi.y, popup->Pos.y + popup->Size.y + 4.5f);
    // Centred on the screen, as the other questions are.
    EXPECT_NEAR(popup->Pos.x + popup->Size.x / 2, width / 2, 1.0f);
    EXPECT_NEAR(popup->Pos.y + popup->Size.y / 2, height / 2, 1.0f);
    bool titled = false;
    for (const testing::DrawnText& t : testing::drawn_texts(ImGui::GetDrawData()))
        titled |= t.text == "Concede?" && t.colour == opaque_gold;
    EXPECT_TRUE(titled) << "the title in gold";
}

TEST_F(Panels, NoConcedingOnceTheGameIsOver) {
    link.game.outcome = Outcome::defeat;
    settle();
    ASSERT_TRUE(click_item("##kingdom", {}, "Concede..."));
    frame();
    ImGuiWindow* popup = ImGui::FindWindowByName("Concede?");
    EXPECT_TRUE(popup == nullptr || !popup->Active);
}

// The game may end while the ruler ponders (the palace falls, the server
// concedes): the question goes, and the outcome window answers the mouse.
TEST_F(Panels, TheConcedeQuestionGoesWhenTheGameEndsUnderIt) {
    settle();
    ASSERT_TRUE(click_item("##kingdom", {}, "Concede..."));
    frame();
    ASSERT_TRUE(ImGui::FindWindowByName("Concede?")->Active);
    link.game.outcome = Outcome::defeat;
    settle();
    ImGuiWindow* popup = ImGui::FindWindowByName("Concede?");
    EXPECT_TRUE(popup == nullptr || !popup->Active);
    ASSERT_TRUE(click_item("##outcome", {}, "Keep looking", 0.75f));
    EXPECT_TRUE(view.outcome_dismissed);
    EXPECT_EQ(link.commands.concessions, 0);
}

// While the connection is lost no command can reach the game: Build, Post,
// Cancel and Concede... wait, disabled, and both panels say why; once the
// connection is back they act again. Every state the link reports counts:
// reconnecting, and given up.
TEST_F(Panels, CommandsWaitForTheConnectionAndSaySo) {
    const char* const why = "Commands wait until the connection is back.";
    open_bounty(7, 1, 100);
    view.selected = 2;
    link.local = false;
    for (const char* status : {"connection lost; reconnecting (attempt 3)...", "the server said: this game is over",
                               "the connection failed", ""}) {
        SCOPED_TRACE(status);
        const bool reachable = std::string(status).empty();
        link.status = status;
        link.commands = testing::RecordingRuler{};
        settle();
        int said = 0;
        for (const testing::DrawnText& t : testing::drawn_texts(ImGui::GetDrawData()))
            if (t.text.find(testing::without_spaces(why)) != std::string::npos) ++said;
        EXPECT_EQ(said, reachable ? 0 : 2) << "in the kingdom panel and on the bounty board";
        ASSERT_TRUE(click_item("##kingdom", {"build", "Market"}, "Build", 0.9f));
        ASSERT_TRUE(click_item("##bounties", {}, "Post 'Clear' bounty"));
        ASSERT_TRUE(click_item("##bounties", {"open_bounties", 7}, "Cancel", 0.93f));
        ASSERT_TRUE(click_item("##kingdom", {}, "Concede..."));
        frame();
        ImGuiWindow* popup = ImGui::FindWindowByName("Concede?");
        const bool asked = popup && popup->Active;
        if (asked) {
            ASSERT_TRUE(click_item("Concede?", {}, "Concede", 0.12f));
        }
        EXPECT_EQ(link.commands.builds.size(), reachable ? 1u : 0u);
        EXPECT_EQ(link.commands.posts.size(), reachable ? 1u : 0u);
        EXPECT_EQ(link.commands.cancels.size(), reachable ? 1u : 0u);
        EXPECT_EQ(asked, reachable);
        EXPECT_EQ(link.commands.concessions, reachable ? 1 : 0);
    }
}

// A connection lost while the ruler ponders conceding: the question goes, as
// its answer could not reach the game.
TEST_F(Panels, TheConcedeQuestionGoesWithTheConnection) {
    link.local = false;
    settle();
    ASSERT_TRUE(click_item("##kingdom", {}, "Concede..."));
    frame();
    ASSERT_TRUE(ImGui::FindWindowByName("Concede?")->Active);
    link.status = "connection lost; reconnecting (attempt 1)...";
    settle();
    ImGuiWindow* popup = ImGui::FindWindowByName("Concede?");
    EXPECT_TRUE(popup == nullptr || !popup->Active);
    EXPECT_EQ(link.commands.concessions, 0);
}

// Once the game is over the heroes table names no finished bounty (after a
// victory every hero's record still holds the completed objective), and the
// objective panel counts down to no waking.
TEST_F(Panels, AfterTheGameTheHeroesHoldNoBountyAndNothingWakes) {
    open_bounty(7, 1, 100);
    link.game.board.bounties.back().title = "Slay the Ashen Wyrm";
    Hero hero;
    hero.id = 1;
    hero.name = "Brienne";
    hero.bounty = 7;
    link.game.heroes.push_back(hero);
    settle();
    auto texts = testing::drawn_texts(ImGui::GetDrawData());
    EXPECT_NE(testing::find_text(texts, "Wakes in"), nullptr);
    EXPECT_NE(testing::find_exact(texts, "Slay the Ashen Wyrm"), nullptr);
    for (const Outcome outcome : {Outcome::victory, Outcome::defeat, Outcome::conceded}) {
        SCOPED_TRACE(static_cast<int>(outcome));
        link.game.outcome = outcome;
        link.game.board.bounties.back().status =
            outcome == Outcome::victory ? BountyStatus::completed : BountyStatus::cancelled;
        if (outcome == Outcome::victory) site(1).alive = false;
        view.outcome_dismissed = true;
        settle();
        texts = testing::drawn_texts(ImGui::GetDrawData());
        EXPECT_EQ(testing::find_text(texts, "Wakes in"), nullptr);
        EXPECT_EQ(testing::find_text(texts, "marching"), nullptr);
        // The bounty's title is in no row of the table (the objective panel keeps its own title).
        const ImGuiWindow* heroes = ImGui::FindWindowByName("##heroes");
        for (const testing::DrawnText& t : texts)
            EXPECT_FALSE(t.text == "SlaytheAshenWyrm" && t.min.y > heroes->Pos.y && t.min.y < heroes->Pos.y + heroes->Size.y)
                << "the heroes table still lists it";
        site(1).alive = true;
    }
}

// The game-over table's last column keeps off the table's right edge, header and numbers alike.
TEST_F(Panels, TheOutcomeTableKeepsOffItsEdge) {
    for (int i = 0; i < 3; ++i) {
        Hero hero;
        hero.id = i + 1;
        hero.name = "Hero " + std::to_string(i);
        hero.deaths = 1000 + i;
        link.game.heroes.push_back(hero);
    }
    link.game.outcome = Outcome::defeat;
    settle();
    settle(); // the table fits its columns to the last frames' contents
    ImGuiWindow* outcome = ImGui::FindWindowByName("##outcome");
    ASSERT_NE(outcome, nullptr);
    const float edge = outcome->Pos.x + outcome->Size.x - outcome->WindowPadding.x;
    const float padding = ImGui::GetStyle().CellPadding.x;
    const auto texts = testing::drawn_texts(ImGui::GetDrawData());
    // A row is drawn as one stretch: its right end is the last column's.
    for (const char* row : {"Hero Earned Loot Bounties Kills Deaths", "1000", "1002"}) {
        const testing::DrawnText* t = testing::find_text(texts, row);
        ASSERT_NE(t, nullptr) << row;
        EXPECT_LE(t->max.x, edge - padding + 0.5f) << row << " touches the edge";
    }
}

TEST_F(Panels, FindItMovesTheCameraToTheObjectiveAndSelectsIt) {
    site(1).discovered = false; // found all the same
    settle();
    ASSERT_TRUE(click_item("##objective", {}, "Find it", 0.85f));
    EXPECT_EQ(view.cam_x, 0.0f);
    EXPECT_EQ(view.cam_y, 110.0f);
    EXPECT_EQ(view.selected, 1);
}

TEST_F(Panels, ClickingAHeroMovesTheCameraButNotTheSelection) {
    Hero a;
    a.name = "Aldric";
    a.pos = {-4000, 9000};
    Hero b = a;
    b.name = "Brenna";
    b.pos = {12000, -3000};
    b.state = HeroState::dead; // still listed
    link.game.heroes = {a, b};
    view.selected = 2;
    settle();
    ASSERT_TRUE(click_item("##heroes", {"heroes", 1}, "##hero", 0.1f));
    EXPECT_EQ(view.cam_x, 12.0f);
    EXPECT_EQ(view.cam_y, -3.0f);
    EXPECT_EQ(view.selected, 2);
}

TEST_F(Panels, WithoutAnObjectiveThereIsNoObjectivePanel) {
    link.game.objective = 55;
    settle();
    ImGuiWindow* w = ImGui::FindWindowByName("##objective");
    EXPECT_TRUE(w == nullptr || !w->Active);
}

TEST_F(Panels, BackToLobbyWhileTheGameIsOutOfReach) {
    struct Case {
        const char* status;
        bool offered;
    };
    const Case cases[] = {
        {"", false}, // all is well: the way out is the outcome window
        {"connection lost; reconnecting (attempt 3)...", true},
        {"the server said: this game already has a ruler", true},
        {"disconnected from the server", true},
    };
    for (const Case& c : cases) {
        link.local = false;
        link.status = c.status;
        view = RulerView(&link); // a view from which nobody has left yet
        settle();
        ImVec2 at;
        ASSERT_EQ(find_item("##kingdom", {}, "Back to lobby", at), c.offered) << c.status;
        if (!c.offered) continue;
        click(at);
        EXPECT_TRUE(view.leaving()) << c.status;
    }
}

TEST_F(Panels, OutcomeWindowLeavesOrStepsAside) {
    link.game.outcome = Outcome::victory;
    settle();
    ASSERT_TRUE(click_item("##outcome", {}, "Keep looking", 0.75f));
    EXPECT_TRUE(view.outcome_dismissed);
    EXPECT_FALSE(view.leaving());
    frame();
    EXPECT_FALSE(ImGui::FindWindowByName("##outcome")->Active); // gone for good
    view.outcome_dismissed = false;
    settle();
    ASSERT_TRUE(click_item("##outcome", {}, "Back to lobby", 0.25f));
    EXPECT_TRUE(view.leaving());
}

// The game-over window stands over the panels at larger text sizes: nothing of
// theirs (buttons, the chronicle's lines) shows through its table.
TEST_F(Panels, TheOutcomeWindowHidesThePanelsUnderIt) {
    for (const Outcome outcome : {Outcome::victory, Outcome::defeat, Outcome::conceded}) {
        link.game.outcome = outcome;
        settle();
        const ImGuiWindow* w = ImGui::FindWindowByName("##outcome");
        ASSERT_TRUE(w && w->Active);
        ASSERT_FALSE(w->DrawList->VtxBuffer.empty());
        // The window's first shape is its background.
        const ImU32 background = w->DrawList->VtxBuffer[0].col;
        EXPECT_EQ((background >> IM_COL32_A_SHIFT) & 0xFF, 255u) << static_cast<int>(outcome);
    }
}

TEST(OutcomeTitles, MostGoldAndMostKillsFirstAmongEquals) {
    for (const OutcomeTitlesCase& c : outcome_titles_cases()) {
        World w;
        w.outcome = c.outcome;
        w.heroes = c.heroes;
        const OutcomeTitles titles = outcome_titles(w);
        if (!c.richest) {
            EXPECT_EQ(titles.richest, nullptr);
            EXPECT_EQ(titles.slayer, nullptr);
            continue;
        }
        ASSERT_TRUE(titles.richest && titles.slayer);
        EXPECT_EQ(titles.richest->name, c.richest);
        EXPECT_EQ(titles.slayer->name, c.slayer);
    }
}

TEST_F(Panels, ChronicleFollowsNewLinesOnlyFromTheBottom) {
    for (int i = 0; i < 60; ++i) link.game.log.push_back({i * 20, "Line " + std::to_string(i)});
    settle();
    settle();
    ImGuiWindow* events = nullptr;
    for (ImGuiWindow* w : ImGui::GetCurrentContext()->Windows)
        if (std::string(w->Name).rfind("##chronicle/events_", 0) == 0) events = w;
    ASSERT_NE(events, nullptr);
    ASSERT_GT(events->ScrollMax.y, 0.0f);
    EXPECT_EQ(events->Scroll.y, events->ScrollMax.y); // the first frames scroll to the end
    EXPECT_EQ(view.chronicle_seen, 60u);

    link.game.log.push_back({2000, "A new line"});
    settle();
    EXPECT_EQ(events->Scroll.y, events->ScrollMax.y); // followed

    ImGui::SetScrollY(events, 0.0f); // the player reads back
    frame();
    link.game.log.push_back({2020, "Another line"});
    settle();
    EXPECT_EQ(events->Scroll.y, 0.0f); // left where the player put it
}

// The chronicle's region and the text drawn in it this frame.
struct ChronicleShown {
    ImGuiWindow* events = nullptr;
    std::vector<testing::DrawnText> texts;
};
ChronicleShown chronicle_shown_in(const std::string& prefix) {
    ChronicleShown shown;
    for (ImGuiWindow* w : ImGui::GetCurrentContext()->Windows)
        if (std::string(w->Name).rfind(prefix, 0) == 0) shown.events = w;
    shown.texts = testing::drawn_texts(ImGui::GetDrawData());
    return shown;
}
ChronicleShown chronicle_shown() { return chronicle_shown_in("##chronicle/events_"); }

// At 64x lines come every frame: each frame shows its newest line whole at
// the bottom, not a frame later cut off under the edge.
TEST_F(Panels, TheNewestChronicleLineIsWholeInTheFrameItComes) {
    for (int i = 0; i < 60; ++i) link.game.log.push_back({i * 20, "Line " + std::to_string(i)});
    settle();
    for (int frame_no = 0; frame_no < 20; ++frame_no) {
        for (int k = 0; k < 3; ++k) {
            const int n = static_cast<int>(link.game.log.size());
            link.game.log.push_back({n * 20, "Line " + std::to_string(n)});
        }
        frame();
        const ChronicleShown shown = chronicle_shown();
        ASSERT_NE(shown.events, nullptr);
        const std::string newest = "Line " + std::to_string(link.game.log.size() - 1);
        const testing::DrawnText* t = testing::find_exact(shown.texts, newest);
        ASSERT_NE(t, nullptr) << newest << " is not in sight";
        EXPECT_LE(t->max.y, shown.events->InnerRect.Max.y + 0.5f) << newest << " is cut at the bottom";
        EXPECT_GE(t->min.y, shown.events->InnerRect.Min.y) << newest;
    }
}

// Time stamps of every width (seconds, hours, ten hours) leave the lines' texts in one column.
TEST_F(Panels, ChronicleLinesLineUpWhateverTheirTimeStamps) {
    const int64_t ticks[] = {20 * 5, 20 * (3600 + 11 * 60 + 11), 20 * 36000, 20 * 7, 20 * (36000 + 1)};
    for (size_t i = 0; i < std::size(ticks); ++i) link.game.log.push_back({ticks[i], "Entry " + std::to_string(i)});
    settle();
    const ChronicleShown shown = chronicle_shown();
    std::vector<float> starts;
    for (size_t i = 0; i < std::size(ticks); ++i) {
        const testing::DrawnText* t = testing::find_exact(shown.texts, "Entry " + std::to_string(i));
        ASSERT_NE(t, nullptr) << i;
        starts.push_back(t->min.x);
        // The stamp keeps clear of the text.
        const testing::DrawnText* stamp = testing::find_exact(shown.texts, format_game_time(ticks[i]));
        ASSERT_NE(stamp, nullptr) << i;
        EXPECT_LT(stamp->max.x, t->min.x) << i;
    }
    for (const float x : starts) EXPECT_NEAR(x, starts.front(), 1.0f);
}

// A chronicle folded away while the text size changes (its panel gave way to
// the one in use) follows its newest line again once it opens, though its
// height changed meanwhile; a player who scrolled up is left where they were.
TEST_F(Panels, TheChronicleFollowsThroughATextSizeChangeWhileFolded) {
    std::vector<LogEntry> log;
    for (int i = 0; i < 60; ++i) log.push_back({i * 20, "Line " + std::to_string(i)});
    ChronicleLayout layout;
    const auto draw = [&](bool open) {
        ImGui::NewFrame();
        ImGui::SetNextWindowPos(ImVec2(100, 100));
        ImGui::SetNextWindowSize(ImVec2(500, 240));
        ImGui::Begin("##list", nullptr, ImGuiWindowFlags_NoSavedSettings);
        if (open) chronicle_list(layout, log, 0);
        ImGui::End();
        ImGui::Render();
    };
    const auto use_scale = [](float scale) {
        text_scale = scale;
        build_fonts(builtin_assets_dir() / "fonts", scale);
        unsigned char* pixels = nullptr;
        int w = 0, h = 0;
        ImGui::GetIO().Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);
    };
    const auto newest_in_sight = [&] {
        const ChronicleShown shown = chronicle_shown_in("##list/events_");
        const testing::DrawnText* t = testing::find_exact(shown.texts, "Line 59");
        return shown.events && t && t->max.y <= shown.events->InnerRect.Max.y + 0.5f;
    };
    for (const float scale : {1.0f, 2.0f, 0.8f, 1.6f}) {
        draw(true);
        draw(true);
        EXPECT_TRUE(newest_in_sight()) << scale;
        draw(false); // folded
        use_scale(scale);
        draw(false);
        draw(true);
        EXPECT_TRUE(newest_in_sight()) << "opened at " << scale;
    }
    ImGui::SetScrollY(chronicle_shown_in("##list/events_").events, 0.0f); // the player reads back
    draw(true);
    draw(false);
    use_scale(1.0f);
    draw(true);
    draw(true);
    EXPECT_FALSE(newest_in_sight());
    text_scale = 0.0f;
    fonts() = {};
}

TEST_F(Panels, AnyDecodedWorldIsShown) {
    World& w = link.game;
    w.tick = INT64_MIN;
    w.outcome = static_cast<Outcome>(77); // over, but neither won nor lost
    w.rules.beast_wake_seconds = INT32_MAX;
    w.kingdom.treasury = INT64_MIN;
    w.kingdom.palace_hp = INT32_MIN;
    w.kingdom.palace_max_hp = INT32_MIN;
    w.kingdom.smithy_level = INT32_MAX;
    Site odd = make_site(0, static_cast<SiteKind>(9), {INT32_MIN, INT32_MAX}, INT32_MIN);
    odd.name = "%s%n%d ##";
    odd.max_hp = 0;
    w.sites.push_back(odd);
    w.objective = 0; // finds the odd site
    Hero h;
    h.name = "%s%s";
    h.state = static_cast<HeroState>(-1);
    h.bounty = 5;
    w.heroes = {h, h};
    w.heroes[1].bounty = 42; // a settled bounty that has left the board
    open_bounty(5, 0, INT64_MAX);
    w.board.bounties[0].title = "%n%n";
    w.board.bounties[0].participants.push_back({12345, INT64_MIN, false});
    w.board.bounties.push_back(w.board.bounties[0]); // the same id twice
    w.log = {{INT64_MAX, "%s"}, {-1, ""}};
    view.selected = 0;
    view.zoom = 60;
    settle();
    click(screen_of(odd.pos));
    EXPECT_EQ(view.selected, 0); // the odd site has id 0, the same as nothing selected
    settle();
}

} // namespace
} // namespace vh::client
