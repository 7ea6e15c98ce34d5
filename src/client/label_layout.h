#pragma once
// Where text labels go on the screen so that none prints over another: the map
// of the ruler's view and the world labels of the hero view share it.

#include <limits>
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

// What the labels keep clear of besides one another: rectangles already taken
// (the panels, the death banner), which no label covers; the gap kept between
// a label and anything else, so that two names never read as one; and the
// screen's top and bottom, within which a label that had to move must stay.
struct LabelRoom {
    std::vector<LabelBox> taken;
    float gap = 0.0f;
    float top = -std::numeric_limits<float>::infinity();
    float bottom = std::numeric_limits<float>::infinity();
};

// The gap between a label and anything else, before scaling: about a blank's width.
inline constexpr float label_gap = 5.0f;

// The room of labels drawn under the panels of a screen `view_h` high: the
// panels of the last frame are taken, the gap is label_gap at the interface
// scale, and a label that had to move stays on the screen.
LabelRoom label_room(float view_h);

// Places the labels in rank order: each keeps its own place when nothing
// placed before it or taken is there (within the gap), else moves just past
// what it meets, at most `max_moves` times; a label that still meets something,
// that moved off the screen, or that moved further than `max_moves` + 1 of its
// own heights (and gaps) is dropped. Placed rectangles keep the gap from one
// another and from the taken ones. One spot per box, in the boxes' order.
std::vector<LabelSpot> place_labels(const std::vector<LabelBox>& boxes, StackDirection direction, int max_moves,
                                    const LabelRoom& room = {});

}  // namespace vh::client
