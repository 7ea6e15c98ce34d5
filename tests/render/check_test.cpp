// Failure texts, the result-name table and the validation message counters.

#include "render/check.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace vh::render {
namespace {

// Checks the text built for failed Vulkan calls and the counting of validation messages, with no
// Vulkan device. The name table is compared code by code. The macro tests go through failure_text,
// which runs the check on a chosen result and hands back the exception's text, or "no throw". The
// callback test calls debug_callback directly with stderr captured, and compares the message
// counts read before and after.
TEST(ResultName, NamesTheListedCodesAndNothingElse) {
    struct Case {
        int32_t value;
        const char* name;
    };
    const Case cases[] = {
        {0, "VK_SUCCESS"},
        {1, "VK_NOT_READY"},
        {2, "VK_TIMEOUT"},
        {5, "VK_INCOMPLETE"},
        {1000001003, "VK_SUBOPTIMAL_KHR"},
        {-1, "VK_ERROR_OUT_OF_HOST_MEMORY"},
        {-2, "VK_ERROR_OUT_OF_DEVICE_MEMORY"},
        {-3, "VK_ERROR_INITIALIZATION_FAILED"},
        {-4, "VK_ERROR_DEVICE_LOST"},
        {-6, "VK_ERROR_LAYER_NOT_PRESENT"},
        {-7, "VK_ERROR_EXTENSION_NOT_PRESENT"},
        {-8, "VK_ERROR_FEATURE_NOT_PRESENT"},
        {-9, "VK_ERROR_INCOMPATIBLE_DRIVER"},
        {-1000000000, "VK_ERROR_SURFACE_LOST_KHR"},
        {-1000001004, "VK_ERROR_OUT_OF_DATE_KHR"},
        // Codes left out of the table.
        {3, "VkResult (unknown)"},
        {4, "VkResult (unknown)"},
        {-5, "VkResult (unknown)"},
        {VK_ERROR_OUT_OF_POOL_MEMORY, "VkResult (unknown)"},
        {VK_ERROR_FRAGMENTED_POOL, "VkResult (unknown)"},
        {12345, "VkResult (unknown)"},
    };
    for (const Case& c : cases)
        EXPECT_STREQ(result_name(static_cast<VkResult>(c.value)), c.name) << c.value;
}

// Sets line to the line of the checked call, so that the caller can build the expected text. Only
// std::runtime_error is caught; any other exception type escapes to the test.
std::string failure_text(VkResult result, int& line) {
    // The arguments are ignored. They give the checked expression a number and a quoted string,
    // which must appear unchanged in the failure text.
    auto call = [result](int, const char*) { return result; };
    try {
        // The + 1 points at the check on the next line, so the two lines must stay adjacent.
        line = __LINE__ + 1;
        VH_CHECK(call(7, "x"));
    } catch (const std::runtime_error& e) {
        return e.what();
    }
    return "no throw";
}

TEST(Check, FailureTextNamesFileLineCallAndResult) {
    int line = 0;
    const std::string text = failure_text(VK_ERROR_FEATURE_NOT_PRESENT, line);
    EXPECT_EQ(text, std::string(__FILE__) + ":" + std::to_string(line) +
                        ": call(7, \"x\") failed with VK_ERROR_FEATURE_NOT_PRESENT");
}

TEST(Check, EveryResultButSuccessThrowsPositiveOnesIncluded) {
    int line = 0;
    EXPECT_EQ(failure_text(VK_SUCCESS, line), "no throw");
    // Three non-error codes and one error that the name table leaves out; the last must end in
    // "failed with VkResult (unknown)".
    for (VkResult r : {VK_INCOMPLETE, VK_SUBOPTIMAL_KHR, VK_NOT_READY, VK_ERROR_OUT_OF_POOL_MEMORY}) {
        const std::string text = failure_text(r, line);
        EXPECT_NE(text, "no throw") << r;
        EXPECT_TRUE(text.ends_with(std::string(" failed with ") + result_name(r))) << text;
    }
}

TEST(Check, CheckFailedBuildsTheTextFromItsArguments) {
    try {
        check_failed(VK_ERROR_OUT_OF_DATE_KHR, "presented", "src/render/renderer.cpp", 42);
        FAIL() << "no throw";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "src/render/renderer.cpp:42: presented failed with VK_ERROR_OUT_OF_DATE_KHR");
    }
}

TEST(DebugCallback, CountsEachMessageOnceAndPrintsItsKind) {
    struct Case {
        // A plain integer, because one case sets two severity bits at once; it is cast to the
        // single-bit enum for the call.
        uint32_t severity;
        uint32_t errors;
        uint32_t warnings;
        const char* line;
    };
    const Case cases[] = {
        {VK_DEBUG_UTILS_MESSAGE_SEVERITY_WARNING_BIT_EXT, 0, 1, "[vulkan warning] hello\n"},
        {VK_DEBUG_UTILS_MESSAGE_SEVERITY_ERROR_BIT_EXT, 1, 0, "[vulkan error] hello\n"},
        // Both bits: one error, never also a warning.
        {VK_DEBUG_UTILS_MESSAGE_SEVERITY_WARNING_BIT_EXT | VK_DEBUG_UTILS_MESSAGE_SEVERITY_ERROR_BIT_EXT, 1, 0,
         "[vulkan error] hello\n"},
        // Anything not an error counts as a warning.
        {VK_DEBUG_UTILS_MESSAGE_SEVERITY_INFO_BIT_EXT, 0, 1, "[vulkan warning] hello\n"},
    };
    for (const Case& c : cases) {
        VkDebugUtilsMessengerCallbackDataEXT data{};
        data.sType = VK_STRUCTURE_TYPE_DEBUG_UTILS_MESSENGER_CALLBACK_DATA_EXT;
        data.pMessage = "hello";
        // The counts carry over from earlier cases, so only the difference between the two
        // readings is compared.
        const MessageCounts before = message_counts();
        testing::internal::CaptureStderr();
        const VkBool32 abort = debug_callback(static_cast<VkDebugUtilsMessageSeverityFlagBitsEXT>(c.severity),
                                              VK_DEBUG_UTILS_MESSAGE_TYPE_VALIDATION_BIT_EXT, &data, nullptr);
        const std::string printed = testing::internal::GetCapturedStderr();
        const MessageCounts after = message_counts();
        // In Vulkan, VK_TRUE from this callback asks for the triggering call to be aborted.
        EXPECT_EQ(abort, VK_FALSE);
        EXPECT_EQ(after.errors - before.errors, c.errors) << c.severity;
        EXPECT_EQ(after.warnings - before.warnings, c.warnings) << c.severity;
        EXPECT_EQ(printed, c.line);
    }
}

} // namespace
} // namespace vh::render
