#pragma once

// Where a view's panels go on a screen of any size and text size: each keeps
// its place at a corner or the top centre while there is room; where they
// cannot all fit, the panels the player is not using give way (they narrow
// beside their neighbours, scroll, then fold to their title bar, which opens
// them again) and the panel in use stays whole. No two panels ever overlap.

#include <cfloat>
#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <imgui.h>

#include "client/ui_kit.h"

namespace vh::client {

enum class PanelAnchor { top_left, top_centre, top_right, bottom_left, bottom_right };

// whole: all of it in sight; shortened: it scrolls; bar: only its title bar.
enum class PanelForm { whole, shortened, bar };

// What one panel asks for, in pixels.
struct PanelAsk {
    PanelAnchor anchor = PanelAnchor::top_left;
    ImVec2 size{0.0f, 0.0f}; // its width, and its whole height (its contents, or its fixed height)
    float least = 0.0f;      // the least height it scrolls in before it folds; at or above size.y: it never scrolls
    ImVec2 bar{0.0f, 0.0f};  // its title bar's size
    float bar_least = 0.0f;  // the narrowest its title bar may be, its words cut short
    float least_width = FLT_MAX;  // the narrowest it may be made beside others in its row; at or above size.x: never
};

struct PanelPlace {
    PanelForm form = PanelForm::whole;
    ScreenRect rect; // what it may take; a panel as tall as its contents may end up shorter
};

// A box that must find a free place among the panels too (the death banner,
// the own hero): its size and its place when nothing is in the way. A size of
// 0: none.
struct KeepClear {
    ImVec2 size{0.0f, 0.0f};
    ImVec2 at{0.0f, 0.0f};
};

// The places of `asks`, listed most important first, on a screen of `screen`
// pixels with `margin` around and between panels; `in_use` is the panel the
// player is using. A row of panels too wide for the screen narrows the ones
// not in use, alike, toward their least widths; a top centre panel that still
// cannot sit centred moves aside into the gap its neighbours leave. Every
// panel that does not stay whole is shortened, or folds where even that does
// not fit, the least important first; the panel in use gives up height only
// where the others' title bars (or the boxes of `keep`) find no room, a row at
// a time and never below its least height or half its whole one. `kept`, when
// given, gets the top-left corner of each box of `keep`: its own place when
// that is free, else the free place nearest to it (its own place when none is).
std::vector<PanelPlace> arrange_panels(const std::vector<PanelAsk>& asks, size_t in_use, ImVec2 screen, float margin,
                                       const std::vector<KeepClear>& keep = {}, std::vector<ImVec2>* kept = nullptr);

// The top-left corner of the free place nearest to `at` for a box of `size`,
// `margin` from the screen's edges and from every taken rectangle; false when
// there is none.
bool free_place(ImVec2 size, ImVec2 at, const std::vector<ScreenRect>& taken, ImVec2 screen, float margin,
                ImVec2& place);

// Whether two rectangles keep at least `gap` between them on one axis.
bool apart(const ScreenRect& a, const ScreenRect& b, float gap);

// One panel of a view, before scaling.
struct PanelSpec {
    const char* id;      // the Dear ImGui window id
    PanelAnchor anchor;
    float width;
    float height;        // a fixed height; 0: as tall as its contents
    float least;         // the least height it scrolls in; at or above its height: never
    const char* folded;  // the title bar's words for a panel without a title of its own
    // What its rows take in the current fonts, padding aside (null: nothing):
    // `line_width` the rows it keeps to one line where it can, so a face that
    // sets them wider widens the panel; `least_line_width` the rows it never
    // breaks, so it never narrows below them.
    float (*line_width)() = nullptr;
    float (*least_line_width)() = nullptr;
};

// A line that must be seen whatever is folded (a lost connection, a pause):
// the panel that holds it shows it; while that panel is folded, the panel in
// use shows it under its title, and while it is cut short (it scrolls), it
// shows it under its own title instead of in its place.
struct PanelNotice {
    std::string text;
    ImVec4 colour;
};

// A view's panels from frame to frame: where each goes, how tall each was
// when last seen whole, and which one the player is using (the last one
// clicked, or opened from its title bar). The places are worked out once per
// Dear ImGui frame, when the first panel opens, from what the last frame showed.
class PanelDeck {
public:
    PanelDeck(std::vector<PanelSpec> specs, size_t in_use);

    // Opens panel k in its place: true when its contents follow (then call
    // end); false when it shows only its title bar, which is drawn already.
    bool begin(size_t k, std::string_view title);
    void end(size_t k);

    // The player turns to panel k: it stays whole from the next frame on.
    void use(size_t k);
    size_t in_use() const { return in_use_; }
    // A panel that is not drawn at all this frame takes no room (the ruler's
    // objective panel without an objective); say so before the first opens.
    void set_present(size_t k, bool present);
    // Boxes the panels leave room for from the next arrangement on.
    void keep_clear(std::vector<KeepClear> keep) { keep_ = std::move(keep); }
    // The lines panel k holds that are shown even while it is folded.
    void set_notices(size_t k, std::vector<PanelNotice> notices);
    // Whether panel k's notices go under its title this frame (it is cut short):
    // it leaves them out where it would show them.
    bool notices_on_top(size_t k);

    // This frame's place of panel k (arranged on first use in the frame).
    const PanelPlace& place(size_t k);
    // This frame's free place for box i of keep_clear: its top-left corner.
    ImVec2 kept(size_t i);

private:
    void arrange();
    // Arranges the panels on the first call in a frame (or in another context).
    void arrange_once_a_frame();
    void draw_bar(size_t k, std::string_view title);

    std::vector<PanelSpec> specs_;
    std::vector<float> whole_;          // heights when last open, in units of the text scale; 0: never seen
    // Whether that height was measured beside a scroll bar (the narrower text
    // wraps more), and in how much room.
    std::vector<bool> scrolled_;
    std::vector<float> room_;
    std::vector<float> given_;          // the height each was given this frame
    std::vector<std::string> titles_;   // the titles of the last frame, for the bars' sizes
    std::vector<bool> present_;
    std::vector<std::vector<PanelNotice>> notices_;
    std::vector<PanelPlace> places_;
    size_t in_use_ = 0;
    int frame_ = -1;
    const void* context_ = nullptr;
    std::vector<KeepClear> keep_;
    std::vector<ImVec2> kept_;
};

} // namespace vh::client
