// Which GPU the context takes: requirements, queue family and score.

#include "render/context.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vh::render {
namespace {

// Checks how a GPU is picked, using plain values in place of real devices. Candidates carry a type
// and a suitability flag, from which a list index is chosen; separate tests cover the score behind
// that order, the features a device must have and the queue family it must offer. An index of -1
// stands for no wish on the way in and for nothing found on the way out.
constexpr auto Discrete = VK_PHYSICAL_DEVICE_TYPE_DISCRETE_GPU;
constexpr auto Integrated = VK_PHYSICAL_DEVICE_TYPE_INTEGRATED_GPU;
constexpr auto Virtual = VK_PHYSICAL_DEVICE_TYPE_VIRTUAL_GPU;
constexpr auto Cpu = VK_PHYSICAL_DEVICE_TYPE_CPU;

DeviceCandidate ok(VkPhysicalDeviceType type) { return {type, true}; }
DeviceCandidate unfit(VkPhysicalDeviceType type) { return {type, false}; }

// The scores tested below explain the choices: a discrete device at index 0 has 3, but a CPU
// device at the wanted index 1 has 100, so 1 is chosen. On equal scores the lower index stays.
TEST(DeviceChoice, TableOfDeviceLists) {
    struct Case {
        std::string name;
        std::vector<DeviceCandidate> devices;
        int32_t wanted;
        int32_t chosen;
    };
    const std::vector<Case> cases = {
        {"discrete before integrated", {ok(Integrated), ok(Discrete)}, -1, 1},
        {"integrated before virtual before cpu", {ok(Cpu), ok(Virtual), ok(Integrated)}, -1, 2},
        {"virtual before cpu", {ok(Cpu), ok(Virtual)}, -1, 1},
        {"two discrete: the first wins", {ok(Discrete), ok(Discrete)}, -1, 0},
        {"a lone cpu device is taken", {ok(Cpu)}, -1, 0},
        {"the wanted device beats a discrete one", {ok(Discrete), ok(Cpu)}, 1, 1},
        {"an unsuitable wanted device gives no preference", {ok(Integrated), unfit(Discrete)}, 1, 0},
        {"a wanted index nobody has gives no preference", {ok(Integrated), ok(Discrete)}, 7, 1},
        {"unsuitable devices never win", {unfit(Discrete), unfit(Integrated)}, -1, -1},
        {"no devices", {}, -1, -1},
        {"other type scores like cpu: first wins", {ok(VK_PHYSICAL_DEVICE_TYPE_OTHER), ok(Cpu)}, -1, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(choose_device(c.devices, c.wanted), c.chosen) << c.name;
}

TEST(DeviceChoice, Scores) {
    EXPECT_EQ(device_score(ok(Discrete), 0, -1), 3);
    EXPECT_EQ(device_score(ok(Integrated), 0, -1), 2);
    EXPECT_EQ(device_score(ok(Virtual), 0, -1), 1);
    EXPECT_EQ(device_score(ok(Cpu), 0, -1), 0);
    EXPECT_EQ(device_score(ok(Cpu), 2, 2), 100);
    // Being wanted does not rescue an unsuitable device: it gets -1, below the 0 of a suitable CPU
    // device.
    EXPECT_EQ(device_score(unfit(Discrete), 2, 2), -1);
}

// Starts from a device that has everything, then takes away one thing at a time, so each
// requirement is shown to be needed by itself.
TEST(DeviceRequirements, EveryFeatureAndTheVersionAreNeeded) {
    DeviceFeatures all;
    all.api_version = VK_API_VERSION_1_3;
    all.dynamic_rendering = all.synchronization2 = all.demote_to_helper = true;
    all.runtime_descriptor_array = all.non_uniform_sampled_images = all.partially_bound = all.swapchain = true;
    EXPECT_TRUE(meets_requirements(all));
    DeviceFeatures newer = all;
    newer.api_version = VK_MAKE_API_VERSION(0, 1, 4, 0);
    EXPECT_TRUE(meets_requirements(newer));

    // Pointers to members let one loop clear each flag in turn. A newly required flag belongs both
    // here and in the full set above.
    bool DeviceFeatures::*flags[] = {&DeviceFeatures::dynamic_rendering,        &DeviceFeatures::synchronization2,
                                     &DeviceFeatures::demote_to_helper,         &DeviceFeatures::runtime_descriptor_array,
                                     &DeviceFeatures::non_uniform_sampled_images, &DeviceFeatures::partially_bound,
                                     &DeviceFeatures::swapchain};
    for (auto flag : flags) {
        DeviceFeatures missing = all;
        missing.*flag = false;
        EXPECT_FALSE(meets_requirements(missing));
    }
    DeviceFeatures old = all;
    // The minor version is packed above the patch number, so 1.2.250 is still less than 1.3.0
    // despite its high patch.
    old.api_version = VK_MAKE_API_VERSION(0, 1, 2, 250);
    EXPECT_FALSE(meets_requirements(old));
}

TEST(DeviceRequirements, QueueFamilyNeedsGraphicsAndPresentation) {
    struct Case {
        std::string name;
        std::vector<VkQueueFlags> families;
        // One entry per queue family, in the same order as families.
        std::vector<uint8_t> present;
        int32_t expected;
    };
    const std::vector<Case> cases = {
        {"first graphics family that presents", {VK_QUEUE_GRAPHICS_BIT, VK_QUEUE_GRAPHICS_BIT}, {1, 1}, 0},
        {"compute-only family that presents is skipped", {VK_QUEUE_COMPUTE_BIT, VK_QUEUE_GRAPHICS_BIT}, {1, 1}, 1},
        {"graphics family that cannot present", {VK_QUEUE_GRAPHICS_BIT}, {0}, -1},
        {"graphics and presentation split over two families",
         {VK_QUEUE_GRAPHICS_BIT, VK_QUEUE_TRANSFER_BIT}, {0, 1}, -1},
    };
    for (const Case& c : cases) {
        // Widens each byte to the VkBool32 that Vulkan uses for presentation support.
        const std::vector<VkBool32> present(c.present.begin(), c.present.end());
        EXPECT_EQ(find_queue_family(c.families, present), c.expected) << c.name;
    }
}

} // namespace
} // namespace vh::render
