// The memory module's pure rules: memory-type choice and mapped ranges.

#include "render/memory.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vh::render {
namespace {

constexpr VkMemoryPropertyFlags DL = VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT;
constexpr VkMemoryPropertyFlags HV = VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT;
constexpr VkMemoryPropertyFlags HC = VK_MEMORY_PROPERTY_HOST_COHERENT_BIT;
constexpr VkMemoryPropertyFlags CA = VK_MEMORY_PROPERTY_HOST_CACHED_BIT;

VkPhysicalDeviceMemoryProperties table(std::vector<VkMemoryPropertyFlags> types) {
    VkPhysicalDeviceMemoryProperties p{};
    p.memoryTypeCount = static_cast<uint32_t>(types.size());
    for (size_t i = 0; i < types.size(); ++i)
        p.memoryTypes[i].propertyFlags = types[i];
    return p;
}

TEST(MemoryType, ChosenByRequiredThenPreferredFlags) {
    // A discrete GPU: device memory, host memory, cached host memory, ReBAR.
    const auto discrete = table({DL, HV | HC, HV | HC | CA, DL | HV | HC});
    // An integrated GPU or a CPU device: everything is device local and mappable.
    const auto unified = table({DL | HV | HC, DL | HV | HC | CA});
    struct Case {
        std::string name;
        VkPhysicalDeviceMemoryProperties props;
        uint32_t type_bits;
        uint32_t flags;
        int32_t expected;
    };
    const std::vector<Case> cases = {
        {"GPU-only on discrete: device local, not mappable", discrete, 0xF, 0, 0},
        {"written by the host: mappable and device local", discrete, 0xF, AllocationHostSequentialWrite | AllocationMapped, 3},
        {"written by the host without ReBAR", discrete, 0x7, AllocationHostSequentialWrite, 1},
        {"read back: cached", discrete, 0xF, AllocationHostRandom, 2},
        {"read back without a cached type", discrete, 0xB, AllocationHostRandom, 1},
        {"type bits exclude the best", discrete, 0x2, 0, 1},
        {"nothing mappable allowed", discrete, 0x1, AllocationHostRandom, -1},
        {"no types allowed", discrete, 0x0, 0, -1},
        {"unified, written: not cached", unified, 0x3, AllocationHostSequentialWrite, 0},
        {"unified, read back: cached", unified, 0x3, AllocationHostRandom, 1},
        {"unified, GPU-only: first of equals", unified, 0x3, 0, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(choose_memory_type(c.props, c.type_bits, memory_wish(c.flags)), c.expected) << c.name;
}

TEST(MemoryType, BuffersOnlyTransferredStayOutOfTheMappedDeviceWindow) {
    // A discrete GPU without ReBAR lists its small host-visible device window first.
    const auto window_first = table({DL, DL | HV | HC, HV | HC, HV | HC | CA});
    const auto unified = table({DL | HV | HC, DL | HV | HC | CA});
    struct Case {
        std::string name;
        VkPhysicalDeviceMemoryProperties props;
        uint32_t flags;
        bool device_access;
        int32_t expected;
    };
    const std::vector<Case> cases = {
        {"vertices: the device window", window_first, AllocationHostSequentialWrite | AllocationMapped, true, 1},
        {"staging: plain host memory", window_first, AllocationHostSequentialWrite | AllocationMapped, false, 2},
        {"read-back: cached host memory", window_first, AllocationHostRandom, false, 3},
        {"unified staging: not cached", unified, AllocationHostSequentialWrite | AllocationMapped, false, 0},
        {"unified read-back: cached", unified, AllocationHostRandom, false, 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(choose_memory_type(c.props, 0xF, memory_wish(c.flags, c.device_access)), c.expected) << c.name;
}

TEST(MemoryType, AFullHeapGivesWayToTheNextBestType) {
    const auto window_first = table({DL, DL | HV | HC, HV | HC, HV | HC | CA});
    const MemoryWish vertices = memory_wish(AllocationHostSequentialWrite | AllocationMapped);
    struct Case {
        std::string name;
        uint32_t type_bits;
        std::vector<VkResult> results; // of the tries, in order
        VkResult expected;
        std::vector<uint32_t> tried;
    };
    const std::vector<Case> cases = {
        {"the best type has room", 0xF, {VK_SUCCESS}, VK_SUCCESS, {1}},
        {"device window full", 0xF, {VK_ERROR_OUT_OF_DEVICE_MEMORY, VK_SUCCESS}, VK_SUCCESS, {1, 2}},
        {"host memory short too", 0xF, {VK_ERROR_OUT_OF_DEVICE_MEMORY, VK_ERROR_OUT_OF_HOST_MEMORY, VK_SUCCESS},
         VK_SUCCESS, {1, 2, 3}},
        {"every type full", 0xF,
         {VK_ERROR_OUT_OF_DEVICE_MEMORY, VK_ERROR_OUT_OF_DEVICE_MEMORY, VK_ERROR_OUT_OF_HOST_MEMORY},
         VK_ERROR_OUT_OF_HOST_MEMORY, {1, 2, 3}},
        {"other failures are not retried", 0xF, {VK_ERROR_TOO_MANY_OBJECTS}, VK_ERROR_TOO_MANY_OBJECTS, {1}},
        {"only allowed types are tried", 0x5, {VK_ERROR_OUT_OF_DEVICE_MEMORY}, VK_ERROR_OUT_OF_DEVICE_MEMORY, {2}},
        {"no type qualifies", 0x1, {}, VK_ERROR_FEATURE_NOT_PRESENT, {}},
    };
    for (const Case& c : cases) {
        std::vector<uint32_t> tried;
        const VkResult result = allocate_best_first(window_first, c.type_bits, vertices, [&](uint32_t type) {
            const size_t n = tried.size();
            tried.push_back(type);
            return n < c.results.size() ? c.results[n] : VK_ERROR_UNKNOWN;
        });
        EXPECT_EQ(result, c.expected) << c.name;
        EXPECT_EQ(tried, c.tried) << c.name;
    }
}

TEST(MemoryType, TypeBitsBeyondTheCountAreIgnored) {
    const auto p = table({HV | HC});
    EXPECT_EQ(choose_memory_type(p, 0xFFFFFFFEu, memory_wish(0)), -1);
}

TEST(MappedRange, AlignedToTheAtomAndClampedToTheMemory) {
    struct Case {
        VkDeviceSize offset, size, atom, memory;
        VkDeviceSize want_offset, want_size;
    };
    const Case cases[] = {
        {0, 100, 64, 1024, 0, 128},              // end rounded up
        {70, 10, 64, 1024, 64, 64},              // offset rounded down
        {0, 1000, 64, 1000, 0, 1000},            // end clamped to a memory size that is no multiple
        {960, VK_WHOLE_SIZE, 64, 1000, 960, 40}, // whole size runs to the end
        {0, VK_WHOLE_SIZE, 256, 4096, 0, 4096},
        {5, 7, 1, 100, 5, 7},                    // atom 1 changes nothing
        {5, 7, 0, 100, 5, 7},                    // a zero atom is taken as 1
        {0, 0, 64, 1024, 0, 0},                  // nothing to flush
    };
    for (const Case& c : cases) {
        const MappedRange r = aligned_range(c.offset, c.size, c.atom, c.memory);
        EXPECT_EQ(r.offset, c.want_offset) << c.offset << "+" << c.size;
        EXPECT_EQ(r.size, c.want_size) << c.offset << "+" << c.size;
    }
}

} // namespace
} // namespace vh::render
