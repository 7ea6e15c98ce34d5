// The client's command line and the lookups of its asset directories.
#include <gtest/gtest.h>

#include <algorithm>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "client/options.h"

namespace vh::client {
namespace {

// The outcome of one call to parse_options. All three parts are kept because a test may check the
// verdict, the fields reached and the exact text on stderr.
struct Parsed {
    bool ok = false;
    Options options;
    std::string err;
};

// Runs parse_options as main would, with a program name put in front as argv[0]. The argv array
// gets no closing null pointer, so the count is the only bound on reading it.
Parsed parse(std::vector<std::string> args) {
    // This must come before the pointers are collected: an insertion moves the strings, and
    // earlier c_str() results would dangle.
    args.insert(args.begin(), "varnholt");
    std::vector<const char*> argv;
    for (const auto& a : args) argv.push_back(a.c_str());
    Parsed p;
    // The capture takes everything written to stderr until GetCapturedStderr ends it, so only the
    // parser's own text lands in err.
    testing::internal::CaptureStderr();
    p.ok = parse_options(static_cast<int>(argv.size()), argv.data(), p.options);
    p.err = testing::internal::GetCapturedStderr();
    return p;
}

TEST(Options, DefaultsOpenTheLobby) {
    const Parsed p = parse({});
    ASSERT_TRUE(p.ok);
    // Across these tests role is 0 for none, 1 for the ruler and 2 for a hero; mode is 0 without a
    // connection option, 1 for --connect and 2 for --host.
    EXPECT_EQ(p.options.role, 0);
    EXPECT_EQ(p.options.mode, 0);
    EXPECT_EQ(p.options.host, "127.0.0.1");
    EXPECT_EQ(p.options.port, 29475);
    EXPECT_EQ(p.options.name, "Hero");
    EXPECT_EQ(p.options.seed, 42u);
    EXPECT_EQ(p.options.speed, 1);
    // An unset autopilot is a third state, distinct from the false that --no-autopilot stores.
    EXPECT_FALSE(p.options.autopilot.has_value());
    EXPECT_EQ(p.options.skip_minutes, 0);
    EXPECT_EQ(p.options.frames, -1);
    EXPECT_FALSE(p.options.screenshot.has_value());
    EXPECT_FALSE(p.options.validation);
    EXPECT_EQ(p.options.gpu, -1);
    EXPECT_TRUE(p.options.model_dir.empty());
    EXPECT_EQ(p.err, "");
}

// Any colon, even with nothing after it, replaces the default port; only the row without one keeps
// 29475. Likewise an empty host part is kept as an empty string and does not fall back to
// 127.0.0.1.
TEST(Options, ConnectSplitsAtTheLastColon) {
    struct Case {
        const char* value;
        const char* host;
        uint16_t port;
    } cases[] = {
        {"somehost:7000", "somehost", 7000},
        {"a:b:7000", "a:b", 7000},
        {"somehost", "somehost", 29475},  // no colon: port unchanged
        {"somehost:", "somehost", 0},     // empty port part
        {"h:65537", "h", 1},              // low 16 bits
        {"h:x", "h", 0},                  // no digits
        {":9", "", 9},
    };
    for (const Case& c : cases) {
        const Parsed p = parse({"--connect", c.value});
        ASSERT_TRUE(p.ok) << c.value;
        EXPECT_EQ(p.options.mode, 1) << c.value;
        EXPECT_EQ(p.options.host, c.host) << c.value;
        EXPECT_EQ(p.options.port, c.port) << c.value;
        // Connecting picks no side: the role stays open until --ruler or --hero sets it.
        EXPECT_EQ(p.options.role, 0) << c.value;
    }
}

// The port goes through 32 unsigned bits before it is cut to 16. "-65536" becomes 4294901760,
// whose low 16 bits are 0, while "-4294967295" wraps to 1. Speed is signed and stops at the
// int32_t limits instead of wrapping.
TEST(Options, NumbersConvertLikeStrtolAndAreNeverRefused) {
    // Each row lists all four numeric fields, so it also proves that converting one option leaves
    // the others at their defaults.
    struct Case {
        std::vector<std::string> args;
        uint16_t port;
        uint64_t seed;
        int32_t speed;
        int32_t frames;
    } cases[] = {
        {{"--port", std::to_string(65536 + 1234)}, 1234, 42, 1, -1},
        {{"--port", "  +80xyz"}, 80, 42, 1, -1},
        {{"--port", "-1"}, 65535, 42, 1, -1},
        {{"--port", "-2"}, 65534, 42, 1, -1},           // negated modulo 2^32, then the low 16 bits
        {{"--port", " -65536"}, 0, 42, 1, -1},
        {{"--port", "-4294967295"}, 1, 42, 1, -1},
        {{"--port", "4294967296"}, 65535, 42, 1, -1},    // beyond 32 bits: the largest value
        {{"--port", "-4294967296"}, 65535, 42, 1, -1},
        {{"--port", "- 5"}, 0, 42, 1, -1},               // a sign must touch its digits
        {{"--speed", "99999999999"}, 29475, 42, INT32_MAX, -1},
        {{"--speed", "-99999999999"}, 29475, 42, INT32_MIN, -1},
        {{"--seed", "18446744073709551615"}, 29475, UINT64_MAX, 1, -1},
        {{"--seed", "abc"}, 29475, 0, 1, -1},
        {{"--speed", "2.5"}, 29475, 42, 2, -1},
        {{"--speed", "-3"}, 29475, 42, -3, -1},
        {{"--frames", "0"}, 29475, 42, 1, 0},
        {{"--frames", " 12"}, 29475, 42, 1, 12},
        {{"--port", "1", "--port", "2"}, 2, 42, 1, -1},  // the later one wins
    };
    for (const Case& c : cases) {
        // The messages below print args[1], so a new row needs at least an option and its value.
        const Parsed p = parse(c.args);
        ASSERT_TRUE(p.ok) << c.args[1];
        EXPECT_EQ(p.options.port, c.port) << c.args[1];
        EXPECT_EQ(p.options.seed, c.seed) << c.args[1];
        EXPECT_EQ(p.options.speed, c.speed) << c.args[1];
        EXPECT_EQ(p.options.frames, c.frames) << c.args[1];
    }
}

TEST(Options, EveryOptionReachesItsField) {
    const Parsed p = parse({"--hero", "--name", "Ada", "--autopilot", "--skip-minutes", "30", "--screenshot",
                            "out.ppm", "--validation", "--gpu", "1", "--model-dir", "/nowhere/models"});
    ASSERT_TRUE(p.ok);
    EXPECT_EQ(p.options.role, 2);
    // Choosing a role alone starts no connection, so the mode stays 0.
    EXPECT_EQ(p.options.mode, 0);
    EXPECT_EQ(p.options.name, "Ada");
    EXPECT_EQ(p.options.autopilot, std::optional<bool>(true));
    EXPECT_EQ(p.options.skip_minutes, 30);
    EXPECT_EQ(p.options.screenshot, std::optional<std::string>("out.ppm"));
    EXPECT_TRUE(p.options.validation);
    EXPECT_EQ(p.options.gpu, 1);
    EXPECT_EQ(p.options.model_dir, std::filesystem::path("/nowhere/models"));
}

TEST(Options, LaterFlagsOverrideEarlierOnes) {
    Parsed p = parse({"--ruler", "--hero"});
    ASSERT_TRUE(p.ok);
    EXPECT_EQ(p.options.role, 2);
    // Assigning a fresh result starts again from default options, so nothing carries over from the
    // parse before.
    p = parse({"--autopilot", "--no-autopilot"});
    ASSERT_TRUE(p.ok);
    EXPECT_EQ(p.options.autopilot, std::optional<bool>(false));
    p = parse({"--validation", "--no-validation"});
    ASSERT_TRUE(p.ok);
    EXPECT_FALSE(p.options.validation);
}

// An option that needs a value consumes the next argument unread. Here "--ruler" becomes the name
// and is not seen as a flag, which is why the role remains 0.
TEST(Options, AValueIsTakenWhateverItLooksLike) {
    const Parsed p = parse({"--name", "--ruler"});
    ASSERT_TRUE(p.ok);
    EXPECT_EQ(p.options.name, "--ruler");
    EXPECT_EQ(p.options.role, 0);
}

// --host sets the ruler role by itself, and an explicit --ruler on either side of it is accepted
// as agreeing.
TEST(Options, HostMakesTheClientTheRuler) {
    for (const auto& args : std::vector<std::vector<std::string>>{{"--host"}, {"--host", "--ruler"}, {"--ruler", "--host"}}) {
        const Parsed p = parse(args);
        ASSERT_TRUE(p.ok);
        EXPECT_EQ(p.options.role, 1);
        EXPECT_EQ(p.options.mode, 2);
    }
}

// Asking for help also returns false, like a real mistake. The clash of --host with --hero must be
// found in either order, so the check cannot rely on which flag is read first.
TEST(Options, UsageErrorsPrintTheirText) {
    const std::string host_text = "--host makes this client the ruler; use --ruler (or no role) with it.\n";
    struct Case {
        std::vector<std::string> args;
        std::string err;
    } cases[] = {
        {{"--help"}, UsageText},
        {{"-h"}, UsageText},
        {{"ruler"}, UsageText},
        {{"--port=5"}, UsageText},
        {{"--Ruler"}, UsageText},
        {{"--name"}, UsageText},
        {{"--ruler", "--connect"}, UsageText},
        {{"--model-dir"}, UsageText},
        {{"--host", "--hero"}, host_text},
        {{"--hero", "--host"}, host_text},
    };
    for (const Case& c : cases) {
        const Parsed p = parse(c.args);
        EXPECT_FALSE(p.ok) << c.args[0];
        // Whole-string equality means that the usage or the host text is printed once, with
        // nothing before or after it.
        EXPECT_EQ(p.err, c.err) << c.args[0];
    }
}

// The indent of 16 is the length of "usage: varnholt " (6 + 1 + 8 + 1), which puts the later lines
// under the first bracket.
TEST(Options, UsageTextIsFourLinesAlignedUnderTheFirstOption) {
    const std::string text = UsageText;
    // Searching backwards from position 0 can only match at the very start, so this is a prefix
    // test.
    EXPECT_EQ(text.rfind("usage: varnholt [--ruler | --hero] [--connect HOST[:PORT] | --host] [--port N] [--name NAME]\n", 0), 0u);
    const std::string indent(16, ' ');
    EXPECT_NE(text.find("\n" + indent + "[--seed N] [--speed X] [--autopilot | --no-autopilot] [--skip-minutes M]\n"), std::string::npos);
    EXPECT_NE(text.find("\n" + indent + "[--frames N] [--screenshot file.ppm] [--validation | --no-validation]\n"), std::string::npos);
    EXPECT_NE(text.find("\n" + indent + "[--gpu N] [--model-dir DIR]\n"), std::string::npos);
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 4);
    EXPECT_EQ(text.find("[--ruler"), indent.size());
}

// Gives each test an empty directory of its own, in which it builds just the folders that the
// lookup should find.
class AssetDirs : public testing::Test {
protected:
    void SetUp() override {
        root_ = std::filesystem::temp_directory_path() /
                ("vh_client_dirs_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "_" +
                 testing::UnitTest::GetInstance()->current_test_info()->name());
        // Clears what an interrupted run may have left under the same name; a stale assets folder
        // would change the lookup's answer.
        std::filesystem::remove_all(root_);
        std::filesystem::create_directories(root_);
    }
    // Tests that enter this tree must switch back first, since some systems refuse to delete the
    // current directory.
    void TearDown() override { std::filesystem::remove_all(root_); }
    std::filesystem::path root_;
};

// An explicit directory is returned as given, so a mistyped path is not silently replaced by the
// built-in assets.
TEST_F(AssetDirs, GivenModelDirIsUsedUnchecked) {
    Options o;
    o.model_dir = root_ / "does" / "not" / "exist";
    EXPECT_EQ(find_models_dir(o, (root_ / "varnholt").string().c_str()), o.model_dir);
}

TEST_F(AssetDirs, ModelsBesideTheProgramWin) {
    std::filesystem::create_directories(root_ / "assets" / "models");
    Options o;
    // No file named varnholt is ever created here: only the directory part of the program path
    // counts.
    EXPECT_EQ(find_models_dir(o, (root_ / "varnholt").string().c_str()), root_ / "assets" / "models");
}

TEST_F(AssetDirs, FallBackToTheBuiltInAssets) {
    Options o;
    // Nothing beside the program, and a file (not a directory) named like the models directory.
    EXPECT_EQ(find_models_dir(o, (root_ / "varnholt").string().c_str()), builtin_assets_dir() / "models");
    std::filesystem::create_directories(root_ / "assets");
    // The temporary stream closes at the end of this statement, so the file is on disk before the
    // next lookup.
    std::ofstream(root_ / "assets" / "models") << "x";
    EXPECT_EQ(find_models_dir(o, (root_ / "varnholt").string().c_str()), builtin_assets_dir() / "models");
    // An empty program path looks in the working directory, whose assets/models is that file here.
    const auto cwd = std::filesystem::current_path();
    // The working directory belongs to the whole process, so the result is stored and the old
    // directory restored before anything is compared.
    std::filesystem::current_path(root_);
    const auto found = find_models_dir(o, "");
    std::filesystem::current_path(cwd);
    EXPECT_EQ(found, builtin_assets_dir() / "models");
}

// The program path is relative but the expected result is absolute, so it stays valid after the
// working directory changes.
TEST_F(AssetDirs, ARelativeProgramPathIsTakenFromTheWorkingDirectory) {
    std::filesystem::create_directories(root_ / "bin" / "assets" / "models");
    const auto cwd = std::filesystem::current_path();
    std::filesystem::current_path(root_);
    Options o;
    const auto found = find_models_dir(o, "bin/varnholt");
    std::filesystem::current_path(cwd);
    EXPECT_EQ(found, root_ / "bin" / "assets" / "models");
}

// The fonts folder is looked for as a sibling of the given models folder. If that sibling does not
// exist, as under "elsewhere", the built-in fonts are used.
TEST_F(AssetDirs, FontsLieBesideTheModels) {
    std::filesystem::create_directories(root_ / "fonts");
    EXPECT_EQ(find_fonts_dir(root_ / "models"), root_ / "fonts");  // models need not exist
    EXPECT_EQ(find_fonts_dir(root_ / "elsewhere" / "models"), builtin_assets_dir() / "fonts");
}

// Taking the plain parent of "game/models/" yields "game/models", because the trailing slash
// counts as an empty last name. The spelling has to be normalised first, or the search would look
// for fonts inside the models folder.
TEST_F(AssetDirs, TheModelsFolderIsTheSameWhateverItsSpelling) {
    std::filesystem::create_directories(root_ / "game" / "fonts");
    std::filesystem::create_directories(root_ / "game" / "models");
    // This folder must exist for "x/.." to resolve on systems that walk the path step by step.
    std::filesystem::create_directories(root_ / "game" / "x");
    const std::string game = (root_ / "game").string();
    for (const std::string& models : {game + "/models", game + "/models/", game + "/models//", game + "/models/.",
                                      game + "/models/./", game + "/./models", game + "/x/../models"}) {
        EXPECT_EQ(find_fonts_dir(models), root_ / "game" / "fonts") << models;
    }
    // Relative to the working directory, also when that is the models folder itself.
    const auto cwd = std::filesystem::current_path();
    std::filesystem::current_path(root_ / "game");
    const auto from_game = find_fonts_dir("models/");
    std::filesystem::current_path(root_ / "game" / "models");
    const auto from_models = find_fonts_dir(".");
    std::filesystem::current_path(cwd);
    // A relative input gives a relative answer. Comparing paths looks only at their text, so it
    // works although the working directory has already been restored.
    EXPECT_EQ(from_game, std::filesystem::path("fonts"));
    EXPECT_EQ(from_models, std::filesystem::path("../fonts"));
}

}  // namespace
}  // namespace vh::client
