#pragma once
// World labels of the hero view: where a label lands on the screen and which
// sites are named, as pure functions of the camera and the world.

#include <optional>
#include <string>

#include <glm/glm.hpp>

#include "client/hero/world_view.h"
#include "client/label_layout.h"
#include "game/world.h"

namespace vh::client {

// Screen point (pixels, y down) of a scene position, or nothing when it lies
// behind or too close to the camera or well beyond the screen's edges.
std::optional<glm::vec2> label_anchor(const glm::mat4& view_projection, glm::vec3 position, float view_w,
                                      float view_h);

struct SiteLabel {
    glm::vec3 position{0.0f};  // anchor in the scene
    std::string text;
    ImU32 colour = 0;
    float fraction = 0.0f;  // health bar fill
};

// The label of a live, discovered site as seen from `me` (the own hero's
// unspread scene position); nothing when the site is not labelled.
std::optional<SiteLabel> site_label(const Site& site, bool my_target, glm::vec3 me);

// The screen rectangle of a hero's figure standing at `feet`, or nothing when
// part of it lies behind or too close to the camera, or all of it off the screen.
std::optional<LabelBox> figure_box(const glm::mat4& view_projection, glm::vec3 feet, float view_w, float view_h);

// The screen rectangle of a world label at `anchor` whose text measures
// `text_size`, at interface scale s, with or without its health bar.
LabelBox world_label_box(glm::vec2 anchor, glm::vec2 text_size, float s, bool bar);

}  // namespace vh::client
