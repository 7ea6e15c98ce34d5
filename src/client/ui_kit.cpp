/*
 * Draws the client's framed windows and the widgets inside them, with lengths multiplied by the
 * interface scale. A begin function sets the next window's place and size limits, opens it and
 * writes its title; the matching end function draws the gold frame, notes the window's rectangle
 * and closes it. Those rectangles gather in one record that turns over with the frame count, from
 * which last_frame_panels answers. The widgets draw at the current window's cursor and then
 * reserve the room they used, so they belong between a begin and its end.
 */
#include "client/ui_kit.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <string>
#include <vector>

namespace vh::client {

namespace {

ImVec4 gold(float alpha) { return with_alpha(colour::Gold, alpha); }
ImU32 gold_u32(float alpha) { return ImGui::ColorConvertFloat4ToU32(gold(alpha)); }

// NoFocusOnAppearing keeps a panel that opens from taking the keyboard focus from what the player
// is using; NoSavedSettings fits windows whose place is set anew on every frame.
constexpr ImGuiWindowFlags FixedWindowFlags =
    ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove |
    ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoFocusOnAppearing;
constexpr ImGuiWindowFlags AutoSizeFlags = FixedWindowFlags | ImGuiWindowFlags_AlwaysAutoResize;
// A modal popup takes the focus: its buttons answer the keyboard at once.
constexpr ImGuiWindowFlags PopupFlags = AutoSizeFlags & ~ImGuiWindowFlags_NoFocusOnAppearing;

// Before the first font build the set is empty: fall back to the font in use.
void push_font(ImFont* font) { ImGui::PushFont(font ? font : ImGui::GetFont()); }

ImVec2 add(ImVec2 a, ImVec2 b) { return ImVec2(a.x + b.x, a.y + b.y); }

// `d` reaches from the centre to each corner, so the diamond is 2d wide. The corners run
// clockwise, as Dear ImGui's anti-aliased fill needs.
void diamond(ImDrawList* dl, float x, float y, float d, ImU32 fill) {
    dl->AddQuadFilled(ImVec2(x, y - d), ImVec2(x + d, y), ImVec2(x, y + d), ImVec2(x - d, y), fill);
}

// The windows closed in this frame and in the one before, per Dear ImGui context.
struct PanelRecord {
    // Only compared, to tell one context's frames from another's; never owned or followed.
    ImGuiContext* context = nullptr;
    int frame = -1;
    std::vector<ScreenRect> current;
    std::vector<ScreenRect> previous;
};

PanelRecord& panel_record() {
    static PanelRecord record;
    return record;
}

// The first window closed in a new frame turns the record over; later ones only append. If frame
// 10 closed A and B, the first window of frame 11 moves both to `previous`. If the next window
// closes only in frame 12, A and B are too old and `previous` stays empty.
void note_panel(ScreenRect rect) {
    PanelRecord& r = panel_record();
    ImGuiContext* context = ImGui::GetCurrentContext();
    const int frame = ImGui::GetFrameCount();
    if (r.context != context || r.frame != frame) {
        const bool follows = r.context == context && r.frame == frame - 1;
        r.previous.clear();
        // `previous` is already empty here, so the swap also empties `current` and both vectors
        // keep their storage.
        if (follows) r.previous.swap(r.current);
        r.current.clear();
        r.context = context;
        r.frame = frame;
    }
    r.current.push_back(rect);
}

// What a centred window may take of the display: all of it but the margins.
ImVec2 screen_room(ImVec2 display) {
    // At a scale of 1.5 the margin is 18 pixels, so a 1280 by 720 display leaves 1244 by 684. The
    // floor of 1 keeps the limits positive on a display smaller than its margins.
    const float m = 12.0f * (text_scale > 0.0f ? text_scale : 1.0f);
    return ImVec2(std::max(display.x - 2.0f * m, 1.0f), std::max(display.y - 2.0f * m, 1.0f));
}

// The gold frame around the current window, noted as a panel of this frame.
void frame_window() {
    // Needs the window still current, so it runs before End or EndPopup.
    ImDrawList* dl = ImGui::GetWindowDrawList();
    const ImVec2 pos = ImGui::GetWindowPos();
    const ImVec2 size = ImGui::GetWindowSize();
    const ImVec2 end = add(pos, size);
    // The frame's corners reach outside the window.
    dl->PushClipRectFullScreen();
    panel_frame(dl, pos, end);
    dl->PopClipRect();
    note_panel(ScreenRect{pos, end});
}

} // namespace

// A scale of 1 stands in until the first font build sets text_scale.
float ui_scale() { return text_scale > 0.0f ? text_scale : 1.0f; }

float panel_margin() { return 12.0f * ui_scale(); }

// The SetNextWindow calls act on the next Begin, so they must come before it. A positive `height`
// fixes the size; otherwise the window fits its contents at the given width, up to `max_height`,
// or without a limit when that is 0 or less. A false result means the contents can be skipped, but
// end_panel is still due.
bool begin_panel(const char* id, std::string_view title, ImVec2 position, ImVec2 pivot, float width,
                 float height, float max_height, ImGuiWindowFlags extra) {
    ImGui::SetNextWindowPos(position, ImGuiCond_Always, pivot);
    ImGuiWindowFlags flags = FixedWindowFlags;
    if (height > 0.0f) {
        ImGui::SetNextWindowSize(ImVec2(width, height), ImGuiCond_Always);
    } else {
        ImGui::SetNextWindowSizeConstraints(ImVec2(width, 0.0f),
                                            ImVec2(width, max_height > 0.0f ? max_height : FLT_MAX));
        flags = AutoSizeFlags;
    }
    const bool open = ImGui::Begin(id, nullptr, flags | extra);
    if (open && !title.empty()) panel_title(title);
    return open;
}

// An ordinary window with a modal look: the backdrop lies on the background list, beneath the
// windows, and input to the other panels is not blocked by Dear ImGui.
bool begin_modal(const char* id, std::string_view title, float width) {
    const ImVec2 display = ImGui::GetIO().DisplaySize;
    ImGui::GetBackgroundDrawList()->AddRectFilled(ImVec2(0, 0), display, colour::ModalBackdrop);
    ImGui::SetNextWindowPos(ImVec2(display.x * 0.5f, display.y * 0.5f), ImGuiCond_Always, ImVec2(0.5f, 0.5f));
    // Within the screen at any text size: narrower where it must be, and scrolling when taller.
    const ImVec2 room = screen_room(display);
    width = std::min(width, room.x);
    ImGui::SetNextWindowSizeConstraints(ImVec2(width, 0.0f), ImVec2(width, room.y));
    // Opaque, unlike the panels: at larger text sizes it stands over them, and their
    // buttons and lines would show through its own.
    ImGui::SetNextWindowBgAlpha(1.0f);
    const bool open = ImGui::Begin(id, nullptr, AutoSizeFlags);
    if (open && !title.empty()) panel_title(title);
    return open;
}

void end_panel() {
    frame_window();
    ImGui::End();
}

bool begin_popup(const char* id, std::string_view title) {
    const ImVec2 display = ImGui::GetIO().DisplaySize;
    ImGui::SetNextWindowPos(ImVec2(display.x * 0.5f, display.y * 0.5f), ImGuiCond_Always, ImVec2(0.5f, 0.5f));
    ImGui::SetNextWindowSizeConstraints(ImVec2(0.0f, 0.0f), screen_room(display));
    // Nothing was opened, so there is nothing to end. Dear ImGui drops the position and size
    // limits set above, and they do not reach the next window.
    if (!ImGui::BeginPopupModal(id, nullptr, PopupFlags)) return false;
    if (!title.empty()) panel_title(title);
    return true;
}

void end_popup() {
    frame_window();
    ImGui::EndPopup();
}

// `now` must come from the window library's clock, which also set `until`: a press at 10.0 shows
// until just before 12.0.
void draw_text_size_notice(double now) {
    const TextSizeNotice& notice = text_size_notice();
    if (notice.text.empty() || now >= notice.until) return;
    const float s = ui_scale();
    const ImVec2 display = ImGui::GetIO().DisplaySize;
    const ImVec2 text = ImGui::CalcTextSize(notice.text.c_str());
    const ImVec2 pad(14.0f * s, 9.0f * s);
    // The padding goes outward from the centred text: on a display 1000 wide at scale 1, a text of
    // 200 gives a box from 386 to 614.
    const ImVec2 a((display.x - text.x) * 0.5f - pad.x, (display.y - text.y) * 0.5f - pad.y);
    const ImVec2 b(a.x + text.x + 2.0f * pad.x, a.y + text.y + 2.0f * pad.y);
    ImDrawList* dl = ImGui::GetForegroundDrawList();
    dl->AddRectFilled(a, b, colour::NoticeBacking, 3.0f * s);
    panel_frame(dl, a, b);
    dl->AddText(ImVec2(a.x + pad.x, a.y + pad.y), ImGui::ColorConvertFloat4ToU32(colour::BodyText),
                notice.text.c_str());
}

// Once a window has closed in this frame, the last frame's set lies in `previous`; before that it
// is still in `current`. Finish with the reference before closing another window, as note_panel
// swaps and clears these vectors.
const std::vector<ScreenRect>& last_frame_panels() {
    static const std::vector<ScreenRect> none;
    const PanelRecord& r = panel_record();
    const int frame = ImGui::GetFrameCount();
    if (r.context != ImGui::GetCurrentContext()) return none;
    if (r.frame == frame) return r.previous;
    if (r.frame == frame - 1) return r.current;
    return none;
}

// The diamonds are centred on the corners and reach 4.5 units outside the rectangle, so the draw
// list's clip must leave room for them.
void panel_frame(ImDrawList* dl, ImVec2 a, ImVec2 b) {
    const float s = ui_scale();
    dl->AddRect(a, b, gold_u32(0.90f), 3.0f * s, 0, 1.6f * s);
    dl->AddRect(ImVec2(a.x + 4 * s, a.y + 4 * s), ImVec2(b.x - 4 * s, b.y - 4 * s), gold_u32(0.30f), 2.0f * s, 0, s);
    const float d = 4.5f * s;
    const ImVec2 corners[4] = {ImVec2(a.x, a.y), ImVec2(b.x, a.y), ImVec2(a.x, b.y), ImVec2(b.x, b.y)};
    for (const ImVec2& c : corners) {
        diamond(dl, c.x, c.y, d, gold_u32(1.0f));
        dl->AddQuad(ImVec2(c.x, c.y - d), ImVec2(c.x + d, c.y), ImVec2(c.x, c.y + d), ImVec2(c.x - d, c.y),
                    colour::DiamondOutline, s);
    }
}

void panel_title(std::string_view text) {
    const float s = ui_scale();
    // Pushed before the title is cut, since fitted_text measures in the current font.
    push_font(fonts().heading);
    // A title wider than the panel (a long hero name) ends in "..." instead of at the edge.
    const std::string shown = fitted_text(text, ImGui::GetContentRegionAvail().x);
    const ImVec2 size = ImGui::CalcTextSize(shown.c_str());
    // Centred on the whole window, but never left of the padding.
    ImGui::SetCursorPosX(std::max((ImGui::GetWindowWidth() - size.x) * 0.5f, ImGui::GetCursorPosX()));
    ImGui::PushStyleColor(ImGuiCol_Text, gold(1.0f));
    ImGui::TextUnformatted(shown.c_str());
    ImGui::PopStyleColor();
    ImGui::PopFont();

    ImDrawList* dl = ImGui::GetWindowDrawList();
    const ImVec2 p = ImGui::GetCursorScreenPos();
    const float w = ImGui::GetContentRegionAvail().x;
    const float y = p.y + 3.0f * s;
    const float m = p.x + w * 0.5f;
    const float d = 3.5f * s;
    // Each line stops 2d from the middle, which leaves a gap of d beside the diamond. Drawing on
    // the list moves no cursor, so the Dummy below reserves the height.
    dl->AddLine(ImVec2(p.x, y), ImVec2(m - 2 * d, y), gold_u32(0.45f), s);
    dl->AddLine(ImVec2(m + 2 * d, y), ImVec2(p.x + w, y), gold_u32(0.45f), s);
    diamond(dl, m, y, d, gold_u32(0.85f));
    ImGui::Dummy(ImVec2(w, 7.0f * s));
}

void section_heading(std::string_view text) {
    const float s = ui_scale();
    ImGui::Spacing();
    push_font(fonts().heading);
    ImGui::PushStyleColor(ImGuiCol_Text, gold(1.0f));
    ImGui::TextUnformatted(text.data(), text.data() + text.size());
    ImGui::PopStyleColor();
    ImGui::PopFont();
    const ImVec2 p = ImGui::GetCursorScreenPos();
    const float w = ImGui::GetContentRegionAvail().x;
    // The colours go clockwise from the upper left, so the rule fades out to the right. It lies
    // just above the cursor, in the spacing left under the heading.
    ImGui::GetWindowDrawList()->AddRectFilledMultiColor(ImVec2(p.x, p.y - 2 * s), ImVec2(p.x + w, p.y - s),
                                                        gold_u32(0.70f), gold_u32(0.0f), gold_u32(0.0f),
                                                        gold_u32(0.70f));
    ImGui::Dummy(ImVec2(w, 2.0f * s));
}

// The height follows the frame height, and so the font size and padding. A width of 0 fits the
// label.
bool hud_button(const char* label, float width) {
    return ImGui::Button(label, ImVec2(width, 1.2f * ImGui::GetFrameHeight()));
}

// Painted from back to front: trough, fill, border, then the caption over its shadow. A fraction
// above 1 shows a full bar.
void progress_bar(float fraction, std::string_view caption, const ImVec4& colour, float height) {
    const float s = ui_scale();
    const float h = height > 0.0f ? height : 1.25f * ImGui::GetFontSize();
    const float w = ImGui::GetContentRegionAvail().x;
    const ImVec2 p0 = ImGui::GetCursorScreenPos();
    const ImVec2 p1(p0.x + w, p0.y + h);
    ImDrawList* dl = ImGui::GetWindowDrawList();
    dl->AddRectFilled(p0, p1, colour::BarTrough, 3.0f * s);
    // std::clamp keeps NaN, and NaN > 0 is false: a NaN fraction draws no fill.
    const float f = std::clamp(fraction, 0.0f, 1.0f);
    if (f > 0.0f) {
        // The fill runs from a lighter top to the plain colour; the cap at 1 keeps each channel in
        // range, as 0.72 becomes 0.972 but 0.8 would pass 1.
        const ImVec4 top(std::min(colour.x * 1.35f, 1.0f), std::min(colour.y * 1.35f, 1.0f),
                         std::min(colour.z * 1.35f, 1.0f), 1.0f);
        const ImU32 top_u = ImGui::ColorConvertFloat4ToU32(top);
        const ImU32 bottom_u = ImGui::ColorConvertFloat4ToU32(colour);
        // Inset by 2 units on each side: at scale 1, a bar 204 wide at one half is filled from 2
        // to 102.
        dl->AddRectFilledMultiColor(ImVec2(p0.x + 2 * s, p0.y + 2 * s),
                                    ImVec2(p0.x + 2 * s + (w - 4 * s) * f, p1.y - 2 * s), top_u, top_u, bottom_u,
                                    bottom_u);
    }
    dl->AddRect(p0, p1, gold_u32(0.75f), 3.0f * s, 0, 1.2f * s);
    if (!caption.empty()) {
        const char* b = caption.data();
        const char* e = caption.data() + caption.size();
        const ImVec2 t = ImGui::CalcTextSize(b, e);
        const ImVec2 at(p0.x + (w - t.x) * 0.5f, p0.y + (h - t.y) * 0.5f);
        dl->AddText(ImVec2(at.x + s, at.y + s), colour::TextShadow, b, e);
        dl->AddText(at, ImGui::ColorConvertFloat4ToU32(colour::BodyText), b, e);
    }
    ImGui::Dummy(ImVec2(w, h));
}

void hint_text(std::string_view text) {
    ImGui::PushStyleColor(ImGuiCol_Text, colour::Muted);
    // A wrap position of 0 breaks lines at the right edge of the window's content.
    ImGui::PushTextWrapPos(0.0f);
    ImGui::TextUnformatted(text.data(), text.data() + text.size());
    ImGui::PopTextWrapPos();
    ImGui::PopStyleColor();
}

std::string fitted_text(std::string_view text, float width) {
    const char* b = text.data();
    const char* e = b + text.size();
    if (ImGui::CalcTextSize(b, e).x <= width) return std::string(text);
    constexpr std::string_view dots = "...";
    // The dots take their share first: with 100 pixels and dots 12 wide, the text gets 88. When
    // nothing is left, the result is the dots alone, even if they are wider than `width`.
    const float room = width - ImGui::CalcTextSize(dots.data(), dots.data() + dots.size()).x;
    // The measure stops before the glyph that would pass the room, never inside a character.
    const char* cut = b;
    if (room > 0.0f) ImGui::GetFont()->CalcTextSizeA(ImGui::GetFontSize(), room, 0.0f, b, e, &cut);
    return std::string(b, cut) + std::string(dots);
}

void ellipsis_text(std::string_view text, float width) {
    const std::string shown = fitted_text(text, width);
    ImGui::TextUnformatted(shown.data(), shown.data() + shown.size());
}

} // namespace vh::client
