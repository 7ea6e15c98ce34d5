#pragma once

// Window test fixture of the renderer, shared by every window test in this
// folder (mesh tests included): a real GLFW window (under Xvfb in CI), a
// Context with validation, a Renderer, frames with a draw hook and
// screenshots read back from PPM. TearDown fails the test on any validation
// message. No Vulkan device or no display is a loud failure, never a skip.
//
// Usage: class MyTest : public vh::render::test::WindowTest {};
//        TEST_F(MyTest, ...) { auto image = screenshot({1, 0, 0, 1}, [&](const FrameInfo& f) { ... }); }

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>
#include <glm/glm.hpp>

#include "render/check.h"
#include "render/context.h"
#include "render/renderer.h"

namespace vh::render::test {

struct Rgb {
    uint8_t r = 0, g = 0, b = 0;
    bool operator==(const Rgb&) const = default;
};

inline std::ostream& operator<<(std::ostream& os, const Rgb& c) {
    return os << '(' << int(c.r) << ", " << int(c.g) << ", " << int(c.b) << ')';
}

// A binary PPM as written by the renderer.
struct Image {
    bool ok = false;
    std::string header;
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<uint8_t> rgb; // rows from the top
    Rgb at(uint32_t x, uint32_t y) const {
        const size_t i = (static_cast<size_t>(y) * width + x) * 3;
        return Rgb{rgb[i], rgb[i + 1], rgb[i + 2]};
    }
};

inline Image read_ppm(const std::filesystem::path& path) {
    Image image;
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return image;
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    unsigned w = 0, h = 0, max = 0;
    int used = 0;
    if (std::sscanf(bytes.c_str(), "P6\n%u %u\n%u\n%n", &w, &h, &max, &used) != 3 || max != 255)
        return image;
    image.header = bytes.substr(0, static_cast<size_t>(used));
    image.width = w;
    image.height = h;
    image.rgb.assign(bytes.begin() + used, bytes.end());
    image.ok = image.rgb.size() == static_cast<size_t>(w) * h * 3;
    return image;
}

// A colour given in 0..1 as the 8-bit value a UNORM swapchain stores.
inline Rgb to_rgb(const glm::vec4& c) {
    auto q = [](float v) { return static_cast<uint8_t>(v * 255.0f + 0.5f); };
    return Rgb{q(c.r), q(c.g), q(c.b)};
}

class WindowTest : public ::testing::Test {
protected:
    int width_ = 800;
    int height_ = 600;
    bool validation_ = true;
    bool require_validation_ = true; // a missing layer fails the test
    // Extra checks of the validation layer (VK_LAYER_ENABLES) and message ids
    // it should not report (VK_LAYER_MESSAGE_ID_FILTER; lists separated like
    // paths), set for this test's instance only.
    std::string layer_enables_;
    std::string layer_message_filter_;

    GLFWwindow* window_ = nullptr;
    std::unique_ptr<Context> context_;
    std::unique_ptr<Renderer> renderer_;
    MessageCounts counts_at_start_{};

    // GLFW starts once per process: starting it again after glfwTerminate
    // fails now and then on X.
    static bool start_glfw() {
        static const bool started = [] {
            glfwSetErrorCallback([](int code, const char* text) { std::fprintf(stderr, "GLFW %d: %s\n", code, text); });
            const bool ok = glfwInit() == GLFW_TRUE;
            if (ok)
                std::atexit(glfwTerminate);
            return ok;
        }();
        return started;
    }

    void SetUp() override {
        ASSERT_TRUE(start_glfw()) << "GLFW could not start: the window tests need a display (run them under xvfb-run)";
        glfwWindowHint(GLFW_CLIENT_API, GLFW_NO_API);
        window_ = glfwCreateWindow(width_, height_, "varnholt test", nullptr, nullptr);
        ASSERT_NE(window_, nullptr) << "could not create a window";
        counts_at_start_ = message_counts();
        if (!layer_enables_.empty())
            ::setenv("VK_LAYER_ENABLES", layer_enables_.c_str(), 1);
        if (!layer_message_filter_.empty())
            ::setenv("VK_LAYER_MESSAGE_ID_FILTER", layer_message_filter_.c_str(), 1);
        ContextOptions options;
        options.validation = validation_;
        // Throws when no Vulkan device qualifies: that fails the test.
        context_ = std::make_unique<Context>(window_, options);
        if (validation_ && require_validation_) {
            ASSERT_TRUE(context_->validation()) << "the validation layer is not installed";
        }
        renderer_ = std::make_unique<Renderer>(*context_, window_);
    }

    // Subclasses destroy their own render objects first, then call this.
    void TearDown() override {
        renderer_.reset();
        context_.reset();
        if (window_)
            glfwDestroyWindow(window_);
        window_ = nullptr;
        if (!layer_enables_.empty())
            ::unsetenv("VK_LAYER_ENABLES");
        if (!layer_message_filter_.empty())
            ::unsetenv("VK_LAYER_MESSAGE_ID_FILTER");
        const MessageCounts now = message_counts();
        EXPECT_EQ(now.errors, counts_at_start_.errors) << "validation errors";
        EXPECT_EQ(now.warnings, counts_at_start_.warnings) << "validation warnings";
    }

    // One frame; draw records into the open pass. Retries while the renderer
    // skips frames (a re-creation), at most a bounded number of times.
    bool frame(const glm::vec4& clear, const std::function<void(const FrameInfo&)>& draw = {}) {
        for (int attempt = 0; attempt < 50; ++attempt) {
            glfwPollEvents();
            FrameInfo info;
            if (!renderer_->begin_frame(info, clear.r, clear.g, clear.b, clear.a))
                continue;
            if (draw)
                draw(info);
            renderer_->end_frame();
            return true;
        }
        return false;
    }

    std::filesystem::path temp_path(const std::string& tag) const {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        return std::filesystem::temp_directory_path() /
               ("vh_" + std::string(info->test_suite_name()) + "_" + info->name() + "_" + tag + "_" +
                std::to_string(::getpid()) + ".ppm");
    }

    // Renders one frame with a screenshot request and reads the file back.
    Image screenshot(const glm::vec4& clear, const std::function<void(const FrameInfo&)>& draw = {}) {
        const std::filesystem::path path = temp_path("shot");
        std::filesystem::remove(path);
        renderer_->request_screenshot(path);
        if (!frame(clear, draw))
            return {};
        Image image = read_ppm(path);
        std::filesystem::remove(path);
        return image;
    }

    // Resizes the window and pumps events until the framebuffer has the size.
    bool resize_window(int w, int h) {
        glfwSetWindowSize(window_, w, h);
        for (int i = 0; i < 500; ++i) {
            glfwWaitEventsTimeout(0.01);
            int fw = 0, fh = 0;
            glfwGetFramebufferSize(window_, &fw, &fh);
            if (fw == w && fh == h)
                return true;
        }
        return false;
    }
};

} // namespace vh::render::test
