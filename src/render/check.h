#pragma once

// Failure reporting of the renderer: every Vulkan result is checked, and
// anything but VK_SUCCESS becomes one std::runtime_error naming the call.

#include <cstdint>

#include <volk.h>

namespace vh::render {

// Throws "<file>:<line>: <call> failed with <result name>".
[[noreturn]] void check_failed(VkResult result, const char* call, const char* file, int line);

// The enumerator's name, or "VkResult (unknown)".
const char* result_name(VkResult result);

struct MessageCounts {
    uint32_t errors = 0;
    uint32_t warnings = 0;
};

// Validation messages counted since the process started (never reset).
MessageCounts message_counts();

// Given to the debug messenger: prints the message and counts it.
VKAPI_ATTR VkBool32 VKAPI_CALL debug_callback(VkDebugUtilsMessageSeverityFlagBitsEXT severity,
                                              VkDebugUtilsMessageTypeFlagsEXT types,
                                              const VkDebugUtilsMessengerCallbackDataEXT* data,
                                              void* user_data);

} // namespace vh::render

// Checks a call returning VkResult; positive results fail too.
#define VH_CHECK(call)                                                                   \
    do {                                                                                 \
        const VkResult vh_check_result_ = (call);                                        \
        if (vh_check_result_ != VK_SUCCESS)                                              \
            ::vh::render::check_failed(vh_check_result_, #call, __FILE__, __LINE__);     \
    } while (0)
