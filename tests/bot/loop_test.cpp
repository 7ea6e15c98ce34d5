// The bot's play loop against a real server in this process: a hero bot sends
// nothing while the game is paused for want of a ruler, plays once one joins, and
// prints its summary when the game ends.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <functional>
#include <regex>
#include <string>
#include <thread>

#include "bot/bot.h"
#include "net/server.h"

namespace vh::bot {
namespace {

std::string read_all(std::FILE* f) {
    std::fflush(f);
    std::fseek(f, 0, SEEK_SET);
    std::string text;
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) text.append(buffer, n);
    return text;
}

// The bot plays on a thread of its own. Should a check end the test early, the
// guard asks the bot to leave, as SIGTERM does in the program, and joins it: the
// failure is then reported instead of std::terminate ending the whole program.
class BotThread {
public:
    BotThread(const BotOptions& options, std::FILE* out, std::FILE* err) {
        leave_on_signals();
        thread_ = std::thread([this, options, out, err] { code_ = run_bot(options, out, err); });
    }
    ~BotThread() {
        if (!thread_.joinable()) return;
        if (code_.load() == -1) std::raise(SIGTERM);
        thread_.join();
    }
    BotThread(const BotThread&) = delete;
    BotThread& operator=(const BotThread&) = delete;
    // The bot's exit code; -1 while it plays.
    int code() const { return code_.load(); }
    void join() { thread_.join(); }

private:
    std::atomic<int> code_{-1};
    std::thread thread_;
};

TEST(BotLoop, AHeroBotWaitsWhilePausedPlaysWithARulerAndSumsUpAtTheEnd) {
    net::ServerOptions options;
    options.port = 0;
    options.print_log = false;
    std::FILE* console = std::tmpfile();
    net::Server server(options, {}, console);
    std::string error;
    ASSERT_TRUE(server.listen(error)) << error;
    const uint16_t port = server.bound_port();

    // The server runs on this thread and the bot on its own, each with its own objects.
    const auto serve_until = [&](const std::function<bool()>& done, net::Client* ruler = nullptr) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            server.update(2);
            if (ruler) ruler->service(0);
        }
        return true;
    };

    BotOptions bot;
    bot.role = Role::hero;
    bot.port = port;
    bot.name = "Hana";
    std::FILE* out = std::tmpfile();
    std::FILE* err = std::tmpfile();
    BotThread player(bot, out, err);

    ASSERT_TRUE(serve_until([&] { return server.session_count() == 1 && server.stats().packets_received >= 1; }));
    const uint64_t hello = server.stats().packets_received;
    EXPECT_EQ(hello, 1u);
    // About a second of snapshots that all say paused: the bot sends nothing.
    const uint64_t broadcasts = server.stats().snapshot_broadcasts;
    ASSERT_TRUE(serve_until([&] { return server.stats().snapshot_broadcasts >= broadcasts + 20; }));
    EXPECT_EQ(server.stats().packets_received, hello);
    EXPECT_TRUE(server.paused());

    net::Client ruler;
    ASSERT_TRUE(ruler.connect("127.0.0.1", port, Role::ruler, "Queen"));
    ASSERT_TRUE(serve_until([&] { return ruler.state() == net::ClientState::joined; }, &ruler));
    const uint64_t with_ruler = server.stats().packets_received;
    ASSERT_TRUE(serve_until([&] { return server.stats().packets_received >= with_ruler + 3; }, &ruler));

    ruler.concede();
    ASSERT_TRUE(serve_until([&] { return player.code() != -1; }, &ruler));
    player.join();
    EXPECT_EQ(player.code(), 0);

    const std::string at = "127.0.0.1:" + std::to_string(port);
    const std::string printed = read_all(out);
    EXPECT_TRUE(std::regex_match(printed, std::regex("Hana joined " + at +
                                                     " as the hero\\.\nHana: game over \\(conceded\\)\\. Earned \\d+ "
                                                     "gold from \\d+ bounties; \\d+ kills, \\d+ deaths, gear \\d+\\.\n")))
        << printed;
    EXPECT_EQ(read_all(err), "");
    std::fclose(out);
    std::fclose(err);
    server.stop();
    std::fclose(console);
}

}  // namespace
}  // namespace vh::bot
