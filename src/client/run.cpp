#include "client/run.h"

#include <algorithm>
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

WindowSize window_size(bool has_monitor, float content_scale_y, int work_width, int work_height) {
    float s = 1.0f;
    if (has_monitor) {
        s = std::max(1.0f, content_scale_y);
        if (work_width > 0 && work_height > 0) {
            s = std::min({s, 0.92f * static_cast<float>(work_width) / 1600.0f,
                          0.88f * static_cast<float>(work_height) / 900.0f});
        }
    }
    return {static_cast<int>(1600.0f * s), static_cast<int>(900.0f * s)};
}

glm::mat4 map_transform(float cam_x, float cam_y, float zoom, float view_w, float view_h) {
    glm::mat4 m(1.0f);
    m[0] = glm::vec4(2.0f * zoom / view_w, 0.0f, 0.0f, 0.0f);
    m[1] = glm::vec4(0.0f, -2.0f * zoom / view_h, 0.0f, 0.0f);
    m[2] = glm::vec4(0.0f, 0.0f, 1.0f, 0.0f);
    m[3] = glm::vec4(-2.0f * zoom * cam_x / view_w, 2.0f * zoom * cam_y / view_h, 0.0f, 1.0f);
    return m;
}

int exit_code(const Options& options, bool has_view, uint32_t validation_errors) {
    if (validation_errors > 0) return 1;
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

constexpr float SkyBlue[4] = {0.55f, 0.68f, 0.80f, 1.0f};
constexpr float Dark[4] = {0.09f, 0.11f, 0.09f, 1.0f};

GLFWwindow* create_window() {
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
void advance_joining(PlaySession& session, LobbyForm& form, render::Meshes& meshes, const Options& options,
                     double dt) {
    session.link->update(dt);
    const std::string text = session.link->status_text();
    if (!text.empty()) {
        form.error = text;
        session.clear();
        return;
    }
    if (auto* net = dynamic_cast<NetLink*>(session.link.get())) {
        if (net->client().state() != net::ClientState::joined || !net->client().has_snapshot()) return;
    }
    if (session.role == role_number(Role::ruler)) {
        session.ruler_view = std::make_unique<RulerView>(session.link.get());
    } else {
        session.world_view = std::make_unique<WorldView>(session.link.get(), meshes, options.model_dir);
    }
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

    WindowObjects(GLFWwindow* window_handle, const Options& options)
        : window(window_handle), context(window.get(), context_options(options)), renderer(context, window.get()),
          shapes(context, renderer.targets()), meshes(context, renderer.targets()), text_size_keys(window.get()),
          imgui(context, renderer, window.get()) {
        renderer.on_swapchain_recreated = [this](const render::Swapchain& swapchain) {
            sync_imgui_image_count(imgui, swapchain);
        };
    }
    ~WindowObjects() { renderer.on_swapchain_recreated = nullptr; }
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

// The frames of one window until it closes, --frames are drawn or an error
// leaves as an exception; the session ends before the window's objects go.
int run_frames(WindowObjects& objects, const Options& options) {
    render::Renderer& renderer = objects.renderer;
    render::Shapes& shapes = objects.shapes;
    render::Meshes& meshes = objects.meshes;
    render::ImGuiLayer& imgui = objects.imgui;
    GLFWwindow* window = objects.window.get();

    LobbyForm form = lobby_form(options);
    PlaySession session;
    // Ends the session while the render objects are still there, also when a frame throws.
    struct SessionEnd {
        PlaySession& session;
        const render::Context& context;
        ~SessionEnd() {
            context.wait_idle();
            session.clear();
        }
    } session_end{session, objects.context};

    session = command_line_session(options, form);
    const std::filesystem::path fonts_dir = find_fonts_dir(options.model_dir);

    int32_t frame_count = 0;
    double previous = glfwGetTime();
    while (!glfwWindowShouldClose(window)) {
        glfwPollEvents();
        if (options.frames >= 0 && frame_count >= options.frames) break;
        if (options.screenshot && options.frames >= 0 && frame_count == options.frames - 1)
            renderer.request_screenshot(std::filesystem::path(*options.screenshot));
        const double now = glfwGetTime();
        const double dt = now - previous;
        previous = now;

        if (session.link && !session.ruler_view && !session.world_view)
            advance_joining(session, form, meshes, options, dt);

        const float* clear = session.world_view ? SkyBlue : Dark;
        render::FrameInfo frame;
        if (!renderer.begin_frame(frame, clear[0], clear[1], clear[2], clear[3])) {
            // No area (minimised) or a fresh swapchain: nothing moves until a frame can be drawn.
            glfwWaitEventsTimeout(0.05);
            continue;
        }
        if (update_text_size(window, fonts_dir)) imgui.rebuild_fonts();
        imgui.begin_frame();
        shapes.clear();
        meshes.clear_instances();

        if (RulerView* view = session.ruler_view.get()) {
            view->update(dt);
            view->draw_hud();
            view->draw_map(shapes);
            shapes.draw(frame.cmd, frame.frame,
                        map_transform(view->cam_x, view->cam_y, view->pixels_per_tile(), view->view_w, view->view_h));
        } else if (WorldView* view = session.world_view.get()) {
            view->update(dt);
            view->draw_hud();
            view->draw(meshes);
            const render::SceneLight light = view->scene_light();
            const glm::mat4 view_projection = view->view_projection();
            meshes.draw(frame.cmd, frame.frame, view_projection, light);
        } else if (session.link) {
            draw_joining_box(session.role);
        } else {
            PlaySession started = draw_lobby(form, options);
            if (started.link) session = std::move(started);
        }
        draw_text_size_notice(glfwGetTime());

        imgui.render(frame.cmd);
        renderer.end_frame();
        ++frame_count;

        const double spent = glfwGetTime() - now;
        if (spent < 1.0 / MaxFrameRate)
            std::this_thread::sleep_for(std::chrono::duration<double>(1.0 / MaxFrameRate - spent));

        const bool leave = (session.ruler_view && session.ruler_view->leaving()) ||
                           (session.world_view && session.world_view->leaving());
        if (leave) {
            objects.context.wait_idle();
            session.clear();
            meshes.clear();
        }
    }
    const bool has_view = session.ruler_view || session.world_view;
    return exit_code(options, has_view, 0);
}

// The frames of one window; its render objects and the session go when this returns or throws.
int run_window(GLFWwindow* window, const Options& options) {
    WindowObjects objects(window, options);
    return run_frames(objects, options);
}

}  // namespace

int run(const Options& options) {
    GLFWwindow* window = create_window();
    if (!window) {
        std::fputs("Could not create a window.\n", stderr);
        return 1;
    }
    const int code = run_window(window, options);
    const render::MessageCounts counts = render::message_counts();
    if (options.validation)
        std::printf("Validation: %d errors, %d warnings\n", static_cast<int>(counts.errors),
                    static_cast<int>(counts.warnings));
    if (counts.errors > 0) return 1;
    return code;
}

}  // namespace vh::client
