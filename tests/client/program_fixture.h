#pragma once
// The real client program run as a child under the X server the test suite runs
// in (software Vulkan), with a screenshot of its last frame to look at.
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

#include "support/child_process.h"

namespace vh::client::test {

using vh::test::ChildProcess;
using vh::test::HeldPort;
using vh::test::Hosting;
using vh::test::ServerListening;

inline const std::string Client = VH_CLIENT_PROGRAM;
inline constexpr const char* NoErrors = "Validation: 0 errors, 0 warnings\n";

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

inline Image read_ppm(const std::filesystem::path& path) {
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

inline bool near(Rgb c, Rgb want, int tolerance = 3) {
    return std::abs(c.r - want.r) <= tolerance && std::abs(c.g - want.g) <= tolerance &&
           std::abs(c.b - want.b) <= tolerance;
}

// The dark clear colour (0.09, 0.11, 0.09) of every screen but the hero's, and the
// same under a modal box's backdrop, which keeps 145 / 255 of it.
inline const Rgb Dark{23, 28, 23};
inline const Rgb Dimmed{13, 16, 13};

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

}  // namespace vh::client::test
