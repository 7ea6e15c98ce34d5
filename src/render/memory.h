#pragma once

// Buffer and image memory of the renderer. Every allocation gets its own
// VkDeviceMemory: the renderer makes few, long-lived allocations, so a
// sub-allocator would buy nothing here. Calls return VkResult and are checked
// with VH_CHECK like any Vulkan call.

#include <cstdint>

#include <volk.h>

namespace vh::render {

// How the host touches an allocation; decides the memory type.
enum AllocationFlagBits : uint32_t {
    AllocationHostSequentialWrite = 1u << 0, // written in order by the host, read by the GPU
    AllocationHostRandom = 1u << 1,          // read back by the host
    AllocationMapped = 1u << 2,              // mapped for the allocation's whole life
    AllocationDedicated = 1u << 3,           // own block, with the dedicated-allocation hint
};

struct AllocationCreateInfo {
    uint32_t flags = 0;
};

struct AllocationInfo {
    VkDeviceMemory memory = VK_NULL_HANDLE;
    VkDeviceSize offset = 0;
    VkDeviceSize size = 0;
    uint32_t memory_type = 0;
    void* mapped = nullptr; // set when created with AllocationMapped
};

struct MemoryAllocator;                   // one per device, owned by Context
struct MemoryBlock;                       // one allocation
using Allocator = MemoryAllocator*;
using Allocation = MemoryBlock*;

struct AllocatorCreateInfo {
    VkPhysicalDevice physical_device = VK_NULL_HANDLE;
    VkDevice device = VK_NULL_HANDLE;
};

VkResult create_allocator(const AllocatorCreateInfo& info, Allocator* out);
void destroy_allocator(Allocator allocator);

VkResult create_buffer(Allocator allocator, const VkBufferCreateInfo* buffer, const AllocationCreateInfo* alloc,
                       VkBuffer* out_buffer, Allocation* out_allocation, AllocationInfo* out_info);
void destroy_buffer(Allocator allocator, VkBuffer buffer, Allocation allocation);

VkResult create_image(Allocator allocator, const VkImageCreateInfo* image, const AllocationCreateInfo* alloc,
                      VkImage* out_image, Allocation* out_allocation, AllocationInfo* out_info);
void destroy_image(Allocator allocator, VkImage image, Allocation allocation);

// Mapping is counted: a persistently mapped allocation hands out its pointer.
VkResult map_memory(Allocator allocator, Allocation allocation, void** out);
void unmap_memory(Allocator allocator, Allocation allocation);

// Make host writes visible to the GPU / GPU writes visible to the host. Both
// do nothing on coherent memory; size may be VK_WHOLE_SIZE.
VkResult flush_allocation(Allocator allocator, Allocation allocation, VkDeviceSize offset, VkDeviceSize size);
VkResult invalidate_allocation(Allocator allocator, Allocation allocation, VkDeviceSize offset, VkDeviceSize size);

AllocationInfo allocation_info(Allocation allocation);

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

} // namespace vh::render
