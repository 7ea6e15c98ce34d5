#include "render/memory.h"

#include <bit>
#include <tuple>

namespace vh::render {

struct MemoryAllocator {
    VkDevice device = VK_NULL_HANDLE;
    VkPhysicalDeviceMemoryProperties properties{};
    VkDeviceSize atom = 1; // nonCoherentAtomSize
};

struct MemoryBlock {
    VkDeviceMemory memory = VK_NULL_HANDLE;
    VkDeviceSize size = 0;
    uint32_t memory_type = 0;
    bool coherent = false;
    uint32_t map_count = 0;
    void* pointer = nullptr;
};

MemoryWish memory_wish(uint32_t flags, bool device_access) {
    MemoryWish wish;
    if (flags & AllocationHostRandom) {
        wish.required = VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT;
        wish.preferred = VK_MEMORY_PROPERTY_HOST_CACHED_BIT;
        if (!device_access)
            wish.avoided = VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT;
    } else if (flags & (AllocationHostSequentialWrite | AllocationMapped)) {
        wish.required = VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT;
        // Cached memory gains nothing for write-only use; device-local helps
        // the GPU, but only where it reads the memory itself.
        wish.avoided = VK_MEMORY_PROPERTY_HOST_CACHED_BIT;
        if (device_access)
            wish.preferred = VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT;
        else
            wish.avoided |= VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT;
    } else {
        wish.preferred = VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT;
        wish.avoided = VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT;
    }
    return wish;
}

int32_t choose_memory_type(const VkPhysicalDeviceMemoryProperties& properties, uint32_t type_bits,
                           const MemoryWish& wish) {
    int32_t best = -1;
    std::tuple<int, int> best_score{-1, 0};
    for (uint32_t i = 0; i < properties.memoryTypeCount && i < VK_MAX_MEMORY_TYPES; ++i) {
        if (!(type_bits & (1u << i)))
            continue;
        const VkMemoryPropertyFlags flags = properties.memoryTypes[i].propertyFlags;
        if ((flags & wish.required) != wish.required)
            continue;
        const std::tuple<int, int> score{std::popcount(flags & wish.preferred),
                                         -std::popcount(flags & wish.avoided)};
        if (best < 0 || score > best_score) {
            best = static_cast<int32_t>(i);
            best_score = score;
        }
    }
    return best;
}

VkDeviceSize grown_size(VkDeviceSize initial, VkDeviceSize needed) {
    VkDeviceSize size = initial > 0 ? initial : 1;
    while (size < needed)
        size *= 2;
    return size;
}

MappedRange aligned_range(VkDeviceSize offset, VkDeviceSize size, VkDeviceSize atom, VkDeviceSize memory_size) {
    if (atom == 0)
        atom = 1;
    MappedRange range;
    range.offset = offset / atom * atom;
    VkDeviceSize end = size == VK_WHOLE_SIZE ? memory_size : offset + size;
    end = (end + atom - 1) / atom * atom;
    if (end > memory_size)
        end = memory_size;
    range.size = end > range.offset ? end - range.offset : 0;
    return range;
}

VkResult create_allocator(const AllocatorCreateInfo& info, Allocator* out) {
    auto* allocator = new MemoryAllocator;
    allocator->device = info.device;
    vkGetPhysicalDeviceMemoryProperties(info.physical_device, &allocator->properties);
    VkPhysicalDeviceProperties props{};
    vkGetPhysicalDeviceProperties(info.physical_device, &props);
    allocator->atom = props.limits.nonCoherentAtomSize ? props.limits.nonCoherentAtomSize : 1;
    *out = allocator;
    return VK_SUCCESS;
}

void destroy_allocator(Allocator allocator) { delete allocator; }

namespace {

void free_block(Allocator allocator, Allocation block) {
    if (!block)
        return;
    if (block->map_count > 0)
        vkUnmapMemory(allocator->device, block->memory);
    vkFreeMemory(allocator->device, block->memory, nullptr);
    delete block;
}

VkResult allocate(Allocator allocator, const VkMemoryRequirements& req, const AllocationCreateInfo* create,
                  bool device_access, VkBuffer buffer, VkImage image, Allocation* out_block,
                  AllocationInfo* out_info) {
    const uint32_t flags = create ? create->flags : 0;

    VkMemoryDedicatedAllocateInfo dedicated{};
    dedicated.sType = VK_STRUCTURE_TYPE_MEMORY_DEDICATED_ALLOCATE_INFO;
    dedicated.buffer = buffer;
    dedicated.image = image;
    VkMemoryAllocateInfo info{};
    info.sType = VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_INFO;
    info.pNext = (flags & AllocationDedicated) ? &dedicated : nullptr;
    info.allocationSize = req.size;

    VkDeviceMemory memory = VK_NULL_HANDLE;
    VkResult result = allocate_best_first(allocator->properties, req.memoryTypeBits,
                                          memory_wish(flags, device_access), [&](uint32_t type) {
                                              info.memoryTypeIndex = type;
                                              return vkAllocateMemory(allocator->device, &info, nullptr, &memory);
                                          });
    if (result != VK_SUCCESS)
        return result;

    auto* block = new MemoryBlock;
    block->memory = memory;
    block->size = req.size;
    block->memory_type = info.memoryTypeIndex;
    block->coherent = (allocator->properties.memoryTypes[info.memoryTypeIndex].propertyFlags &
                       VK_MEMORY_PROPERTY_HOST_COHERENT_BIT) != 0;
    if (flags & AllocationMapped) {
        result = vkMapMemory(allocator->device, block->memory, 0, VK_WHOLE_SIZE, 0, &block->pointer);
        if (result != VK_SUCCESS) {
            free_block(allocator, block);
            return result;
        }
        block->map_count = 1;
    }
    *out_block = block;
    if (out_info)
        *out_info = allocation_info(block);
    return VK_SUCCESS;
}

VkResult sync_range(Allocator allocator, Allocation block, VkDeviceSize offset, VkDeviceSize size, bool flush) {
    if (!block || block->coherent)
        return VK_SUCCESS;
    const MappedRange aligned = aligned_range(offset, size, allocator->atom, block->size);
    if (aligned.size == 0)
        return VK_SUCCESS;
    VkMappedMemoryRange range{};
    range.sType = VK_STRUCTURE_TYPE_MAPPED_MEMORY_RANGE;
    range.memory = block->memory;
    range.offset = aligned.offset;
    range.size = aligned.size;
    return flush ? vkFlushMappedMemoryRanges(allocator->device, 1, &range)
                 : vkInvalidateMappedMemoryRanges(allocator->device, 1, &range);
}

} // namespace

namespace {

// The per-kind calls of a buffer or an image, so that one routine creates,
// backs and binds either.
VkResult create_object(VkDevice device, const VkBufferCreateInfo* create, VkBuffer* out) {
    return vkCreateBuffer(device, create, nullptr, out);
}
VkResult create_object(VkDevice device, const VkImageCreateInfo* create, VkImage* out) {
    return vkCreateImage(device, create, nullptr, out);
}
VkMemoryRequirements requirements(VkDevice device, VkBuffer buffer) {
    VkMemoryRequirements req{};
    vkGetBufferMemoryRequirements(device, buffer, &req);
    return req;
}
VkMemoryRequirements requirements(VkDevice device, VkImage image) {
    VkMemoryRequirements req{};
    vkGetImageMemoryRequirements(device, image, &req);
    return req;
}
// A buffer used only as a transfer's source or target is never touched by
// shaders or the pipeline; images always are.
bool device_access(const VkBufferCreateInfo* create) {
    return (create->usage & ~VkBufferUsageFlags(VK_BUFFER_USAGE_TRANSFER_SRC_BIT | VK_BUFFER_USAGE_TRANSFER_DST_BIT)) != 0;
}
bool device_access(const VkImageCreateInfo*) { return true; }
VkResult allocate_for(Allocator allocator, const VkMemoryRequirements& req, const AllocationCreateInfo* alloc,
                      bool device, VkBuffer buffer, Allocation* out_block, AllocationInfo* out_info) {
    return allocate(allocator, req, alloc, device, buffer, VK_NULL_HANDLE, out_block, out_info);
}
VkResult allocate_for(Allocator allocator, const VkMemoryRequirements& req, const AllocationCreateInfo* alloc,
                      bool device, VkImage image, Allocation* out_block, AllocationInfo* out_info) {
    return allocate(allocator, req, alloc, device, VK_NULL_HANDLE, image, out_block, out_info);
}
VkResult bind(VkDevice device, VkBuffer buffer, VkDeviceMemory memory) {
    return vkBindBufferMemory(device, buffer, memory, 0);
}
VkResult bind(VkDevice device, VkImage image, VkDeviceMemory memory) {
    return vkBindImageMemory(device, image, memory, 0);
}
void destroy_object(VkDevice device, VkBuffer buffer) { vkDestroyBuffer(device, buffer, nullptr); }
void destroy_object(VkDevice device, VkImage image) { vkDestroyImage(device, image, nullptr); }

// Creates the object, gives it a block of its own and binds it; on any
// failure nothing is left behind and both outputs stay null.
template <typename Handle, typename CreateInfo>
VkResult create_backed(Allocator allocator, const CreateInfo* create, const AllocationCreateInfo* alloc,
                       Handle* out_handle, Allocation* out_allocation, AllocationInfo* out_info) {
    *out_handle = VK_NULL_HANDLE;
    *out_allocation = nullptr;
    Handle handle = VK_NULL_HANDLE;
    VkResult result = create_object(allocator->device, create, &handle);
    if (result != VK_SUCCESS)
        return result;
    Allocation block = nullptr;
    result = allocate_for(allocator, requirements(allocator->device, handle), alloc, device_access(create), handle,
                          &block, out_info);
    if (result == VK_SUCCESS) {
        result = bind(allocator->device, handle, block->memory);
        if (result != VK_SUCCESS)
            free_block(allocator, block);
    }
    if (result != VK_SUCCESS) {
        destroy_object(allocator->device, handle);
        return result;
    }
    *out_handle = handle;
    *out_allocation = block;
    return VK_SUCCESS;
}

template <typename Handle>
void destroy_backed(Allocator allocator, Handle handle, Allocation allocation) {
    if (handle)
        destroy_object(allocator->device, handle);
    free_block(allocator, allocation);
}

} // namespace

VkResult create_buffer(Allocator allocator, const VkBufferCreateInfo* create, const AllocationCreateInfo* alloc,
                       VkBuffer* out_buffer, Allocation* out_allocation, AllocationInfo* out_info) {
    return create_backed(allocator, create, alloc, out_buffer, out_allocation, out_info);
}

void destroy_buffer(Allocator allocator, VkBuffer buffer, Allocation allocation) {
    destroy_backed(allocator, buffer, allocation);
}

VkResult create_image(Allocator allocator, const VkImageCreateInfo* create, const AllocationCreateInfo* alloc,
                      VkImage* out_image, Allocation* out_allocation, AllocationInfo* out_info) {
    return create_backed(allocator, create, alloc, out_image, out_allocation, out_info);
}

void destroy_image(Allocator allocator, VkImage image, Allocation allocation) {
    destroy_backed(allocator, image, allocation);
}

VkResult map_memory(Allocator allocator, Allocation block, void** out) {
    if (block->map_count == 0) {
        const VkResult result = vkMapMemory(allocator->device, block->memory, 0, VK_WHOLE_SIZE, 0, &block->pointer);
        if (result != VK_SUCCESS)
            return result;
    }
    ++block->map_count;
    *out = block->pointer;
    return VK_SUCCESS;
}

void unmap_memory(Allocator allocator, Allocation block) {
    if (block->map_count == 0)
        return;
    if (--block->map_count == 0) {
        vkUnmapMemory(allocator->device, block->memory);
        block->pointer = nullptr;
    }
}

VkResult flush_allocation(Allocator allocator, Allocation block, VkDeviceSize offset, VkDeviceSize size) {
    return sync_range(allocator, block, offset, size, true);
}

VkResult invalidate_allocation(Allocator allocator, Allocation block, VkDeviceSize offset, VkDeviceSize size) {
    return sync_range(allocator, block, offset, size, false);
}

AllocationInfo allocation_info(Allocation block) {
    AllocationInfo info;
    if (!block)
        return info;
    info.memory = block->memory;
    info.offset = 0;
    info.size = block->size;
    info.memory_type = block->memory_type;
    info.mapped = block->pointer;
    return info;
}

} // namespace vh::render
