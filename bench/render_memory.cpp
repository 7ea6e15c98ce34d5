// The memory module's block bookkeeping without a GPU: placing the images of
// a full texture array (4095 small textures among a few buffers) in one block
// and freeing them again, in creation order and every other one first.

#include <benchmark/benchmark.h>

#include <vector>

#include "render/memory.h"

namespace {

using vh::render::BlockSpace;
using vh::render::ResourceKind;

constexpr VkDeviceSize BlockSize = VkDeviceSize(64) << 20;
constexpr int Textures = 4095;

std::vector<VkDeviceSize> fill(BlockSpace& space) {
    std::vector<VkDeviceSize> offsets;
    offsets.reserve(Textures + 8);
    for (int i = 0; i < Textures; ++i) {
        // Now and then a buffer between the images, as uploads interleave them.
        const bool buffer = i % 512 == 0;
        const auto offset = space.allocate(buffer ? 4000 : 1088, buffer ? 16 : 1024,
                                           buffer ? ResourceKind::Linear : ResourceKind::Optimal, 1024);
        offsets.push_back(offset.value_or(0));
    }
    return offsets;
}

void BM_PlaceAndFreeInOrder(benchmark::State& state) {
    for (auto _ : state) {
        BlockSpace space(BlockSize);
        const std::vector<VkDeviceSize> offsets = fill(space);
        for (VkDeviceSize offset : offsets)
            space.free(offset);
        benchmark::DoNotOptimize(space.empty());
    }
    state.SetItemsProcessed(state.iterations() * Textures);
}
BENCHMARK(BM_PlaceAndFreeInOrder)->Unit(benchmark::kMillisecond);

void BM_PlaceAndFreeEveryOtherFirst(benchmark::State& state) {
    for (auto _ : state) {
        BlockSpace space(BlockSize);
        const std::vector<VkDeviceSize> offsets = fill(space);
        for (size_t i = 0; i < offsets.size(); i += 2)
            space.free(offsets[i]);
        for (size_t i = 1; i < offsets.size(); i += 2)
            space.free(offsets[i]);
        benchmark::DoNotOptimize(space.empty());
    }
    state.SetItemsProcessed(state.iterations() * Textures);
}
BENCHMARK(BM_PlaceAndFreeEveryOtherFirst)->Unit(benchmark::kMillisecond);

} // namespace
