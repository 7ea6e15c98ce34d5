// A hero bot whose server stops answering for longer than the connection time-out
// reconnects by itself, gets its own hero back when the server resumes and plays
// on to the end of the game; a ruler bot whose server restarts with a new game
// joins it and rules it from its first tick.
#include <dirent.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <regex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "support/child_process.h"

namespace vh::bot::test {
namespace {

using vh::test::ChildProcess;
using vh::test::ServerListening;

// The sockets a process holds open; the bot's network client has one per connection attempt.
std::set<std::string> sockets_of(pid_t pid) {
    std::set<std::string> out;
    const std::string dir = "/proc/" + std::to_string(pid) + "/fd";
    DIR* d = ::opendir(dir.c_str());
    if (!d) return out;
    while (dirent* e = ::readdir(d)) {
        char target[256];
        const ssize_t n = ::readlink((dir + "/" + e->d_name).c_str(), target, sizeof target - 1);
        if (n <= 0) continue;
        const std::string link(target, static_cast<size_t>(n));
        if (link.rfind("socket:", 0) == 0) out.insert(link);
    }
    ::closedir(d);
    return out;
}

size_t count(const std::string& text, const std::string& needle) {
    size_t n = 0;
    for (size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1)) ++n;
    return n;
}

TEST(BotReconnect, AfterTheServerWasPausedPastTheTimeOutTheBotRejoinsItsHero) {
    // One game minute at ten times speed, six seconds of play, from when a ruler joins: until
    // then the game stands still, so it is still there to rejoin however long the pause and
    // the attempts take on a loaded machine.
    ChildProcess server(VH_SERVER_PROGRAM,
                        {"--port", "0", "--quiet", "--speed", "10", "--max-minutes", "1", "--exit-when-over"});
    const uint16_t port = server.wait_for_port(ServerListening, 30);
    ASSERT_NE(port, 0) << server.out << server.err;
    const std::string at = "127.0.0.1:" + std::to_string(port);
    ChildProcess hero(VH_BOT_PROGRAM, {"--role", "hero", "--connect", at, "--name", "Hana"});
    ASSERT_TRUE(hero.wait_for_output("Hana joined " + at + " as the hero.\n", 30)) << hero.err;
    ASSERT_TRUE(server.wait_for_output("Hana joined as a hero.\n", 30)) << server.out;

    const std::set<std::string> before = sockets_of(hero.pid());
    ASSERT_FALSE(before.empty());
    server.signal(SIGSTOP);
    // Once the connection times out the bot closes its socket and opens another to try again.
    bool retrying = false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(90);
    while (!retrying && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        const std::set<std::string> now = sockets_of(hero.pid());
        retrying = !now.empty() && now != before;
    }
    server.signal(SIGCONT);
    ASSERT_TRUE(retrying);

    ASSERT_TRUE(server.wait_for_output("Hana rejoined as a hero.\n", 60)) << server.out;
    EXPECT_EQ(count(server.out, "Hana joined as a hero.\n"), 1u) << server.out;
    // It plays on to the end of the game with the same hero.
    ChildProcess ruler(VH_BOT_PROGRAM, {"--role", "ruler", "--connect", at, "--quiet"});
    EXPECT_EQ(hero.wait(60), 0) << hero.err;
    EXPECT_EQ(hero.err, "");
    EXPECT_NE(hero.out.find("Hana: game over (conceded). Earned "), std::string::npos) << hero.out;
    EXPECT_EQ(ruler.wait(60), 0) << ruler.err;
    EXPECT_EQ(server.wait(60), 0);
}

TEST(BotReconnect, ARulerBotRulesTheNewGameOfARestartedServerAtOnce) {
    const std::string joined = "Bot Crown joined as the ruler.\n";
    const std::string posted = "] Bounty posted: ";
    auto old_game = std::make_unique<ChildProcess>(VH_SERVER_PROGRAM, std::vector<std::string>{"--port", "0", "--speed", "50"});
    const std::string port = std::to_string(old_game->wait_for_port(ServerListening, 30));
    ASSERT_NE(port, "0") << old_game->out << old_game->err;
    const std::string at = "127.0.0.1:" + port;
    const std::string listening = ServerListening + port;
    ChildProcess ruler(VH_BOT_PROGRAM, {"--role", "ruler", "--connect", at});
    ASSERT_TRUE(old_game->wait_for_output(joined, 30)) << old_game->out;
    ASSERT_TRUE(old_game->wait_for_output(posted, 30)) << old_game->out;
    // A few game minutes on (a chronicle line stamped in the third minute or later),
    // the server dies without a word.
    const std::regex minutes_on("\\[0:(0[3-9]|[1-5][0-9]):[0-9]{2}\\] ");
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!std::regex_search(old_game->out, minutes_on) && std::chrono::steady_clock::now() < deadline)
        old_game->read_some(50);
    ASSERT_TRUE(std::regex_search(old_game->out, minutes_on)) << old_game->out;
    old_game->signal(SIGKILL);
    old_game->wait(10);
    old_game.reset();

    // Its successor starts a new game at game speed, so the old game's ticks lie far ahead.
    ChildProcess new_game(VH_SERVER_PROGRAM, {"--port", port});
    ASSERT_TRUE(new_game.wait_for_output(listening, 30)) << new_game.err;
    // The old token means nothing to it: the bot joins afresh.
    ASSERT_TRUE(new_game.wait_for_output(joined, 60)) << new_game.out << ruler.err;
    EXPECT_TRUE(new_game.wait_for_output(posted, 60)) << new_game.out;
    EXPECT_EQ(ruler.wait(0), -1);  // still playing
    EXPECT_EQ(ruler.err, "");
}

}  // namespace
}  // namespace vh::bot::test
