#pragma once

// The client's frame: swapchain, two frames in flight, a depth image, one
// dynamic-rendering pass per frame that clears colour and depth, presentation,
// re-creation on resizes and screenshots as binary PPM.

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <volk.h>

#include "render/barrier.h"
#include "render/memory.h"
#include "render/swapchain.h"
#include "render/targets.h"

struct GLFWwindow;

namespace vh::render {

class Context;

struct Frame {
    VkCommandPool pool = VK_NULL_HANDLE;
    VkCommandBuffer cmd = VK_NULL_HANDLE;
    VkFence in_flight = VK_NULL_HANDLE;
    VkSemaphore image_available = VK_NULL_HANDLE;
};

// What begin_frame hands to the drawing code; per-frame buffers of other
// classes are picked by `frame` (0 or 1).
struct FrameInfo {
    VkCommandBuffer cmd = VK_NULL_HANDLE;
    uint32_t frame = 0;
    VkExtent2D extent{0, 0};
};

class Renderer {
public:
    Renderer(Context& context, GLFWwindow* window);
    ~Renderer();
    Renderer(const Renderer&) = delete;
    Renderer& operator=(const Renderer&) = delete;

    // False when this frame must be skipped: nothing recorded, nothing to end.
    bool begin_frame(FrameInfo& out, float red, float green, float blue, float alpha);
    void end_frame();
    // Saves the next presented frame; a later request replaces a pending one.
    void request_screenshot(std::filesystem::path path);

    const Swapchain& swapchain() const { return *swapchain_; }
    VkFormat depth_format() const { return depth_format_; }
    // What the scene's and the overlay's pipelines are built for.
    Targets targets() const { return {swapchain_->format(), depth_format_}; }

    // For an overlay drawn in a render pass of its own after the scene (the
    // Dear ImGui layer): the acquired image, ending the scene's pass early,
    // and a number that changes with every swapchain re-creation.
    uint32_t image_index() const { return image_index_; }
    void end_rendering();
    uint64_t swapchain_generation() const { return generation_; }

    // Called after every re-creation, once the new depth image exists.
    std::function<void(const Swapchain&)> on_swapchain_recreated;

private:
    void recreate_swapchain();
    void create_depth();
    void destroy_depth();
    void create_present_semaphores();
    void destroy_present_semaphores();
    void record_screenshot_copy(VkCommandBuffer cmd);
    void save_screenshot();
    void destroy();

    Context& context_;
    GLFWwindow* window_;
    std::unique_ptr<Swapchain> swapchain_;
    std::array<Frame, 2> frames_{};
    std::vector<VkSemaphore> present_semaphores_;
    uint32_t frame_ = 0;
    uint32_t image_index_ = 0;
    bool resize_needed_ = false;
    bool rendering_ = false;
    uint64_t generation_ = 0;
    VkFormat depth_format_ = VK_FORMAT_UNDEFINED;
    VkImage depth_image_ = VK_NULL_HANDLE;
    Allocation depth_alloc_ = nullptr;
    VkImageView depth_view_ = VK_NULL_HANDLE;
    std::optional<std::filesystem::path> screenshot_;
    VkBuffer screenshot_buffer_ = VK_NULL_HANDLE;
    Allocation screenshot_alloc_ = nullptr;
    VkExtent2D screenshot_extent_{0, 0};
    VkFormat screenshot_format_ = VK_FORMAT_UNDEFINED;
};

// --- Screenshot encoding as pure functions ---

// Bytes per texel of a swapchain format (4 for the usual 8-bit formats).
uint32_t texel_size(VkFormat format);
// True when the first three bytes of a texel are blue, green, red.
bool is_bgra(VkFormat format);
// "P6\n<width> <height>\n255\n" followed by the RGB bytes, rows from the top.
std::string encode_ppm(const uint8_t* texels, uint32_t width, uint32_t height, VkFormat format);

} // namespace vh::render
