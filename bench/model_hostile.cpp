// Loading and posing cost of small hostile files beside honest ones: PNGs
// whose data inflates far past their one pixel, many distinct flat
// textures, and four joints among tens of thousands of empty nodes. Each
// file is written once into a folder of its own (VH_BENCH_FILES, else the
// temporary folder), so that a run measuring peak memory (/usr/bin/time -v
// with --benchmark_filter) loads files that already exist.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "model/animator.h"
#include "model/gltf_fixture.h"
#include "model/model.h"
#include "model/normalize.h"
#include "model_load_loop.h"

namespace {

namespace fs = std::filesystem;
using vh::model::test::Gltf;
using vh::model::test::json;

fs::path files_folder() {
    static const fs::path dir = [] {
        const char* env = std::getenv("VH_BENCH_FILES");
        fs::path d = env ? fs::path(env) : fs::temp_directory_path() / "vh_bench_model_hostile";
        fs::create_directories(d);
        return d;
    }();
    return dir;
}

// The file `name`, written by `make` unless it is there already.
fs::path file(const std::string& name, const std::function<std::vector<uint8_t>()>& make) {
    const fs::path path = files_folder() / name;
    if (!fs::exists(path)) vh::model::test::write_bytes(path, make());
    return path;
}

// A triangle with texture coordinates and one material per image, each
// image in a buffer view of its own.
std::vector<uint8_t> textured(const std::vector<std::vector<uint8_t>>& images) {
    Gltf g;
    int pos = g.floats(vh::model::test::Triangle, "VEC3");
    int uv = g.floats({0, 0, 1, 0, 0, 1}, "VEC2");
    json prims = json::array();
    for (size_t i = 0; i < images.size(); ++i) {
        g.push("images", {{"bufferView", g.view(images[i].data(), images[i].size())}, {"mimeType", "image/png"}});
        g.push("textures", {{"source", i}});
        g.push("materials", {{"pbrMetallicRoughness", {{"baseColorTexture", {{"index", i}}}}}});
        prims.push_back({{"attributes", {{"POSITION", pos}, {"TEXCOORD_0", uv}}}, {"material", i}});
    }
    g.node({{"mesh", g.push("meshes", {{"primitives", prims}})}});
    return g.glb();
}

// 64 PNGs of one pixel whose data inflate to 80 MiB each, told apart by a
// text chunk.
fs::path inflating_pngs() {
    return file("inflating_pngs.glb", [] {
        std::vector<uint8_t> png = vh::model::test::flat_png(1024, 81920, 0, 8, false);
        for (int at : {16, 20})
            png[size_t(at)] = 0, png[size_t(at) + 1] = 0, png[size_t(at) + 2] = 0, png[size_t(at) + 3] = 1;
        std::vector<std::vector<uint8_t>> images;
        for (int i = 0; i < 64; ++i) images.push_back(vh::model::test::with_text_chunk(png, i));
        return textured(images);
    });
}

// 64 distinct flat 1024 x 1024 RGB PNGs.
fs::path flat_textures() {
    return file("flat_textures.glb", [] {
        std::vector<std::vector<uint8_t>> images;
        for (int i = 0; i < 64; ++i) {
            std::vector<uint8_t> rgb(size_t(1024) * 1024 * 3, uint8_t(i * 3));
            images.push_back(vh::model::test::png(1024, 1024, rgb));
        }
        return textured(images);
    });
}

// A skinned, animated triangle on four joints that hang, beside 38,000 empty
// nodes, under one armature node.
fs::path joints_among_empty_nodes() {
    return file("joints_among_empty_nodes.glb",
                [] { return vh::model::test::joints_among_empty_nodes(4, 38000).glb(); });
}

void BM_LoadHostile(benchmark::State& state, fs::path (*path)()) { load_each_iteration(state, path()); }

// As the hero view loads it with its whole budget of 256 MiB left.
void BM_LoadWithinTheViewBudget(benchmark::State& state, fs::path (*path)()) {
    const fs::path file = path();
    for (auto _ : state) {
        vh::model::Model m = vh::model::load_model_file(file, uint64_t{256} << 20);
        if (!m.ok) {
            state.SkipWithError(m.error.c_str());
            return;
        }
        benchmark::DoNotOptimize(m.mesh.vertices.data());
        state.counters["textures"] = double(m.mesh.textures.size());
    }
}
BENCHMARK_CAPTURE(BM_LoadWithinTheViewBudget, FlatTextures, flat_textures)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK_CAPTURE(BM_LoadHostile, InflatingPngs, inflating_pngs)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK_CAPTURE(BM_LoadHostile, FlatTextures, flat_textures)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK_CAPTURE(BM_LoadHostile, JointsAmongEmptyNodes, joints_among_empty_nodes)->Unit(benchmark::kMillisecond);

fs::path real_model(const char* name) {
    if (const char* env = std::getenv("VH_TEST_MODELS")) return fs::path(env) / name;
    return fs::path(VH_MODEL_TESTDATA) / name;
}
fs::path fox() { return real_model("Fox.glb"); }
fs::path robot() { return real_model("RobotExpressive.glb"); }

// One actor's pose each frame, as the hero view makes it: its animator
// advanced and evaluated mid cross-fade, then its joint palette.
void BM_PoseOneActor(benchmark::State& state, fs::path (*path)()) {
    vh::model::Model m = vh::model::load_model_file(path());
    if (!m.ok || !m.skeleton || m.skeleton->clips.empty()) {
        state.SkipWithError(m.ok ? "no skeleton with clips" : m.error.c_str());
        return;
    }
    vh::model::normalize_model(m, 1.9f);
    const vh::model::Skeleton& sk = *m.skeleton;
    vh::model::Animator animator;
    animator.play(0, true, 0.0f);
    animator.advance(0.3f);
    animator.play(int32_t(sk.clips.size() - 1), true, 1e9f);
    vh::model::Pose pose;
    std::vector<glm::mat4> palette;
    for (auto _ : state) {
        animator.advance(1.0f / 60.0f);
        animator.evaluate(sk, pose);
        sk.joint_matrices(pose, palette);
        benchmark::DoNotOptimize(palette.data());
    }
    state.counters["joints"] = double(sk.joints.size());
    state.counters["nodes"] = double(sk.parents.size());
}
BENCHMARK_CAPTURE(BM_PoseOneActor, JointsAmongEmptyNodes, joints_among_empty_nodes)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_PoseOneActor, Fox, fox)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_PoseOneActor, RobotExpressive, robot)->Unit(benchmark::kMicrosecond);

}  // namespace
