#pragma once
// The timed loop of the model benchmarks: one load of `path` per iteration; a
// failed load ends the benchmark with the loader's error.

#include <filesystem>

#include <benchmark/benchmark.h>

#include "model/model.h"

inline void load_each_iteration(benchmark::State& state, const std::filesystem::path& path) {
    for (auto _ : state) {
        vh::model::Model m = vh::model::load_model_file(path);
        if (!m.ok) {
            state.SkipWithError(m.error.c_str());
            return;
        }
        benchmark::DoNotOptimize(m.mesh.vertices.data());
    }
}
