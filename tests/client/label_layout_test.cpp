// Label placement: the more important labels keep their places, the others
// stack past them or give way, and no two placed labels overlap.

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <vector>

#include "client/label_layout.h"

namespace vh::client {
namespace {

LabelBox box(float x, float y, float w, float h, float rank) { return LabelBox{{x, y}, {x + w, y + h}, rank}; }

bool overlap(const LabelBox& a, float ady, const LabelBox& b, float bdy, float gap = 0.0f) {
    return a.min.x < b.max.x + gap && b.min.x < a.max.x + gap && a.min.y + ady < b.max.y + bdy + gap &&
           b.min.y + bdy < a.max.y + ady + gap;
}

TEST(LabelLayout, FreeLabelsStayAndCrowdedOnesStackPastTheMoreImportant) {
    struct Case {
        const char* what;
        std::vector<LabelBox> boxes;
        StackDirection direction;
        std::vector<LabelSpot> spots;
    };
    const Case cases[] = {
        {"apart", {box(0, 0, 50, 10, 1), box(60, 0, 50, 10, 0), box(0, 10, 50, 10, 2)}, StackDirection::up,
         {{true, 0}, {true, 0}, {true, 0}}},  // touching edges do not count
        {"the lower rank keeps its place, whatever the list order",
         {box(0, 0, 50, 10, 5), box(20, 4, 50, 10, 1)}, StackDirection::up, {{true, -6}, {true, 0}}},
        {"stacking down", {box(0, 0, 50, 10, 5), box(20, 4, 50, 10, 1)}, StackDirection::down,
         {{true, 14}, {true, 0}}},
        {"equal ranks in list order", {box(0, 0, 40, 10, 3), box(0, 0, 40, 10, 3)}, StackDirection::up,
         {{true, 0}, {true, -10}}},
        {"past one label into another, then past that",
         {box(0, 30, 40, 10, 0), box(0, 22, 40, 10, 0), box(0, 32, 40, 10, 1)}, StackDirection::up,
         {{true, 0}, {true, -2}, {true, -22}}},
        {"a pile grows by at most two moves here; the rest give way",
         {box(0, 0, 40, 10, 0), box(0, 0, 40, 10, 1), box(0, 0, 40, 10, 2), box(0, 0, 40, 10, 3),
          box(100, 0, 40, 10, 4)},
         StackDirection::down, {{true, 0}, {true, 10}, {true, 20}, {false, 0}, {true, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<LabelSpot> spots = place_labels(c.boxes, c.direction, 2);
        ASSERT_EQ(spots.size(), c.spots.size());
        for (size_t i = 0; i < spots.size(); ++i) {
            EXPECT_EQ(spots[i].shown, c.spots[i].shown) << i;
            EXPECT_FLOAT_EQ(spots[i].dy, c.spots[i].dy) << i;
        }
    }
    EXPECT_TRUE(place_labels({}, StackDirection::up, 4).empty());
}

// Names that touch read as one ("KestrelAldric"): every label keeps a gap from
// the others, and the panels' rectangles are taken, as is the screen beyond its
// edges for a label that had to move.
TEST(LabelLayout, LabelsKeepAGapAndKeepOffWhatIsTaken) {
    struct Case {
        const char* what;
        std::vector<LabelBox> boxes;
        LabelRoom room;
        StackDirection direction;
        std::vector<LabelSpot> spots;
    };
    const LabelBox top_panel = box(0, 0, 300, 100, 0);    // a panel along the top of a 600 high screen
    const LabelBox bottom_panel = box(0, 500, 300, 100, 0); // and one along its bottom
    const Case cases[] = {
        {"side by side, touching: the farther moves up past the nearer and the gap",
         {box(0, 200, 50, 10, 0), box(50, 200, 50, 10, 1)}, LabelRoom{{}, 4}, StackDirection::up,
         {{true, 0}, {true, -14}}},
        {"stacked, touching", {box(0, 200, 50, 10, 0), box(10, 210, 50, 10, 1)}, LabelRoom{{}, 4},
         StackDirection::down, {{true, 0}, {true, 4}}},
        {"exactly the gap apart stay", {box(0, 200, 50, 10, 0), box(54, 200, 50, 10, 1)}, LabelRoom{{}, 4},
         StackDirection::up, {{true, 0}, {true, 0}}},
        {"under a top panel, moving down: just below it and the gap",
         {box(100, 90, 50, 10, 0)}, LabelRoom{{top_panel}, 4, 0, 600}, StackDirection::down, {{true, 14}}},
        {"under a top panel, moving up: off the screen, so it gives way",
         {box(100, 90, 50, 10, 0)}, LabelRoom{{top_panel}, 4, 0, 600}, StackDirection::up, {{false, 0}}},
        {"stacked up into a top panel: the one that would slide under it gives way",
         {box(100, 110, 50, 10, 0), box(100, 108, 50, 10, 1)}, LabelRoom{{top_panel}, 4, 0, 600},
         StackDirection::up, {{true, 0}, {false, 0}}},
        {"under a bottom panel, moving down: off the screen",
         {box(100, 495, 50, 10, 0)}, LabelRoom{{bottom_panel}, 4, 0, 600}, StackDirection::down, {{false, 0}}},
        {"at its own place half off the screen, nothing in the way: it stays",
         {box(400, -5, 50, 10, 0)}, LabelRoom{{top_panel}, 4, 0, 600}, StackDirection::up, {{true, 0}}},
        {"a taken rectangle counts whatever its rank",
         {box(290, 20, 50, 10, -5)}, LabelRoom{{box(0, 0, 300, 30, 0)}, 4, 0, 600}, StackDirection::down,
         {{true, 14}}},
        {"past a tall panel it would name something far away: it gives way",
         {box(100, 40, 50, 10, 0)}, LabelRoom{{top_panel}, 4, 0, 600}, StackDirection::down, {{false, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<LabelSpot> spots = place_labels(c.boxes, c.direction, 2, c.room);
        ASSERT_EQ(spots.size(), c.spots.size());
        for (size_t i = 0; i < spots.size(); ++i) {
            EXPECT_EQ(spots[i].shown, c.spots[i].shown) << i;
            EXPECT_FLOAT_EQ(spots[i].dy, c.spots[i].dy) << i;
        }
    }
}

TEST(LabelLayout, NoTwoPlacedLabelsOverlapInACrowd) {
    // Forty labels of assorted sizes thrown on a small patch, with ties and a NaN rank.
    std::vector<LabelBox> boxes;
    uint32_t seed = 12345;
    const auto next = [&] { return (seed = seed * 1103515245u + 12345u) >> 16 & 0x7fff; };
    for (int i = 0; i < 40; ++i)
        boxes.push_back(box(float(next() % 200), float(next() % 120), 30.0f + float(next() % 90),
                            12.0f + float(next() % 8), float(next() % 6)));
    boxes[7].rank = std::numeric_limits<float>::quiet_NaN();
    // With and without a gap, and with two panels over parts of the patch.
    const LabelRoom rooms[] = {LabelRoom{}, LabelRoom{{box(0, 0, 80, 30, 0), box(150, 90, 100, 40, 0)}, 3, -40, 160}};
    for (const LabelRoom& room : rooms) {
        for (const StackDirection direction : {StackDirection::up, StackDirection::down}) {
            const std::vector<LabelSpot> spots = place_labels(boxes, direction, 4, room);
            int shown = 0;
            for (size_t i = 0; i < boxes.size(); ++i) {
                if (!spots[i].shown)
                    continue;
                ++shown;
                EXPECT_TRUE(direction == StackDirection::up ? spots[i].dy <= 0 : spots[i].dy >= 0);
                for (size_t j = i + 1; j < boxes.size(); ++j)
                    EXPECT_FALSE(spots[j].shown && overlap(boxes[i], spots[i].dy, boxes[j], spots[j].dy, room.gap))
                        << i << " " << j;
                for (const LabelBox& taken : room.taken)
                    EXPECT_FALSE(overlap(boxes[i], spots[i].dy, taken, 0.0f, room.gap)) << i;
                if (spots[i].dy != 0.0f) {
                    EXPECT_GE(boxes[i].min.y + spots[i].dy, room.top) << i;
                    EXPECT_LE(boxes[i].max.y + spots[i].dy, room.bottom) << i;
                }
            }
            EXPECT_GE(shown, 10);
        }
    }
}

}  // namespace
}  // namespace vh::client
