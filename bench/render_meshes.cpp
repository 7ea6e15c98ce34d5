// Mesh renderer on lavapipe at 1600x900: frame time for many box instances
// (half outside the view) and for skinned characters, CPU time of culling and
// instance upload, and heap allocations per steady frame (the goal is 0).
// Needs a display: run under xvfb-run.

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <new>
#include <vector>

#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>
#include <glm/gtc/matrix_transform.hpp>

#include "render/context.h"
#include "render/meshes.h"
#include "render/primitives.h"
#include "render/renderer.h"

// Counts every operator new of the process, to show that steady frames
// allocate nothing.
namespace {
std::atomic<uint64_t> g_allocations{0};
}
// Out of line, so the compiler does not pair the inlined malloc and free itself.
__attribute__((noinline)) void* operator new(std::size_t n) {
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}
__attribute__((noinline)) void* operator new[](std::size_t n) { return operator new(n); }
__attribute__((noinline)) void operator delete(void* p) noexcept { std::free(p); }
__attribute__((noinline)) void operator delete[](void* p) noexcept { std::free(p); }
__attribute__((noinline)) void operator delete(void* p, std::size_t) noexcept { std::free(p); }
__attribute__((noinline)) void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

namespace {

using namespace vh::render;

constexpr int Width = 1600;
constexpr int Height = 900;
constexpr uint32_t JointsPerCharacter = 24;

struct Stage {
    GLFWwindow* window = nullptr;
    std::unique_ptr<Context> context;
    std::unique_ptr<Renderer> renderer;
    std::unique_ptr<Meshes> meshes;
    uint32_t box = 0;
    uint32_t character = 0;
    glm::mat4 view_proj{1.0f};

    ~Stage() {
        meshes.reset();
        renderer.reset();
        context.reset();
        if (window) glfwDestroyWindow(window);
        glfwTerminate();
    }
};

// A character stand-in: a sphere whose vertices follow joints by height.
MeshData skinned_body() {
    MeshData m = make_sphere(16, 24);
    for (MeshVertex& v : m.vertices) {
        const float h = glm::clamp(v.position.y, 0.0f, 0.999f) * float(JointsPerCharacter - 1);
        const auto j = uint32_t(h);
        const float t = h - float(j);
        v.joints = {j, j + 1, 0, 0};
        v.weights = {1.0f - t, t, 0, 0};
    }
    return m;
}

Stage* stage() {
    static std::unique_ptr<Stage> s = [] {
        auto st = std::make_unique<Stage>();
        if (!glfwInit()) {
            std::fprintf(stderr, "render_bench needs a display (run under xvfb-run)\n");
            std::exit(1);
        }
        glfwWindowHint(GLFW_CLIENT_API, GLFW_NO_API);
        st->window = glfwCreateWindow(Width, Height, "render bench", nullptr, nullptr);
        st->context = std::make_unique<Context>(st->window, ContextOptions{});
        st->renderer = std::make_unique<Renderer>(*st->context, st->window);
        st->meshes = std::make_unique<Meshes>(*st->context, st->renderer->targets());
        st->box = st->meshes->add_mesh(make_box());
        st->character = st->meshes->add_mesh(skinned_body());
        glm::mat4 p = glm::perspectiveRH_ZO(glm::radians(50.0f), float(Width) / Height, 0.1f, 500.0f);
        p[1][1] *= -1.0f;
        st->view_proj = p * glm::lookAt(glm::vec3(0, 20, 40), glm::vec3(0, 0, 0), glm::vec3(0, 1, 0));
        return st;
    }();
    return s.get();
}

// Boxes on a grid in front of the camera; every other one far to the side, outside the view.
void add_boxes(Stage& s, int count) {
    const int side = int(std::ceil(std::sqrt(double(count))));
    for (int i = 0; i < count; ++i) {
        const float x = float(i % side) - side * 0.5f, z = float(i / side) - side * 0.5f;
        const float off = (i % 2) ? 1000.0f : 0.0f;
        const glm::mat4 m = glm::scale(glm::translate(glm::mat4(1.0f), glm::vec3(x * 0.8f + off, 0, z * 0.8f)),
                                       glm::vec3(0.5f));
        s.meshes->add_instance(s.box, m, {0.8f, 0.7f, 0.5f, 1});
    }
}

void add_characters(Stage& s, int count, float time, std::vector<glm::mat4>& palette) {
    palette.resize(JointsPerCharacter);
    for (int c = 0; c < count; ++c) {
        for (uint32_t j = 0; j < JointsPerCharacter; ++j)
            palette[j] = glm::rotate(glm::mat4(1.0f), 0.2f * std::sin(time + float(c + j)), glm::vec3(0, 0, 1));
        const uint32_t first = s.meshes->add_joints(palette);
        const glm::mat4 m = glm::translate(glm::mat4(1.0f), glm::vec3(float(c % 10) * 2 - 9, 0, float(c / 10) * 2 - 5));
        s.meshes->add_skinned_instance(s.character, m, first, {1, 1, 1, 1});
    }
}

// One frame; gives the seconds spent in Meshes (instance listing and draw recording).
template <typename Fill>
double frame(Stage& s, Fill fill) {
    FrameInfo f;
    for (int tries = 0; tries < 100; ++tries) {
        glfwPollEvents();
        if (s.renderer->begin_frame(f, 0.1f, 0.1f, 0.1f, 1.0f)) break;
        if (tries == 99) return 0;
    }
    const auto t0 = std::chrono::steady_clock::now();
    s.meshes->clear_instances();
    fill();
    s.meshes->draw(f.cmd, f.frame, s.view_proj, SceneLight{});
    const auto t1 = std::chrono::steady_clock::now();
    s.renderer->end_frame();
    return std::chrono::duration<double>(t1 - t0).count();
}

template <typename Fill>
void run_frames(benchmark::State& state, Fill fill) {
    Stage& s = *stage();
    for (int i = 0; i < 5; ++i) frame(s, fill); // buffers reach their steady size
    const uint64_t before = g_allocations.load();
    double mesh_seconds = 0;
    for (auto _ : state) mesh_seconds += frame(s, fill);
    const double frames = double(state.iterations());
    state.counters["allocs_per_frame"] = double(g_allocations.load() - before) / frames;
    state.counters["mesh_cpu_ms"] = mesh_seconds * 1000.0 / frames;
}

void BM_BoxFrame(benchmark::State& state) {
    const int count = int(state.range(0));
    run_frames(state, [&] { add_boxes(*stage(), count); });
}
BENCHMARK(BM_BoxFrame)->Arg(1)->Arg(1000)->Arg(5000)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_SkinnedFrame(benchmark::State& state) {
    const int count = int(state.range(0));
    std::vector<glm::mat4> palette;
    palette.reserve(JointsPerCharacter);
    float time = 0;
    run_frames(state, [&] { add_characters(*stage(), count, time += 0.016f, palette); });
}
BENCHMARK(BM_SkinnedFrame)->Arg(1)->Arg(10)->Arg(50)->Unit(benchmark::kMillisecond)->UseRealTime();

// Culling alone, on the CPU: 5000 boxes, half outside.
void BM_CullBoxes(benchmark::State& state) {
    Stage& s = *stage();
    s.meshes->clear_instances();
    add_boxes(s, int(state.range(0)));
    MeshScene scene;
    const uint32_t box = scene.add_mesh(make_box());
    for (const MeshInstance& inst : s.meshes->scene().instances()[s.box]) scene.add_instance(box, inst.model, inst.colour);
    for (auto _ : state) benchmark::DoNotOptimize(scene.cull(s.view_proj));
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_CullBoxes)->Arg(1000)->Arg(5000)->Unit(benchmark::kMicrosecond);

} // namespace
