// The text size that follows the window, its content scale and the player's Ctrl +/-.

#include <algorithm>
#include <cmath>
#include <vector>

#include <GLFW/glfw3.h>

#include "client/ui_kit.h"

namespace vh::client {

float text_scale = 0.0f;
float text_zoom = 1.0f;

namespace {

constexpr float SmallestZoom = 0.7f;
constexpr float LargestZoom = 2.0f;

// A window that draws nothing (minimised) may gather presses; more than this many are dropped.
constexpr size_t MaxPendingPresses = 32;
// How long a press that changed nothing says so, in seconds.
constexpr double NoticeSeconds = 2.0;

// What the keys left for the next update: the presses of Ctrl +, - and 0 since
// the last one, oldest first; the key handler that was there before ours (ours
// hands every event on to it); and what a press that changed nothing says.
struct KeyState {
    std::vector<ZoomKeys> presses;
    GLFWkeyfun earlier = nullptr;
    TextSizeNotice notice;
};

KeyState& keys() {
    static KeyState state;
    return state;
}

void key_event(GLFWwindow* window, int key, int scancode, int action, int mods) {
    if (GLFWkeyfun earlier = keys().earlier) earlier(window, key, scancode, action, mods);
    text_size_key(key, action, mods);
}

// What the content scale, the window's height and the zoom ask for, in steps of 0.05.
float asked_text_scale(float content_scale_y, float window_height, float zoom) {
    const float auto_scale = std::clamp(window_height / (content_scale_y * 900.0f), 1.0f, 1.6f);
    return std::round(std::max(1.0f, content_scale_y) * auto_scale * zoom * 20.0f) / 20.0f;
}

} // namespace

float step_text_zoom(float zoom, ZoomKeys now, ZoomKeys before) {
    if (now.zoom_in && !before.zoom_in) zoom = std::min(LargestZoom, zoom + 0.1f);
    if (now.zoom_out && !before.zoom_out) zoom = std::max(SmallestZoom, zoom - 0.1f);
    if (now.reset && !before.reset) zoom = 1.0f;
    return zoom;
}

float fitting_text_scale(float window_width, float window_height) {
    const float fit = std::min(window_width / LeastRoomWidth, window_height / LeastRoomHeight);
    // Down to the step below; the small allowance keeps exact fits (630 / 315) whole.
    return fit > 0.0f ? std::floor(fit * 20.0f + 1e-3f) / 20.0f : 0.0f;
}

float wanted_text_scale(float content_scale_y, float window_width, float window_height, float zoom) {
    // The content scale and the zoom ask; the panels make room, down to the least a window holds.
    return std::max(SmallestTextScale, std::min(asked_text_scale(content_scale_y, window_height, zoom),
                                                fitting_text_scale(window_width, window_height)));
}

const char* unchanged_press_text(ZoomKeys press, float zoom) {
    if (press.reset) return "The text is at its usual size.";
    if (press.zoom_out) return "The text is at its smallest.";
    return zoom >= LargestZoom - 0.01f ? "The text is at its largest." : "The text is as large as this window holds.";
}

float next_text_zoom(float zoom, ZoomKeys now, ZoomKeys before, float content_scale_y, float window_width,
                     float window_height) {
    const bool pressed = (now.zoom_in && !before.zoom_in) || (now.zoom_out && !before.zoom_out) ||
                         (now.reset && !before.reset);
    if (!pressed) return zoom;
    const float held = fitting_text_scale(window_width, window_height);
    while (zoom > SmallestZoom + 0.05f && asked_text_scale(content_scale_y, window_height, zoom) > held)
        zoom = std::max(SmallestZoom, zoom - 0.1f);
    return step_text_zoom(zoom, now, before);
}

void text_size_key(int key, int action, int mods) {
    // A held key's repeats and its release change nothing: one press, one step.
    if (action != GLFW_PRESS || (mods & GLFW_MOD_CONTROL) == 0) return;
    ZoomKeys press;
    if (key == GLFW_KEY_EQUAL || key == GLFW_KEY_KP_ADD)
        press.zoom_in = true;
    else if (key == GLFW_KEY_MINUS || key == GLFW_KEY_KP_SUBTRACT)
        press.zoom_out = true;
    else if (key == GLFW_KEY_0)
        press.reset = true;
    else
        return;
    std::vector<ZoomKeys>& presses = keys().presses;
    if (presses.size() < MaxPendingPresses) presses.push_back(press);
}

void install_text_size_keys(GLFWwindow* window) {
    GLFWkeyfun earlier = glfwSetKeyCallback(window, key_event);
    if (earlier != key_event) keys().earlier = earlier;
}

const TextSizeNotice& text_size_notice() { return keys().notice; }

bool update_text_size(GLFWwindow* window, const std::filesystem::path& fonts_dir) {
    float sx = 1.0f;
    float sy = 1.0f;
    glfwGetWindowContentScale(window, &sx, &sy);
    if (!(sy > 0.0f)) sy = 1.0f;
    int width = 0;
    int height = 0;
    glfwGetWindowSize(window, &width, &height);
    const float w = static_cast<float>(width);
    const float h = static_cast<float>(height);

    // Every press since the last frame, in order, however short it was.
    std::vector<ZoomKeys> presses;
    presses.swap(keys().presses);
    for (const ZoomKeys& press : presses) {
        const float before = wanted_text_scale(sy, w, h, text_zoom);
        text_zoom = next_text_zoom(text_zoom, press, ZoomKeys{}, sy, w, h);
        if (std::fabs(wanted_text_scale(sy, w, h, text_zoom) - before) < 0.01f)
            keys().notice = TextSizeNotice{unchanged_press_text(press, text_zoom), glfwGetTime() + NoticeSeconds};
    }

    const float wanted = wanted_text_scale(sy, w, h, text_zoom);
    if (height <= 0 || std::fabs(wanted - text_scale) < 0.01f) return false;
    text_scale = wanted;
    build_fonts(fonts_dir, wanted);
    return true;
}

} // namespace vh::client
