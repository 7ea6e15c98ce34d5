// Model loading and per-frame animation cost on the shared test models.
// The models are the tests' (tests/data/models), or those where VH_TEST_MODELS
// points; without them the benchmarks report an error.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <vector>

#include "model/animator.h"
#include "model/model.h"
#include "model_load_loop.h"
#include "model/normalize.h"

namespace {

std::filesystem::path models_folder() {
    if (const char* env = std::getenv("VH_TEST_MODELS")) return env;
    return std::filesystem::path(__FILE__).parent_path() / ".." / "tests" / "data" / "models";
}

void BM_LoadModel(benchmark::State& state, const char* file) {
    const auto path = models_folder() / file;
    if (!std::filesystem::exists(path)) {
        state.SkipWithError("test models not found");
        return;
    }
    load_each_iteration(state, path);
}
BENCHMARK_CAPTURE(BM_LoadModel, Fox, "Fox.glb")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_LoadModel, RobotExpressive, "RobotExpressive.glb")->Unit(benchmark::kMillisecond);

// One frame of the hero view's animation work: 50 characters, each
// advancing its animator, sampling (some mid cross-fade) and building its
// joint palette. Goal: under 0.5 ms.
void BM_Animate50Characters(benchmark::State& state, const char* file) {
    const auto path = models_folder() / file;
    if (!std::filesystem::exists(path)) {
        state.SkipWithError("test models not found");
        return;
    }
    vh::model::Model m = vh::model::load_model_file(path);
    if (!m.ok || !m.skeleton) {
        state.SkipWithError("model did not load with a skeleton");
        return;
    }
    vh::model::normalize_model(m, 1.9f);
    const vh::model::Skeleton& sk = *m.skeleton;
    constexpr int kCharacters = 50;
    std::vector<vh::model::Animator> animators(kCharacters);
    std::vector<vh::model::Pose> poses(kCharacters);
    std::vector<std::vector<glm::mat4>> palettes(kCharacters);
    const int clips = static_cast<int>(sk.clips.size());
    if (clips == 0) {
        state.SkipWithError("model has no clips");
        return;
    }
    for (int i = 0; i < kCharacters; ++i) {
        animators[i].play(i % clips, true, 0);
        animators[i].advance(0.37f * static_cast<float>(i));
        animators[i].play((i + 1) % clips, true, 1e9f); // a fade that never ends
    }
    int frame = 0;
    for (auto _ : state) {
        for (int i = 0; i < kCharacters; ++i) {
            animators[i].advance(1.0f / 60.0f);
            // Every frame half the characters are cross-fading and half play
            // one clip (a fade of 0 is none).
            animators[i].fade = (i + frame) % 2 == 0 ? 0.0f : 1e9f;
            animators[i].evaluate(sk, poses[i]);
            sk.joint_matrices(poses[i], palettes[i]);
            benchmark::DoNotOptimize(palettes[i].data());
        }
        ++frame;
    }
    state.counters["joints"] = static_cast<double>(sk.joints.size());
    state.counters["nodes"] = static_cast<double>(sk.parents.size());
}
BENCHMARK_CAPTURE(BM_Animate50Characters, Fox, "Fox.glb")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_Animate50Characters, RobotExpressive, "RobotExpressive.glb")->Unit(benchmark::kMicrosecond);

} // namespace
