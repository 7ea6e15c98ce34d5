// Greedy placement: the most important labels keep their places, the others
// slide a little, stack beside them or give way.

#include "client/label_layout.h"

#include <algorithm>
#include <cmath>
#include <numeric>

#include "client/ui_kit.h"

namespace vh::client {
namespace {

// Closer than the gap on both axes (edges exactly the gap apart do not count).
bool meet(glm::vec2 a_min, glm::vec2 a_max, glm::vec2 b_min, glm::vec2 b_max, float gap) {
    return a_min.x < b_max.x + gap && b_min.x < a_max.x + gap && a_min.y < b_max.y + gap && b_min.y < a_max.y + gap;
}

bool own(const LabelBox& label, const LabelBox& other) { return label.owner != 0 && label.owner == other.owner; }

// The sideways shift nearest to none within [lo, hi] that keeps the rectangle
// (at `min`, `max`) clear of every rectangle in `blocking`; none when there is
// no such shift.
bool clear_shift(const LabelBox& label, glm::vec2 min, glm::vec2 max, const std::vector<LabelBox>& taken,
                 const std::vector<LabelBox>& placed, float gap, float lo, float hi, float& shift) {
    if (!(lo <= hi)) return false;
    // Each rectangle in the rows the label spans forbids the open range of
    // shifts that bring the two nearer than the gap.
    std::vector<glm::vec2> forbidden;
    for (const auto* blocking : {&taken, &placed}) {
        for (const LabelBox& o : *blocking) {
            if (own(label, o) || !(min.y < o.max.y + gap && o.min.y < max.y + gap)) continue;
            forbidden.push_back({o.min.x - gap - max.x, o.max.x + gap - min.x});
        }
    }
    const auto allowed = [&](float d) {
        return d >= lo && d <= hi &&
               std::none_of(forbidden.begin(), forbidden.end(), [&](glm::vec2 f) { return d > f.x && d < f.y; });
    };
    // The best shift is none, an end of the range, or an end of a forbidden range.
    std::vector<float> candidates{0.0f, lo, hi};
    for (const glm::vec2 f : forbidden) {
        candidates.push_back(f.x);
        candidates.push_back(f.y);
    }
    bool found = false;
    for (const float d : candidates) {
        const float c = std::clamp(d, lo, hi);
        if (allowed(c) && (!found || std::fabs(c) < std::fabs(shift))) {
            shift = c;
            found = true;
        }
    }
    return found;
}

}  // namespace

LabelRoom label_room(float view_w, float view_h) {
    LabelRoom room;
    for (const ScreenRect& panel : last_frame_panels())
        room.taken.push_back(LabelBox{{panel.min.x, panel.min.y}, {panel.max.x, panel.max.y}, 0.0f});
    room.gap = LabelGap * ui_scale();
    room.top = 0.0f;
    room.bottom = view_h;
    room.left = 0.0f;
    room.right = view_w;
    return room;
}

std::vector<LabelSpot> place_labels(const std::vector<LabelBox>& boxes, StackDirection direction, int max_moves,
                                    const LabelRoom& room) {
    std::vector<LabelSpot> spots(boxes.size());
    std::vector<size_t> order(boxes.size());
    std::iota(order.begin(), order.end(), size_t{0});
    // NaN ranks go last rather than breaking the sort.
    const auto key = [&](size_t i) { return boxes[i].rank == boxes[i].rank ? boxes[i].rank : 3.0e38f; };
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return key(a) < key(b); });
    const float gap = std::max(room.gap, 0.0f);

    std::vector<LabelBox> placed;
    placed.reserve(boxes.size());
    for (const size_t i : order) {
        const LabelBox& box = boxes[i];
        const float height = box.max.y - box.min.y;
        const float slide = LabelSlide * (box.max.x - box.min.x);
        // Whole on the screen, within the slide.
        const float lo = std::max(-slide, room.left - box.min.x);
        const float hi = std::min(slide, room.right - box.max.x);
        float dy = 0.0f;
        for (int move = 0; move <= max_moves; ++move) {
            const glm::vec2 top_left = box.min + glm::vec2(0.0f, dy);
            const glm::vec2 bottom_right = box.max + glm::vec2(0.0f, dy);
            // Past the screen's top or bottom, or pushed further than its pile
            // may grow, it would be cut or name something far from it.
            if (top_left.y < room.top || bottom_right.y > room.bottom ||
                std::fabs(dy) > static_cast<float>(max_moves + 1) * (height + gap))
                break;
            // Past every earlier label it meets, and the gap: moves only go one
            // way, so this ends.
            bool met = false;
            bool repeats = false;
            float past = dy;
            for (const LabelBox& o : placed) {
                if (!meet(top_left, bottom_right, o.min, o.max, gap)) continue;
                repeats |= box.words != 0 && box.words == o.words;
                const float to = direction == StackDirection::up ? o.min.y - gap - box.max.y
                                                                 : o.max.y + gap - box.min.y;
                past = !met ? to : direction == StackDirection::up ? std::min(past, to) : std::max(past, to);
                met = true;
            }
            if (repeats) break;
            if (met) {
                dy = past;
                continue;
            }
            // In its row: whole on the screen and clear of what is taken (and
            // of the labels there), sliding as little as it can.
            float dx = 0.0f;
            if (!clear_shift(box, top_left, bottom_right, room.taken, placed, gap, lo, hi, dx)) break;
            spots[i] = LabelSpot{true, dy, dx};
            placed.push_back(LabelBox{top_left + glm::vec2(dx, 0.0f), bottom_right + glm::vec2(dx, 0.0f), box.rank,
                                      box.owner, box.words});
            break;
        }
    }
    return spots;
}

}  // namespace vh::client
