#pragma once

// Vulkan brought up for one window: loader, instance (with optional
// validation), surface, the chosen GPU, the device with its one queue and the
// memory allocator. Everything lives as long as the client's renderer.

#include <cstdint>
#include <span>
#include <string>

#include <volk.h>

#include "render/memory.h"

struct GLFWwindow;

namespace vh::render {

struct ContextOptions {
    bool validation = false;
    int32_t gpu = -1; // enumeration index of the wanted GPU; -1 or an unknown index: no preference
};

// One at a time per process: volk keeps the device's entry points in globals.
class Context {
public:
    Context(GLFWwindow* window, const ContextOptions& options);
    ~Context();
    Context(const Context&) = delete;
    Context& operator=(const Context&) = delete;

    VkInstance instance() const { return instance_; }
    VkPhysicalDevice physical_device() const { return physical_device_; }
    VkSurfaceKHR surface() const { return surface_; }
    VkDevice device() const { return device_; }
    VkQueue queue() const { return queue_; }
    uint32_t queue_family() const { return queue_family_; }
    Allocator allocator() const { return allocator_; }
    const std::string& gpu_name() const { return gpu_name_; }
    bool validation() const { return validation_; }

    // Waits until the GPU has finished all work, before anything it may still read goes.
    void wait_idle() const;

private:
    void pick_physical_device(int32_t wanted);
    void destroy();

    VkInstance instance_ = VK_NULL_HANDLE;
    VkDebugUtilsMessengerEXT messenger_ = VK_NULL_HANDLE;
    VkSurfaceKHR surface_ = VK_NULL_HANDLE;
    VkPhysicalDevice physical_device_ = VK_NULL_HANDLE;
    VkDevice device_ = VK_NULL_HANDLE;
    VkQueue queue_ = VK_NULL_HANDLE;
    uint32_t queue_family_ = 0;
    Allocator allocator_ = nullptr;
    std::string gpu_name_;
    bool validation_ = false;
};

bool has_instance_layer(const char* name);
bool has_device_extension(VkPhysicalDevice device, const char* name);

// --- The device rule as pure functions ---

struct DeviceFeatures {
    uint32_t api_version = 0;
    bool dynamic_rendering = false;
    bool synchronization2 = false;
    bool demote_to_helper = false; // the mesh shaders discard by demotion
    bool runtime_descriptor_array = false;
    bool non_uniform_sampled_images = false;
    bool partially_bound = false;
    bool swapchain = false;
};
bool meets_requirements(const DeviceFeatures& features);

// First family with graphics that can present, or -1.
int32_t find_queue_family(std::span<const VkQueueFlags> families, std::span<const VkBool32> can_present);

struct DeviceCandidate {
    VkPhysicalDeviceType type = VK_PHYSICAL_DEVICE_TYPE_OTHER;
    bool suitable = false;
};
// 100 for the wanted index, else discrete 3, integrated 2, virtual 1, others 0;
// -1 when unsuitable.
int32_t device_score(const DeviceCandidate& device, uint32_t index, int32_t wanted);
// Index of the best suitable device (first of equals), or -1.
int32_t choose_device(std::span<const DeviceCandidate> devices, int32_t wanted);

} // namespace vh::render
