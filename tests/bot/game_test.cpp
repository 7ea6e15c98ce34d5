// A whole networked game from the command line: a dedicated server with its
// scripted ruler, one ruler bot and three hero bots, all ending by themselves.
#include <gtest/gtest.h>

#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "support/child_process.h"

namespace vh::bot::test {
namespace {

using vh::test::ChildProcess;
using vh::test::ServerListening;

TEST(BotGame, ARulerAndThreeHeroesPlayToTheEndAndEveryProgramExitsWith0) {
    // Port 0 avoids clashes with other programs on the machine. At speed 120 the ten game minutes
    // last about five real seconds, far inside the 120-second waits below.
    ChildProcess server(VH_SERVER_PROGRAM, {"--port", "0", "--auto-ruler", "--speed", "120", "--max-minutes", "10",
                                       "--exit-when-over", "--quiet"});
    // The bots need the port really bound, so they can't start before the server has announced it;
    // 0 here means that no port was obtained.
    const uint16_t port = server.wait_for_port(ServerListening, 30);
    ASSERT_NE(port, 0) << server.out << server.err;

    const std::string at = "127.0.0.1:" + std::to_string(port);
    ChildProcess ruler(VH_BOT_PROGRAM, {"--role", "ruler", "--connect", at});
    const std::vector<std::string> names = {"Ada", "Bert", "Cleo"};
    // Held by pointer, so the vector can grow without copying or moving a ChildProcess.
    std::vector<std::unique_ptr<ChildProcess>> heroes;
    for (const auto& name : names) {
        std::vector<std::string> args = {"--role", "hero", "--connect", at, "--name", name};
        // One hero runs quietly to cover that mode: its join line must be missing below, while its
        // summary must still appear.
        if (name == "Cleo") args.push_back("--quiet");
        heroes.push_back(std::make_unique<ChildProcess>(VH_BOT_PROGRAM, args));
    }

    EXPECT_EQ(ruler.wait(120), 0) << ruler.err;
    for (auto& h : heroes) EXPECT_EQ(h->wait(120), 0) << h->err;
    EXPECT_EQ(server.wait(120), 0) << server.err;

    std::smatch over;
    // The leading newline requires a line before this one, which is the server's listening line.
    // The check is fatal because the captures are read afterwards.
    ASSERT_TRUE(std::regex_search(server.out, over, std::regex("\nGame over: (\\w+) at game time (\\d+) s\\.\n")))
        << server.out;
    const std::string outcome = over[1];
    // Ten game minutes end in a concession unless the game was decided before.
    if (outcome == "conceded") {
        // At least rather than exactly 600: the server compares the tick only after an update,
        // which may have carried it past the limit.
        EXPECT_GE(std::stoi(over[2]), 600);
    } else {
        EXPECT_TRUE(outcome == "victory" || outcome == "defeat") << outcome;
        EXPECT_LT(std::stoi(over[2]), 600);
    }

    // Every bot saw the same end as the server.
    const std::string summary = ": game over \\(" + outcome + "\\)\\. ";
    // regex_match must cover the whole output, so an extra or repeated line fails too. The
    // treasury may be negative, hence the optional minus sign.
    EXPECT_TRUE(std::regex_match(ruler.out, std::regex("Bot Crown joined " + at + " as the ruler\\.\nBot Crown" +
                                                       summary + "Treasury -?\\d+, palace \\d+/\\d+\\.\n")))
        << ruler.out;
    EXPECT_EQ(ruler.err, "");
    for (size_t i = 0; i < names.size(); ++i) {
        // The quiet bot's expected output begins directly with its summary.
        const std::string join = names[i] == "Cleo" ? "" : names[i] + " joined " + at + " as the hero\\.\n";
        EXPECT_TRUE(std::regex_match(heroes[i]->out,
                                     std::regex(join + names[i] + summary +
                                                "Earned \\d+ gold from \\d+ bounties; \\d+ kills, \\d+ deaths, "
                                                "gear \\d+\\.\n")))
            << heroes[i]->out;
        EXPECT_EQ(heroes[i]->err, "");
        // The heroes connect at the same time, so their join lines can come in any order and each
        // is searched for separately. They are expected even though the server runs with --quiet.
        EXPECT_NE(server.out.find(names[i] + " joined as a hero.\n"), std::string::npos) << server.out;
    }
    EXPECT_NE(server.out.find("Bot Crown joined as the ruler.\n"), std::string::npos) << server.out;
}

}  // namespace
}  // namespace vh::bot::test
