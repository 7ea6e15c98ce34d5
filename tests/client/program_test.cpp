// The real client program: the screen each start shows, bad options, a missing
// display, and a server that cannot be reached.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "client/program_fixture.h"

namespace vh::client::test {
namespace {

TEST_F(ClientProgram, BadOptionsEndWithTheUsageBeforeAnyWindow) {
    struct Case {
        std::vector<std::string> args;
        std::string err;
    } cases[] = {
        {{"--help"}, "usage: varnholt [--ruler | --hero]"},
        {{"--name"}, "usage: varnholt [--ruler | --hero]"},
        {{"--hero", "--host"}, "--host makes this client the ruler; use --ruler (or no role) with it.\n"},
    };
    for (const Case& c : cases) {
        ChildProcess client(Client, c.args);
        EXPECT_EQ(client.wait(30), 2);
        EXPECT_EQ(client.err.rfind(c.err, 0), 0u) << client.err;
        EXPECT_EQ(client.out, "");
    }
}

TEST_F(ClientProgram, WithoutADisplayTheWindowLibraryCannotStart) {
    const char* display = std::getenv("DISPLAY");
    const std::string saved = display ? display : "";
    ::unsetenv("DISPLAY");
    ChildProcess client(Client, {"--hero", "--frames", "1"});
    if (display) ::setenv("DISPLAY", saved.c_str(), 1);
    EXPECT_EQ(client.wait(60), 1);
    EXPECT_EQ(client.err, "GLFW failed to initialise.\n");
}

TEST_F(ClientProgram, WithoutARoleTheLobbyOpens) {
    ASSERT_EQ(run({}, 4), 0) << err_;
    EXPECT_NE(out_.find(NoErrors), std::string::npos) << out_;
    const Image i = image();
    ASSERT_GT(i.width, 0);
    EXPECT_TRUE(near(i.at(2, 2), Dimmed));  // the modal's backdrop over the dark screen
    const Rgb window = above_centre(i);     // inside the lobby's window
    EXPECT_FALSE(near(window, Dimmed)) << window.r << " " << window.g << " " << window.b;
}

TEST_F(ClientProgram, ZeroFramesDrawNothing) {
    ASSERT_EQ(run({"--hero"}, 0), 0) << err_;
    EXPECT_FALSE(std::filesystem::exists(shot()));
    EXPECT_NE(out_.find(NoErrors), std::string::npos) << out_;
}

TEST_F(ClientProgram, ALocalRulerSeesTheMapAtOnce) {
    ASSERT_EQ(run({"--ruler"}, 2), 0) << err_;
    EXPECT_NE(out_.find(NoErrors), std::string::npos) << out_;
    const Image i = image();
    ASSERT_GT(i.width, 0);
    // No joining box and no lobby: the corner is the undimmed clear colour.
    EXPECT_TRUE(near(i.at(2, 2), Dark));
}

TEST_F(ClientProgram, ALocalHeroSeesTheSceneAtOnce) {
    ASSERT_EQ(run({"--hero", "--name", "Ada"}, 2), 0) << err_;
    EXPECT_NE(out_.find(NoErrors), std::string::npos) << out_;
    const Image i = image();
    ASSERT_GT(i.width, 0);
    // Sky above the horizon at the top of the screen, never the dark of the other screens.
    const Rgb sky = i.at(2, 2);
    EXPECT_GT(sky.b, sky.r + 40) << sky.r << " " << sky.g << " " << sky.b;
    EXPECT_GT(sky.b, 150);
}

TEST_F(ClientProgram, ALocalGameIsShownInTheVeryFirstFrame) {
    // One frame: the screenshot is taken of frame 0, so the view must exist before it is drawn.
    struct Case {
        const char* role;
        bool hero_view;
    } cases[] = {{"--hero", true}, {"--ruler", false}};
    for (const Case& c : cases) {
        ASSERT_EQ(run({c.role}, 1), 0) << c.role << err_;
        EXPECT_NE(out_.find(NoErrors), std::string::npos) << out_;
        const Image i = image();
        ASSERT_GT(i.width, 0) << c.role;
        const Rgb corner = i.at(2, 2);
        if (c.hero_view) {
            EXPECT_GT(corner.b, corner.r + 40) << corner.r << " " << corner.g << " " << corner.b;
        } else {
            EXPECT_TRUE(near(corner, Dark)) << corner.r << " " << corner.g << " " << corner.b;  // no box, no lobby
        }
        std::filesystem::remove(shot());
    }
}

TEST_F(ClientProgram, AServerWithoutARoleOnlyFillsInTheLobby) {
    // Nobody listens on the port, yet nothing tries to join: the lobby opens and the run ends with 0.
    const HeldPort nobody;
    const int code = run({"--connect", "127.0.0.1:" + std::to_string(nobody.port())}, 3);
    EXPECT_EQ(code, 0) << err_;
    EXPECT_EQ(err_, "");
    EXPECT_NE(out_.find(NoErrors), std::string::npos) << out_;
    const Image i = image();
    ASSERT_GT(i.width, 0);
    EXPECT_TRUE(near(i.at(2, 2), Dimmed));
    EXPECT_FALSE(near(above_centre(i), Dimmed));  // the lobby's tall window, not the joining box
}

TEST_F(ClientProgram, AServerNobodyRunsLeavesTheJoiningBoxAndExitCodeOne) {
    const HeldPort nobody;
    const int code = run({"--connect", "127.0.0.1:" + std::to_string(nobody.port()), "--ruler"}, 3);
    EXPECT_EQ(code, 1) << err_;
    EXPECT_NE(out_.find(NoErrors), std::string::npos) << out_;
    const Image i = image();
    ASSERT_GT(i.width, 0);
    EXPECT_TRUE(near(i.at(2, 2), Dimmed));
    // The joining box is small: 150 pixels above the middle there is only backdrop.
    EXPECT_TRUE(near(above_centre(i), Dimmed));
    const Rgb box = i.at(i.width / 2, i.height / 2);
    EXPECT_FALSE(near(box, Dimmed));
}

TEST_F(ClientProgram, AHostNameThatDoesNotResolveIsReportedAndTheLobbyOpens) {
    // An empty label: no DNS query can carry the name, so it fails without asking a resolver.
    EXPECT_EQ(run({"--connect", "no-such-host..invalid:4000", "--hero"}, 3), 1);
    EXPECT_NE(err_, "");
    EXPECT_EQ(err_.back(), '\n');
    const Image i = image();
    ASSERT_GT(i.width, 0);
    EXPECT_FALSE(near(above_centre(i), Dimmed));  // the lobby, with the text in its error line
}

}  // namespace
}  // namespace vh::client::test
