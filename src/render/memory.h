#pragma once

// Buffer and image memory of the renderer. Resources are placed in large
// VkDeviceMemory blocks, one list of blocks per memory type, so that a full
// texture array stays far below the 4096 memory objects that many drivers
// allow in all. Depth images and resources too large for a block get memory
// of their own. Host-visible blocks are mapped once, for their whole life.
// Calls return VkResult and are checked with VH_CHECK like any Vulkan call.

#include <cstdint>
#include <optional>
#include <vector>

#include <volk.h>

namespace vh::render {

// How the host touches an allocation; decides the memory type.
enum AllocationFlagBits : uint32_t {
    AllocationHostSequentialWrite = 1u << 0, // written in order by the host, read by the GPU
    AllocationHostRandom = 1u << 1,          // read back by the host
    AllocationMapped = 1u << 2,              // mapped for the allocation's whole life
    AllocationDedicated = 1u << 3,           // own memory, with the dedicated-allocation hint
};

struct AllocationCreateInfo {
    uint32_t flags = 0;
};

struct AllocationInfo {
    VkDeviceMemory memory = VK_NULL_HANDLE; // the block the allocation lives in
    VkDeviceSize offset = 0;                // where in that block
    VkDeviceSize size = 0;
    uint32_t memory_type = 0;
    void* mapped = nullptr; // set while mapped (from creation with AllocationMapped)
};

struct MemoryAllocator;                   // one per device, owned by Context
struct MemoryAllocation;                  // one resource's range of a block
using Allocator = MemoryAllocator*;
using Allocation = MemoryAllocation*;

struct AllocatorCreateInfo {
    VkPhysicalDevice physical_device = VK_NULL_HANDLE;
    VkDevice device = VK_NULL_HANDLE;
};

VkResult create_allocator(const AllocatorCreateInfo& info, Allocator* out);
// Frees every block, also those of allocations never destroyed.
void destroy_allocator(Allocator allocator);

VkResult create_buffer(Allocator allocator, const VkBufferCreateInfo* buffer, const AllocationCreateInfo* alloc,
                       VkBuffer* out_buffer, Allocation* out_allocation, AllocationInfo* out_info);
void destroy_buffer(Allocator allocator, VkBuffer buffer, Allocation allocation);

VkResult create_image(Allocator allocator, const VkImageCreateInfo* image, const AllocationCreateInfo* alloc,
                      VkImage* out_image, Allocation* out_allocation, AllocationInfo* out_info);
void destroy_image(Allocator allocator, VkImage image, Allocation allocation);

// Mapping is counted per allocation; the block itself stays mapped, so this
// only hands out the allocation's pointer into it.
VkResult map_memory(Allocator allocator, Allocation allocation, void** out);
void unmap_memory(Allocator allocator, Allocation allocation);

// Make host writes visible to the GPU / GPU writes visible to the host.
// Offset and size are within the allocation (size may be VK_WHOLE_SIZE). Both
// do nothing on coherent memory.
VkResult flush_allocation(Allocator allocator, Allocation allocation, VkDeviceSize offset, VkDeviceSize size);
VkResult invalidate_allocation(Allocator allocator, Allocation allocation, VkDeviceSize offset, VkDeviceSize size);

AllocationInfo allocation_info(Allocation allocation);

// What the allocator holds now.
struct MemoryStats {
    uint32_t memory_objects = 0; // live VkDeviceMemory: blocks plus dedicated allocations
    uint32_t blocks = 0;
    uint32_t dedicated = 0;
    uint32_t allocations = 0;    // live buffers and images
    VkDeviceSize block_bytes = 0;
    VkDeviceSize used_bytes = 0; // of the blocks, alignment padding excluded
};
MemoryStats memory_stats(Allocator allocator);

// Size of a buffer that grows: `initial` doubled until it holds `needed`.
// Steady frames then reuse what earlier frames made.
VkDeviceSize grown_size(VkDeviceSize initial, VkDeviceSize needed);

// --- Pure rules, exposed for tests ---

// Memory property flags a kind of allocation needs and would like.
struct MemoryWish {
    VkMemoryPropertyFlags required = 0;
    VkMemoryPropertyFlags preferred = 0;
    VkMemoryPropertyFlags avoided = 0;
};
// device_access: the GPU uses it other than as a transfer's source or
// target. Staging and read-back buffers do not, so they stay out of the small
// device-local window that a discrete GPU maps for the host.
MemoryWish memory_wish(uint32_t allocation_flags, bool device_access = true);

// Index of the memory type allowed by type_bits that has every required flag,
// most preferred flags and fewest avoided ones (lowest index on ties); -1 if none.
int32_t choose_memory_type(const VkPhysicalDeviceMemoryProperties& properties, uint32_t type_bits,
                           const MemoryWish& wish);

// Calls try_type(index) for the allowed types, best first, until one gives
// anything but running out of memory: a full heap gives way to the next best
// type. Gives the last result, or VK_ERROR_FEATURE_NOT_PRESENT when no type
// qualifies at all.
template <typename TryType>
VkResult allocate_best_first(const VkPhysicalDeviceMemoryProperties& properties, uint32_t type_bits,
                             const MemoryWish& wish, TryType try_type) {
    VkResult result = VK_ERROR_FEATURE_NOT_PRESENT;
    for (;;) {
        const int32_t type = choose_memory_type(properties, type_bits, wish);
        if (type < 0)
            return result;
        result = try_type(static_cast<uint32_t>(type));
        if (result != VK_ERROR_OUT_OF_DEVICE_MEMORY && result != VK_ERROR_OUT_OF_HOST_MEMORY)
            return result;
        type_bits &= ~(1u << type);
    }
}

// The range to flush or invalidate: offset down and end up to the atom size,
// the end clamped to the memory's size.
struct MappedRange {
    VkDeviceSize offset = 0;
    VkDeviceSize size = 0;
};
MappedRange aligned_range(VkDeviceSize offset, VkDeviceSize size, VkDeviceSize atom, VkDeviceSize memory_size);

// Block sizes: 64 MiB on heaps of 1 GiB and more, an eighth of smaller heaps.
VkDeviceSize preferred_block_size(VkDeviceSize heap_size);
// A new block of a memory type: an eighth of the preferred size at first,
// each new one twice the largest so far, up to the preferred size, and always
// large enough for the request. Small scenes keep small blocks.
VkDeviceSize new_block_size(VkDeviceSize preferred, VkDeviceSize largest_existing, VkDeviceSize needed);
// Resources over half a block get memory of their own instead of wasting one.
bool wants_dedicated(VkDeviceSize size, VkDeviceSize preferred);

// Buffers and linear images against optimal-tiling images: the two must not
// share a page of bufferImageGranularity bytes.
enum class ResourceKind : uint8_t { Linear, Optimal };

// The ranges of one block: first fit in offset order; freed ranges merge with
// free neighbours.
class BlockSpace {
public:
    explicit BlockSpace(VkDeviceSize size);

    // Offset of a new range, or none when the block has no room for it.
    // Alignment and granularity of 0 count as 1.
    std::optional<VkDeviceSize> allocate(VkDeviceSize size, VkDeviceSize alignment, ResourceKind kind,
                                         VkDeviceSize granularity);
    // Frees the range that starts at offset; false if none does.
    bool free(VkDeviceSize offset);

    VkDeviceSize size() const { return size_; }
    VkDeviceSize used_bytes() const { return used_; }
    bool empty() const { return used_count_ == 0; }
    size_t free_ranges() const;

private:
    struct Range {
        VkDeviceSize offset = 0;
        VkDeviceSize size = 0;
        bool used = false;
        ResourceKind kind = ResourceKind::Linear;
    };
    VkDeviceSize size_ = 0;
    VkDeviceSize used_ = 0;
    size_t used_count_ = 0;
    std::vector<Range> ranges_; // cover the block without gaps, in offset order
};

} // namespace vh::render
