// Fonts, the theme and the text size that follows the window.

#include <algorithm>
#include <cmath>
#include <fstream>
#include <system_error>
#include <vector>

#include <GLFW/glfw3.h>
#include <stb_truetype.h>

#include "client/ui_kit.h"

namespace vh::client {

float text_scale = 0.0f;
float text_zoom = 1.0f;

namespace {

constexpr float smallest_zoom = 0.7f;
constexpr float largest_zoom = 2.0f;

// Presses of Ctrl +, - and 0 since the last update, oldest first. A window that
// draws nothing (minimised) may gather some; more than this many are dropped.
std::vector<ZoomKeys>& pending_presses() {
    static std::vector<ZoomKeys> presses;
    return presses;
}
constexpr size_t max_pending_presses = 32;

// The key handler that was there before ours; ours hands every event on to it.
GLFWkeyfun& earlier_key_handler() {
    static GLFWkeyfun handler = nullptr;
    return handler;
}

void key_event(GLFWwindow* window, int key, int scancode, int action, int mods) {
    if (GLFWkeyfun earlier = earlier_key_handler()) earlier(window, key, scancode, action, mods);
    text_size_key(key, action, mods);
}

TextSizeNotice& notice() {
    static TextSizeNotice n;
    return n;
}

// How long a press that changed nothing says so, in seconds.
constexpr double notice_seconds = 2.0;

// What the content scale, the window's height and the zoom ask for, in steps of 0.05.
float asked_text_scale(float content_scale_y, float window_height, float zoom) {
    const float auto_scale = std::clamp(window_height / (content_scale_y * 900.0f), 1.0f, 1.6f);
    return std::round(std::max(1.0f, content_scale_y) * auto_scale * zoom * 20.0f) / 20.0f;
}

// Dear ImGui asserts on an empty or malformed font file instead of failing, so
// the file is checked first: it must hold a TrueType font that parses.
bool is_truetype_file(const std::filesystem::path& path) {
    std::error_code ec;
    const auto size = std::filesystem::file_size(path, ec);
    if (ec || size == 0 || size > (64u << 20)) return false;
    std::vector<unsigned char> data(size);
    std::ifstream in(path, std::ios::binary);
    if (!in.read(reinterpret_cast<char*>(data.data()), static_cast<std::streamsize>(size))) return false;
    const int offset = stbtt_GetFontOffsetForIndex(data.data(), 0);
    if (offset < 0) return false;
    stbtt_fontinfo info;
    return stbtt_InitFont(&info, data.data(), offset) != 0;
}

} // namespace

float step_text_zoom(float zoom, ZoomKeys now, ZoomKeys before) {
    if (now.zoom_in && !before.zoom_in) zoom = std::min(largest_zoom, zoom + 0.1f);
    if (now.zoom_out && !before.zoom_out) zoom = std::max(smallest_zoom, zoom - 0.1f);
    if (now.reset && !before.reset) zoom = 1.0f;
    return zoom;
}

float fitting_text_scale(float window_width, float window_height) {
    const float fit = std::min(window_width / least_room_width, window_height / least_room_height);
    // Down to the step below; the small allowance keeps exact fits (630 / 315) whole.
    return fit > 0.0f ? std::floor(fit * 20.0f + 1e-3f) / 20.0f : 0.0f;
}

float wanted_text_scale(float content_scale_y, float window_width, float window_height, float zoom) {
    // The content scale and the zoom ask; the panels make room, down to the least a window holds.
    return std::max(smallest_text_scale, std::min(asked_text_scale(content_scale_y, window_height, zoom),
                                                  fitting_text_scale(window_width, window_height)));
}

const char* unchanged_press_text(ZoomKeys press, float zoom) {
    if (press.reset) return "The text is at its usual size.";
    if (press.zoom_out) return "The text is at its smallest.";
    return zoom >= largest_zoom - 0.01f ? "The text is at its largest." : "The text is as large as this window holds.";
}

float next_text_zoom(float zoom, ZoomKeys now, ZoomKeys before, float content_scale_y, float window_width,
                     float window_height) {
    const bool pressed = (now.zoom_in && !before.zoom_in) || (now.zoom_out && !before.zoom_out) ||
                         (now.reset && !before.reset);
    if (!pressed) return zoom;
    const float held = fitting_text_scale(window_width, window_height);
    while (zoom > smallest_zoom + 0.05f && asked_text_scale(content_scale_y, window_height, zoom) > held)
        zoom = std::max(smallest_zoom, zoom - 0.1f);
    return step_text_zoom(zoom, now, before);
}

FontSizes font_sizes(float scale) {
    return FontSizes{std::round(20.0f * scale), std::round(20.0f * scale), std::round(21.0f * scale),
                     std::round(40.0f * scale)};
}

ImFont* load_font(const std::filesystem::path& fonts_dir, const char* file, float size_px) {
    ImFontAtlas* atlas = ImGui::GetIO().Fonts;
    const std::filesystem::path path = fonts_dir / file;
    if (is_truetype_file(path)) {
        ImFontConfig config;
        config.OversampleH = 2;
        config.PixelSnapH = false;
        if (ImFont* font = atlas->AddFontFromFileTTF(path.string().c_str(), size_px, &config)) return font;
    }
    ImFontConfig fallback;
    fallback.SizePixels = std::round(0.8f * size_px);
    return atlas->AddFontDefault(&fallback);
}

void apply_theme(float scale) {
    ImGuiStyle style;
    ImGui::StyleColorsDark(&style);
    style.WindowPadding = ImVec2(14, 12);
    style.WindowRounding = 3;
    style.WindowBorderSize = 0;
    style.PopupRounding = 3;
    style.PopupBorderSize = 1;
    style.FramePadding = ImVec2(9, 5);
    style.FrameRounding = 3;
    style.FrameBorderSize = 1;
    style.ItemSpacing = ImVec2(9, 7);
    style.ItemInnerSpacing = ImVec2(7, 5);
    style.CellPadding = ImVec2(6, 4);
    style.ScrollbarSize = 12;
    style.ScrollbarRounding = 3;
    style.GrabRounding = 3;
    // Dear ImGui 1.86 has no separator-text style (its SeparatorText widget came later).
    style.ScaleAllSizes(scale);

    ImVec4* c = style.Colors;
    const ImVec4 gold(0.86f, 0.70f, 0.36f, 1.0f);
    const ImVec4 button(0.40f, 0.27f, 0.14f, 1.0f);
    const ImVec4 hovered(0.55f, 0.38f, 0.19f, 1.0f);
    const ImVec4 active(0.68f, 0.48f, 0.23f, 1.0f);
    const ImVec4 title(0.16f, 0.11f, 0.07f, 1.0f);
    c[ImGuiCol_Text] = ImVec4(0.94f, 0.89f, 0.78f, 1.0f);
    c[ImGuiCol_TextDisabled] = ImVec4(0.68f, 0.62f, 0.52f, 1.0f);
    c[ImGuiCol_WindowBg] = ImVec4(0.105f, 0.082f, 0.062f, 0.93f);
    c[ImGuiCol_ChildBg] = ImVec4(0, 0, 0, 0);
    c[ImGuiCol_PopupBg] = ImVec4(0.09f, 0.07f, 0.05f, 0.98f);
    c[ImGuiCol_Border] = ImVec4(0.86f, 0.70f, 0.36f, 0.45f);
    c[ImGuiCol_BorderShadow] = ImVec4(0, 0, 0, 0);
    c[ImGuiCol_FrameBg] = ImVec4(0.05f, 0.04f, 0.03f, 0.85f);
    c[ImGuiCol_FrameBgHovered] = ImVec4(0.16f, 0.12f, 0.08f, 0.90f);
    c[ImGuiCol_FrameBgActive] = ImVec4(0.22f, 0.16f, 0.10f, 1.0f);
    c[ImGuiCol_TitleBg] = title;
    c[ImGuiCol_TitleBgActive] = title;
    c[ImGuiCol_TitleBgCollapsed] = title;
    c[ImGuiCol_ScrollbarBg] = ImVec4(0, 0, 0, 0.20f);
    c[ImGuiCol_ScrollbarGrab] = button;
    c[ImGuiCol_ScrollbarGrabHovered] = hovered;
    c[ImGuiCol_ScrollbarGrabActive] = active;
    c[ImGuiCol_CheckMark] = gold;
    c[ImGuiCol_SliderGrab] = hovered;
    c[ImGuiCol_SliderGrabActive] = active;
    c[ImGuiCol_Button] = button;
    c[ImGuiCol_ButtonHovered] = hovered;
    c[ImGuiCol_ButtonActive] = active;
    c[ImGuiCol_Header] = ImVec4(0.40f, 0.27f, 0.14f, 0.60f);
    c[ImGuiCol_HeaderHovered] = hovered;
    c[ImGuiCol_HeaderActive] = active;
    c[ImGuiCol_Separator] = ImVec4(0.86f, 0.70f, 0.36f, 0.35f);
    c[ImGuiCol_SeparatorHovered] = gold;
    c[ImGuiCol_SeparatorActive] = gold;
    c[ImGuiCol_ResizeGrip] = ImVec4(0, 0, 0, 0);
    c[ImGuiCol_PlotHistogram] = ImVec4(0.72f, 0.17f, 0.16f, 1.0f);
    c[ImGuiCol_TableHeaderBg] = ImVec4(0.20f, 0.14f, 0.09f, 1.0f);
    c[ImGuiCol_TableBorderStrong] = ImVec4(0.86f, 0.70f, 0.36f, 0.25f);
    c[ImGuiCol_TableBorderLight] = ImVec4(0.86f, 0.70f, 0.36f, 0.25f);
    c[ImGuiCol_TableRowBg] = ImVec4(0, 0, 0, 0);
    c[ImGuiCol_TableRowBgAlt] = ImVec4(1.0f, 0.9f, 0.7f, 0.04f);
    c[ImGuiCol_NavHighlight] = gold; // the keyboard-navigation cursor's slot in 1.86
    c[ImGuiCol_ModalWindowDimBg] = ImVec4(0, 0, 0, 0.55f);
    ImGui::GetStyle() = style;
}

void build_fonts(const std::filesystem::path& fonts_dir, float scale) {
    ImGui::GetIO().Fonts->Clear();
    const FontSizes px = font_sizes(scale);
    FontSet& set = fonts();
    // The first font added becomes Dear ImGui's default.
    set.regular = load_font(fonts_dir, "AlegreyaSans-Regular.ttf", px.regular);
    set.bold = load_font(fonts_dir, "AlegreyaSans-Bold.ttf", px.bold);
    set.heading = load_font(fonts_dir, "Cinzel.ttf", px.heading);
    set.title = load_font(fonts_dir, "Cinzel.ttf", px.title);
    apply_theme(scale);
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
    std::vector<ZoomKeys>& presses = pending_presses();
    if (presses.size() < max_pending_presses) presses.push_back(press);
}

void install_text_size_keys(GLFWwindow* window) {
    GLFWkeyfun earlier = glfwSetKeyCallback(window, key_event);
    if (earlier != key_event) earlier_key_handler() = earlier;
}

const TextSizeNotice& text_size_notice() { return notice(); }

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
    presses.swap(pending_presses());
    for (const ZoomKeys& press : presses) {
        const float before = wanted_text_scale(sy, w, h, text_zoom);
        text_zoom = next_text_zoom(text_zoom, press, ZoomKeys{}, sy, w, h);
        if (std::fabs(wanted_text_scale(sy, w, h, text_zoom) - before) < 0.01f)
            notice() = TextSizeNotice{unchanged_press_text(press, text_zoom), glfwGetTime() + notice_seconds};
    }

    const float wanted = wanted_text_scale(sy, w, h, text_zoom);
    if (height <= 0 || std::fabs(wanted - text_scale) < 0.01f) return false;
    text_scale = wanted;
    build_fonts(fonts_dir, wanted);
    return true;
}

} // namespace vh::client
