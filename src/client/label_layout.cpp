// Greedy placement: the most important labels keep their places, the others
// stack beside them or give way.

#include "client/label_layout.h"

#include <algorithm>
#include <numeric>

namespace vh::client {
namespace {

bool overlap(glm::vec2 a_min, glm::vec2 a_max, glm::vec2 b_min, glm::vec2 b_max) {
    return a_min.x < b_max.x && b_min.x < a_max.x && a_min.y < b_max.y && b_min.y < a_max.y;
}

}  // namespace

std::vector<LabelSpot> place_labels(const std::vector<LabelBox>& boxes, StackDirection direction, int max_moves) {
    std::vector<LabelSpot> spots(boxes.size());
    std::vector<size_t> order(boxes.size());
    std::iota(order.begin(), order.end(), size_t{0});
    // NaN ranks go last rather than breaking the sort.
    const auto key = [&](size_t i) { return boxes[i].rank == boxes[i].rank ? boxes[i].rank : 3.0e38f; };
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return key(a) < key(b); });

    std::vector<size_t> placed;
    placed.reserve(boxes.size());
    for (const size_t i : order) {
        const LabelBox& box = boxes[i];
        float dy = 0.0f;
        bool free = false;
        for (int move = 0; move <= max_moves; ++move) {
            const glm::vec2 shift(0.0f, dy);
            const auto hit = std::find_if(placed.begin(), placed.end(), [&](size_t j) {
                return overlap(box.min + shift, box.max + shift, boxes[j].min + glm::vec2(0.0f, spots[j].dy),
                               boxes[j].max + glm::vec2(0.0f, spots[j].dy));
            });
            if (hit == placed.end()) {
                free = true;
                break;
            }
            // Just past the label met: moves only go one way, so this ends.
            const float other_min = boxes[*hit].min.y + spots[*hit].dy;
            const float other_max = boxes[*hit].max.y + spots[*hit].dy;
            dy = direction == StackDirection::up ? other_min - box.max.y : other_max - box.min.y;
        }
        if (!free)
            continue;
        spots[i] = LabelSpot{true, dy};
        placed.push_back(i);
    }
    return spots;
}

}  // namespace vh::client
