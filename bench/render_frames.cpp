// Frames on lavapipe at 1600x900: clear-and-present rate, start-up from
// nothing to the first presented frame, and a frame of 10000 shapes.
// Needs a display: run under xvfb-run. Absolute times only compare commits.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>

#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>

#include "render/context.h"
#include "render/renderer.h"
#include "render/shapes.h"

namespace {

using namespace vh::render;

constexpr int Width = 1600;
constexpr int Height = 900;

// GLFW starts once and is never terminated here: the mesh benchmarks in the
// same program start it too, and a restart after glfwTerminate is unreliable on X.
bool start_glfw() {
    static const bool ok = glfwInit() == GLFW_TRUE;
    return ok;
}

// Window, context and renderer; one at a time (volk's entry points are global).
struct Stage {
    GLFWwindow* window = nullptr;
    std::unique_ptr<Context> context;
    std::unique_ptr<Renderer> renderer;

    bool open() {
        if (!start_glfw())
            return false;
        glfwWindowHint(GLFW_CLIENT_API, GLFW_NO_API);
        window = glfwCreateWindow(Width, Height, "varnholt bench", nullptr, nullptr);
        if (!window)
            return false;
        context = std::make_unique<Context>(window, ContextOptions{});
        renderer = std::make_unique<Renderer>(*context, window);
        return true;
    }
    bool frame(Shapes* shapes = nullptr) {
        glfwPollEvents();
        FrameInfo info;
        if (!renderer->begin_frame(info, 0.1f, 0.2f, 0.3f, 1.0f))
            return false;
        if (shapes)
            shapes->draw(info.cmd, info.frame, glm::mat4(1.0f));
        renderer->end_frame();
        return true;
    }
    ~Stage() {
        renderer.reset();
        context.reset();
        if (window)
            glfwDestroyWindow(window);
    }
};

void BM_ClearAndPresent(benchmark::State& state) {
    Stage s;
    if (!s.open()) {
        state.SkipWithError("no window or no Vulkan device");
        return;
    }
    for (int i = 0; i < 10; ++i)
        s.frame();
    int64_t frames = 0;
    for (auto _ : state)
        frames += s.frame() ? 1 : 0;
    vkDeviceWaitIdle(s.context->device());
    state.counters["fps"] = benchmark::Counter(static_cast<double>(frames), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ClearAndPresent)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

void BM_StartupToFirstFrame(benchmark::State& state) {
    if (!start_glfw()) {
        state.SkipWithError("no display");
        return;
    }
    for (auto _ : state) {
        auto s = std::make_unique<Stage>();
        if (!s->open() || !s->frame()) {
            state.SkipWithError("no window or no Vulkan device");
            return;
        }
        vkDeviceWaitIdle(s->context->device());
        state.PauseTiming();
        s.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_StartupToFirstFrame)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

void BM_ShapesFrame(benchmark::State& state) {
    Stage s;
    if (!s.open()) {
        state.SkipWithError("no window or no Vulkan device");
        return;
    }
    Shapes shapes(*s.context, s.renderer->targets());
    const int count = static_cast<int>(state.range(0));
    auto fill = [&] {
        shapes.clear();
        for (int i = 0; i < count; ++i) {
            const float x = -1.0f + 2.0f * static_cast<float>(i % 100) / 100.0f;
            const float y = -1.0f + 2.0f * static_cast<float>(i / 100 % 100) / 100.0f;
            shapes.rect({x, y}, {0.015f, 0.015f}, {1.0f, 0.5f, 0.0f, 0.5f});
        }
    };
    for (int i = 0; i < 5; ++i) {
        fill();
        s.frame(&shapes);
    }
    for (auto _ : state) {
        fill();
        s.frame(&shapes);
    }
    vkDeviceWaitIdle(s.context->device());
}
BENCHMARK(BM_ShapesFrame)->Arg(10000)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
