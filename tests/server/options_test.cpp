// The dedicated server's command line: every option, the defaults, overriding,
// numbers that are never refused, and the arguments that print the usage.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "server/options.h"

namespace vh::server {
namespace {

// Checks what parse_options makes of argument lists, without starting a server. Each test hands a
// list, without a program name in front, to the parse helper and looks at the ProgramOptions that
// come back, or at their absence, which is how a rejected list shows. Unreadable numbers are
// accepted and still become some value, while unknown words and missing values reject the whole
// list. No state passes between the tests.
std::optional<ProgramOptions> parse(std::vector<const char*> args) { return parse_options(args); }

TEST(ServerOptions, WithoutArgumentsEverythingIsTheDefault) {
    const auto o = parse({});
    ASSERT_TRUE(o);
    EXPECT_EQ(o->server.port, 29475);
    EXPECT_EQ(o->server.seed, 42u);
    EXPECT_EQ(o->server.speed, 1.0);
    EXPECT_FALSE(o->server.auto_ruler);
    EXPECT_TRUE(o->server.print_log);
    // The usage text offers no option for this rate or the peer limit below, so no other test in
    // the file looks at them.
    EXPECT_EQ(o->server.snapshot_rate, 20);
    EXPECT_EQ(o->server.peer_limit, 16u);
    EXPECT_EQ(o->max_minutes, 0);
    EXPECT_FALSE(o->exit_when_over);
}

TEST(ServerOptions, EveryOptionSetsItsField) {
    // The seed is the largest unsigned 64-bit value; parsing it through a signed number or a
    // double would not give it back.
    const auto o = parse({"--port", "4000", "--seed", "18446744073709551615", "--speed", "2.5", "--auto-ruler",
                          "--quiet", "--max-minutes", "5", "--exit-when-over"});
    ASSERT_TRUE(o);
    EXPECT_EQ(o->server.port, 4000);
    EXPECT_EQ(o->server.seed, 18446744073709551615ull);
    EXPECT_EQ(o->server.speed, 2.5);
    EXPECT_TRUE(o->server.auto_ruler);
    EXPECT_FALSE(o->server.print_log);
    EXPECT_EQ(o->max_minutes, 5);
    EXPECT_TRUE(o->exit_when_over);
}

TEST(ServerOptions, ALaterOptionOverridesAnEarlierOne) {
    const auto o = parse({"--port", "1", "--seed", "7", "--port", "2", "--seed", "8"});
    ASSERT_TRUE(o);
    EXPECT_EQ(o->server.port, 2);
    EXPECT_EQ(o->server.seed, 8u);
}

struct PortCase {
    const char* text;
    uint16_t port;
};

TEST(ServerOptions, PortsAreNeverRefusedAndKeepTheirLow16Bits) {
    // The value is taken modulo 65536: 65616 - 65536 = 80 and 131071 - 65536 = 65535. Reading
    // stops at the first character that is no digit, so 4000x gives 4000.
    const PortCase cases[] = {
        {"0", 0},         {"abc", 0},    {"", 0},           {"65535", 65535},
        {"65536", 0},     {"65616", 80}, {"4000x", 4000},   {"131071", 65535},
        {"-1", 65535},  // the unsigned conversion wraps a minus sign
    };
    for (const PortCase& c : cases) {
        const auto o = parse({"--port", c.text});
        ASSERT_TRUE(o) << c.text;
        EXPECT_EQ(o->server.port, c.port) << c.text;
    }
}

TEST(ServerOptions, OtherNumbersWithoutDigitsGiveZero) {
    const auto o = parse({"--seed", "abc", "--max-minutes", "xyz"});
    ASSERT_TRUE(o);
    EXPECT_EQ(o->server.seed, 0u);
    EXPECT_EQ(o->max_minutes, 0);

    EXPECT_EQ(parse({"--max-minutes", "-3"})->max_minutes, -3);
    // Too many minutes stop at the largest 32-bit int; keeping the low 32 bits, much as ports keep
    // 16, would give 1215752191.
    EXPECT_EQ(parse({"--max-minutes", "99999999999"})->max_minutes, 2147483647);
    EXPECT_EQ(parse({"--speed", "fast"})->server.speed, 0.0);
}

struct SpeedCase {
    const char* text;
    double speed;
};

TEST(ServerOptions, SpeedsThatWouldStallTheLoopAreMadeSafe) {
    const SpeedCase cases[] = {
        {"nan", 1.0},      {"NaN", 1.0},  {"-nan", 1.0},           {"inf", 1e6},     {"infinity", 1e6},
        {"1e300", 1e300},  {"-2", 0.0},   {"-inf", 0.0},           {"0", 0.0},       {"0.5", 0.5},
        {"1000000", 1e6},  {"64", 64.0},  {"2e6", 2e6},  // finite speeds are kept, however fast
    };
    for (const SpeedCase& c : cases) {
        const auto o = parse({"--speed", c.text});
        ASSERT_TRUE(o) << c.text;
        // A nan equals nothing, itself included, so one that came through unchanged would fail
        // here too.
        EXPECT_EQ(o->server.speed, c.speed) << c.text;
        EXPECT_TRUE(std::isfinite(o->server.speed)) << c.text;
    }
}

TEST(ServerOptions, UnknownArgumentsAndMissingValuesAreRejected) {
    // A value must be an argument of its own, names match exactly, and a flag takes no value,
    // which leaves the x after --quiet as an unknown argument. Valid options earlier in the list
    // do not rescue it.
    const std::vector<std::vector<const char*>> bad = {
        {"--port"},        {"--seed"},          {"--speed"},          {"--max-minutes"},
        {"--port=5"},      {"-q"},              {"--help"},           {"-h"},
        {"--Port", "5"},   {"--auto"},          {"port"},             {""},
        {"--quiet", "x"},  {"--seed", "1", "--port"},
    };
    for (const auto& args : bad) {
        std::string joined;
        for (const char* a : args) joined += std::string(a) + " ";
        EXPECT_FALSE(parse(args).has_value()) << joined;
    }
}

TEST(ServerOptions, UsageTextIsTwoLinesWithTheSecondUnderThePortOption) {
    const std::string usage(UsageText);
    EXPECT_EQ(usage,
              "usage: varnholt_server [--port N] [--seed N] [--speed X] [--auto-ruler] [--quiet]\n"
              "                       [--max-minutes M] [--exit-when-over]\n");
    // Both sides are columns: "usage: varnholt_server " has 7 + 15 + 1 = 23 characters, so the
    // second line opens with 23 spaces.
    const size_t second = usage.find('\n') + 1;
    EXPECT_EQ(usage.find("[--port"), usage.find('[', second) - second);
}

}  // namespace
}  // namespace vh::server
