/*
 * Drives the frames of one window, alternating between two sets of command pool, fence and
 * semaphore so that the CPU can record one frame while the GPU works on the other. begin_frame
 * waits for its set to be free, acquires a swapchain image and opens a rendering pass with colour
 * and depth cleared. The caller records its draws, and end_frame closes the pass, submits and
 * presents, and writes a PPM screenshot if one was requested. Each begin_frame that returns true
 * must be followed by end_frame, because the fence it resets is signalled again only by that
 * submit. Changes of window size are handled at the start of a frame, where the swapchain and all
 * that depends on it are rebuilt.
 */
#include "render/renderer.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <stdexcept>

#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>

#include "render/check.h"
#include "render/context.h"

namespace vh::render {

// Any format not listed counts as 4 bytes. Both the size of the screenshot buffer and the step
// through it in encode_ppm come from here, so a swapchain format of another size needs its own
// case.
uint32_t texel_size(VkFormat format) {
    switch (format) {
    case VK_FORMAT_R16G16B16A16_UNORM:
    case VK_FORMAT_R16G16B16A16_SFLOAT: return 8;
    case VK_FORMAT_R32G32B32A32_SFLOAT: return 16;
    case VK_FORMAT_R5G6B5_UNORM_PACK16:
    case VK_FORMAT_B5G6R5_UNORM_PACK16:
    case VK_FORMAT_A1R5G5B5_UNORM_PACK16: return 2;
    default: return 4;
    }
}

bool is_bgra(VkFormat format) {
    return format == VK_FORMAT_B8G8R8A8_UNORM || format == VK_FORMAT_B8G8R8A8_SRGB;
}

// Expects rows packed without gaps and writes three bytes per pixel, dropping the fourth channel.
// A 2x1 image has the 11-byte header "P6\n2 1\n255\n" and 6 bytes of pixels, 17 in all. A BGRA
// texel 10, 20, 30, 255 is written as 30, 20, 10.
std::string encode_ppm(const uint8_t* texels, uint32_t width, uint32_t height, VkFormat format) {
    std::string header = "P6\n" + std::to_string(width) + " " + std::to_string(height) + "\n255\n";
    const size_t pixels = static_cast<size_t>(width) * height;
    std::string out(header.size() + pixels * 3, '\0');
    std::memcpy(out.data(), header.data(), header.size());
    const uint32_t stride = texel_size(format);
    const bool bgra = is_bgra(format);
    auto* dst = reinterpret_cast<uint8_t*>(out.data() + header.size());
    for (size_t i = 0; i < pixels; ++i) {
        const uint8_t* t = texels + i * stride;
        dst[i * 3 + 0] = bgra ? t[2] : t[0];
        dst[i * 3 + 1] = t[1];
        dst[i * 3 + 2] = bgra ? t[0] : t[2];
    }
    return out;
}

namespace {
bool has_stencil(VkFormat format) {
    return format == VK_FORMAT_D32_SFLOAT_S8_UINT || format == VK_FORMAT_D24_UNORM_S8_UINT;
}
} // namespace

Renderer::Renderer(Context& context, GLFWwindow* window) : context_(context), window_(window) {
    try {
        int width = 0, height = 0;
        glfwGetFramebufferSize(window_, &width, &height);
        // The swapchain comes first: the present semaphores need its image count and the depth
        // image its extent.
        swapchain_ = std::make_unique<Swapchain>(
            context_, VkExtent2D{static_cast<uint32_t>(width), static_cast<uint32_t>(height)}, VK_NULL_HANDLE);
        std::printf("Present mode: %s\n",
                    swapchain_->present_mode() == VK_PRESENT_MODE_MAILBOX_KHR ? "mailbox" : "fifo (vsync)");
        create_present_semaphores();

        // The first format the device supports as a depth attachment wins, so the order is the
        // preference: 32-bit float without stencil first, 16-bit last.
        for (VkFormat format : {VK_FORMAT_D32_SFLOAT, VK_FORMAT_D32_SFLOAT_S8_UINT, VK_FORMAT_D24_UNORM_S8_UINT,
                                VK_FORMAT_D16_UNORM}) {
            VkFormatProperties props{};
            vkGetPhysicalDeviceFormatProperties(context_.physical_device(), format, &props);
            if (props.optimalTilingFeatures & VK_FORMAT_FEATURE_DEPTH_STENCIL_ATTACHMENT_BIT) {
                depth_format_ = format;
                break;
            }
        }
        if (depth_format_ == VK_FORMAT_UNDEFINED)
            throw std::runtime_error("No supported depth buffer format.");
        create_depth();

        VkDevice device = context_.device();
        for (Frame& f : frames_) {
            VkCommandPoolCreateInfo pool{};
            pool.sType = VK_STRUCTURE_TYPE_COMMAND_POOL_CREATE_INFO;
            // The pool does not allow its command buffers to be reset one by one, so begin_frame
            // resets the pool as a whole.
            pool.flags = VK_COMMAND_POOL_CREATE_TRANSIENT_BIT;
            pool.queueFamilyIndex = context_.queue_family();
            VH_CHECK(vkCreateCommandPool(device, &pool, nullptr, &f.pool));
            VkCommandBufferAllocateInfo alloc{};
            alloc.sType = VK_STRUCTURE_TYPE_COMMAND_BUFFER_ALLOCATE_INFO;
            alloc.commandPool = f.pool;
            alloc.level = VK_COMMAND_BUFFER_LEVEL_PRIMARY;
            alloc.commandBufferCount = 1;
            VH_CHECK(vkAllocateCommandBuffers(device, &alloc, &f.cmd));
            VkFenceCreateInfo fence{};
            fence.sType = VK_STRUCTURE_TYPE_FENCE_CREATE_INFO;
            // Created signalled because the first begin_frame waits on it before anything has been
            // submitted; otherwise that wait would never end.
            fence.flags = VK_FENCE_CREATE_SIGNALED_BIT;
            VH_CHECK(vkCreateFence(device, &fence, nullptr, &f.in_flight));
            VkSemaphoreCreateInfo sem{};
            sem.sType = VK_STRUCTURE_TYPE_SEMAPHORE_CREATE_INFO;
            VH_CHECK(vkCreateSemaphore(device, &sem, nullptr, &f.image_available));
        }
    } catch (...) {
        // The destructor does not run when the constructor throws. destroy checks each handle, so
        // it copes with whatever had been made by then.
        destroy();
        throw;
    }
}

Renderer::~Renderer() { destroy(); }

void Renderer::destroy() {
    VkDevice device = context_.device();
    // The GPU may still be using any of these objects, and Vulkan forbids destroying them until it
    // has finished.
    vkDeviceWaitIdle(device);
    for (Frame& f : frames_) {
        if (f.image_available)
            vkDestroySemaphore(device, f.image_available, nullptr);
        if (f.in_flight)
            vkDestroyFence(device, f.in_flight, nullptr);
        // Destroying the pool also frees the command buffer allocated from it.
        if (f.pool)
            vkDestroyCommandPool(device, f.pool, nullptr);
        f = Frame{};
    }
    destroy_present_semaphores();
    destroy_depth();
    // A buffer is still here only if end_frame was left early, after the copy was recorded but
    // before the file was saved.
    if (screenshot_buffer_)
        destroy_buffer(context_.allocator(), screenshot_buffer_, screenshot_alloc_);
    screenshot_buffer_ = VK_NULL_HANDLE;
    screenshot_alloc_ = nullptr;
    swapchain_.reset();
}

void Renderer::create_present_semaphores() {
    // There is one semaphore per swapchain image, not per frame, because the fence tells nothing
    // about when presentation has finished waiting on it. Once the same image has been acquired
    // again, its semaphore is free for reuse. The null fill lets destroy_present_semaphores skip
    // entries that were never created.
    present_semaphores_.resize(swapchain_->image_count(), VK_NULL_HANDLE);
    for (VkSemaphore& s : present_semaphores_) {
        VkSemaphoreCreateInfo sem{};
        sem.sType = VK_STRUCTURE_TYPE_SEMAPHORE_CREATE_INFO;
        VH_CHECK(vkCreateSemaphore(context_.device(), &sem, nullptr, &s));
    }
}

void Renderer::destroy_present_semaphores() {
    for (VkSemaphore s : present_semaphores_)
        if (s)
            vkDestroySemaphore(context_.device(), s, nullptr);
    present_semaphores_.clear();
}

// One depth image serves both frames in flight. That works because its contents are not kept from
// frame to frame and the barrier in begin_frame makes each frame's depth tests wait for those of
// the frame before.
void Renderer::create_depth() {
    const VkExtent2D extent = swapchain_->extent();
    VkImageCreateInfo image{};
    image.sType = VK_STRUCTURE_TYPE_IMAGE_CREATE_INFO;
    image.imageType = VK_IMAGE_TYPE_2D;
    image.format = depth_format_;
    image.extent = {extent.width, extent.height, 1};
    image.mipLevels = 1;
    image.arrayLayers = 1;
    image.samples = VK_SAMPLE_COUNT_1_BIT;
    image.tiling = VK_IMAGE_TILING_OPTIMAL;
    image.usage = VK_IMAGE_USAGE_DEPTH_STENCIL_ATTACHMENT_BIT;
    image.sharingMode = VK_SHARING_MODE_EXCLUSIVE;
    image.initialLayout = VK_IMAGE_LAYOUT_UNDEFINED;
    AllocationCreateInfo alloc;
    alloc.flags = AllocationDedicated;
    VH_CHECK(create_image(context_.allocator(), &image, &alloc, &depth_image_, &depth_alloc_, nullptr));

    VkImageViewCreateInfo view{};
    view.sType = VK_STRUCTURE_TYPE_IMAGE_VIEW_CREATE_INFO;
    view.image = depth_image_;
    view.viewType = VK_IMAGE_VIEW_TYPE_2D;
    view.format = depth_format_;
    // Depth only, also for formats with stencil: nothing uses the stencil.
    view.subresourceRange = {VK_IMAGE_ASPECT_DEPTH_BIT, 0, 1, 0, 1};
    VH_CHECK(vkCreateImageView(context_.device(), &view, nullptr, &depth_view_));
}

void Renderer::destroy_depth() {
    // The view refers to the image, so it goes first. The handles are nulled below so that a
    // second call does nothing, for instance when a rebuild fails halfway and destroy follows.
    if (depth_view_)
        vkDestroyImageView(context_.device(), depth_view_, nullptr);
    if (depth_image_)
        destroy_image(context_.allocator(), depth_image_, depth_alloc_);
    depth_view_ = VK_NULL_HANDLE;
    depth_image_ = VK_NULL_HANDLE;
    depth_alloc_ = nullptr;
}

void Renderer::recreate_swapchain() {
    int width = 0, height = 0;
    glfwGetFramebufferSize(window_, &width, &height);
    // A minimised window has a framebuffer of size 0, for which no swapchain can be made. The old
    // one is kept, and resize_needed_ is left as it was.
    if (width == 0 || height == 0)
        return;
    // Frames still in flight may use the depth image and the semaphores destroyed next.
    vkDeviceWaitIdle(context_.device());
    destroy_present_semaphores();
    destroy_depth();
    // The old swapchain is passed in as the one being replaced, so it must live until the new one
    // exists. The assignment below then destroys it.
    auto fresh = std::make_unique<Swapchain>(
        context_, VkExtent2D{static_cast<uint32_t>(width), static_cast<uint32_t>(height)}, swapchain_->handle());
    swapchain_ = std::move(fresh);
    create_present_semaphores();
    create_depth();
    resize_needed_ = false;
    ++generation_;
    // Called last, so that the listener finds the new swapchain, semaphores and depth image all in
    // place.
    if (on_swapchain_recreated)
        on_swapchain_recreated(*swapchain_);
}

// When this returns false no frame is open and `out` is untouched: the caller must skip its
// drawing and end_frame and try again later.
bool Renderer::begin_frame(FrameInfo& out, float red, float green, float blue, float alpha) {
    int width = 0, height = 0;
    glfwGetFramebufferSize(window_, &width, &height);
    if (width == 0 || height == 0)
        return false;
    // The sizes are compared as well because not every platform reports a resize through the
    // results of acquire and present.
    const VkExtent2D current = swapchain_->extent();
    if (resize_needed_ || static_cast<uint32_t>(width) != current.width ||
        static_cast<uint32_t>(height) != current.height)
        recreate_swapchain();

    VkDevice device = context_.device();
    Frame& f = frames_[frame_];
    // Once the fence is signalled the GPU has finished with this set's command buffer and
    // semaphore, so both can be used again. The wait must come before the acquire, which hands the
    // semaphore over to be signalled anew.
    VH_CHECK(vkWaitForFences(device, 1, &f.in_flight, VK_TRUE, UINT64_MAX));

    const VkResult acquired = vkAcquireNextImageKHR(device, swapchain_->handle(), UINT64_MAX, f.image_available,
                                                    VK_NULL_HANDLE, &image_index_);
    if (acquired == VK_ERROR_OUT_OF_DATE_KHR) {
        // The fence stays signalled, so the next attempt does not wait for ever.
        recreate_swapchain();
        return false;
    }
    // A suboptimal result still delivers an image and signals the semaphore, so the frame goes
    // ahead and the swapchain is rebuilt at the next begin_frame.
    if (acquired != VK_SUCCESS && acquired != VK_SUBOPTIMAL_KHR)
        check_failed(acquired, "acquired", __FILE__, __LINE__);
    resize_needed_ = acquired == VK_SUBOPTIMAL_KHR;

    // Reset only now that an image is in hand and a submit will follow. Done before the acquire,
    // an early return would leave the fence unsignalled and the next wait on it would hang.
    VH_CHECK(vkResetFences(device, 1, &f.in_flight));
    VH_CHECK(vkResetCommandPool(device, f.pool, 0));
    VkCommandBufferBeginInfo begin{};
    begin.sType = VK_STRUCTURE_TYPE_COMMAND_BUFFER_BEGIN_INFO;
    begin.flags = VK_COMMAND_BUFFER_USAGE_ONE_TIME_SUBMIT_BIT;
    VH_CHECK(vkBeginCommandBuffer(f.cmd, &begin));

    // The barrier starts from the colour output stage, the same stage at which the submit waits
    // for image_available, so the layout change cannot happen before the image is really free.
    const VkImage image = swapchain_->image(image_index_);
    // The previous contents are discarded.
    image_barrier(f.cmd, image, VK_IMAGE_LAYOUT_UNDEFINED, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL,
                  VK_PIPELINE_STAGE_2_COLOR_ATTACHMENT_OUTPUT_BIT, 0, VK_PIPELINE_STAGE_2_COLOR_ATTACHMENT_OUTPUT_BIT,
                  VK_ACCESS_2_COLOR_ATTACHMENT_WRITE_BIT, VK_IMAGE_ASPECT_COLOR_BIT);
    // Both test stages can read and write depth. Naming them on both sides of the barrier, with
    // the earlier writes, keeps this frame's clear from overlapping the depth writes of the
    // previous frame.
    const VkPipelineStageFlags2 tests =
        VK_PIPELINE_STAGE_2_EARLY_FRAGMENT_TESTS_BIT | VK_PIPELINE_STAGE_2_LATE_FRAGMENT_TESTS_BIT;
    image_barrier(f.cmd, depth_image_, VK_IMAGE_LAYOUT_UNDEFINED, VK_IMAGE_LAYOUT_DEPTH_ATTACHMENT_OPTIMAL, tests,
                  VK_ACCESS_2_DEPTH_STENCIL_ATTACHMENT_WRITE_BIT, tests,
                  VK_ACCESS_2_DEPTH_STENCIL_ATTACHMENT_READ_BIT | VK_ACCESS_2_DEPTH_STENCIL_ATTACHMENT_WRITE_BIT,
                  has_stencil(depth_format_) ? VK_IMAGE_ASPECT_DEPTH_BIT | VK_IMAGE_ASPECT_STENCIL_BIT
                                             : VK_IMAGE_ASPECT_DEPTH_BIT);

    const VkExtent2D extent = swapchain_->extent();
    VkRenderingAttachmentInfo colour{};
    colour.sType = VK_STRUCTURE_TYPE_RENDERING_ATTACHMENT_INFO;
    colour.imageView = swapchain_->view(image_index_);
    colour.imageLayout = VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL;
    colour.loadOp = VK_ATTACHMENT_LOAD_OP_CLEAR;
    colour.storeOp = VK_ATTACHMENT_STORE_OP_STORE;
    colour.clearValue.color = {{red, green, blue, alpha}};
    VkRenderingAttachmentInfo depth{};
    depth.sType = VK_STRUCTURE_TYPE_RENDERING_ATTACHMENT_INFO;
    depth.imageView = depth_view_;
    depth.imageLayout = VK_IMAGE_LAYOUT_DEPTH_ATTACHMENT_OPTIMAL;
    depth.loadOp = VK_ATTACHMENT_LOAD_OP_CLEAR;
    // Nothing reads the depth after the pass, so it need not be stored.
    depth.storeOp = VK_ATTACHMENT_STORE_OP_DONT_CARE;
    // 1.0 is the far end of the viewport's depth range, so anything nearer passes a "less" test
    // against it.
    depth.clearValue.depthStencil = {1.0f, 0};
    VkRenderingInfo rendering{};
    rendering.sType = VK_STRUCTURE_TYPE_RENDERING_INFO;
    rendering.renderArea = {{0, 0}, extent};
    rendering.layerCount = 1;
    rendering.colorAttachmentCount = 1;
    rendering.pColorAttachments = &colour;
    rendering.pDepthAttachment = &depth;
    vkCmdBeginRendering(f.cmd, &rendering);
    rendering_ = true;

    // Pipelines with dynamic viewport and scissor take them from here. They belong to the command
    // buffer, not the pipeline, so they are set again each frame and follow a resize without new
    // pipelines.
    VkViewport viewport{0.0f, 0.0f, static_cast<float>(extent.width), static_cast<float>(extent.height), 0.0f, 1.0f};
    vkCmdSetViewport(f.cmd, 0, 1, &viewport);
    VkRect2D scissor{{0, 0}, extent};
    vkCmdSetScissor(f.cmd, 0, 1, &scissor);

    out.cmd = f.cmd;
    out.frame = frame_;
    out.extent = extent;
    return true;
}

// May be called by the caller, to record commands that are not allowed inside a pass, and is
// called again by end_frame, where the flag turns the second call into nothing.
void Renderer::end_rendering() {
    if (!rendering_)
        return;
    vkCmdEndRendering(frames_[frame_].cmd);
    rendering_ = false;
}

// Must run after end_rendering, as a copy is not allowed inside a pass. It leaves the image in the
// transfer source layout, from which end_frame's barrier to the present layout then starts.
void Renderer::record_screenshot_copy(VkCommandBuffer cmd) {
    const VkExtent2D extent = swapchain_->extent();
    const VkImage image = swapchain_->image(image_index_);
    image_barrier(cmd, image, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL,
                  VK_PIPELINE_STAGE_2_COLOR_ATTACHMENT_OUTPUT_BIT, VK_ACCESS_2_COLOR_ATTACHMENT_WRITE_BIT,
                  VK_PIPELINE_STAGE_2_COPY_BIT, VK_ACCESS_2_TRANSFER_READ_BIT, VK_IMAGE_ASPECT_COLOR_BIT);

    VkBufferCreateInfo buffer{};
    buffer.sType = VK_STRUCTURE_TYPE_BUFFER_CREATE_INFO;
    // Sized by the format's texel, not a fixed 4 bytes, so no format overruns it.
    buffer.size = static_cast<VkDeviceSize>(extent.width) * extent.height * texel_size(swapchain_->format());
    buffer.usage = VK_BUFFER_USAGE_TRANSFER_DST_BIT;
    buffer.sharingMode = VK_SHARING_MODE_EXCLUSIVE;
    AllocationCreateInfo alloc;
    alloc.flags = AllocationHostRandom;
    VH_CHECK(create_buffer(context_.allocator(), &buffer, &alloc, &screenshot_buffer_, &screenshot_alloc_, nullptr));
    // Kept beside the buffer so that save_screenshot reads the texels with the size and format
    // they were copied with.
    screenshot_extent_ = extent;
    screenshot_format_ = swapchain_->format();

    // Row length and image height stay 0, which means tightly packed rows, as encode_ppm expects.
    VkBufferImageCopy region{};
    region.imageSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1};
    region.imageExtent = {extent.width, extent.height, 1};
    vkCmdCopyImageToBuffer(cmd, image, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, screenshot_buffer_, 1, &region);
    // The fence wait alone does not make device writes visible to the host.
    buffer_barrier(cmd, screenshot_buffer_, VK_PIPELINE_STAGE_2_COPY_BIT, VK_ACCESS_2_TRANSFER_WRITE_BIT,
                   VK_PIPELINE_STAGE_2_HOST_BIT, VK_ACCESS_2_HOST_READ_BIT);
}

void Renderer::end_frame() {
    Frame& f = frames_[frame_];
    end_rendering();

    // If the current swapchain cannot be copied from, the request is not dropped but stays pending
    // for a later frame.
    const bool copy = screenshot_.has_value() && swapchain_->can_copy();
    if (copy)
        record_screenshot_copy(f.cmd);
    const VkImage image = swapchain_->image(image_index_);
    // The old layout must be the one the image is really in, and that depends on whether the copy
    // ran. Nothing in this command buffer comes after the barrier, so its destination is empty:
    // the semaphore signalled by the submit orders the present behind it.
    if (copy)
        image_barrier(f.cmd, image, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, VK_IMAGE_LAYOUT_PRESENT_SRC_KHR,
                      VK_PIPELINE_STAGE_2_COPY_BIT, VK_ACCESS_2_TRANSFER_READ_BIT, VK_PIPELINE_STAGE_2_NONE, 0,
                      VK_IMAGE_ASPECT_COLOR_BIT);
    else
        image_barrier(f.cmd, image, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL, VK_IMAGE_LAYOUT_PRESENT_SRC_KHR,
                      VK_PIPELINE_STAGE_2_COLOR_ATTACHMENT_OUTPUT_BIT, VK_ACCESS_2_COLOR_ATTACHMENT_WRITE_BIT,
                      VK_PIPELINE_STAGE_2_NONE, 0, VK_IMAGE_ASPECT_COLOR_BIT);
    VH_CHECK(vkEndCommandBuffer(f.cmd));

    VkSemaphoreSubmitInfo wait{};
    wait.sType = VK_STRUCTURE_TYPE_SEMAPHORE_SUBMIT_INFO;
    wait.semaphore = f.image_available;
    // Only colour output waits for the image; vertex work may start earlier.
    wait.stageMask = VK_PIPELINE_STAGE_2_COLOR_ATTACHMENT_OUTPUT_BIT;
    VkCommandBufferSubmitInfo command{};
    command.sType = VK_STRUCTURE_TYPE_COMMAND_BUFFER_SUBMIT_INFO;
    command.commandBuffer = f.cmd;
    VkSemaphoreSubmitInfo signal{};
    signal.sType = VK_STRUCTURE_TYPE_SEMAPHORE_SUBMIT_INFO;
    // Picked by image, not by frame, and the same one the present below waits on.
    signal.semaphore = present_semaphores_[image_index_];
    // Covers all commands so that the signal also waits for the last layout change, whose own
    // destination stage is none.
    signal.stageMask = VK_PIPELINE_STAGE_2_ALL_COMMANDS_BIT;
    VkSubmitInfo2 submit{};
    submit.sType = VK_STRUCTURE_TYPE_SUBMIT_INFO_2;
    submit.waitSemaphoreInfoCount = 1;
    submit.pWaitSemaphoreInfos = &wait;
    submit.commandBufferInfoCount = 1;
    submit.pCommandBufferInfos = &command;
    submit.signalSemaphoreInfoCount = 1;
    submit.pSignalSemaphoreInfos = &signal;
    // The fence is signalled when this command buffer has finished, which is what begin_frame
    // waits for the next time this set comes round.
    VH_CHECK(vkQueueSubmit2(context_.queue(), 1, &submit, f.in_flight));

    VkSwapchainKHR swapchain = swapchain_->handle();
    VkPresentInfoKHR present{};
    present.sType = VK_STRUCTURE_TYPE_PRESENT_INFO_KHR;
    present.waitSemaphoreCount = 1;
    present.pWaitSemaphores = &present_semaphores_[image_index_];
    present.swapchainCount = 1;
    present.pSwapchains = &swapchain;
    present.pImageIndices = &image_index_;
    const VkResult presented = vkQueuePresentKHR(context_.queue(), &present);
    if (presented == VK_SUBOPTIMAL_KHR || presented == VK_ERROR_OUT_OF_DATE_KHR)
        resize_needed_ = true; // re-created at the next begin_frame
    else if (presented != VK_SUCCESS)
        check_failed(presented, "presented", __FILE__, __LINE__);

    // The copy exists only once the GPU has run this frame, so a screenshot stalls the CPU here
    // until then. The fence stays signalled, so the next begin_frame with this set passes straight
    // through.
    if (copy) {
        VH_CHECK(vkWaitForFences(context_.device(), 1, &f.in_flight, VK_TRUE, UINT64_MAX));
        save_screenshot();
    }
    // Switches between sets 0 and 1. A begin_frame that returned false never gets here, so the
    // next attempt uses the same set.
    frame_ ^= 1u;
}

void Renderer::request_screenshot(std::filesystem::path path) {
    if (!swapchain_->can_copy()) {
        std::fprintf(stderr, "Screenshots aren't supported by this window's swapchain.\n");
        return;
    }
    // Only the path is noted; the copy is made by the next end_frame that can. A second request
    // before then replaces the first.
    screenshot_ = std::move(path);
}

void Renderer::save_screenshot() {
    void* mapped = nullptr;
    VH_CHECK(map_memory(context_.allocator(), screenshot_alloc_, &mapped));
    // On memory that is not host-coherent the CPU could otherwise read stale cache contents, so
    // this has to come before the first read.
    VH_CHECK(invalidate_allocation(context_.allocator(), screenshot_alloc_, 0, VK_WHOLE_SIZE));
    {
        const std::string file = encode_ppm(static_cast<const uint8_t*>(mapped), screenshot_extent_.width,
                                            screenshot_extent_.height, screenshot_format_);
        std::ofstream out(*screenshot_, std::ios::binary | std::ios::trunc);
        out.write(file.data(), static_cast<std::streamsize>(file.size()));
        // Closing flushes what is still buffered, so the test below also catches an error in the
        // last write, such as a full disk. A file that could not be opened fails the same test.
        out.close();
        // A file that could not be written is not reported as saved.
        if (out)
            std::printf("Saved screenshot %s\n", screenshot_->string().c_str());
        else
            std::fprintf(stderr, "Could not write screenshot %s\n", screenshot_->string().c_str());
    }
    unmap_memory(context_.allocator(), screenshot_alloc_);
    destroy_buffer(context_.allocator(), screenshot_buffer_, screenshot_alloc_);
    screenshot_buffer_ = VK_NULL_HANDLE;
    screenshot_alloc_ = nullptr;
    // Cleared after a failed write too, so the same screenshot is not tried again every frame.
    screenshot_.reset();
}

} // namespace vh::render
