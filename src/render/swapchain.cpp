/*
 * Picks the surface settings and builds the swapchain together with one image view per image. The
 * choose functions work only on the values passed in, while the constructor queries the surface,
 * feeds the answers through them and creates the Vulkan objects. The chosen values are kept in
 * members, so they describe the swapchain that was really made. Construction failures and the
 * destructor share one cleanup path.
 */
#include "render/swapchain.h"

#include <algorithm>

#include "render/check.h"
#include "render/context.h"

namespace vh::render {

// If the surface offers RGBA before BGRA, both with the sRGB colour space, BGRA is still returned.
// Without a match the first offered pair is taken, so callers must read the resulting format
// instead of assuming one; an empty list gives the BGRA pair.
VkSurfaceFormatKHR choose_surface_format(std::span<const VkSurfaceFormatKHR> offered) {
    // Our wanted order decides, not the surface's; UNORM means no sRGB encoding on write.
    for (VkFormat wanted : {VK_FORMAT_B8G8R8A8_UNORM, VK_FORMAT_R8G8B8A8_UNORM})
        for (const VkSurfaceFormatKHR& f : offered)
            if (f.format == wanted && f.colorSpace == VK_COLOR_SPACE_SRGB_NONLINEAR_KHR)
                return f;
    if (!offered.empty())
        return offered.front();
    return VkSurfaceFormatKHR{VK_FORMAT_B8G8R8A8_UNORM, VK_COLOR_SPACE_SRGB_NONLINEAR_KHR};
}

namespace {
uint32_t clamp_side(uint32_t wanted, uint32_t lo, uint32_t hi) {
    if (wanted > hi)
        return hi;
    if (wanted < lo)
        return lo;
    return wanted;
}
} // namespace

// A current width of 0xFFFFFFFF is Vulkan's sign that the swapchain decides the size; only then
// does the wanted size count, each side clamped on its own. With limits 1 to 4096, a wanted 5000 x
// 300 becomes 4096 x 300. Otherwise the surface's size is returned unchanged.
VkExtent2D choose_extent(const VkSurfaceCapabilitiesKHR& caps, VkExtent2D wanted) {
    if (caps.currentExtent.width != 0xFFFFFFFFu)
        return caps.currentExtent;
    return VkExtent2D{clamp_side(wanted.width, caps.minImageExtent.width, caps.maxImageExtent.width),
                      clamp_side(wanted.height, caps.minImageExtent.height, caps.maxImageExtent.height)};
}

// One more than the minimum lowers the chance of waiting for the driver to release an image. A
// maximum of 0 means no limit: minimum 2 gives 3 with maximum 0, but 2 with maximum 2.
uint32_t choose_image_count(const VkSurfaceCapabilitiesKHR& caps) {
    uint32_t count = caps.minImageCount + 1;
    if (caps.maxImageCount != 0 && caps.maxImageCount < count)
        count = caps.maxImageCount;
    return count;
}

VkPresentModeKHR choose_present_mode(std::span<const VkPresentModeKHR> offered) {
    // Immediate mode would tear; FIFO is always there.
    if (std::find(offered.begin(), offered.end(), VK_PRESENT_MODE_MAILBOX_KHR) != offered.end())
        return VK_PRESENT_MODE_MAILBOX_KHR;
    return VK_PRESENT_MODE_FIFO_KHR;
}

// Takes the first supported mode in this order, opaque first, so that the image's alpha does not
// let the desktop show through where that can be had.
VkCompositeAlphaFlagBitsKHR choose_composite_alpha(VkCompositeAlphaFlagsKHR supported) {
    for (VkCompositeAlphaFlagBitsKHR bit :
         {VK_COMPOSITE_ALPHA_OPAQUE_BIT_KHR, VK_COMPOSITE_ALPHA_INHERIT_BIT_KHR,
          VK_COMPOSITE_ALPHA_PRE_MULTIPLIED_BIT_KHR, VK_COMPOSITE_ALPHA_POST_MULTIPLIED_BIT_KHR})
        if (supported & bit)
            return bit;
    return VK_COMPOSITE_ALPHA_OPAQUE_BIT_KHR;
}

Swapchain::Swapchain(Context& context, VkExtent2D wanted, VkSwapchainKHR old) : device_(context.device()) {
    VkPhysicalDevice gpu = context.physical_device();
    VkSurfaceKHR surface = context.surface();
    try {
        VkSurfaceCapabilitiesKHR caps{};
        VH_CHECK(vkGetPhysicalDeviceSurfaceCapabilitiesKHR(gpu, surface, &caps));

        uint32_t count = 0;
        VH_CHECK(vkGetPhysicalDeviceSurfaceFormatsKHR(gpu, surface, &count, nullptr));
        std::vector<VkSurfaceFormatKHR> formats(count);
        VH_CHECK(vkGetPhysicalDeviceSurfaceFormatsKHR(gpu, surface, &count, formats.data()));
        const VkSurfaceFormatKHR format = choose_surface_format(formats);
        format_ = format.format;

        extent_ = choose_extent(caps, wanted);
        min_image_count_ = choose_image_count(caps);
        // Copying out of swapchain images is optional for a surface; the result is remembered and
        // the usage flag below is requested only when supported.
        can_copy_ = (caps.supportedUsageFlags & VK_IMAGE_USAGE_TRANSFER_SRC_BIT) != 0;

        uint32_t mode_count = 0;
        VH_CHECK(vkGetPhysicalDeviceSurfacePresentModesKHR(gpu, surface, &mode_count, nullptr));
        std::vector<VkPresentModeKHR> modes(mode_count);
        VH_CHECK(vkGetPhysicalDeviceSurfacePresentModesKHR(gpu, surface, &mode_count, modes.data()));
        present_mode_ = choose_present_mode(modes);

        VkSwapchainCreateInfoKHR ci{};
        ci.sType = VK_STRUCTURE_TYPE_SWAPCHAIN_CREATE_INFO_KHR;
        ci.surface = surface;
        ci.minImageCount = min_image_count_;
        ci.imageFormat = format.format;
        ci.imageColorSpace = format.colorSpace;
        ci.imageExtent = extent_;
        ci.imageArrayLayers = 1;
        ci.imageUsage = VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT;
        if (can_copy_)
            ci.imageUsage |= VK_IMAGE_USAGE_TRANSFER_SRC_BIT;
        ci.imageSharingMode = VK_SHARING_MODE_EXCLUSIVE;
        // Keeping the current transform asks the presentation engine for no extra rotation.
        ci.preTransform = caps.currentTransform;
        ci.compositeAlpha = choose_composite_alpha(caps.supportedCompositeAlpha);
        ci.presentMode = present_mode_;
        ci.clipped = VK_TRUE;
        // Passing the old swapchain retires it but does not destroy it; that stays with its owner.
        ci.oldSwapchain = old;
        VH_CHECK(vkCreateSwapchainKHR(device_, &ci, nullptr, &swapchain_));

        // minImageCount is only a lower bound and the driver may create more images, so the real
        // number is asked for again.
        VH_CHECK(vkGetSwapchainImagesKHR(device_, swapchain_, &count, nullptr));
        images_.resize(count);
        VH_CHECK(vkGetSwapchainImagesKHR(device_, swapchain_, &count, images_.data()));

        for (VkImage image : images_) {
            VkImageViewCreateInfo vi{};
            vi.sType = VK_STRUCTURE_TYPE_IMAGE_VIEW_CREATE_INFO;
            vi.image = image;
            vi.viewType = VK_IMAGE_VIEW_TYPE_2D;
            vi.format = format_;
            vi.subresourceRange = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
            VkImageView view = VK_NULL_HANDLE;
            VH_CHECK(vkCreateImageView(device_, &vi, nullptr, &view));
            // Stored one by one in image order, so views_ and images_ share indices and a failure
            // midway leaves exactly the created views for destroy().
            views_.push_back(view);
        }
    } catch (...) {
        // A throwing constructor skips the destructor, so whatever exists so far is released here.
        destroy();
        throw;
    }
}

Swapchain::~Swapchain() { destroy(); }

// Views go before the swapchain that owns their images; the images themselves are never destroyed
// separately. Clearing the list and the handle makes a second call do nothing, and a partly built
// object is handled too.
void Swapchain::destroy() {
    for (VkImageView view : views_)
        vkDestroyImageView(device_, view, nullptr);
    views_.clear();
    if (swapchain_)
        vkDestroySwapchainKHR(device_, swapchain_, nullptr);
    swapchain_ = VK_NULL_HANDLE;
}

} // namespace vh::render
