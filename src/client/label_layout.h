#pragma once
// Where text labels go on the screen so that none prints over another: the map
// of the ruler's view and the world labels of the hero view share it.

#include <vector>

#include <glm/glm.hpp>

namespace vh::client {

// A label's rectangle on the screen (pixels, y down) where it would be drawn,
// shadow and health bar included, and its rank: lower ranks are placed first
// (nearer or more important); equal ranks keep their order in the list.
struct LabelBox {
    glm::vec2 min{0.0f};
    glm::vec2 max{0.0f};
    float rank = 0.0f;
};

// Where one label is drawn: `shown`, moved down the screen by `dy` pixels
// (negative: up).
struct LabelSpot {
    bool shown = false;
    float dy = 0.0f;
};

// Labels that stack up (hero view) or down (ruler's map) past those they meet.
enum class StackDirection { up, down };

// Places the labels in rank order: each keeps its own place when no label
// placed before it is there, else moves just past the one it meets, at most
// `max_moves` times; a label that still meets another is dropped. Placed
// rectangles never overlap (touching edges do not count). One spot per box,
// in the boxes' order.
std::vector<LabelSpot> place_labels(const std::vector<LabelBox>& boxes, StackDirection direction, int max_moves);

}  // namespace vh::client
