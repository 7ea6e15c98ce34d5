// The network link against a real server on loopback: what it reports of the
// client, the autopilot on the mirror, and the connection line through a loss,
// the reconnect attempts, a refusal and a server that never answers.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include <imgui.h>

#include "client/imgui_items.h"
#include "client/net_link.h"
#include "client/ruler_view.h"
#include "client/ui_kit.h"
#include "net/server_fixture.h"

namespace vh::client {
namespace {

using net::ClientState;
constexpr int64_t Second = 1'000'000'000;

class NetLinkTest : public net::test::ServerTest {
public:
    ~NetLinkTest() override {
        // A failed client closes at once; a joined one would wait for an answer nobody services.
        for (auto& l : links_) l->client().fail("test over");
        links_.clear();
    }

    NetLink& link(Role role, const std::string& name, uint16_t port, bool auto_reconnect = true) {
        auto client = std::make_unique<net::Client>([this] { return client_ns_; });
        EXPECT_TRUE(client->connect("127.0.0.1", port, role, name)) << client->error();
        links_.push_back(std::make_unique<NetLink>(std::move(client)));
        links_.back()->client().set_auto_reconnect(auto_reconnect);
        return *links_.back();
    }
    // Joined, with the first snapshot applied.
    NetLink& joined(Role role, const std::string& name) {
        NetLink& l = link(role, name, server().bound_port());
        EXPECT_TRUE(settle([&] { return l.client().state() == ClientState::joined; })) << l.status_text();
        snapshot();
        EXPECT_TRUE(settle([&] { return l.client().has_snapshot(); }));
        return l;
    }

    void pump() {
        if (server_) server_->update(1);
        for (auto& l : links_) l->update(0.016);
    }
    bool settle(const std::function<bool()>& done, int rounds = 3000) {
        for (int i = 0; i < rounds; ++i) {
            if (done()) return true;
            pump();
        }
        return done();
    }
    // Moves the server's clock by one snapshot period, so a snapshot goes out.
    void snapshot() {
        clock_ns_ += Second / 20;
        server_->update(0);
    }

    int64_t client_ns_ = Second;
    std::vector<std::unique_ptr<NetLink>> links_;
};

TEST_F(NetLinkTest, ARulerLinkReportsARemoteGameAtFixedSpeed) {
    start();
    NetLink& ruler = joined(Role::ruler, "Queen");
    EXPECT_FALSE(ruler.is_local());
    EXPECT_EQ(ruler.my_hero_id(), 0);
    EXPECT_EQ(ruler.speed(), 1);
    ruler.set_speed(16);
    EXPECT_EQ(ruler.speed(), 1);
    ruler.set_speed(0);
    EXPECT_EQ(ruler.speed(), 1);
    EXPECT_FALSE(ruler.waiting_for_ruler());
    EXPECT_EQ(ruler.status_text(), "");
    EXPECT_EQ(&ruler.world(), &ruler.client().world());
    ruler.set_autopilot(true);
    EXPECT_TRUE(ruler.autopilot());
    ruler.set_autopilot(false);
    EXPECT_FALSE(ruler.autopilot());
}

TEST_F(NetLinkTest, AHeroLinkHasTheWelcomedHeroAndNoAutopilot) {
    start();
    NetLink& hero = joined(Role::hero, "Ann");
    const int32_t id = hero.my_hero_id();
    ASSERT_GT(id, 0);
    ASSERT_NE(server().game().world().find_hero(id), nullptr);
    EXPECT_EQ(server().game().world().find_hero(id)->name, "Ann");
    hero.set_autopilot(true);
    EXPECT_FALSE(hero.autopilot());
    // Nobody rules yet: the server holds the game, and the link says so.
    EXPECT_TRUE(hero.waiting_for_ruler());

    joined(Role::ruler, "Queen");
    snapshot();
    EXPECT_TRUE(settle([&] { return !hero.waiting_for_ruler(); }));
}

TEST_F(NetLinkTest, HeroCommandsTravelToTheServer) {
    start();
    NetLink& hero = joined(Role::hero, "Ann");
    hero.hero().set_input(HeroInput{1000, -1000, false});
    const int32_t id = hero.my_hero_id();
    EXPECT_TRUE(settle([&] { return server().game().world().find_hero(id)->input.dx == 1000; }));
    EXPECT_EQ(server().game().world().find_hero(id)->input.dy, -1000);
}

TEST_F(NetLinkTest, TheAutopilotRulesThroughTheMirror) {
    start();
    NetLink& ruler = joined(Role::ruler, "Queen");
    // With the starting treasury the scripted ruler posts bounties or builds in its first pass.
    ruler.set_autopilot(true);
    const World& w = server().game().world();
    EXPECT_TRUE(settle([&] { return !w.board.bounties.empty() || w.kingdom.markets > 0; }));
}

TEST_F(NetLinkTest, WithoutTheAutopilotTheLinkSendsNothing) {
    start();
    NetLink& ruler = joined(Role::ruler, "Queen");
    const uint64_t sent = ruler.client().messages_sent();
    for (int i = 0; i < 50; ++i) pump();
    EXPECT_EQ(ruler.client().messages_sent(), sent);
    EXPECT_EQ(server().game().world().kingdom.markets, 0);
    EXPECT_TRUE(server().game().world().board.bounties.empty());
}

TEST_F(NetLinkTest, ALossCountsTheAttemptsUntilTheClientGivesUp) {
    start();
    NetLink& hero = joined(Role::hero, "Ann");
    server().stop();
    ASSERT_TRUE(settle([&] { return hero.client().reconnect_attempts() == 1; }));
    EXPECT_EQ(hero.status_text(), "connection lost; reconnecting (attempt 1)...");
    for (int attempt = 2; attempt <= 20; ++attempt) {
        hero.client().fail("no answer");
        // Still counting while more attempts are allowed.
        EXPECT_EQ(hero.status_text(), "connection lost; reconnecting (attempt " + std::to_string(attempt - 1) + ")...");
        client_ns_ += 3 * Second;
        hero.update(0.016);
        ASSERT_EQ(hero.client().reconnect_attempts(), attempt);
        EXPECT_EQ(hero.status_text(), "connection lost; reconnecting (attempt " + std::to_string(attempt) + ")...");
    }
    hero.client().fail("no answer after twenty tries");
    EXPECT_EQ(hero.status_text(), "no answer after twenty tries");
    client_ns_ += 10 * Second;
    hero.update(0.016);
    EXPECT_EQ(hero.status_text(), "no answer after twenty tries");
}

// What the views read after each frame's update: the loss's own error never shows
// between "all well" and the first attempt (it would flash, and offer the way to the
// lobby, for one frame).
// ENet notices a dead server only after many seconds; the player hears of the silence first.
TEST_F(NetLinkTest, ASilentServerIsReportedWithinSecondsAndTheTextGoesWhenWordComes) {
    start();
    NetLink& hero = joined(Role::hero, "Ann");
    for (int i = 0; i < 50; ++i) pump();  // whatever is still on its way arrives now
    const struct {
        int64_t after;
        const char* text;
    } steps[] = {{2 * Second, ""},
                 {Second - 1, ""},
                 {1, "no word from the server for 3 s"},
                 {Second / 2, "no word from the server for 3 s"},
                 {Second / 2, "no word from the server for 4 s"},
                 {6 * Second, "no word from the server for 10 s"}};
    for (const auto& step : steps) {
        client_ns_ += step.after;
        hero.update(0.016);
        EXPECT_EQ(hero.status_text(), step.text);
    }
    snapshot();
    ASSERT_TRUE(settle([&] { return hero.status_text().empty(); })) << hero.status_text();
    EXPECT_EQ(hero.client().state(), ClientState::joined);
}

TEST_F(NetLinkTest, ALostConnectionGoesStraightFromNoTextToTheFirstAttempt) {
    start();
    NetLink& ruler = joined(Role::ruler, "Queen");
    NetLink& hero = joined(Role::hero, "Ann");
    server().stop();
    for (NetLink* l : {&ruler, &hero}) {
        std::string status;
        for (int frame = 0; frame < 3000 && status.empty(); ++frame) {
            l->update(0.016);
            status = l->status_text();
        }
        EXPECT_EQ(status, "connection lost; reconnecting (attempt 1)...");
        EXPECT_EQ(l->client().state(), ClientState::connecting);
    }
}

// Once the server is gone for good, the outcome window never comes: the
// ruler's own panel offers the way back.
TEST_F(NetLinkTest, ARulerWhoseGameIsOutOfReachForGoodCanGoBackToTheLobby) {
    start();
    NetLink& ruler = joined(Role::ruler, "Queen");
    server().stop();
    ASSERT_TRUE(settle([&] { return ruler.client().reconnect_attempts() == 1; }));
    for (int attempt = 2; attempt <= 20; ++attempt) {
        ruler.client().fail("no answer");
        client_ns_ += 3 * Second;
        ruler.update(0.016);
    }
    ruler.client().fail("no answer after twenty tries");
    ASSERT_FALSE(ruler.client().can_reconnect());
    ASSERT_EQ(ruler.status_text(), "no answer after twenty tries");

    struct Frames {
        Frames() { testing::start_imgui(ImVec2(1600, 900)); }
        ~Frames() { ImGui::DestroyContext(); }
    } frames;
    RulerView view(&ruler);
    const auto frame = [&](ImVec2 mouse) {
        ImGui::GetIO().MousePos = mouse;
        ImGui::NewFrame();
        view.draw_hud();
        ImGui::Render();
    };
    frame(ImVec2(0, 0)); // the panels appear and size themselves
    frame(ImVec2(0, 0));
    ImVec2 at;
    ASSERT_TRUE(testing::find_hovered("##kingdom", {}, "Back to lobby", 0.5f, frame, at));
    frame(at);
    ImGui::GetIO().MouseDown[0] = true;
    frame(at);
    ImGui::GetIO().MouseDown[0] = false;
    frame(at);
    EXPECT_TRUE(view.leaving());
}

TEST_F(NetLinkTest, ARefusalIsReportedInTheServersWords) {
    start();
    joined(Role::ruler, "Queen");
    NetLink& pretender = link(Role::ruler, "Pretender", server().bound_port());
    EXPECT_EQ(pretender.status_text(), "");  // connecting
    ASSERT_TRUE(settle([&] { return pretender.client().state() == ClientState::failed; }));
    EXPECT_EQ(pretender.status_text(), "the server said: this game already has a ruler");
}

TEST_F(NetLinkTest, AClientThatNeverJoinedShowsOnlyItsFailure) {
    // A port with nobody behind it: the attempt times out after more than 5 s.
    start();
    const uint16_t port = server().bound_port();
    server_.reset();
    NetLink& l = link(Role::hero, "Ann", port);
    for (int i = 0; i < 20; ++i) l.update(0.016);
    EXPECT_EQ(l.status_text(), "");
    client_ns_ += 5 * Second + 1;
    l.update(0.016);
    ASSERT_EQ(l.client().state(), ClientState::failed);
    EXPECT_NE(l.status_text(), "");
    EXPECT_EQ(l.status_text(), l.client().error());
    EXPECT_EQ(l.status_text().find("reconnecting"), std::string::npos);
}

TEST(ConnectionStatus, AFailureWithoutTextStillSaysSo) {
    net::Client client;
    EXPECT_EQ(connection_status(client), "");
    client.fail("");
    EXPECT_EQ(client.state(), ClientState::failed);
    EXPECT_EQ(connection_status(client), "the connection failed");
}

}  // namespace
}  // namespace vh::client
