/*
 * Places buffers and images in Vulkan device memory and keeps the books on it. Creating a resource
 * makes the Vulkan object, asks for its memory requirements, tries the suitable memory types best
 * first, and within a type takes a dedicated allocation, room in an existing block or a new block;
 * then it binds and, on request, maps. BlockSpace does the arithmetic inside one block, without
 * touching Vulkan. Destroying goes the other way: object first, then its range, then the block
 * once that is empty. The allocator's block lists, mapped pointers and counters are shared state
 * changed without locks, so callers must serialise their calls.
 */
#include "render/memory.h"

#include <algorithm>
#include <bit>
#include <memory>
#include <numeric>
#include <tuple>

namespace vh::render {

// One VkDeviceMemory: a shared block or a dedicated allocation.
struct MemoryBlock {
    VkDeviceMemory memory = VK_NULL_HANDLE;
    uint32_t memory_type = 0;
    bool dedicated = false;
    // Copied from the memory type's flags when the block is made, so that sync_range can skip
    // coherent memory without looking the type up.
    bool coherent = false;
    uint8_t* mapped = nullptr; // the whole block, mapped at its first use and kept so
    // Covers exactly the bytes of this VkDeviceMemory. A dedicated block also has one, holding a
    // single range, so release() treats both sorts alike.
    BlockSpace space;
    explicit MemoryBlock(VkDeviceSize size) : space(size) {}
};

// Points into a block owned by the allocator's lists. The pointer stays valid because a block is
// freed only when its last range goes, or with the whole allocator.
struct MemoryAllocation {
    MemoryBlock* block = nullptr;
    VkDeviceSize offset = 0;
    VkDeviceSize size = 0;
    // Decides whether allocation_info reports a pointer; reaching 0 does not unmap the block.
    uint32_t map_count = 0;
};

struct MemoryAllocator {
    VkDevice device = VK_NULL_HANDLE;
    VkPhysicalDeviceMemoryProperties properties{};
    VkDeviceSize atom = 1;        // nonCoherentAtomSize
    VkDeviceSize granularity = 1; // bufferImageGranularity
    VkDeviceSize preferred[VK_MAX_MEMORY_TYPES] = {};
    // One list per memory type. The unique_ptr keeps a block's address fixed while its list grows
    // or shrinks, which MemoryAllocation::block relies on.
    std::vector<std::unique_ptr<MemoryBlock>> blocks[VK_MAX_MEMORY_TYPES];
    uint32_t allocations = 0;
};

namespace {
// Division rather than a bit mask, so the alignment need not be a power of two, but it must not be
// 0. For example, 100 aligned to 64 gives 163 / 64 * 64 = 128.
VkDeviceSize align_up(VkDeviceSize value, VkDeviceSize alignment) {
    return (value + alignment - 1) / alignment * alignment;
}
} // namespace

// Starts as one free range over the whole block. A size of 0 leaves the list empty, so every
// allocate() on it gives none.
BlockSpace::BlockSpace(VkDeviceSize size) : size_(size) {
    if (size > 0)
        ranges_.push_back(Range{0, size, false, ResourceKind::Linear});
}

std::optional<VkDeviceSize> BlockSpace::allocate(VkDeviceSize size, VkDeviceSize alignment, ResourceKind kind,
                                                 VkDeviceSize granularity) {
    // A range of 0 bytes would share its offset with the next one, and free() finds ranges by
    // offset alone.
    size = std::max<VkDeviceSize>(size, 1);
    alignment = std::max<VkDeviceSize>(alignment, 1);
    granularity = std::max<VkDeviceSize>(granularity, 1);
    for (size_t i = 0; i < ranges_.size(); ++i) {
        // A copy, not a reference: the entry is overwritten below and the inserts may move the
        // vector's storage.
        const Range free = ranges_[i];
        if (free.used || free.size < size)
            continue;
        VkDeviceSize start = align_up(free.offset, alignment);
        // Free ranges never touch, so the neighbours of a free range are in use.
        if (granularity > 1 && i > 0) {
            const Range& before = ranges_[i - 1];
            // Compares the page of the neighbour's last byte with the page of our first. With
            // granularity 256, a linear range at 0-99 and an optimal request aligned to 64, start
            // is first 128, in page 0 like byte 99, so it moves to 256.
            if (before.kind != kind && (before.offset + before.size - 1) / granularity == start / granularity)
                start = align_up(start, granularity);
        }
        const VkDeviceSize free_end = free.offset + free.size;
        // Aligning may have pushed start past the range's end; testing that first keeps the
        // unsigned subtraction from wrapping.
        if (start >= free_end || free_end - start < size)
            continue;
        const VkDeviceSize end = start + size;
        if (granularity > 1 && i + 1 < ranges_.size()) {
            const Range& after = ranges_[i + 1];
            // Moving further up cannot help on this side, since the end would only come closer to
            // the neighbour, so the search goes on with the next free range.
            if (after.kind != kind && (end - 1) / granularity == after.offset / granularity)
                continue;
        }
        // Splits the free range into up to three: padding, the new range, the rest. The rest is
        // inserted behind index i before the padding goes in at i, so both positions are right. A
        // request for 200 bytes placed at 256 in free 100-1023 leaves 100-255 free, 256-455 used
        // and 456-1023 free.
        ranges_[i] = Range{start, size, true, kind};
        if (end < free_end)
            ranges_.insert(ranges_.begin() + static_cast<std::ptrdiff_t>(i) + 1,
                           Range{end, free_end - end, false, ResourceKind::Linear});
        if (start > free.offset)
            ranges_.insert(ranges_.begin() + static_cast<std::ptrdiff_t>(i),
                           Range{free.offset, start - free.offset, false, ResourceKind::Linear});
        // Counts the range alone; padding in front of it stays a free range that a smaller request
        // can still take.
        used_ += size;
        ++used_count_;
        return start;
    }
    return std::nullopt;
}

bool BlockSpace::free(VkDeviceSize offset) {
    // Binary search works because the ranges are kept in offset order and none is empty, so no two
    // start at the same offset.
    auto it = std::lower_bound(ranges_.begin(), ranges_.end(), offset,
                               [](const Range& r, VkDeviceSize o) { return r.offset < o; });
    // Offsets inside a range, and ranges already freed, are refused here without changing the
    // counters.
    if (it == ranges_.end() || it->offset != offset || !it->used)
        return false;
    it->used = false;
    it->kind = ResourceKind::Linear;
    // Must come before the merging below, which enlarges it->size by the free neighbour's bytes.
    used_ -= it->size;
    --used_count_;
    // The following range is merged first: erasing it leaves `it` valid for the step backwards.
    // Freeing 100-199 between free 0-99 and free 200-1023 gives first 100-1023, then a single
    // 0-1023. Without both merges, allocate() could meet a free neighbour where it expects a used
    // one.
    if (auto next = it + 1; next != ranges_.end() && !next->used) {
        it->size += next->size;
        ranges_.erase(next);
    }
    if (it != ranges_.begin()) {
        if (auto prev = it - 1; !prev->used) {
            prev->size += it->size;
            ranges_.erase(it);
        }
    }
    return true;
}

size_t BlockSpace::free_ranges() const {
    // A measure of fragmentation: because free neighbours merge, an entirely free block counts 1,
    // however many ranges it held before.
    return static_cast<size_t>(std::count_if(ranges_.begin(), ranges_.end(), [](const Range& r) { return !r.used; }));
}


MemoryWish memory_wish(uint32_t flags, bool device_access) {
    MemoryWish wish;
    // Tested first, so random access wins when both host flags are set: reading uncached memory
    // from the CPU is slow, while writing to cached memory costs little.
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
        // Nothing is required, so a device whose memory is all host-visible still yields a type;
        // the wishes merely rank the candidates.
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
        // Tuples compare from left to right, so one more preferred flag outweighs every avoided
        // one. With device-local preferred and host-visible avoided, a plain device-local type
        // scores (1, 0) and beats one that is also host-visible at (1, -1).
        const std::tuple<int, int> score{std::popcount(flags & wish.preferred),
                                         -std::popcount(flags & wish.avoided)};
        // Strictly greater, so the lower index stays on a tie; Vulkan lists otherwise equal types
        // with the faster one first.
        if (best < 0 || score > best_score) {
            best = static_cast<int32_t>(i);
            best_score = score;
        }
    }
    return best;
}

VkDeviceSize grown_size(VkDeviceSize initial, VkDeviceSize needed) {
    // Doubling 0 would never get anywhere, so an initial size of 0 counts as 1. From 256, a need
    // of 1000 gives 256, 512, 1024.
    VkDeviceSize size = initial > 0 ? initial : 1;
    while (size < needed)
        size *= 2;
    return size;
}

MappedRange aligned_range(VkDeviceSize offset, VkDeviceSize size, VkDeviceSize atom, VkDeviceSize memory_size) {
    if (atom == 0)
        atom = 1;
    MappedRange range;
    // Rounding down takes in bytes before the requested offset. With atom 64, offset 100 and size
    // 50 become offset 64 and end 192, a size of 128.
    range.offset = offset / atom * atom;
    VkDeviceSize end = size == VK_WHOLE_SIZE ? memory_size : offset + size;
    end = (end + atom - 1) / atom * atom;
    // Vulkan accepts a size that is not a multiple of the atom only when the range ends exactly at
    // the end of the memory, which this clamp produces.
    if (end > memory_size)
        end = memory_size;
    range.size = end > range.offset ? end - range.offset : 0;
    return range;
}

VkDeviceSize preferred_block_size(VkDeviceSize heap_size) {
    constexpr VkDeviceSize Large = VkDeviceSize(64) << 20;
    if (heap_size >= (VkDeviceSize(1) << 30))
        return Large;
    // A heap of 256 MiB gives blocks of 32 MiB. The minimum of 1 keeps the later doubling in
    // new_block_size from starting at 0.
    return std::max<VkDeviceSize>(heap_size / 8, 1);
}

VkDeviceSize new_block_size(VkDeviceSize preferred, VkDeviceSize largest_existing, VkDeviceSize needed) {
    // With 64 MiB preferred, the first block is 8 MiB and the next 16 MiB, as 8 is not above the
    // largest so far. A first request of 20 MiB doubles 8 to 32 MiB at once.
    VkDeviceSize size = std::max<VkDeviceSize>(preferred / 8, 1);
    while (size < preferred && (size <= largest_existing || size < needed))
        size *= 2;
    // The cap matters when preferred is not a multiple of 8, since doubling can then step past it;
    // the need still wins over the cap.
    return std::max(std::min(size, preferred), needed);
}

// Exactly half still shares a block: with 64 MiB preferred, 32 MiB is placed in a block and one
// byte more is not. If preferred is 1, half rounds to 0 and everything becomes dedicated.
bool wants_dedicated(VkDeviceSize size, VkDeviceSize preferred) { return size > preferred / 2; }

VkResult create_allocator(const AllocatorCreateInfo& info, Allocator* out) {
    auto allocator = std::make_unique<MemoryAllocator>();
    allocator->device = info.device;
    vkGetPhysicalDeviceMemoryProperties(info.physical_device, &allocator->properties);
    VkPhysicalDeviceProperties props{};
    vkGetPhysicalDeviceProperties(info.physical_device, &props);
    allocator->atom = std::max<VkDeviceSize>(props.limits.nonCoherentAtomSize, 1);
    allocator->granularity = std::max<VkDeviceSize>(props.limits.bufferImageGranularity, 1);
    const VkPhysicalDeviceMemoryProperties& p = allocator->properties;
    for (uint32_t i = 0; i < p.memoryTypeCount && i < VK_MAX_MEMORY_TYPES; ++i) {
        const uint32_t heap = p.memoryTypes[i].heapIndex;
        // Block sizes are fixed per memory type here, from the total size of its heap rather than
        // from what is free at the moment.
        allocator->preferred[i] = preferred_block_size(heap < VK_MAX_MEMORY_HEAPS ? p.memoryHeaps[heap].size : 0);
    }
    *out = allocator.release();
    return VK_SUCCESS;
}

namespace {

void release_memory(Allocator allocator, MemoryBlock& block) {
    if (block.mapped)
        vkUnmapMemory(allocator->device, block.memory);
    vkFreeMemory(allocator->device, block.memory, nullptr);
}

// Separates errors worth another attempt, with a smaller block or another type, from those that
// end the request.
bool is_out_of_memory(VkResult result) {
    return result == VK_ERROR_OUT_OF_DEVICE_MEMORY || result == VK_ERROR_OUT_OF_HOST_MEMORY;
}

VkResult new_block(Allocator allocator, uint32_t type, VkDeviceSize size, const VkMemoryDedicatedAllocateInfo* dedicated,
                   MemoryBlock** out) {
    VkMemoryAllocateInfo info{};
    info.sType = VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_INFO;
    // Null for a shared block, which ends the structure chain; a dedicated allocation passes the
    // structure that names its one resource.
    info.pNext = dedicated;
    info.allocationSize = size;
    info.memoryTypeIndex = type;
    VkDeviceMemory memory = VK_NULL_HANDLE;
    const VkResult result = vkAllocateMemory(allocator->device, &info, nullptr, &memory);
    if (result != VK_SUCCESS)
        return result;
    auto block = std::make_unique<MemoryBlock>(size);
    block->memory = memory;
    block->memory_type = type;
    block->dedicated = dedicated != nullptr;
    block->coherent =
        (allocator->properties.memoryTypes[type].propertyFlags & VK_MEMORY_PROPERTY_HOST_COHERENT_BIT) != 0;
    *out = block.get();
    // The list now owns the block; the caller's pointer is for use only and goes dead in
    // free_block.
    allocator->blocks[type].push_back(std::move(block));
    return VK_SUCCESS;
}

void free_block(Allocator allocator, MemoryBlock* block) {
    auto& list = allocator->blocks[block->memory_type];
    for (auto it = list.begin(); it != list.end(); ++it)
        if (it->get() == block) {
            // MemoryBlock has no destructor that talks to Vulkan, so the memory must be released
            // before the erase destroys the handle to it.
            release_memory(allocator, *block);
            list.erase(it);
            return;
        }
}

struct Request {
    VkDeviceSize size = 0;
    VkDeviceSize alignment = 1;
    ResourceKind kind = ResourceKind::Linear;
    bool dedicated = false;
    VkBuffer buffer = VK_NULL_HANDLE;
    VkImage image = VK_NULL_HANDLE;
};

// Places the request in memory of one type: a dedicated allocation, room in a
// block of that type, or a new block.
VkResult allocate_in_type(Allocator allocator, uint32_t type, const Request& request, MemoryAllocation& out) {
    const VkMemoryPropertyFlags flags = allocator->properties.memoryTypes[type].propertyFlags;
    VkDeviceSize size = std::max<VkDeviceSize>(request.size, 1);
    VkDeviceSize alignment = std::max<VkDeviceSize>(request.alignment, 1);
    // On non-coherent memory a flush or invalidate covers whole atoms: no two
    // allocations may share one, or an invalidate could drop a neighbour's writes.
    if ((flags & VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT) && !(flags & VK_MEMORY_PROPERTY_HOST_COHERENT_BIT)) {
        // The least common multiple satisfies both the resource and the atom: alignment 16 with
        // atom 64 gives 64. Rounding the size up as well keeps the next range out of the last
        // atom.
        alignment = std::lcm(alignment, allocator->atom);
        size = align_up(size, allocator->atom);
    }
    const VkDeviceSize preferred = allocator->preferred[type];

    // An out-of-memory result here goes straight back to allocate_best_first, which tries the next
    // type; a resource cannot be given less than its size.
    if (request.dedicated || wants_dedicated(size, preferred)) {
        VkMemoryDedicatedAllocateInfo dedicated{};
        dedicated.sType = VK_STRUCTURE_TYPE_MEMORY_DEDICATED_ALLOCATE_INFO;
        dedicated.buffer = request.buffer;
        dedicated.image = request.image;
        MemoryBlock* block = nullptr;
        const VkResult result = new_block(allocator, type, size, &dedicated, &block);
        if (result != VK_SUCCESS)
            return result;
        block->space.allocate(size, 1, request.kind, 1);
        out.block = block;
        out.offset = 0;
        out.size = size;
        return VK_SUCCESS;
    }

    VkDeviceSize largest = 0;
    for (const auto& block : allocator->blocks[type]) {
        if (block->dedicated)
            continue;
        largest = std::max(largest, block->space.size());
        // A quick test that spares a walk through the ranges. Enough free bytes in total do not
        // prove that one gap fits, so allocate() may still find none.
        if (block->space.size() - block->space.used_bytes() < size)
            continue;
        if (auto offset = block->space.allocate(size, alignment, request.kind, allocator->granularity)) {
            out.block = block.get();
            out.offset = *offset;
            out.size = size;
            return VK_SUCCESS;
        }
    }

    VkDeviceSize block_size = new_block_size(preferred, largest, size);
    for (;;) {
        MemoryBlock* block = nullptr;
        const VkResult result = new_block(allocator, type, block_size, nullptr, &block);
        if (result == VK_SUCCESS) {
            out.block = block;
            // Cannot be empty: the block is at least `size` bytes, offset 0 meets every alignment
            // and a fresh block has no neighbours.
            out.offset = *block->space.allocate(size, alignment, request.kind, allocator->granularity);
            out.size = size;
            return VK_SUCCESS;
        }
        // A heap short of room may still take a smaller block.
        if (!is_out_of_memory(result) || block_size / 2 < size)
            return result;
        block_size /= 2;
    }
}

void release(Allocator allocator, Allocation allocation) {
    if (!allocation)
        return;
    MemoryBlock* block = allocation->block;
    // Frees by offset, which must be the one allocate() gave out. An emptied block is returned to
    // Vulkan at once rather than kept for later.
    block->space.free(allocation->offset);
    if (block->space.empty())
        free_block(allocator, block);
    --allocator->allocations;
    delete allocation;
}

VkResult sync_range(Allocator allocator, Allocation allocation, VkDeviceSize offset, VkDeviceSize size, bool flush) {
    if (!allocation)
        return VK_SUCCESS;
    const MemoryBlock& block = *allocation->block;
    // Coherent memory needs nothing; memory never mapped holds no host writes.
    if (block.coherent || !block.mapped || offset >= allocation->size)
        return VK_SUCCESS;
    const VkDeviceSize left = allocation->size - offset;
    // Clamps to the allocation. Comparing with what is left, instead of adding offset and size,
    // also avoids overflow for huge sizes.
    const VkDeviceSize length = size == VK_WHOLE_SIZE || size > left ? left : size;
    // From offsets within the allocation to offsets within the VkDeviceMemory, which is what
    // Vulkan expects in the range.
    const MappedRange aligned = aligned_range(allocation->offset + offset, length, allocator->atom, block.space.size());
    if (aligned.size == 0)
        return VK_SUCCESS;
    VkMappedMemoryRange range{};
    range.sType = VK_STRUCTURE_TYPE_MAPPED_MEMORY_RANGE;
    range.memory = block.memory;
    range.offset = aligned.offset;
    range.size = aligned.size;
    return flush ? vkFlushMappedMemoryRanges(allocator->device, 1, &range)
                 : vkInvalidateMappedMemoryRanges(allocator->device, 1, &range);
}

// The per-kind calls of a buffer or an image, so that one routine creates,
// backs and binds either.
VkResult create_object(VkDevice device, const VkBufferCreateInfo* create, VkBuffer* out) {
    return vkCreateBuffer(device, create, nullptr, out);
}
VkResult create_object(VkDevice device, const VkImageCreateInfo* create, VkImage* out) {
    return vkCreateImage(device, create, nullptr, out);
}
// The requirements and whether the driver insists on memory of its own.
template <typename Info>
VkMemoryRequirements requirements(VkDevice device, const Info& info,
                                  void(VKAPI_PTR* get)(VkDevice, const Info*, VkMemoryRequirements2*),
                                  bool* requires_dedicated) {
    VkMemoryDedicatedRequirements dedicated{};
    dedicated.sType = VK_STRUCTURE_TYPE_MEMORY_DEDICATED_REQUIREMENTS;
    VkMemoryRequirements2 req{};
    req.sType = VK_STRUCTURE_TYPE_MEMORY_REQUIREMENTS_2;
    // The driver fills both structures through this chain. Only requiresDedicatedAllocation is
    // read afterwards; a mere preference for dedicated memory has no effect.
    req.pNext = &dedicated;
    get(device, &info, &req);
    *requires_dedicated = dedicated.requiresDedicatedAllocation == VK_TRUE;
    return req.memoryRequirements;
}
VkMemoryRequirements requirements(VkDevice device, VkBuffer buffer, bool* requires_dedicated) {
    VkBufferMemoryRequirementsInfo2 info{};
    info.sType = VK_STRUCTURE_TYPE_BUFFER_MEMORY_REQUIREMENTS_INFO_2;
    info.buffer = buffer;
    return requirements(device, info, vkGetBufferMemoryRequirements2, requires_dedicated);
}
VkMemoryRequirements requirements(VkDevice device, VkImage image, bool* requires_dedicated) {
    VkImageMemoryRequirementsInfo2 info{};
    info.sType = VK_STRUCTURE_TYPE_IMAGE_MEMORY_REQUIREMENTS_INFO_2;
    info.image = image;
    return requirements(device, info, vkGetImageMemoryRequirements2, requires_dedicated);
}
// A buffer used only as a transfer's source or target is never touched by
// shaders or the pipeline; images always are.
bool device_access(const VkBufferCreateInfo* create) {
    // Masks out the two transfer bits and looks for others: a pure staging buffer gives false, a
    // vertex buffer that is also a copy target gives true.
    return (create->usage & ~VkBufferUsageFlags(VK_BUFFER_USAGE_TRANSFER_SRC_BIT | VK_BUFFER_USAGE_TRANSFER_DST_BIT)) != 0;
}
bool device_access(const VkImageCreateInfo*) { return true; }
ResourceKind kind_of(const VkBufferCreateInfo*) { return ResourceKind::Linear; }
ResourceKind kind_of(const VkImageCreateInfo* create) {
    return create->tiling == VK_IMAGE_TILING_OPTIMAL ? ResourceKind::Optimal : ResourceKind::Linear;
}
// Sets one handle and leaves the other null, as a dedicated allocation may name a buffer or an
// image but not both.
void name_in(Request& request, VkBuffer buffer) { request.buffer = buffer; }
void name_in(Request& request, VkImage image) { request.image = image; }
VkResult bind(VkDevice device, VkBuffer buffer, VkDeviceMemory memory, VkDeviceSize offset) {
    return vkBindBufferMemory(device, buffer, memory, offset);
}
VkResult bind(VkDevice device, VkImage image, VkDeviceMemory memory, VkDeviceSize offset) {
    return vkBindImageMemory(device, image, memory, offset);
}
void destroy_object(VkDevice device, VkBuffer buffer) { vkDestroyBuffer(device, buffer, nullptr); }
void destroy_object(VkDevice device, VkImage image) { vkDestroyImage(device, image, nullptr); }

// Creates the object, places it in memory and binds it; on any failure
// nothing is left behind and both outputs stay null.
template <typename Handle, typename CreateInfo>
VkResult create_backed(Allocator allocator, const CreateInfo* create, const AllocationCreateInfo* alloc,
                       Handle* out_handle, Allocation* out_allocation, AllocationInfo* out_info) {
    *out_handle = VK_NULL_HANDLE;
    *out_allocation = nullptr;
    const uint32_t flags = alloc ? alloc->flags : 0;
    Handle handle = VK_NULL_HANDLE;
    VkResult result = create_object(allocator->device, create, &handle);
    if (result != VK_SUCCESS)
        return result;

    bool requires_dedicated = false;
    const VkMemoryRequirements req = requirements(allocator->device, handle, &requires_dedicated);
    Request request;
    request.size = req.size;
    request.alignment = req.alignment;
    request.kind = kind_of(create);
    request.dedicated = (flags & AllocationDedicated) || requires_dedicated;
    name_in(request, handle);

    // Held by unique_ptr until success, so the early return below drops the record;
    // allocate_in_type fills it in only when it succeeds.
    auto allocation = std::make_unique<MemoryAllocation>();
    result = allocate_best_first(allocator->properties, req.memoryTypeBits, memory_wish(flags, device_access(create)),
                                 [&](uint32_t type) { return allocate_in_type(allocator, type, request, *allocation); });
    if (result != VK_SUCCESS) {
        destroy_object(allocator->device, handle);
        return result;
    }
    // Counted before binding because release(), which also cleans up a failed bind or map, takes
    // one off again.
    ++allocator->allocations;
    result = bind(allocator->device, handle, allocation->block->memory, allocation->offset);
    if (result == VK_SUCCESS && (flags & AllocationMapped)) {
        void* mapped = nullptr;
        result = map_memory(allocator, allocation.get(), &mapped);
    }
    if (result != VK_SUCCESS) {
        // The object goes before its memory, as release() may free the whole block it is bound to.
        destroy_object(allocator->device, handle);
        release(allocator, allocation.release());
        return result;
    }
    *out_handle = handle;
    *out_allocation = allocation.release();
    if (out_info)
        *out_info = allocation_info(*out_allocation);
    return VK_SUCCESS;
}

template <typename Handle>
void destroy_backed(Allocator allocator, Handle handle, Allocation allocation) {
    // Either argument may be null on its own; release() ignores a null allocation.
    if (handle)
        destroy_object(allocator->device, handle);
    release(allocator, allocation);
}

} // namespace

void destroy_allocator(Allocator allocator) {
    if (!allocator)
        return;
    // The device must still exist at this point. Buffers and images should be destroyed
    // beforehand, since their memory goes away here.
    for (auto& list : allocator->blocks)
        for (auto& block : list)
            release_memory(allocator, *block);
    delete allocator;
}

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

VkResult map_memory(Allocator allocator, Allocation allocation, void** out) {
    MemoryBlock& block = *allocation->block;
    if (!block.mapped) {
        void* pointer = nullptr;
        // Vulkan does not allow a memory object to be mapped twice at once, so allocations sharing
        // a block must share one mapping of all of it.
        const VkResult result = vkMapMemory(allocator->device, block.memory, 0, VK_WHOLE_SIZE, 0, &pointer);
        if (result != VK_SUCCESS)
            return result;
        block.mapped = static_cast<uint8_t*>(pointer);
    }
    // Raised only after mapping has worked, so a count above 0 implies that block.mapped is set;
    // allocation_info depends on that.
    ++allocation->map_count;
    *out = block.mapped + allocation->offset;
    return VK_SUCCESS;
}

void unmap_memory(Allocator, Allocation allocation) {
    // Surplus calls are ignored, as the unsigned count would otherwise wrap and the allocation
    // would look mapped.
    if (allocation->map_count > 0)
        --allocation->map_count;
}

VkResult flush_allocation(Allocator allocator, Allocation allocation, VkDeviceSize offset, VkDeviceSize size) {
    return sync_range(allocator, allocation, offset, size, true);
}

VkResult invalidate_allocation(Allocator allocator, Allocation allocation, VkDeviceSize offset, VkDeviceSize size) {
    return sync_range(allocator, allocation, offset, size, false);
}

AllocationInfo allocation_info(Allocation allocation) {
    AllocationInfo info;
    if (!allocation)
        return info;
    info.memory = allocation->block->memory;
    info.offset = allocation->offset;
    info.size = allocation->size;
    info.memory_type = allocation->block->memory_type;
    info.mapped = allocation->map_count > 0 ? allocation->block->mapped + allocation->offset : nullptr;
    return info;
}

MemoryStats memory_stats(Allocator allocator) {
    MemoryStats stats;
    if (!allocator)
        return stats;
    for (const auto& list : allocator->blocks)
        for (const auto& block : list) {
            ++stats.memory_objects;
            // Dedicated memory appears in memory_objects and dedicated but not in the byte totals,
            // so used_bytes against block_bytes shows how full the shared blocks are.
            if (block->dedicated) {
                ++stats.dedicated;
                continue;
            }
            ++stats.blocks;
            stats.block_bytes += block->space.size();
            stats.used_bytes += block->space.used_bytes();
        }
    stats.allocations = allocator->allocations;
    return stats;
}

} // namespace vh::render
