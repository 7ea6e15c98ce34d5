// Loading cost against the size of a file's structure: a chain of nodes as
// deep as it has nodes, as many skins as it has, each with joints of its
// own, as many nodes as a mesh has empty primitives, and as many index
// accessors on one view as it has primitives. All must grow linearly (Big O
// reported as N); each file is written once, beside a buffer file with one
// skinned triangle and 32768 indices.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "model_load_loop.h"

namespace {

namespace fs = std::filesystem;

fs::path bench_folder() {
    static const fs::path dir = [] {
        fs::path d = fs::temp_directory_path() / "vh_bench_model_structure";
        fs::create_directories(d);
        // Positions (36 bytes), joints as shorts (24), weights (48), one key time (4).
        std::ofstream bin(d / "tri.bin", std::ios::binary);
        const float pos[9] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
        const uint16_t joints[12] = {};
        const float weights[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
        const float time = 0;
        bin.write(reinterpret_cast<const char*>(pos), sizeof pos);
        bin.write(reinterpret_cast<const char*>(joints), sizeof joints);
        bin.write(reinterpret_cast<const char*>(weights), sizeof weights);
        bin.write(reinterpret_cast<const char*>(&time), sizeof time);
        for (uint16_t k = 0; k < 32768; ++k) {
            const uint16_t index = k % 3;
            bin.write(reinterpret_cast<const char*>(&index), sizeof index);
        }
        return d;
    }();
    return dir;
}

const char* kHead =
    R"({"asset":{"version":"2.0"},"buffers":[{"byteLength":65648,"uri":"tri.bin"}],)"
    R"("bufferViews":[{"buffer":0,"byteLength":36},{"buffer":0,"byteOffset":36,"byteLength":24},)"
    R"({"buffer":0,"byteOffset":60,"byteLength":48},{"buffer":0,"byteOffset":108,"byteLength":4},)"
    R"({"buffer":0,"byteOffset":112,"byteLength":65536}],)"
    R"("accessors":[{"bufferView":0,"componentType":5126,"count":3,"type":"VEC3"},)"
    R"({"bufferView":1,"componentType":5123,"count":3,"type":"VEC4"},)"
    R"({"bufferView":2,"componentType":5126,"count":3,"type":"VEC4"},)"
    R"({"bufferView":3,"componentType":5126,"count":1,"type":"SCALAR"},)"
    R"({"bufferView":0,"componentType":5126,"count":1,"type":"VEC3"},)"
    R"({"componentType":5126,"count":0,"type":"VEC3"},)"
    R"({"bufferView":4,"componentType":5123,"count":32768,"type":"SCALAR"})";
// Closes the accessors; the mesh list that follows holds the skinned
// triangle and is left open.
const char* kMeshes = R"(],"meshes":[{"primitives":[{"attributes":{"POSITION":0,"JOINTS_0":1,"WEIGHTS_0":2}}]})";

fs::path write(const std::string& name, const std::string& text) {
    fs::path path = bench_folder() / name;
    std::ofstream(path) << text;
    return path;
}

void load(benchmark::State& state, const fs::path& path) {
    load_each_iteration(state, path);
    state.SetComplexityN(state.range(0));
}

// Node i is the parent of node i + 1; the last holds the triangle.
void BM_LoadNodeChain(benchmark::State& state) {
    const int64_t n = state.range(0);
    std::string text = std::string(kHead) + kMeshes;
    text += R"(],"nodes":[)";
    for (int64_t i = 0; i + 1 < n; ++i) {
        text += R"({"children":[)";
        text += std::to_string(i + 1);
        text += "]},";
    }
    text += R"({"mesh":0}]})";
    load(state, write("chain_" + std::to_string(n) + ".gltf", text));
}
BENCHMARK(BM_LoadNodeChain)->Arg(4000)->Arg(16000)->Arg(60000)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);

// Skin i has joints (1 + i mod 200, 1 + i / 200): no two alike, so none is
// reused and every skin is looked up among all earlier ones.
void BM_LoadDistinctSkins(benchmark::State& state) {
    const int64_t n = state.range(0);
    std::string text = std::string(kHead) + kMeshes;
    text += R"(],"nodes":[{"mesh":0,"skin":0})";
    for (int i = 0; i < 201; ++i) text += ",{}";
    text += R"(],"skins":[)";
    for (int64_t i = 0; i < n; ++i) {
        text += i ? R"(,{"joints":[)" : R"({"joints":[)";
        text += std::to_string(1 + i % 200);
        text += ',';
        text += std::to_string(1 + i / 200);
        text += "]}";
    }
    text += R"(],"animations":[{"samplers":[{"input":3,"output":4}],)"
            R"("channels":[{"sampler":0,"target":{"node":1,"path":"translation"}}]}]})";
    load(state, write("skins_" + std::to_string(n) + ".gltf", text));
}
BENCHMARK(BM_LoadDistinctSkins)->Arg(2500)->Arg(10000)->Arg(40000)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);

// One node with the triangle, then n nodes on one mesh of n primitives
// whose positions are empty: nothing to build, however many pairs.
void BM_LoadEmptyPrimitivesOnNodes(benchmark::State& state) {
    const int64_t n = state.range(0);
    std::string text = std::string(kHead) + kMeshes;
    text += R"(,{"primitives":[)";
    for (int64_t i = 0; i < n; ++i) text += i ? R"(,{"attributes":{"POSITION":5}})" : R"({"attributes":{"POSITION":5}})";
    text += R"(]}],"nodes":[{"mesh":0})";
    for (int64_t i = 0; i < n; ++i) text += R"(,{"mesh":1})";
    text += "]}";
    load(state, write("empty_" + std::to_string(n) + ".gltf", text));
}
BENCHMARK(BM_LoadEmptyPrimitivesOnNodes)->Arg(2500)->Arg(10000)->Arg(20000)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);

// The triangle's node, and a mesh on no node of n primitives, each with an
// index accessor of its own over the same 32768 indices.
void BM_LoadIndexAccessorsOnOneView(benchmark::State& state) {
    const int64_t n = state.range(0);
    std::string text = kHead;
    for (int64_t i = 0; i < n; ++i) text += R"(,{"bufferView":4,"componentType":5123,"count":32768,"type":"SCALAR"})";
    text += kMeshes;
    text += R"(,{"primitives":[)";
    for (int64_t i = 0; i < n; ++i) {
        text += i ? R"(,{"attributes":{"POSITION":0},"indices":)" : R"({"attributes":{"POSITION":0},"indices":)";
        text += std::to_string(7 + i) + "}";
    }
    text += R"(]}],"nodes":[{"mesh":0}]})";
    load(state, write("indices_" + std::to_string(n) + ".gltf", text));
}
BENCHMARK(BM_LoadIndexAccessorsOnOneView)->Arg(1000)->Arg(4000)->Arg(16000)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);

} // namespace
