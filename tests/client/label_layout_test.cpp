// Label placement: the more important labels keep their places, the others
// slide a little, stack past them or give way; no two placed labels overlap,
// and each stays whole on the screen, clear of what is taken.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "client/label_layout.h"

namespace vh::client {
namespace {

// Table tests and one randomised test of place_labels, which takes rectangles with a rank and
// returns one spot per rectangle in the same order. Rectangles are built here from a corner and a
// size. The two table tests compare whole spot lists through expect_spots, so an offset that
// differs fails even where the label is hidden. The crowd test has no expected list: it moves each
// rectangle by its spot and uses overlap, a check independent of the placement code, to test pairs
// of shown labels and the taken rectangles.
LabelBox box(float x, float y, float w, float h, float rank, uint64_t owner = 0, uint64_t words = 0) {
    return LabelBox{{x, y}, {x + w, y + h}, rank, owner, words};
}

// The two rectangles, each moved by its spot, nearer than the gap.
bool overlap(const LabelBox& a, LabelSpot as, const LabelBox& b, LabelSpot bs, float gap = 0.0f) {
    // Strict comparisons on both axes, so rectangles exactly the gap apart do not overlap: with a
    // gap of 4, a label ending at x 50 and one starting at 54 give 54 < 54, which is false. The
    // test is symmetric in its two rectangles.
    return a.min.x + as.dx < b.max.x + bs.dx + gap && b.min.x + bs.dx < a.max.x + as.dx + gap &&
           a.min.y + as.dy < b.max.y + bs.dy + gap && b.min.y + bs.dy < a.max.y + as.dy + gap;
}

void expect_spots(const std::vector<LabelSpot>& spots, const std::vector<LabelSpot>& wanted) {
    // A failed ASSERT returns from this helper only, which keeps the loop from indexing past the
    // shorter list; the calling test goes on with its next case.
    ASSERT_EQ(spots.size(), wanted.size());
    for (size_t i = 0; i < spots.size(); ++i) {
        // Shown and both offsets are checked for hidden labels too, so a label that gives way must
        // come back with zero offsets, not with the last position tried.
        EXPECT_EQ(spots[i].shown, wanted[i].shown) << i;
        EXPECT_FLOAT_EQ(spots[i].dy, wanted[i].dy) << i;
        EXPECT_FLOAT_EQ(spots[i].dx, wanted[i].dx) << i;
    }
}

TEST(LabelLayout, FreeLabelsStayAndCrowdedOnesStackPastTheMoreImportant) {
    // The spots are written as shown, dy, dx; a spot with two values leaves dx at its default.
    struct Case {
        const char* what;
        std::vector<LabelBox> boxes;
        StackDirection direction;
        std::vector<LabelSpot> spots;
    };
    // In the case of three labels stacking up, the first stays at y 30 to 40. The second, at 22,
    // must end at 30 and so moves by -2 to 20. The third, at 32, first goes to 20 to clear the
    // first label, meets the second there and goes on to 10, which makes -22. In the last case the
    // third label meets its own words 8 after one move and hides, so the fourth can take 20. Words
    // left at 0 never count as the same: the piles above them still stack.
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
        {"one saying what a label it meets says gives way; the same words apart still show",
         {box(0, 0, 40, 10, 0, 0, 7), box(0, 0, 40, 10, 1, 0, 8), box(0, 0, 40, 10, 2, 0, 8),
          box(5, 0, 40, 10, 3, 0, 9), box(100, 0, 40, 10, 4, 0, 8)},
         StackDirection::down, {{true, 0}, {true, 10}, {false, 0}, {true, 20}, {true, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The 2 is the most moves a label may make: the fourth of the identical labels would need
        // a third move to reach 30, so it is hidden. No room is passed, and labels may then end
        // above y 0.
        expect_spots(place_labels(c.boxes, c.direction, 2), c.spots);
    }
    EXPECT_TRUE(place_labels({}, StackDirection::up, 4).empty());
}

// Names that touch read as one ("KestrelAldric"): every label keeps a gap from
// the others. The panels' and bars' rectangles are taken: a label that meets
// one slides a little to clear it or gives way, never pushed past it to name
// the ground there. Every label is whole on the screen (all four edges).
TEST(LabelLayout, LabelsKeepAGapAndKeepOffWhatIsTaken) {
    struct Case {
        const char* what;
        std::vector<LabelBox> boxes;
        LabelRoom room;
        StackDirection direction;
        std::vector<LabelSpot> spots;
    };
    // Panels go in as taken rectangles; their rank of 0 gives them no say in the order, since a
    // label of rank -5 still has to clear one.
    const LabelBox top_panel = box(0, 0, 300, 100, 0);    // a panel along the top of a 600 high screen
    const LabelBox bottom_panel = box(0, 500, 300, 100, 0); // and one along its bottom
    // After the gap come the top, bottom, left and right limits. The gap does not apply to them: a
    // label from 760 to 810 slides by -10 and ends exactly at 800.
    const LabelRoom screen{{}, 4, 0, 600, 0, 800};           // an 800 by 600 screen
    // Labels clear each other vertically but clear taken rectangles sideways. Against a panel
    // ending at x 300 with a gap of 4, a label at 290 slides 14 to 304; one at 280 would need 24,
    // too much for its width of 50, and hides. A taken rectangle with the label's own nonzero
    // owner is ignored, while owner 0 on both sides is no match, or these panels would push
    // nothing.
    const Case cases[] = {
        {"side by side, touching: the farther moves up past the nearer and the gap",
         {box(0, 200, 50, 10, 0), box(50, 200, 50, 10, 1)}, LabelRoom{{}, 4}, StackDirection::up,
         {{true, 0}, {true, -14}}},
        {"stacked, touching", {box(0, 200, 50, 10, 0), box(10, 210, 50, 10, 1)}, LabelRoom{{}, 4},
         StackDirection::down, {{true, 0}, {true, 4}}},
        {"exactly the gap apart stay", {box(0, 200, 50, 10, 0), box(54, 200, 50, 10, 1)}, LabelRoom{{}, 4},
         StackDirection::up, {{true, 0}, {true, 0}}},
        {"under a top panel, moving down: not pushed below it, where it would name the ground",
         {box(100, 90, 50, 10, 0)}, LabelRoom{{top_panel}, 4, 0, 600}, StackDirection::down, {{false, 0}}},
        {"under a top panel, moving up: off the screen, so it gives way",
         {box(100, 90, 50, 10, 0)}, LabelRoom{{top_panel}, 4, 0, 600}, StackDirection::up, {{false, 0}}},
        {"stacked up into a top panel: the one that would slide under it gives way",
         {box(100, 110, 50, 10, 0), box(100, 108, 50, 10, 1)}, LabelRoom{{top_panel}, 4, 0, 600},
         StackDirection::up, {{true, 0}, {false, 0}}},
        {"under a bottom panel, moving down: off the screen",
         {box(100, 495, 50, 10, 0)}, LabelRoom{{bottom_panel}, 4, 0, 600}, StackDirection::down, {{false, 0}}},
        {"at its own place half off the screen's top: cut, so it gives way",
         {box(400, -5, 50, 10, 0)}, LabelRoom{{top_panel}, 4, 0, 600}, StackDirection::up, {{false, 0}}},
        {"at a panel's edge, whatever its rank: it slides clear of the panel and the gap",
         {box(290, 20, 50, 10, -5)}, LabelRoom{{box(0, 0, 300, 30, 0)}, 4, 0, 600}, StackDirection::down,
         {{true, 0, 14}}},
        {"over a panel by more than it may slide: it gives way",
         {box(280, 20, 50, 10, 0)}, LabelRoom{{box(0, 0, 300, 30, 0)}, 4, 0, 600}, StackDirection::down,
         {{false, 0}}},
        {"past the right edge: it slides in whole", {box(760, 200, 50, 10, 0)}, screen, StackDirection::up,
         {{true, 0, -10}}},
        {"past the left edge: it slides in whole", {box(-12, 200, 50, 10, 0)}, screen, StackDirection::up,
         {{true, 0, 12}}},
        {"too far past the right edge to slide: it gives way", {box(770, 200, 50, 10, 0)}, screen,
         StackDirection::up, {{false, 0}}},
        {"wider than the screen", {box(-10, 200, 820, 10, 0)}, screen, StackDirection::up, {{false, 0}}},
        {"at the bottom edge, cut: it gives way", {box(100, 595, 50, 10, 0)}, screen, StackDirection::down,
         {{false, 0}}},
        {"stacked down past the bottom edge: it gives way",
         {box(100, 580, 50, 10, 0), box(100, 580, 50, 10, 1)}, screen, StackDirection::down,
         {{true, 0}, {false, 0}}},
        {"a bar under the label's own place: it slides clear",
         {box(100, 200, 50, 10, 0)}, LabelRoom{{box(60, 205, 50, 6, 0)}, 4}, StackDirection::down,
         {{true, 0, 14}}},
        {"the figure it names does not push it", {box(100, 200, 50, 10, 0, 7)},
         LabelRoom{{box(100, 212, 50, 40, 0, 7)}, 4}, StackDirection::up, {{true, 0}}},
        {"another's figure under it: it gives way", {box(100, 200, 50, 10, 0, 7)},
         LabelRoom{{box(100, 212, 50, 40, 0, 8)}, 4}, StackDirection::up, {{false, 0}}},
        {"past a tall panel it would name something far away: it gives way",
         {box(100, 40, 50, 10, 0)}, LabelRoom{{top_panel}, 4, 0, 600}, StackDirection::down, {{false, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        expect_spots(place_labels(c.boxes, c.direction, 2, c.room), c.spots);
    }
}

TEST(LabelLayout, NoTwoPlacedLabelsOverlapInACrowd) {
    // Forty labels of assorted sizes thrown on a small patch, with ties and a NaN rank.
    std::vector<LabelBox> boxes;
    uint32_t seed = 12345;
    // A small generator with a fixed seed, so a failure can be repeated. The unsigned product
    // wraps at 32 bits by definition; the assignment happens first, then the shift and mask keep
    // 15 bits, 0 to 32767.
    const auto next = [&] { return (seed = seed * 1103515245u + 12345u) >> 16 & 0x7fff; };
    // Widths run from 30 to 119 and heights from 12 to 19. Ranks are whole numbers from 0 to 5, so
    // forty labels are bound to share some.
    for (int i = 0; i < 40; ++i)
        boxes.push_back(box(float(next() % 200), float(next() % 120), 30.0f + float(next() % 90),
                            12.0f + float(next() % 8), float(next() % 6)));
    // NaN compares false with every number, so sorting by a plain less-than on rank would lose the
    // consistent order std::sort requires. The checks below must hold with it in the list.
    boxes[7].rank = std::numeric_limits<float>::quiet_NaN();
    // With and without a gap, and with two panels over parts of the patch.
    const LabelRoom rooms[] = {LabelRoom{},
                               LabelRoom{{box(0, 0, 80, 30, 0), box(150, 90, 100, 40, 0)}, 3, -40, 160, -20, 260}};
    for (const LabelRoom& room : rooms) {
        for (const StackDirection direction : {StackDirection::up, StackDirection::down}) {
            const std::vector<LabelSpot> spots = place_labels(boxes, direction, 4, room);
            int shown = 0;
            for (size_t i = 0; i < boxes.size(); ++i) {
                // A hidden label takes no space, so it is left out of the checks and of the count.
                if (!spots[i].shown)
                    continue;
                ++shown;
                // Stacking goes one way only: up never gives a positive dy, down never a negative
                // one.
                EXPECT_TRUE(direction == StackDirection::up ? spots[i].dy <= 0 : spots[i].dy >= 0);
                // What it names stays under its middle.
                EXPECT_LE(std::fabs(spots[i].dx), LabelSlide * (boxes[i].max.x - boxes[i].min.x) + 1e-3f) << i;
                // Starting at i + 1 visits each pair once, which is enough because overlap is
                // symmetric.
                for (size_t j = i + 1; j < boxes.size(); ++j)
                    EXPECT_FALSE(spots[j].shown && overlap(boxes[i], spots[i], boxes[j], spots[j], room.gap))
                        << i << " " << j;
                // Taken rectangles do not move, hence the default spot with zero offsets. Owners
                // can be left out of this check because every box here has owner 0.
                for (const LabelBox& taken : room.taken)
                    EXPECT_FALSE(overlap(boxes[i], spots[i], taken, LabelSpot{}, room.gap)) << i;
                EXPECT_GE(boxes[i].min.y + spots[i].dy, room.top) << i;
                EXPECT_LE(boxes[i].max.y + spots[i].dy, room.bottom) << i;
                EXPECT_GE(boxes[i].min.x + spots[i].dx, room.left) << i;
                EXPECT_LE(boxes[i].max.x + spots[i].dx, room.right) << i;
            }
            // Without a minimum, a placement that hid all forty labels would pass every check
            // above.
            EXPECT_GE(shown, 10);
        }
    }
}

}  // namespace
}  // namespace vh::client
