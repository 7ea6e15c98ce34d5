// The context on a real window: validation really reports, GPU choice lines.

#include "window_fixture.h"

namespace vh::render {
namespace {

class ContextWindow : public test::WindowTest {};

TEST_F(ContextWindow, TheValidationLayerReportsAndCountsARealError) {
    // Proves the zero-message checks of the other window tests are not vacuous.
    VkSemaphoreCreateInfo bad{};
    bad.sType = VK_STRUCTURE_TYPE_SEMAPHORE_CREATE_INFO;
    bad.flags = 1; // must be zero
    const MessageCounts before = message_counts();
    testing::internal::CaptureStderr();
    VkSemaphore semaphore = VK_NULL_HANDLE;
    vkCreateSemaphore(context_->device(), &bad, nullptr, &semaphore);
    const std::string printed = testing::internal::GetCapturedStderr();
    if (semaphore)
        vkDestroySemaphore(context_->device(), semaphore, nullptr);
    const MessageCounts after = message_counts();
    EXPECT_EQ(after.errors, before.errors + 1);
    EXPECT_EQ(after.warnings, before.warnings);
    EXPECT_TRUE(printed.starts_with("[vulkan error] ")) << printed;
    counts_at_start_ = after; // the one error was wanted
}

struct ChoiceLines {
    std::string printed;
    std::string gpu;
};

ChoiceLines bring_up(GLFWwindow* window, int32_t wanted) {
    ContextOptions options;
    options.gpu = wanted;
    testing::internal::CaptureStdout();
    std::string gpu;
    {
        Context context(window, options);
        gpu = context.gpu_name();
    }
    return {testing::internal::GetCapturedStdout(), gpu};
}

TEST_F(ContextWindow, EveryDeviceIsListedAndTheChoiceNamed) {
    // One context at a time: volk's entry points are process-wide.
    renderer_.reset();
    context_.reset();
    // Whatever is wanted (a real index, one nobody has, none), a suitable device is used.
    for (int32_t wanted : {0, 7, -1}) {
        const ChoiceLines lines = bring_up(window_, wanted);
        ASSERT_FALSE(lines.gpu.empty());
        EXPECT_TRUE(lines.printed.starts_with("GPU 0: ")) << lines.printed;
        EXPECT_TRUE(lines.printed.ends_with("Using GPU: " + lines.gpu + "\n")) << lines.printed;
        EXPECT_EQ(lines.printed.find("(not suitable)\nUsing GPU: " + lines.gpu), std::string::npos);
    }
}

} // namespace
} // namespace vh::render
