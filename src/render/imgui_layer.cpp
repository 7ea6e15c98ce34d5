/*
 * Draws the Dear ImGui panels over the renderer's finished scene. The constructor builds, in
 * order, a descriptor pool, the ImGui context, the GLFW backend, a render pass with its
 * framebuffers, the upload objects and the Vulkan backend, then uploads the fonts. In a frame,
 * begin_frame opens the ImGui frame, the client builds its panels, and render ends the scene's
 * pass and records the panels into the same command buffer. The framebuffers are tied to a
 * swapchain generation, which render compares before drawing. The backend's device memory calls
 * pass through counting wrappers shared by the whole process.
 */
#include "render/imgui_layer.h"

#include <algorithm>
#include <atomic>
#include <stdexcept>
#include <string_view>

#include <imgui.h>
#include <imgui_impl_glfw.h>
#include <imgui_impl_vulkan.h>

#include "render/check.h"
#include "render/context.h"
#include "render/renderer.h"

namespace vh::render {

namespace {

// The backend's memory calls go through these, so leaks show in a count.
std::atomic<uint32_t> live_blocks{0};
// The true entry points behind the wrappers. load_function fills them while the backend looks up
// its functions, before the backend can call either wrapper.
PFN_vkAllocateMemory real_allocate = nullptr;
PFN_vkFreeMemory real_free = nullptr;

VKAPI_ATTR VkResult VKAPI_CALL counted_allocate(VkDevice device, const VkMemoryAllocateInfo* info,
                                                const VkAllocationCallbacks* callbacks, VkDeviceMemory* memory) {
    const VkResult result = real_allocate(device, info, callbacks, memory);
    // A failed allocation yields no block, so it must not be counted; the matching free would
    // never come.
    if (result == VK_SUCCESS)
        ++live_blocks;
    return result;
}

VKAPI_ATTR void VKAPI_CALL counted_free(VkDevice device, VkDeviceMemory memory, const VkAllocationCallbacks* callbacks) {
    // Freeing a null handle is allowed and does nothing, so counting it would push the total below
    // the real number of blocks.
    if (memory != VK_NULL_HANDLE)
        --live_blocks;
    real_free(device, memory, callbacks);
}

// The prebuilt backend would call Vulkan prototypes; ours asks volk's loader.
PFN_vkVoidFunction load_function(const char* name, void* user_data) {
    auto* context = static_cast<Context*>(user_data);
    // The device lookup comes first, as it gives the direct function. It returns null for
    // instance-level names such as vkGetPhysicalDeviceMemoryProperties, which the instance lookup
    // then finds.
    PFN_vkVoidFunction f = vkGetDeviceProcAddr(context->device(), name);
    if (!f)
        f = vkGetInstanceProcAddr(context->instance(), name);
    const std::string_view n = name;
    // The two memory functions are swapped for the wrappers; other names pass through unchanged.
    if (n == "vkAllocateMemory") {
        real_allocate = reinterpret_cast<PFN_vkAllocateMemory>(f);
        return reinterpret_cast<PFN_vkVoidFunction>(&counted_allocate);
    }
    if (n == "vkFreeMemory") {
        real_free = reinterpret_cast<PFN_vkFreeMemory>(f);
        return reinterpret_cast<PFN_vkVoidFunction>(&counted_free);
    }
    return f;
}

} // namespace

// Static, so that its address fits the backend's plain function pointer. The file and line in the
// message are those of this function, not of the Vulkan call that failed.
void ImGuiLayer::check_vk_result(VkResult result) {
    if (result != VK_SUCCESS)
        check_failed(result, "ImGui Vulkan backend", __FILE__, __LINE__);
}

uint32_t ImGuiLayer::backend_memory_blocks() { return live_blocks.load(); }

// The overlay pass has no depth: of the renderer's targets only the colour counts.
ImGuiLayer::ImGuiLayer(Context& context, Renderer& renderer, GLFWwindow* window)
    : context_(context), renderer_(renderer), colour_format_(renderer.targets().colour),
      min_image_count_(std::max(renderer.swapchain().min_image_count(), 2u)),
      image_count_(std::max(renderer.swapchain().image_count(), min_image_count_)) {
    // The image counts above rely on the declaration order of the members: min_image_count_ is set
    // before image_count_ reads it. A swapchain with minimum 1 and 3 images gives 2 and 3; one
    // with minimum 1 and 1 image gives 2 and 2.
    VkDevice device = context_.device();
    try {
        // As many samplers as sets, so with one sampler to a set both run out together.
        VkDescriptorPoolSize size{VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER, 16};
        VkDescriptorPoolCreateInfo pool{};
        pool.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_POOL_CREATE_INFO;
        // Lets single sets be handed back to the pool, not just all of them at once.
        pool.flags = VK_DESCRIPTOR_POOL_CREATE_FREE_DESCRIPTOR_SET_BIT;
        pool.maxSets = 16;
        pool.poolSizeCount = 1;
        pool.pPoolSizes = &size;
        VH_CHECK(vkCreateDescriptorPool(context_.device(), &pool, nullptr, &pool_));

        IMGUI_CHECKVERSION();
        ImGui::CreateContext();
        // Each of the three flags is raised right after its step succeeds, so destroy() shuts down
        // exactly what was started.
        imgui_context_ = true;
        // Without a file name, ImGui neither reads nor writes its settings file, and window
        // positions last only for the run.
        ImGui::GetIO().IniFilename = nullptr;
        ImGui::StyleColorsDark();

        // The true installs ImGui's GLFW callbacks, which pass events on to those already set on
        // the window. Callbacks set on the window afterwards replace ImGui's and cut off its
        // input.
        if (!ImGui_ImplGlfw_InitForVulkan(window, true))
            throw std::runtime_error("ImGui GLFW backend failed to initialise");
        glfw_backend_ = true;

        // Must come before init_backend: the backend has no Vulkan functions of its own until this
        // has looked them up. The context is passed through as user_data.
        if (!ImGui_ImplVulkan_LoadFunctions(load_function, &context_))
            throw std::runtime_error("ImGui Vulkan backend failed to initialise");

        VkAttachmentDescription attachment{};
        attachment.format = colour_format_;
        attachment.samples = VK_SAMPLE_COUNT_1_BIT;
        attachment.loadOp = VK_ATTACHMENT_LOAD_OP_LOAD; // the scene stays
        attachment.storeOp = VK_ATTACHMENT_STORE_OP_STORE;
        attachment.stencilLoadOp = VK_ATTACHMENT_LOAD_OP_DONT_CARE;
        attachment.stencilStoreOp = VK_ATTACHMENT_STORE_OP_DONT_CARE;
        // Loading keeps the pixels only if the image is already in the layout named here, so the
        // renderer must leave it as a colour attachment. The final layout is the same, so whatever
        // follows this pass finds the image as the scene left it.
        attachment.initialLayout = VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL;
        attachment.finalLayout = VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL;
        VkAttachmentReference reference{0, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL};
        VkSubpassDescription subpass{};
        subpass.pipelineBindPoint = VK_PIPELINE_BIND_POINT_GRAPHICS;
        subpass.colorAttachmentCount = 1;
        subpass.pColorAttachments = &reference;
        // The scene's writes land before the panels blend over them.
        VkSubpassDependency dependency{};
        dependency.srcSubpass = VK_SUBPASS_EXTERNAL;
        dependency.dstSubpass = 0;
        dependency.srcStageMask = VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT;
        dependency.dstStageMask = VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT;
        dependency.srcAccessMask = VK_ACCESS_COLOR_ATTACHMENT_WRITE_BIT;
        // Read as well as write: blending and the load operation both read the colour already
        // there.
        dependency.dstAccessMask = VK_ACCESS_COLOR_ATTACHMENT_READ_BIT | VK_ACCESS_COLOR_ATTACHMENT_WRITE_BIT;
        VkRenderPassCreateInfo rp{};
        rp.sType = VK_STRUCTURE_TYPE_RENDER_PASS_CREATE_INFO;
        rp.attachmentCount = 1;
        rp.pAttachments = &attachment;
        rp.subpassCount = 1;
        rp.pSubpasses = &subpass;
        rp.dependencyCount = 1;
        rp.pDependencies = &dependency;
        VH_CHECK(vkCreateRenderPass(device, &rp, nullptr, &render_pass_));
        // Needs render_pass_, which each framebuffer is created against.
        create_framebuffers();

        VkCommandPoolCreateInfo upload_pool{};
        upload_pool.sType = VK_STRUCTURE_TYPE_COMMAND_POOL_CREATE_INFO;
        // No flag for resetting single buffers is given, which is why upload_fonts resets the
        // whole pool.
        upload_pool.flags = VK_COMMAND_POOL_CREATE_TRANSIENT_BIT;
        upload_pool.queueFamilyIndex = context_.queue_family();
        VH_CHECK(vkCreateCommandPool(device, &upload_pool, nullptr, &upload_pool_));
        VkCommandBufferAllocateInfo alloc{};
        alloc.sType = VK_STRUCTURE_TYPE_COMMAND_BUFFER_ALLOCATE_INFO;
        alloc.commandPool = upload_pool_;
        alloc.level = VK_COMMAND_BUFFER_LEVEL_PRIMARY;
        alloc.commandBufferCount = 1;
        VH_CHECK(vkAllocateCommandBuffers(device, &alloc, &upload_cmd_));
        VkFenceCreateInfo fence{};
        fence.sType = VK_STRUCTURE_TYPE_FENCE_CREATE_INFO;
        // Created unsignalled, as the first submit in upload_fonts requires.
        VH_CHECK(vkCreateFence(device, &fence, nullptr, &upload_fence_));

        init_backend();
        // 1.86 uploads the font atlas only when asked.
        upload_fonts();
    } catch (...) {
        destroy();
        throw;
    }
}

ImGuiLayer::~ImGuiLayer() { destroy(); }

// Serves both the destructor and a constructor that failed halfway, hence the tests on flags and
// handles.
void ImGuiLayer::destroy() {
    VkDevice device = context_.device();
    // The GPU may still be reading framebuffers, fonts or vertex data from the last frames, so
    // nothing is freed before it is idle.
    vkDeviceWaitIdle(device);
    // The backends keep their state in the ImGui context, so both shut down before it goes. The
    // Vulkan one also still needs the device, which the Context must therefore outlive.
    if (vulkan_backend_)
        ImGui_ImplVulkan_Shutdown();
    if (glfw_backend_)
        ImGui_ImplGlfw_Shutdown();
    if (imgui_context_)
        ImGui::DestroyContext();
    vulkan_backend_ = glfw_backend_ = imgui_context_ = false;
    destroy_framebuffers();
    if (upload_fence_)
        vkDestroyFence(device, upload_fence_, nullptr);
    // Destroying the pool also frees upload_cmd_, so the buffer has no call of its own.
    if (upload_pool_)
        vkDestroyCommandPool(device, upload_pool_, nullptr);
    if (render_pass_)
        vkDestroyRenderPass(device, render_pass_, nullptr);
    if (pool_)
        vkDestroyDescriptorPool(device, pool_, nullptr);
    upload_fence_ = VK_NULL_HANDLE;
    upload_pool_ = VK_NULL_HANDLE;
    render_pass_ = VK_NULL_HANDLE;
    pool_ = VK_NULL_HANDLE;
}

// Runs at construction and again from rebuild_fonts, so it takes its settings from the members and
// needs pool_ and render_pass_ to exist.
void ImGuiLayer::init_backend() {
    ImGui_ImplVulkan_InitInfo info{};
    info.Instance = context_.instance();
    info.PhysicalDevice = context_.physical_device();
    info.Device = context_.device();
    info.QueueFamily = context_.queue_family();
    info.Queue = context_.queue();
    info.PipelineCache = VK_NULL_HANDLE;
    info.DescriptorPool = pool_;
    info.Subpass = 0;
    info.MinImageCount = min_image_count_;
    // image_count_ keeps its value from construction while the minimum may have risen since. With
    // 3 images and a minimum raised to 4, this passes 4, because the backend requires at least the
    // minimum.
    info.ImageCount = std::max(image_count_, min_image_count_);
    info.MSAASamples = VK_SAMPLE_COUNT_1_BIT;
    info.Allocator = nullptr;
    info.CheckVkResultFn = &ImGuiLayer::check_vk_result;
    if (!ImGui_ImplVulkan_Init(&info, render_pass_))
        throw std::runtime_error("ImGui Vulkan backend failed to initialise");
    vulkan_backend_ = true;
}

// Records the font copy, submits it and blocks until the GPU is done. It uses the context's one
// queue, so it must not overlap another thread's submit.
bool ImGuiLayer::upload_fonts() {
    VkDevice device = context_.device();
    // Makes the one command buffer recordable again on later calls; the wait below guarantees that
    // the GPU has finished with it.
    VH_CHECK(vkResetCommandPool(device, upload_pool_, 0));
    VkCommandBufferBeginInfo begin{};
    begin.sType = VK_STRUCTURE_TYPE_COMMAND_BUFFER_BEGIN_INFO;
    begin.flags = VK_COMMAND_BUFFER_USAGE_ONE_TIME_SUBMIT_BIT;
    VH_CHECK(vkBeginCommandBuffer(upload_cmd_, &begin));
    const bool ok = ImGui_ImplVulkan_CreateFontsTexture(upload_cmd_);
    VH_CHECK(vkEndCommandBuffer(upload_cmd_));
    VkSubmitInfo submit{};
    submit.sType = VK_STRUCTURE_TYPE_SUBMIT_INFO;
    submit.commandBufferCount = 1;
    submit.pCommandBuffers = &upload_cmd_;
    VH_CHECK(vkQueueSubmit(context_.queue(), 1, &submit, upload_fence_));
    VH_CHECK(vkWaitForFences(device, 1, &upload_fence_, VK_TRUE, UINT64_MAX));
    // Back to unsignalled, or the next submit with this fence would be invalid.
    VH_CHECK(vkResetFences(device, 1, &upload_fence_));
    // Frees the staging buffer, which is allowed only now that the copy has finished.
    ImGui_ImplVulkan_DestroyFontUploadObjects();
    return ok;
}

// Call it between frames: the pool reset invalidates the sets taken from pool_, including those
// used by commands still being recorded. The ImGui context, GLFW backend, render pass and
// framebuffers are kept.
bool ImGuiLayer::rebuild_fonts() {
    // 1.86 never frees an old font texture: a clean backend start frees it,
    // and resetting the pool returns the font's descriptor set.
    vkDeviceWaitIdle(context_.device());
    ImGui_ImplVulkan_Shutdown();
    // Lowered before the restart, so if init_backend throws, destroy() won't shut the backend down
    // twice.
    vulkan_backend_ = false;
    VH_CHECK(vkResetDescriptorPool(context_.device(), pool_, 0));
    init_backend();
    return upload_fonts();
}

void ImGuiLayer::set_min_image_count(uint32_t n) {
    // The backend asserts on less than 2, so 1 becomes 2. The value is also kept for the next
    // init_backend.
    min_image_count_ = std::max(n, 2u);
    ImGui_ImplVulkan_SetMinImageCount(min_image_count_);
}

void ImGuiLayer::create_framebuffers() {
    const Swapchain& swapchain = renderer_.swapchain();
    framebuffer_extent_ = swapchain.extent();
    generation_ = renderer_.swapchain_generation();
    // Filled with null handles first, so if a creation throws partway, destroy_framebuffers skips
    // the slots not reached.
    framebuffers_.assign(swapchain.image_count(), VK_NULL_HANDLE);
    for (uint32_t i = 0; i < swapchain.image_count(); ++i) {
        const VkImageView view = swapchain.view(i);
        VkFramebufferCreateInfo fb{};
        fb.sType = VK_STRUCTURE_TYPE_FRAMEBUFFER_CREATE_INFO;
        fb.renderPass = render_pass_;
        fb.attachmentCount = 1;
        fb.pAttachments = &view;
        fb.width = framebuffer_extent_.width;
        fb.height = framebuffer_extent_.height;
        fb.layers = 1;
        VH_CHECK(vkCreateFramebuffer(context_.device(), &fb, nullptr, &framebuffers_[i]));
    }
}

void ImGuiLayer::destroy_framebuffers() {
    for (VkFramebuffer fb : framebuffers_)
        if (fb)
            vkDestroyFramebuffer(context_.device(), fb, nullptr);
    framebuffers_.clear();
}

void ImGuiLayer::begin_frame() {
    ImGui_ImplVulkan_NewFrame();
    // Supplies window size, elapsed time and input, which ImGui::NewFrame reads, so it has to come
    // first.
    ImGui_ImplGlfw_NewFrame();
    ImGui::NewFrame();
}

// Closes the frame opened by begin_frame; cmd must be the command buffer in which the scene's pass
// is still open.
void ImGuiLayer::render(VkCommandBuffer cmd) {
    ImGui::Render();
    // A render pass can't begin inside dynamic rendering, so the scene's pass has to end before
    // the one below starts.
    renderer_.end_rendering();
    if (generation_ != renderer_.swapchain_generation()) {
        // The swapchain was re-created after a whole-device wait, so the old
        // framebuffers are no longer in use.
        destroy_framebuffers();
        create_framebuffers();
    }
    VkRenderPassBeginInfo begin{};
    begin.sType = VK_STRUCTURE_TYPE_RENDER_PASS_BEGIN_INFO;
    begin.renderPass = render_pass_;
    // Framebuffers are stored in swapchain image order, so the renderer's current image index
    // picks the matching one.
    begin.framebuffer = framebuffers_[renderer_.image_index()];
    begin.renderArea = {{0, 0}, framebuffer_extent_};
    vkCmdBeginRenderPass(cmd, &begin, VK_SUBPASS_CONTENTS_INLINE);
    ImGui_ImplVulkan_RenderDrawData(ImGui::GetDrawData(), cmd);
    vkCmdEndRenderPass(cmd);
}

} // namespace vh::render
