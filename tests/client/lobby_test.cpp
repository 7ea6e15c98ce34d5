// The lobby drawn in a Dear ImGui frame without a window: the form filled from
// the options, the port correction, and each button pressed with the mouse.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <string>

#include <imgui.h>
#include <imgui_internal.h>

#include "client/lobby.h"
#include "client/net_link.h"
#include "client/server_port.h"
#include "client/ui_kit.h"
#include "game/game.h"
#include "net/server.h"

namespace vh::client {
namespace {

TEST(LobbyForm, TakesTheOptionsCutToFit) {
    Options o;
    o.name = std::string(40, 'n');
    o.host = std::string(70, 'h');
    o.port = 4000;
    o.seed = 0x1'FFFF'FFFFull;  // the low 32 bits are -1 as a signed number
    const LobbyForm f = lobby_form(o);
    EXPECT_EQ(std::string(f.name), std::string(31, 'n'));
    EXPECT_EQ(std::string(f.host), std::string(63, 'h'));
    EXPECT_EQ(f.port, 4000);
    EXPECT_EQ(f.seed, -1);
    EXPECT_EQ(f.error, "");

    const LobbyForm d = lobby_form(Options{});
    EXPECT_STREQ(d.name, "Hero");
    EXPECT_STREQ(d.host, "127.0.0.1");
    EXPECT_EQ(d.port, 29475);
    EXPECT_EQ(d.seed, 42);
}

TEST(LobbySeed, IsSignExtended) {
    EXPECT_EQ(lobby_seed(-1), UINT64_MAX);
    EXPECT_EQ(lobby_seed(42), 42u);
    EXPECT_EQ(lobby_seed(INT32_MIN), 0xFFFF'FFFF'8000'0000ull);
}

const char* const Buttons[] = {"Rule the kingdom", "Play a hero", "Join as ruler", "Join as a hero",
                               "Host a game here and rule it"};

// A Dear ImGui context of its own with the interface's fonts, and a mouse to press buttons with.
class Lobby : public testing::Test {
protected:
    void SetUp() override {
        ImGui::CreateContext();
        ImGuiIO& io = ImGui::GetIO();
        io.IniFilename = nullptr;
        io.DisplaySize = ImVec2(1600, 900);
        build_fonts(builtin_assets_dir() / "fonts", 1.0f);
        unsigned char* pixels = nullptr;
        int w = 0, h = 0;
        io.Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);
        form_ = lobby_form(options_);
    }
    void TearDown() override {
        ImGui::DestroyContext();
        text_scale = 0.0f;  // process-wide: the next test starts at the default size
    }

    PlaySession frame(ImVec2 mouse = ImVec2(-1, -1), bool down = false) {
        ImGuiIO& io = ImGui::GetIO();
        io.DeltaTime = 1.0f / 60.0f;
        io.MousePos = mouse;
        io.MouseDown[0] = down;
        ImGui::NewFrame();
        PlaySession s = draw_lobby(form_, options_);
        ImGui::Render();
        return s;
    }

    // Finds a point over each button by hovering the lobby window row by row.
    void find_buttons() {
        frame();
        frame();
        ImGuiWindow* window = ImGui::FindWindowByName("##lobby");
        ASSERT_NE(window, nullptr);
        std::map<ImGuiID, std::string> ids;
        for (const char* b : Buttons) ids[ImHashStr(b, 0, window->ID)] = b;
        for (float y = window->Pos.y; y < window->Pos.y + window->Size.y; y += 4) {
            for (float fx : {0.25f, 0.75f}) {
                const ImVec2 p(window->Pos.x + window->Size.x * fx, y);
                frame(p);
                const auto it = ids.find(ImGui::GetCurrentContext()->HoveredId);
                if (it != ids.end() && !points_.count(it->second)) points_[it->second] = p;
            }
        }
        for (const char* b : Buttons) ASSERT_TRUE(points_.count(b)) << b;
    }

    // Presses and releases a button; the session of the release frame.
    PlaySession press(const std::string& button) {
        const ImVec2 p = points_.at(button);
        frame(p);
        PlaySession first = frame(p, true);
        EXPECT_EQ(first.link, nullptr);  // a click counts on release
        return frame(p, false);
    }

    Options options_;
    LobbyForm form_;
    std::map<std::string, ImVec2> points_;
};


TEST_F(Lobby, ThePortIsCorrectedBeforeTheButtons) {
    struct Case {
        int32_t typed, shown;
    } cases[] = {{0, 1}, {-5, 1}, {1, 1}, {65535, 65535}, {70000, 65535}, {29475, 29475}};
    for (const Case& c : cases) {
        form_.port = c.typed;
        EXPECT_EQ(frame().link, nullptr);
        EXPECT_EQ(form_.port, c.shown) << c.typed;
    }
}

TEST_F(Lobby, TheWindowGrowsWithTheTextSize) {
    struct Case {
        float scale, width, height;
    };
    // On the base window up to twice the size; on smaller ones (1280x720 at 200 %, a
    // window made 800x600) as wide and as tall as the screen leaves room for, scrolling.
    const Case cases[] = {{1.0f, 1600, 900}, {1.5f, 1600, 900}, {0.8f, 1600, 900}, {2.0f, 1600, 900},
                          {2.0f, 1126, 633}, {1.4f, 800, 600}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.scale) + " on " + std::to_string(c.width) + "x" + std::to_string(c.height));
        ImGui::GetIO().DisplaySize = ImVec2(c.width, c.height);
        text_scale = c.scale;  // what a text size change sets before the fonts are rebuilt
        build_fonts(builtin_assets_dir() / "fonts", c.scale);
        unsigned char* pixels = nullptr;
        int w = 0, h = 0;
        ImGui::GetIO().Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);
        frame();
        frame();
        const ImGuiWindow* window = ImGui::FindWindowByName("##lobby");
        ASSERT_NE(window, nullptr);
        EXPECT_FLOAT_EQ(ui_scale(), c.scale);
        const float margin = panel_margin();
        EXPECT_FLOAT_EQ(window->Size.x, std::min(540.0f * ui_scale(), c.width - 2 * margin));
        // Centred on the screen, and as tall as its contents (more than the rows it
        // holds at this size) or the screen's room.
        EXPECT_NEAR(window->Pos.x + window->Size.x / 2, c.width / 2, 1.0f);
        EXPECT_NEAR(window->Pos.y + window->Size.y / 2, c.height / 2, 1.0f);
        EXPECT_GT(window->Size.y, std::min(10 * ImGui::GetFrameHeight(), c.height - 2 * margin - 1));
        EXPECT_LE(window->Size.y, c.height - 2 * margin + 1);
        const float needed = window->ContentSize.y + 2 * window->WindowPadding.y;
        EXPECT_TRUE(needed <= window->Size.y + 1 || window->ScrollbarY);
    }
}

TEST_F(Lobby, NothingStartsWithoutAPress) {
    form_.error = "the server said: this game is over";
    for (int i = 0; i < 5; ++i) EXPECT_EQ(frame().link, nullptr);
    EXPECT_EQ(form_.error, "the server said: this game is over");
}

TEST_F(Lobby, RuleTheKingdomStartsALocalGameFromTheFormsSeed) {
    find_buttons();
    form_.seed = -1;
    form_.error = "an earlier failure";
    PlaySession s = press("Rule the kingdom");
    ASSERT_NE(s.link, nullptr);
    EXPECT_EQ(s.role, 1);
    EXPECT_TRUE(s.link->is_local());
    EXPECT_EQ(s.link->my_hero_id(), 0);
    EXPECT_EQ(form_.error, "");  // a started session clears the failure
    Game same(Rules{}, UINT64_MAX);
    ASSERT_EQ(s.link->world().sites.size(), same.world().sites.size());
    for (size_t i = 0; i < same.world().sites.size(); ++i)
        EXPECT_EQ(s.link->world().sites[i].pos.x, same.world().sites[i].pos.x);
}

TEST_F(Lobby, PlayAHeroUsesTheNameAsTypedAndTheCommandLinesSettings) {
    find_buttons();
    std::strcpy(form_.name, "Brienne");
    options_.speed = 4;
    PlaySession s = press("Play a hero");
    ASSERT_NE(s.link, nullptr);
    EXPECT_EQ(s.role, 2);
    EXPECT_EQ(s.link->speed(), 4);
    EXPECT_TRUE(s.link->autopilot());
    const Hero* hero = s.link->world().find_hero(s.link->my_hero_id());
    ASSERT_NE(hero, nullptr);
    EXPECT_EQ(hero->name, "Brienne");
}

TEST_F(Lobby, AJoinThatCannotBeginKeepsTheLobbyWithItsReason) {
    find_buttons();
    // An empty label: no DNS query can carry the name, so it fails without asking a resolver.
    std::strcpy(form_.host, "no-such-host..invalid");
    for (const char* b : {"Join as ruler", "Join as a hero"}) {
        form_.error.clear();
        EXPECT_EQ(press(b).link, nullptr) << b;
        EXPECT_NE(form_.error, "") << b;
        const std::string reason = form_.error;
        frame();
        EXPECT_EQ(form_.error, reason);  // it stays while only fields change
    }
}

TEST_F(Lobby, JoiningStartsANetworkSessionInTheButtonsRole) {
    find_buttons();
    form_.port = test::free_server_port();
    options_.autopilot = true;
    for (int32_t role : {1, 2}) {
        PlaySession s = press(role == 1 ? "Join as ruler" : "Join as a hero");
        ASSERT_NE(s.link, nullptr);
        EXPECT_EQ(s.role, role);
        EXPECT_FALSE(s.link->is_local());
        EXPECT_EQ(s.link->autopilot(), role == 1);  // a hero never gets the autopilot
        EXPECT_EQ(s.server, nullptr);
        static_cast<NetLink&>(*s.link).client().fail("test over");
    }
}

TEST_F(Lobby, HostingOnAPortInUseShowsTheServersReason) {
    find_buttons();
    net::ServerOptions o;
    o.port = 0;
    o.print_log = false;
    net::Server holder(o);
    std::string error;
    ASSERT_TRUE(holder.listen(error));
    form_.port = holder.bound_port();
    EXPECT_EQ(press("Host a game here and rule it").link, nullptr);
    // The server's reason, with the advice a lobby player can follow: the Port field, not an option.
    EXPECT_EQ(form_.error, "could not listen on UDP port " + std::to_string(holder.bound_port()) +
                               " (in use or reserved by other software?); try another in the Port field");
}

TEST(LobbyWording, OnlyTheOptionsAdviceChanges) {
    EXPECT_EQ(lobby_wording("could not listen on UDP port 5 (in use or reserved by other software?); try another "
                            "with --port"),
              "could not listen on UDP port 5 (in use or reserved by other software?); try another in the Port field");
    for (const char* kept : {"could not initialise networking", "", "try another with --port and more",
                             "the server said: try another with --port please"})
        EXPECT_EQ(lobby_wording(kept), kept);
}

TEST_F(Lobby, HostingStartsAServerOnTheFormsPort) {
    find_buttons();
    form_.port = test::free_server_port();
    testing::internal::CaptureStdout();
    PlaySession s = press("Host a game here and rule it");
    const std::string out = testing::internal::GetCapturedStdout();
    ASSERT_NE(s.link, nullptr) << form_.error;
    EXPECT_EQ(s.role, 1);
    ASSERT_NE(s.server, nullptr);
    EXPECT_TRUE(s.server_thread.joinable());
    EXPECT_NE(out.find("Hosting on UDP port " + std::to_string(form_.port) + ";"), std::string::npos) << out;
}

}  // namespace
}  // namespace vh::client
