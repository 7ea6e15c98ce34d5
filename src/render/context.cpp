/*
 * Brings Vulkan up for a window and takes it down again in reverse. The constructor runs a fixed
 * chain in which each stage needs the one before: loader, instance, optional messenger, surface,
 * GPU choice, device, queue, allocator. The GPU choice gathers facts from the driver and hands
 * them to small pure functions that judge features, find a queue family and score the candidates,
 * so the rule can be exercised without a GPU. A failure after the instance exists goes through
 * destroy(), the same path the destructor takes.
 */
#include "render/context.h"

#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <vector>

#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>

#include "render/check.h"

namespace vh::render {

namespace {
// The Vulkan 1.2 and 1.3 features behind VkPhysicalDeviceFeatures2, all off:
// read from a device, or switched on for the device's creation.
struct FeatureChain {
    VkPhysicalDeviceFeatures2 features{};
    VkPhysicalDeviceVulkan12Features f12{};
    VkPhysicalDeviceVulkan13Features f13{};

    // Links features to f12 to f13, so a call given &features reaches all three structures. Each
    // sType must be set, since that is how the driver recognises a structure in the chain.
    FeatureChain() {
        features.sType = VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_FEATURES_2;
        features.pNext = &f12;
        f12.sType = VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_VULKAN_1_2_FEATURES;
        f12.pNext = &f13;
        f13.sType = VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_VULKAN_1_3_FEATURES;
    }
    FeatureChain(const FeatureChain&) = delete; // the chain points into itself
    FeatureChain& operator=(const FeatureChain&) = delete;
};
} // namespace

// Asks for the count, then for the list. An exact, case-sensitive match is needed; an empty list
// gives false.
bool has_instance_layer(const char* name) {
    uint32_t count = 0;
    vkEnumerateInstanceLayerProperties(&count, nullptr);
    std::vector<VkLayerProperties> layers(count);
    vkEnumerateInstanceLayerProperties(&count, layers.data());
    // The second call writes back how many entries it filled. If the list shrank from 5 to 4 in
    // between, this drops the blank fifth entry.
    layers.resize(count);
    for (const VkLayerProperties& layer : layers)
        if (std::strcmp(layer.layerName, name) == 0)
            return true;
    return false;
}

bool has_device_extension(VkPhysicalDevice device, const char* name) {
    uint32_t count = 0;
    // The null layer name asks for the extensions of the driver itself and of implicitly enabled
    // layers.
    vkEnumerateDeviceExtensionProperties(device, nullptr, &count, nullptr);
    std::vector<VkExtensionProperties> extensions(count);
    vkEnumerateDeviceExtensionProperties(device, nullptr, &count, extensions.data());
    extensions.resize(count);
    for (const VkExtensionProperties& extension : extensions)
        if (std::strcmp(extension.extensionName, name) == 0)
            return true;
    return false;
}

// The six feature flags here are the ones the Context constructor switches on, and swapchain is
// the extension it enables. Keep both places in step: vkCreateDevice fails when asked for a
// feature or extension the device lacks. A 1.2 device is refused even with all flags true.
bool meets_requirements(const DeviceFeatures& f) {
    return f.api_version >= VK_API_VERSION_1_3 && f.dynamic_rendering && f.synchronization2 &&
           f.demote_to_helper && f.runtime_descriptor_array && f.non_uniform_sampled_images &&
           f.partially_bound && f.swapchain;
}

// One family must do both jobs, because the context creates a single queue for drawing and
// presenting. With families {transfer, graphics, graphics} and can_present {1, 0, 1}, index 0
// lacks graphics, index 1 can't present, and the result is 2. If the spans differ in length, the
// surplus entries are ignored.
int32_t find_queue_family(std::span<const VkQueueFlags> families, std::span<const VkBool32> can_present) {
    for (size_t i = 0; i < families.size() && i < can_present.size(); ++i)
        if ((families[i] & VK_QUEUE_GRAPHICS_BIT) && can_present[i])
            return static_cast<int32_t>(i);
    return -1;
}

int32_t device_score(const DeviceCandidate& device, uint32_t index, int32_t wanted) {
    // Tested before the wanted index, so asking for an unsuitable GPU can't force it through.
    if (!device.suitable)
        return -1;
    // The sign test comes first because -1 means no preference and would turn into a huge index
    // when cast. The 100 only has to beat the highest type score, 3.
    if (wanted >= 0 && index == static_cast<uint32_t>(wanted))
        return 100;
    switch (device.type) {
    case VK_PHYSICAL_DEVICE_TYPE_DISCRETE_GPU: return 3;
    case VK_PHYSICAL_DEVICE_TYPE_INTEGRATED_GPU: return 2;
    case VK_PHYSICAL_DEVICE_TYPE_VIRTUAL_GPU: return 1;
    default: return 0;
    }
}

int32_t choose_device(std::span<const DeviceCandidate> devices, int32_t wanted) {
    int32_t best = -1;
    // Starts at the score of an unsuitable device, so such a device can't pass the strict
    // comparison, and an empty or wholly unsuitable list returns -1. Integrated, discrete,
    // discrete score 2, 3, 3 and give index 1; with wanted 0 they score 100, 3, 3 and give index
    // 0.
    int32_t best_score = -1;
    for (size_t i = 0; i < devices.size(); ++i) {
        const int32_t score = device_score(devices[i], static_cast<uint32_t>(i), wanted);
        // Strictly greater: of equal scores the first device wins.
        if (score > best_score) {
            best_score = score;
            best = static_cast<int32_t>(i);
        }
    }
    return best;
}

// GLFW must be initialised and the window alive before this runs, and the window must outlive the
// surface made from it.
Context::Context(GLFWwindow* window, const ContextOptions& options) {
    // Must come first: until volk has found the loader, its Vulkan function pointers are null.
    VH_CHECK(volkInitialize());
    if (volkGetInstanceVersion() < VK_API_VERSION_1_3)
        throw std::runtime_error("The Vulkan loader is older than 1.3; update the GPU driver or Vulkan runtime.");

    uint32_t glfw_count = 0;
    const char** glfw_extensions = glfwGetRequiredInstanceExtensions(&glfw_count);
    if (!glfw_extensions)
        throw std::runtime_error("GLFW reports that Vulkan presentation isn't available on this system.");
    // Copies the pointers into a list that can grow; the array and its strings belong to GLFW and
    // are not freed here.
    std::vector<const char*> extensions(glfw_extensions, glfw_extensions + glfw_count);
    std::vector<const char*> layers;

    if (options.validation) {
        if (has_instance_layer("VK_LAYER_KHRONOS_validation")) {
            layers.push_back("VK_LAYER_KHRONOS_validation");
            extensions.push_back("VK_EXT_debug_utils");
            // Set only when the layer was found. Later steps test this flag rather than
            // options.validation, so a missing layer costs a message on stderr and start-up goes
            // on without a messenger.
            validation_ = true;
        } else {
            std::fprintf(stderr, "Validation requested, but VK_LAYER_KHRONOS_validation isn't installed.\n");
        }
    }

    VkApplicationInfo app{};
    app.sType = VK_STRUCTURE_TYPE_APPLICATION_INFO;
    app.pApplicationName = "Varnholt";
    app.applicationVersion = 4096;
    app.pEngineName = "none";
    app.engineVersion = 0;
    app.apiVersion = VK_API_VERSION_1_3;

    // Filled in even without validation, but used only with it: once chained to the instance and
    // once for the lasting messenger.
    VkDebugUtilsMessengerCreateInfoEXT debug{};
    debug.sType = VK_STRUCTURE_TYPE_DEBUG_UTILS_MESSENGER_CREATE_INFO_EXT;
    debug.messageSeverity =
        VK_DEBUG_UTILS_MESSAGE_SEVERITY_WARNING_BIT_EXT | VK_DEBUG_UTILS_MESSAGE_SEVERITY_ERROR_BIT_EXT;
    debug.messageType =
        VK_DEBUG_UTILS_MESSAGE_TYPE_VALIDATION_BIT_EXT | VK_DEBUG_UTILS_MESSAGE_TYPE_PERFORMANCE_BIT_EXT;
    debug.pfnUserCallback = debug_callback;

    VkInstanceCreateInfo ci{};
    ci.sType = VK_STRUCTURE_TYPE_INSTANCE_CREATE_INFO;
    // Chained so that messages about instance creation and destruction are caught too.
    ci.pNext = validation_ ? &debug : nullptr;
    ci.pApplicationInfo = &app;
    ci.enabledLayerCount = static_cast<uint32_t>(layers.size());
    ci.ppEnabledLayerNames = layers.data();
    ci.enabledExtensionCount = static_cast<uint32_t>(extensions.size());
    ci.ppEnabledExtensionNames = extensions.data();
    VH_CHECK(vkCreateInstance(&ci, nullptr, &instance_));
    // Loads the instance-level entry points; the surface, messenger and GPU queries below go
    // through them.
    volkLoadInstance(instance_);

    // Guarding starts here because nothing before it leaves a Vulkan object behind: if
    // vkCreateInstance fails, there is no instance to destroy.
    try {
        if (validation_)
            VH_CHECK(vkCreateDebugUtilsMessengerEXT(instance_, &debug, nullptr, &messenger_));
        VH_CHECK(glfwCreateWindowSurface(instance_, window, nullptr, &surface_));
        // Needs the surface, since a GPU qualifies only if it can present to it. Sets
        // physical_device_ and queue_family_, which the device creation reads.
        pick_physical_device(options.gpu);

        const float priority = 1.0f;
        VkDeviceQueueCreateInfo queue{};
        queue.sType = VK_STRUCTURE_TYPE_DEVICE_QUEUE_CREATE_INFO;
        queue.queueFamilyIndex = queue_family_;
        queue.queueCount = 1;
        queue.pQueuePriorities = &priority;

        // No core feature; every feature not named here stays off.
        FeatureChain chain;
        chain.f13.synchronization2 = VK_TRUE;
        chain.f13.dynamicRendering = VK_TRUE;
        chain.f13.shaderDemoteToHelperInvocation = VK_TRUE;
        chain.f12.shaderSampledImageArrayNonUniformIndexing = VK_TRUE;
        chain.f12.descriptorBindingPartiallyBound = VK_TRUE;
        chain.f12.runtimeDescriptorArray = VK_TRUE;

        const char* device_extensions[] = {"VK_KHR_swapchain"};
        VkDeviceCreateInfo dci{};
        dci.sType = VK_STRUCTURE_TYPE_DEVICE_CREATE_INFO;
        // Features come in through pNext, so pEnabledFeatures stays null; Vulkan forbids giving
        // both. The chain, the queue description and its priority must stay alive until
        // vkCreateDevice returns.
        dci.pNext = &chain.features;
        dci.queueCreateInfoCount = 1;
        dci.pQueueCreateInfos = &queue;
        dci.enabledExtensionCount = 1;
        dci.ppEnabledExtensionNames = device_extensions;
        VH_CHECK(vkCreateDevice(physical_device_, &dci, nullptr, &device_));
        // Points volk's globals straight at this device's functions, skipping the loader's
        // dispatch. From here on, device calls are valid for this device alone.
        volkLoadDevice(device_);
        vkGetDeviceQueue(device_, queue_family_, 0, &queue_);

        AllocatorCreateInfo alloc;
        alloc.physical_device = physical_device_;
        alloc.device = device_;
        VH_CHECK(create_allocator(alloc, &allocator_));
    } catch (...) {
        // The destructor does not run for a half-built object.
        destroy();
        throw;
    }
}

Context::~Context() { destroy(); }

void Context::wait_idle() const {
    // Unchecked: it runs on the way out, also while unwinding, and what follows frees regardless.
    vkDeviceWaitIdle(device_);
}

// Children go before their parents: the allocator before the device, the surface and messenger
// before the instance. Each handle is tested because the constructor can fail at any stage, for
// example with a surface but no device yet. The queue and the physical device are not destroyed,
// as they belong to the device and the instance.
void Context::destroy() {
    if (device_)
        vkDeviceWaitIdle(device_);
    if (allocator_)
        destroy_allocator(allocator_);
    if (device_)
        vkDestroyDevice(device_, nullptr);
    if (surface_)
        vkDestroySurfaceKHR(instance_, surface_, nullptr);
    if (messenger_)
        vkDestroyDebugUtilsMessengerEXT(instance_, messenger_, nullptr);
    if (instance_)
        vkDestroyInstance(instance_, nullptr);
    // Cleared so that a second call finds nothing to destroy.
    allocator_ = nullptr;
    device_ = VK_NULL_HANDLE;
    surface_ = VK_NULL_HANDLE;
    messenger_ = VK_NULL_HANDLE;
    instance_ = VK_NULL_HANDLE;
}

// Builds one candidate per GPU, lets choose_device pick, and throws when none is suitable. The
// members are written only after a choice is made.
void Context::pick_physical_device(int32_t wanted) {
    uint32_t count = 0;
    VH_CHECK(vkEnumeratePhysicalDevices(instance_, &count, nullptr));
    std::vector<VkPhysicalDevice> gpus(count);
    // VH_CHECK rejects VK_INCOMPLETE too, so a GPU appearing between the two calls ends in an
    // exception rather than a cut-off list.
    VH_CHECK(vkEnumeratePhysicalDevices(instance_, &count, gpus.data()));

    // These three lists run parallel to gpus. The shared index is also the number printed for each
    // GPU and the one ContextOptions::gpu refers to.
    std::vector<DeviceCandidate> candidates(count);
    std::vector<uint32_t> families(count, 0);
    std::vector<std::string> names(count);
    for (uint32_t i = 0; i < count; ++i) {
        // A fresh chain for each GPU starts all false, so no answer carries over from the GPU
        // before it.
        FeatureChain chain;
        VkPhysicalDeviceProperties props{};
        vkGetPhysicalDeviceProperties(gpus[i], &props);
        vkGetPhysicalDeviceFeatures2(gpus[i], &chain.features);
        const VkPhysicalDeviceVulkan12Features& f12 = chain.f12;
        const VkPhysicalDeviceVulkan13Features& f13 = chain.f13;

        DeviceFeatures have;
        have.api_version = props.apiVersion;
        have.dynamic_rendering = f13.dynamicRendering;
        have.synchronization2 = f13.synchronization2;
        have.demote_to_helper = f13.shaderDemoteToHelperInvocation;
        have.runtime_descriptor_array = f12.runtimeDescriptorArray;
        have.non_uniform_sampled_images = f12.shaderSampledImageArrayNonUniformIndexing;
        have.partially_bound = f12.descriptorBindingPartiallyBound;
        // Only asked of devices that have the version; old drivers may not even list it sanely.
        have.swapchain = props.apiVersion >= VK_API_VERSION_1_3 && has_device_extension(gpus[i], "VK_KHR_swapchain");

        bool suitable = false;
        if (meets_requirements(have)) {
            uint32_t family_count = 0;
            vkGetPhysicalDeviceQueueFamilyProperties(gpus[i], &family_count, nullptr);
            std::vector<VkQueueFamilyProperties> props_list(family_count);
            vkGetPhysicalDeviceQueueFamilyProperties(gpus[i], &family_count, props_list.data());
            std::vector<VkQueueFlags> flags(family_count);
            std::vector<VkBool32> present(family_count, VK_FALSE);
            for (uint32_t f = 0; f < family_count; ++f) {
                flags[f] = props_list[f].queueFlags;
                // Asked only of graphics families; the flag starts false before each query.
                if (flags[f] & VK_QUEUE_GRAPHICS_BIT)
                    vkGetPhysicalDeviceSurfaceSupportKHR(gpus[i], f, surface_, &present[f]);
            }
            const int32_t family = find_queue_family(flags, present);
            if (family >= 0) {
                // Stays 0 for an unsuitable GPU, which is harmless as choose_device doesn't return
                // one.
                families[i] = static_cast<uint32_t>(family);
                suitable = true;
            }
        }
        std::printf("GPU %u: %s%s\n", i, props.deviceName, suitable ? "" : " (not suitable)");
        candidates[i].type = props.deviceType;
        candidates[i].suitable = suitable;
        names[i] = props.deviceName;
    }

    // A wanted index beyond the list matches no candidate, so the choice falls back to the type
    // scores.
    const int32_t chosen = choose_device(candidates, wanted);
    if (chosen < 0)
        throw std::runtime_error(
            "No GPU supports Vulkan 1.3 with dynamic rendering, descriptor indexing and presentation to this window.");
    physical_device_ = gpus[chosen];
    queue_family_ = families[chosen];
    gpu_name_ = names[chosen];
    std::printf("Using GPU: %s\n", gpu_name_.c_str());
}

} // namespace vh::render
