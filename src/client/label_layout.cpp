// Greedy placement: the most important labels keep their places, the others
// stack beside them or give way.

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

}  // namespace

LabelRoom label_room(float view_h) {
    LabelRoom room;
    for (const ScreenRect& panel : last_frame_panels())
        room.taken.push_back(LabelBox{{panel.min.x, panel.min.y}, {panel.max.x, panel.max.y}, 0.0f});
    room.gap = label_gap * ui_scale();
    room.top = 0.0f;
    room.bottom = view_h;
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

    // Every rectangle a label must keep clear of: the taken ones, then each label placed.
    std::vector<LabelBox> occupied = room.taken;
    occupied.reserve(room.taken.size() + boxes.size());
    for (const size_t i : order) {
        const LabelBox& box = boxes[i];
        float dy = 0.0f;
        bool free = false;
        for (int move = 0; move <= max_moves; ++move) {
            const glm::vec2 lo = box.min + glm::vec2(0.0f, dy);
            const glm::vec2 hi = box.max + glm::vec2(0.0f, dy);
            const auto hit = std::find_if(occupied.begin(), occupied.end(),
                                          [&](const LabelBox& o) { return meet(lo, hi, o.min, o.max, gap); });
            if (hit == occupied.end()) {
                // One that had to move off the screen is as good as hidden, and one
                // pushed further than its pile may grow (past a tall panel) would name
                // something far from it: both give way.
                const float reach = static_cast<float>(max_moves + 1) * (box.max.y - box.min.y + gap);
                free = dy == 0.0f || (lo.y >= room.top && hi.y <= room.bottom && std::fabs(dy) <= reach);
                break;
            }
            // Just past what it met, and the gap: moves only go one way, so this ends.
            dy = direction == StackDirection::up ? hit->min.y - gap - box.max.y : hit->max.y + gap - box.min.y;
        }
        if (!free)
            continue;
        spots[i] = LabelSpot{true, dy};
        occupied.push_back(LabelBox{box.min + glm::vec2(0.0f, dy), box.max + glm::vec2(0.0f, dy), box.rank});
    }
    return spots;
}

}  // namespace vh::client
