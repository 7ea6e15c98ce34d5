// Bots that cannot join, and bots that vanish: the refusal of a second ruler, a
// server that does not answer, and the departure lines for killed bots.
#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "support/child_process.h"

namespace vh::bot::test {
namespace {

using vh::test::ChildProcess;
using vh::test::HeldPort;
using vh::test::ServerListening;

TEST(BotRefusal, ASecondRulerIsRefusedAndKilledBotsLeaveDepartureLines) {
    ChildProcess server(VH_SERVER_PROGRAM, {"--port", "0", "--auto-ruler", "--quiet"});
    const uint16_t port = server.wait_for_port(ServerListening, 30);
    ASSERT_NE(port, 0) << server.out << server.err;
    const std::string at = "127.0.0.1:" + std::to_string(port);

    ChildProcess ruler(VH_BOT_PROGRAM, {"--role", "ruler", "--connect", at});  // named "Bot Crown"
    ChildProcess hero(VH_BOT_PROGRAM, {"--role", "hero", "--connect", at, "--name", "Hana"});
    ASSERT_TRUE(server.wait_for_output("Bot Crown joined as the ruler.\n", 30)) << server.out;
    ASSERT_TRUE(server.wait_for_output("Hana joined as a hero.\n", 30)) << server.out;

    ChildProcess second(VH_BOT_PROGRAM, {"--role", "ruler", "--connect", at, "--name", "Pretender"});
    EXPECT_EQ(second.wait(30), 1);
    EXPECT_EQ(second.err, "Pretender: could not join: the server said: this game already has a ruler\n");
    EXPECT_EQ(second.out, "");

    // Killed without a goodbye: the server notices when the connections time out.
    ruler.signal(SIGKILL);
    hero.signal(SIGKILL);
    EXPECT_EQ(ruler.wait(10), 128 + SIGKILL);
    EXPECT_EQ(hero.wait(10), 128 + SIGKILL);
    EXPECT_TRUE(server.wait_for_output("Bot Crown (the ruler) disconnected; the scripted ruler takes over.\n", 90))
        << server.out;
    EXPECT_TRUE(server.wait_for_output("Hana (a hero) disconnected.\n", 90)) << server.out;
    EXPECT_TRUE(server.running());
    server.signal(SIGKILL);
    server.wait(10);
}

TEST(BotRefusal, ABotThatGetsNoAnswerCannotJoinAndExitsWith1) {
    const HeldPort nobody;
    const std::string port = std::to_string(nobody.port());
    ChildProcess bot(VH_BOT_PROGRAM, {"--role", "hero", "--connect", "127.0.0.1:" + port});
    EXPECT_EQ(bot.wait(60), 1);
    // Whichever of the client's time-out and the bot's own wait ends first.
    EXPECT_TRUE(std::regex_match(bot.err, std::regex("Bot: could not join: (timed out connecting to the server|"
                                                     "no answer from 127\\.0\\.0\\.1:" + port + ")\n")))
        << bot.err;
    EXPECT_EQ(bot.out, "");
}

TEST(BotRefusal, AHostThatDoesNotResolveIsReportedAndExitsWith1) {
    ChildProcess bot(VH_BOT_PROGRAM, {"--role", "ruler", "--connect", ":5", "--name", "Rex"});
    EXPECT_EQ(bot.wait(30), 1);
    EXPECT_EQ(bot.err, "Rex: could not join: unknown host ''\n");
    EXPECT_EQ(bot.out, "");
}

}  // namespace
}  // namespace vh::bot::test
