#pragma once

// The client's one look: theme, fonts, the text size and the few widgets that
// every screen shares. Everything goes through Dear ImGui's public interface;
// the renderer's ImGuiLayer owns the context and uploads the font atlas.

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include <imgui.h>

#include "client/theme.h"

struct GLFWwindow;

namespace vh::client {

// Process-wide text state. text_scale stays 0 until the first font build.
extern float text_scale;
extern float text_zoom; // the player's Ctrl +/- factor, within [0.7, 2.0]

// The fonts of the current build; all point into Dear ImGui's atlas and are
// replaced together on every rebuild.
struct FontSet {
    ImFont* regular = nullptr;
    ImFont* bold = nullptr;
    ImFont* heading = nullptr;
    ImFont* title = nullptr;
};

FontSet& fonts();

float ui_scale();
float panel_margin();

// `extra` flags join the panel's own (a panel measured without a scroll bar).
bool begin_panel(const char* id, std::string_view title, ImVec2 position, ImVec2 pivot, float width,
                 float height, float max_height, ImGuiWindowFlags extra = 0);
bool begin_modal(const char* id, std::string_view title, float width);
// After every begin_panel and begin_modal, whatever they returned.
void end_panel();
// A modal popup (opened with ImGui::OpenPopup) in the panels' look: centred,
// sized to its contents, titled and framed like every other window. Call
// end_popup only when begin_popup returned true.
bool begin_popup(const char* id, std::string_view title);
void end_popup();

// A window's rectangle on the screen, in pixels.
struct ScreenRect {
    ImVec2 min{0, 0};
    ImVec2 max{0, 0};
};
// The windows end_panel and end_popup closed in the previous Dear ImGui frame:
// what is drawn under the panels (labels) keeps clear of them.
const std::vector<ScreenRect>& last_frame_panels();

void panel_frame(ImDrawList* draw_list, ImVec2 a, ImVec2 b);
void panel_title(std::string_view text);
void section_heading(std::string_view text);
bool hud_button(const char* label, float width);
// height <= 0 takes 1.25 times the font size.
void progress_bar(float fraction, std::string_view caption, const ImVec4& colour, float height);
void hint_text(std::string_view text);
// `text` cut short with "..." where it is wider than `width` in the current font.
std::string fitted_text(std::string_view text, float width);
// The same, drawn as plain text.
void ellipsis_text(std::string_view text, float width);

ImFont* load_font(const std::filesystem::path& fonts_dir, const char* file, float size_px);

// Called before each Dear ImGui frame; true when the fonts were rebuilt and the
// atlas must be uploaded again (ImGuiLayer::rebuild_fonts).
bool update_text_size(GLFWwindow* window, const std::filesystem::path& fonts_dir);

// Ctrl with +, - or 0 as the window library reports the keys: every press
// counts, however short (a tap within one slow frame too), and takes effect
// at the next update_text_size. Repeats of a held key do not.
void text_size_key(int key, int action, int mods);
// Has the window's key events reach text_size_key, after the handler that was there before.
void install_text_size_keys(GLFWwindow* window);

// A press that could change nothing says so for a little while: the text and
// until when (window library's clock, seconds).
struct TextSizeNotice {
    std::string text;
    double until = 0.0;
};
const TextSizeNotice& text_size_notice();
// Draws the notice over everything while it lasts.
void draw_text_size_notice(double now);

// --- The text-size rules as pure functions (update_text_size uses them) ---

struct ZoomKeys {
    bool zoom_in = false;
    bool zoom_out = false;
    bool reset = false;
};

// The zoom after the press edges of `now` against `before`, in the order in, out, reset.
float step_text_zoom(float zoom, ZoomKeys now, ZoomKeys before);
// The same on a window of that size: a press steps from the largest zoom at or
// below `zoom` whose text the window shows as asked, so Ctrl - shrinks the text
// at once however often Ctrl + was pressed past what the window holds. Without
// a press the zoom stays, to show in full again on a larger window.
float next_text_zoom(float zoom, ZoomKeys now, ZoomKeys before, float content_scale_y, float window_width,
                     float window_height);
// What a press that left the text as it was says.
const char* unchanged_press_text(ZoomKeys press, float zoom);
// The least room the panels need, in units of the interface scale: the panel
// in use whole, with the others' title bars beside or below it. A window holds
// the text up to the size at which it still has that room.
inline constexpr float LeastRoomWidth = 560.0f;
inline constexpr float LeastRoomHeight = 315.0f;
// Body text never gets smaller than 14 pixels.
inline constexpr float SmallestTextScale = 0.7f;

// The largest scale, in steps of 0.05, at which a window of that size has the least room.
float fitting_text_scale(float window_width, float window_height);
// The wanted interface scale, in steps of 0.05, for a window of the given size
// in screen units at the given vertical content scale: what the content scale,
// the window's height and the zoom ask for, within what the window can hold,
// and never below the smallest.
float wanted_text_scale(float content_scale_y, float window_width, float window_height, float zoom);
// Pixel sizes of the four fonts at a scale, in FontSet order.
struct FontSizes {
    float regular = 0;
    float bold = 0;
    float heading = 0;
    float title = 0;
};
FontSizes font_sizes(float scale);
// Rebuilds the atlas at `scale` with the four fonts and applies the theme.
void build_fonts(const std::filesystem::path& fonts_dir, float scale);

} // namespace vh::client
