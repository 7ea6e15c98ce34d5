#pragma once

// The ruler's screen: a top-down 2D map of the kingdom drawn through the shape
// batcher, a camera that pans and zooms, picking of a target with the mouse,
// and the ruler's panels over it. The game is reached only through the link.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include <glm/glm.hpp>
#include <imgui.h>

#include "client/panel_layout.h"
#include "client/shared_panels.h"
#include "game/world.h"

namespace vh::render {
class Shapes;
}

namespace vh::client {

class Link;

// The speed buttons of a local game, in order; 0 pauses.
inline constexpr std::array<int32_t, 5> speed_steps{0, 1, 4, 16, 64};

// The ruler's panels in its deck, most important first: where they cannot all
// fit, the later ones give way first.
namespace ruler_panel {
inline constexpr size_t Kingdom = 0;
inline constexpr size_t Bounties = 1;
inline constexpr size_t Objective = 2;
inline constexpr size_t Heroes = 3;
inline constexpr size_t Chronicle = 4;
} // namespace ruler_panel
std::vector<PanelSpec> ruler_panel_specs();

class RulerView {
public:
    explicit RulerView(Link* link);

    // Once per frame, in this order: update, draw_hud (inside a Dear ImGui
    // frame), draw_map; then the camera fields give the map's transform.
    void update(double dt);
    void draw_hud();
    void draw_map(vh::render::Shapes& shapes);

    void handle_input();
    // Screen pixels per tile: the zoom at the interface scale.
    float pixels_per_tile() const { return zoom * pixel_scale; }
    void draw_map_labels();
    void map_label(ImDrawList* draw_list, glm::vec2 map_point, const std::string& text, ImU32 colour);
    void map_bar(vh::render::Shapes& shapes, glm::vec2 centre, float width_px, float fraction,
                 glm::vec4 colour);

    void kingdom_panel();
    void objective_panel();
    void bounty_board();
    void heroes_panel();
    void chronicle_panel();
    void outcome_window();

    Link* link;
    float cam_x = 0.0f; // map point at the screen centre, in tiles
    float cam_y = 0.0f;
    float zoom = 6.0f;  // pixels per tile at interface scale 1
    // Screen pixels per interface pixel: the interface scale of this frame, so
    // that the map grows with the text on a high-density display and its
    // labels and bars keep their room.
    float pixel_scale = 1.0f;
    float view_w = 1280.0f;
    float view_h = 720.0f;
    int32_t selected = 0; // site id of the target; 0 = none
    int32_t selected_seen = 0; // the target the bounty board showed last frame
    int32_t reward = 100;
    uint64_t chronicle_seen = 0;
    ChronicleLayout chronicle_layout;
    PanelDeck panels{ruler_panel_specs(), ruler_panel::Kingdom}; // the kingdom panel is in use at first
    bool outcome_dismissed = false;

    // The player chose to leave the game; the run loop ends the session after the frame.
    bool leaving() const { return leave; }

private:
    bool leave = false;
};

glm::vec4 hero_state_colour(int32_t state);
// Map radius of a site in tiles, for drawing, picking and labels alike.
float site_radius(const vh::Site& site);

// The outcome window's titles: the most bounty gold and the most kills, the
// first hero in the list among equals; none unless the kingdom won with heroes.
struct OutcomeTitles {
    const vh::Hero* richest = nullptr;
    const vh::Hero* slayer = nullptr;
};
OutcomeTitles outcome_titles(const vh::World& world);

// --- Camera and picking as pure functions (the view uses them) ---

glm::vec2 to_map(vh::Point position); // thousandths of a tile to tiles
glm::vec2 screen_to_map(const RulerView& view, glm::vec2 screen);
glm::vec2 map_to_screen(const RulerView& view, glm::vec2 map);
// One wheel step of w about the cursor: the map point under it stays put.
void zoom_about(RulerView& view, glm::vec2 cursor, float wheel);
// The alive, discovered site nearest to the map point within reach, first in
// the list among equals; 0 when none.
int32_t pick_site(const vh::World& world, glm::vec2 map_point, float zoom);

// A bar of hit points on the map: its centre (map point), its width in pixels
// at interface scale 1 and its fill.
struct MapBar {
    glm::vec2 centre{0.0f};
    float width_px = 0.0f;
    float fraction = 0.0f;
    glm::vec4 colour{1.0f};
};
MapBar palace_bar(const vh::World& world, float zoom);
MapBar site_bar(const vh::Site& site, float zoom);
// The shown sites whose bars the map draws, in list order: a bar that would
// overlap one before it is left out (guards standing on their lair would stack
// into a block no one can read; zoomed in, they part and each shows).
std::vector<const vh::Site*> sites_with_bars(const vh::World& world, float zoom);
MapBar hero_bar(const vh::Hero& hero, float zoom);

} // namespace vh::client
