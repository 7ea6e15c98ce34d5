/*
 * Runs the client from window creation to exit code. run makes the window and hands it to
 * run_window, which wraps it in a Frames object and calls FrameLoop::pass until that returns
 * false. What a pass shows follows from the session: no link means the lobby, a link without a
 * view means joining, and a view draws the game. Errors from starting or joining travel through
 * the lobby form, which outlives each session. Teardown order matters throughout: the GPU must be
 * idle before a session's meshes go, and the window must outlast the render objects made from it.
 */
#include "client/run.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>

#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>
#include <imgui.h>

#include "client/hero/world_view.h"
#include "client/lobby.h"
#include "client/net_link.h"
#include "client/play_session.h"
#include "client/ruler_view.h"
#include "client/ui_kit.h"
#include "render/check.h"
#include "render/context.h"
#include "render/imgui_layer.h"
#include "render/meshes.h"
#include "render/renderer.h"
#include "render/shapes.h"
#include "render/swapchain.h"

namespace vh::client {

// The floor of 1 applies only to the content scale; the fit to the work area comes after it and
// may shrink the window below 1600 by 900. With scale 1 and a work area of 1366 by 728 the factors
// are 1, 0.785 and 0.712, so the result is 1138 by 640, fractions cut off.
WindowSize window_size(bool has_monitor, float content_scale_y, int work_width, int work_height) {
    float s = 1.0f;
    if (has_monitor) {
        s = std::max(1.0f, content_scale_y);
        // A work area reported as zero would bring the factor, and so the window, down to nothing;
        // the content scale then stands alone.
        if (work_width > 0 && work_height > 0) {
            s = std::min({s, 0.92f * static_cast<float>(work_width) / 1600.0f,
                          0.88f * static_cast<float>(work_height) / 900.0f});
        }
    }
    return {static_cast<int>(1600.0f * s), static_cast<int>(900.0f * s)};
}

// Columns are filled one by one, as glm stores them; the last holds the shift that brings the
// camera point to 0. With zoom 6, view_w 1200 and cam_x 10, tile x 110 gives 110 * 0.01 - 0.1 = 1,
// the right edge. Both view sizes must be above zero.
glm::mat4 map_transform(float cam_x, float cam_y, float zoom, float view_w, float view_h) {
    glm::mat4 m(1.0f);
    m[0] = glm::vec4(2.0f * zoom / view_w, 0.0f, 0.0f, 0.0f);
    // Vulkan's clip space has y pointing down, hence the minus here and the opposite sign in the
    // shift below; the two must change together.
    m[1] = glm::vec4(0.0f, -2.0f * zoom / view_h, 0.0f, 0.0f);
    m[2] = glm::vec4(0.0f, 0.0f, 1.0f, 0.0f);
    m[3] = glm::vec4(-2.0f * zoom * cam_x / view_w, 2.0f * zoom * cam_y / view_h, 0.0f, 1.0f);
    return m;
}

int exit_code(const Options& options, bool has_view, uint32_t validation_errors) {
    if (validation_errors > 0) return 1;
    // Role 0 means the command line asked for no session, so ending in the lobby is then no
    // failure.
    if (options.role != 0 && options.mode != PlayHere && !has_view) return 1;
    return 0;
}

void sync_imgui_image_count(render::ImGuiLayer& imgui, const render::Swapchain& swapchain) {
    imgui.set_min_image_count(swapchain.min_image_count());
}

namespace {

struct WindowDeleter {
    void operator()(GLFWwindow* window) const { glfwDestroyWindow(window); }
};
using WindowPtr = std::unique_ptr<GLFWwindow, WindowDeleter>;

constexpr std::array<float, 4> SkyBlue = {0.55f, 0.68f, 0.80f, 1.0f};
constexpr std::array<float, 4> Dark = {0.09f, 0.11f, 0.09f, 1.0f};

GLFWwindow* create_window() {
    // Without this hint GLFW would create an OpenGL context for the window, and Vulkan could not
    // make a surface on it.
    glfwWindowHint(GLFW_CLIENT_API, GLFW_NO_API);
    WindowSize size;
    if (GLFWmonitor* monitor = glfwGetPrimaryMonitor()) {
        float sx = 1.0f, sy = 1.0f;
        glfwGetMonitorContentScale(monitor, &sx, &sy);
        int x = 0, y = 0, w = 0, h = 0;
        glfwGetMonitorWorkarea(monitor, &x, &y, &w, &h);
        size = window_size(true, sy, w, h);
    } else {
        size = window_size(false, 1.0f, 0, 0);
    }
    return glfwCreateWindow(size.width, size.height, "Varnholt", nullptr, nullptr);
}

// A session whose link has no view yet: follow the link until the game can be
// shown (then make its view), or end the session with the link's text.
void advance_joining(PlaySession& session, LobbyForm& form, Frames& frames, const Options& options, double dt) {
    session.link->update(dt);
    // Held as a string of its own, because clearing the session ends the link it was asked of.
    const std::string text = session.link->status_text();
    if (!text.empty()) {
        form.error = text;
        session.clear();
        return;
    }
    // Only a NetLink has to wait: it must both have joined and hold a snapshot before a view is
    // made. Any other link gets its view on the first call.
    if (auto* net = dynamic_cast<NetLink*>(session.link.get())) {
        if (net->client().state() != net::ClientState::joined || !net->client().has_snapshot()) return;
    }
    if (session.role == role_number(Role::ruler)) {
        // The view is given a bare pointer to the link, so the session must keep the link for as
        // long as the view lives.
        session.ruler_view = std::make_unique<RulerView>(session.link.get());
    } else {
        session.world_view = std::make_unique<WorldView>(session.link.get(), frames.meshes(), options.model_dir);
    }
}

// A pass that draws nothing (a minimised window). A local game stands still with
// it; a networked one goes on at its server, which drops a player it stops hearing
// from, so that link is still serviced. The hero stands meanwhile, as when its
// connection goes: a player who cannot see the world does not steer in it.
void keep_in_touch(PlaySession& session, double dt) {
    Link* link = session.link.get();
    if (!link || link->is_local()) return;
    if (session.world_view) link->hero().set_input(HeroInput{});
    link->update(dt);
}

void draw_joining_box(int32_t role) {
    begin_modal("##connecting", "", 420.0f * ui_scale());
    ImGui::Text("Joining the game as %s...", role == role_number(Role::ruler) ? "the ruler" : "a hero");
    end_panel();
}

render::ContextOptions context_options(const Options& options) {
    render::ContextOptions context_options;
    context_options.validation = options.validation;
    context_options.gpu = options.gpu;
    return context_options;
}

// The render objects of one window, each made after what it needs and gone in
// the reverse order; the window itself goes last.
struct WindowObjects {
    WindowPtr window;
    render::Context context;
    render::Renderer renderer;
    render::Shapes shapes;
    render::Meshes meshes;
    // Ctrl +/- are taken from key events, so a tap between two slow frames still counts;
    // the interface's own handler, installed next, hands every event on to this one.
    struct TextSizeKeys {
        explicit TextSizeKeys(GLFWwindow* window) { install_text_size_keys(window); }
    } text_size_keys;
    render::ImGuiLayer imgui;

    // The window is owned from the first initialiser on, so if a later member's constructor
    // throws, the members already built and the window are still released.
    WindowObjects(GLFWwindow* window_handle, const Options& options)
        : window(window_handle), context(window.get(), context_options(options)), renderer(context, window.get()),
          shapes(context, renderer.targets()), meshes(context, renderer.targets()), text_size_keys(window.get()),
          imgui(context, renderer, window.get()) {
        renderer.on_swapchain_recreated = [this](const render::Swapchain& swapchain) {
            sync_imgui_image_count(imgui, swapchain);
        };
    }
    // This body runs before any member is destroyed. The overlay goes before the renderer, so a
    // callback left in place could reach an overlay that no longer exists.
    ~WindowObjects() { renderer.on_swapchain_recreated = nullptr; }
    // The callback holds this object's address, so a copy would leave it pointing at the wrong
    // object.
    WindowObjects(const WindowObjects&) = delete;
    WindowObjects& operator=(const WindowObjects&) = delete;
};

// The session the command line asks for, if any; one that could not begin has
// no link, and its reason is printed and left in the lobby's form.
PlaySession command_line_session(const Options& options, LobbyForm& form) {
    PlaySession session;
    if (options.role == 0) return session;
    switch (options.mode) {
    case PlayHere: session = make_local_session(options.role, options, options.name, options.seed); break;
    case ConnectToServer:
        session = make_net_session(options.role, options, options.host, options.port, options.name, form.error);
        break;
    default: session = make_hosted_session(options, options.port, options.seed, options.name, form.error); break;
    }
    if (!session.link) std::fprintf(stderr, "%s\n", form.error.c_str());
    return session;
}

// Frames drawn through Vulkan into the program's window.
class WindowFrames final : public Frames {
public:
    WindowFrames(GLFWwindow* window, const Options& options)
        : objects_(window, options), fonts_dir_(find_fonts_dir(options.model_dir)) {}

    bool closing() override { return glfwWindowShouldClose(objects_.window.get()); }
    void poll_events() override { glfwPollEvents(); }
    void wait_events(double seconds) override { glfwWaitEventsTimeout(seconds); }
    double time() override { return glfwGetTime(); }
    void request_screenshot(const std::filesystem::path& path) override { objects_.renderer.request_screenshot(path); }
    bool begin_frame(const std::array<float, 4>& clear) override {
        // Comes first, so that a refused frame leaves no interface frame open. It also fills
        // frame_, which the draw calls and end_frame rely on.
        if (!objects_.renderer.begin_frame(frame_, clear[0], clear[1], clear[2], clear[3])) return false;
        // Fonts are rebuilt before the interface's frame begins, since text laid out in that frame
        // is measured with them.
        if (update_text_size(objects_.window.get(), fonts_dir_)) objects_.imgui.rebuild_fonts();
        objects_.imgui.begin_frame();
        objects_.shapes.clear();
        objects_.meshes.clear_instances();
        return true;
    }
    render::Shapes& shapes() override { return objects_.shapes; }
    render::Meshes& meshes() override { return objects_.meshes; }
    void draw_map(const glm::mat4& transform) override { objects_.shapes.draw(frame_.cmd, frame_.frame, transform); }
    void draw_scene(const glm::mat4& view_projection, const render::SceneLight& light) override {
        objects_.meshes.draw(frame_.cmd, frame_.frame, view_projection, light);
    }
    void end_frame() override {
        objects_.imgui.render(frame_.cmd);
        objects_.renderer.end_frame();
    }
    void wait_idle() override { objects_.context.wait_idle(); }

private:
    WindowObjects objects_;
    std::filesystem::path fonts_dir_;
    render::FrameInfo frame_;
};

}  // namespace

std::unique_ptr<Frames> window_frames(GLFWwindow* window, const Options& options) {
    return std::make_unique<WindowFrames>(window, options);
}

FrameLoop::FrameLoop(Frames& frames, const Options& options)
    : frames_(frames), options_(options), form_(lobby_form(options)) {
    session_ = command_line_session(options, form_);
    // Read after the session is made, so the time spent starting it does not count in the first
    // dt.
    previous_ = frames_.time();
}

FrameLoop::~FrameLoop() {
    // Also when a frame threw: the session's meshes go only once the GPU is done with them.
    frames_.wait_idle();
    session_.clear();
}

bool FrameLoop::pass() {
    if (frames_.closing()) return false;
    frames_.poll_events();
    // A negative limit means none. Only completed frames count: with a limit of 3, the pass after
    // the third drawn frame returns false, and refused frames do not use up the limit.
    if (options_.frames >= 0 && frame_count_ >= options_.frames) return false;
    // Asked for before the last frame is begun: with a limit of 10, when 9 have been drawn.
    if (options_.screenshot && options_.frames >= 0 && frame_count_ == options_.frames - 1)
        frames_.request_screenshot(std::filesystem::path(*options_.screenshot));
    const double now = frames_.time();
    const double dt = now - previous_;
    previous_ = now;

    // Keeps a refused frame from updating the link a second time with the same dt.
    bool link_updated = false;
    if (session_.link && !has_view()) {
        advance_joining(session_, form_, frames_, options_, dt);
        link_updated = true;
    }

    // The colour is chosen after joining has advanced, so a view made in this pass already gets
    // its own background.
    if (!frames_.begin_frame(session_.world_view ? SkyBlue : Dark)) {
        if (!link_updated) keep_in_touch(session_, dt);
        // Refused frames skip the frame cap below; this wait keeps the loop from spinning, at
        // about 20 passes a second unless events arrive.
        frames_.wait_events(0.05);
        return true;
    }

    if (RulerView* view = session_.ruler_view.get()) {
        view->update(dt);
        view->draw_hud();
        view->draw_map(frames_.shapes());
        // Takes pixels_per_tile rather than the bare zoom, as the view size is in screen pixels:
        // zoom 6 at interface scale 2 goes in as 12.
        frames_.draw_map(map_transform(view->cam_x, view->cam_y, view->pixels_per_tile(), view->view_w, view->view_h));
    } else if (WorldView* view = session_.world_view.get()) {
        view->update(dt);
        view->draw_hud();
        view->draw(frames_.meshes());
        const render::SceneLight light = view->scene_light();
        const glm::mat4 view_projection = view->view_projection();
        frames_.draw_scene(view_projection, light);
    } else if (session_.link) {
        draw_joining_box(session_.role);
    } else {
        PlaySession started = draw_lobby(form_, options_);
        // An attempt that gave no link leaves the empty session in place, and the lobby is drawn
        // again next pass. A new link is first advanced in the next pass.
        if (started.link) session_ = std::move(started);
    }
    draw_text_size_notice(frames_.time());
    frames_.end_frame();
    ++frame_count_;

    // Measured from the start of the pass: after 3 ms of work it sleeps about 5.3 ms of the 8.3 ms
    // that 120 frames a second allow. The sleep counts in the next dt.
    const double spent = frames_.time() - now;
    if (spent < 1.0 / MaxFrameRate)
        std::this_thread::sleep_for(std::chrono::duration<double>(1.0 / MaxFrameRate - spent));

    const bool leave = (session_.ruler_view && session_.ruler_view->leaving()) ||
                       (session_.world_view && session_.world_view->leaving());
    if (leave) {
        // The frame just ended may still be using the session's meshes on the GPU, so nothing is
        // released before this returns. The loop then goes on, back in the lobby.
        frames_.wait_idle();
        session_.clear();
        frames_.meshes().clear();
    }
    return true;
}

namespace {

// The frames of one window; its render objects and the session go when this returns or throws.
int run_window(GLFWwindow* window, const Options& options) {
    const std::unique_ptr<Frames> frames = window_frames(window, options);
    // Declared after frames so that it is destroyed first: its destructor still calls wait_idle on
    // them.
    FrameLoop loop(*frames, options);
    while (loop.pass()) {
    }
    // Passes 0 errors because run reads the validation count itself, once everything here has been
    // torn down.
    return exit_code(options, loop.has_view(), 0);
}

}  // namespace

int run(const Options& options) {
    GLFWwindow* window = create_window();
    if (!window) {
        std::fputs("Could not create a window.\n", stderr);
        return 1;
    }
    // The window belongs to run_window from here on and is gone when it returns, so it must not be
    // used or destroyed again below.
    const int code = run_window(window, options);
    // Read after teardown, so that errors reported while the render objects are destroyed count
    // towards the exit code too.
    const render::MessageCounts counts = render::message_counts();
    if (options.validation)
        std::printf("Validation: %d errors, %d warnings\n", static_cast<int>(counts.errors),
                    static_cast<int>(counts.warnings));
    if (counts.errors > 0) return 1;
    return code;
}

}  // namespace vh::client
