// The real client program under the X server the test suite runs in, on the
// software Vulkan driver: the screen each start shows, the exit codes, and games
// joined over loopback from a real dedicated server and from the client's own.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "server/child_process.h"

namespace vh::client {
namespace {

using vh::test::ChildProcess;

const std::string Client = VH_CLIENT_PROGRAM;
constexpr const char* NoErrors = "Validation: 0 errors, 0 warnings\n";

struct Rgb {
    int r = -1, g = -1, b = -1;
};

struct Image {
    int width = 0, height = 0;
    std::vector<uint8_t> rgb;
    Rgb at(int x, int y) const {
        const size_t i = (static_cast<size_t>(y) * width + x) * 3;
        return {rgb[i], rgb[i + 1], rgb[i + 2]};
    }
};

Image read_ppm(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::string magic;
    Image image;
    int max = 0;
    in >> magic >> image.width >> image.height >> max;
    in.get();
    image.rgb.assign(std::istreambuf_iterator<char>(in), {});
    if (magic != "P6" || image.rgb.size() != static_cast<size_t>(image.width) * image.height * 3) return {};
    return image;
}

bool near(Rgb c, Rgb want, int tolerance = 3) {
    return std::abs(c.r - want.r) <= tolerance && std::abs(c.g - want.g) <= tolerance &&
           std::abs(c.b - want.b) <= tolerance;
}

// The dark clear colour (0.09, 0.11, 0.09) of every screen but the hero's, and the
// same under a modal box's backdrop, which keeps 145 / 255 of it.
const Rgb Dark{23, 28, 23};
const Rgb Dimmed{13, 16, 13};

uint16_t free_port() {
    const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t length = sizeof address;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    ::close(fd);
    return ntohs(address.sin_port);
}

class ClientProgram : public testing::Test {
protected:
    void SetUp() override {
        dir_ = std::filesystem::temp_directory_path() /
               ("vh_client_program_" + std::to_string(::getpid()) + "_" +
                testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(dir_);
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }

    // Runs the client for `frames` frames with validation and a screenshot of the last one.
    int run(std::vector<std::string> args, int frames, double seconds = 240) {
        args.insert(args.end(), {"--frames", std::to_string(frames), "--screenshot", shot().string(), "--validation"});
        ChildProcess client(Client, args);
        EXPECT_TRUE(client.started());
        const int code = client.wait(seconds);
        out_ = client.out;
        err_ = client.err;
        return code;
    }
    std::filesystem::path shot() const { return dir_ / "shot.ppm"; }
    Image image() const { return read_ppm(shot()); }

    // Where a modal box would be dimmed backdrop and the lobby's tall window is not:
    // 150 pixels above the middle of the screen.
    static Rgb above_centre(const Image& i) { return i.at(i.width / 2, i.height / 2 - 150); }

    std::filesystem::path dir_;
    std::string out_, err_;
};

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

TEST_F(ClientProgram, AServerNobodyRunsLeavesTheJoiningBoxAndExitCodeOne) {
    const int code = run({"--connect", "127.0.0.1:" + std::to_string(free_port()), "--ruler"}, 3);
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
    EXPECT_EQ(run({"--connect", "no-such-host.invalid:4000", "--hero"}, 3), 1);
    EXPECT_NE(err_, "");
    EXPECT_EQ(err_.back(), '\n');
    const Image i = image();
    ASSERT_GT(i.width, 0);
    EXPECT_FALSE(near(above_centre(i), Dimmed));  // the lobby, with the text in its error line
}

TEST_F(ClientProgram, HostingOnAPortInUseShowsTheServersReason) {
    const uint16_t port = free_port();
    const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_ANY);
    address.sin_port = htons(port);
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    const int code = run({"--host", "--port", std::to_string(port)}, 3);
    ::close(fd);
    EXPECT_EQ(code, 1);
    EXPECT_NE(err_.find("could not listen on UDP port " + std::to_string(port)), std::string::npos) << err_;
    EXPECT_EQ(out_.find("Hosting on UDP port"), std::string::npos) << out_;
}

TEST_F(ClientProgram, HostingMakesThisClientTheRulerOfItsOwnServer) {
    const uint16_t port = free_port();
    // 120 frames last at least a second at the frame cap: time to join over loopback.
    const int code = run({"--host", "--port", std::to_string(port), "--name", "Queen"}, 120);
    EXPECT_EQ(code, 0) << out_ << err_;
    EXPECT_NE(out_.find("Hosting on UDP port " + std::to_string(port) +
                        "; others can join with this computer's address.\n"),
              std::string::npos)
        << out_;
    EXPECT_NE(out_.find("Queen joined as the ruler.\n"), std::string::npos) << out_;
    // The host leaves its own server before that server stops.
    EXPECT_NE(out_.find("Queen (the ruler) disconnected"), std::string::npos) << out_;
    EXPECT_NE(out_.find(NoErrors), std::string::npos) << out_;
    const Image i = image();
    ASSERT_GT(i.width, 0);
    EXPECT_TRUE(near(i.at(2, 2), Dark));  // the ruler's map, no box
}

#ifdef VH_SERVER_PROGRAM
TEST_F(ClientProgram, AHeroJoinsARealServer) {
    const uint16_t port = free_port();
    ChildProcess server(VH_SERVER_PROGRAM, {"--port", std::to_string(port), "--auto-ruler", "--quiet"});
    ASSERT_TRUE(server.wait_for_output("listening on UDP port", 60)) << server.err;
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
    const uint16_t port = free_port();
    const std::string address = "127.0.0.1:" + std::to_string(port);
    ChildProcess server(VH_SERVER_PROGRAM, {"--port", std::to_string(port), "--quiet"});
    ASSERT_TRUE(server.wait_for_output("listening on UDP port", 60)) << server.err;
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
}  // namespace vh::client
