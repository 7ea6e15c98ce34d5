#pragma once

// The process's one Dear ImGui context, bound to the window (GLFW backend) and
// to the renderer (Vulkan backend). Dear ImGui 1.86's Vulkan backend needs a
// VkRenderPass, so the panels are drawn in a render pass of the layer's own
// right after the scene's dynamic-rendering pass, loading what the scene drew.
// Keys beyond 1.86's ImGuiKey_ list are read by GLFW key code, for example
// ImGui::IsKeyDown(GLFW_KEY_W): 1.86's GLFW backend indexes KeysDown that way.
// Link vh_render_imgui (it brings vh_render along).

#include <cstdint>
#include <vector>

#include <volk.h>

struct GLFWwindow;

namespace vh::render {

class Context;
class Renderer;

class ImGuiLayer {
public:
    // Drawn into the renderer's images, as many as its swapchain has now.
    ImGuiLayer(Context& context, Renderer& renderer, GLFWwindow* window);
    ~ImGuiLayer();
    ImGuiLayer(const ImGuiLayer&) = delete;
    ImGuiLayer& operator=(const ImGuiLayer&) = delete;

    // Once per frame, after Renderer::begin_frame gave true.
    void begin_frame();
    // After all scene drawing, before Renderer::end_frame: ends the scene's
    // pass and draws the panels over it.
    void render(VkCommandBuffer cmd);
    // After the font atlas changed: uploads it anew, freeing the old texture.
    bool rebuild_fonts();
    // After every swapchain re-creation; raised to 2 when smaller.
    void set_min_image_count(uint32_t n);
    uint32_t min_image_count() const { return min_image_count_; }

    // Result callback of the Vulkan backend: anything but VK_SUCCESS is fatal.
    static void check_vk_result(VkResult result);
    // Device memory blocks the Vulkan backend holds right now.
    static uint32_t backend_memory_blocks();

private:
    void init_backend();
    bool upload_fonts();
    void create_framebuffers();
    void destroy_framebuffers();
    void destroy();

    Context& context_;
    Renderer& renderer_;
    VkDescriptorPool pool_ = VK_NULL_HANDLE;
    VkFormat colour_format_ = VK_FORMAT_UNDEFINED;
    VkRenderPass render_pass_ = VK_NULL_HANDLE;
    std::vector<VkFramebuffer> framebuffers_; // one per swapchain image
    VkExtent2D framebuffer_extent_{0, 0};
    uint64_t generation_ = 0;                 // the swapchain the framebuffers belong to
    uint32_t min_image_count_ = 2;
    uint32_t image_count_ = 2;
    VkCommandPool upload_pool_ = VK_NULL_HANDLE;
    VkCommandBuffer upload_cmd_ = VK_NULL_HANDLE;
    VkFence upload_fence_ = VK_NULL_HANDLE;
    bool imgui_context_ = false;
    bool glfw_backend_ = false;
    bool vulkan_backend_ = false;
};

} // namespace vh::render
