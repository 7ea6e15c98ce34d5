#pragma once

// One VkSwapchainKHR for the window's surface with its images and a colour
// view per image. Immutable; the renderer replaces it on resizes.

#include <cstdint>
#include <span>
#include <vector>

#include <volk.h>

namespace vh::render {

class Context;

class Swapchain {
public:
    // wanted: the framebuffer size in pixels; old: the swapchain being replaced, or null.
    Swapchain(Context& context, VkExtent2D wanted, VkSwapchainKHR old);
    ~Swapchain();
    Swapchain(const Swapchain&) = delete;
    Swapchain& operator=(const Swapchain&) = delete;

    VkFormat format() const { return format_; }
    VkExtent2D extent() const { return extent_; }
    uint32_t min_image_count() const { return min_image_count_; }
    uint32_t image_count() const { return static_cast<uint32_t>(images_.size()); }
    bool can_copy() const { return can_copy_; }
    VkPresentModeKHR present_mode() const { return present_mode_; }
    VkSwapchainKHR handle() const { return swapchain_; }
    VkImage image(uint32_t index) const { return images_[index]; }
    VkImageView view(uint32_t index) const { return views_[index]; }

private:
    void destroy();

    VkDevice device_ = VK_NULL_HANDLE;
    VkSwapchainKHR swapchain_ = VK_NULL_HANDLE;
    VkFormat format_ = VK_FORMAT_UNDEFINED;
    VkExtent2D extent_{0, 0};
    uint32_t min_image_count_ = 2;
    bool can_copy_ = false;
    VkPresentModeKHR present_mode_ = VK_PRESENT_MODE_FIFO_KHR;
    std::vector<VkImage> images_;
    std::vector<VkImageView> views_;
};

// --- The swapchain's choices as pure functions ---

// B8G8R8A8_UNORM, then R8G8B8A8_UNORM, each with sRGB-nonlinear colour space;
// else the first offered entry.
VkSurfaceFormatKHR choose_surface_format(std::span<const VkSurfaceFormatKHR> offered);
VkExtent2D choose_extent(const VkSurfaceCapabilitiesKHR& caps, VkExtent2D wanted);
uint32_t choose_image_count(const VkSurfaceCapabilitiesKHR& caps);
VkPresentModeKHR choose_present_mode(std::span<const VkPresentModeKHR> offered);
VkCompositeAlphaFlagBitsKHR choose_composite_alpha(VkCompositeAlphaFlagsKHR supported);

} // namespace vh::render
