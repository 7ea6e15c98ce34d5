// The swapchain's choices and the screenshot file encoding, without a GPU.

#include "render/renderer.h"
#include "render/swapchain.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vh::render {
namespace {

// Checks the functions that pick swapchain settings from what a surface offers, and the encoder
// that turns texels into a PPM file. They take plain values, so each case is a made-up offer or a
// few known bytes with the exact result expected. The two halves meet in the format: the one
// chosen for the swapchain decides the channel order and texel size the encoder works with.
constexpr VkColorSpaceKHR Srgb = VK_COLOR_SPACE_SRGB_NONLINEAR_KHR;
// Stands for a colour space that must not be picked just because the format beside it is a wanted
// one.
constexpr VkColorSpaceKHR Other = VK_COLOR_SPACE_DISPLAY_P3_NONLINEAR_EXT;

TEST(SurfaceFormat, WantedOrderDecidesThenFirstOffered) {
    struct Case {
        std::string name;
        std::vector<VkSurfaceFormatKHR> offered;
        VkSurfaceFormatKHR expected;
    };
    // A match needs both format and colour space. In the last case B8G8R8A8_UNORM comes with the
    // wrong space, so the first entry is returned just as offered, not a mix of the two.
    const std::vector<Case> cases = {
        {"B8G8R8A8 wins over an earlier R8G8B8A8",
         {{VK_FORMAT_R8G8B8A8_UNORM, Srgb}, {VK_FORMAT_B8G8R8A8_UNORM, Srgb}},
         {VK_FORMAT_B8G8R8A8_UNORM, Srgb}},
        {"R8G8B8A8 when B8G8R8A8 is missing",
         {{VK_FORMAT_B8G8R8A8_SRGB, Srgb}, {VK_FORMAT_R8G8B8A8_UNORM, Srgb}},
         {VK_FORMAT_R8G8B8A8_UNORM, Srgb}},
        {"only sRGB offered: first entry", {{VK_FORMAT_B8G8R8A8_SRGB, Srgb}}, {VK_FORMAT_B8G8R8A8_SRGB, Srgb}},
        {"right format, wrong colour space: first entry unchanged",
         {{VK_FORMAT_A2B10G10R10_UNORM_PACK32, Srgb}, {VK_FORMAT_B8G8R8A8_UNORM, Other}},
         {VK_FORMAT_A2B10G10R10_UNORM_PACK32, Srgb}},
    };
    for (const Case& c : cases) {
        const VkSurfaceFormatKHR f = choose_surface_format(c.offered);
        EXPECT_EQ(f.format, c.expected.format) << c.name;
        EXPECT_EQ(f.colorSpace, c.expected.colorSpace) << c.name;
    }
}

// Sets only the fields the choices below depend on and leaves the rest zero. A max_images of 0 is
// Vulkan's way of saying there is no upper limit.
VkSurfaceCapabilitiesKHR caps(uint32_t min_images, uint32_t max_images, VkExtent2D current, VkExtent2D lo,
                              VkExtent2D hi) {
    VkSurfaceCapabilitiesKHR c{};
    c.minImageCount = min_images;
    c.maxImageCount = max_images;
    c.currentExtent = current;
    c.minImageExtent = lo;
    c.maxImageExtent = hi;
    return c;
}

TEST(SwapchainExtent, FreeSurfacesClampFixedOnesDecide) {
    // Vulkan reports this value as the current extent when the swapchain may set the size itself.
    constexpr uint32_t Free = 0xFFFFFFFFu;
    struct Case {
        std::string name;
        VkSurfaceCapabilitiesKHR caps;
        VkExtent2D wanted;
        VkExtent2D expected;
    };
    // Width and height are clamped separately: {10, 900} with a minimum of 64 becomes {64, 900}.
    const std::vector<Case> cases = {
        {"free: wanted fits", caps(2, 0, {Free, Free}, {1, 1}, {4096, 4096}), {800, 600}, {800, 600}},
        {"free: above the maximum", caps(2, 0, {Free, Free}, {1, 1}, {1024, 512}), {1600, 900}, {1024, 512}},
        {"free: below the minimum", caps(2, 0, {Free, Free}, {64, 64}, {4096, 4096}), {10, 900}, {64, 900}},
        {"fixed: the surface's extent, whatever is wanted", caps(2, 0, {640, 480}, {1, 1}, {4096, 4096}),
         {800, 600}, {640, 480}},
    };
    for (const Case& c : cases) {
        const VkExtent2D e = choose_extent(c.caps, c.wanted);
        EXPECT_EQ(e.width, c.expected.width) << c.name;
        EXPECT_EQ(e.height, c.expected.height) << c.name;
    }
}

TEST(SwapchainImageCount, OneAboveTheMinimumWithinTheMaximum) {
    const VkExtent2D any{1, 1};
    // One above the minimum would be 3, but the maximum of 2 holds it back.
    EXPECT_EQ(choose_image_count(caps(2, 2, any, any, any)), 2u);
    // A maximum of 0 must not be used as a cap: 3 + 1 stays 4.
    EXPECT_EQ(choose_image_count(caps(3, 0, any, any, any)), 4u);
    EXPECT_EQ(choose_image_count(caps(2, 8, any, any, any)), 3u);
    EXPECT_EQ(choose_image_count(caps(1, 0, any, any, any)), 2u);
}

TEST(SwapchainPresentMode, MailboxElseFifoNeverImmediate) {
    using V = std::vector<VkPresentModeKHR>;
    // Mailbox wins although FIFO is listed first, so the offered order does not matter.
    EXPECT_EQ(choose_present_mode(V{VK_PRESENT_MODE_FIFO_KHR, VK_PRESENT_MODE_MAILBOX_KHR}), VK_PRESENT_MODE_MAILBOX_KHR);
    EXPECT_EQ(choose_present_mode(V{VK_PRESENT_MODE_IMMEDIATE_KHR, VK_PRESENT_MODE_FIFO_KHR}), VK_PRESENT_MODE_FIFO_KHR);
    // FIFO is returned even when the list lacks it, since Vulkan requires every surface to support
    // it.
    EXPECT_EQ(choose_present_mode(V{VK_PRESENT_MODE_IMMEDIATE_KHR}), VK_PRESENT_MODE_FIFO_KHR);
}

TEST(SwapchainCompositeAlpha, OpaqueFirstThenTheListedOrder) {
    EXPECT_EQ(choose_composite_alpha(VK_COMPOSITE_ALPHA_OPAQUE_BIT_KHR | VK_COMPOSITE_ALPHA_INHERIT_BIT_KHR),
              VK_COMPOSITE_ALPHA_OPAQUE_BIT_KHR);
    // Taking the lowest set bit would give post-multiplied here, so the choice follows its own
    // order.
    EXPECT_EQ(choose_composite_alpha(VK_COMPOSITE_ALPHA_POST_MULTIPLIED_BIT_KHR | VK_COMPOSITE_ALPHA_INHERIT_BIT_KHR),
              VK_COMPOSITE_ALPHA_INHERIT_BIT_KHR);
    EXPECT_EQ(choose_composite_alpha(VK_COMPOSITE_ALPHA_POST_MULTIPLIED_BIT_KHR |
                                     VK_COMPOSITE_ALPHA_PRE_MULTIPLIED_BIT_KHR),
              VK_COMPOSITE_ALPHA_PRE_MULTIPLIED_BIT_KHR);
    // With no bit set the result is still one valid flag, not 0.
    EXPECT_EQ(choose_composite_alpha(0), VK_COMPOSITE_ALPHA_OPAQUE_BIT_KHR);
}

TEST(ScreenshotEncoding, HeaderAndSizeOfAnEightHundredBySixHundredImage) {
    // Four bytes per texel go in and three come out: 480000 texels make 1440000 bytes, after a
    // header of 3 + 8 + 4 = 15.
    const std::vector<uint8_t> texels(800 * 600 * 4, 7);
    const std::string file = encode_ppm(texels.data(), 800, 600, VK_FORMAT_B8G8R8A8_UNORM);
    EXPECT_EQ(file.substr(0, 15), "P6\n800 600\n255\n");
    EXPECT_EQ(file.size(), 15u + 1440000u);
}

TEST(ScreenshotEncoding, ChannelOrderFollowsTheFormat) {
    struct Case {
        VkFormat format;
        std::vector<uint8_t> texel;
        std::string rgb;
    };
    // The strings are given their length because a zero byte would otherwise end them. Only the
    // B8G8R8A8 formats swap the first and third byte; the others, the packed one included, give
    // their first three bytes as they lie. The fourth is dropped.
    const std::vector<Case> cases = {
        // A red pixel as a B8G8R8A8 swapchain stores it.
        {VK_FORMAT_B8G8R8A8_UNORM, {0, 0, 255, 255}, std::string("\xff\x00\x00", 3)},
        {VK_FORMAT_B8G8R8A8_SRGB, {1, 2, 3, 4}, std::string("\x03\x02\x01", 3)},
        {VK_FORMAT_R8G8B8A8_UNORM, {1, 2, 3, 4}, std::string("\x01\x02\x03", 3)},
        {VK_FORMAT_A2B10G10R10_UNORM_PACK32, {1, 2, 3, 4}, std::string("\x01\x02\x03", 3)},
    };
    for (const Case& c : cases) {
        const std::string file = encode_ppm(c.texel.data(), 1, 1, c.format);
        // The whole file is compared, so padding or a trailing byte would fail.
        EXPECT_EQ(file, "P6\n1 1\n255\n" + c.rgb) << c.format;
    }
}

TEST(ScreenshotEncoding, RowsStayTopFirstAndTexelsAreSteppedByTheirSize) {
    // 2x2 RGBA: top row red, green; bottom row blue, white.
    const std::vector<uint8_t> rgba = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255};
    const std::string file = encode_ppm(rgba.data(), 2, 2, VK_FORMAT_R8G8B8A8_UNORM);
    const std::string header = "P6\n2 2\n255\n";
    // Four texels of three bytes make 12. All four differ, so swapped rows or columns would show.
    EXPECT_EQ(file.substr(header.size()), std::string("\xff\x00\x00\x00\xff\x00\x00\x00\xff\xff\xff\xff", 12));

    // Eight-byte texels are read every eight bytes, so the buffer is never overrun.
    EXPECT_EQ(texel_size(VK_FORMAT_R16G16B16A16_SFLOAT), 8u);
    EXPECT_EQ(texel_size(VK_FORMAT_B8G8R8A8_UNORM), 4u);
    // Two texels of eight bytes: the second starts at index 8, so its bytes are 9, 10 and 11. A
    // step of four would give 5, 6 and 7. The bytes are copied as they are, without converting the
    // half floats.
    const std::vector<uint8_t> wide = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    const std::string f16 = encode_ppm(wide.data(), 2, 1, VK_FORMAT_R16G16B16A16_SFLOAT);
    EXPECT_EQ(f16.substr(std::string("P6\n2 1\n255\n").size()), std::string("\x01\x02\x03\x09\x0a\x0b", 6));
}

} // namespace
} // namespace vh::render
