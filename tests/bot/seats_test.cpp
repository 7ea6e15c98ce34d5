// Real bots and the server's seats: a ruler bot stopped on purpose, or killed, and started
// again is the ruler again at once, and against a server that treats loopback like the internet,
// a bot still joins through a flood of half-open connects from one address, and the
// ninth hero from one address is told why it cannot join.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "net/server.h"
#include "net/test_client.h"
#include "support/child_process.h"

namespace vh::bot::test {
namespace {

using vh::test::ChildProcess;
using vh::test::ServerListening;

// Stopped by a signal it leaves on purpose; killed it says nothing, and the server's ENet
// would know nothing of it for many seconds while the seat waited for a token the
// restarted program never has. Either way, started again it is the ruler again at once.
TEST(BotSeats, ARulerBotStoppedOrKilledAndStartedAgainIsTheRulerAgainAtOnce) {
    const struct {
        int signal;
        int exit_code;
        std::string departure;  // the server's line for the stopped bot
    } cases[] = {
        {SIGTERM, 128 + SIGTERM, "Rex (the ruler) disconnected; the game is paused until a ruler joins.\n"},
        {SIGKILL, 128 + SIGKILL, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.signal);
        ChildProcess server(VH_SERVER_PROGRAM, {"--port", "0", "--quiet"});
        const uint16_t port = server.wait_for_port(ServerListening, 30);
        ASSERT_NE(port, 0) << server.out << server.err;
        const std::string at = "127.0.0.1:" + std::to_string(port);

        ChildProcess first(VH_BOT_PROGRAM, {"--role", "ruler", "--connect", at, "--name", "Rex"});
        ASSERT_TRUE(first.wait_for_output("Rex joined " + at + " as the ruler.\n", 30)) << first.err;
        first.signal(c.signal);
        EXPECT_EQ(first.wait(60), c.exit_code);  // still ends as the signal ends a program
        if (!c.departure.empty()) {
            EXPECT_TRUE(server.wait_for_output(c.departure, 60)) << server.out;
        }

        ChildProcess second(VH_BOT_PROGRAM, {"--role", "ruler", "--connect", at, "--name", "Rex"});
        EXPECT_TRUE(second.wait_for_output("Rex joined " + at + " as the ruler.\n", 30)) << second.err;
        EXPECT_EQ(second.err, "");
        EXPECT_TRUE(second.running());
        if (c.departure.empty()) {
            // The killed one's connection went with the new ruler's join, without a line.
            server.read_some(100);
            EXPECT_EQ(server.out.find("disconnected"), std::string::npos) << server.out;
        }
    }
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
