/*
 * Turns a failed Vulkan result into an exception and tallies validation messages. A failing check
 * enters check_failed, which asks result_name for readable text and throws. Separately,
 * debug_callback prints what the debug messenger sends and raises one of two process-wide
 * counters, which message_counts copies out.
 */
#include "render/check.h"

#include <atomic>
#include <cstdio>
#include <stdexcept>
#include <string>

namespace vh::render {

namespace {
// Atomic because Vulkan may run the callback on whichever thread made the triggering call, so two
// threads can count at once.
std::atomic<uint32_t> error_count{0};
std::atomic<uint32_t> warning_count{0};
} // namespace

void check_failed(VkResult result, const char* call, const char* file, int line) {
    std::string text = file;
    text += ':';
    text += std::to_string(line);
    text += ": ";
    text += call;
    text += " failed with ";
    text += result_name(result);
    throw std::runtime_error(text);
}

const char* result_name(VkResult result) {
    // Compared as a plain integer, so a value without a case here falls to the default. The
    // literals live for the whole program and need no freeing.
    switch (static_cast<int32_t>(result)) {
    case 0: return "VK_SUCCESS";
    case 1: return "VK_NOT_READY";
    case 2: return "VK_TIMEOUT";
    case 5: return "VK_INCOMPLETE";
    case 1000001003: return "VK_SUBOPTIMAL_KHR";
    case -1: return "VK_ERROR_OUT_OF_HOST_MEMORY";
    case -2: return "VK_ERROR_OUT_OF_DEVICE_MEMORY";
    case -3: return "VK_ERROR_INITIALIZATION_FAILED";
    case -4: return "VK_ERROR_DEVICE_LOST";
    case -6: return "VK_ERROR_LAYER_NOT_PRESENT";
    case -7: return "VK_ERROR_EXTENSION_NOT_PRESENT";
    case -8: return "VK_ERROR_FEATURE_NOT_PRESENT";
    case -9: return "VK_ERROR_INCOMPATIBLE_DRIVER";
    case -1000000000: return "VK_ERROR_SURFACE_LOST_KHR";
    case -1000001004: return "VK_ERROR_OUT_OF_DATE_KHR";
    default: return "VkResult (unknown)";
    }
}

MessageCounts message_counts() {
    MessageCounts counts;
    counts.errors = error_count.load();
    counts.warnings = warning_count.load();
    return counts;
}

VKAPI_ATTR VkBool32 VKAPI_CALL debug_callback(VkDebugUtilsMessageSeverityFlagBitsEXT severity,
                                              VkDebugUtilsMessageTypeFlagsEXT,
                                              const VkDebugUtilsMessengerCallbackDataEXT* data,
                                              void*) {
    // Only warnings and errors are asked for, so anything without the error bit is a warning.
    const bool error = (severity & VK_DEBUG_UTILS_MESSAGE_SEVERITY_ERROR_BIT_EXT) != 0;
    if (error)
        ++error_count;
    else
        ++warning_count;
    std::fprintf(stderr, "[vulkan %s] %s\n", error ? "error" : "warning",
                 data && data->pMessage ? data->pMessage : "");
    // VK_FALSE lets the Vulkan call that triggered the message go on; VK_TRUE would ask the layer
    // to abort it.
    return VK_FALSE;
}

} // namespace vh::render
