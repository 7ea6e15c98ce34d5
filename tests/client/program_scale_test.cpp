// The real client program on screens of other sizes and content scales, each
// an X server of the test's own, with Ctrl + tapped on its keyboard.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "client/program_fixture.h"
#include "client/x_display.h"

namespace vh::client::test {
namespace {

// The lobby's width in a screenshot: from the left to the right edge of its
// frame across the middle row, the dimmed screen on either side.
int lobby_width(const Image& i) {
    const int y = i.height / 2;
    int left = 0, right = i.width - 1;
    while (left < i.width / 2 && near(i.at(left, y), Dimmed, 6)) ++left;
    while (right > i.width / 2 && near(i.at(right, y), Dimmed, 6)) --right;
    return right - left + 1;
}

// The real client on screens of other sizes and content scales (an X server of
// the test's own): its window keeps the window rule, and its text takes the
// content scale and each Ctrl + tap, up to twice the size. The lobby, 540
// units wide, shows it: as many times as wide, or as wide as the window holds.
TEST_F(ClientProgram, TheTextFollowsTheContentScaleAndEachCtrlPlus) {
    if (!std::filesystem::exists(testing::PrivateDisplay::program())) GTEST_SKIP() << "no Xvfb";
    struct Case {
        int screen_w, screen_h, dpi, taps;
        int window_w, window_h;
        float scale;
    };
    const Case cases[] = {
        {1920, 1080, 96, 0, 1600, 900, 1.0f},
        {1920, 1080, 96, 3, 1600, 900, 1.3f},   // the three presses that once changed no pixel
        {1920, 1080, 96, 12, 1600, 900, 2.0f},  // as far as the zoom goes, and two more
        {1920, 1080, 144, 0, 1689, 950, 1.5f},  // 150 %
        {2560, 1440, 192, 0, 2252, 1267, 2.0f}, // 200 %
        {1280, 720, 192, 0, 1126, 633, 2.0f},   // 200 % on a small screen
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.screen_w) + "x" + std::to_string(c.screen_h) + " at " + std::to_string(c.dpi) +
                     " dpi, " + std::to_string(c.taps) + " taps");
        testing::PrivateDisplay display(c.screen_w, c.screen_h, c.dpi);
        ASSERT_TRUE(display.ready());
        std::filesystem::remove(shot());
        const char* suite_display = std::getenv("DISPLAY");
        const std::string saved = suite_display ? suite_display : "";
        ::setenv("DISPLAY", display.name().c_str(), 1);
        // Frames enough for the taps to arrive: each takes 1/120 s at least.
        ChildProcess client(Client, {"--frames", c.taps > 0 ? "120" : "4", "--screenshot", shot().string(),
                                     "--validation"});
        ::setenv("DISPLAY", saved.c_str(), 1);
        ASSERT_TRUE(client.started());
        if (c.taps > 0) {
            // The window takes its key events from its creation on; they wait for its first frame.
            Window window = 0;
            for (int look = 0; look < 6000 && !window && client.running(); ++look) {
                window = display.window("Varnholt");
                if (!window) client.read_some(20);
            }
            ASSERT_NE(window, 0u) << client.err;
            testing::XKeys keys(display.display(), window);
            ASSERT_TRUE(keys.ready());
            for (int tap = 0; tap < c.taps; ++tap) keys.ctrl_tap(XK_equal);
        }
        ASSERT_EQ(client.wait(240), 0) << client.err;
        EXPECT_NE(client.out.find(NoErrors), std::string::npos) << client.out;
        const Image i = image();
        ASSERT_EQ(i.width, c.window_w);
        ASSERT_EQ(i.height, c.window_h);
        const float margin = 12.0f * c.scale;
        const float wide = std::min(540.0f * c.scale, static_cast<float>(c.window_w) - 2.0f * margin);
        // The frame's line lies across the window's edge.
        EXPECT_NEAR(lobby_width(i), wide + 1.6f * c.scale, 2.0f * c.scale + 2.0f);
    }
}

}  // namespace
}  // namespace vh::client::test
