// Real bots and the server's seats: a ruler bot stopped on purpose and started again is the
// ruler again at once, one killed is once the server knows it is gone, one stalled for
// seconds keeps its seat, and against a server that treats loopback like the internet,
// a bot still joins through a flood of half-open connects from one address, and the
// ninth hero from one address is told why it cannot join.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "net/server.h"
#include "net/test_client.h"
#include "support/child_process.h"

namespace vh::bot::test {
namespace {

using vh::test::ChildProcess;
using vh::test::ServerListening;

// A dedicated server and the address every bot here joins it from.
struct Game {
    ChildProcess server{VH_SERVER_PROGRAM, {"--port", "0", "--quiet"}};
    std::string at;
    bool start() {
        const uint16_t port = server.wait_for_port(ServerListening, 30);
        at = "127.0.0.1:" + std::to_string(port);
        return port != 0;
    }
    std::unique_ptr<ChildProcess> ruler(const std::string& name) const {
        return std::make_unique<ChildProcess>(VH_BOT_PROGRAM, std::vector<std::string>{"--role", "ruler", "--connect",
                                                                                       at, "--name", name});
    }
    std::string joined(const std::string& name) const { return name + " joined " + at + " as the ruler.\n"; }
};

const std::string QuietRuler = "this game already has a ruler, but its connection has gone quiet; try again in ";

// Stopped by a signal it leaves on purpose, and started again it is the ruler again at once.
TEST(BotSeats, ARulerBotStoppedAndStartedAgainIsTheRulerAgainAtOnce) {
    Game game;
    ASSERT_TRUE(game.start()) << game.server.out << game.server.err;
    auto first = game.ruler("Rex");
    ASSERT_TRUE(first->wait_for_output(game.joined("Rex"), 30)) << first->err;
    first->signal(SIGTERM);
    EXPECT_EQ(first->wait(60), 128 + SIGTERM);  // still ends as the signal ends a program
    EXPECT_TRUE(
        game.server.wait_for_output("Rex (the ruler) disconnected; the game is paused until a ruler joins.\n", 60))
        << game.server.out;

    auto second = game.ruler("Rex");
    EXPECT_TRUE(second->wait_for_output(game.joined("Rex"), 30)) << second->err;
    EXPECT_EQ(second->err, "");
    EXPECT_TRUE(second->running());
}

// Killed it says nothing, and the server learns only from ENet's time-out that it is gone.
// Started again before then, it is told when to come back; after, it is the ruler at once,
// without waiting out the time its seat is kept for the token it no longer has.
TEST(BotSeats, ARulerBotKilledAndStartedAgainIsToldWhenAndIsTheRulerOnceItsConnectionIsKnownGone) {
    Game game;
    ASSERT_TRUE(game.start()) << game.server.out << game.server.err;
    auto first = game.ruler("Rex");
    ASSERT_TRUE(first->wait_for_output(game.joined("Rex"), 30)) << first->err;
    first->signal(SIGKILL);
    EXPECT_EQ(first->wait(60), 128 + SIGKILL);

    auto early = game.ruler("Rex");
    EXPECT_EQ(early->wait(60), 1) << early->out;
    EXPECT_TRUE(early->err.starts_with("Rex: could not join: the server said: " + QuietRuler)) << early->err;

    EXPECT_TRUE(
        game.server.wait_for_output("Rex (the ruler) disconnected; the game is paused until a ruler joins.\n", 120))
        << game.server.out;
    auto again = game.ruler("Rex");
    EXPECT_TRUE(again->wait_for_output(game.joined("Rex"), 30)) << again->err;
    EXPECT_EQ(again->err, "");
    EXPECT_TRUE(again->running());
}

// A ruler bot stopped for seconds (SIGSTOP, as a debugger or a swapping machine would) and
// then let go on: a ruler bot started meanwhile on the same machine does not take its seat.
TEST(BotSeats, ARulerBotThatStallsForSecondsKeepsItsSeatAgainstARulerBotFromItsAddress) {
    Game game;
    ASSERT_TRUE(game.start()) << game.server.out << game.server.err;
    auto first = game.ruler("Rex");
    ASSERT_TRUE(first->wait_for_output(game.joined("Rex"), 30)) << first->err;
    first->signal(SIGSTOP);
    std::this_thread::sleep_for(std::chrono::milliseconds(3500));

    auto twin = game.ruler("Twin");
    EXPECT_EQ(twin->wait(60), 1) << twin->out;
    EXPECT_TRUE(twin->err.starts_with("Twin: could not join: the server said: " + QuietRuler)) << twin->err;
    first->signal(SIGCONT);

    // It plays on, still the ruler: a later ruler bot from its address hears so at once.
    auto late = game.ruler("Late");
    EXPECT_EQ(late->wait(60), 1) << late->out;
    EXPECT_EQ(late->err, "Late: could not join: the server said: this game already has a ruler\n");
    EXPECT_TRUE(first->running());
    game.server.read_some(100);
    EXPECT_EQ(game.server.out.find("disconnected"), std::string::npos) << game.server.out;
    EXPECT_EQ(game.server.out.find("Twin joined"), std::string::npos) << game.server.out;
}

// An in-process server with the loopback exemption off, run by the test while a bot plays.
class OpenServer {
public:
    OpenServer() {
        net::ServerOptions options;
        options.port = 0;
        options.print_log = false;
        options.loopback_exempt = false;
        console_ = std::tmpfile();
        server_ = std::make_unique<net::Server>(options, net::Server::Clock{}, console_);
        std::string error;
        listening_ = server_->listen(error);
    }
    ~OpenServer() {
        server_.reset();
        std::fclose(console_);
    }

    bool listening() const { return listening_; }
    net::Server& server() { return *server_; }
    std::string at() const { return "127.0.0.1:" + std::to_string(server_->bound_port()); }

    // Runs the server and the given clients until done, or for at most `seconds`.
    bool run_until(const std::function<bool()>& done, std::vector<net::test::TestClient*> clients, double seconds) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            server_->update(1);
            for (auto* c : clients) c->service();
        }
        return true;
    }

private:
    std::FILE* console_ = nullptr;
    std::unique_ptr<net::Server> server_;
    bool listening_ = false;
};

TEST(BotSeats, ABotJoinsWhileOneAddressFloodsTheServerWithHalfOpenConnects) {
    OpenServer open;
    ASSERT_TRUE(open.listening());
    // More connects than the server has slots, none of which will ever finish.
    const size_t slots = open.server().options().peer_limit + 1 + net::JoiningSlots;
    net::test::HalfOpen flood("127.0.0.2", open.server().bound_port(), slots + 1);
    ASSERT_TRUE(open.run_until([&] { return open.server().connection_count() >= net::PendingPerAddress; }, {}, 60));

    ChildProcess bot(VH_BOT_PROGRAM, {"--role", "hero", "--connect", open.at(), "--name", "Honest"});
    const std::string joined = "Honest joined " + open.at() + " as the hero.\n";
    EXPECT_TRUE(open.run_until(
        [&] {
            bot.read_some(0);
            return bot.out.find(joined) != std::string::npos || !bot.running() || bot.wait(0) != -1;
        },
        {}, 30))
        << bot.err;
    EXPECT_NE(bot.out.find(joined), std::string::npos) << bot.err;
    EXPECT_TRUE(bot.running()) << bot.err;
}

TEST(BotSeats, TheNinthHeroFromOneAddressIsToldWhyItCannotJoin) {
    OpenServer open;
    ASSERT_TRUE(open.listening());
    std::vector<std::unique_ptr<net::test::TestClient>> players;
    std::vector<net::test::TestClient*> serviced;
    for (size_t i = 0; i <= net::HeroesPerAddress; ++i) {  // the ruler, then eight heroes
        players.push_back(std::make_unique<net::test::TestClient>());
        net::test::TestClient& c = *players.back();
        serviced.push_back(&c);
        c.connect(open.server().bound_port());
        ASSERT_TRUE(open.run_until([&] { return c.connected; }, serviced, 60)) << i;
        c.send_hello(net::ProtocolVersion, i == 0 ? 1 : 2, "Kin", 0);
        ASSERT_TRUE(open.run_until([&] { return c.welcome().has_value(); }, serviced, 60)) << i;
    }

    ChildProcess ninth(VH_BOT_PROGRAM, {"--role", "hero", "--connect", open.at(), "--name", "Ninth"});
    ASSERT_TRUE(open.run_until([&] { return ninth.wait(0) != -1; }, serviced, 30)) << ninth.err;
    EXPECT_EQ(ninth.wait(0), 1);
    EXPECT_EQ(ninth.err,
              "Ninth: could not join: the server said: too many players from this address; try again when one of "
              "them leaves\n");
    EXPECT_EQ(ninth.out, "");
}

}  // namespace
}  // namespace vh::bot::test
