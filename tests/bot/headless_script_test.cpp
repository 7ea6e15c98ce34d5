// scripts/headless.sh, the game behind `run.sh --headless`: on the built programs it
// plays a whole game to victory or defeat with its own defaults, and every program
// ends by itself; at its own speed the hero bots really play.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <regex>
#include <string>

#include "support/child_process.h"

namespace vh::bot::test {
namespace {

using vh::test::ChildProcess;

TEST(HeadlessScript, PlaysAWholeGameToARealOutcomeAndEveryProgramEnds) {
    const std::filesystem::path programs = std::filesystem::path(VH_SERVER_PROGRAM).parent_path().parent_path();
    // Any free port; a seed whose game is decided within two game hours, at a speed
    // that takes it seconds. The game's length limit stays the script's own.
    ::setenv("VH_PORT", "0", 1);
    ::setenv("VH_SEED", "7", 1);
    ::setenv("VH_SPEED", "1000", 1);
    ::unsetenv("VH_MINUTES");
    ChildProcess script("/bin/bash", {std::string(VH_SOURCE_DIR) + "/scripts/headless.sh", programs.string()});
    ASSERT_TRUE(script.started());
    EXPECT_EQ(script.wait(240), 0) << script.out << script.err;

    EXPECT_TRUE(std::regex_search(script.out, std::regex("^Varnholt server listening on UDP port [1-9][0-9]* "
                                                         "\\(seed 7, speed 1000x, scripted ruler")))
        << script.out;
    std::smatch over;
    ASSERT_TRUE(std::regex_search(script.out, over, std::regex("\nGame over: (\\w+) at game time \\d+ s\\.\n")))
        << script.out;
    EXPECT_TRUE(over[1] == "victory" || over[1] == "defeat") << over[1];
    EXPECT_EQ(script.out.find("concedes"), std::string::npos);
    for (const char* name : {"Ada", "Bram", "Esk", "Queen Ysolde"})
        EXPECT_NE(script.out.find(std::string(name) + ": game over (" + over[1].str() + ")."), std::string::npos)
            << name << "\n" << script.out;
    EXPECT_EQ(script.err, "");
}

// At the script's own speed the hero bots play: in the first 20 game minutes each one
// signs on to bounties, and between them they get paid. Which bot gets how much depends on
// where each hero stands when it signs on, and so on the timing of every message, which a
// loaded machine changes: at 40 ticks a snapshot a hero can even pace between two points
// for the rest of the game when its route flips behind it. That each bot gets paid at this
// speed is tested without real time, in script_speed_test.cpp.
TEST(HeadlessScript, HeroBotsEarnBountiesAtTheScriptsOwnSpeed) {
    const std::filesystem::path programs = std::filesystem::path(VH_SERVER_PROGRAM).parent_path().parent_path();
    ::setenv("VH_PORT", "0", 1);
    ::setenv("VH_MINUTES", "20", 1);
    ::unsetenv("VH_SEED");
    ::unsetenv("VH_SPEED");
    ChildProcess script("/bin/bash", {std::string(VH_SOURCE_DIR) + "/scripts/headless.sh", programs.string()});
    ASSERT_TRUE(script.started());
    EXPECT_EQ(script.wait(240), 0) << script.out << script.err;
    ASSERT_NE(script.out.find("Game over: conceded at game time 1200 s."), std::string::npos) << script.out;
    int64_t gold = 0;
    for (const char* name : {"Ada", "Bram", "Esk"}) {
        EXPECT_NE(script.out.find("] " + std::string(name) + " signs on to '"), std::string::npos)
            << name << "\n" << script.out;
        std::smatch summary;
        ASSERT_TRUE(std::regex_search(script.out, summary,
                                      std::regex(std::string("\n") + name +
                                                 ": game over \\(conceded\\)\\. Earned (\\d+) gold from (\\d+) bounties")))
            << name << "\n" << script.out;
        gold += std::stoll(summary[1].str());
    }
    EXPECT_GT(gold, 0) << script.out;
}

}  // namespace
}  // namespace vh::bot::test
