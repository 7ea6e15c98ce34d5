#pragma once
// The client's life between start-up and exit: the window, the renderer, the
// lobby and the current play session, one frame after another.

#include <cstdint>

#include <glm/glm.hpp>

#include "client/options.h"

namespace vh::render {
class ImGuiLayer;
class Swapchain;
}  // namespace vh::render

namespace vh::client {

// Opens the window and runs frames until it closes (or --frames have been
// drawn); the exit code, 0 or 1. Render failures leave as exceptions.
int run(const Options& options);

// --- The loop's rules as pure functions ---

struct WindowSize {
    int width = 1600;
    int height = 900;
};
// 1600 by 900 times one factor: the monitor's vertical content scale (at least
// 1), lowered to fit 92% of the work area's width and 88% of its height.
WindowSize window_size(bool has_monitor, float content_scale_y, int work_width, int work_height);

// The ruler map's transform: tiles around the camera point to clip space, map y up.
glm::mat4 map_transform(float cam_x, float cam_y, float zoom, float view_w, float view_h);

// 1 for a --connect or --host session from the command line that has no view at
// the end, or for any validation error; otherwise 0.
int exit_code(const Options& options, bool has_view, uint32_t validation_errors);

// The renderer's swapchain-recreated callback: the overlay follows the new image count.
void sync_imgui_image_count(render::ImGuiLayer& imgui, const render::Swapchain& swapchain);

// The frame cap: at most this many frames a second.
inline constexpr double MaxFrameRate = 120.0;

}  // namespace vh::client
