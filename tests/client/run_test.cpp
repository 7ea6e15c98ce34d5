// The run loop's rules: the window's size, the ruler map's transform and the exit code.
#include <gtest/gtest.h>

#include <glm/glm.hpp>

#include "client/run.h"

namespace vh::client {
namespace {

TEST(WindowSize, OneFactorKeepsTheShapeAndFitsTheWorkArea) {
    struct Case {
        bool monitor;
        float scale_y;
        int work_w, work_h;
        int width, height;
    } cases[] = {
        {false, 3.0f, 0, 0, 1600, 900},           // no monitor: the base size
        {true, 1.0f, 1920, 1080, 1600, 900},      // fits: 0.92 x 1920 / 1600 = 1.104 and 1.056 exceed 1
        {true, 1.0f, 1366, 768, 1201, 675},       // s = min(0.7854, 0.7509)
        {true, 0.5f, 3840, 2160, 1600, 900},      // the content scale counts only above 1
        {true, 2.0f, 3840, 2160, 3200, 1800},     // 2 beats 2.208 and 2.112
        {true, 2.0f, 2560, 1440, 2252, 1267},     // 0.88 x 1440 / 900 = 1.408
        {true, 1.5f, 0, 0, 2400, 1350},           // no work area known
        {true, 1.5f, 1000, -1, 2400, 1350},
    };
    for (const Case& c : cases) {
        const WindowSize size = window_size(c.monitor, c.scale_y, c.work_w, c.work_h);
        EXPECT_EQ(size.width, c.width) << c.work_w << "x" << c.work_h << " at " << c.scale_y;
        EXPECT_EQ(size.height, c.height) << c.work_w << "x" << c.work_h << " at " << c.scale_y;
    }
}

TEST(MapTransform, TheCameraPointIsTheScreenCentreAndMapYGoesUp) {
    const float z = 8.0f, cx = 10.0f, cy = -4.0f, w = 1600.0f, h = 900.0f;
    const glm::mat4 m = map_transform(cx, cy, z, w, h);
    struct Case {
        glm::vec2 map;
        glm::vec2 clip;
    } cases[] = {
        {{cx, cy}, {0.0f, 0.0f}},
        {{cx + w / (2 * z), cy}, {1.0f, 0.0f}},   // half a screen to the right
        {{cx, cy + h / (2 * z)}, {0.0f, -1.0f}},  // map up is clip -1 (the top in Vulkan)
        {{cx - 10.0f, cy - 10.0f}, {-2 * z * 10 / w, 2 * z * 10 / h}},
    };
    for (const Case& c : cases) {
        const glm::vec4 p = m * glm::vec4(c.map, 0.5f, 1.0f);
        EXPECT_NEAR(p.x, c.clip.x, 1e-5f);
        EXPECT_NEAR(p.y, c.clip.y, 1e-5f);
        EXPECT_NEAR(p.z, 0.5f, 1e-6f);
        EXPECT_NEAR(p.w, 1.0f, 1e-6f);
    }
}

TEST(ExitCode, ACommandLineNetworkSessionWithoutAViewFails) {
    struct Case {
        int32_t role, mode;
        bool has_view;
        uint32_t errors;
        int code;
    } cases[] = {
        {0, 0, false, 0, 0},  // the lobby alone
        {0, 1, false, 0, 0},  // --connect without a role opens the lobby
        {1, 0, false, 0, 0},  // a local game left for the lobby
        {2, 0, true, 0, 0},
        {1, 1, true, 0, 0},
        {2, 1, false, 0, 1},
        {1, 2, false, 0, 1},
        {1, 2, true, 0, 0},
        {0, 0, false, 1, 1},  // any validation error
        {1, 2, true, 3, 1},
    };
    for (const Case& c : cases) {
        Options o;
        o.role = c.role;
        o.mode = c.mode;
        EXPECT_EQ(exit_code(o, c.has_view, c.errors), c.code)
            << c.role << " " << c.mode << " " << c.has_view << " " << c.errors;
    }
}

}  // namespace
}  // namespace vh::client
