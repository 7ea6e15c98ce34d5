// The bot's command line: the option table, the role rule and the HOST[:PORT] form,
// and the real program's answer to bad arguments.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bot/bot.h"
#include "bot/options.h"
#include "support/child_process.h"

namespace vh::bot {
namespace {

// The lists hold only what follows the program name. The pointers borrow from the strings in args,
// which outlive the call to parse_options.
std::optional<BotOptions> parse(const std::vector<std::string>& args) {
    std::vector<const char*> argv;
    for (const auto& a : args) argv.push_back(a.c_str());
    return parse_options(argv);
}

TEST(BotOptions, AGoodCommandLineGivesItsValuesAndTheRestDefaults) {
    struct Case {
        std::vector<std::string> args;
        Role role;
        std::string host;
        uint16_t port;
        std::string name;
        bool quiet;
    };
    // Only a missing colon keeps the default port: "h" would give 29475, but "h:" gives 0. For
    // 70000 the result is 70000 - 65536 = 4464. A second --connect replaces host and port
    // together, so "b" after "a:1" goes back to 29475 instead of keeping port 1. The word after
    // --name is taken as the name even when it looks like an option.
    const Case cases[] = {
        {{"--role", "hero"}, Role::hero, "127.0.0.1", 29475, "", false},
        {{"--role", "ruler"}, Role::ruler, "127.0.0.1", 29475, "", false},
        {{"--role", "ruler", "--role", "hero"}, Role::hero, "127.0.0.1", 29475, "", false},  // the last decides
        {{"--connect", "example.org", "--role", "hero"}, Role::hero, "example.org", 29475, "", false},
        {{"--role", "hero", "--connect", "10.0.0.2:4000"}, Role::hero, "10.0.0.2", 4000, "", false},
        {{"--role", "hero", "--connect", "h:"}, Role::hero, "h", 0, "", false},
        {{"--role", "hero", "--connect", "h:abc"}, Role::hero, "h", 0, "", false},
        {{"--role", "hero", "--connect", "h:1234x"}, Role::hero, "h", 1234, "", false},
        {{"--role", "hero", "--connect", "h:70000"}, Role::hero, "h", 4464, "", false},  // low 16 bits
        {{"--role", "hero", "--connect", "h:1:2"}, Role::hero, "h", 1, "", false},       // the first ":" splits
        {{"--role", "hero", "--connect", ":5"}, Role::hero, "", 5, "", false},
        {{"--connect", "a:1", "--connect", "b", "--role", "hero"}, Role::hero, "b", 29475, "", false},
        {{"--quiet", "--name", "Wulf", "--role", "hero"}, Role::hero, "127.0.0.1", 29475, "Wulf", true},
        {{"--role", "hero", "--name", "--quiet"}, Role::hero, "127.0.0.1", 29475, "--quiet", false},
    };
    for (const Case& c : cases) {
        std::string line;
        // Rebuilds the command line so that a failure message shows which row it came from.
        for (const auto& a : c.args) line += a + " ";
        const auto o = parse(c.args);
        // Fatal, because the checks below dereference the result.
        ASSERT_TRUE(o.has_value()) << line;
        EXPECT_EQ(o->role, c.role) << line;
        EXPECT_EQ(o->host, c.host) << line;
        EXPECT_EQ(o->port, c.port) << line;
        EXPECT_EQ(o->name, c.name) << line;
        EXPECT_EQ(o->quiet, c.quiet) << line;
    }
}

// Shared by the parser test and the test of the real program, so a new row is checked in both. The
// empty row and the one with only --name fail for want of a role. A bad second role is refused
// even after a good first one, role names are case-sensitive, and neither the "=" form nor a short
// option is accepted.
const std::vector<std::vector<std::string>> BadLines = {
    {},
    {"--role", "king"},
    {"--name", "Wulf"},
    {"--role", "hero", "--role", "bad"},
    {"--role", "Hero"},
    {"--role"},
    {"--role", "hero", "--connect"},
    {"--role", "hero", "--name"},
    {"--role", "hero", "--verbose"},
    {"--role=hero"},
    {"--role", "hero", "-q"},
};

TEST(BotOptions, ABadCommandLineIsRefused) {
    for (const auto& args : BadLines) {
        std::string line;
        for (const auto& a : args) line += a + " ";
        EXPECT_FALSE(parse(args).has_value()) << line;
    }
}

// Starts the program once per row, proving that its main really acts on the parser's refusal. The
// usage text must go to the error stream and leave standard output empty.
TEST(BotOptions, TheProgramPrintsTheUsageAndExitsWith2) {
    for (const auto& args : BadLines) {
        test::ChildProcess bot(VH_BOT_PROGRAM, args);
        // Separates a program that could not be launched from one that ended with the wrong code.
        ASSERT_TRUE(bot.started());
        EXPECT_EQ(bot.wait(30), 2);
        EXPECT_EQ(bot.err, "usage: varnholt_bot --role ruler|hero [--connect HOST[:PORT]] [--name NAME] [--quiet]\n");
        EXPECT_EQ(bot.out, "");
    }
}

TEST(BotOptions, RoleNames) {
    EXPECT_STREQ(role_name(Role::ruler), "ruler");
    EXPECT_STREQ(role_name(Role::hero), "hero");
    // 0 and 3 are cast in to stand for values that name no role; they must give a printable "?"
    // instead of a null pointer.
    EXPECT_STREQ(role_name(static_cast<Role>(0)), "?");
    EXPECT_STREQ(role_name(static_cast<Role>(3)), "?");
}

}  // namespace
}  // namespace vh::bot
