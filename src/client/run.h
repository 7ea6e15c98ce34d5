#pragma once
// The client's life between start-up and exit: the window, the renderer, the
// lobby and the current play session, one frame after another.

#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>

#include <glm/glm.hpp>

#include "client/lobby.h"
#include "client/options.h"
#include "client/play_session.h"
#include "render/mesh_data.h"

struct GLFWwindow;

namespace vh::render {
class ImGuiLayer;
class Meshes;
class Shapes;
class Swapchain;
}  // namespace vh::render

namespace vh::client {

// Opens the window and runs frames until it closes (or --frames have been
// drawn); the exit code, 0 or 1. Render failures leave as exceptions.
int run(const Options& options);

// The window and its render objects as the frame loop sees them: one frame's
// calls. The program's own draw through Vulkan into its window; a test's may
// refuse frames, as the renderer does while the window has no area.
class Frames {
public:
    virtual ~Frames() = default;
    virtual bool closing() = 0;
    virtual void poll_events() = 0;
    // Blocks until a window event comes or `seconds` have passed.
    virtual void wait_events(double seconds) = 0;
    // Seconds on the window library's clock.
    virtual double time() = 0;
    // Saves the next frame presented.
    virtual void request_screenshot(const std::filesystem::path& path) = 0;
    // Begins a frame cleared to `clear`, with the interface's frame begun and the
    // drawing lists empty. False when none can be drawn now (no area, a fresh
    // swapchain): nothing was begun and nothing is to be ended.
    virtual bool begin_frame(const std::array<float, 4>& clear) = 0;
    virtual render::Shapes& shapes() = 0;
    virtual render::Meshes& meshes() = 0;
    // Records the frame's shapes under the map's transform, or its meshes.
    virtual void draw_map(const glm::mat4& transform) = 0;
    virtual void draw_scene(const glm::mat4& view_projection, const render::SceneLight& light) = 0;
    // Draws the panels over the frame and presents it.
    virtual void end_frame() = 0;
    // Returns once the GPU is done with every frame handed to it.
    virtual void wait_idle() = 0;
};

// The program's frames in `window`, which they take over and destroy last.
std::unique_ptr<Frames> window_frames(GLFWwindow* window, const Options& options);

// The lobby and the current play session, shown one frame after another.
class FrameLoop {
public:
    // Starts the session the command line asks for, if any.
    FrameLoop(Frames& frames, const Options& options);
    // Ends the session once the GPU is done with it.
    ~FrameLoop();
    FrameLoop(const FrameLoop&) = delete;
    FrameLoop& operator=(const FrameLoop&) = delete;

    // One pass: window events, the session's link, and a frame when one can be
    // drawn. False once the window closes or --frames frames have been drawn.
    bool pass();

    PlaySession& session() { return session_; }
    const LobbyForm& form() const { return form_; }
    int32_t frames_drawn() const { return frame_count_; }
    bool has_view() const { return session_.ruler_view || session_.world_view; }

private:
    Frames& frames_;
    const Options& options_;
    LobbyForm form_;
    PlaySession session_;
    int32_t frame_count_ = 0;
    double previous_ = 0.0;
};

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
