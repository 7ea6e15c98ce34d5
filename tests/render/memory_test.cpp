// The memory module's pure rules: memory-type choice, mapped ranges, block
// sizes and the ranges of one block.

#include "render/memory.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vh::render {
namespace {

// Checks, without a device, the decisions behind giving out GPU memory: which memory type suits a
// request, which type comes next when one is full, how a flushed range is rounded, how large a new
// block is and where ranges go inside it. The type tests build invented property tables with
// table() and pass them through memory_wish() into the chooser. Most tests loop over a list of
// cases, and the name or inputs streamed after a check tell which case failed. The BlockSpace
// tests differ in that each step acts on the state left by the steps before it.
constexpr VkMemoryPropertyFlags DL = VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT;
constexpr VkMemoryPropertyFlags HV = VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT;
constexpr VkMemoryPropertyFlags HC = VK_MEMORY_PROPERTY_HOST_COHERENT_BIT;
constexpr VkMemoryPropertyFlags CA = VK_MEMORY_PROPERTY_HOST_CACHED_BIT;

// The position in the list becomes the type index that the tests expect back. The struct is zeroed
// first, so entries past the count have no flags and each type points at heap 0. The list must fit
// the fixed memoryTypes array of the Vulkan struct.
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
        // Bit i allows type i, as in VkMemoryRequirements::memoryTypeBits. On the discrete table
        // 0xB is binary 1011, which leaves out type 2, the only cached one.
        uint32_t type_bits;
        uint32_t flags;
        int32_t expected;
    };
    // The cases separate required from preferred flags. A request with no flags and only type 1
    // allowed still gets type 1, so device local is a preference. Random host access with only
    // type 0 allowed gets -1, so being mappable is a requirement. Without the cached type the same
    // access falls back to type 1 instead of failing.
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

// The flags of the vertex and staging cases are equal; only device_access differs, and it moves
// the choice from type 1 to type 2. This keeps staging data from using up the small window that
// buffers read by the GPU need.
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
    // The mask 0xF also covers the unified table, which has two types, so bits 2 and 3 name no
    // type there.
    for (const Case& c : cases)
        EXPECT_EQ(choose_memory_type(c.props, 0xF, memory_wish(c.flags, c.device_access)), c.expected) << c.name;
}

TEST(MemoryType, AFullHeapGivesWayToTheNextBestType) {
    const auto window_first = table({DL, DL | HV | HC, HV | HC, HV | HC | CA});
    // On this table the wish ranks type 1 first, then 2, then the cached type 3. Type 0 is not
    // mappable and so is never a candidate, even when all others are full.
    const MemoryWish vertices = memory_wish(AllocationHostSequentialWrite | AllocationMapped);
    struct Case {
        std::string name;
        uint32_t type_bits;
        std::vector<VkResult> results; // of the tries, in order
        VkResult expected;
        std::vector<uint32_t> tried;
    };
    // Only the two out-of-memory results lead to another try, and when the candidates run out the
    // last error is returned: device, device, host gives the host error. The mask 0x5 allows types
    // 0 and 2, of which only 2 is mappable, so one failure ends the search. With no candidate at
    // all the callback is not called.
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
        // Plays the part of the real allocation: it records the type and answers with the scripted
        // result. The count is taken before the push, so the first call reads results[0].
        const VkResult result = allocate_best_first(window_first, c.type_bits, vertices, [&](uint32_t type) {
            const size_t n = tried.size();
            tried.push_back(type);
            // A try beyond the script gets an error of its own instead of an index past the end of
            // the list, and the longer tried list fails the check below.
            return n < c.results.size() ? c.results[n] : VK_ERROR_UNKNOWN;
        });
        EXPECT_EQ(result, c.expected) << c.name;
        EXPECT_EQ(tried, c.tried) << c.name;
    }
}

TEST(MemoryType, TypeBitsBeyondTheCountAreIgnored) {
    const auto p = table({HV | HC});
    // Bit 0, the only type that exists, is clear, while bits 1 to 31 are set. A search that
    // trusted the mask alone would look at the zeroed entries past memoryTypeCount.
    EXPECT_EQ(choose_memory_type(p, 0xFFFFFFFEu, memory_wish(0)), -1);
}

// Vulkan wants the ranges of a flush or invalidate to start at a multiple of nonCoherentAtomSize
// and to end at one too or at the end of the memory. Start and end are rounded apart: 70+10 with
// atom 64 starts at 64, its end 80 becomes 128, and the size is 64.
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

TEST(BlockSizes, GrowFromAnEighthToThePreferredSizeAndFitTheRequest) {
    // The shift is done in 64 bits, because 8192 MiB is 2^33 and would not fit in 32.
    constexpr VkDeviceSize MiB = VkDeviceSize(1) << 20;
    EXPECT_EQ(preferred_block_size(8192 * MiB), 64 * MiB);
    // An eighth of this heap would be 128 MiB, so the 64 MiB here is the upper limit at work.
    EXPECT_EQ(preferred_block_size(1024 * MiB), 64 * MiB);
    EXPECT_EQ(preferred_block_size(256 * MiB), 32 * MiB) << "a small heap: an eighth";
    struct Case {
        VkDeviceSize largest, needed, expected;
    };
    // With a preferred size of 64 MiB the first block is 8 MiB. A request for 20 MiB fits neither
    // 8 nor 16, so it gets 32, and a request of exactly 32 MiB gets no more than that.
    const Case cases[] = {
        {0, 1, 8 * MiB},               // the first block of a type
        {8 * MiB, 1, 16 * MiB},        // each new one twice the largest so far
        {16 * MiB, 1, 32 * MiB},
        {32 * MiB, 1, 64 * MiB},
        {64 * MiB, 1, 64 * MiB},       // never above the preferred size
        {0, 20 * MiB, 32 * MiB},       // large enough for the request
        {0, 32 * MiB, 32 * MiB},
    };
    for (const Case& c : cases)
        EXPECT_EQ(new_block_size(64 * MiB, c.largest, c.needed), c.expected) << c.largest << " " << c.needed;
    // Exactly half the block size still shares a block; one byte more gets memory of its own.
    EXPECT_FALSE(wants_dedicated(32 * MiB, 64 * MiB));
    EXPECT_TRUE(wants_dedicated(32 * MiB + 1, 64 * MiB));
}

TEST(BlockSpace, TableOfAllocationsAndFrees) {
    constexpr auto L = ResourceKind::Linear;
    constexpr auto O = ResourceKind::Optimal;
    constexpr int64_t None = -1;
    // One step of a case. A free uses only the offset in value; F() fills alignment and kind with
    // placeholders.
    struct Op {
        bool free;             // else allocate
        VkDeviceSize value;    // size to allocate, or offset to free
        VkDeviceSize alignment;
        ResourceKind kind;
        int64_t expected;      // offset given (None: no room), or 1/0 for a free
    };
    auto A = [](VkDeviceSize size, VkDeviceSize alignment, ResourceKind kind, int64_t expected) {
        return Op{false, size, alignment, kind, expected};
    };
    auto F = [](VkDeviceSize offset, bool ok = true) { return Op{true, offset, 0, L, ok ? 1 : 0}; };
    struct Case {
        std::string name;
        VkDeviceSize block;
        VkDeviceSize granularity;
        std::vector<Op> ops;
        size_t free_ranges;
        bool empty;
    };
    // Granularity is the page size that linear and optimal resources must not share. In the case
    // with a different kind below, the gap at 100 lies in page 0 beside optimal ranges, and the
    // range from 200 to 300 reaches into page 1, so the linear request lands at 512. In the merge
    // case, freeing 512 last joins the free ranges on both sides into 768 bytes at 256.
    const std::vector<Case> cases = {
        {"offsets rounded up to the alignment, gaps filled first", 1024, 1,
         {A(10, 1, L, 0), A(16, 64, L, 64), A(8, 8, L, 16), A(0, 0, L, 10)}, 3, false},
        {"same kind packs tightly whatever the granularity", 1024, 256,
         {A(100, 4, O, 0), A(100, 4, O, 100), A(100, 4, L, 256), A(100, 4, L, 356)}, 2, false},
        {"a different kind moves to the next page; the gap below fits the kind under it", 4096, 256,
         {A(100, 16, L, 0), A(100, 16, O, 256), A(100, 16, O, 368), A(50, 16, L, 112)}, 4, false},
        {"a gap whose page holds a different kind below is skipped", 1024, 256,
         {A(100, 1, O, 0), A(100, 1, O, 100), A(100, 1, O, 200), F(100), A(50, 1, L, 512)}, 3, false},
        {"a gap whose page holds a different kind above is skipped", 1024, 256,
         {A(100, 1, O, 0), A(100, 1, O, 100), F(0), A(50, 1, L, 256), A(50, 1, O, 0)}, 3, false},
        {"freed space is reused", 1024, 1,
         {A(256, 1, L, 0), A(256, 1, L, 256), F(0), A(128, 1, L, 0), A(128, 1, L, 128)}, 1, false},
        {"freed neighbours merge into one range", 1024, 1,
         {A(256, 1, L, 0), A(256, 1, L, 256), A(256, 1, L, 512), A(256, 1, L, 768), F(256), F(768), F(512),
          A(768, 1, L, 256)}, 0, false},
        {"a full block has no room; freed it is empty again", 1024, 1,
         {A(1024, 1, L, 0), A(1, 1, L, None), F(0), A(1025, 1, L, None)}, 1, true},
        {"alignment can push a range past the end", 1024, 1, {A(1000, 1, L, 0), A(8, 1024, L, None)}, 1, false},
        {"only the start of a range frees it, and only once", 1024, 1,
         {A(64, 1, L, 0), F(1, false), F(0), F(0, false), F(2048, false)}, 1, true},
    };
    for (const Case& c : cases) {
        BlockSpace space(c.block);
        for (size_t i = 0; i < c.ops.size(); ++i) {
            const Op& op = c.ops[i];
            if (op.free) {
                EXPECT_EQ(space.free(op.value) ? 1 : 0, op.expected) << c.name << ", step " << i;
                continue;
            }
            const std::optional<VkDeviceSize> got = space.allocate(op.value, op.alignment, op.kind, c.granularity);
            EXPECT_EQ(got ? static_cast<int64_t>(*got) : None, op.expected) << c.name << ", step " << i;
        }
        // Counting the free ranges after the last step shows missed merges and lost gaps that the
        // offsets alone could hide.
        EXPECT_EQ(space.free_ranges(), c.free_ranges) << c.name;
        EXPECT_EQ(space.empty(), c.empty) << c.name;
    }
}

TEST(BlockSpace, ThousandsOfSmallRangesFreedInAnyOrderLeaveOneFreeRange) {
    // Even if each of the 4096 ranges took a 1024-byte page of its own, they would need only 4
    // MiB.
    constexpr VkDeviceSize Size = VkDeviceSize(8) << 20; // room for a page switch at every kind change
    BlockSpace space(Size);
    std::vector<VkDeviceSize> offsets;
    for (int i = 0; i < 4096; ++i) {
        const auto offset = space.allocate(200, 256, i % 3 ? ResourceKind::Optimal : ResourceKind::Linear, 1024);
        ASSERT_TRUE(offset.has_value()) << i;
        offsets.push_back(*offset);
    }
    // The 200 bytes asked for are counted, not the padding up to the 256-byte alignment.
    EXPECT_EQ(space.used_bytes(), 4096u * 200u);
    // Every other one first, then the rest backwards.
    for (size_t i = 0; i < offsets.size(); i += 2)
        ASSERT_TRUE(space.free(offsets[i]));
    // The index runs over the odd numbers from 4095 down to 1. The next subtraction wraps to a
    // huge unsigned value, which ends the loop.
    for (size_t i = offsets.size() - 1; i < offsets.size(); i -= 2)
        ASSERT_TRUE(space.free(offsets[i]));
    EXPECT_TRUE(space.empty());
    EXPECT_EQ(space.used_bytes(), 0u);
    EXPECT_EQ(space.free_ranges(), 1u);
    // Taking the whole block at offset 0 proves that the one free range covers all of it.
    EXPECT_EQ(space.allocate(Size, 1, ResourceKind::Linear, 1), VkDeviceSize{0});
}

} // namespace
} // namespace vh::render
