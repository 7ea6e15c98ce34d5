// The memory module on a real device: mapped uploads reach the GPU, read-back
// buffers see what it wrote, mappings are counted.

#include "window_fixture.h"

#include "render/memory.h"

#include <cstring>
#include <numeric>

namespace vh::render {
namespace {

// Runs the allocator against a real Vulkan device, with the context and renderer taken from the
// base fixture. Tests create buffers with make(), write or read them through mappings, and use
// submit_copy() to have the GPU move bytes between two of them. Host writes are flushed before the
// copy is submitted, and the target is invalidated after it and before it is compared. Handles are
// plain values without an owner, so each test destroys what it created.
class MemoryWindow : public test::WindowTest {
protected:
    // Copying this struct copies handles only, so a buffer and its allocation must be passed to
    // destroy_buffer() exactly once.
    struct Buffer {
        VkBuffer buffer = VK_NULL_HANDLE;
        Allocation allocation = nullptr;
        AllocationInfo info;
    };
    // The flags alone decide how the memory can be used: info.mapped is set only if
    // AllocationMapped was among them.
    Buffer make(VkDeviceSize size, VkBufferUsageFlags usage, uint32_t flags) {
        VkBufferCreateInfo ci{};
        ci.sType = VK_STRUCTURE_TYPE_BUFFER_CREATE_INFO;
        ci.size = size;
        ci.usage = usage;
        ci.sharingMode = VK_SHARING_MODE_EXCLUSIVE;
        AllocationCreateInfo alloc;
        alloc.flags = flags;
        Buffer b;
        VH_CHECK(create_buffer(context_->allocator(), &ci, &alloc, &b.buffer, &b.allocation, &b.info));
        return b;
    }
    // Blocks until the GPU has finished, so the caller can go on to read the target or destroy
    // both buffers. Both must hold at least size bytes and carry the matching transfer usage. The
    // pool is made anew for each call, which is slow but leaves no state between tests.
    void submit_copy(VkBuffer from, VkBuffer to, VkDeviceSize size) {
        VkCommandPoolCreateInfo pool_ci{};
        pool_ci.sType = VK_STRUCTURE_TYPE_COMMAND_POOL_CREATE_INFO;
        pool_ci.queueFamilyIndex = context_->queue_family();
        VkCommandPool pool = VK_NULL_HANDLE;
        VH_CHECK(vkCreateCommandPool(context_->device(), &pool_ci, nullptr, &pool));
        VkCommandBufferAllocateInfo alloc{};
        alloc.sType = VK_STRUCTURE_TYPE_COMMAND_BUFFER_ALLOCATE_INFO;
        alloc.commandPool = pool;
        alloc.level = VK_COMMAND_BUFFER_LEVEL_PRIMARY;
        alloc.commandBufferCount = 1;
        VkCommandBuffer cmd = VK_NULL_HANDLE;
        VH_CHECK(vkAllocateCommandBuffers(context_->device(), &alloc, &cmd));
        VkCommandBufferBeginInfo begin{};
        begin.sType = VK_STRUCTURE_TYPE_COMMAND_BUFFER_BEGIN_INFO;
        VH_CHECK(vkBeginCommandBuffer(cmd, &begin));
        VkBufferCopy region{0, 0, size};
        vkCmdCopyBuffer(cmd, from, to, 1, &region);
        VH_CHECK(vkEndCommandBuffer(cmd));
        VkSubmitInfo submit{};
        submit.sType = VK_STRUCTURE_TYPE_SUBMIT_INFO;
        submit.commandBufferCount = 1;
        submit.pCommandBuffers = &cmd;
        VH_CHECK(vkQueueSubmit(context_->queue(), 1, &submit, VK_NULL_HANDLE));
        // No fence is passed to the submit, so this wait is what marks the end of the copy. It has
        // to come before the pool is destroyed, because that also frees the command buffer, which
        // must not be pending then.
        vkQueueWaitIdle(context_->queue());
        vkDestroyCommandPool(context_->device(), pool, nullptr);
    }
};

TEST_F(MemoryWindow, AnUploadWrittenThroughTheMappingReadsBackUnchanged) {
    constexpr VkDeviceSize Size = 1000; // not a multiple of any atom size
    Buffer up = make(Size, VK_BUFFER_USAGE_TRANSFER_SRC_BIT, AllocationHostSequentialWrite | AllocationMapped);
    Buffer down = make(Size, VK_BUFFER_USAGE_TRANSFER_DST_BIT, AllocationHostRandom);
    // An assertion that stops the test, as the memcpy below writes through this pointer.
    ASSERT_NE(up.info.mapped, nullptr);
    EXPECT_EQ(down.info.mapped, nullptr) << "mapped only when asked";
    // The allocation may be larger than the buffer, since the driver can ask for more than the
    // size given.
    EXPECT_GE(up.info.size, Size);

    std::vector<uint8_t> pattern(Size);
    // The bytes count up from 7 and wrap after 255, so index 249 holds 0. Neighbouring bytes
    // differ, which exposes data shifted by a few bytes.
    std::iota(pattern.begin(), pattern.end(), uint8_t{7});
    std::memcpy(up.info.mapped, pattern.data(), Size);
    // On memory that is not host coherent the GPU might not see the written bytes without this
    // flush, so it comes before the submit.
    VH_CHECK(flush_allocation(context_->allocator(), up.allocation, 0, Size));
    submit_copy(up.buffer, down.buffer, Size);

    void* mapped = nullptr;
    VH_CHECK(map_memory(context_->allocator(), down.allocation, &mapped));
    // Needs the mapping made just above, and must come before the compare, or the host could read
    // stale cached bytes on memory that is not coherent.
    VH_CHECK(invalidate_allocation(context_->allocator(), down.allocation, 0, VK_WHOLE_SIZE));
    EXPECT_EQ(std::memcmp(mapped, pattern.data(), Size), 0);
    unmap_memory(context_->allocator(), down.allocation);

    destroy_buffer(context_->allocator(), up.buffer, up.allocation);
    destroy_buffer(context_->allocator(), down.buffer, down.allocation);
}

TEST_F(MemoryWindow, MappingsAreCountedAndAPersistentMappingKeepsItsPointer) {
    Buffer b = make(256, VK_BUFFER_USAGE_VERTEX_BUFFER_BIT, AllocationHostSequentialWrite | AllocationMapped);
    void* again = nullptr;
    // The mapping from creation counts as one, so this call makes two and the unmap below brings
    // it back to one.
    VH_CHECK(map_memory(context_->allocator(), b.allocation, &again));
    EXPECT_EQ(again, b.info.mapped);
    unmap_memory(context_->allocator(), b.allocation);
    // Still mapped by its creation: the pointer stays usable.
    EXPECT_EQ(allocation_info(b.allocation).mapped, b.info.mapped);
    // Writes the last of the 256 bytes, so the mapping must still cover the whole buffer.
    static_cast<uint8_t*>(b.info.mapped)[255] = 1;

    Buffer plain = make(256, VK_BUFFER_USAGE_TRANSFER_DST_BIT, AllocationHostRandom);
    void* first = nullptr;
    void* second = nullptr;
    // Here the count starts at zero and goes 1, 2, 1, 0. The pointer must survive the first unmap
    // and be null only after the second.
    VH_CHECK(map_memory(context_->allocator(), plain.allocation, &first));
    VH_CHECK(map_memory(context_->allocator(), plain.allocation, &second));
    EXPECT_EQ(first, second);
    unmap_memory(context_->allocator(), plain.allocation);
    EXPECT_EQ(allocation_info(plain.allocation).mapped, first);
    unmap_memory(context_->allocator(), plain.allocation);
    EXPECT_EQ(allocation_info(plain.allocation).mapped, nullptr);

    // Destroying a still-mapped allocation unmaps it (validation would say otherwise).
    destroy_buffer(context_->allocator(), b.buffer, b.allocation);
    destroy_buffer(context_->allocator(), plain.buffer, plain.allocation);
}

TEST_F(MemoryWindow, DedicatedImageMemoryIsBoundAndFreed) {
    VkImageCreateInfo image{};
    image.sType = VK_STRUCTURE_TYPE_IMAGE_CREATE_INFO;
    image.imageType = VK_IMAGE_TYPE_2D;
    // Taken from the renderer so that the format is one it already uses for depth on this device.
    image.format = renderer_->depth_format();
    image.extent = {64, 32, 1};
    image.mipLevels = 1;
    image.arrayLayers = 1;
    image.samples = VK_SAMPLE_COUNT_1_BIT;
    image.tiling = VK_IMAGE_TILING_OPTIMAL;
    image.usage = VK_IMAGE_USAGE_DEPTH_STENCIL_ATTACHMENT_BIT;
    AllocationCreateInfo alloc;
    // Asks for a memory object of its own, although an image this small could share a block.
    alloc.flags = AllocationDedicated;
    VkImage handle = VK_NULL_HANDLE;
    Allocation allocation = nullptr;
    AllocationInfo info;
    VH_CHECK(create_image(context_->allocator(), &image, &alloc, &handle, &allocation, &info));
    EXPECT_NE(handle, VK_NULL_HANDLE);
    EXPECT_NE(info.memory, VK_NULL_HANDLE);
    // The driver decides the real size, so only a size above zero can be expected.
    EXPECT_GT(info.size, 0u);
    destroy_image(context_->allocator(), handle, allocation);
}

} // namespace
} // namespace vh::render
