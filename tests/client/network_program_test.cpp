// The real client program in games over loopback: hosting its own server, joining
// a real dedicated server, and a refusal before the game is shown.
#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "client/program_fixture.h"

namespace vh::client::test {
namespace {

TEST_F(ClientProgram, HostingOnAPortInUseShowsTheServersReason) {
    const HeldPort taken(/*every_address=*/true);
    const uint16_t port = taken.port();
    ASSERT_NE(port, 0);
    const int code = run({"--host", "--port", std::to_string(port)}, 3);
    EXPECT_EQ(code, 1);
    EXPECT_NE(err_.find("could not listen on UDP port " + std::to_string(port)), std::string::npos) << err_;
    EXPECT_EQ(out_.find("Hosting on UDP port"), std::string::npos) << out_;
}

TEST_F(ClientProgram, HostingMakesThisClientTheRulerOfItsOwnServer) {
    // 120 frames last at least a second at the frame cap: time to join over loopback.
    const int code = run({"--host", "--port", "0", "--name", "Queen"}, 120);
    EXPECT_EQ(code, 0) << out_ << err_;
    EXPECT_TRUE(std::regex_search(out_, std::regex("Hosting on UDP port [1-9][0-9]*; others can join with this "
                                                   "computer's address\\.\n")))
        << out_;
    EXPECT_NE(out_.find("Queen joined as the ruler.\n"), std::string::npos) << out_;
    // The host leaves its own server before that server stops.
    EXPECT_NE(out_.find("Queen (the ruler) disconnected"), std::string::npos) << out_;
    EXPECT_NE(out_.find(NoErrors), std::string::npos) << out_;
    const Image i = image();
    ASSERT_GT(i.width, 0);
    EXPECT_TRUE(near(i.at(2, 2), Dark));  // the ruler's map, no box
}

#ifdef VH_BOT_PROGRAM
TEST_F(ClientProgram, OthersJoinAHostedGame) {
    ChildProcess host(Client, {"--host", "--port", "0", "--name", "Queen", "--frames", "240"});
    const uint16_t port = host.wait_for_port(Hosting, 120);
    ASSERT_NE(port, 0) << host.out << host.err;
    ChildProcess bot(VH_BOT_PROGRAM,
                     {"--role", "hero", "--connect", "127.0.0.1:" + std::to_string(port), "--name", "Bob", "--quiet"});
    EXPECT_EQ(host.wait(240), 0) << host.out << host.err;
    // The hosted server's join lines appear on the hosting client's console; its chronicle does not.
    EXPECT_NE(host.out.find("Bob joined as a hero.\n"), std::string::npos) << host.out;
    EXPECT_EQ(host.out.find("[0:00:00]"), std::string::npos) << host.out;
}

TEST_F(ClientProgram, HostingOnPort0AnnouncesAndJoinsThePortTheSystemChose) {
    ChildProcess host(Client, {"--host", "--port", "0", "--name", "Queen", "--frames", "240"});
    ASSERT_TRUE(host.wait_for_output("; others can join with this computer's address.\n", 120)) << host.err;
    std::smatch m;
    ASSERT_TRUE(std::regex_search(host.out, m, std::regex("Hosting on UDP port ([0-9]+);"))) << host.out;
    const int port = std::stoi(m[1]);
    EXPECT_GT(port, 0);
    EXPECT_LT(port, 65536);
    ChildProcess bot(VH_BOT_PROGRAM,
                     {"--role", "hero", "--connect", "127.0.0.1:" + std::to_string(port), "--name", "Bob", "--quiet"});
    EXPECT_EQ(host.wait(240), 0) << host.out << host.err;
    EXPECT_NE(host.out.find("Queen joined as the ruler.\n"), std::string::npos) << host.out;
    EXPECT_NE(host.out.find("Bob joined as a hero.\n"), std::string::npos) << host.out;
}
#endif

#ifdef VH_SERVER_PROGRAM
TEST_F(ClientProgram, AHeroJoinsARealServer) {
    ChildProcess server(VH_SERVER_PROGRAM, {"--port", "0", "--auto-ruler", "--quiet"});
    const uint16_t port = server.wait_for_port(ServerListening, 60);
    ASSERT_NE(port, 0) << server.out << server.err;
    const int code = run({"--connect", "127.0.0.1:" + std::to_string(port), "--hero", "--name", "Ann"}, 120);
    EXPECT_EQ(code, 0) << out_ << err_;
    EXPECT_NE(out_.find(NoErrors), std::string::npos) << out_;
    ASSERT_TRUE(server.wait_for_output("Ann joined as a hero.\n", 30)) << server.out;
    // A graceful goodbye at exit.
    EXPECT_TRUE(server.wait_for_output("Ann (a hero) disconnected.\n", 30)) << server.out;
    const Image i = image();
    ASSERT_GT(i.width, 0);
    const Rgb sky = i.at(2, 2);
    EXPECT_GT(sky.b, sky.r + 40) << sky.r << " " << sky.g << " " << sky.b;
}

#ifdef VH_BOT_PROGRAM
TEST_F(ClientProgram, ARefusalBeforeTheGameIsShownReturnsToTheLobby) {
    ChildProcess server(VH_SERVER_PROGRAM, {"--port", "0", "--quiet"});
    const uint16_t port = server.wait_for_port(ServerListening, 60);
    ASSERT_NE(port, 0) << server.out << server.err;
    const std::string address = "127.0.0.1:" + std::to_string(port);
    ChildProcess ruler(VH_BOT_PROGRAM, {"--role", "ruler", "--connect", address, "--name", "Queen", "--quiet"});
    ASSERT_TRUE(server.wait_for_output("Queen joined as the ruler.\n", 60)) << server.out;
    // The refusal comes at once over loopback; the lobby then shows it instead of the joining box.
    EXPECT_EQ(run({"--connect", address, "--ruler"}, 120), 1) << out_ << err_;
    EXPECT_NE(out_.find(NoErrors), std::string::npos) << out_;
    const Image i = image();
    ASSERT_GT(i.width, 0);
    EXPECT_TRUE(near(i.at(2, 2), Dimmed));
    EXPECT_FALSE(near(above_centre(i), Dimmed));
}
#endif
#endif

}  // namespace
}  // namespace vh::client::test
