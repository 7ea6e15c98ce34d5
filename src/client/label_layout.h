#pragma once
// Where text labels go on the screen so that each names what it stands by,
// whole and in sight: the map of the ruler's view and the world labels of the
// hero view share it.

#include <cstdint>
#include <limits>
#include <vector>

#include <glm/glm.hpp>

namespace vh::client {

// A label's rectangle on the screen (pixels, y down) where it would be drawn,
// shadow and health bar included, centred on what it names, and its rank:
// lower ranks are placed first (nearer or more important); equal ranks keep
// their order in the list. `owner` names what the label stands by (0: no
// one): a label never keeps clear of a taken rectangle of its own owner (the
// figure it names). `words` stands for what it says (0: not compared): one
// that meets a placed label saying the same gives way, as that name is there
// already (six guards on their lair read as one "Guard of" line, not six).
struct LabelBox {
    glm::vec2 min{0.0f};
    glm::vec2 max{0.0f};
    float rank = 0.0f;
    uint64_t owner = 0;
    uint64_t words = 0;
};

// Where one label is drawn: `shown`, moved across the screen by `dx` and
// down it by `dy` pixels (negative: left, up).
struct LabelSpot {
    bool shown = false;
    float dy = 0.0f;
    float dx = 0.0f;
};

// Labels that stack up (hero view) or down (ruler's map) past those they meet.
enum class StackDirection { up, down };

// What the labels keep clear of besides one another: rectangles already taken
// (panels, health bars, figures, the death banner), which no label covers; the
// gap kept between a label and anything else, so that two names never read as
// one; and the screen, inside which every label stays whole.
struct LabelRoom {
    std::vector<LabelBox> taken;
    float gap = 0.0f;
    float top = -std::numeric_limits<float>::infinity();
    float bottom = std::numeric_limits<float>::infinity();
    float left = -std::numeric_limits<float>::infinity();
    float right = std::numeric_limits<float>::infinity();
};

// The gap between a label and anything else, before scaling: about a blank's width.
inline constexpr float LabelGap = 5.0f;
// How far a label may slide sideways, as a part of its width, to stay on the
// screen or clear of what is taken: what it names stays under its middle.
inline constexpr float LabelSlide = 0.35f;

// The room of labels drawn under the panels of a `view_w` by `view_h` screen:
// the panels of the last frame are taken and the gap is LabelGap at the
// interface scale.
LabelRoom label_room(float view_w, float view_h);

// Places the labels in rank order. Each keeps its own place when it is whole
// on the screen and nothing taken or placed before it is there (within the
// gap). One that meets an earlier label moves just past it (up or down), at
// most `max_moves` times and no further than `max_moves` + 1 of its own
// heights (and gaps), so a pile on one spot grows; one that meets a label
// with the same words gives way instead. In the row it comes to, one
// that leaves the screen at a side or meets something taken slides sideways,
// at most LabelSlide of its width. A label that cannot be placed so is
// dropped: never pushed past a panel or a bar to name empty ground, never cut
// by an edge. One spot per box, in the boxes' order.
std::vector<LabelSpot> place_labels(const std::vector<LabelBox>& boxes, StackDirection direction, int max_moves,
                                    const LabelRoom& room = {});

}  // namespace vh::client
