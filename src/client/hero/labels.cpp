// Names and health bars floating over sites and nearby heroes, drawn on Dear
// ImGui's background list: over the scene, under every panel.

#include "client/hero/labels.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include <imgui.h>

#include "client/hero/hero_panels.h"
#include "client/ui_kit.h"

namespace vh::client {
std::optional<glm::vec2> label_anchor(const glm::mat4& view_projection, glm::vec3 position, float view_w,
                                      float view_h) {
    const glm::vec4 clip = view_projection * glm::vec4(position, 1.0f);
    if (!(clip.w > 0.1f))
        return std::nullopt;
    const glm::vec2 ndc{clip.x / clip.w, clip.y / clip.w};
    // Anchors a little beyond the edge still show the part of the label on screen.
    if (!(std::fabs(ndc.x) <= 1.2f) || !(std::fabs(ndc.y) <= 1.2f))
        return std::nullopt;
    return glm::vec2((ndc.x * 0.5f + 0.5f) * view_w, (ndc.y * 0.5f + 0.5f) * view_h);
}

std::optional<SiteLabel> site_label(const Site& site, bool my_target, glm::vec3 me) {
    if (!site.alive || !site.discovered)
        return std::nullopt;
    const glm::vec3 s = scene_point(site.pos);
    const float d = glm::length(s - me);
    const bool beast = site.kind == SiteKind::beast;
    // The beast and the player's own target are named at any distance.
    if (d > 60.0f && !my_target && !beast)
        return std::nullopt;
    SiteLabel label;
    label.text = site.name;
    if (d > 25.0f)
        label.text += " (" + std::to_string(static_cast<int64_t>(d)) + ")";
    label.fraction = site.max_hp >= 1
                         ? std::clamp(static_cast<float>(site.hp) / static_cast<float>(site.max_hp), 0.0f, 1.0f)
                         : 0.0f;
    label.colour = my_target ? IM_COL32(255, 215, 80, 255) : IM_COL32(235, 215, 205, 255);
    const float lift = beast ? 9.0f : site.kind == SiteKind::lair ? 4.0f : 2.0f;
    label.position = s + glm::vec3(0.0f, lift, 0.0f);
    return label;
}

LabelBox world_label_box(glm::vec2 anchor, glm::vec2 text_size, float s, bool bar) {
    // The text hangs 9 s above the anchor with its one-pixel shadow; the bar
    // frame spans 58 s across the anchor, from 6 s above it to s below.
    const float half_text = text_size.x / 2.0f;
    const float top = anchor.y - text_size.y - 9.0f * s;
    LabelBox box;
    box.min = {anchor.x - half_text, top};
    box.max = {anchor.x + half_text + 1.0f, top + text_size.y + 1.0f};
    if (bar) {
        const float half_bar = 28.0f * s + s;
        box.min.x = std::min(box.min.x, anchor.x - half_bar);
        box.max.x = std::max(box.max.x, anchor.x + half_bar);
        box.max.y = std::max(box.max.y, anchor.y + s);
    }
    return box;
}

std::optional<LabelBox> figure_box(const glm::mat4& view_projection, glm::vec3 feet, float view_w, float view_h) {
    // A hero stands about 1.9 tall and 0.8 wide: the box's eight corners.
    constexpr float half = 0.4f;
    constexpr float tall = 1.9f;
    glm::vec2 lo(std::numeric_limits<float>::max());
    glm::vec2 hi(std::numeric_limits<float>::lowest());
    for (int k = 0; k < 8; ++k) {
        const glm::vec3 corner = feet + glm::vec3(k & 1 ? half : -half, k & 2 ? tall : 0.0f, k & 4 ? half : -half);
        const glm::vec4 clip = view_projection * glm::vec4(corner, 1.0f);
        if (!(clip.w > 0.1f))
            return std::nullopt;
        const glm::vec2 at((clip.x / clip.w * 0.5f + 0.5f) * view_w, (clip.y / clip.w * 0.5f + 0.5f) * view_h);
        lo = glm::min(lo, at);
        hi = glm::max(hi, at);
    }
    // Wholly off the screen it is in no label's way.
    if (hi.x < 0.0f || hi.y < 0.0f || lo.x > view_w || lo.y > view_h)
        return std::nullopt;
    return LabelBox{lo, hi, 0.0f};
}

namespace {

void draw_label_at(ImDrawList* list, glm::vec2 anchor, const std::string& text, ImU32 colour, float fraction) {
    const float sx = anchor.x;
    const float sy = anchor.y;
    const ImVec2 size = ImGui::CalcTextSize(text.c_str());
    const float s = ui_scale();
    const ImVec2 t{sx - size.x / 2.0f, sy - size.y - 9.0f * s};
    list->AddText(ImVec2(t.x + 1.0f, t.y + 1.0f), IM_COL32(0, 0, 0, 200), text.c_str());
    list->AddText(t, colour, text.c_str());
    if (fraction >= 0.0f) {
        const float w = 56.0f * s;
        list->AddRectFilled(ImVec2(sx - w / 2.0f - s, sy - 6.0f * s), ImVec2(sx + w / 2.0f + s, sy + s),
                            IM_COL32(0, 0, 0, 190));
        list->AddRectFilled(ImVec2(sx - w / 2.0f, sy - 5.0f * s), ImVec2(sx - w / 2.0f + w * fraction, sy),
                            IM_COL32(220, 70, 60, 255));
    }
}

// Piles of labels (a party on one spot, guards on their lair) grow at most this
// many rows above the first; the rest give way.
constexpr int MaxLabelMoves = 4;

struct Candidate {
    glm::vec2 anchor;
    std::string text;
    ImU32 colour;
    float fraction;
};

}  // namespace

void WorldView::draw_labels() {
    ImDrawList* list = ImGui::GetBackgroundDrawList();
    const World& world = link->world();
    const Hero& me = my_hero();
    const glm::vec3 m = scene_point(me.pos);
    const Bounty* mine = me.bounty != 0 ? world.board.find(me.bounty) : nullptr;
    const glm::mat4 vp = view_projection();
    const float s = ui_scale();

    // Every label that would show, with its place and rank: the player's own
    // target first, then the nearer before the farther.
    std::vector<Candidate> candidates;
    std::vector<LabelBox> boxes;
    const auto add = [&](glm::vec3 position, std::string text, ImU32 colour, float fraction, float rank,
                         uint64_t owner) {
        const std::optional<glm::vec2> anchor = label_anchor(vp, position, view_w, view_h);
        if (!anchor)
            return;
        const ImVec2 size = ImGui::CalcTextSize(text.c_str());
        LabelBox box = world_label_box(*anchor, {size.x, size.y}, s, fraction >= 0.0f);
        box.rank = rank;
        box.owner = owner;
        boxes.push_back(box);
        candidates.push_back(Candidate{*anchor, std::move(text), colour, fraction});
    };
    for (const Site& site : world.sites) {
        const bool target = mine && mine->target == site.id;
        if (std::optional<SiteLabel> label = site_label(site, target, m))
            add(label->position, std::move(label->text), label->colour, label->fraction,
                target ? -1.0f : glm::length(scene_point(site.pos) - m), site_anim_key(site.id));
    }
    for (const Hero& hero : world.heroes) {
        if (hero.id == my_hero_id || hero.state == HeroState::dead)
            continue;
        const glm::vec3 p = hero_position(hero);
        const float d = glm::length(p - m);
        if (d < 35.0f)
            add(p + glm::vec3(0.0f, 2.0f, 0.0f), hero.name, IM_COL32(200, 225, 255, 255), -1.0f, d,
                hero_anim_key(hero.id));
    }

    // The panels, the death banner and the heroes' figures (the own hero's
    // first) hold their places: a label slides a little to keep off them or
    // gives way, so none sits on a hero it does not name; every label keeps a
    // gap around it.
    LabelRoom room = label_room(view_w, view_h);
    if (me.state == HeroState::dead) {
        const DeathBanner banner = death_banner(view_w, view_h, respawn_line(world, me));
        room.taken.push_back(LabelBox{banner.min, banner.max, 0.0f});
    }
    for (const Hero& hero : world.heroes) {
        if (hero.state == HeroState::dead && hero.id != my_hero_id)
            continue;
        if (const std::optional<LabelBox> figure = figure_box(vp, hero_position(hero), view_w, view_h)) {
            room.taken.push_back(*figure);
            room.taken.back().owner = hero_anim_key(hero.id);
        }
    }

    const std::vector<LabelSpot> spots = place_labels(boxes, StackDirection::up, MaxLabelMoves, room);
    for (size_t i = 0; i < candidates.size(); ++i) {
        if (!spots[i].shown)
            continue;
        const Candidate& c = candidates[i];
        draw_label_at(list, c.anchor + glm::vec2(spots[i].dx, spots[i].dy), c.text, c.colour, c.fraction);
    }
}

}  // namespace vh::client
