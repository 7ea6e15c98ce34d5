// The memory module's blocks against a fake device: the Vulkan entry points
// it calls (volk's function pointers) are swapped for a small bookkeeping
// stand-in, so block counts, offsets, dedicated memory and flushed ranges can
// be checked on any memory layout, with no GPU.

#include "render/memory.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace vh::render {
namespace {

// Tests how device memory is cut into blocks, without a GPU. FakeDevice swaps Vulkan's function
// pointers for lambdas that record buffers, images and memory objects under made-up handles. The
// MemoryBlocks fixture creates the allocator on top of it, and the tests compare the offsets and
// sizes the allocator reports with what the fake recorded. The order matters: the fake must be in
// place before the allocator is made and must outlive it, and each test destroys what it created
// so that the final leak check holds.
constexpr VkDeviceSize MiB = VkDeviceSize(1) << 20;

struct FakeDevice;
// Lambdas without captures are the only ones that convert to Vulkan's function pointers, so they
// reach the device's state through this global. It allows one FakeDevice at a time.
FakeDevice* fake = nullptr;

// What one successful vkAllocateMemory asked for; the entry exists until the memory is freed.
struct FakeMemory {
    VkDeviceSize size = 0;
    uint32_t type = 0;
    // Taken from the dedicated-allocation structure chained to the request, not worked out from
    // the size.
    bool dedicated = false;
    // Maps outstanding now: unmapping lowers it, while the device's map_calls only grows.
    uint32_t maps = 0;
};

// The constructor installs the replacements and the destructor puts the old pointers back.
// Alignments, refuse_above and images_require_dedicated are read on each call, so a test may
// change them midway; atom and granularity have to be set before the allocator is created.
struct FakeDevice {
    VkPhysicalDeviceMemoryProperties memory{};
    VkDeviceSize atom = 64;
    VkDeviceSize granularity = 1024;
    VkDeviceSize buffer_alignment = 16;
    VkDeviceSize image_alignment = 1024;
    bool images_require_dedicated = false;
    VkDeviceSize refuse_above = ~VkDeviceSize(0); // allocations larger than this run out of memory

    // Starts at 1 because 0 is VK_NULL_HANDLE. Buffers, images and memory share the counter, so no
    // handle is used twice, even after a free.
    uint64_t next_handle = 1;
    std::map<uint64_t, VkDeviceSize> buffers;     // handle -> size
    std::map<uint64_t, VkDeviceSize> images;
    std::map<uint64_t, FakeMemory> memories;
    uint32_t allocate_calls = 0;
    uint32_t map_calls = 0;
    // Ranges pile up over all calls; a test that looks at a single flush clears the list first.
    std::vector<VkMappedMemoryRange> flushed;
    std::vector<VkMappedMemoryRange> invalidated;

    // The volk pointers this stand-in replaces, restored afterwards.
    PFN_vkGetPhysicalDeviceMemoryProperties saved_memory_properties = vkGetPhysicalDeviceMemoryProperties;
    PFN_vkGetPhysicalDeviceProperties saved_properties = vkGetPhysicalDeviceProperties;
    PFN_vkCreateBuffer saved_create_buffer = vkCreateBuffer;
    PFN_vkDestroyBuffer saved_destroy_buffer = vkDestroyBuffer;
    PFN_vkCreateImage saved_create_image = vkCreateImage;
    PFN_vkDestroyImage saved_destroy_image = vkDestroyImage;
    PFN_vkGetBufferMemoryRequirements2 saved_buffer_requirements = vkGetBufferMemoryRequirements2;
    PFN_vkGetImageMemoryRequirements2 saved_image_requirements = vkGetImageMemoryRequirements2;
    PFN_vkAllocateMemory saved_allocate = vkAllocateMemory;
    PFN_vkFreeMemory saved_free = vkFreeMemory;
    PFN_vkMapMemory saved_map = vkMapMemory;
    PFN_vkUnmapMemory saved_unmap = vkUnmapMemory;
    PFN_vkBindBufferMemory saved_bind_buffer = vkBindBufferMemory;
    PFN_vkBindImageMemory saved_bind_image = vkBindImageMemory;
    PFN_vkFlushMappedMemoryRanges saved_flush = vkFlushMappedMemoryRanges;
    PFN_vkInvalidateMappedMemoryRanges saved_invalidate = vkInvalidateMappedMemoryRanges;

    // One memory type per entry, each on its own 8 GiB heap.
    explicit FakeDevice(std::vector<VkMemoryPropertyFlags> types) {
        memory.memoryTypeCount = static_cast<uint32_t>(types.size());
        memory.memoryHeapCount = memory.memoryTypeCount;
        // Memory type i points at heap i. Vulkan's struct has room for 16 heaps, so the list of
        // types must not be longer than that.
        for (uint32_t i = 0; i < memory.memoryTypeCount; ++i) {
            memory.memoryTypes[i] = {types[i], i};
            memory.memoryHeaps[i] = {8192 * MiB, 0};
        }
        // The saved_ members were initialised before this body runs, so they already hold the
        // previous pointers when the replacing starts here.
        fake = this;
        vkGetPhysicalDeviceMemoryProperties = [](VkPhysicalDevice, VkPhysicalDeviceMemoryProperties* out) {
            *out = fake->memory;
        };
        vkGetPhysicalDeviceProperties = [](VkPhysicalDevice, VkPhysicalDeviceProperties* out) {
            *out = {};
            // The two limits that shape the layout inside a block; the others stay zero.
            out->limits.nonCoherentAtomSize = fake->atom;
            out->limits.bufferImageGranularity = fake->granularity;
        };
        vkCreateBuffer = [](VkDevice, const VkBufferCreateInfo* ci, const VkAllocationCallbacks*, VkBuffer* out) {
            const uint64_t h = fake->next_handle++;
            fake->buffers[h] = ci->size;
            *out = reinterpret_cast<VkBuffer>(h);
            return VK_SUCCESS;
        };
        vkDestroyBuffer = [](VkDevice, VkBuffer b, const VkAllocationCallbacks*) {
            fake->buffers.erase(reinterpret_cast<uint64_t>(b));
        };
        vkCreateImage = [](VkDevice, const VkImageCreateInfo* ci, const VkAllocationCallbacks*, VkImage* out) {
            const uint64_t h = fake->next_handle++;
            // Four bytes per texel, whatever the format; mip levels and layers are not counted. A
            // 32 x 32 image takes 4096 bytes.
            fake->images[h] = VkDeviceSize(ci->extent.width) * ci->extent.height * 4;
            *out = reinterpret_cast<VkImage>(h);
            return VK_SUCCESS;
        };
        vkDestroyImage = [](VkDevice, VkImage i, const VkAllocationCallbacks*) {
            fake->images.erase(reinterpret_cast<uint64_t>(i));
        };
        vkGetBufferMemoryRequirements2 = [](VkDevice, const VkBufferMemoryRequirementsInfo2* info,
                                            VkMemoryRequirements2* out) {
            // The last value allows every memory type: with two types it is (1 << 2) - 1 = 3. The
            // choice of type is thus left to the property flags. An unknown buffer handle makes
            // at() throw.
            out->memoryRequirements = {fake->buffers.at(reinterpret_cast<uint64_t>(info->buffer)),
                                       fake->buffer_alignment, (1u << fake->memory.memoryTypeCount) - 1};
        };
        vkGetImageMemoryRequirements2 = [](VkDevice, const VkImageMemoryRequirementsInfo2* info,
                                           VkMemoryRequirements2* out) {
            out->memoryRequirements = {fake->images.at(reinterpret_cast<uint64_t>(info->image)),
                                       fake->image_alignment, (1u << fake->memory.memoryTypeCount) - 1};
            // Only the first chained structure is looked at, so the dedicated requirements must
            // come directly after the outer one.
            auto* dedicated = static_cast<VkMemoryDedicatedRequirements*>(out->pNext);
            if (dedicated && dedicated->sType == VK_STRUCTURE_TYPE_MEMORY_DEDICATED_REQUIREMENTS)
                dedicated->requiresDedicatedAllocation = fake->images_require_dedicated;
        };
        vkAllocateMemory = [](VkDevice, const VkMemoryAllocateInfo* info, const VkAllocationCallbacks*,
                              VkDeviceMemory* out) {
            ++fake->allocate_calls;
            // Strictly greater: with a limit of 2 MiB a request for exactly 2 MiB still succeeds,
            // and a limit of 0 refuses every real size. A refused request leaves no entry in
            // memories.
            if (info->allocationSize > fake->refuse_above)
                return VK_ERROR_OUT_OF_DEVICE_MEMORY;
            // Again only the first chained structure counts; without one the memory is recorded as
            // not dedicated.
            const auto* hint = static_cast<const VkMemoryDedicatedAllocateInfo*>(info->pNext);
            const uint64_t h = fake->next_handle++;
            fake->memories[h] = {info->allocationSize, info->memoryTypeIndex,
                                 hint && hint->sType == VK_STRUCTURE_TYPE_MEMORY_DEDICATED_ALLOCATE_INFO, 0};
            *out = reinterpret_cast<VkDeviceMemory>(h);
            return VK_SUCCESS;
        };
        vkFreeMemory = [](VkDevice, VkDeviceMemory m, const VkAllocationCallbacks*) {
            fake->memories.erase(reinterpret_cast<uint64_t>(m));
        };
        // The requested offset and size are ignored, so the pointer is the base of the whole
        // memory object. With the handle in the upper 32 bits, two objects lie at least 4 GiB
        // apart.
        vkMapMemory = [](VkDevice, VkDeviceMemory m, VkDeviceSize, VkDeviceSize, VkMemoryMapFlags, void** out) {
            ++fake->map_calls;
            // Throws if the memory has already been freed, which exposes a map after free.
            ++fake->memories.at(reinterpret_cast<uint64_t>(m)).maps;
            // A distinct address per memory object; never dereferenced.
            *out = reinterpret_cast<void*>(reinterpret_cast<uint64_t>(m) << 32);
            return VK_SUCCESS;
        };
        vkUnmapMemory = [](VkDevice, VkDeviceMemory m) { --fake->memories.at(reinterpret_cast<uint64_t>(m)).maps; };
        // Binding accepts anything and records nothing, so the tests read offsets from
        // AllocationInfo instead.
        vkBindBufferMemory = [](VkDevice, VkBuffer, VkDeviceMemory, VkDeviceSize) { return VK_SUCCESS; };
        vkBindImageMemory = [](VkDevice, VkImage, VkDeviceMemory, VkDeviceSize) { return VK_SUCCESS; };
        vkFlushMappedMemoryRanges = [](VkDevice, uint32_t n, const VkMappedMemoryRange* r) {
            fake->flushed.insert(fake->flushed.end(), r, r + n);
            return VK_SUCCESS;
        };
        vkInvalidateMappedMemoryRanges = [](VkDevice, uint32_t n, const VkMappedMemoryRange* r) {
            fake->invalidated.insert(fake->invalidated.end(), r, r + n);
            return VK_SUCCESS;
        };
    }

    // The allocator has to be destroyed before this, since its later calls would reach the
    // restored pointers and no longer this bookkeeping.
    ~FakeDevice() {
        vkGetPhysicalDeviceMemoryProperties = saved_memory_properties;
        vkGetPhysicalDeviceProperties = saved_properties;
        vkCreateBuffer = saved_create_buffer;
        vkDestroyBuffer = saved_destroy_buffer;
        vkCreateImage = saved_create_image;
        vkDestroyImage = saved_destroy_image;
        vkGetBufferMemoryRequirements2 = saved_buffer_requirements;
        vkGetImageMemoryRequirements2 = saved_image_requirements;
        vkAllocateMemory = saved_allocate;
        vkFreeMemory = saved_free;
        vkMapMemory = saved_map;
        vkUnmapMemory = saved_unmap;
        vkBindBufferMemory = saved_bind_buffer;
        vkBindImageMemory = saved_bind_image;
        vkFlushMappedMemoryRanges = saved_flush;
        vkInvalidateMappedMemoryRanges = saved_invalidate;
        fake = nullptr;
    }

    // Counts blocks and dedicated allocations alike, since both are memory objects to the device.
    uint32_t live_memory() const { return static_cast<uint32_t>(memories.size()); }
};

// Short names for building type lists: {DL, HV | HC} makes type 0 device-local and type 1
// host-visible and coherent.
constexpr VkMemoryPropertyFlags DL = VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT;
constexpr VkMemoryPropertyFlags HV = VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT;
constexpr VkMemoryPropertyFlags HC = VK_MEMORY_PROPERTY_HOST_COHERENT_BIT;

// One created buffer or image. The handle is kept as a plain integer so that both kinds fit, and
// the caller has to remember which kind it is.
struct Made {
    uint64_t handle = 0;
    Allocation allocation = nullptr;
    AllocationInfo info;
};

// Each test calls start first, since the fake and the allocator do not exist before it.
class MemoryBlocks : public ::testing::Test {
protected:
    // The device's limits are read once, when the allocator is made.
    void start(std::vector<VkMemoryPropertyFlags> types, VkDeviceSize atom = 64, VkDeviceSize granularity = 1024) {
        device_ = std::make_unique<FakeDevice>(std::move(types));
        device_->atom = atom;
        device_->granularity = granularity;
        AllocatorCreateInfo ci;
        // The replaced entry points ignore the device argument, so this handle needs no device
        // behind it.
        ci.device = reinterpret_cast<VkDevice>(uint64_t{0xD});
        ASSERT_EQ(create_allocator(ci, &allocator_), VK_SUCCESS);
    }
    void TearDown() override {
        // The allocator goes first, while its calls still reach the fake; only then can the count
        // of live memory show a leak, and the fake is removed last.
        destroy_allocator(allocator_);
        if (device_) {
            EXPECT_EQ(device_->live_memory(), 0u) << "the allocator frees all its memory";
        }
        device_.reset();
    }

    // By default the buffer is mapped from its creation on; tests of explicit mapping pass other
    // flags.
    Made buffer(VkDeviceSize size, uint32_t flags = AllocationHostSequentialWrite | AllocationMapped) {
        VkBufferCreateInfo ci{};
        ci.sType = VK_STRUCTURE_TYPE_BUFFER_CREATE_INFO;
        ci.size = size;
        ci.usage = VK_BUFFER_USAGE_VERTEX_BUFFER_BIT;
        AllocationCreateInfo alloc;
        alloc.flags = flags;
        Made m;
        VkBuffer b = VK_NULL_HANDLE;
        EXPECT_EQ(create_buffer(allocator_, &ci, &alloc, &b, &m.allocation, &m.info), VK_SUCCESS);
        m.handle = reinterpret_cast<uint64_t>(b);
        return m;
    }
    Made image(uint32_t width, uint32_t height, uint32_t flags = 0) {
        VkImageCreateInfo ci{};
        ci.sType = VK_STRUCTURE_TYPE_IMAGE_CREATE_INFO;
        ci.extent = {width, height, 1};
        // Optimal tiling is what makes the granularity rule apply between an image and a
        // neighbouring buffer.
        ci.tiling = VK_IMAGE_TILING_OPTIMAL;
        AllocationCreateInfo alloc;
        alloc.flags = flags;
        Made m;
        VkImage i = VK_NULL_HANDLE;
        EXPECT_EQ(create_image(allocator_, &ci, &alloc, &i, &m.allocation, &m.info), VK_SUCCESS);
        m.handle = reinterpret_cast<uint64_t>(i);
        return m;
    }
    // is_image must match how m was made, because nothing in Made records it.
    void destroy(const Made& m, bool is_image) {
        if (is_image)
            destroy_image(allocator_, reinterpret_cast<VkImage>(m.handle), m.allocation);
        else
            destroy_buffer(allocator_, reinterpret_cast<VkBuffer>(m.handle), m.allocation);
    }
    // Finds the fake's record of the memory behind an allocation. Call it before that memory is
    // freed: afterwards at() throws, and a reference obtained earlier dangles.
    const FakeMemory& memory_of(const Made& m) const {
        return device_->memories.at(reinterpret_cast<uint64_t>(m.info.memory));
    }

    std::unique_ptr<FakeDevice> device_;
    Allocator allocator_ = nullptr;
};

// 4096 textures of 4096 bytes make 16 MiB. The 8 MiB block takes the first 2048 and the 16 MiB
// block the other 2048, without padding, as 4096 is a multiple of the 1024-byte alignment.
TEST_F(MemoryBlocks, AFullTextureArrayNeedsAFewBlocksAndGivesThemAllBack) {
    start({DL, HV | HC});
    std::vector<Made> textures;
    for (int i = 0; i < 4096; ++i)
        textures.push_back(image(32, 32)); // 4 KiB each
    const MemoryStats stats = memory_stats(allocator_);
    EXPECT_EQ(stats.allocations, 4096u);
    // The allocator's own count has to agree with the memory the device really handed out.
    EXPECT_EQ(stats.memory_objects, device_->live_memory());
    // 16 MiB of textures: a first block of 8 MiB, then one of 16 MiB.
    EXPECT_EQ(stats.blocks, 2u);
    EXPECT_EQ(stats.dedicated, 0u);
    EXPECT_EQ(stats.used_bytes, 4096u * 4096u);
    for (const Made& t : textures)
        EXPECT_EQ(t.info.offset % device_->image_alignment, 0u);
    EXPECT_EQ(memory_of(textures.front()).type, 0u) << "textures in device-local memory";

    // Freeing every second texture leaves holes in both blocks but empties neither.
    for (size_t i = 0; i < textures.size(); i += 2)
        destroy(textures[i], true);
    EXPECT_EQ(device_->live_memory(), 2u) << "half-used blocks stay";
    for (size_t i = 1; i < textures.size(); i += 2)
        destroy(textures[i], true);
    EXPECT_EQ(device_->live_memory(), 0u) << "empty blocks are freed";
    EXPECT_EQ(memory_stats(allocator_).allocations, 0u);
}

// Two 4 MiB buffers fill the first 8 MiB block exactly, so the third buffer forces a new block of
// twice the size.
TEST_F(MemoryBlocks, AFullBlockOpensALargerOneAndFreedRoomIsReused) {
    start({HV | HC});
    const Made a = buffer(4 * MiB);
    const Made b = buffer(4 * MiB);
    EXPECT_EQ(a.info.memory, b.info.memory);
    EXPECT_EQ(b.info.offset, 4 * MiB);
    EXPECT_EQ(memory_of(a).size, 8 * MiB);

    const Made c = buffer(1 * MiB); // the first block is full
    EXPECT_NE(c.info.memory, a.info.memory);
    EXPECT_EQ(c.info.offset, 0u);
    EXPECT_EQ(memory_of(c).size, 16 * MiB);

    destroy(a, false);
    // The first 4 MiB of the old block are free again. The 2 MiB buffer goes there, although the
    // newer block has 15 MiB left.
    const Made d = buffer(2 * MiB); // first fit: the hole in the first block
    EXPECT_EQ(d.info.memory, b.info.memory);
    EXPECT_EQ(d.info.offset, 0u);
    EXPECT_EQ(device_->live_memory(), 2u);
    destroy(b, false);
    destroy(c, false);
    destroy(d, false);
    EXPECT_EQ(device_->live_memory(), 0u);
}

// The size limit lies just above half of a 64 MiB block: 4096 x 2048 texels are exactly 32 MiB and
// still share, while one more row of 16 KiB gets memory of its own.
TEST_F(MemoryBlocks, DedicatedMemoryForDepthLargeResourcesAndWhereTheDriverRequiresIt) {
    start({DL, HV | HC});
    struct Case {
        std::string name;
        uint32_t width, height, flags;
        bool driver_requires;
        bool dedicated;
    };
    const std::vector<Case> cases = {
        {"small texture", 64, 64, 0, false, false},
        {"asked for (depth)", 64, 64, AllocationDedicated, false, true},
        {"half a block", 4096, 2048, 0, false, false},     // 32 MiB of a 64 MiB block
        {"over half a block", 4096, 2049, 0, false, true}, // 32 MiB and a row
        {"required by the driver", 16, 16, 0, true, true},
    };
    for (const Case& c : cases) {
        // Has to be set before the image is made, since it is reported when the image's
        // requirements are queried.
        device_->images_require_dedicated = c.driver_requires;
        const Made m = image(c.width, c.height, c.flags);
        const FakeMemory& memory = memory_of(m);
        EXPECT_EQ(memory.dedicated, c.dedicated) << c.name << ": the dedicated-allocation hint";
        if (c.dedicated) {
            // Dedicated memory is exactly as large as its one resource, which therefore starts at
            // offset 0.
            EXPECT_EQ(memory.size, m.info.size) << c.name;
            EXPECT_EQ(m.info.offset, 0u) << c.name;
        }
        const uint32_t before = device_->live_memory();
        destroy(m, true);
        // True for the shared cases too: the image was alone in its block, so the block empties
        // and is freed.
        EXPECT_EQ(device_->live_memory(), before - 1) << c.name << ": its memory goes with it";
    }
    EXPECT_EQ(memory_stats(allocator_).memory_objects, 0u);
}

// A single memory type forces buffers and images into the same block, where the 4096-byte
// granularity has to keep them on separate pages.
TEST_F(MemoryBlocks, BuffersAndOptimalImagesSharingABlockKeepAGranularityPageApart) {
    start({DL | HV | HC}, 64, 4096); // one type for everything, as on a CPU device
    device_->image_alignment = 256;
    const Made vertices = buffer(4000);
    const Made texture = image(8, 8); // 256 bytes
    // Only 96 bytes are free between 4000 and 4096, too few for these 100. Directly after the
    // image would be 4352, but that page, 4096 to 8191, holds the image, so the next page is used.
    const Made indices = buffer(100);
    EXPECT_EQ(vertices.info.memory, texture.info.memory);
    EXPECT_EQ(vertices.info.offset, 0u);
    EXPECT_EQ(texture.info.offset, 4096u);
    EXPECT_EQ(indices.info.offset, 8192u) << "too big for the gap below the image, and not in its page";
    destroy(vertices, false);
    destroy(texture, true);
    destroy(indices, false);
}

// With 256-byte atoms, a's 100 bytes grow to 256 and b's 300 to 512, so b covers bytes 256 to 768
// of the block. A flush of one then cannot touch the other's bytes.
TEST_F(MemoryBlocks, NonCoherentRangesAreWholeAtomsOfTheirOwnAndEachBlockIsMappedOnce) {
    start({DL, HV}, 256); // host-visible but not coherent
    const Made a = buffer(100);
    const Made b = buffer(300);
    ASSERT_EQ(a.info.memory, b.info.memory);
    EXPECT_EQ(a.info.size, 256u) << "no neighbour shares an atom";
    EXPECT_EQ(b.info.offset, 256u);
    EXPECT_EQ(b.info.size, 512u);
    EXPECT_EQ(device_->map_calls, 1u) << "mapped once for both";
    // Both pointers come from the one mapping of the block, so they differ by exactly the
    // difference of the offsets.
    EXPECT_EQ(static_cast<uint8_t*>(b.info.mapped) - static_cast<uint8_t*>(a.info.mapped), 256);

    struct Case {
        VkDeviceSize offset, size;
        // The range the device should receive, counted from the start of the block and not of b; a
        // size of 0 means that no flush call is expected.
        VkDeviceSize block_offset, block_size;
    };
    // Traced for offset 10 and size 20: b starts at 256, so the bytes are 266 to 286. Rounding
    // outwards to atoms gives 256 to 512, which is offset 256 and size 256.
    const Case cases[] = {
        {0, 300, 256, 512},             // rounded up within b
        {10, 20, 256, 256},             // offset rounded down to b's start
        {0, VK_WHOLE_SIZE, 256, 512},   // b whole, not the block
        {260, VK_WHOLE_SIZE, 512, 256}, // the rest of b from its second atom
        {0, 5000, 256, 512},            // too long: clamped to b
        {512, 10, 0, 0},                // past b's end: nothing
    };
    for (const Case& c : cases) {
        device_->flushed.clear();
        ASSERT_EQ(flush_allocation(allocator_, b.allocation, c.offset, c.size), VK_SUCCESS);
        if (c.block_size == 0) {
            EXPECT_TRUE(device_->flushed.empty()) << c.offset;
            continue;
        }
        ASSERT_EQ(device_->flushed.size(), 1u) << c.offset;
        EXPECT_EQ(device_->flushed[0].memory, b.info.memory);
        EXPECT_EQ(device_->flushed[0].offset, c.block_offset) << c.offset << "+" << c.size;
        EXPECT_EQ(device_->flushed[0].size, c.block_size) << c.offset << "+" << c.size;
    }
    // Invalidating follows the same rule: the whole size means a's 256 bytes, not b's as well.
    ASSERT_EQ(invalidate_allocation(allocator_, a.allocation, 0, VK_WHOLE_SIZE), VK_SUCCESS);
    ASSERT_EQ(device_->invalidated.size(), 1u);
    EXPECT_EQ(device_->invalidated[0].offset, 0u);
    EXPECT_EQ(device_->invalidated[0].size, 256u);
    destroy(a, false);
    destroy(b, false);
    EXPECT_EQ(device_->live_memory(), 0u) << "unmapped and freed with its last allocation";
}

// The two buffers share a block, but each allocation has its own map count: two maps need two
// unmaps before the reported pointer becomes null.
TEST_F(MemoryBlocks, MappingIsCountedPerAllocationWhileTheBlockStaysMapped) {
    start({HV | HC});
    const Made kept = buffer(64);
    const Made read_back = buffer(64, AllocationHostRandom);
    EXPECT_NE(kept.info.mapped, nullptr);
    EXPECT_EQ(read_back.info.mapped, nullptr) << "mapped only when asked";
    void* first = nullptr;
    void* second = nullptr;
    ASSERT_EQ(map_memory(allocator_, read_back.allocation, &first), VK_SUCCESS);
    ASSERT_EQ(map_memory(allocator_, read_back.allocation, &second), VK_SUCCESS);
    EXPECT_EQ(first, second);
    // Works because kept was placed first, at offset 0, so its pointer is also the base of the
    // block.
    EXPECT_EQ(static_cast<uint8_t*>(first) - static_cast<uint8_t*>(kept.info.mapped),
              static_cast<std::ptrdiff_t>(read_back.info.offset));
    unmap_memory(allocator_, read_back.allocation);
    EXPECT_EQ(allocation_info(read_back.allocation).mapped, first);
    unmap_memory(allocator_, read_back.allocation);
    EXPECT_EQ(allocation_info(read_back.allocation).mapped, nullptr);
    EXPECT_EQ(allocation_info(kept.allocation).mapped, kept.info.mapped) << "a neighbour's unmap changes nothing";
    // The repeated maps were served from the block's existing mapping, without another call to the
    // device.
    EXPECT_EQ(device_->map_calls, 1u);
    destroy(kept, false);
    destroy(read_back, false);
}

// Both types have the same properties, so either could hold the buffer. Smaller blocks of the
// first type are tried before the second: 8 and 4 MiB are refused, 2 MiB is granted, and the
// buffer stays in type 0.
TEST_F(MemoryBlocks, AHeapShortOfRoomTakesASmallerBlockThenTheNextType) {
    start({HV | HC, HV | HC});
    device_->refuse_above = 2 * MiB; // no 8 MiB or 4 MiB block fits
    const Made small = buffer(1 * MiB);
    EXPECT_EQ(memory_of(small).size, 2 * MiB);
    EXPECT_EQ(memory_of(small).type, 0u);
    device_->refuse_above = 0; // nothing more fits anywhere
    VkBufferCreateInfo ci{};
    ci.sType = VK_STRUCTURE_TYPE_BUFFER_CREATE_INFO;
    // The existing 2 MiB block has only 1 MiB left, so this buffer needs new memory, which both
    // types now refuse.
    ci.size = 3 * MiB;
    ci.usage = VK_BUFFER_USAGE_VERTEX_BUFFER_BIT;
    AllocationCreateInfo alloc;
    VkBuffer b = VK_NULL_HANDLE;
    Allocation allocation = nullptr;
    // On failure the error is returned and both outputs stay null, so the caller has nothing to
    // clean up.
    EXPECT_EQ(create_buffer(allocator_, &ci, &alloc, &b, &allocation, nullptr), VK_ERROR_OUT_OF_DEVICE_MEMORY);
    EXPECT_EQ(b, VK_NULL_HANDLE);
    EXPECT_EQ(allocation, nullptr);
    // The one buffer left is small, still alive at this point.
    EXPECT_EQ(device_->buffers.size(), 1u) << "the failed buffer is destroyed";
    destroy(small, false);
}

} // namespace
} // namespace vh::render
