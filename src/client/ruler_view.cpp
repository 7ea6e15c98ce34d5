#include "client/ruler_view.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

#include <GLFW/glfw3.h>

#include "client/label_layout.h"
#include "client/link.h"
#include "client/ui_kit.h"
#include "render/shapes.h"

namespace vh::client {

namespace {

constexpr glm::vec4 GridColour{1.0f, 1.0f, 1.0f, 0.04f};
constexpr glm::vec4 GreenBar{0.3f, 0.85f, 0.35f, 1.0f};
// A camera anywhere in the 32-bit world still draws a bounded grid.
constexpr int MaxGridLines = 1000;

float hp_fraction(int32_t hp, int32_t max_hp) {
    if (max_hp < 1) return 0.0f;
    return std::clamp(static_cast<float>(hp) / static_cast<float>(max_hp), 0.0f, 1.0f);
}

glm::vec4 site_colour(const Site& site) {
    switch (site.kind) {
    case SiteKind::lair: return {0.55f, 0.32f, 0.18f, 1.0f};
    case SiteKind::group:
        return site.role == GroupRole::raiders ? glm::vec4{0.9f, 0.25f, 0.2f, 1.0f}
                                               : glm::vec4{0.75f, 0.45f, 0.3f, 1.0f};
    case SiteKind::beast: return site.awake ? glm::vec4{0.85f, 0.2f, 0.55f, 1.0f} : glm::vec4{0.5f, 0.25f, 0.6f, 1.0f};
    }
    return {1.0f, 1.0f, 1.0f, 1.0f};
}

bool shown(const Site& site) { return site.alive && site.discovered; }

} // namespace

glm::vec4 hero_state_colour(int32_t state) {
    switch (state) {
    case 0: return {0.55f, 0.75f, 1.0f, 1.0f};
    case 1: return {0.55f, 0.55f, 1.0f, 1.0f};
    case 2: return {0.3f, 0.9f, 0.95f, 1.0f};
    case 3: return {1.0f, 0.95f, 0.35f, 1.0f};
    case 4: return {0.75f, 0.75f, 0.75f, 1.0f};
    case 5: return {0.6f, 0.6f, 0.7f, 1.0f};
    case 6: return {0.45f, 0.95f, 0.55f, 1.0f};
    case 7: return {0.95f, 0.7f, 0.45f, 1.0f};
    case 8: return {0.5f, 0.5f, 0.6f, 1.0f};
    case 9: return {0.95f, 0.7f, 0.45f, 1.0f};
    case 10: return {0.55f, 0.55f, 0.55f, 1.0f}; // muted, yet readable on the dark panels
    default: return {1.0f, 1.0f, 1.0f, 1.0f};
    }
}

float site_radius(const Site& site) {
    switch (site.kind) {
    case SiteKind::lair: return static_cast<float>(site.level) * 0.35f + 1.0f;
    case SiteKind::group: return static_cast<float>(site.level) * 0.1f + 0.6f;
    case SiteKind::beast: return 3.0f;
    }
    return 1.0f;
}

glm::vec2 to_map(Point position) {
    return {static_cast<float>(position.x) / MilliTilesPerTile, static_cast<float>(position.y) / MilliTilesPerTile};
}

glm::vec2 screen_to_map(const RulerView& v, glm::vec2 screen) {
    const float ppt = v.pixels_per_tile();
    return {v.cam_x + (screen.x - v.view_w / 2) / ppt, v.cam_y - (screen.y - v.view_h / 2) / ppt};
}

glm::vec2 map_to_screen(const RulerView& v, glm::vec2 map) {
    const float ppt = v.pixels_per_tile();
    return {(map.x - v.cam_x) * ppt + v.view_w / 2, (v.cam_y - map.y) * ppt + v.view_h / 2};
}

void zoom_about(RulerView& v, glm::vec2 cursor, float wheel) {
    const float next = std::clamp(v.zoom * std::pow(1.15f, wheel), 1.5f, 60.0f);
    const float change = (1.0f / v.zoom - 1.0f / next) / v.pixel_scale;
    v.cam_x += (cursor.x - v.view_w / 2) * change;
    v.cam_y -= (cursor.y - v.view_h / 2) * change;
    v.zoom = next;
}

int32_t pick_site(const World& world, glm::vec2 map_point, float zoom) {
    int32_t picked = 0;
    bool found = false;
    float best = 0.0f;
    for (const Site& site : world.sites) {
        if (!shown(site)) continue;
        const float d = glm::length(map_point - to_map(site.pos));
        // Strictly nearer only: among equal distances the earlier site keeps it.
        if (d <= std::max(12.0f / zoom, site_radius(site)) && (!found || d < best)) {
            picked = site.id;
            best = d;
            found = true;
        }
    }
    return picked;
}

MapBar palace_bar(const World& world, float zoom) {
    const glm::vec2 palace = to_map(world.kingdom.palace);
    return {{palace.x, palace.y + 1.5f + 10.0f / zoom}, 60.0f,
            hp_fraction(world.kingdom.palace_hp, world.kingdom.palace_max_hp), GreenBar};
}

MapBar site_bar(const Site& site, float zoom) {
    const glm::vec2 at = to_map(site.pos);
    const float r = site_radius(site);
    return {{at.x, at.y + r + 8.0f / zoom}, std::clamp(zoom * r * 1.6f, 24.0f, 80.0f),
            hp_fraction(site.hp, site.max_hp), {0.9f, 0.3f, 0.25f, 1.0f}};
}

std::vector<const Site*> sites_with_bars(const World& world, float zoom) {
    // Two bars meet when their backgrounds ((width + 2) by 6 pixels, as map_bar draws
    // them) overlap. No bar is wider than 80 pixels, so one can only meet bars in the
    // cells next to its own on a grid of 84 by 6 pixels: each site is checked against
    // a few neighbours, not every bar kept, however many sites a world holds.
    const glm::vec2 cell(84.0f / zoom, 6.0f / zoom);
    const auto cell_of = [&](glm::vec2 p) {
        return glm::i64vec2(static_cast<int64_t>(std::floor(p.x / cell.x)),
                            static_cast<int64_t>(std::floor(p.y / cell.y)));
    };
    // Cells that share a key only cost a comparison more: the meeting test is exact.
    const auto key = [](glm::i64vec2 c) {
        return static_cast<uint64_t>(c.x) * 0x9E3779B97F4A7C15ull ^ static_cast<uint64_t>(c.y);
    };
    std::unordered_map<uint64_t, std::vector<MapBar>> kept_bars;
    std::vector<const Site*> kept;
    for (const Site& site : world.sites) {
        if (!shown(site)) continue;
        const MapBar bar = site_bar(site, zoom);
        const auto meets = [&](const MapBar& other) {
            const glm::vec2 d = glm::abs(bar.centre - other.centre);
            return d.x < (bar.width_px + other.width_px + 4.0f) / (2.0f * zoom) && d.y < 6.0f / zoom;
        };
        const glm::i64vec2 at = cell_of(bar.centre);
        bool met = false;
        for (int64_t dx = -1; dx <= 1 && !met; ++dx)
            for (int64_t dy = -1; dy <= 1 && !met; ++dy) {
                const auto near = kept_bars.find(key(at + glm::i64vec2(dx, dy)));
                met = near != kept_bars.end() && std::any_of(near->second.begin(), near->second.end(), meets);
            }
        if (met) continue;
        kept.push_back(&site);
        kept_bars[key(at)].push_back(bar);
    }
    return kept;
}

MapBar hero_bar(const Hero& hero, float zoom) {
    const glm::vec2 at = to_map(hero.pos);
    const float r = std::max(4.0f / zoom, 0.45f);
    return {{at.x, at.y + r + 5.0f / zoom}, 16.0f, hp_fraction(hero.hp, hero.max_hp), GreenBar};
}

RulerView::RulerView(Link* link) : link(link) {}

void RulerView::update(double dt) { link->update(dt); }

void RulerView::draw_hud() {
    handle_input();
    draw_map_labels();
    kingdom_panel();
    objective_panel();
    bounty_board();
    heroes_panel();
    chronicle_panel();
    outcome_window();
}

void RulerView::handle_input() {
    const ImGuiIO& io = ImGui::GetIO();
    view_w = io.DisplaySize.x;
    view_h = io.DisplaySize.y;
    pixel_scale = ui_scale();

    if (!io.WantCaptureKeyboard) {
        // Dear ImGui 1.86 names only a few keys; its GLFW backend indexes the rest by GLFW key code.
        const float step = io.DeltaTime * 600.0f / zoom;
        if (ImGui::IsKeyDown(GLFW_KEY_W) || ImGui::IsKeyDown(GLFW_KEY_UP)) cam_y += step;
        if (ImGui::IsKeyDown(GLFW_KEY_S) || ImGui::IsKeyDown(GLFW_KEY_DOWN)) cam_y -= step;
        if (ImGui::IsKeyDown(GLFW_KEY_A) || ImGui::IsKeyDown(GLFW_KEY_LEFT)) cam_x -= step;
        if (ImGui::IsKeyDown(GLFW_KEY_D) || ImGui::IsKeyDown(GLFW_KEY_RIGHT)) cam_x += step;
        if (ImGui::IsKeyPressed(GLFW_KEY_SPACE, false) && link->is_local())
            link->set_speed(link->speed() == 0 ? 1 : 0);
        if (ImGui::IsKeyPressed(GLFW_KEY_HOME, false)) {
            const glm::vec2 palace = to_map(link->world().kingdom.palace);
            cam_x = palace.x;
            cam_y = palace.y;
        }
    }

    if (io.WantCaptureMouse) return;
    if (io.MouseWheel != 0.0f) zoom_about(*this, {io.MousePos.x, io.MousePos.y}, io.MouseWheel);
    const bool right = ImGui::IsMouseDragging(ImGuiMouseButton_Right);
    if (right || ImGui::IsMouseDragging(ImGuiMouseButton_Middle)) {
        cam_x -= io.MouseDelta.x / pixels_per_tile();
        cam_y += io.MouseDelta.y / pixels_per_tile();
    }
    if (ImGui::IsMouseClicked(ImGuiMouseButton_Left))
        selected = pick_site(link->world(), screen_to_map(*this, {io.MousePos.x, io.MousePos.y}), zoom);
}

void RulerView::map_bar(render::Shapes& shapes, glm::vec2 centre, float width_px, float fraction,
                        glm::vec4 colour) {
    shapes.rect(centre, {(width_px + 2.0f) / zoom, 6.0f / zoom}, {0.0f, 0.0f, 0.0f, 0.75f});
    if (fraction <= 0.0f) return; // an empty bar is only its background
    const float half = width_px / (2.0f * zoom);
    shapes.rect({centre.x - half + fraction * half, centre.y}, {fraction * width_px / zoom, 4.0f / zoom}, colour);
}

void RulerView::draw_map(render::Shapes& shapes) {
    shapes.clear();
    const World& world = link->world();

    const glm::vec2 low = screen_to_map(*this, {0.0f, view_h});  // left, bottom
    const glm::vec2 high = screen_to_map(*this, {view_w, 0.0f}); // right, top
    const float line = 1.0f / zoom;
    int lines = 0;
    for (float x = std::floor(low.x / 10.0f) * 10.0f; x <= high.x && lines < MaxGridLines; x += 10.0f, ++lines)
        shapes.line({x, low.y}, {x, high.y}, line, GridColour);
    lines = 0;
    for (float y = std::floor(low.y / 10.0f) * 10.0f; y <= high.y && lines < MaxGridLines; y += 10.0f, ++lines)
        shapes.line({low.x, y}, {high.x, y}, line, GridColour);

    const glm::vec2 palace = to_map(world.kingdom.palace);
    const float town = static_cast<float>(world.rules.town_radius) / MilliTilesPerTile;
    shapes.disc(palace, town, {0.35f, 0.4f, 0.25f, 0.18f}, 64);
    shapes.ring(palace, town, 2.0f / zoom, {0.7f, 0.75f, 0.5f, 0.35f}, 64);
    shapes.rect(palace, {3.0f, 3.0f}, {0.85f, 0.68f, 0.25f, 1.0f});
    shapes.rect(palace, {1.6f, 1.6f}, {0.55f, 0.4f, 0.12f, 1.0f});
    const auto draw_bar = [&](const MapBar& bar) { map_bar(shapes, bar.centre, bar.width_px, bar.fraction, bar.colour); };
    draw_bar(palace_bar(world, zoom));

    for (const Hero& hero : world.heroes) {
        if (hero.target == 0 || (hero.state != HeroState::travelling && hero.state != HeroState::fighting)) continue;
        // Alive or not, discovered or not: the hero knows where it is going.
        if (const Site* site = world.find_site(hero.target))
            shapes.line(to_map(hero.pos), to_map(site->pos), 1.0f / zoom, {0.3f, 0.9f, 0.95f, 0.18f});
    }

    for (const Site& site : world.sites) {
        if (!shown(site)) continue;
        const glm::vec2 at = to_map(site.pos);
        const float r = site_radius(site);
        shapes.disc(at, r, site_colour(site), site.kind == SiteKind::beast ? 40 : 24);
        const std::vector<int32_t> open = world.board.open_on(site.id);
        if (!open.empty()) {
            const Bounty* first = world.board.find(open.front());
            const glm::vec4 colour = first && first->objective ? glm::vec4{1.0f, 0.4f, 0.9f, 0.95f}
                                                               : glm::vec4{1.0f, 0.82f, 0.2f, 0.95f};
            shapes.ring(at, r + 5.0f / zoom, 2.5f / zoom, colour, 40);
        }
        if (selected != 0 && selected == site.id)
            shapes.ring(at, r + 10.0f / zoom, 2.0f / zoom, {1.0f, 1.0f, 1.0f, 0.9f}, 40);
    }
    for (const Site* site : sites_with_bars(world, zoom)) draw_bar(site_bar(*site, zoom));

    for (const Hero& hero : world.heroes) {
        if (hero.state == HeroState::dead) continue;
        const glm::vec2 at = to_map(hero.pos);
        const float r = std::max(4.0f / zoom, 0.45f);
        shapes.disc(at, r + 1.0f / zoom, {0.0f, 0.0f, 0.0f, 0.8f}, 16);
        shapes.disc(at, r, hero_state_colour(static_cast<int32_t>(hero.state)), 16);
        if (zoom >= 8.0f) draw_bar(hero_bar(hero, zoom));
    }
}

namespace {

// A label hanging below a screen point, centred on it, with a one-pixel shadow.
void screen_label(ImDrawList* draw_list, glm::vec2 at, const std::string& text, ImU32 colour) {
    const ImVec2 size = ImGui::CalcTextSize(text.c_str());
    const ImVec2 corner(at.x - size.x / 2.0f, at.y);
    draw_list->AddText(ImVec2(corner.x + 1.0f, corner.y + 1.0f), IM_COL32(0, 0, 0, 200), text.c_str());
    draw_list->AddText(corner, colour, text.c_str());
}

// Piles of names (heroes idling at the palace, guards on their lair) grow at
// most this many rows below the first; the rest give way.
constexpr int MaxLabelMoves = 6;

} // namespace

void RulerView::map_label(ImDrawList* draw_list, glm::vec2 map_point, const std::string& text, ImU32 colour) {
    screen_label(draw_list, map_to_screen(*this, map_point), text, colour);
}

void RulerView::draw_map_labels() {
    const World& world = link->world();
    ImDrawList* dl = ImGui::GetBackgroundDrawList();

    // Every label with its screen place and rank: the palace, the beast, lairs,
    // monster groups, then heroes; equal ranks in list order.
    struct Candidate {
        glm::vec2 at;
        std::string text;
        ImU32 colour;
    };
    std::vector<Candidate> candidates;
    std::vector<LabelBox> boxes;
    // What each label names: the palace, a site or a hero.
    const uint64_t palace_owner = uint64_t{2} << 32;
    const auto site_owner = [](const Site& site) { return (uint64_t{1} << 32) | static_cast<uint32_t>(site.id); };
    const auto hero_owner = [](const Hero& hero) { return uint64_t{static_cast<uint32_t>(hero.id)}; };
    const auto add = [&](glm::vec2 map_point, std::string text, ImU32 colour, float rank, uint64_t owner) {
        const glm::vec2 at = map_to_screen(*this, map_point);
        const ImVec2 size = ImGui::CalcTextSize(text.c_str());
        // The text and its shadow, one pixel right and down; never 0, which compares nothing.
        boxes.push_back(LabelBox{{at.x - size.x / 2.0f, at.y},
                                 {at.x + size.x / 2.0f + 1.0f, at.y + size.y + 1.0f},
                                 rank,
                                 owner,
                                 std::hash<std::string>{}(text) | 1u});
        candidates.push_back(Candidate{at, std::move(text), colour});
    };

    // The panels and the map's bars of hit points hold their places.
    LabelRoom room = label_room(view_w, view_h);
    const auto bar_taken = [&](const MapBar& bar, uint64_t owner) {
        // As map_bar draws its background: (width + 2) by 6 pixels. Labels stay on the
        // screen, so a bar off it is in no label's way.
        const glm::vec2 at = map_to_screen(*this, bar.centre);
        const glm::vec2 half = 0.5f * pixel_scale * glm::vec2(bar.width_px + 2.0f, 6.0f);
        if (at.x + half.x < 0.0f || at.x - half.x > view_w || at.y + half.y < 0.0f || at.y - half.y > view_h) return;
        room.taken.push_back(LabelBox{at - half, at + half, 0.0f, owner});
    };
    bar_taken(palace_bar(world, zoom), palace_owner);

    const glm::vec2 palace = to_map(world.kingdom.palace);
    add({palace.x, palace.y - (1.5f + 4.0f / zoom)}, "Palace", IM_COL32(255, 230, 160, 255), 0.0f, palace_owner);
    for (const Site* site : sites_with_bars(world, zoom)) bar_taken(site_bar(*site, zoom), site_owner(*site));
    for (const Site& site : world.sites) {
        if (!shown(site)) continue;
        if (zoom < 3.0f) continue;
        std::string text = site.name;
        if (site.kind == SiteKind::lair) text += " (" + std::to_string(site.level) + ")";
        if (site.kind == SiteKind::beast && site.awake) text += " - AWAKE";
        const glm::vec2 at = to_map(site.pos);
        const ImU32 colour = site.kind == SiteKind::beast ? IM_COL32(240, 170, 255, 255) : IM_COL32(230, 210, 200, 255);
        const float rank = site.kind == SiteKind::beast ? 1.0f : site.kind == SiteKind::lair ? 2.0f : 3.0f;
        add({at.x, at.y - (site_radius(site) + 4.0f / zoom)}, std::move(text), colour, rank, site_owner(site));
    }
    for (const Hero& hero : world.heroes) {
        if (hero.state == HeroState::dead) continue;
        if (zoom >= 8.0f) bar_taken(hero_bar(hero, zoom), hero_owner(hero));
        if (zoom < 10.0f) continue;
        const glm::vec2 at = to_map(hero.pos);
        add({at.x, at.y - 8.0f / zoom}, hero.name, IM_COL32(200, 225, 255, 255), 4.0f, hero_owner(hero));
    }

    // Labels keep a gap around them, stay whole on the screen and keep off the
    // panels and bars: one that meets them slides a little or gives way.
    const std::vector<LabelSpot> spots = place_labels(boxes, StackDirection::down, MaxLabelMoves, room);
    for (size_t i = 0; i < candidates.size(); ++i)
        if (spots[i].shown)
            screen_label(dl, candidates[i].at + glm::vec2(spots[i].dx, spots[i].dy), candidates[i].text,
                         candidates[i].colour);
}

} // namespace vh::client
