#pragma once

// Panel parts that the ruler's view and the hero view share: the objective
// panel, the connection notice and the chronicle. Each view passes the
// words that are its own.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <imgui.h>

#include "game/world.h"

namespace vh::client {

// A health bar's filled share, 0 to 1; 0 without a maximum.
float bar_fraction(int32_t hp, int32_t max_hp);

// Ticks from now until `when`, 0 once it has passed; saturated, as a hostile
// mirror may hold any two values.
int64_t ticks_until(int64_t when, int64_t now);

class PanelDeck;

// What one view's objective panel says in its own words.
struct ObjectiveWords {
    const char* untitled = nullptr; // the title without an objective; null: no panel then
    const char* awake = "";         // the line of a beast on the march
    bool time_and_treasury = false; // the state line goes on with the game time and the treasury, centred
};

// The objective's state line: slain, on the march, or the countdown to its waking.
struct StatusLine {
    std::string text;
    bool warning = false; // on the march
    bool slain = false;
};
StatusLine objective_line(const World& world, const ObjectiveWords& words);

// Opens the objective panel (panel `k` of the view's deck), draws the beast's
// health bar and its state line, then `rest` with the beast (null without one)
// for the view's own rows, and closes the panel; folded, only its title shows.
void objective_panel(const World& world, PanelDeck& deck, size_t k, const ObjectiveWords& words,
                     const std::function<void(const Site*)>& rest);

// "Connection: " and the link's status text; empty when all is well.
std::string connection_text(const std::string& status);
// That line, wrapped within the panel; nothing when all is well.
void connection_line(const std::string& status);

// Where each chronicle line lies, kept by its view from frame to frame: the
// lines never change, so each is measured once for a given width and font.
struct ChronicleLayout {
    size_t base = 0;         // the first line measured
    std::vector<float> tops; // tops[i]: the top of line base + i from the top of line base; one more than measured
    float width = -1.0f;     // what the lines were measured for
    float font_size = -1.0f;
    const ImFont* font = nullptr;
    ImVec2 spacing{-1.0f, -1.0f};
    int hour_digits = 1;  // of the longest time stamp among the lines measured
    float stamp = 0.0f;   // the time stamps' column: every line's text starts past it
    // Whether the list followed its newest line, and where it was left: it goes
    // on following, whatever the text size does to its height, until the player
    // scrolls it up.
    bool following = true;
    float scroll_left = 0.0f;
};

// The chronicle from line `first` on, oldest first: each line's game time,
// then its text wrapped, in a child region "events" filling the window. The
// texts line up past a column as wide as the widest time stamp can be. Only
// the lines in sight are laid out. While the region is scrolled to within
// 40 s pixels of its bottom, the newest line is kept whole at the bottom, in
// the very frame it comes.
void chronicle_list(ChronicleLayout& layout, const std::vector<LogEntry>& log, size_t first);

// Opens the chronicle panel (panel `k` of the view's deck) and lists the log
// from line `first` on; folded, only its title shows.
void chronicle_panel(const World& world, PanelDeck& deck, size_t k, ChronicleLayout& layout, size_t first);

} // namespace vh::client
