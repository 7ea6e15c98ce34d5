// The shape batcher's triangles and buffer growth, without a GPU.

#include "render/shapes.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace vh::render {
namespace {

// Checks the shape functions as plain arithmetic: each one appends vertices to a vector, which is
// compared with corners worked out by hand. Triangles are unindexed, three vertices each, so a
// rectangle takes six and their order is part of the result. The last test covers how buffer
// capacity follows the vertex count.
const glm::vec4 Colour{0.1f, 0.2f, 0.3f, 0.4f};

using Build = std::function<void(std::vector<ShapeVertex>&)>;

TEST(ShapeGeometry, TableOfShapes) {
    struct Case {
        std::string name;
        Build build;
        std::vector<glm::vec2> expected; // three per triangle, in order
    };
    // Rectangles take a centre and a full size: {10, 20} with {4, 2} spans x 8 to 12 and y 19 to
    // 21. Lines reach half their width to either side. Discs are fans from the centre, starting at
    // +x. A ring's width straddles its radius, so radius 2 and width 2 give 1 and 3.
    const std::vector<Case> cases = {
        {"triangle", [](auto& v) { append_triangle(v, {1, 2}, {3, 4}, {5, 6}, Colour); }, {{1, 2}, {3, 4}, {5, 6}}},
        {"rect", [](auto& v) { append_rect(v, {10, 20}, {4, 2}, Colour); },
         {{8, 19}, {12, 19}, {12, 21}, {8, 19}, {12, 21}, {8, 21}}},
        {"line along x, width 2", [](auto& v) { append_line(v, {0, 0}, {10, 0}, 2, Colour); },
         {{0, -1}, {0, 1}, {10, 1}, {0, -1}, {10, 1}, {10, -1}}},
        {"line along y, width 4", [](auto& v) { append_line(v, {0, 0}, {0, 3}, 4, Colour); },
         {{2, 0}, {-2, 0}, {-2, 3}, {2, 0}, {-2, 3}, {2, 3}}},
        {"zero-length line", [](auto& v) { append_line(v, {5, 5}, {5, 5}, 3, Colour); }, {}},
        {"disc of four segments", [](auto& v) { append_disc(v, {1, 1}, 2, Colour, 4); },
         {{1, 1}, {3, 1}, {1, 3}, {1, 1}, {1, 3}, {-1, 1}, {1, 1}, {-1, 1}, {1, -1}, {1, 1}, {1, -1}, {3, 1}}},
        {"disc of 0 segments", [](auto& v) { append_disc(v, {1, 1}, 2, Colour, 0); }, {}},
        {"disc of negative segments", [](auto& v) { append_disc(v, {1, 1}, 2, Colour, -3); }, {}},
        {"ring of two segments", [](auto& v) { append_ring(v, {0, 0}, 2, 2, Colour, 2); },
         // inner 1, outer 3
         {{1, 0}, {3, 0}, {-3, 0}, {1, 0}, {-3, 0}, {-1, 0}, {-1, 0}, {-3, 0}, {3, 0}, {-1, 0}, {3, 0}, {1, 0}}},
        {"ring wider than twice its radius keeps a negative inner radius",
         [](auto& v) { append_ring(v, {0, 0}, 1, 4, Colour, 2); },
         // inner -1, outer 3
         {{-1, 0}, {3, 0}, {-3, 0}, {-1, 0}, {-3, 0}, {1, 0}, {1, 0}, {-3, 0}, {3, 0}, {1, 0}, {3, 0}, {-1, 0}}},
        {"ring of 0 segments", [](auto& v) { append_ring(v, {0, 0}, 2, 1, Colour, 0); }, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<ShapeVertex> v;
        c.build(v);
        // ASSERT, because the loop indexes both lists by the same i.
        ASSERT_EQ(v.size(), c.expected.size());
        for (size_t i = 0; i < v.size(); ++i) {
            // Points on a circle come out of floating-point maths a hair off 0 or 1, hence the
            // tolerance; colours are passed through and must match exactly.
            EXPECT_NEAR(v[i].position.x, c.expected[i].x, 1e-5f) << i;
            EXPECT_NEAR(v[i].position.y, c.expected[i].y, 1e-5f) << i;
            EXPECT_EQ(v[i].colour, Colour) << i;
        }
    }
}

TEST(ShapeGeometry, ShapesAppendInCallOrder) {
    std::vector<ShapeVertex> v;
    append_rect(v, {0, 0}, {2, 2}, Colour);
    append_disc(v, {0, 0}, 1, {1, 1, 1, 1}, 3);
    ASSERT_EQ(v.size(), 6u + 9u);
    // Vertices 5 and 6 are the last of the rectangle and the first of the disc.
    EXPECT_EQ(v[5].colour, Colour);
    EXPECT_EQ(v[6].colour, glm::vec4(1, 1, 1, 1));
}

TEST(ShapeBuffers, GrowByDoublingFrom4096AndNeverShrink) {
    struct Case {
        size_t current, needed, expected;
    };
    // Doubling repeats until the need fits: 4096 for 20000 goes through 8192 and 16384 to 32768.
    // An exact fit does not grow.
    const Case cases[] = {
        {0, 1, 4096}, {0, 4096, 4096}, {0, 4097, 8192}, {8192, 100, 8192},
        {4096, 4097, 8192}, {4096, 20000, 32768}, {32768, 32768, 32768},
    };
    for (const Case& c : cases)
        EXPECT_EQ(grown_capacity(c.current, c.needed), c.expected) << c.current << " " << c.needed;
}

} // namespace
} // namespace vh::render
